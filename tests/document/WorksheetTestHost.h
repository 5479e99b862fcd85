#pragma once
// A document host for tests that carries the worksheets' options and shared sessions: a
// worksheet document made with it reads the options the test sets here (kernel, template, the
// low-memory check), lists its evaluator here and counts its untitled number here.  A test that
// needs other services of the host derives from it.

#include "document/exec/WorksheetDocument.h"
#include "document/tree/DocumentHost.h"

struct WorksheetTestHost : DocumentHost {
    WorksheetHost worksheets;
    WorksheetHost* worksheetHost() override { return &worksheets; }
};

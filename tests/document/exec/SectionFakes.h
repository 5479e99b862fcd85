#pragma once
// The readers the section and worksheet-file tests read through: the real section, execution
// group, text, paragraph and input readers, which ReaderRegistration enters into the tag table.
#include <string>

#include "document/elements/text/InputTextElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/text/TextElement.h"
#include "document/exec/ExecutionGroup.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/WorksheetTagTable.h"

struct ReaderRegistration {
    ReaderRegistration() {
        registerSectionReaders();
        registerExecutionGroupReaders();
        registerTextReaders();
        registerParagraphReaders();
    }
    ReaderRegistration(const ReaderRegistration&) = delete;
    ReaderRegistration& operator=(const ReaderRegistration&) = delete;
};

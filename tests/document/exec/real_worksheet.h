#pragma once
// The real worksheet of the export tests, tests/data/document/latex/real_worksheet.kws
// (sections, text with ^ and ~, inputs, typeset results, line-printed output, user styles named
// like LaTeX environments), or another worksheet of that folder, read from its file through the
// worksheet reader with the real readers, without a host and so without a kernel.  The math
// readers are put back when it goes.
#include <memory>

#include "document/elements/math/MathElement.h"
#include "document/elements/math/NamedMathElement.h"
#include "document/exec/WorksheetDocument.h"
#include "document/exec/WorksheetFile.h"
#include "document/styles/KViewOptions.h"
#include "document/tree/ElementPosition.h"
#include "tests/document/document_env.h"
#include "tests/document/exec/SectionFakes.h"

struct RealWorksheet {
    explicit RealWorksheet(const char* file = "latex/real_worksheet.kws") {
        registerMathReaders();
        registerNamedMathReaders();
        std::unique_ptr<ElementPosition> mark;
        std::unique_ptr<KViewOptions> options;
        if (!loadWorksheet(dataPath(file).c_str(), doc, mark, options, true)) doc.reset();
    }
    ~RealWorksheet() {
        doc.reset();
        for (const char* tag : {"XPPMATH", "XPPEDIT", "R5MATHOBJ", "MATHOBJ"}) worksheetTagTable.registerReader(tag, nullptr);
    }
    RealWorksheet(const RealWorksheet&) = delete;
    RealWorksheet& operator=(const RealWorksheet&) = delete;

    ReaderRegistration registration;
    std::unique_ptr<WorksheetDocument> doc;   // null when the file could not be read
};

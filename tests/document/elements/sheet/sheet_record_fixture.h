#pragma once
// The fixture of the spreadsheet record tests: the readers registered, the reader's factory
// making the model's test sheet, and helpers that write a sheet, read it back and fill cells.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/elements/math/MathElement.h"
#include "document/elements/math/NamedMathElement.h"
#include "document/elements/sheet/SheetRecord.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/WorksheetTagTable.h"
#include "tests/document/elements/sheet/sheet_fakes.h"
#include "tests/document/elements/common/text_fixture.h"
#include "tovu/parse_driver.h"
#include "tovu/print.h"

namespace sheetrecord {

using sheetfakes::TestSheet;

class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        registerTextReaders();
        registerNamedMathReaders();
        registerMathReaders();
        registerSpreadsheetReaders();
        worksheetTagTable.registerSpreadsheetMaker([]() -> SheetRegion* { return new TestSheet; });
    }
    void TearDown() override {
        worksheetTagTable.registerSpreadsheetMaker(nullptr);
        for (const char* tag : {"SPREADSHEET", "R5MATHOBJ", "MATHOBJ"}) worksheetTagTable.registerReader(tag, nullptr);
    }

    // The writer's output without the line breaks it puts in to keep its lines short.
    static std::string flat(const std::string& bytes) {
        std::string out;
        for (char c : bytes)
            if (c != '\n') out += c;
        return out;
    }
    // What the sheet writes for a walk of the mode (2 a file, 0 a copy, 1 a drag): the whole
    // element, or its record alone.
    static std::string written(SheetRegion& sheet, int mode = 2, int cut = 0, bool recordAlone = false) {
        KWorksheetWriter writer;
        WalkControl control;
        control.writer = &writer;
        control.writeMode = std::uint8_t(mode);
        control.cutFlag = std::uint8_t(cut);
        if (recordAlone) SheetRecord(sheet).writeSheetRecord(control);
        else sheet.writeElement(control);
        return flat(writer.getBuffer());
    }
    static std::string recordOnly(SheetRegion& sheet, int mode, int cut = 0) { return written(sheet, mode, cut, true); }
    // The one sheet the bytes give (null when the record gave none); a text run after them
    // must still read.
    static std::unique_ptr<TestSheet> readBack(const std::string& bytes) {
        auto back = textfixture::readBeforeText(bytes, nullptr);
        if (back.size() != 1) return nullptr;
        auto* sheet = dynamic_cast<TestSheet*>(back[0].get());
        if (sheet) back[0].release();
        return std::unique_ptr<TestSheet>(sheet);
    }
    static void putExpression(TestSheet& sheet, int row, int column, const char* text) {
        sheet.put(row, column, text);
        sheet.model().cell(row, column)->content()->setExpression(parse_text(text));
    }
    static std::string printedContent(SheetRegion& sheet, int row, int column) {
        SheetCell* c = sheet.model().cell(row, column);
        if (!c || !c->content() || !c->content()->expression()) return "<none>";
        return print_to_text(c->content()->expression());
    }
};

}  // namespace sheetrecord

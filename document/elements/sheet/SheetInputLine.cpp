// SheetInputLine: the edit of the active cell through the spreadsheet bar's field (rules in
// SheetInputLine.h).
#include "document/elements/sheet/SheetInputLine.h"

#include "document/elements/sheet/KD_SpreadSheet.h"

void SheetInputLine::append(const std::string& text) {
    // Decided before begin(), which turns editing_ on and moves the edited position to the active
    // cell; tested afterwards, a first key would look like a later one and be added to the old
    // input.
    const bool replace = !editing_ || !atEditedCell();
    begin();
    change([&](std::string& line) {
        if (replace) line.clear();
        line += text;
    });
}

void SheetInputLine::removeLast() {
    begin();
    change([](std::string& line) {
        if (!line.empty()) line.pop_back();
    });
}

void SheetInputLine::empty() {
    change([](std::string& line) { line.clear(); });
}

// No edit begins here, so without one already in progress cancel() has nothing to give back. The
// reported position is set to the active cell first, as in change(), before the text is handed on.
void SheetInputLine::edited(const std::string& text) {
    sheet_.grid().activePosition(sheet_.reportedRow_, sheet_.reportedColumn_);
    sheet_.inputLineChanged(text);
}

bool SheetInputLine::atEditedCell() const {
    int row = -1, column = -1;
    return sheet_.grid().activePosition(row, column) && row == row_ && column == column_;
}

void SheetInputLine::begin() {
    // Returning here keeps the saved input and mark of a running edit; saving them again would
    // make the half-typed text the original.
    if (editing_ && atEditedCell()) return;
    editing_ = sheet_.grid().activePosition(row_, column_);
    const SheetCell* cell = editing_ ? sheet_.model().cell(row_, column_) : nullptr;
    originalText_ = cell ? cell->inputText() : std::string();
    originalChanged_ = cell && cell->testFlags(SheetCell::kChanged);
}

bool SheetInputLine::cancel() {
    if (!editing_) return false;
    // Cleared before the checks below, so an edit whose cell is no longer the active one ends as
    // well, though false is returned and that cell keeps what was typed.
    editing_ = false;
    SheetCell* cell = atEditedCell() ? sheet_.model().cell(row_, column_) : nullptr;
    if (!cell) return false;
    if (cell->inputText() != originalText_) cell->setInputText(originalText_);
    // The mark is put back after the text, so it ends as it was before the edit whatever setting
    // the text did to it.
    if (originalChanged_) cell->setFlags(SheetCell::kChanged);
    else cell->clearFlags(SheetCell::kChanged);
    sheet_.grid().refreshCell(row_, column_, false, false);
    if (WindowBars* bars = barsOf(worksheetWindowOf(sheet_))) bars->setSheetInputText(originalText_);
    return true;
}

void SheetInputLine::caretArrived() {
    if (editing_ && !atEditedCell()) editing_ = false;
}

void SheetInputLine::change(const std::function<void(std::string&)>& change) {
    WindowBars* bars = barsOf(worksheetWindowOf(sheet_));
    std::string text;
    if (!bars || !bars->sheetInputText(text)) return;
    change(text);
    bars->setSheetInputText(text);
    // The cell being edited is the one the next move leaves (the grid reports no move to the
    // cell it starts on).
    sheet_.grid().activePosition(sheet_.reportedRow_, sheet_.reportedColumn_);
    sheet_.inputLineChanged(text);
    if (sheet_.control()) grid_set_focus(sheet_.control());
}

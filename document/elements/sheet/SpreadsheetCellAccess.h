#pragma once
// SpreadsheetCellAccess: what the spreadsheet properties dialog needs of the spreadsheet it
// works on: the selected block of cells, and applying the chosen cell properties to a block.
// The spreadsheet element implements it; the dialog holds it borrowed for its own lifetime.
//
// Values passed to applyCellProperties, as the dialog keeps them:
//
// | value              | meaning                                                          |
// |--------------------|------------------------------------------------------------------|
// | alignment          | 1 left, 2 center, 3 right, 4 none chosen                          |
// | calculation digits | digits during calculation; negative: not set                      |
// | displayed decimals | decimals shown; negative: not set                                 |
// | evaluation         | 1 floating point, 2 symbolic, 3 none chosen                       |
// | colour kind        | 0 no colour, 1 the colour that follows                            |
// | colour             | red, green, blue bytes                                            |
// | colour index       | colour-name index: 0 use the colour's bytes, 1-5 a named colour   |

#include <cstdint>

struct CellBlock {
    // Every bound -1 when nothing is selected.
    int firstRow = -1, firstColumn = -1, lastRow = -1, lastColumn = -1;
    // How far a moved block's cells go (rows down, columns right).
    int rowShift = 0, columnShift = 0;
};

struct CellColour {
    std::uint8_t red = 0, green = 0, blue = 0;
};

class SpreadsheetCellAccess {
public:
    virtual ~SpreadsheetCellAccess() = default;
    virtual CellBlock selectedBlock() const = 0;
    virtual void applyCellProperties(const CellBlock& block, int alignment, int calculationDigits,
                                     int displayedDecimals, int evaluation, int colourKind,
                                     const CellColour& colour, int colourIndex) = 0;
};

#pragma once
// The screen typesetting device (kind TYPESET_SCREEN, size levels 0 and 1) and the glue that
// lays a math element's expression out and draws its lines through a document view.
//
// The device measures and draws only through `DocumentView`, so the typesetter stays free of
// views and of the GUI.  Fonts are chosen by style keys {font part, paragraph style, the math
// element's character style}: the font parts are the default style set's math character
// styles, by typesetter font style (roman, italic, Symbol, bold) and size level:
//
//   | level | roman | italic | Symbol | bold | large operators |
//   |-------|-------|--------|--------|------|-----------------|
//   | 0     | 2     | 3      | 4      | 5    | 6               |
//   | 1     | 7     | 8      | 9      | 10   | 11              |
//
// Metric row of a level: per font the 11 metrics the layouts ask for (index: value, H the
// view's line height of that font, m its font metrics):
//   0 H, 1 H/2, 2 m.ascent, 3 and 4 the width of a space, 5 1, 6 H/2, 7 0,
//   8 -(H/3) with two size levels, -(H/2) with one, 9 m.descent/2, 10 max(H/20, 1) (rule).
// The row is normalised after measuring: every font gets the largest ascent (metric 2), its
// line height grows by what its ascent was raised (kept as its vertical shift, added when its
// text is drawn), then every font gets the largest line height and half of it as metric 1.
//
// State: one `ViewDeviceState` per typeset context of the screen device, made by `layoutMath`
// and freed with the context by `releaseDeviceState` (... , true).  Metric rows are built on
// first use and dropped before every layout; the two glyph-node tables (65 entries, codes 128
// to 192) live in the context's node arena "fmt" and are forgotten before every layout (the
// run empties the arena).
//
// Error handling: `layoutMath` runs the typesetter under a guard; anything raised inside it
// (an allocation failure, a library error) answers 3 and leaves the context without a laid-out
// tree.

#include <cstdint>

#include "document/tree/DocumentView.h"
#include "typeset/typeset.h"

class ParagraphElement;

extern const TypesetDevice ViewTypesetDevice;

// A colour as a view takes it: RGB bytes and a colour-name index (0: use the bytes).
struct ViewColour {
    std::uint8_t red = 0, green = 0, blue = 0;
    std::uint8_t nameIndex = 0;
    std::uint32_t rgb() const { return red | (std::uint32_t(green) << 8) | (std::uint32_t(blue) << 16); }
};

// The metrics of one size level (see the table above).
struct ViewMetricRow {
    static constexpr int kFonts = 4;
    static constexpr int kMetrics = 11;
    int metrics[kFonts][kMetrics] = {};
    StyleKey keys[kFonts];
    std::int16_t baseKeyPart = 0;   // the large-operator font part (6 or 11)
    std::int16_t paraStyle = 0, charStyle = 0;
    int shift[kFonts] = {};         // how far each font's text is drawn lower (normalisation)
};

struct ViewDeviceState {
    static constexpr int kGlyphSlots = 65;   // codes 128 to 192
    DocumentView* view = nullptr;            // borrowed: the document's active view
    ViewMetricRow* rows[2] = {nullptr, nullptr};       // owned
    TypesetNode** glyphs[2] = {nullptr, nullptr};      // in the context's node arena
    std::int16_t paraStyle = 0, charStyle = 0;
    ViewColour text;                         // rules, lines and built symbols
};

// The font parts of the keys and the large-operator part of a level.
int view_font_part(int style, int level);
int view_base_key_part(int level);

// Builds the metric row of a level on the state's view (replacing one already built).
ViewMetricRow* view_build_metric_row(TypesetContext* ctx, int level);

// Lays the holder's expression out for the screen: the holder's first context (a new one
// when it has none or it belongs to another device), the state filled from the paragraph and
// the document's active view, the size levels from the view, the run in storage area
// "kwsfmt".  Answers 0, the typesetter's error code, or 3 when an error was raised (the
// context is then left without a laid-out tree).  A holder or paragraph missing answers 5.
int layoutMath(DagHolder* holder, LayoutOptions* options, ParagraphElement* paragraph, int charStyle,
               bool editable);
// Breaks the laid-out tree with a first line that has `widthLeft` and continuation lines that
// have `fullWidth`; true when that succeeded.
bool breakLinesFor(TypesetContext* ctx, int widthLeft, int fullWidth);
// The first context of a holder when it is the screen device's, else null.
TypesetContext* screenContextOf(const DagHolder* holder);

// Line n of the last breaking, or null when there is no such line.
const TypesetLine* typesetLineAt(const TypesetContext* ctx, int n);
// The indentation of a line in view units (indentation count x unit).
int lineIndentOf(const TypesetContext* ctx, const TypesetLine* line);
// Draws line n with its top-left corner (indentation included) at document point (x, y);
// nothing for a line that does not exist.
void drawLine(TypesetContext* ctx, int n, int x, int y);
// The context's shown selection inside line n placed at (x, y), in document coordinates;
// false when nothing is shown there.
bool selectionRectOfLine(TypesetContext* ctx, int n, int x, int y, ElementRect& out);
// Inverts that rectangle in the view; the forced form shows the selection for the call even
// when the context does not.
void highlightLine(TypesetContext* ctx, int n, int x, int y);
void highlightLineForced(TypesetContext* ctx, int n, int x, int y);
// Makes measuring and drawing go through `view` (the document's active view when the element
// draws or breaks); nothing for a context of another device.
void setDeviceView(TypesetContext* ctx, DocumentView* view);
// Frees the metric rows of a screen context's state; with `freeState` the state too.
void releaseDeviceState(TypesetContext* ctx, bool freeState);

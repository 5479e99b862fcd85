// The style dialogs' shared controls: the style list box, the style field, the font-size list,
// the named colours, the tri-state conversions and the preview window.
#include "app/dialogs/KStyleControls.h"

#include <cstring>

#include "app/dialogs/japanese_font.h"
#include "document/styles/StyleSet.h"
#include "document/views/WindowView.h"
#include "platform/gui/OutputDevice.h"
#include "platform/gui/ToolBox.h"

// ---- style list box ------------------------------------------------------------------------------

KStyleListBox::KStyleListBox(Dialog* parent, const ResId& id, StyleSet* styleSet) : ListBox(parent, id) {
    // This only remembers the set; the box has no entries until fill is called.
    setStyleSet(styleSet);
    useJapaneseFont({this});
}

KStyleListBox::~KStyleListBox() {
    list_.clear();
    ListBox::clear();
}

// The pointer alone proves nothing, as it keeps its value after the set is destroyed. The weak
// token expires with the set and is tested without touching the set's memory.
bool KStyleListBox::styleSetAlive() const { return styleSet_ && !token_.expired(); }

void KStyleListBox::setStyleSet(StyleSet* styleSet) {
    // Setting the same live set again is a no-op, so the entries and the selection survive.
    if (showsStyleSet(styleSet)) return;
    empty();
    styleSet_ = styleSet;
    serial_ = styleSet ? styleSet->serial() : 0;
    token_ = styleSet ? styleSet->lifeToken() : std::weak_ptr<const void>();
}

// A null argument matches only a box that was given no set. A box whose set has been destroyed
// still holds the old pointer and so does not count as showing null.
bool KStyleListBox::showsStyleSet(const StyleSet* styleSet) const {
    if (!styleSet) return styleSet_ == nullptr;
    // The token first: a set that is gone is never read, and a new set at its address has
    // another serial.
    return styleSet == styleSet_ && styleSetAlive() && styleSet->serial() == serial_;
}

void KStyleListBox::empty() {
    list_.clear();
    ListBox::clear();
    hasNone_ = false;
}

// Rebuilds list_ first and then copies it into the box in the same order. select and selection
// rely on that match: entry n of list_ sits at box position n, or n + 1 below "[ none ]". Adding
// or sorting box entries separately would break it.
void KStyleListBox::fill(unsigned kindFlags, bool withNone) {
    hasNone_ = withNone;
    lastFlags_ = kindFlags;
    // Used and unused styles both qualify.
    list_.fill(styleSetAlive() ? styleSet_ : nullptr, kindFlags | STYLE_USED | STYLE_UNUSED);
    ListBox::clear();
    if (withNone) insertEntry(String(kNoneText));
    // The program's images of the two kinds.
    const Bitmap characterImage = gui::findImage(kCharacterStyleImage);
    const Bitmap paragraphImage = gui::findImage(kParagraphStyleImage);
    for (const KStyleList::Entry& e : list_.entries()) {
        const bool character = (e.flags & STYLE_CHARACTER) != 0;
        insertEntry(String(e.name.c_str()), character ? characterImage : paragraphImage);
    }
}

bool KStyleListBox::select(unsigned kindMask, int styleIndex, bool clearIfMissing) {
    const int n = list_.find(kindMask, styleIndex);
    // The shift also handles a failed search. With the none entry, -1 becomes position 0, which
    // selects "[ none ]" while the method still returns false; without it, p stays -1 and the
    // selection is left or cleared below.
    const int p = hasNone_ ? n + 1 : n;
    if (p >= 0) {
        if (getSelectEntryPos() != uint16_t(p)) selectEntryPos(uint16_t(p));
        return n >= 0;
    }
    if (clearIfMissing) setNoSelection();
    return false;
}

// The reverse of select's mapping: under a none entry, box position 3 is list entry 2, and
// position 0 gives -1, the none case.
bool KStyleListBox::selection(unsigned& flags, int& styleIndex) const {
    const uint16_t pos = getSelectEntryPos();
    if (pos == LISTBOX_ENTRY_NOTFOUND) return false;
    const int n = hasNone_ ? int(pos) - 1 : int(pos);
    if (n < 0) {
        flags = STYLE_PARAGRAPH | STYLE_CHARACTER;
        styleIndex = -1;
        return true;
    }
    // Keeps a box position without a matching list entry from being used as an index.
    if (n >= list_.count()) return false;
    flags = list_.entry(n).flags;
    styleIndex = list_.entry(n).index;
    return true;
}

// ---- style field ---------------------------------------------------------------------------------

KStyleField::KStyleField(Dialog* parent, const ResId& id) : MetricField(parent, id) {}

void KStyleField::setUndefined(bool flag) {
    undefined_ = flag;
    setText(String(flag ? "*" : ""));
}

// Both flags are taken from the typed text before anything rewrites it, because reformatting
// replaces that text and the "*" or leading '+' could no longer be seen.
void KStyleField::reformat() {
    const std::string text = getText().str();
    undefined_ = text == "*";
    plus_ = !text.empty() && text[0] == '+';
    if (undefined_) {
        setValue(0);
        // Set after the value, so the field ends up showing "*" whatever setValue displayed.
        setText(String("*"));
        return;
    }
    reformatValue();
    // The new text begins with '+' again, so the next reformat recognises it and the mark is not
    // lost.
    if (plus_) setText(String(("+ " + getText().str()).c_str()));
}

// ---- font sizes ----------------------------------------------------------------------------------

std::vector<std::string> fontSizeTexts(const std::vector<Size>& deviceSizes, int numerator, int denominator,
                                       bool withStar) {
    // Merges two ascending sequences, the scaled device sizes and the standard sizes, with k
    // marking the next standard size not yet passed. The result is in order only if the device
    // reports its sizes in ascending order.
    std::vector<std::string> out;
    if (withStar) out.emplace_back("*");
    constexpr int standardCount = int(std::size(kStandardFontSizes));
    // A broken scale would divide by zero: sizes are then taken as they are.
    if (numerator <= 0 || denominator <= 0) numerator = denominator = 1;
    bool scalable = false;
    long long last = 0;
    int k = 0;
    for (const Size& size : deviceSizes) {
        if (size.width == 0 && size.height == 0) {
            scalable = true;
            continue;
        }
        // Divides by the scale and rounds to nearest by adding half the divisor. At scale 4/3 a
        // height of 17 gives (51 + 2) / 4 = 13, where plain division would give 12.
        const long long s = (static_cast<long long>(size.height) * denominator + numerator / 2) / numerator;
        if (scalable) {
            // Emits the standard sizes below s and steps over an equal one, which the device size
            // itself supplies. If the first size after the marker is 11, this adds 8, 9 and 10,
            // and k stops at 12.
            for (; k < standardCount && kStandardFontSizes[k] <= s; ++k)
                if (kStandardFontSizes[k] < s) out.push_back(std::to_string(kStandardFontSizes[k]));
        }
        // Rounding can turn neighbouring device sizes into the same number, and only the first is
        // listed. As last starts at 0, a size that scales down to 0 is dropped too.
        if (s != last) {
            out.push_back(std::to_string(s));
            last = s;
        }
    }
    // Adds the standard sizes above the largest device size. A face that reports only (0, 0) gets
    // all nine from here.
    if (scalable)
        for (; k < standardCount; ++k) out.push_back(std::to_string(kStandardFontSizes[k]));
    return out;
}

void fillFontSizeList(ListBox* list, ComboBox* combo, OutputDevice& device, int numerator, int denominator,
                      const std::string& faceName, bool withStar) {
    const Font font(String(faceName.c_str()), Size(0, 12));
    const MapMode saved = device.getMapMode();
    // The enumeration needs pixel units, since fontSizeTexts does the scaling itself. The caller's
    // map mode is put back before the boxes are filled, so the switch does not affect later
    // drawing.
    device.setMapMode(MapMode(MapUnit::Pixel));
    std::vector<Size> sizes;
    const int count = device.getDevFontSizeCount(font);
    for (int j = 0; j < count; ++j) sizes.push_back(device.getDevFontSize(font, j));
    device.setMapMode(saved);
    if (list) list->clear();
    if (combo) combo->clear();
    for (const std::string& text : fontSizeTexts(sizes, numerator, denominator, withStar)) {
        if (list) list->insertEntry(String(text.c_str()));
        else if (combo) combo->insertEntry(String(text.c_str()));
    }
}

void fillFontSizeList(ListBox* list, ComboBox* combo, const WindowView& view, const std::string& faceName,
                      bool withStar) {
    // Without a device the boxes are not even cleared and keep their former entries.
    if (OutputDevice* device = view.outputDevice())
        fillFontSizeList(list, combo, *device, view.geometry().secondScaleNumerator(),
                         view.geometry().secondScaleDenominator(), faceName, withStar);
}

// ---- named colours -------------------------------------------------------------------------------

const StyleColorRow StyleColorTable[kStyleColorCount] = {
    {"Black", 0, 0, 0},           {"White", 255, 255, 255},     {"Red", 255, 0, 0},
    {"Green", 0, 255, 0},         {"Blue", 0, 0, 255},          {"Cyan", 0, 255, 255},
    {"Magenta", 255, 0, 255},     {"Yellow", 255, 255, 0},      {"Dark Red", 128, 0, 0},
    {"Dark Green", 0, 128, 0},    {"Dark Blue", 0, 0, 128},     {"Dark Cyan", 0, 128, 128},
    {"Dark Magenta", 128, 0, 128}, {"Brown", 128, 128, 0},      {"Light Gray", 192, 192, 192},
    {"Dark Gray", 128, 128, 128},
};

// The result points into the static table, so it stays valid and must not be freed by the caller.
const char* colorName(const StyleDialogColor& color) {
    for (const StyleColorRow& row : StyleColorTable)
        if (row.red == color.red && row.green == color.green && row.blue == color.blue) return row.name;
    return nullptr;
}

// The comparison is case-sensitive, so "red" is unknown and gives black. That cannot be told apart
// from a real "Black", so callers should pass names taken from the table.
StyleDialogColor colorFromName(const char* name) {
    StyleDialogColor c;
    if (!name) return c;
    for (const StyleColorRow& row : StyleColorTable)
        if (std::strcmp(row.name, name) == 0) {
            c.red = row.red;
            c.green = row.green;
            c.blue = row.blue;
            return c;
        }
    return c;
}

// ---- tri-state conversions -----------------------------------------------------------------------

int triStateOf(int attribute) { return attribute == 2 ? 0 : attribute == 1 ? 1 : 2; }
// Undoes triStateOf for the values 0, 1 and 2: both swap 0 with 2 and keep 1, so attribute 2
// becomes box state 0 and then 2 again. Any other box state gives 0, undefined.
int attributeOf(int boxState) { return boxState == 0 ? 2 : boxState == 1 ? 1 : 0; }

// ---- preview -------------------------------------------------------------------------------------

KStylePreview::KStylePreview(Dialog* parent, const ResId& id, const KStylePreviewSource* owner)
    : Window(nullptr, 0), owner_(owner) {
    setBackgroundBrush(Brush(Color(COL_WHITE)));
    if (parent) {
        parent->insertWindow(*this);
        // A temporary control, created only to learn the position and size the resource gives this
        // id; it is hidden once the preview has taken over its place.
        FixedText place(parent, id);
        setPosSizePixel(place.getPosPixel(), place.getSizePixel());
        place.hide();
    }
    show();
}

KStylePreview::~KStylePreview() = default;

// The font must be set before the text is measured, because the centring depends on its width and
// height: a sample 80 wide in a window 200 wide starts at 60. Text larger than the window gets a
// negative start and is cut equally on both sides. The earlier font is restored at the end.
void KStylePreview::paint(const Rectangle& r) {
    Window::paint(r);
    const Size out = getOutputSizePixel();
    const Font previous = getFont();
    if (owner_) setFont(owner_->previewFont());
    const String sample(kSample);
    const long width = getTextWidth(sample);
    const long height = getTextHeight();
    toTop();
    drawText(Point((out.width - width) / 2, (out.height - height) / 2), sample);
    setFont(previous);
}

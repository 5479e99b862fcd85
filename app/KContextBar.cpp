// The context bars: layout, painting, images, and the handlers of their controls (rules in
// KContextBar.h).
#include "app/KContextBar.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "app/KContextBarHost.h"
#include "app/KDocWindow.h"
#include "app/KMainFrameInterface.h"
#include "app/KWindowFrameCalls.h"
#include "app/KWorksheetWindow.h"
#include "app/bar_images.h"
#include "app/dialogs/KStyleControls.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/sheet/KD_SpreadSheet.h"
#include "document/styles/ElementKind.h"
#include "document/styles/StyleSet.h"
#include "document/tree/EditCommand.h"
#include "document/tree/Element.h"
#include "platform/gui/Application.h"

namespace {

// The library's colours of the bar: face 25, highlight 26, shadow 27 and text 0.
constexpr int kFaceColour = COL_BUTTONFACE;
constexpr int kHighlightColour = COL_HIGHLIGHT;
constexpr int kShadowColour = COL_SHADOW;
constexpr int kLineColour = COL_BLACK;
// Sizes the size box lists until a face is chosen.
const char* const kInitialSizes[] = {"8", "10", "12", "14", "18", "24"};

}  // namespace

// ---- layout --------------------------------------------------------------------------------------

BarLayout computeBarLayout(long blankWidth, const std::vector<BarLayoutItem>& items) {
    // Items are set left to right and centred on the tallest. With a blank of 4 and items of 50x20
    // and 100x24, both followed by a gap, the gap is 8 and the tallest 24: the first goes to (8,
    // 4), the second to (66, 2), and the bar measures 174x28.
    BarLayout out;
    const long gap = 2 * blankWidth;
    long tallest = 0;
    for (const BarLayoutItem& it : items) tallest = std::max<long>(tallest, it.size.height);
    long x = gap;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The last item's left edge is kept because stretchTo later gives that item the rest of
        // the bar's width.
        if (i + 1 == items.size()) out.stretchStart = x;
        out.positions.emplace_back(x, (blankWidth + tallest - items[i].size.height) / 2);
        x += items[i].size.width + (items[i].gapAfter ? gap : 0);
    }
    // Without items the size is a gap by a blank, the same as the constructor gives an empty bar.
    if (items.empty()) out.stretchStart = x;
    out.size = Size(x, blankWidth + tallest);
    return out;
}

long styleBoxWidth(long styleWidth, long fontWidth) {
    // A style box wider than the font box, or narrower than a third of it, gets three quarters of
    // the font box's width. For a font box of 120, widths from 40 to 120 are kept, while 39 and
    // 130 both become 90.
    if (styleWidth > fontWidth || styleWidth < fontWidth / 3) return fontWidth * 3 / 4;
    return styleWidth;
}

// ---- the edit field ------------------------------------------------------------------------------

KBarEdit::KBarEdit(Dialog* d, const ResId& id, KContextBarHost* host) : Edit(d, id), host_(host) {
    setKeyHdl(LinkOf<const KeyEvent&>([this](const KeyEvent& e) -> long { return handleKey(e) ? 1 : 0; }));
}

bool KBarEdit::handleKey(const KeyEvent& e) {
    // Return and Tab are taken only when their handler is set, but Escape is taken in any case and
    // falls back to returning the focus. The result reaches the key handler set in the constructor
    // as 1 for taken and 0 for not taken.
    const uint16_t code = e.getCode();
    if (code == KEY_RETURN && returnHdl.isSet()) {
        returnHdl.call(this);
        return true;
    }
    if (code == KEY_ESCAPE) {
        if (escapeHdl.isSet()) escapeHdl.call(this);
        else if (host_) host_->returnFocus();
        return true;
    }
    if (code == KEY_TAB && tabHdl.isSet()) {
        // This handler receives the key event, not the field as the other two do. The link carries
        // a plain void pointer, hence the cast; a tab handler must treat the event as const.
        tabHdl.call(const_cast<KeyEvent*>(&e));
        return true;
    }
    return false;
}

// ---- the base ------------------------------------------------------------------------------------

KContextBar::KContextBar(KContextBarHost* host, int controlsResource, int toolBoxResource)
    : Window(host ? host->barParent() : nullptr, WB_BAR),
      host_(host),
      controlsResource_(controlsResource),
      toolBoxResource_(toolBoxResource) {
    // The width of a blank in the bar's font is the unit of the layout: gaps are two blanks wide,
    // and the space above and below the tallest item adds up to one blank.
    blankWidth_ = getTextWidth(String(" "));
    gap_ = 2 * blankWidth_;
    setBackgroundBrush(Brush(Color(kFaceColour)));
    // The empty bar: a gap wide, a blank high.
    setSizePixel(Size(gap_, blankWidth_));
    stretchStart_ = gap_;
}

KContextBar::~KContextBar() = default;

void KContextBar::build() {
    // Building is a separate step because makeControls is virtual and a call from the constructor
    // would not reach the derived bar. Until it has run, the derived bars' control pointers are
    // null, and methods such as setEnabled or fieldHasFocus must not be called on them. The flag
    // is set first, so a nested call returns at once.
    if (built_) return;
    built_ = true;
    makeControls();
}

long KContextBar::resourceHeight() {
    // The slots' sizes as building gives them: the controls' from their resource, the tool box's
    // as a box of its resource would need; only their heights count for the bar's.
    std::vector<BarLayoutItem> items;
    if (controlsResource_) {
        std::vector<Size> sizes;
        // The answer is -1 when the controls' sizes cannot be had, which no real height can be.
        if (!WindowControls::controlSizes(ResId(controlsResource_), sizes)) return -1;
        for (const Size& size : sizes) items.push_back({size});
    }
    if (toolBoxResource_) items.push_back({ToolBox::calcWindowSize(this, ResId(toolBoxResource_))});
    return computeBarLayout(blankWidth_, items).size.height;
}

void KContextBar::paint(const Rectangle& r) {
    Window::paint(r);
    const Size out = getOutputSizePixel();
    if (out.width <= 0 || out.height <= 0) return;
    const long right = out.width - 1;
    setPen(Pen(Color(kHighlightColour)));
    drawLine(Point(0, 0), Point(right, 0));
    // For a height of 28 the highlight is row 0, the shadow row 26 and the black line row 27. In a
    // bar one pixel high the shadow is left out and the black line covers the highlight.
    if (out.height >= 2) {
        setPen(Pen(Color(kShadowColour)));
        drawLine(Point(0, out.height - 2), Point(right, out.height - 2));
    }
    setPen(Pen(Color(kLineColour)));
    drawLine(Point(0, out.height - 1), Point(right, out.height - 1));
}

void KContextBar::resize() {
    Window::resize();
    // The lower lines are placed from the height, so a resize must repaint the whole bar and not
    // just the strip it uncovers.
    invalidate();
}

void KContextBar::setBarWidth(long) {}

void KContextBar::prepareImages() {
    // Derived bars test the same flag before drawing and call this method last, so the flag goes
    // up only after their images are done. The counter therefore rises once for a bar, however
    // often it is asked.
    if (imagesPrepared_) return;
    imagesPrepared_ = true;
    ++preparations_;
}

void KContextBar::setEnabled(bool) {}

void KContextBar::adoptToolBox(ToolBox& box) {
    // The host gets the box before it is measured, so that the size takes in whatever the host
    // sets on it.
    if (host_) host_->adoptToolBox(box);
    box.setSizePixel(box.calcWindowSize());
    box.setBackgroundBrush(Brush(Color(kFaceColour)));
    box.show();
}

void KContextBar::layoutSlots(const std::vector<Slot>& slots) {
    // The slots are kept for setBarWidth, which stretches the last one. A tool box is measured by
    // what its items need, but other windows and controls by their present size, so a width that
    // is to be changed must be changed before this call.
    slots_ = slots;
    std::vector<BarLayoutItem> items;
    for (const Slot& s : slots) {
        BarLayoutItem it;
        if (auto* box = dynamic_cast<ToolBox*>(s.window)) it.size = box->calcWindowSize();
        else if (s.window) it.size = s.window->getSizePixel();
        else if (s.control) it.size = s.control->getSizePixel();
        it.gapAfter = s.gapAfter;
        items.push_back(it);
    }
    const BarLayout layout = computeBarLayout(blankWidth_, items);
    // This needs a second pass because the vertical position of each slot depends on the tallest
    // of them all.
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (slots[i].window) slots[i].window->setPosSizePixel(layout.positions[i], items[i].size);
        else if (slots[i].control) slots[i].control->setPosSizePixel(layout.positions[i], items[i].size);
    }
    stretchStart_ = layout.stretchStart;
    setSizePixel(layout.size);
}

void KContextBar::stretchTo(const Slot& slot, long width) {
    // The slot runs from stretchStart_ to one gap before the right edge: for a width of 400, a
    // start of 66 and a gap of 8 it gets 326. A bar too narrow for it gives 0, not a negative
    // width. Only the width changes; the height stays.
    const long w = std::max<long>(0, width - stretchStart_ - gap_);
    if (slot.window) slot.window->setSizePixel(Size(w, slot.window->getSizePixel().height));
    else if (slot.control) slot.control->setPosSizePixel(slot.control->getPosPixel(), Size(w, slot.control->getSizePixel().height));
}

// ---- bar 0 ---------------------------------------------------------------------------------------

KTextContextBar::KTextContextBar(KContextBarHost* host)
    : KContextBar(host, kControlsResource, kToolBoxResource) {}

void KTextContextBar::makeControls() {
    // The container comes first because the three boxes are created as its children. The style box
    // gets its final width before layoutSlots reads the sizes, and the handlers are attached after
    // the boxes have been filled and placed.
    controls_ = std::make_unique<WindowControls>(this, ResId(kControlsResource), true);
    styleBox_ = std::make_unique<KStyleListBox>(controls_.get(), ResId(2000), nullptr);
    fontBox_ = std::make_unique<ComboBox>(controls_.get(), ResId(2001));
    sizeBox_ = std::make_unique<ComboBox>(controls_.get(), ResId(2002));
    tools_ = std::make_unique<ToolBox>(this, ResId(kToolBoxResource));
    adoptToolBox(*tools_);
    if (const Font* font = host_ ? host_->fontBoxFont() : nullptr) fontBox_->setControlFont(*font);
    for (const char* s : kInitialSizes) sizeBox_->insertEntry(String(s));
    // The style box's width follows the font box's.
    const Size styleSize = styleBox_->getSizePixel();
    const long fontWidth = fontBox_->getSizePixel().width;
    styleBox_->setPosSizePixel(styleBox_->getPosPixel(), Size(styleBoxWidth(styleSize.width, fontWidth), styleSize.height));
    layoutSlots({{nullptr, styleBox_.get()}, {nullptr, fontBox_.get()}, {nullptr, sizeBox_.get()}, {tools_.get(), nullptr}});

    styleBox_->setSelectHdl(Link(this, &KTextContextBar::styleSelected));
    fontBox_->setSelectHdl(Link(this, &KTextContextBar::fontSelected));
    sizeBox_->setSelectHdl(Link(this, &KTextContextBar::sizeSelected));
    fontBox_->setModifyHdl(Link(this, &KTextContextBar::comboModified));
    sizeBox_->setModifyHdl(Link(this, &KTextContextBar::comboModified));
    fontBox_->setKeyHdl(LinkOf<const KeyEvent&>([this](const KeyEvent& e) { return comboKey(e, *fontBox_); }));
    sizeBox_->setKeyHdl(LinkOf<const KeyEvent&>([this](const KeyEvent& e) { return comboKey(e, *sizeBox_); }));
    styleBox_->setKeyHdl(LinkOf<const KeyEvent&>([this](const KeyEvent& e) { return styleKey(e); }));
    // Leaving the style box drops what was typed there, so that the next visit starts a new
    // search.
    styleBox_->setFocusHdl(Link(), LinkOf<void*>([this](void*) -> long {
        typedStyle_.clear();
        return 0;
    }));
}

KTextContextBar::~KTextContextBar() = default;

void KTextContextBar::fillFonts() {
    // The list is emptied before the host is tested, so a bar without a host ends with no fonts
    // and not with old ones.
    fontBox_->clear();
    if (!host_) return;
    // The device's fonts are the screen's, the same for the bar as for its frame.
    std::vector<String> names;
    for (int i = 0; i < getDevFontCount(); ++i) {
        const DevFont f = getDevFont(i);
        if (f.kind != kExcludedFontKind) names.push_back(f.name);
    }
    fontBox_->appendEntries(names);
}

void KTextContextBar::setBarWidth(long width) {
    // There are no slots until the bar has been laid out, and back() on an empty vector is
    // undefined.
    if (!slots_.empty()) stretchTo(slots_.back(), width);
}

void KTextContextBar::prepareImages() {
    // Tested here as well as in the base, since the base's test comes too late to stop the fonts
    // and images from being done again.
    if (imagesPrepared_) return;
    // The font list is seen only in the shown bar; its box's size is the resource's, whatever it
    // lists, so that the bar is laid out the same without it.
    fillFonts();
    bar_images::drawToolBoxImages(*tools_, kToolBoxResource);
    KContextBar::prepareImages();
}

void KTextContextBar::setEnabled(bool flag) {
    styleBox_->enable(flag);
    fontBox_->enable(flag);
    sizeBox_->enable(flag);
    for (uint16_t pos = 0; pos < tools_->getItemCount(); ++pos)
        if (const uint16_t id = tools_->getItemId(pos)) tools_->enableItem(id, flag);
}

bool KTextContextBar::fieldHasFocus() const { return fontBox_->hasFocus() || sizeBox_->hasFocus(); }

void KTextContextBar::refreshStyleBox(StyleSet* styleSet) {
    styleBox_->setStyleSet(styleSet);   // another set (or a new one at the old address) empties it
    styleBox_->fill(kStyleKinds, false);
}

void KTextContextBar::showStyles(StyleSet* styleSet, int paragraphStyle, int characterStyle) {
    // The list must belong to this style set before an index is looked up in it. A character style
    // wins over the paragraph style, which is shown only when the character style cannot be
    // selected.
    refreshStyleBox(styleSet);
    if (!styleBox_->select(STYLE_CHARACTER, characterStyle, false))
        styleBox_->select(STYLE_PARAGRAPH, paragraphStyle, true);
}

void KTextContextBar::checkButton(int id, bool on) { tools_->checkItem(static_cast<uint16_t>(id), on); }
std::string KTextContextBar::fontName() const { return fontBox_->getText().str(); }
void KTextContextBar::setFontName(const std::string& name) {
    fontBox_->setText(String(name.c_str()));
    // The size list is refilled for the new face from the active worksheet's view. With no such
    // window or view it keeps its entries.
    if (auto* w = activeWorksheetWindow(); w && w->view())
        fillFontSizeList(nullptr, sizeBox_.get(), *w->view(), name, false);
}
std::string KTextContextBar::fontSizeText() const { return sizeBox_->getText().str(); }
void KTextContextBar::setFontSizeText(const std::string& text) { sizeBox_->setText(String(text.c_str())); }

void KTextContextBar::updateStyleBox(StyleSet* styleSet, const ParaStyle* paragraphStyle, const CharStyle* characterStyle) {
    // Styles are found by address, not by name, so the pointers must come from this very set. A
    // null style, or one the set does not hold, leaves -1.
    int para = -1, character = -1;
    if (styleSet) {
        for (int i = 0; paragraphStyle && i < styleSet->paraTableSize() && para < 0; ++i)
            if (styleSet->paraStyle(i) == paragraphStyle) para = i;
        for (int i = 0; characterStyle && i < styleSet->charTableSize() && character < 0; ++i)
            if (styleSet->charStyle(i) == characterStyle) character = i;
    }
    showStyles(styleSet, para, character);
}

long KTextContextBar::styleSelected(void*) {
    unsigned flags = 0;
    int index = -1;
    if (!host_ || !styleBox_->selection(flags, index) || index < 0) return 0;
    // Only the two kind bits take part in the search; the other flags the box reports are masked
    // off.
    const int position = styleBox_->styleList().find(flags & (STYLE_PARAGRAPH | STYLE_CHARACTER), index);
    if (position < 0) return 0;
    // The name is copied, so the pointer handed to the host stays valid even if the call leads to
    // the list being filled again.
    const std::string name = styleBox_->styleList().entry(position).name;
    host_->styleChosen((flags & STYLE_PARAGRAPH) != 0, name.c_str());
    return 0;
}

long KTextContextBar::fontSelected(void*) {
    if (!host_) return 0;
    // While the user only travels through the list, the command states are refreshed but nothing
    // is applied. The face goes to the host once the choice is made, and the size list is then
    // refilled to suit it.
    if (fontBox_->isTravelSelect()) {
        host_->refreshCommandStates();
        return 0;
    }
    const std::string face = fontBox_->getText().str();
    host_->fontChosen(face.c_str());
    if (auto* w = activeWorksheetWindow(); w && w->view())
        fillFontSizeList(nullptr, sizeBox_.get(), *w->view(), face, false);
    return 0;
}

long KTextContextBar::sizeSelected(void*) {
    if (!host_) return 0;
    if (sizeBox_->isTravelSelect()) {
        host_->refreshCommandStates();
        return 0;
    }
    // The box holds free text, of which atoi reads the leading number: "12 pt" gives 12, and text
    // that starts with no number gives 0.
    host_->sizeChosen(std::atoi(sizeBox_->getText().str().c_str()));
    return 0;
}

long KTextContextBar::comboModified(void*) {
    if (host_) host_->refreshCommandStates();
    return 0;
}

namespace {
bool sameNameIgnoringCase(const std::string& a, const std::string& b) {
    // The lengths are compared first because this form of std::equal reads as many characters of b
    // as a has. The casts are needed because tolower is undefined for negative char values other
    // than EOF.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The position of the first style in the list whose name begins with prefix; -1 for none or
// an empty prefix.
int firstStyleBeginningWith(const KStyleList& list, const std::string& prefix) {
    // The position returned counts the styles of the list only, so a caller must add the box's
    // extra first entry itself. For the prefix "he", "Heading" matches and "H" is passed over as
    // too short.
    for (int i = 0; i < list.count() && !prefix.empty(); ++i) {
        const std::string& name = list.entry(i).name;
        if (name.size() >= prefix.size() && sameNameIgnoringCase(name.substr(0, prefix.size()), prefix)) return i;
    }
    return -1;
}
}  // namespace

long KTextContextBar::styleKey(const KeyEvent& e) {
    // A standard key runs its menu command as everywhere else (Ctrl+S saves).
    if (e.getFunction() != KEYFUNC_DONTKNOW) {
        if (host_) host_->runMenuKey(e.getFunction());
        return 1;
    }
    const KStyleList& list = styleBox_->styleList();
    // With a none entry at the top of the box, every style stands one place lower there than in
    // the list: list position 3 is box position 4.
    const int first = styleBox_->hasNoneEntry() ? 1 : 0;
    switch (e.getCode()) {
    case KEY_TAB: return 0;
    case KEY_RETURN: applyTypedStyle(); return 1;
    case KEY_ESCAPE:
        typedStyle_.clear();
        if (host_) host_->returnFocus();
        return 1;
    case KEY_BACKSPACE:
        // Backspace with nothing typed is still taken. An empty text finds no style below, so the
        // box keeps showing the last one.
        if (!typedStyle_.empty()) typedStyle_.pop_back();
        break;
    default: {
        const char ch = static_cast<char>(e.getCharCode());
        // Any other key (arrows, pages) would move the list's choice and apply it: taken.
        if (static_cast<unsigned char>(ch) < 32 || e.isMod1()) return 1;
        // The text grows even when no style begins with it. The box then stays on its last choice,
        // and Return is what reports that the name is unknown.
        typedStyle_ += ch;
        break;
    }
    }
    // The first style whose name begins with what was typed, shown without applying it.
    if (const int i = firstStyleBeginningWith(list, typedStyle_); i >= 0)
        styleBox_->selectEntryPos(static_cast<uint16_t>(i + first));
    return 1;
}

void KTextContextBar::applyTypedStyle() {
    // The text is taken out before anything else runs, because giving the focus back at the end
    // triggers the focus handler that clears it. The clear that follows is needed since a
    // moved-from string has no defined content.
    const std::string typed = std::move(typedStyle_);
    typedStyle_.clear();
    if (typed.empty()) {
        // Nothing was typed, so Return applies the style the box shows.
        styleSelected(nullptr);
    } else {
        const KStyleList& list = styleBox_->styleList();
        int found = -1;
        // The whole list is searched for the full name before a prefix counts. With "Text Output"
        // listed ahead of "Text", typing "text" applies "Text", although the prefix search alone
        // would stop at "Text Output".
        for (int i = 0; i < list.count() && found < 0; ++i)
            if (sameNameIgnoringCase(list.entry(i).name, typed)) found = i;
        // No exact name: the style the box shows, the first one whose name begins with it.
        if (found < 0) found = firstStyleBeginningWith(list, typed);
        if (found < 0) {
            Sound::beep();
            const std::string said = "There is no style named \"" + typed + "\".";
            if (host_) host_->showStatus(said.c_str());
        } else if (host_) {
            const KStyleList::Entry& entry = list.entry(found);
            host_->styleChosen((entry.flags & STYLE_PARAGRAPH) != 0, entry.name.c_str());
        }
    }
    // The focus goes back whether or not a style was found.
    if (host_) host_->returnFocus();
}

long KTextContextBar::comboKey(const KeyEvent& e, ComboBox& box) {
    // Both boxes share this handler, and the box's address tells which one is meant. Return
    // applies the text as it stands, listed or not. Tab leads from the font box to the size box
    // and from there back to the host.
    switch (e.getCode()) {
    case KEY_RETURN:
        if (&box == fontBox_.get()) {
            const std::string face = box.getText().str();
            if (host_) host_->fontChosen(face.c_str());
        } else if (host_) {
            host_->sizeChosen(std::atoi(box.getText().str().c_str()));
        }
        return 1;
    case KEY_ESCAPE:
        if (host_) host_->returnFocus();
        return 1;
    case KEY_TAB:
        if (&box == fontBox_.get()) sizeBox_->grabFocus();
        else if (host_) host_->returnFocus();
        return 1;
    default: return 0;
    }
}

// ---- tool bars -----------------------------------------------------------------------------------

KToolContextBar::KToolContextBar(KContextBarHost* host, int controlsResource, int toolBoxResource)
    : KContextBar(host, controlsResource, toolBoxResource) {}

void KToolContextBar::makeControls() {
    // Only the tool box is made here, without a layout. The plot bars call this first, add their
    // own controls and then lay out everything with the tool box last.
    tools_ = std::make_unique<ToolBox>(this, ResId(toolBoxResource_));
    adoptToolBox(*tools_);
}

KToolContextBar::~KToolContextBar() = default;

void KToolContextBar::prepareImages() {
    if (imagesPrepared_) return;
    bar_images::drawToolBoxImages(*tools_, toolBoxResource_);
    KContextBar::prepareImages();
}

void KToolContextBar::setBarWidth(long width) {
    if (!slots_.empty()) stretchTo(slots_.back(), width);
}

K2DPlotContextBar::K2DPlotContextBar(KContextBarHost* host, int toolBoxResource)
    : KToolContextBar(host, kCoordinatesResource, toolBoxResource) {}

void K2DPlotContextBar::makeControls() {
    KToolContextBar::makeControls();
    controls_ = std::make_unique<WindowControls>(this, ResId(kCoordinatesResource), true);
    coordinates_ = std::make_unique<Edit>(controls_.get(), ResId(kCoordinatesResource));
    // The last slot is the one that stretches, so the coordinate field keeps its width and the
    // tool box takes the rest.
    layoutSlots({{nullptr, coordinates_.get()}, {tools_.get(), nullptr}});
}

K2DPlotContextBar::~K2DPlotContextBar() = default;
bool K2DPlotContextBar::fieldHasFocus() const { return coordinates_->hasFocus(); }
Edit* K2DPlotContextBar::focusedField() { return coordinates_->hasFocus() ? coordinates_.get() : nullptr; }

K3DPlotContextBar::K3DPlotContextBar(KContextBarHost* host, int toolBoxResource)
    : KToolContextBar(host, kAnglesResource, toolBoxResource) {}

void K3DPlotContextBar::makeControls() {
    KToolContextBar::makeControls();
    controls_ = std::make_unique<WindowControls>(this, ResId(kAnglesResource), true);
    thetaBitmap_ = std::make_unique<FixedBitmap>(controls_.get(), ResId(2102));
    theta_ = std::make_unique<NumericField>(controls_.get(), ResId(2103));
    phiBitmap_ = std::make_unique<FixedBitmap>(controls_.get(), ResId(2100));
    phi_ = std::make_unique<NumericField>(controls_.get(), ResId(2101));
    for (NumericField* f : {theta_.get(), phi_.get()}) {
        f->setMin(-540);
        f->setMax(540);
        // The handler is attached after the limits, so that setting them cannot reach
        // anglesModified.
        f->setModifyHdl(Link(this, &K3DPlotContextBar::anglesModified));
    }
    // The false after a bitmap leaves out the gap, which puts each picture directly against the
    // field it labels.
    layoutSlots({{nullptr, thetaBitmap_.get(), false},
                 {nullptr, theta_.get()},
                 {nullptr, phiBitmap_.get(), false},
                 {nullptr, phi_.get()},
                 {tools_.get(), nullptr}});
}

K3DPlotContextBar::~K3DPlotContextBar() = default;

void K3DPlotContextBar::prepareImages() {
    // Without this test a second call would recolour images that are already recoloured.
    if (imagesPrepared_) return;
    phiBitmap_->setBitmap(bar_images::recolourImage(phiBitmap_->getBitmap()));
    thetaBitmap_->setBitmap(bar_images::recolourImage(thetaBitmap_->getBitmap()));
    KToolContextBar::prepareImages();
}

bool K3DPlotContextBar::fieldHasFocus() const { return phi_->hasFocus() || theta_->hasFocus(); }

long K3DPlotContextBar::anglesModified(void* field) {
    // Writing the values back below can raise this same handler again, and writing_ stops that
    // second round. Both fields are read on each call, whichever of them changed.
    if (writing_ || !host_) return 0;
    int theta = static_cast<int>(theta_->getValue());
    int phi = static_cast<int>(phi_->getValue());
    // A field finished by Return or a spin step still has the focus, which goes back to the
    // worksheet; one left by a click elsewhere has lost it to what the user chose.
    const bool stillFocused = field && static_cast<NumericField*>(field)->hasFocus();
    // Done lowers the flag when the method is left, even by an exception from the host. Otherwise
    // later entries in the angle fields would be ignored.
    writing_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{writing_};
    host_->anglesEntered(theta, phi, stillFocused);
    theta_->setValue(theta);
    phi_->setValue(phi);
    return 0;
}

// ---- input bars ----------------------------------------------------------------------------------

KInputContextBar::KInputContextBar(KContextBarHost* host, int toolBoxResource, int editResource)
    : KContextBar(host, editResource, toolBoxResource) {}

void KInputContextBar::makeControls() {
    controls_ = std::make_unique<WindowControls>(this, ResId(controlsResource_), true);
    edit_ = std::make_unique<KBarEdit>(controls_.get(), ResId(controlsResource_), host_);
    tools_ = std::make_unique<ToolBox>(this, ResId(toolBoxResource_));
    adoptToolBox(*tools_);
    // The order is the reverse of the plot bars': the field stands last, so it is the field that
    // grows with the bar.
    layoutSlots({{tools_.get(), nullptr}, {nullptr, edit_.get()}});
    edit_->setFocusHdl(Link(this, &KInputContextBar::focusGained), Link(this, &KInputContextBar::focusLost));
    edit_->setModifyHdl(Link(this, &KInputContextBar::modified));
    // This comes last because the overrides set handlers on edit_, which must exist by then. It
    // also gives the field its Return, Escape and Tab behaviour before any element owns the bar.
    setEditOwner(nullptr);
}

KInputContextBar::~KInputContextBar() {
    // No handler of a field that goes runs any more.
    if (edit_) {
        // The derived part of the bar is already destroyed here, so a focus change raised by the
        // dying field could no longer reach its override.
        edit_->setFocusHdl(Link(), Link());
        edit_->setModifyHdl(Link());
    }
}

void KInputContextBar::setBarWidth(long width) {
    if (!slots_.empty()) stretchTo(slots_.back(), width);
}

void KInputContextBar::prepareImages() {
    if (imagesPrepared_) return;
    bar_images::drawToolBoxImages(*tools_, toolBoxResource_);
    KContextBar::prepareImages();
}

void KInputContextBar::setEnabled(bool flag) {
    // An unchanged flag must not go through, because enabling switches on each item that has an
    // id, including those showOwnerState has switched off for the present owner.
    if (flag == enabled_) return;
    enabled_ = flag;
    edit_->enable(flag);
    for (uint16_t pos = 0; pos < tools_->getItemCount(); ++pos)
        if (const uint16_t id = tools_->getItemId(pos)) tools_->enableItem(id, flag);
}

bool KInputContextBar::fieldHasFocus() const { return edit_->hasFocus(); }
Edit* KInputContextBar::focusedField() { return edit_->hasFocus() ? edit_.get() : nullptr; }

void KInputContextBar::setEditOwner(Element*) {}

void KInputContextBar::setEditCaret(int position) {
    // The order matters: the math bar hides its field until it is needed, and the expression bar
    // selects all its text on gaining the focus, which would undo a caret set earlier.
    edit_->show();
    edit_->grabFocus();
    edit_->setSelection(position, position);
}

void KInputContextBar::showFieldText(const std::string& text) {
    // With writing_ set, modified does not take the program's text for the user's typing. The
    // caret goes behind the last character, at 3 for "abc".
    writing_ = true;
    edit_->setText(String(text.c_str()));
    edit_->setSelection(static_cast<int>(text.size()), static_cast<int>(text.size()));
    writing_ = false;
}

long KInputContextBar::focusGained(void*) {
    editFocusGained();
    return 0;
}

long KInputContextBar::focusLost(void*) {
    editFocusLost();
    return 0;
}

long KInputContextBar::modified(void*) {
    if (!writing_) fieldEdited(edit_->getText().str());
    return 0;
}

// Bar 5.
KMathInputBar::KMathInputBar(KContextBarHost* host) : KInputContextBar(host, 2201, 2200) {}

void KMathInputBar::makeControls() {
    KInputContextBar::makeControls();
    // The field shows when the window moves the caret into the bar, or an input owns the bar.
    edit_->hide();
}

void KMathInputBar::setEditOwner(Element* owner) {
    (void)owner;
    edit_->returnHdl = Link([this](void*) -> long {
        if (host_) host_->button(CommandId::ContextEvaluate);
        return 0;
    });
    // With no Escape handler, KBarEdit returns the focus through the host; with no Tab handler, it
    // does not take the key.
    edit_->escapeHdl = Link();
    edit_->tabHdl = Link();
}

void KMathInputBar::showOwnerState(const std::string& text, bool notationPressed, bool typePressed, bool executeEnabled,
                                   bool notationEnabled) {
    writing_ = true;
    edit_->setText(String(text.c_str()));
    writing_ = false;
    edit_->show();
    // The owner's wish is combined with the bar's own state, so showing an owner in a disabled bar
    // does not enable its buttons. The check marks are set in either case.
    tools_->enableItem(itemOf(CommandId::ContextStandardMath), notationEnabled && enabled_);
    tools_->checkItem(itemOf(CommandId::ContextStandardMath), notationPressed);
    tools_->checkItem(itemOf(CommandId::ContextKelvoInput), typePressed);
    tools_->enableItem(itemOf(CommandId::ContextEvaluate), executeEnabled && enabled_);
}

void KMathInputBar::editFocusGained() {
    Element* owner = owner_;
    if (owner && owner->elementKind() == KIND_EXPRESSION_EDIT) {
        // The owner is remembered separately so that losing the focus can end this state even if
        // owner_ has changed meanwhile. Other kinds of owner leave it unset and cause no repaint.
        editingOwner_ = owner;
        if (KDocWindow* w = KWindowFrameCalls::activeWindow()) w->invalidate();
    }
    if (host_) host_->refreshCommandStates();
}

void KMathInputBar::editFocusLost() {
    if (editingOwner_) {
        // Cleared before the window is invalidated, so that the repaint finds no input being
        // edited.
        editingOwner_ = nullptr;
        if (KDocWindow* w = KWindowFrameCalls::activeWindow()) w->invalidate();
    }
}

void KMathInputBar::fieldEdited(const std::string& text) {
    if (host_) host_->fieldChanged(text.c_str());
}

// Bar 6.
KExprEditInputBar::KExprEditInputBar(KContextBarHost* host) : KInputContextBar(host, 2401, 2400) {}

void KExprEditInputBar::setEditOwner(Element*) {
    edit_->returnHdl = Link([this](void*) -> long {
        if (host_) host_->button(CommandId::MathEditorReplace);
        return 0;
    });
    edit_->escapeHdl = Link([this](void*) -> long {
        if (host_) host_->runCommand(CommandId::MathEditorCancel);
        return 0;
    });
    edit_->tabHdl = Link([this](void* key) -> long {
        // The pointer is the key event that KBarEdit::handleKey passed on, so the cast has to
        // match that call.
        if (host_ && key) host_->keyPassed(*static_cast<const KeyEvent*>(key));
        return 0;
    });
}

void KExprEditInputBar::showOwnerState(const ExpressionBarState& state) {
    // When the state brings no text, the field's content and caret stay as the user left them.
    if (state.setText) {
        writing_ = true;
        edit_->setText(String(state.text.c_str()));
        edit_->setSelection(static_cast<int>(state.text.size()), static_cast<int>(state.text.size()));
        writing_ = false;
    }
    edit_->show();
    edit_->enable(state.fieldEnabled && enabled_);
    tools_->checkItem(itemOf(CommandId::ContextStandardMath), false);
    tools_->checkItem(itemOf(CommandId::ContextKelvoInput), state.typePressed);
    tools_->enableItem(itemOf(CommandId::MathEditorReplace), state.fieldEnabled && enabled_);
    tools_->enableItem(itemOf(CommandId::MathEditorCancel), state.fieldEnabled && enabled_);
    // This button follows its own condition, unlike replace and cancel, which go with the field. A
    // disabled bar still overrides both.
    tools_->enableItem(itemOf(CommandId::MathEditorOperation), state.replaceAllEnabled && enabled_);
}

void KExprEditInputBar::fieldEdited(const std::string& text) {
    (void)text;
    // The text itself is not passed on; the element is only told that the field was edited. A null
    // owner or one of another type makes the cast null, and nothing happens.
    if (auto* math = dynamic_cast<MathElement*>(owner_)) math->setEditorFlags(true);
}

void KExprEditInputBar::editFocusGained() {
    if (host_) host_->refreshCommandStates();
    // Selecting comes after the refresh, because a refresh that shows new text would put the caret
    // at its end and lose the selection.
    edit_->selectAll();
}

void KExprEditInputBar::editFocusLost() {
    Element* owner = owner_;
    // Leaving the field sends a command to a math owner only; with no owner or another kind,
    // nothing is sent.
    if (!owner || !owner->traits().math) return;
    owner->command(EditCommand(EditAction::MathEditorOperation, {}, MenuCommand{CommandId::MathEditorAlt}));
}

// Bar 7.
KSpreadsheetInputBar::KSpreadsheetInputBar(KContextBarHost* host) : KInputContextBar(host, 2301, 2300) {}

void KSpreadsheetInputBar::setEditOwner(Element*) {
    edit_->returnHdl = Link([this](void*) -> long {
        if (host_) host_->button(CommandId::EvaluateCell);
        return 0;
    });
    edit_->escapeHdl = Link();
    edit_->tabHdl = Link();
}

void KSpreadsheetInputBar::editFocusGained() {
    if (host_) host_->refreshCommandStates();
}

void KSpreadsheetInputBar::fieldEdited(const std::string& text) {
    // Each edit by the user goes straight to the sheet with the full text of the field, without
    // passing through the host as in the math bar.
    if (auto* sheet = dynamic_cast<KD_SpreadSheet*>(owner_)) sheet->inputLineEdited(text);
}

// ---- the nine --------------------------------------------------------------------------------------

std::unique_ptr<KContextBar> makeContextBar(KContextBarHost* host, int number) {
    // A number outside the list gives a plain bar without controls, not null. The bars defined
    // above come back without their controls, so build has to be called before they are used.
    switch (number) {
    case KMainFrameInterface::kTextContextBar: return std::make_unique<KTextContextBar>(host);
    case KMainFrameInterface::k2DPlotContextBar: return std::make_unique<K2DPlotContextBar>(host);
    case KMainFrameInterface::k3DPlotContextBar: return std::make_unique<K3DPlotContextBar>(host);
    case KMainFrameInterface::k2DAnimationContextBar: return std::make_unique<K2DAnimationContextBar>(host);
    case KMainFrameInterface::k3DAnimationContextBar: return std::make_unique<K3DAnimationContextBar>(host);
    case KMainFrameInterface::kMathContextBar: return std::make_unique<KMathInputBar>(host);
    case KMainFrameInterface::kExprEditContextBar: return std::make_unique<KExprEditInputBar>(host);
    case KMainFrameInterface::kSpreadsheetContextBar: return std::make_unique<KSpreadsheetInputBar>(host);
    default: return std::make_unique<KContextBar>(host);
    }
}

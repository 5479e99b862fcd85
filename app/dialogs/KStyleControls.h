#pragma once
// The controls and tables the style dialogs share, and the text context bar's style and size
// boxes with them:
//
//   KStyleListBox    a list box of the named styles of a style set (through a KStyleList),
//                    optionally headed by "[ none ]";
//   KStyleField      a number-with-unit field that may hold "*" (the style leaves the value
//                    undefined) or a text typed with a leading '+';
//   fillFontSizeList the sizes an output device offers for a face, merged with the standard
//                    sizes when the face is scalable;
//   the 16 named colours (colorName, colorFromName), the tri-state conversions (triStateOf,
//   attributeOf) and KStylePreview, the character dialog's sample window.
//
// Style sets: a KStyleListBox copies the names it shows (KStyleList) and never reads its style
// set outside `fill`.  It keeps the set's serial number and a liveness token, so that a set
// that was destroyed, or a new set built at the same address, is recognised: `fill` then
// empties the box instead of reading freed memory or another document's styles.
//
// Ownership: every control lives as a member of its dialog (or bar) and dies with it.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "document/styles/KStyleList.h"
#include "platform/gui/Dialog_controls.h"
#include "platform/gui/Window.h"

class StyleSet;
class WindowView;

// ---- style list box ------------------------------------------------------------------------------

class KStyleListBox : public ListBox {
public:
    // The list box of the parent's resource over the style set (may be null: an empty box).
    // On a Japanese system the box takes the interface font.
    KStyleListBox(Dialog* parent, const ResId& id, StyleSet* styleSet);
    ~KStyleListBox() override;

    // Lists the styles whose display flags lie within kindFlags | 64 | 128, in the list's order
    // (paragraph styles first, names in byte order), each with the image of its kind; with
    // withNone "[ none ]" heads the box.  A style set that is gone empties the box.
    void fill(unsigned kindFlags, bool withNone);
    // Selects the first entry whose flags hold every bit of kindMask and whose style index is
    // styleIndex; true when found.  With the none entry an unknown index selects "[ none ]";
    // otherwise the selection stays, or is removed when clearIfMissing.
    bool select(unsigned kindMask, int styleIndex, bool clearIfMissing);
    // The selected style's flags and index; "[ none ]" gives flags 12 and index -1.  False
    // with nothing selected (the outputs are left as they were).
    bool selection(unsigned& flags, int& styleIndex) const;

    // The style set the box lists; a different set (or a new one at the old address) empties
    // the box until the next fill.
    void setStyleSet(StyleSet* styleSet);
    // Whether the box lists this very set (same object, same serial, still alive).
    bool showsStyleSet(const StyleSet* styleSet) const;
    // Empties the list and the box.
    void empty();
    const KStyleList& styleList() const { return list_; }
    bool hasNoneEntry() const { return hasNone_; }

    static constexpr const char* kNoneText = "[ none ]";
    // The program's images beside paragraph and character styles.
    static constexpr int kParagraphStyleImage = 901;
    static constexpr int kCharacterStyleImage = 902;

private:
    bool styleSetAlive() const;

    KStyleList list_;
    bool hasNone_ = false;
    StyleSet* styleSet_ = nullptr;
    std::uint64_t serial_ = 0;
    std::weak_ptr<const void> token_;
    unsigned lastFlags_ = 0;
};

// ---- style field ---------------------------------------------------------------------------------

class KStyleField : public MetricField {
public:
    KStyleField(Dialog* parent, const ResId& id);

    // True: the field shows "*"; false: the empty text.
    void setUndefined(bool flag);
    bool isUndefined() const { return undefined_; }
    bool hasPlus() const { return plus_; }
    // "*" makes the field undefined with value 0; otherwise the value is reformatted in the
    // field's unit, with "+ " in front when the text began with '+'.
    void reformat() override;

private:
    bool undefined_ = false;
    bool plus_ = false;
};

// ---- font sizes ----------------------------------------------------------------------------------

// The standard sizes in points, listed for scalable faces.
inline constexpr int kStandardFontSizes[] = {8, 9, 10, 12, 14, 18, 24, 36, 48};

// The size texts for a face from the device's sizes (width, height in the device's units at
// map unit 10), scaled by the view's second scale (numerator, denominator): a (0, 0) size
// marks the face scalable, and from then on the standard sizes are merged in; a size equal to
// the last listed one is dropped.  "*" first when withStar.
std::vector<std::string> fontSizeTexts(const std::vector<Size>& deviceSizes, int secondScaleNumerator,
                                       int secondScaleDenominator, bool withStar);

// Fills exactly one of the boxes (the other null) with the sizes the view's output device
// offers for the face; the device's map mode is switched to unit 10 for the enumeration and
// restored afterwards.  Nothing without a device.
void fillFontSizeList(ListBox* list, ComboBox* combo, const WindowView& view, const std::string& faceName,
                      bool withStar);
// The same on a device and second scale given directly.
void fillFontSizeList(ListBox* list, ComboBox* combo, OutputDevice& device, int secondScaleNumerator,
                      int secondScaleDenominator, const std::string& faceName, bool withStar);

// ---- named colours -------------------------------------------------------------------------------

// A colour of the style dialogs: bytes and a colour-name index (0: the bytes count).
struct StyleDialogColor {
    std::uint8_t red = 0, green = 0, blue = 0;
    int nameIndex = 0;
};

struct StyleColorRow {
    const char* name;
    std::uint8_t red, green, blue;
};
inline constexpr int kStyleColorCount = 16;
extern const StyleColorRow StyleColorTable[kStyleColorCount];

// The name of the first row with the colour's bytes (the name index plays no part), or null.
const char* colorName(const StyleDialogColor& color);
// The bytes of the row of that exact name with index 0; black for an unknown name.
StyleDialogColor colorFromName(const char* name);

// ---- tri-state conversions -----------------------------------------------------------------------

// Style attribute (0 undefined, 1 on, 2 off) to box state (0 unchecked, 1 checked, 2 don't know).
int triStateOf(int attribute);
// Box state to style attribute.
int attributeOf(int boxState);

// ---- preview -------------------------------------------------------------------------------------

// The dialog whose preview font the preview draws with.
class KStylePreviewSource {
public:
    virtual ~KStylePreviewSource() = default;
    virtual Font previewFont() const = 0;
};

// "AaBbYyZz" centred in the owner's preview font on a white background.
class KStylePreview : public Window {
public:
    // Placed over the resource control of that id in the dialog (a FixedText), which it hides.
    KStylePreview(Dialog* parent, const ResId& id, const KStylePreviewSource* owner);
    ~KStylePreview() override;
    void paint(const Rectangle& r) override;

    static constexpr const char* kSample = "AaBbYyZz";

private:
    const KStylePreviewSource* owner_;
};

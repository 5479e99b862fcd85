// The character style question (rules in KCharStyleDialog.h).
#include "app/dialogs/KCharStyleDialog.h"

#include <cctype>
#include <cstdio>
#include <functional>

#include "app/dialogs/dialog_link.h"
#include "app/dialogs/japanese_font.h"
#include "document/exec/WorksheetDocument.h"
#include "document/styles/StyleSet.h"
#include "document/views/FontCache.h"
#include "document/views/WindowView.h"
#include "platform/gui/StdDialogs.h"
#include "platform/gui/VirtualDevice.h"
#include "util/messages.h"

// Edits a copy of a character style through controls that can each mean "inherit". setStyle loads
// the record into the controls, and readControls turns them back into the record. The selection
// and click handlers end in updatePreview, which calls readControls first, so the working style
// follows the controls after each such change. Typed text has no handler here and is picked up at
// the next readControls, at the latest in onOK, which validates before ending the dialog.
// parseStyleSize decides what counts as a size.
bool parseStyleSize(const std::string& text, int& mode, int& value) {
    if (text.empty() || text == "*") {
        mode = 0;
        value = 0;
        return true;
    }
    std::size_t i = 0;
    // The sign alone decides the mode: "12" gives mode 1 and value 12, "+2" gives mode 2 and value
    // 2, "-1" gives mode 2 and value -1.
    const bool relative = text[0] == '+' || text[0] == '-';
    if (relative) i = 1;
    // A lone sign has no digits and is refused.
    if (i >= text.size()) return false;
    long v = 0;
    for (; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        v = v * 10 + (text[i] - '0');
        // Stopping here keeps a long digit string from overflowing. 32768 itself must pass,
        // because "-32768" is valid once negated; a positive 32768 is refused by the range test
        // below.
        if (v > 32768) return false;
    }
    if (text[0] == '-') v = -v;
    if (v > 32767 || v < -32768) return false;
    mode = relative ? 2 : 1;
    value = int(v);
    return true;
}

namespace {

// A 20 x 10 swatch of a colour with a frame in the device's pen.
Bitmap swatch(const StyleColorRow& row) {
    VirtualDevice device;
    device.setBackgroundBrush(Brush(Color::fromRGB8(row.red, row.green, row.blue)));
    device.setOutputSizePixel(Size(20, 10));
    // The null brush makes the rectangle an outline only, so the background colour set above
    // remains visible inside it.
    device.setFillInBrush(Brush(Color(COL_WHITE), BRUSH_NULL));
    device.drawRect(Rectangle(0, 0, 19, 9));
    return device.getBitmap(Point(0, 0), Size(20, 10));
}

}  // namespace

KCharStyleDialog::KCharStyleDialog(Window* parent, StyleSet* styles, WindowView* view, int paraContext)
    : ModalDialog(parent, ResId(kResourceId)), style(-1), parent_(parent), view_(view), nameLabel_(this, ResId(4)),
      nameEdit_(this, ResId(10)), basedOnLabel_(this, ResId(5)), basedOnList_(this, ResId(11), styles),
      properties_(this, ResId(2)), faceLabel_(this, ResId(2)), faceEdit_(this, ResId(1)), faceList_(this, ResId(1)),
      sizeLabel_(this, ResId(3)), sizeEdit_(this, ResId(2)), sizeList_(this, ResId(4)), attributes_(this, ResId(1)),
      italicBox_(this, ResId(kItalicBox)), boldBox_(this, ResId(kBoldBox)), underlineBox_(this, ResId(kUnderlineBox)),
      readOnlyBox_(this, ResId(kReadOnlyBox)), colorLabel_(this, ResId(1)), colorList_(this, ResId(2)),
      preview_(this, ResId(kPreviewPlace), this), ok_(this, ResId(1)), cancel_(this, ResId(1)), styles_(styles),
      paraContext_(paraContext) {
    colorList_.clear();
    colorList_.insertEntry(String("*"));
    for (const StyleColorRow& row : StyleColorTable) colorList_.insertEntry(String(row.name), swatch(row));
    colorList_.insertEntry(String(kUserDefined));

    faceList_.clear();
    // Without a parent there is no device to list faces from, and the list holds only "*".
    if (parent_) {
        for (int i = 0, n = parent_->getDevFontCount(); i < n; ++i) faceList_.insertEntry(parent_->getDevFont(i).name);
    }
    faceList_.insertEntry(String("*"));

    useJapaneseFont({&faceList_, &faceEdit_, &nameEdit_});

    faceList_.setSelectHdl(act([this] { onFontSelected(); }));
    sizeList_.setSelectHdl(act([this] { onSizeSelected(); }));
    colorList_.setSelectHdl(act([this] { onColorSelected(); }));
    // The double click runs the same handler, which gives a way to the colour dialog when
    // "User-Defined" is already selected.
    colorList_.setDoubleClickHdl(act([this] { onColorSelected(); }));
    italicBox_.setClickHdl(act([this] { updatePreview(); }));
    boldBox_.setClickHdl(act([this] { updatePreview(); }));
    underlineBox_.setClickHdl(act([this] { updatePreview(); }));
    basedOnList_.setSelectHdl(act([this] { updatePreview(); }));
    ok_.setClickHdl(act([this] { onOK(); }));
}

KCharStyleDialog::~KCharStyleDialog() = default;

void KCharStyleDialog::fillSizes(const std::string& face) {
    sizeList_.clear();
    if (face.empty() || face == "*") {
        // An undefined face is inherited from wherever the style lands, which no device can
        // enumerate: the list offers the standard sizes, as for any scalable face.
        for (const std::string& size : fontSizeTexts({Size(0, 0)}, 1, 1, true)) sizeList_.insertEntry(String(size.c_str()));
        return;
    }
    // With no view there is no device to ask about a named face, so only "*" is offered; a size
    // can still be typed.
    if (WindowView* v = view_) fillFontSizeList(&sizeList_, nullptr, *v, face, true);
    else sizeList_.insertEntry(String("*"));
}

// The early return matters: shifting twice in the same direction would push the controls out of
// place. The band is measured only while the rows are still shown, since afterwards the properties
// box has already moved. For example, a name edit at y 10 and a properties box at y 60 give a band
// of 50; hiding subtracts 50 from each position and from the height, and showing subtracts -50,
// which restores them.
void KCharStyleDialog::showNameRows(bool shown) {
    if (shown == nameRowsShown_) return;
    nameRowsShown_ = shown;
    // Without the name and based-on rows the controls below them move up into their place and
    // the dialog shrinks by as much, so that no empty band is left at its top.
    if (!shown) nameRowsBand_ = properties_.getPosPixel().y - nameEdit_.getPosPixel().y;
    const long band = shown ? -nameRowsBand_ : nameRowsBand_;
    Control* const below[] = {&properties_, &faceLabel_, &faceEdit_, &faceList_, &sizeLabel_, &sizeEdit_,
                              &sizeList_, &attributes_, &italicBox_, &boldBox_, &underlineBox_, &readOnlyBox_,
                              &colorLabel_, &colorList_, &ok_, &cancel_};
    for (Control* c : below) {
        const Point at = c->getPosPixel();
        c->setPosSizePixel(Point(at.x, at.y - band), c->getSizePixel());
    }
    const Point preview = preview_.getPosPixel();
    preview_.setPosSizePixel(Point(preview.x, preview.y - band), preview_.getSizePixel());
    const Size size = getOutputSizePixel();
    setOutputSizePixel(Size(size.width, size.height - band));
}

// Loads the record in dependency order: the rows are arranged first, the face is set before the
// size list that is built from it, and the preview comes last because updatePreview reads all the
// controls back into the style. Calling it earlier would overwrite the new record with stale
// control contents.
void KCharStyleDialog::setStyle(const CharStyle& record, bool existing, bool named) {
    style = record;
    named_ = named;
    existing_ = existing;
    nameLabel_.show(named);
    nameEdit_.show(named);
    basedOnLabel_.show(named);
    basedOnList_.show(named);
    showNameRows(named);
    if (named) {
        const char* name = style.name ? style.name->c_str() : "";
        nameEdit_.setText(String(name));
        initialName_.assign(name);
        // The list must be filled before the base style can be selected in it.
        basedOnList_.fill(STYLE_BUILTIN | STYLE_USER | STYLE_CHARACTER | STYLE_NAMED, true);
        basedOnList_.select(STYLE_CHARACTER, style.basedOn, true);
    } else {
        initialName_.assign("");
    }

    const std::string face = style.fontName ? *style.fontName : std::string("*");
    faceEdit_.setText(String(face));
    // A face that the device does not have stays visible in the edit, with no list entry selected,
    // so the record's face name is not lost.
    faceList_.setNoSelection();
    if (faceList_.getEntryPos(String(face)) != LISTBOX_ENTRY_NOTFOUND) faceList_.selectEntry(String(face));

    fillSizes(face);
    sizeList_.setNoSelection();
    char size[16] = "*";
    // The explicit plus sign keeps a relative size relative when parseStyleSize reads it back: 2
    // steps become "+2", whereas a plain "2" would mean two points.
    if (style.sizeMode == 1) std::snprintf(size, sizeof size, "%d", int(style.size));
    else if (style.sizeMode == 2) std::snprintf(size, sizeof size, "%+d", int(style.size));
    sizeEdit_.setText(String(size));
    if (sizeList_.getEntryPos(String(size)) != LISTBOX_ENTRY_NOTFOUND) sizeList_.selectEntry(String(size));

    italicBox_.setState(triStateOf(style.italic));
    boldBox_.setState(triStateOf(style.bold));
    underlineBox_.setState(triStateOf(style.underline));
    readOnlyBox_.setState(triStateOf(style.readOnly));

    const char* colour = "*";
    if (style.colourDefined) {
        const StyleDialogColor c{style.color.red, style.color.green, style.color.blue, 0};
        const char* name = colorName(c);
        // A defined colour outside the named table is shown as "User-Defined"; its components stay
        // in the working style, because the list cannot hold them.
        colour = name ? name : kUserDefined;
    }
    colorList_.selectEntry(String(colour));
    updatePreview();
}

// Converts "*" and empty texts to undefined attributes. It reports nothing itself: a bad size is
// only remembered in sizeInvalid_, so the preview can be refreshed with unfinished text while onOK
// still refuses it.
void KCharStyleDialog::readControls() {
    if (named_) {
        const std::string name = nameEdit_.getText().c_str();
        style.setName(name.empty() ? nullptr : name.c_str());
        unsigned flags = 0;
        int index = -1;
        // When the list gives no selection, the style is based on nothing, stored as -1.
        style.basedOn = std::int16_t(basedOnList_.selection(flags, index) ? index : -1);
    }
    const std::string face = faceEdit_.getText().c_str();
    style.setFontName(face.empty() || face == "*" ? nullptr : face.c_str());

    int mode = 0, value = 0;
    sizeInvalid_ = !parseStyleSize(sizeEdit_.getText().c_str(), mode, value);
    if (sizeInvalid_) mode = value = 0;   // no size while the text is none
    style.sizeMode = mode;
    style.size = std::int16_t(value);

    style.italic = attributeOf(italicBox_.getState());
    style.bold = attributeOf(boldBox_.getState());
    style.underline = attributeOf(underlineBox_.getState());
    style.readOnly = attributeOf(readOnlyBox_.getState());

    const std::string colour = colorList_.getSelectEntry().c_str();
    if (colorList_.getSelectEntryPos() == LISTBOX_ENTRY_NOTFOUND || colour == "*") {
        style.colourDefined = 0;
    } else {
        // "User-Defined" carries no colour of its own, so the components already in the style are
        // kept.
        if (colour != kUserDefined) {
            // The same bytes keep their kind (the automatic text colour stays automatic).
            const StyleDialogColor c = colorFromName(colour.c_str());
            const bool same = style.colourDefined && style.color.red == c.red && style.color.green == c.green &&
                              style.color.blue == c.blue;
            if (!same) {
                style.color = {c.red, c.green, c.blue};
                style.colourKind = 0;
            }
        }
        style.colourDefined = 1;
    }
}

void KCharStyleDialog::updatePreview() {
    readControls();
    // Completion fills in inherited attributes, so it works on a copy; done on the working style,
    // it would turn every "*" into a fixed value.
    CharStyle completed = style;
    if (styles_) styles_->completeCharStyle(completed, paraContext_, -1);
    else completed.completeWithDefaults();
    // Without a view the preview font keeps its current face and size, and only alignment and
    // colour are updated.
    if (WindowView* v = view_) previewFont_ = FontDescription::of(completed, *v).toFont();
    previewFont_.setAlign(0);
    previewFont_.setColor(Color::fromRGB8(completed.color.red, completed.color.green, completed.color.blue));
    preview_.invalidate();
}

void KCharStyleDialog::onFontSelected() {
    const String face = faceList_.getSelectEntry();
    faceEdit_.setText(face);
    // Refilling clears the size list's selection, so the size in the edit is looked up again
    // below. The typed size is kept even when the new face does not list it.
    fillSizes(face.c_str());
    const String size = sizeEdit_.getText();
    if (sizeList_.getEntryPos(size) != LISTBOX_ENTRY_NOTFOUND) sizeList_.selectEntry(size);
    updatePreview();
}

void KCharStyleDialog::onSizeSelected() {
    sizeEdit_.setText(sizeList_.getSelectEntry());
    updatePreview();
}

void KCharStyleDialog::onColorSelected() {
    if (std::string(colorList_.getSelectEntry().c_str()) == kUserDefined) {
        // The working style still holds the colour from before this selection.
        ColorDialog dialog(parent_, WB_COLORDIALOG);
        dialog.setColor(style.colourDefined ? Color::fromRGB8(style.color.red, style.color.green, style.color.blue)
                                            : Color(uint16_t(0), uint16_t(0), uint16_t(0)));
        if (dialog.execute()) {
            const Color& c = dialog.getColor();
            // The dialog's components have 16 bits and the style's have 8, so the high byte is
            // kept: 0x80FF becomes 0x80.
            style.color = {std::uint8_t(c.getRed() >> 8), std::uint8_t(c.getGreen() >> 8), std::uint8_t(c.getBlue() >> 8)};
            style.colourKind = 0;
            style.colourDefined = 1;
        }
        if (!style.colourDefined) {
            // Cancelled on an undefined colour: it stays undefined.
            colorList_.selectEntry(String("*"));
        } else {
            const StyleDialogColor c{style.color.red, style.color.green, style.color.blue, 0};
            // If the colour has a name, the list moves from "User-Defined" to it. After a cancel
            // this also restores the name of the earlier colour; an unnamed one stays on
            // "User-Defined".
            if (const char* name = colorName(c)) colorList_.selectEntry(String(name));
        }
    }
    updatePreview();
}

// Reads the controls once more so that text typed since the last handler is included. Each failed
// check shows its message and returns without ending the dialog, leaving the entries for
// correction.
void KCharStyleDialog::onOK() {
    readControls();
    const std::string name = style.name ? *style.name : std::string();
    if (sizeInvalid_) {
        showMessage("You need to supply a valid font size.", parent_);
        return;
    }
    if (named_ && name.empty()) {
        showMessage("You need to supply a style name.", parent_);
        return;
    }
    // An existing style that keeps its name would be found in the set as itself, so that case must
    // not count as a duplicate. Renaming it to another style's name still does.
    const bool sameName = existing_ && name == (initialName_.text() ? initialName_.text() : "");
    if (!named_ || sameName || !styles_ || styles_->findCharStyle(name) == -1) {
        // The loop test needs the style's own index in the set, so it is skipped for a record that
        // is new or has index -1.
        if (existing_ && style.index != -1 && styles_ && styles_->wouldCharBaseLoop(style.index, style.basedOn)) {
            showMessage("You have formed a circular character style definition.\n"
                        "You need to base this style on a different style.",
                        parent_);
            return;
        }
        endDialog(1);
        return;
    }
    // Reached only in named mode, when the name is new or changed and already belongs to a style
    // in the set.
    showMessage(("A character style named " + name + " already exists.\nYou need to choose another name.").c_str(),
                parent_);
}

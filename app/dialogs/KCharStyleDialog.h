#pragma once
// KCharStyleDialog: the character style question (dialog resource 8000, "Character Style").
// It edits a working copy of one character style record (`style`) and never writes into the
// style set; the caller takes `style` after OK.
//
// Every attribute may be left undefined ("*") so that it is inherited.  In named mode the
// dialog also shows the style's name and the style it is based on, and OK checks them: a
// name is required, must not belong to another character style, and the based-on chain of
// an existing style must not become circular.  A size is "+n" or "-n" (relative steps), a
// number (points) or "*"/empty (undefined); anything else is refused at OK.  The preview shows
// the sample in the style completed with the paragraph context and the set's defaults.
//
// The size list holds "*" and the sizes the face offers on the worksheet's device; for an
// undefined face ("*"), "*" and the standard sizes.
//
// The colour list: "*", the 16 named colours with their swatches, "User-Defined" (the colour
// dialog).  Cancelling the colour dialog leaves the colour as it was: an undefined colour
// selects "*" again.

#include <string>

#include "app/dialogs/KStyleControls.h"
#include "document/styles/CharStyle.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Dialog_controls.h"
#include "platform/gui/base/Font.h"
#include "util/KString.h"

class StyleSet;
class Window;
class WindowView;

class KCharStyleDialog : public ModalDialog, public KStylePreviewSource {
public:
    static constexpr int kResourceId = 8000;
    // The dialog's three-state boxes.
    enum AttributeBox : int { kItalicBox = 1, kBoldBox = 2, kUnderlineBox = 3, kReadOnlyBox = 6 };
    static constexpr const char* kUserDefined = "User-Defined";
    // The fixed text whose place the preview takes.
    static constexpr int kPreviewPlace = 105;

    // view: the view of the window that shows the style set's document, which measures the
    // font sizes and the preview (null: the standard sizes, the dialog's font).  paraContext:
    // the paragraph style whose attributes complete the preview (-1 none).
    KCharStyleDialog(Window* parent, StyleSet* styles, WindowView* view, int paraContext = -1);
    ~KCharStyleDialog() override;

    // The record to edit (copied), whether it is already in the style set, and whether the
    // dialog shows and checks its name (false: anonymous, as for the Format Character command).
    void setStyle(const CharStyle& record, bool existing, bool named);
    // Controls -> working style (size text that is no size: undefined, remembered for OK).
    void readControls();
    void updatePreview();
    Font previewFont() const override { return previewFont_; }

    CharStyle style;

private:
    // Shows or hides the name and based-on rows, moving the controls below them (setStyle).
    void showNameRows(bool shown);
    void onFontSelected();
    void onSizeSelected();
    void onColorSelected();
    void onOK();
    void fillSizes(const std::string& face);

    Window* parent_;
    WindowView* view_;
    FixedText nameLabel_;
    Edit nameEdit_;
    FixedText basedOnLabel_;
    KStyleListBox basedOnList_;
    GroupBox properties_;
    FixedText faceLabel_;
    Edit faceEdit_;
    ListBox faceList_;
    FixedText sizeLabel_;
    Edit sizeEdit_;
    ListBox sizeList_;
    GroupBox attributes_;
    TriStateBox italicBox_;
    TriStateBox boldBox_;
    TriStateBox underlineBox_;
    TriStateBox readOnlyBox_;
    FixedText colorLabel_;
    ListBox colorList_;
    KStylePreview preview_;
    OKButton ok_;
    CancelButton cancel_;

    StyleSet* styles_;
    bool named_ = false;
    Font previewFont_;
    int paraContext_;
    bool existing_ = false;
    KString initialName_;
    bool nameRowsShown_ = true;   // the name and based-on rows, and the controls below them in place
    long nameRowsBand_ = 0;       // how far the controls below moved up while the rows are hidden
    bool sizeInvalid_ = false;
};

// A size text of the dialog: "" or "*" undefined (mode 0); "+n"/"-n" relative steps (mode 2);
// "n" points (mode 1).  False for anything else, or a value outside 16 bits.
bool parseStyleSize(const std::string& text, int& mode, int& value);

#pragma once
// KParaStyleDialog: the paragraph style question (dialog resource 8001, "Paragraph Style").  It
// edits a working copy of one paragraph style record (`style`) and never writes into the style
// set; the caller takes `style` after OK.  "~Font...." edits the style's own character part in
// a KCharStyleDialog (anonymous), which lands in the working copy only.
//
// The lists' positions are the stored values (line spacing, justification, line breaking; the
// list type's "No Bullet" at position 4 is stored as 5).  OK changes only what the user
// changed: a value the dialog cannot show (fully justified, a numbered list item, a margin of
// zero kind, a size beyond a field's limits) is kept while its control is left alone, and a
// list with no selection leaves its attribute as it was.  In named mode OK checks the name and
// the based-on chain as the character dialog does.

#include <string>

#include "app/dialogs/KStyleControls.h"
#include "document/styles/CharStyle.h"
#include "platform/gui/Dialog.h"
#include "platform/gui/Dialog_controls.h"
#include "util/KString.h"

class StyleSet;
class Window;
class WindowView;

class KParaStyleDialog : public ModalDialog {
public:
    static constexpr int kResourceId = 8001;
    // Control ids of the resource.
    enum : int {
        kLineList = 1, kJustificationList = 2, kSpecialList = 3, kNextList = 5, kBreakList = 6, kListTypeList = 7,
        kBasedOnList = 8, kBeforeField = 1, kAfterField = 2, kLeftField = 3, kRightField = 4, kAmountField = 5,
        kNewPageBox = 1, kFontButton = 2,
    };

    // view: what the character dialog of the Font button measures with (KCharStyleDialog.h).
    KParaStyleDialog(Window* parent, StyleSet* styles, WindowView* view);
    ~KParaStyleDialog() override;

    void setStyle(const ParaStyle& record, bool existing, bool named);
    // Controls -> working style.
    void readControls();

    ParaStyle style;

private:
    // What a field showed after setStyle: while its text is the same, the stored value stays.
    struct Shown {
        std::string text;
        bool undefined = false;
    };
    void onSpecialSelected();
    void onFont();
    void onOK();
    static Shown shownOf(const KStyleField& field);
    static bool untouched(const KStyleField& field, const Shown& shown);
    void showSpacing(KStyleField& field, int value, Shown& shown);
    void showMargin(KStyleField& field, int kind, int value, Shown& shown);
    void readSpacing(const KStyleField& field, const Shown& shown, int& value) const;
    void readMargin(const KStyleField& field, const Shown& shown, int& kind, int& value) const;
    static void selectValue(ListBox& list, int value);

    Window* parent_;
    WindowView* view_;
    FixedText nameLabel_;
    Edit nameEdit_;
    FixedText basedOnLabel_;
    KStyleListBox basedOnList_;
    FixedText nextLabel_;
    KStyleListBox nextList_;
    GroupBox properties_;
    GroupBox spacingGroup_;
    FixedText lineLabel_;
    ListBox lineList_;
    FixedText beforeLabel_;
    KStyleField beforeField_;
    FixedText afterLabel_;
    KStyleField afterField_;
    FixedText justifyLabel_;
    ListBox justifyList_;
    GroupBox indentGroup_;
    FixedText leftLabel_;
    KStyleField leftField_;
    FixedText rightLabel_;
    KStyleField rightField_;
    FixedText specialLabel_;
    ListBox specialList_;
    MetricField amountField_;
    TriStateBox newPageBox_;
    PushButton fontButton_;
    FixedText listTypeLabel_;
    ListBox listTypeList_;
    FixedText breakLabel_;
    ListBox breakList_;
    OKButton ok_;
    CancelButton cancel_;

    StyleSet* styles_;
    bool named_ = false;
    bool existing_ = false;
    KString initialName_;
    Shown before_, after_, left_, right_;
    std::string amountShown_;
    int specialShown_ = 0;
};

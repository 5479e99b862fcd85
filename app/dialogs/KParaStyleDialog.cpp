// The paragraph style question (rules in KParaStyleDialog.h).
#include "app/dialogs/KParaStyleDialog.h"

#include <cstdlib>
#include <functional>

#include "app/dialogs/KCharStyleDialog.h"
#include "app/dialogs/dialog_link.h"
#include "app/dialogs/japanese_font.h"
#include "document/styles/StyleSet.h"
#include "util/messages.h"

namespace {

// Loads a paragraph style record into controls and merges the user's edits back into a working
// copy. setStyle() fills the controls and remembers what the number fields showed; readControls()
// compares against those snapshots, so setStyle() has to come first. onOK() reads the controls,
// then checks the name and the based-on chain before it closes the dialog. The font button works
// on the character part of the same copy through a nested dialog.
void setUpField(MetricField& field, long long min, long long max) {
    field.setUnit(FUNIT_POINT);
    field.setDecimalDigits(0);
    field.setMin(min);
    field.setMax(max);
    field.setSpinSize(2);
}

void fillList(ListBox& list, std::initializer_list<const char*> entries) {
    list.clear();
    for (const char* e : entries) list.insertEntry(String(e));
}

// The position of the list type's value: 5 (no bullet) at 4; 4 (numbered) is not offered.
int listTypePosition(int value) { return value == 5 ? 4 : value == 4 ? -1 : value; }

}  // namespace

// Resource ids are counted separately for each kind of control, which is why a list, a field and a
// button can share the same number.
KParaStyleDialog::KParaStyleDialog(Window* parent, StyleSet* styles, WindowView* view)
    : ModalDialog(parent, ResId(kResourceId)), style(-1), parent_(parent), view_(view), nameLabel_(this, ResId(8)),
      nameEdit_(this, ResId(12)), basedOnLabel_(this, ResId(9)), basedOnList_(this, ResId(kBasedOnList), styles),
      nextLabel_(this, ResId(10)), nextList_(this, ResId(kNextList), styles), properties_(this, ResId(3)),
      spacingGroup_(this, ResId(1)), lineLabel_(this, ResId(1)), lineList_(this, ResId(kLineList)),
      beforeLabel_(this, ResId(2)), beforeField_(this, ResId(kBeforeField)), afterLabel_(this, ResId(3)),
      afterField_(this, ResId(kAfterField)), justifyLabel_(this, ResId(4)), justifyList_(this, ResId(kJustificationList)),
      indentGroup_(this, ResId(2)), leftLabel_(this, ResId(5)), leftField_(this, ResId(kLeftField)),
      rightLabel_(this, ResId(6)), rightField_(this, ResId(kRightField)), specialLabel_(this, ResId(7)),
      specialList_(this, ResId(kSpecialList)), amountField_(this, ResId(kAmountField)),
      newPageBox_(this, ResId(kNewPageBox)), fontButton_(this, ResId(kFontButton)), listTypeLabel_(this, ResId(12)),
      listTypeList_(this, ResId(kListTypeList)), breakLabel_(this, ResId(11)), breakList_(this, ResId(kBreakList)),
      ok_(this, ResId(1)), cancel_(this, ResId(1)), styles_(styles) {
    fillList(lineList_, {"*", "Single", "Double", "1.5 Lines"});
    fillList(justifyList_, {"*", "Left", "Right", "Center"});
    // These positions are not stored directly. They stand for firstIndent -1, 0, a positive and a
    // negative amount, in that order, and setStyle() and readControls() both rely on it.
    fillList(specialList_, {"*", "(none)", "First Line", "Hanging"});
    fillList(listTypeList_, {"*", "None", "Bullet", "Dash", "No Bullet"});
    fillList(breakList_, {"*", "At spaces", "Anywhere", "At newlines"});
    lineList_.selectEntryPos(0);
    justifyList_.selectEntryPos(0);
    specialList_.selectEntryPos(0);
    // Spacing starts at 0 because a negative stored value means undefined. Margins may be
    // negative, down to -144, so they carry a separate kind to say whether they are set.
    setUpField(beforeField_, 0, 144);
    setUpField(afterField_, 0, 144);
    setUpField(leftField_, -144, 144);
    setUpField(rightField_, -144, 144);
    amountField_.setUnit(FUNIT_POINT);
    amountField_.setDecimalDigits(0);
    // The amount has no sign of its own; First Line or Hanging supplies it.
    amountField_.setMin(0);
    amountField_.setMax(144);
    useJapaneseFont({&nameEdit_});
    specialList_.setSelectHdl(act([this] { onSpecialSelected(); }));
    fontButton_.setClickHdl(act([this] { onFont(); }));
    ok_.setClickHdl(act([this] { onOK(); }));
}

KParaStyleDialog::~KParaStyleDialog() = default;

KParaStyleDialog::Shown KParaStyleDialog::shownOf(const KStyleField& field) {
    return {field.getText().str(), field.isUndefined()};
}

bool KParaStyleDialog::untouched(const KStyleField& field, const Shown& shown) {
    // Text alone is compared. A stored 200 that the field shows as 144 still matches its snapshot,
    // so the 200 survives OK.
    return field.getText().str() == shown.text;
}

void KParaStyleDialog::selectValue(ListBox& list, int value) {
    // A value outside the list clears the selection instead of picking a near entry.
    // readControls() takes a missing selection as "keep", so a numbered item, mapped to -1, comes
    // through unchanged.
    if (value >= 0 && value < list.getEntryCount()) list.selectEntryPos(uint16_t(value));
    else list.setNoSelection();
}

void KParaStyleDialog::showSpacing(KStyleField& field, int value, Shown& shown) {
    if (value < 0) {
        field.setUndefined(true);
    } else {
        field.setUndefined(false);
        field.setValue(value, FUNIT_POINT);
    }
    // Taken after the field has formatted the value, since later comparisons are against the
    // displayed text and not the number passed in.
    shown = shownOf(field);
}

void KParaStyleDialog::showMargin(KStyleField& field, int kind, int value, Shown& shown) {
    // Kind 0 is an undefined margin, and the value beside it is ignored.
    if (kind == 0) {
        field.setUndefined(true);
    } else {
        field.setUndefined(false);
        // Kind 1 is a zero margin, whatever value the record holds beside it.
        field.setValue(kind == 1 ? 0 : value, FUNIT_POINT);
    }
    shown = shownOf(field);
}

void KParaStyleDialog::setStyle(const ParaStyle& record, bool existing, bool named) {
    named_ = named;
    existing_ = existing;
    style = record;
    for (Control* c : std::initializer_list<Control*>{&nameLabel_, &nameEdit_, &basedOnLabel_, &basedOnList_,
                                                      &nextLabel_, &nextList_})
        c->show(named);
    if (named) {
        const char* name = style.name ? style.name->c_str() : "";
        nameEdit_.setText(String(name));
        // Kept so that onOK() can tell an unchanged name from one that clashes with another style.
        initialName_.assign(name);
        const unsigned kinds = STYLE_BUILTIN | STYLE_USER | STYLE_PARAGRAPH | STYLE_NAMED;
        basedOnList_.fill(kinds, true);
        nextList_.fill(kinds, true);
        // Selecting comes after filling, because it needs the entries to be there.
        basedOnList_.select(STYLE_PARAGRAPH, style.basedOn, true);
        nextList_.select(STYLE_PARAGRAPH, style.nextStyle, true);
    } else {
        initialName_.assign("");
    }
    selectValue(lineList_, style.spacing);
    showSpacing(beforeField_, style.preleading, before_);
    showSpacing(afterField_, style.postleading, after_);
    showMargin(leftField_, style.leftMarginMode, style.leftMargin, left_);
    showMargin(rightField_, style.rightMarginMode, style.rightMargin, right_);
    // -1 marks an indent that is not set and 0 is "(none)", so neither has an amount to show. A
    // value of -18 selects Hanging with 18, and 18 selects First Line with 18.
    if (style.firstIndent != -1 && style.firstIndent != 0) {
        specialList_.selectEntryPos(style.firstIndent > 0 ? 2 : 3);
        amountField_.setValue(std::abs(style.firstIndent), FUNIT_POINT);
        amountField_.enable(true);
    } else {
        specialList_.selectEntryPos(style.firstIndent == 0 ? 1 : 0);
        amountField_.setValue(0, FUNIT_POINT);
        amountField_.enable(false);
    }
    // The list position and the amount text are remembered together, as both are needed to rebuild
    // the one signed value.
    specialShown_ = specialList_.getSelectEntryPos();
    amountShown_ = amountField_.getText().str();
    selectValue(justifyList_, style.justification);
    selectValue(listTypeList_, listTypePosition(style.listKind));
    selectValue(breakList_, style.charPart.lineBreak);
    newPageBox_.setState(triStateOf(style.newPage));
}

void KParaStyleDialog::readSpacing(const KStyleField& field, const Shown& shown, int& value) const {
    if (untouched(field, shown)) return;
    // Clearing the field or typing "*" stores -1, the same marker that showSpacing() displays as
    // undefined.
    if (field.isUndefined() || field.getText().str() == "*") value = -1;
    else value = int(field.getValue(FUNIT_POINT));
}

void KParaStyleDialog::readMargin(const KStyleField& field, const Shown& shown, int& kind, int& value) const {
    if (untouched(field, shown)) return;
    if (field.isUndefined() || field.getText().str() == "*") {
        // Only the kind changes here; the old number stays in the record, where kind 0 makes it
        // irrelevant to showMargin().
        kind = 0;
    } else {
        // A typed margin becomes kind 3 whatever it was before. Typing 0 therefore gives kind 3
        // with value 0, not kind 1.
        kind = 3;
        value = int(field.getValue(FUNIT_POINT));
    }
}

void KParaStyleDialog::readControls() {
    if (named_) {
        const std::string name = nameEdit_.getText().str();
        // An empty edit becomes a null name, which onOK() turns back into an empty string and
        // refuses.
        style.setName(name.empty() ? nullptr : name.c_str());
        unsigned flags = 0;
        int index = -1;
        style.basedOn = std::int16_t(basedOnList_.selection(flags, index) ? index : -1);
        // Reset so that the result of the based-on list cannot carry over into the next-style
        // lookup.
        index = -1;
        style.nextStyle = std::int16_t(nextList_.selection(flags, index) ? index : -1);
    }
    // A list without a selection keeps its attribute.
    auto readList = [](const ListBox& list, int& value) {
        const uint16_t pos = list.getSelectEntryPos();
        if (pos != LISTBOX_ENTRY_NOTFOUND) value = pos;
    };
    readList(lineList_, style.spacing);
    readSpacing(beforeField_, before_, style.preleading);
    readSpacing(afterField_, after_, style.postleading);
    readMargin(leftField_, left_, style.leftMarginMode, style.leftMargin);
    readMargin(rightField_, right_, style.rightMarginMode, style.rightMargin);
    const uint16_t special = specialList_.getSelectEntryPos();
    // If neither control changed, the stored indent stays, including one too large for the field.
    // Otherwise Hanging with 18 is stored as -18, and "*" as -1.
    if (special != specialShown_ || amountField_.getText().str() != amountShown_) {
        const int amount = int(amountField_.getValue(FUNIT_POINT));
        style.firstIndent = special == 1 ? 0 : special == 2 ? amount : special == 3 ? -amount : -1;
    }
    readList(justifyList_, style.justification);
    const uint16_t listPos = listTypeList_.getSelectEntryPos();
    // The reverse of listTypePosition(): position 4 becomes 5, and the others are stored as they
    // are.
    if (listPos != LISTBOX_ENTRY_NOTFOUND) style.listKind = listPos == 4 ? 5 : listPos;
    readList(breakList_, style.charPart.lineBreak);
    style.newPage = attributeOf(newPageBox_.getState());
}

void KParaStyleDialog::onSpecialSelected() {
    const uint16_t pos = specialList_.getSelectEntryPos();
    // The amount matters just for First Line (2) and Hanging (3). Its number is left in place when
    // disabled, so switching back brings it up again.
    amountField_.enable(pos == 2 || pos == 3);
}

void KParaStyleDialog::onFont() {
    KCharStyleDialog dialog(parent_, styles_, view_, style.basedOn);
    dialog.setStyle(style.charPart, true, false);
    // A zero result is a cancel and leaves the character part as it was.
    if (dialog.execute() == 0) return;
    style.charPart = dialog.style;
    if (styles_) styles_->invalidateResolved();
}

void KParaStyleDialog::onOK() {
    // The controls are read first so that the checks below see the new name and base. Where a
    // check fails, the return without endDialog() keeps the dialog open for another try.
    readControls();
    const std::string name = style.name ? *style.name : std::string();
    if (named_ && name.empty()) {
        showMessage("You need to supply a style name.", parent_);
        return;
    }
    // An existing style would find itself in the set under its own name, so an unchanged name
    // skips the search for duplicates.
    const bool sameName = existing_ && name == (initialName_.text() ? initialName_.text() : "");
    // The dialog goes on when the style is anonymous, the name is unchanged, there is no style set
    // to search, or the name is free (-1).
    if (!named_ || sameName || !styles_ || styles_->findParaStyle(name) == -1) {
        // Only a style already in the set can close a loop: if B is based on A, basing A on B is
        // refused. A new style has no other style pointing to it yet.
        if (existing_ && style.index != -1 && styles_ && styles_->wouldParaBaseLoop(style.index, style.basedOn)) {
            showMessage("You have formed a circular paragraph style definition.\n"
                        "You need to base this style on a different style.",
                        parent_);
            return;
        }
        endDialog(1);
        return;
    }
    // Reached when another style already has this name; the dialog stays open.
    showMessage(("A paragraph style named " + name + " already exists.\nYou need to choose another name.").c_str(),
                parent_);
}

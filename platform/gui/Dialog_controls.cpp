// List, number and image controls of dialogs (rules in Dialog_controls.h).
#include "platform/gui/Dialog_controls.h"

#include <QComboBox>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QSpinBox>
#include <QStringList>
#include <QToolButton>

#include <algorithm>
#include <cstdlib>

#include "platform/gui/Application.h"
#include "platform/gui/ToolBox.h"
#include "platform/gui/qt_text.h"

namespace {

// The line edit of a MetricField: the text is the user's, the two spin buttons sit inside
// its right edge.
class MetricEdit : public QLineEdit {
public:
    // The buttons are children of the edit, so Qt deletes them with it; MetricField's constructor
    // connects their clicks to up() and down().
    explicit MetricEdit(QWidget* parent) : QLineEdit(parent) {
        upButton = new QToolButton(this);
        downButton = new QToolButton(this);
        upButton->setArrowType(Qt::UpArrow);
        downButton->setArrowType(Qt::DownArrow);
        for (QToolButton* b : {upButton, downButton}) {
            // Without focus of their own, a click on a button leaves the cursor in the edit and
            // does not count as leaving the field, so editingFinished does not fire for it.
            b->setFocusPolicy(Qt::NoFocus);
            // A held button repeats its clicked signal, and each repeat is one full spin step with
            // its modify call.
            b->setAutoRepeat(true);
        }
    }
    QToolButton* upButton;
    QToolButton* downButton;

protected:
    void resizeEvent(QResizeEvent* e) override {
        QLineEdit::resizeEvent(e);
        // For a height of 25 the buttons are 16 wide, the upper one 12 high and the lower one 13:
        // the lower takes the odd pixel, so the pair always fills the edit's height.
        const int w = std::max(8, height() * 2 / 3), h = height() / 2;
        upButton->setGeometry(width() - w, 0, w, h);
        downButton->setGeometry(width() - w, h, w, height() - h);
        // The right margin equals the button width and keeps the text from running under the
        // buttons.
        setTextMargins(0, 0, w, 0);
    }
};

// The most entries a combo box takes (positions are 16 bits, the highest one LISTBOX_APPEND).
constexpr int kMostComboEntries = 0xFFFE;

// Narrows a Qt row to a 16-bit position. Qt's -1 for "none" becomes LISTBOX_ENTRY_NOTFOUND, and so
// does any row from 0xFFFF up, which would otherwise wrap round to a low, valid-looking position.
uint16_t toPos(int row) { return row < 0 || row >= 0xFFFF ? LISTBOX_ENTRY_NOTFOUND : static_cast<uint16_t>(row); }

// Insert position: LISTBOX_APPEND or anything past the end appends.
int insertRow(uint16_t pos, int count) { return pos == LISTBOX_APPEND || pos > count ? count : pos; }

// Text that is empty or not all digits gives an empty bitmap, for which makeListControl leaves the
// label blank.
Bitmap imageOfId(const String& text) {
    if (!text.isAllDigits() || text.isEmpty()) return Bitmap();
    return gui::findImage(std::atoi(text.c_str()));
}

// Units per inch of each field unit as a fraction (none: no conversion).
struct PerInch {
    long long num, den;
};
// Factors are kept as whole fractions so that conversions stay exact until their one rounding:
// 25.4 mm per inch is 254/10, a foot is 1/12 per inch. A unit without a factor gives {0, 0};
// callers must test num for zero before they divide.
PerInch perInch(int unit) {
    switch (unit) {
    case FUNIT_MM: return {254, 10};
    case FUNIT_CM: return {254, 100};
    case FUNIT_M: return {254, 10000};
    case FUNIT_KM: return {254, 10000000};
    case FUNIT_TWIP: return {1440, 1};
    case FUNIT_POINT: return {72, 1};
    case FUNIT_PICA: return {6, 1};
    case FUNIT_INCH: return {1, 1};
    case FUNIT_FOOT: return {1, 12};
    case FUNIT_MILE: return {1, 63360};
    default: return {0, 0};
    }
}

// The text must be lower case: parse lowers the input and compares all that follows the number, so
// "m" cannot match the start of "mm" and the order of the units does not matter.
struct Suffix {
    const char* text;
    int unit;
};
// Accepted on input; the first of each unit is the one written.
constexpr Suffix kSuffixes[] = {
    {"mm", FUNIT_MM}, {"cm", FUNIT_CM}, {"km", FUNIT_KM}, {"m", FUNIT_M}, {"twips", FUNIT_TWIP},
    {"twip", FUNIT_TWIP}, {"pt", FUNIT_POINT}, {"pi", FUNIT_PICA}, {"\"", FUNIT_INCH}, {"in", FUNIT_INCH},
    {"ft", FUNIT_FOOT}, {"'", FUNIT_FOOT}, {"mi", FUNIT_MILE},
};

// The blank before a lettered unit belongs to the suffix, while the inch and foot marks follow the
// digits directly. parse skips blanks before a suffix, so both forms read back.
const char* suffixOf(int unit) {
    switch (unit) {
    case FUNIT_MM: return " mm";
    case FUNIT_CM: return " cm";
    case FUNIT_M: return " m";
    case FUNIT_KM: return " km";
    case FUNIT_TWIP: return " twip";
    case FUNIT_POINT: return " pt";
    case FUNIT_PICA: return " pi";
    case FUNIT_INCH: return "\"";
    case FUNIT_FOOT: return "'";
    case FUNIT_MILE: return " mi";
    default: return "";
    }
}

constexpr long long kValueLimit = 1000000000000LL;  // keeps every conversion inside 64 bits

}  // namespace

// ---- ComboBox ----

ComboBox::ComboBox(Dialog* d, const ResId& id) : Control(d, "ComboBox", id) {
    // The cast relies on makeListControl, which builds an editable QComboBox for this class name.
    auto* cb = static_cast<QComboBox*>(widget_);
    auto run = [this](bool travel) {
        if (quiet_) return;
        // The call goes through a copy, so a handler that sets another one with setSelectHdl does
        // not replace the link that is running.
        Link l = select_;
        travel_ = travel;
        gui::guardedCall([&] { l.call(this); });
        travel_ = false;
    };
    QObject::connect(cb, &QComboBox::activated, cb, [run](int) { run(false); });
    QObject::connect(cb, &QComboBox::highlighted, cb, [run](int) { run(true); });
    // Qt emits editTextChanged for setEditText too, so every method here that restores the text
    // must hold quiet_ meanwhile. Choosing an entry with a different text also changes the edit
    // text and so reaches the modify handler as well.
    QObject::connect(cb, &QComboBox::editTextChanged, cb, [this] {
        if (quiet_) return;
        Link l = modify_;
        gui::guardedCall([&] { l.call(this); });
    });
}

uint16_t ComboBox::insertEntry(const String& text, uint16_t pos) {
    auto* cb = static_cast<QComboBox*>(widget_);
    // With this limit the highest row ever returned is 0xFFFD, which cannot be mistaken for
    // LISTBOX_ENTRY_NOTFOUND.
    if (cb->count() >= kMostComboEntries) return LISTBOX_ENTRY_NOTFOUND;
    const int row = insertRow(pos, cb->count());
    quiet_ = true;
    // Qt makes the first entry of an empty box current and copies it into the edit line; the
    // user's text is saved before the insertion and put back after it.
    const QString keep = cb->currentText();
    cb->insertItem(row, gui::toQString(text));
    cb->setEditText(keep);
    quiet_ = false;
    // The result is the real row, also for an append: LISTBOX_APPEND on a box of three entries
    // returns 3.
    return static_cast<uint16_t>(row);
}

void ComboBox::appendEntries(const std::vector<String>& texts) {
    auto* cb = static_cast<QComboBox*>(widget_);
    QStringList list;
    // Texts that exceed the room left are dropped without a sign to the caller: a box holding
    // 65530 entries takes 4 more.
    const std::size_t room = static_cast<std::size_t>(std::max(0, kMostComboEntries - cb->count()));
    list.reserve(static_cast<qsizetype>(std::min(texts.size(), room)));
    for (std::size_t i = 0; i < texts.size() && i < room; ++i) list.append(gui::toQString(texts[i]));
    if (list.isEmpty()) return;
    quiet_ = true;
    const QString keep = cb->currentText();
    cb->addItems(list);
    cb->setEditText(keep);
    quiet_ = false;
}

void ComboBox::removeEntry(uint16_t pos) {
    auto* cb = static_cast<QComboBox*>(widget_);
    // LISTBOX_ENTRY_NOTFOUND is above any possible count, so the result of a failed search can be
    // passed in and does nothing.
    if (pos >= cb->count()) return;
    quiet_ = true;
    // Removing the current entry makes Qt choose another and show its text, hence the save and
    // restore.
    const QString keep = cb->currentText();
    cb->removeItem(pos);
    cb->setEditText(keep);
    quiet_ = false;
}

void ComboBox::clear() {
    auto* cb = static_cast<QComboBox*>(widget_);
    quiet_ = true;
    const QString keep = cb->currentText();
    cb->clear();
    cb->setEditText(keep);
    quiet_ = false;
}

uint16_t ComboBox::getEntryCount() const { return toPos(static_cast<QComboBox*>(widget_)->count()); }
String ComboBox::getEntry(uint16_t pos) const {
    auto* cb = static_cast<QComboBox*>(widget_);
    return pos < cb->count() ? gui::fromQString(cb->itemText(pos)) : String();
}
uint16_t ComboBox::getEntryPos(const String& text) const {
    // The match is on the whole text and case-sensitive; of equal entries the first is found, and
    // findText's -1 becomes LISTBOX_ENTRY_NOTFOUND.
    return toPos(static_cast<QComboBox*>(widget_)->findText(gui::toQString(text), Qt::MatchExactly));
}

// ---- ListBox ----
//
// A plain list box is a QListWidget; a drop-down one a QComboBox that cannot be edited.  An
// entry's image goes with it as its icon and, for getEntryImage, as data (the image and its
// bit count).

namespace {

constexpr int kImageRole = Qt::UserRole, kBitsRole = Qt::UserRole + 1;

}  // namespace

ListBox::ListBox(Dialog* d, const ResId& id) : Control(d, "ListBox", id) {
    // One class serves two widgets. The drop-down branch returns early because the signals
    // connected below belong to QListWidget, and the double-click link is never called for it.
    if (QComboBox* cb = dropDown()) {
        // activated: a choice of the user's, with the mouse or the keys of the closed box.
        QObject::connect(cb, &QComboBox::activated, cb, [this](int) {
            if (quiet_) return;
            Link l = select_;
            gui::guardedCall([&] { l.call(this); });
        });
        return;
    }
    auto* lw = static_cast<QListWidget*>(widget_);
    // currentRowChanged fires for program changes as well as the user's, which is why each method
    // that touches the rows sets quiet_ first.
    QObject::connect(lw, &QListWidget::currentRowChanged, lw, [this, lw](int row) {
        if (quiet_) return;
        // A mouse press makes the row current before it selects it: the handler reads the
        // selection, so the row is selected first (the press then clears the others).
        if (QListWidgetItem* item = row >= 0 ? lw->item(row) : nullptr; item && !item->isSelected()) {
            quiet_ = true;
            item->setSelected(true);
            quiet_ = false;
        }
        Link l = select_;
        gui::guardedCall([&] { l.call(this); });
    });
    QObject::connect(lw, &QListWidget::itemDoubleClicked, lw, [this](QListWidgetItem*) {
        Link l = doubleClick_;
        gui::guardedCall([&] { l.call(this); });
    });
}

// The cast gives null for a QListWidget; the other methods branch on that, so the widget's type is
// the only record of the style.
QComboBox* ListBox::dropDown() const { return qobject_cast<QComboBox*>(widget_); }

uint16_t ListBox::insertEntry(const String& text, uint16_t pos) { return insertEntry(text, Bitmap(), pos); }

uint16_t ListBox::insertEntry(const String& text, const Bitmap& image, uint16_t pos) {
    // Same limit as the combo box, so no row returned equals LISTBOX_ENTRY_NOTFOUND.
    if (getEntryCount() >= 0xFFFE) return LISTBOX_ENTRY_NOTFOUND;
    const int row = insertRow(pos, getEntryCount());
    QIcon icon;
    QImage img;
    if (!image.isEmpty()) {
        img = gui::bitmapImage(image);
        icon = QIcon(QPixmap::fromImage(img));
    }
    quiet_ = true;
    if (QComboBox* cb = dropDown()) {
        // A combo box selects the first entry put into it; a list box selects nothing.
        const int current = cb->currentIndex();
        cb->insertItem(row, icon, gui::toQString(text));
        // The selection follows its entry: with entry 2 selected, an insertion at 1 makes it 3 and
        // one at 5 leaves it 2. With nothing selected it goes back to -1, undoing Qt's own choice.
        cb->setCurrentIndex(current < 0 ? -1 : current < row ? current : current + 1);
        // Entries without an image get no data under the image role; getEntryImage recognises them
        // by that.
        if (!image.isEmpty()) {
            cb->setItemData(row, QVariant::fromValue(img), kImageRole);
            cb->setItemData(row, image.getBitCount(), kBitsRole);
            // The icon size is shared by the whole list and only grows: after images of 16x16 and
            // 32x24 it is at least 32x24, so a later small image does not shrink the earlier ones.
            cb->setIconSize(cb->iconSize().expandedTo(img.size()));
        }
    } else {
        auto* lw = static_cast<QListWidget*>(widget_);
        auto* item = new QListWidgetItem(icon, gui::toQString(text));
        if (!image.isEmpty()) {
            item->setData(kImageRole, QVariant::fromValue(img));
            item->setData(kBitsRole, image.getBitCount());
            lw->setIconSize(lw->iconSize().expandedTo(img.size()));
        }
        // The list takes ownership of the item here; removeEntry and clear are what free it.
        lw->insertItem(row, item);
    }
    quiet_ = false;
    return static_cast<uint16_t>(row);
}

void ListBox::removeEntry(uint16_t pos) {
    if (pos >= getEntryCount()) return;
    quiet_ = true;
    if (QComboBox* cb = dropDown()) {
        // The selected entry removed: nothing is selected, as in a list box.
        const int current = cb->currentIndex();
        cb->removeItem(pos);
        // Worked out from the selection before the removal: with 4 selected, removing 2 gives 3,
        // removing 6 leaves 4 and removing 4 gives -1. With nothing selected, -1 matches no
        // position and stays.
        cb->setCurrentIndex(current == pos ? -1 : current > pos ? current - 1 : current);
    } else {
        // takeItem hands the item back to the caller, so it must be deleted here.
        delete static_cast<QListWidget*>(widget_)->takeItem(pos);
    }
    quiet_ = false;
}

void ListBox::clear() {
    quiet_ = true;
    if (QComboBox* cb = dropDown()) cb->clear();
    else static_cast<QListWidget*>(widget_)->clear();
    quiet_ = false;
}

uint16_t ListBox::getEntryCount() const {
    if (QComboBox* cb = dropDown()) return toPos(cb->count());
    return toPos(static_cast<QListWidget*>(widget_)->count());
}

String ListBox::getEntry(uint16_t pos) const {
    // The check also covers the plain list, where item() answers null for a row that does not
    // exist and would be dereferenced below.
    if (pos >= getEntryCount()) return String();
    if (QComboBox* cb = dropDown()) return gui::fromQString(cb->itemText(pos));
    return gui::fromQString(static_cast<QListWidget*>(widget_)->item(pos)->text());
}

Bitmap ListBox::getEntryImage(uint16_t pos) const {
    if (pos >= getEntryCount()) return Bitmap();
    QVariant image, bits;
    if (QComboBox* cb = dropDown()) {
        image = cb->itemData(pos, kImageRole);
        bits = cb->itemData(pos, kBitsRole);
    } else {
        QListWidgetItem* item = static_cast<QListWidget*>(widget_)->item(pos);
        image = item->data(kImageRole);
        bits = item->data(kBitsRole);
    }
    // An entry inserted without an image has no data under this role.
    if (!image.isValid()) return Bitmap();
    return gui::makeBitmap(image.value<QImage>(), bits.toInt());
}

uint16_t ListBox::getEntryPos(const String& text) const {
    const QString t = gui::toQString(text);
    // A linear search that converts every entry, so its cost grows with the list. The first of
    // several equal texts wins, and the comparison is case-sensitive.
    for (uint16_t i = 0, n = getEntryCount(); i < n; ++i)
        if (gui::toQString(getEntry(i)) == t) return i;
    return LISTBOX_ENTRY_NOTFOUND;
}

uint16_t ListBox::getSelectEntryPos() const {
    if (QComboBox* cb = dropDown()) return toPos(cb->currentIndex());
    auto* lw = static_cast<QListWidget*>(widget_);
    QListWidgetItem* cur = lw->currentItem();
    // In a QListWidget the current row and the selection are separate: after selectEntryPos(pos,
    // false) the row is still current but no longer selected, and that must read as nothing
    // selected.
    return cur && cur->isSelected() ? toPos(lw->row(cur)) : LISTBOX_ENTRY_NOTFOUND;
}

String ListBox::getSelectEntry() const {
    uint16_t p = getSelectEntryPos();
    return p == LISTBOX_ENTRY_NOTFOUND ? String() : getEntry(p);
}

void ListBox::selectEntryPos(uint16_t pos, bool select) {
    if (pos >= getEntryCount()) return;
    quiet_ = true;
    if (QComboBox* cb = dropDown()) {
        // Deselecting an entry other than the selected one leaves the selection alone.
        if (select) cb->setCurrentIndex(pos);
        else if (cb->currentIndex() == pos) cb->setCurrentIndex(-1);
    } else {
        auto* lw = static_cast<QListWidget*>(widget_);
        if (select) {
            // The row is made both current and selected because getSelectEntryPos asks for both.
            lw->setCurrentRow(pos);
            lw->item(pos)->setSelected(true);
            lw->scrollToItem(lw->item(pos));
        } else {
            lw->item(pos)->setSelected(false);
        }
    }
    quiet_ = false;
}

void ListBox::selectEntry(const String& text, bool select) {
    // A text that is not in the list leaves the present selection as it is.
    uint16_t p = getEntryPos(text);
    if (p != LISTBOX_ENTRY_NOTFOUND) selectEntryPos(p, select);
}

void ListBox::setNoSelection() {
    quiet_ = true;
    if (QComboBox* cb = dropDown()) {
        cb->setCurrentIndex(-1);
    } else {
        auto* lw = static_cast<QListWidget*>(widget_);
        lw->clearSelection();
        // The current row is dropped as well as the selection. If it stayed, a click on that same
        // row would not change the current row, and the select handler would not run.
        lw->setCurrentRow(-1);
    }
    quiet_ = false;
}

// ---- MetricField ----

MetricField::MetricField(Dialog* d, const ResId& id) : Control(d, "MetricField", id) {
    auto* e = static_cast<MetricEdit*>(widget_);
    // Calls up() itself, so a click and a call from the program take the same path, modify handler
    // included.
    QObject::connect(e->upButton, &QToolButton::clicked, e, [this] { gui::guardedCall([this] { up(); }); });
    QObject::connect(e->downButton, &QToolButton::clicked, e, [this] { gui::guardedCall([this] { down(); }); });
    // Emitted on Return and on loss of focus. It goes through the virtual reformat, so a derived
    // class decides what becomes of the text.
    QObject::connect(e, &QLineEdit::editingFinished, e, [this] { gui::guardedCall([this] { reformat(); }); });
    // textEdited reports only the user's edits and not setText, so this control needs no quiet_
    // flag.
    QObject::connect(e, &QLineEdit::textEdited, e, [this] {
        Link l = modify_;
        gui::guardedCall([&] { l.call(this); });
    });
    // Shows the starting value, "0" with the defaults, in place of any earlier text.
    setText(format(value_, unit_, decimals_));
}

MetricField::~MetricField() = default;

void MetricField::setUnit(int unit) {
    // A unit without a conversion factor, FUNIT_FIELD included, falls back to FUNIT_NONE. The
    // number is not converted: a value shown as "12 pt" becomes "12 mm".
    unit_ = perInch(unit).num || unit == FUNIT_NONE ? unit : FUNIT_NONE;
    setText(format(value_, unit_, decimals_));
}

void MetricField::setDecimalDigits(int digits) {
    // The stored integer is not rescaled: 600 reads "6.00" with two decimals and "60.0" with one,
    // so set the digits before the value and the limits. The cap of 6 also bounds the powers of
    // ten in parse and format.
    decimals_ = std::clamp(digits, 0, 6);
    setText(format(value_, unit_, decimals_));
}

void MetricField::setMin(long long v) {
    min_ = std::clamp(v, -kValueLimit, kValueLimit);
    // The other limit is dragged along to keep min_ <= max_, which std::clamp in clampValue
    // requires. The text is not rewritten here; getValue applies the limits to whatever it reads
    // from it.
    if (max_ < min_) max_ = min_;
    value_ = clampValue(value_);
}

void MetricField::setMax(long long v) {
    max_ = std::clamp(v, -kValueLimit, kValueLimit);
    if (min_ > max_) min_ = max_;
    value_ = clampValue(value_);
}

long long MetricField::clampValue(long long v) const { return std::clamp(v, min_, max_); }

void MetricField::setValue(long long v, int unit) {
    // v carries the field's decimals even when given in another unit: in an inch field with two
    // decimals, setValue(7200, FUNIT_POINT) stores 100 and shows 1.00". The limits are in the
    // field's unit, so they apply after the conversion.
    value_ = clampValue(unit == FUNIT_FIELD ? v : convert(v, unit, unit_));
    setText(format(value_, unit_, decimals_));
}

long long MetricField::getValue(int unit) const {
    long long v = value_;
    long long typed = 0;
    // Typed text counts before the field has reformatted, but value_ is not updated. For a text
    // such as "*" the last stored value is returned.
    if (parse(getText(), unit_, decimals_, typed)) v = clampValue(typed);
    return unit == FUNIT_FIELD ? v : convert(v, unit_, unit);
}

void MetricField::up() {
    // The step starts from what is typed now: with "12 pt" typed over a stored 10 and a step of 1,
    // the result is 13.
    value_ = clampValue(getValue() + spin_);
    // The text must be written before reformat, which reads the value back from it; with the old
    // text still in place the step would be lost.
    setText(format(value_, unit_, decimals_));
    reformat();
    // The handler comes last, so it sees the final value and text. It runs even when the limit
    // kept the value from changing.
    Link l = modify_;
    l.call(this);
}

void MetricField::down() {
    // The mirror of up(), with the same order of steps; the lower limit stops the value.
    value_ = clampValue(getValue() - spin_);
    setText(format(value_, unit_, decimals_));
    reformat();
    Link l = modify_;
    l.call(this);
}

void MetricField::reformat() { reformatValue(); }

void MetricField::reformatValue() {
    long long v = 0;
    // When parse fails value_ is untouched, so the next line replaces the unreadable text with the
    // previous value.
    if (parse(getText(), unit_, decimals_, v)) value_ = clampValue(v);
    setText(format(value_, unit_, decimals_));
}

long long MetricField::convert(long long value, int from, int to) {
    if (from == to) return value;
    PerInch a = perInch(from), b = perInch(to);
    // Without a factor on either side the number passes through unchanged, which also avoids
    // dividing by zero.
    if (a.num == 0 || b.num == 0) return value;
    // value * (b.num / b.den) / (a.num / a.den), rounded half away from zero.
    __int128 n = static_cast<__int128>(value) * b.num * a.den;
    __int128 d = static_cast<__int128>(b.den) * a.num;
    __int128 q = (n >= 0 ? n + d / 2 : n - d / 2) / d;
    // A result out of range is cut to the limit here, whereas parse refuses such a text.
    if (q > kValueLimit) return kValueLimit;
    if (q < -kValueLimit) return -kValueLimit;
    return static_cast<long long>(q);
}

// Works on a whole number scaled by 10^(decimals + 6). For "1.5 in" in a point field without
// decimals, mant goes from 15 to 1500000, times 72 is 108000000, and dividing by 10^6 gives 108.
// On failure value is left untouched, which getValue and reformatValue rely on.
bool MetricField::parse(const String& text, int unit, int decimals, long long& value) {
    const std::string& s = text.str();
    std::size_t i = 0;
    auto blanks = [&] {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    };
    blanks();
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        // The sign is only noted and applied at the end, so the rounding works on the magnitude
        // and is the same for "2.5" and "-2.5".
        negative = s[i] == '-';
        ++i;
        blanks();
    }
    // The digits are read with kExtra more decimals than the field keeps, so that a conversion
    // ("1.5 in" into points) rounds once, at the end.
    constexpr int kExtra = 6;
    const int keep = decimals + kExtra;
    __int128 mant = 0;
    int fracDigits = 0, digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        mant = mant * 10 + (s[i++] - '0');
        // Tested at each digit, so a digit string of any length is refused before mant can
        // overflow.
        if (mant > static_cast<__int128>(kValueLimit)) return false;
        ++digits;
    }
    // Point and comma both start the decimals, so there is no thousands separator: "1,234" reads
    // as 1.234.
    if (i < s.size() && (s[i] == '.' || s[i] == ',')) {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            // Surplus decimals are skipped without being rounded, but still count as digits.
            if (fracDigits < keep) {
                mant = mant * 10 + (s[i] - '0');
                ++fracDigits;
            }
            ++i;
            ++digits;
        }
    }
    // ".5" and "5." are accepted; a lone sign, a lone point or an empty text is no value.
    if (digits == 0) return false;
    blanks();
    int from = unit;
    if (i < s.size()) {
        std::string rest = s.substr(i);
        while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t')) rest.pop_back();
        for (char& c : rest) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        bool found = false;
        for (const Suffix& sfx : kSuffixes)
            if (rest == sfx.text) {
                // A field without a unit accepts a known suffix and ignores it: "12 mm" gives 12.
                // An unknown suffix makes the whole text no value.
                from = unit == FUNIT_NONE ? FUNIT_NONE : sfx.unit;
                found = true;
                break;
            }
        if (!found) return false;
    }
    // Pads mant to a fixed scale whatever number of decimals was typed: with two decimals kept,
    // "12.5" goes from 125 to 1250000000, that is 12.5 * 10^8.
    for (int k = fracDigits; k < keep; ++k) mant *= 10;
    // mant <= 10^12 * 10^12: converting multiplies by at most 63360 * 10^7, inside 128 bits.
    PerInch a = perInch(from), b = perInch(unit);
    if (from != unit && a.num != 0 && b.num != 0) {
        __int128 n = mant * b.num * a.den, d = static_cast<__int128>(b.den) * a.num;
        mant = (n + d / 2) / d;
    }
    __int128 scale = 1;
    for (int k = 0; k < kExtra; ++k) scale *= 10;
    // Removes the extra decimals, rounding half up on the magnitude: "2.25" with one decimal is
    // 22500000, and (22500000 + 500000) / 1000000 gives 23, shown as 2.3.
    __int128 v = (mant + scale / 2) / scale;
    // The limit applies to the scaled value, so with 6 decimals a number above 1000000 is refused.
    if (v > static_cast<__int128>(kValueLimit)) return false;
    value = static_cast<long long>(negative ? -v : v);
    return true;
}

String MetricField::format(long long value, int unit, int decimals) {
    long long scale = 1;
    for (int k = 0; k < decimals; ++k) scale *= 10;
    // Negating in unsigned arithmetic also handles the lowest long long, whose positive
    // counterpart does not fit the signed type.
    const unsigned long long mag = value < 0 ? 0ULL - static_cast<unsigned long long>(value) : value;
    std::string out = value < 0 ? "-" : "";
    out += std::to_string(mag / scale);
    if (decimals > 0) {
        std::string f = std::to_string(mag % scale);
        // The remainder loses its leading zeros in to_string and is padded again: -5 with two
        // decimals has f = "5" and gives "-0.05". The sign is written separately because the whole
        // part may be 0.
        out += "." + std::string(decimals - f.size(), '0') + f;
    }
    out += suffixOf(unit);
    return String(out);
}

// ---- NumericField ----

NumericField::NumericField(Dialog* d, const ResId& id) : Control(d, "NumericField", id) {
    auto* sb = static_cast<QSpinBox*>(widget_);
    // The modify handler runs for a value the user has finished: Return, leaving the field, or a
    // spin step. Run on every keystroke it would see "3" of a "30" being typed.
    sb->setKeyboardTracking(false);
    // valueChanged also fires for changes by the program; quiet_ holds those back from the
    // handler.
    QObject::connect(sb, &QSpinBox::valueChanged, sb, [this](int) {
        if (quiet_) return;
        Link l = modify_;
        gui::guardedCall([&] { l.call(this); });
    });
}

void NumericField::setValue(long v) {
    quiet_ = true;
    // The clamp comes before the narrowing, since long may be wider than int; the spin box then
    // applies its own limits.
    static_cast<QSpinBox*>(widget_)->setValue(static_cast<int>(std::clamp<long>(v, INT32_MIN, INT32_MAX)));
    quiet_ = false;
}
long NumericField::getValue() const {
    auto* sb = static_cast<QSpinBox*>(widget_);
    // A typed value that was not yet committed counts, as the user sees it.
    bool ok = false;
    long typed = sb->cleanText().toLong(&ok);
    // A text that is no number, such as an empty one, falls back to the last committed value. A
    // typed number beyond the limits is answered as the nearest limit.
    return ok ? std::clamp<long>(typed, sb->minimum(), sb->maximum()) : sb->value();
}
void NumericField::setMin(long v) {
    // Moving a limit can push the current value along and emit valueChanged, so the handler is
    // kept quiet as in setValue.
    quiet_ = true;
    static_cast<QSpinBox*>(widget_)->setMinimum(static_cast<int>(std::clamp<long>(v, INT32_MIN, INT32_MAX)));
    quiet_ = false;
}
void NumericField::setMax(long v) {
    quiet_ = true;
    static_cast<QSpinBox*>(widget_)->setMaximum(static_cast<int>(std::clamp<long>(v, INT32_MIN, INT32_MAX)));
    quiet_ = false;
}
void NumericField::setSpinSize(long step) {
    // The step is at least 1, so zero or a negative step cannot stop or reverse the buttons.
    static_cast<QSpinBox*>(widget_)->setSingleStep(static_cast<int>(std::clamp<long>(step, 1, INT32_MAX)));
}

// ---- images ----

Icon::Icon(const ResId& id) : image_(gui::findImage(id.id)) {}

void FixedBitmap::setBitmap(const Bitmap& b) {
    auto* l = static_cast<QLabel*>(widget_);
    if (b.isEmpty()) {
        l->clear();
        // An invalid QVariant removes the property, so getBitmap answers an empty bitmap. The bit
        // count may stay behind; it is not read without the image.
        l->setProperty("kelvoImage", QVariant());
        return;
    }
    l->setPixmap(QPixmap::fromImage(gui::bitmapImage(b)));
    // The image is kept beside the pixmap so that getBitmap need not read it back from the display
    // form. The property names must match those in makeListControl, which stores the resource's
    // image the same way.
    l->setProperty("kelvoImage", QVariant::fromValue(gui::bitmapImage(b)));
    l->setProperty("kelvoBits", b.getBitCount());
}

Bitmap FixedBitmap::getBitmap() const {
    auto* l = static_cast<QLabel*>(widget_);
    QVariant v = l->property("kelvoImage");
    if (!v.isValid()) return Bitmap();
    return gui::makeBitmap(v.value<QImage>(), l->property("kelvoBits").toInt());
}

namespace gui {

QWidget* makeListControl(const std::string& cls, const String& text, QWidget* parent, bool dropDown) {
    // The drop-down style is tested first; otherwise the plain ListBox line below would take it.
    // ListBox::dropDown later tells the two apart by the widget's type.
    if (cls == "ListBox" && dropDown) {
        auto* cb = new QComboBox(parent);
        cb->setEditable(false);
        return cb;
    }
    if (cls == "ComboBox") {
        auto* cb = new QComboBox(parent);
        cb->setEditable(true);
        // By default Return in an editable QComboBox adds the typed text to the list; NoInsert
        // leaves the entries to the program.
        cb->setInsertPolicy(QComboBox::NoInsert);
        cb->setEditText(toQString(text));
        return cb;
    }
    if (cls == "ListBox") return new QListWidget(parent);
    if (cls == "MetricField") return new MetricEdit(parent);
    if (cls == "NumericField") {
        auto* sb = new QSpinBox(parent);
        // QSpinBox starts with 0 to 99, which would cut other values set before setMin and setMax
        // are called.
        sb->setRange(-32768, 32767);
        return sb;
    }
    if (cls == "FixedIcon" || cls == "FixedBitmap") {
        auto* l = new QLabel(parent);
        Bitmap b = imageOfId(text);
        // The label stays blank when the text names no image; otherwise the same three items are
        // stored as in FixedBitmap::setBitmap, so getBitmap works on an image from the resource
        // too.
        if (!b.isEmpty()) {
            l->setPixmap(QPixmap::fromImage(bitmapImage(b)));
            l->setProperty("kelvoImage", QVariant::fromValue(bitmapImage(b)));
            l->setProperty("kelvoBits", b.getBitCount());
        }
        return l;
    }
    return nullptr;
}

}  // namespace gui

// Dialogs from resources, controls and message boxes (rules in Dialog.h).
#include "platform/gui/Dialog.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QSpinBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <map>
#include <stdexcept>

#include "platform/gui/Application.h"
#include "platform/gui/Dialog_controls.h"
#include "platform/gui/Window.h"
#include "platform/gui/font_setup.h"
#include "platform/gui/gui_test.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/window_private.h"

namespace gui {

// Qt reads a single "&" as the mark of the key letter, so a literal one has to be doubled. "Save
// ~As & Go" becomes "Save &As && Go". Control::getText turns the text back.
QString mnemonicText(const String& text) {
    QString in = toQString(text), out;
    out.reserve(in.size() + 2);
    for (QChar c : in) {
        if (c == QLatin1Char('~')) out += QLatin1Char('&');
        else if (c == QLatin1Char('&')) out += QStringLiteral("&&");
        else out += c;
    }
    return out;
}

}  // namespace gui

// The QDialog is held by a raw pointer: the Dialog destructor hides it and queues its deletion.
struct Dialog::Impl {
    QDialog* dlg = nullptr;
    int resId = 0;
    bool modal = false;
    // The key is class and id together, so a FixedText 1 and an Edit 1 can stand side by side in
    // one dialog.
    std::map<std::pair<std::string, int>, QWidget*> controls;
    std::map<QWidget*, Button*> buttons;  // program objects bound to button widgets
    // Queued script steps hold a copy of this flag. The destructor sets it to false, so a step
    // that comes late learns that the Dialog is gone without touching it.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

namespace {

QWidget* peerOf(Window* w) { return w ? static_cast<QWidget*>(w->getNativeHandle()) : nullptr; }

std::string titleOf(const Dialog& d) { return d.getText().str(); }

// A scripted choice of an entry, as the user makes it: by its text, or by position (`state`)
// when the text is empty.  False when there is no such entry.
bool selectScripted(QWidget* w, const gui::test::Step& s) {
    const QString t = gui::toQString(String(s.text));
    if (auto* l = qobject_cast<QListWidget*>(w)) {
        // With an empty text the position is taken as given and the search loop does not start.
        // Otherwise -1 stands for "not found yet", and the first entry with that text wins.
        int row = s.text.empty() ? s.state : -1;
        for (int i = 0; row < 0 && i < l->count(); ++i)
            if (l->item(i)->text() == t) row = i;
        if (row < 0 || row >= l->count()) return false;
        l->setCurrentRow(row);
        // Selecting a row sends no double click, so an answer of 2 sends one to reach the handlers
        // that wait for it.
        if (s.answer == 2) emit l->itemDoubleClicked(l->item(row));
        return true;
    }
    if (auto* c = qobject_cast<QComboBox*>(w)) {
        int row = s.text.empty() ? s.state : c->findText(t, Qt::MatchExactly);
        if (row < 0 || row >= c->count()) return false;
        // Qt emits activated for a user's choice and not for a set index, so the signal is sent by
        // hand on the next line.
        c->setCurrentIndex(row);
        emit c->activated(row);
        return true;
    }
    return false;
}

// One step of the test script for a running modal dialog (gui_test.h).
void driveDialog(Dialog* d, const std::shared_ptr<bool>& alive) {
    // The flag is tested first because the Dialog pointer may no longer be valid. A dialog that is
    // already hidden takes no step from the script.
    if (!*alive || !d->isVisible()) return;
    QDialog* dlg = static_cast<QDialog*>(d->peer());
    gui::test::Step s;
    std::string title = titleOf(*d);
    // Each failure below ends the dialog with 0 after recording it. Otherwise exec would wait for
    // input that no one gives and the test run would hang.
    if (!gui::test::takeStep(s)) {
        gui::test::recordFailure("script ran out in dialog \"" + title + "\"");
        dlg->done(0);
        return;
    }
    if (s.kind == gui::test::Step::CancelDialog) {
        // As Escape or the close box: the dialog ends with 0.
        dlg->done(0);
        return;
    }
    if (s.kind == gui::test::Step::AnswerBox) {
        gui::test::recordFailure("dialog \"" + title + "\" opened where the script expected a message box");
        dlg->done(0);
        return;
    }
    if (!s.expect.empty() && s.expect != title) {
        gui::test::recordFailure("dialog \"" + title + "\" opened where the script expected \"" + s.expect + "\"");
        dlg->done(0);
        return;
    }
    // A step may leave the class out: a text step then means an Edit and a selection step a
    // ListBox. The pointer refers into the step's own string, which lives until this function
    // returns.
    const char* cls = s.kind == gui::test::Step::SetEditText && s.control.empty() ? "Edit" : s.control.c_str();
    if (s.kind == gui::test::Step::SelectEntry && s.control.empty()) cls = "ListBox";
    QWidget* w = d->findControl(cls, s.id);
    if (!w) {
        gui::test::recordFailure("dialog \"" + title + "\" has no " + cls + " " + std::to_string(s.id));
        dlg->done(0);
        return;
    }
    switch (s.kind) {
    case gui::test::Step::SetEditText:
        if (auto* e = qobject_cast<QLineEdit*>(w)) {
            // As typed: the field's edit handlers run, then it is left (reformat).
            e->setText(gui::toQString(String(s.text)));
            // QLineEdit's setText emits textChanged but neither of these two signals, which belong
            // to typing and to leaving the field.
            emit e->textEdited(e->text());
            emit e->editingFinished();
        } else if (auto* c = qobject_cast<QComboBox*>(w)) {
            c->setEditText(gui::toQString(String(s.text)));
        } else if (auto* n = qobject_cast<QSpinBox*>(w)) {
            // Text that is not a number converts to 0, and the spin box then pulls the value into
            // its range.
            n->setValue(gui::toQString(String(s.text)).toInt());
        }
        break;
    case gui::test::Step::SelectEntry:
        if (!selectScripted(w, s)) {
            gui::test::recordFailure("dialog \"" + title + "\": " + cls + " " + std::to_string(s.id) + " has no entry \"" + s.text + "\"");
            dlg->done(0);
            return;
        }
        break;
    case gui::test::Step::CheckBox:
        // State 2 is the partly checked one, 0 is unchecked and other values are checked. Setting
        // a state emits no clicked signal, so a bound click handler runs for a ClickButton step
        // and not for this one.
        if (auto* c = qobject_cast<QCheckBox*>(w)) c->setCheckState(s.state == 2 ? Qt::PartiallyChecked : s.state ? Qt::Checked : Qt::Unchecked);
        else if (auto* r = qobject_cast<QRadioButton*>(w)) r->setChecked(s.state != 0);
        break;
    case gui::test::Step::ClickButton:
        // This takes the same path as a mouse click, through the lambda connected in
        // buildControls. The handler may open another box, which takes its own steps from the
        // script before click returns.
        if (auto* b = qobject_cast<QAbstractButton*>(w)) b->click();
        break;
    default:
        break;
    }
    // The step may have ended or destroyed the dialog, so both are tested again. Queuing the next
    // step instead of looping lets the events caused by this one run first. With dlg as context,
    // the timer is dropped if the widget goes away.
    if (*alive && d->isVisible()) QTimer::singleShot(0, dlg, [d, alive] { driveDialog(d, alive); });
}

}  // namespace

Dialog::Dialog(Window* parent, const ResId& id, bool modal) : impl_(std::make_unique<Impl>()) {
    gui::ensureApplication();
    const gui::DialogDesc* desc = gui::findDialog(id.id);
    // A missing resource throws before the QDialog is made, so there is nothing to clean up but
    // impl_.
    if (!desc) throw std::runtime_error("dialog resource " + std::to_string(id.id) + " not found");
    impl_->resId = id.id;
    impl_->modal = modal;
    impl_->dlg = new QDialog(peerOf(parent));
    QDialog* dlg = impl_->dlg;
    dlg->setWindowTitle(gui::toQString(desc->title));
    // This comes before the font is measured, because the sizes below are derived from its
    // metrics.
    gui::awaitFontSetUp();
    QFontMetrics fm(dlg->font());
    const int cw = std::max(1, fm.averageCharWidth()), ch = std::max(1, fm.height());
    // Resource sizes count quarters of the average character width and eighths of the font height.
    // With cw 7 and ch 16, a dialog of 200 by 100 units becomes 350 by 200 pixels. Multiplying
    // before dividing keeps the fraction until the end.
    dlg->setFixedSize(desc->width * cw / 4, desc->height * ch / 8);
    buildControls(*desc, false);
    // Escape and the window's close box act as Cancel.
    QObject::connect(dlg, &QDialog::rejected, dlg, [] {});
}

namespace {

// A window's controls sit on a QDialog made a plain child widget of the window: it paints
// nothing of its own (the window shows through) and lies below the window's other children.
// Return and Escape that reach it stop there: a dialog would close on them.
class HostedControlsFilter : public QObject {
public:
    using QObject::QObject;
    // Returning true ends the event here. The filter sits on the dialog and not on its controls,
    // so a control with the focus sees its keys first and just those it ignores come this far.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(e)->key();
            // Other keys the dialog ignores and Qt passes them on to the window.
            if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) return true;
        }
        return false;
    }
};

}  // namespace

// Unlike the dialog constructor, this one looks in the controls resources and places everything in
// pixels, without scaling by the font. The modal flag stays false, so endDialog hides the controls
// instead of ending a loop.
Dialog::Dialog(Window* host, const ResId& id) : impl_(std::make_unique<Impl>()) {
    gui::ensureApplication();
    const gui::DialogDesc* desc = gui::findControls(id.id);
    if (!desc) throw std::runtime_error("controls resource " + std::to_string(id.id) + " not found");
    impl_->resId = id.id;
    impl_->dlg = new QDialog(peerOf(host));
    QDialog* dlg = impl_->dlg;
    // A QDialog made with plain widget flags still becomes a window: the flags are set after.
    dlg->setWindowFlags(Qt::Widget);
    dlg->setAutoFillBackground(false);
    dlg->setAttribute(Qt::WA_NoSystemBackground);
    // As large as any bar gets: the window clips it to its own size.
    dlg->setGeometry(0, 0, 8192, 1024);
    // The dialog is the filter's parent and deletes it.
    dlg->installEventFilter(new HostedControlsFilter(dlg));
    buildControls(*desc, true);
}

WindowControls::WindowControls(Window* host, const ResId& id, bool quiet) : Dialog(host, id) {
    QDialog* dlg = impl_->dlg;
    // A dialog's show sends the top window's focused widget a focus-in when it lacks the keyboard
    // (QDialog::setVisible), unless the dialog shows without activating.
    if (quiet) dlg->setAttribute(Qt::WA_ShowWithoutActivating);
    // The hosting widget is far larger than the bar. Above its siblings it would cover the
    // window's other children and take their mouse clicks, so it goes to the bottom before it
    // shows.
    dlg->lower();
    dlg->show();
}

bool WindowControls::controlSizes(const ResId& id, std::vector<Size>& sizes) {
    // The vector is emptied even when the resource is missing. When a drop-down list stops the
    // loop, the sizes before it remain, so the caller should use the vector after a true result
    // and not otherwise.
    sizes.clear();
    const gui::DialogDesc* desc = gui::findControls(id.id);
    if (!desc) return false;
    // buildControls in pixels gives every control its resource size but a drop-down list.
    for (const gui::ControlDesc& c : desc->controls) {
        if (c.dropDown) return false;
        sizes.emplace_back(c.width, c.height);
    }
    return true;
}

// Makes one widget for each description, in resource order, and enters it in the map that
// findControl searches. The order matters: label buddies and radio groups are worked out from
// which control follows which.
void Dialog::buildControls(const gui::DialogDesc& descRef, bool pixels) {
    const gui::DialogDesc* desc = &descRef;
    QDialog* dlg = impl_->dlg;
    gui::awaitFontSetUp();
    QFontMetrics fm(dlg->font());
    const int cw = std::max(1, fm.averageCharWidth()), ch = std::max(1, fm.height());
    // With cw 7 and ch 16, a control at 10, 20 of 50 by 12 units lands at 17, 40 with 87 by 24
    // pixels, as fractions are cut off. In pixel mode the numbers pass through unchanged.
    auto px = [&](int x, int y, int w, int h) {
        if (pixels) return QRect(x, y, w, h);
        return QRect(x * cw / 4, y * ch / 8, w * cw / 4, h * ch / 8);
    };
    // A label's mnemonic leads to the control after it, as in the resources' dialogs; without
    // a buddy Qt would show the label's "&" as it is.
    QLabel* pendingLabel = nullptr;
    // Radio buttons that follow one another in the resource form one group: choosing one
    // clears the others of that run only, so a dialog can hold several independent choices.
    QButtonGroup* radioGroup = nullptr;
    for (const gui::ControlDesc& c : desc->controls) {
        QWidget* w = nullptr;
        QString text = gui::mnemonicText(c.text);
        if (c.cls == "FixedText") {
            auto* l = new QLabel(text, dlg);
            // A text given room for two lines or more breaks at blanks, as the resource meant.
            if (!pixels && c.height >= 16) {
                // A text line is 8 units high, so 16 units hold two. A label of 15 units stays on
                // one line.
                l->setWordWrap(true);
                l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            }
            w = l;
        }
        else if (c.cls == "Edit") w = new QLineEdit(gui::toQString(c.text), dlg);
        else if (c.cls == "GroupBox") w = new QGroupBox(text, dlg);
        else if (c.cls == "CheckBox") w = new QCheckBox(text, dlg);
        else if (c.cls == "TriStateBox") {
            auto* t = new QCheckBox(text, dlg);
            t->setTristate(true);
            w = t;
        } else if (c.cls == "RadioButton") {
            auto* r = new QRadioButton(text, dlg);
            // The group is made when a run's first radio button comes up. Without explicit groups,
            // Qt would treat the radio buttons of one parent as a single exclusive set.
            if (!radioGroup) radioGroup = new QButtonGroup(dlg);
            radioGroup->addButton(r);
            w = r;
        } else if (QWidget* lw = gui::makeListControl(c.cls, c.text, dlg, c.dropDown)) w = lw;
        else {
            // A class that none of the branches above knows, and for which makeListControl returns
            // null, becomes a push button.
            auto* b = new QPushButton(text, dlg);
            // In a QDialog an auto-default button becomes the default when it gets the focus.
            // Turning this off keeps Return with the OK button.
            b->setAutoDefault(false);
            if (c.cls == "OKButton") b->setDefault(true);
            w = b;
        }
        // Another class ends the run. Two radio buttons, a label and two more radio buttons thus
        // give two groups of two.
        if (c.cls != "RadioButton") radioGroup = nullptr;
        // The full resource height has to be set first, since the drop-down code below reads it
        // back to learn how much room the list has.
        w->setGeometry(px(c.x, c.y, c.width, c.height));
        if (c.dropDown || (c.cls == "ComboBox" && !pixels)) {
            // Closed, a drop-down list or a dialog's combo box is one line as high as an edit
            // (12 units); the rest of its resource height is the room its list drops into.
            auto* cb = static_cast<QComboBox*>(w);
            const int line = pixels ? cb->sizeHint().height() : px(0, 0, 0, 12).height();
            const int room = std::max(0, w->height() - line);
            cb->setMaxVisibleItems(std::max(1, room / std::max(1, cb->fontMetrics().height())));
            w->resize(w->width(), std::min(w->height(), line));
        }
        if (!c.help.isEmpty()) w->setToolTip(gui::toQString(c.help));
        w->setObjectName(QString::fromStdString(c.cls + ":" + std::to_string(c.id)));
        // Class and id should be unique within a resource: a later control with the same pair
        // takes the entry, and findControl then returns that one.
        impl_->controls[{c.cls, c.id}] = w;
        // This runs before the current control can become the pending label itself. A label right
        // after a label replaces it, so the last of several in a row gets the buddy.
        if (pendingLabel && !qobject_cast<QLabel*>(w)) {
            pendingLabel->setBuddy(w);
            pendingLabel = nullptr;
        }
        if (c.cls == "FixedText") pendingLabel = qobject_cast<QLabel*>(w);
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            std::string cls = c.cls;
            Impl* impl = impl_.get();
            QObject::connect(b, &QAbstractButton::clicked, dlg, [impl, b, cls] {
                // The lookup happens at the time of the click, so it finds a Button bound long
                // after the dialog was built and misses one that has been destroyed since.
                auto it = impl->buttons.find(b);
                if (it != impl->buttons.end()) {
                    // The pointer is taken out of the map before the call, as the handler may bind
                    // or destroy buttons and so change the map.
                    Button* bound = it->second;
                    gui::guardedCall([bound] { bound->click(); });
                } else if (cls == "OKButton") {
                    // With no Button object bound to the widget, OK and Cancel still end the
                    // dialog by their resource class. Other unbound buttons do nothing more here.
                    impl->dlg->done(1);
                } else if (cls == "CancelButton") {
                    impl->dlg->done(0);
                }
            });
        }
    }
}

Dialog::~Dialog() {
    *impl_->alive = false;
    // A Button object may outlive its dialog. Clearing its pointer keeps ~Button from reaching
    // into a map that no longer exists, and OKButton::click from ending a dialog that is gone.
    for (auto& [w, b] : impl_->buttons) b->dialog_ = nullptr;
    impl_->dlg->hide();
    // The dialog may be destroyed from inside a signal of one of its own widgets. Deleting later
    // keeps that widget alive until its call has returned to the event loop.
    impl_->dlg->deleteLater();
}

void Dialog::setText(const String& title) { impl_->dlg->setWindowTitle(gui::toQString(title)); }
String Dialog::getText() const { return gui::fromQString(impl_->dlg->windowTitle()); }
void Dialog::endDialog(long result) {
    // In a modal dialog, done makes exec return the result, and execute passes it on. Without a
    // loop there is no one to receive the result, so it is dropped.
    if (impl_->modal) impl_->dlg->done(static_cast<int>(result));
    else impl_->dlg->hide();
}
// A dialog takes the keyboard when it shows: without a window manager nothing else would give
// it (the activation then sets the X input focus itself).
void Dialog::show(bool on) {
    impl_->dlg->setVisible(on);
    if (on) {
        impl_->dlg->raise();
        impl_->dlg->activateWindow();
    }
}
bool Dialog::isVisible() const { return impl_->dlg->isVisible(); }
void Dialog::update() {
    // Qt's repaint paints before it returns, where its update would just queue a paint event.
    if (impl_->dlg->isVisible()) impl_->dlg->repaint();
}
QWidget* Dialog::peer() const { return impl_->dlg; }
void Dialog::setPosSizePixel(const Point& screenPos, const Size& clientSize) {
    // Sizes below 1 are raised to 1. A fixed size sets both the minimum and the maximum, which is
    // what stops the user from resizing.
    impl_->dlg->setFixedSize(std::max(1, clientSize.width), std::max(1, clientSize.height));
    impl_->dlg->move(screenPos.x, screenPos.y);
}
void Dialog::setOutputSizePixel(const Size& clientSize) {
    impl_->dlg->setFixedSize(std::max(1, clientSize.width), std::max(1, clientSize.height));
}
Point Dialog::getPosPixel() const { return Point(impl_->dlg->x(), impl_->dlg->y()); }
Size Dialog::getOutputSizePixel() const { return Size(impl_->dlg->width(), impl_->dlg->height()); }
void Dialog::insertWindow(Window& child) {
    auto* peer = static_cast<QWidget*>(child.getNativeHandle());
    // A window without a widget, or one that already sits in this dialog, is left as it is, so a
    // second call does no harm.
    if (!peer || peer->parentWidget() == impl_->dlg) return;
    // setParent hides the widget, so whether it was shown is read before and restored after. The
    // empty flags turn a top-level window into a plain child.
    const bool shown = !peer->isHidden();
    peer->setParent(impl_->dlg, Qt::WindowFlags());
    peer->setVisible(shown);
}
int Dialog::getResId() const { return impl_->resId; }
QWidget* Dialog::findControl(const char* cls, int id) const {
    auto it = impl_->controls.find({cls, id});
    return it == impl_->controls.end() ? nullptr : it->second;
}

ModalDialog::ModalDialog(Window* parent, const ResId& id, bool) : Dialog(parent, id, true) {}

long ModalDialog::execute() {
    QDialog* dlg = impl_->dlg;
    if (gui::test::isActive()) {
        // The first script step is queued before the loop starts and runs as soon as exec handles
        // events. Each step then queues the next.
        std::shared_ptr<bool> alive = impl_->alive;
        QTimer::singleShot(0, dlg, [this, alive] { driveDialog(this, alive); });
    }
    // The scope has to exist before exec, as it holds the function that closes the dialog when a
    // handler fails.
    gui::LoopScope scope(gui::LoopKind::Modal, [dlg] { dlg->done(0); });
    // Shown by exec: the activation follows as soon as the loop runs.
    QTimer::singleShot(0, dlg, [dlg] {
        dlg->raise();
        dlg->activateWindow();
    });
    int r = dlg->exec();
    // An exception must not pass through Qt's event loop. It is held until exec has returned and
    // is thrown again from here, so the 0 of the forced close is not taken for an answer.
    scope.rethrowIfFailed();
    return r;
}

ModelessDialog::ModelessDialog(Window* parent, const ResId& id, bool) : Dialog(parent, id, false) {
    impl_->dlg->setModal(false);
}

// ---- controls ----

Control::Control(Dialog* dialog, const char* cls, const ResId& id) : dialog_(dialog), widget_(nullptr), id_(id.id) {
    // A control without a widget cannot come into being: a null dialog and an unknown class or id
    // both throw below. The other methods therefore use widget_ without testing it.
    widget_ = dialog ? dialog->findControl(cls, id.id) : nullptr;
    if (!widget_)
        throw std::runtime_error(std::string("no ") + cls + " " + std::to_string(id.id) + " in dialog " +
                                 std::to_string(dialog ? dialog->getResId() : 0));
}
// The key and focus handlers of a control, as an event filter on its widget (and on a combo
// box's text field).
struct Control::Hooks : public QObject {
    Control* self = nullptr;
    LinkOf<const KeyEvent&> key;
    Link gained, lost;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
            // Without a key handler the widget gets its keys as if there were no filter.
            if (!key.isSet()) return false;
            auto* k = static_cast<QKeyEvent*>(e);
            const int code = k->key();
            // Tab, Return and Escape reach the handler as key presses; the override asks first.
            if (e->type() == QEvent::ShortcutOverride) {
                // An accepted override tells Qt to deliver the key as an ordinary press instead of
                // trying it as a shortcut. The handler itself runs when that press arrives, so it
                // is not called twice for one key.
                if (code == Qt::Key_Escape || code == Qt::Key_Return || code == Qt::Key_Enter) e->accept();
                return false;
            }
            const KeyEvent ke = gui::detail::keyEventOf(k);
            long took = 0;
            // The handler may replace itself through setKeyHdl while it runs, so a copy is called.
            // The focus links below are copied for the same reason.
            LinkOf<const KeyEvent&> copy = key;
            gui::guardedCall([&] { took = copy.call(ke); });
            // A non-zero answer keeps the key from the widget. If the handler fails before it
            // answers, took is still 0 and the key goes on.
            return took != 0;
        }
        if (e->type() == QEvent::FocusIn && gained.isSet()) {
            Link copy = gained;
            gui::guardedCall([&] { copy.call(self); });
        } else if (e->type() == QEvent::FocusOut && lost.isSet()) {
            Link copy = lost;
            gui::guardedCall([&] { copy.call(self); });
        }
        // Focus events are passed on after the handler has run, since the widget needs them
        // itself, for its caret among other things.
        return false;
    }
};

Control::~Control() {
    if (hooks_ && widget_) {
        widget_->removeEventFilter(hooks_.get());
        if (auto* c = qobject_cast<QComboBox*>(widget_); c && c->lineEdit()) c->lineEdit()->removeEventFilter(hooks_.get());
    }
}

// The filter is made when the first handler is set, and one object serves both key and focus
// handlers. Calling this again changes nothing.
void Control::ensureHooks() {
    if (hooks_) return;
    hooks_ = std::make_unique<Hooks>();
    hooks_->self = this;
    widget_->installEventFilter(hooks_.get());
    // The text field of an editable combo box is a widget of its own that receives the typed keys,
    // so it needs the filter too. A combo box that is not editable has no such field.
    if (auto* c = qobject_cast<QComboBox*>(widget_); c && c->lineEdit()) c->lineEdit()->installEventFilter(hooks_.get());
}

void Control::setKeyHdl(const LinkOf<const KeyEvent&>& l) {
    ensureHooks();
    hooks_->key = l;
}

void Control::setFocusHdl(const Link& gained, const Link& lost) {
    ensureHooks();
    // Both links are replaced together. Passing an unset one switches that direction off.
    hooks_->gained = gained;
    hooks_->lost = lost;
}

bool Control::hasFocus() const {
    if (widget_->hasFocus()) return true;
    if (auto* c = qobject_cast<QComboBox*>(widget_); c && c->lineEdit()) return c->lineEdit()->hasFocus();
    return false;
}

void Control::setText(const String& text) {
    // Fields the user edits take the text as it is, while captions go through mnemonicText. Typed
    // text such as "a~b" thus keeps its tilde.
    if (auto* e = qobject_cast<QLineEdit*>(widget_)) e->setText(gui::toQString(text));
    else if (auto* c = qobject_cast<QComboBox*>(widget_)) c->setEditText(gui::toQString(text));
    else if (auto* l = qobject_cast<QLabel*>(widget_)) l->setText(gui::mnemonicText(text));
    else if (auto* b = qobject_cast<QAbstractButton*>(widget_)) b->setText(gui::mnemonicText(text));
    else if (auto* g = qobject_cast<QGroupBox*>(widget_)) g->setTitle(gui::mnemonicText(text));
}

String Control::getText() const {
    QString t;
    // Editable text and list entries hold no mnemonics and are returned at once. Captions fall
    // through to the conversion below.
    if (auto* e = qobject_cast<QLineEdit*>(widget_)) return gui::fromQString(e->text());
    if (auto* c = qobject_cast<QComboBox*>(widget_)) return gui::fromQString(c->currentText());
    if (auto* n = qobject_cast<QSpinBox*>(widget_)) return gui::fromQString(n->text());
    if (auto* l = qobject_cast<QLabel*>(widget_)) t = l->text();
    else if (auto* b = qobject_cast<QAbstractButton*>(widget_)) t = b->text();
    else if (auto* g = qobject_cast<QGroupBox*>(widget_)) t = g->title();
    // Back to the resource form: "&&" is "&", "&x" is "~x".
    QString out;
    for (int i = 0; i < t.size(); ++i) {
        // "&File && Co" becomes "~File & Co". The character after the mark is consumed together
        // with it, and a lone "&" at the very end is kept.
        if (t[i] == QLatin1Char('&') && i + 1 < t.size()) {
            out += t[i + 1] == QLatin1Char('&') ? QStringLiteral("&") : QStringLiteral("~") + t[i + 1];
            ++i;
        } else {
            out += t[i];
        }
    }
    return gui::fromQString(out);
}

void Control::enable(bool on) { widget_->setEnabled(on); }
bool Control::isEnabled() const { return widget_->isEnabled(); }
void Control::show(bool on) { widget_->setVisible(on); }
void Control::grabFocus() { widget_->setFocus(Qt::OtherFocusReason); }
void Control::setPosSizePixel(const Point& p, const Size& s) {
    widget_->setGeometry(p.x, p.y, std::max(0, s.width), std::max(0, s.height));
}
Point Control::getPosPixel() const { return Point(widget_->x(), widget_->y()); }
Size Control::getSizePixel() const { return Size(widget_->width(), widget_->height()); }
String Control::getHelpText() const { return gui::fromQString(widget_->toolTip()); }
void Control::setControlFont(const Font& font) {
    // fontInfo tells the pixel height of the font really in use, even when the font was set in
    // points.
    const int height = font.getSize().height > 0 ? int(font.getSize().height) : widget_->fontInfo().pixelSize();
    widget_->setFont(gui::makeQFont(font, height));
}

Edit::Edit(Dialog* d, const ResId& id) : Control(d, "Edit", id) {
    auto* e = static_cast<QLineEdit*>(widget_);
    // textChanged also fires when the program sets the text. A handler that calls setText with a
    // different text is therefore entered again.
    QObject::connect(e, &QLineEdit::textChanged, e, [this] {
        Link l = modify_;
        gui::guardedCall([&] { l.call(this); });
    });
}
void Edit::setModifyHdl(const Link& l) { modify_ = l; }
void Edit::selectAll() { static_cast<QLineEdit*>(widget_)->selectAll(); }
void Edit::setSelection(int from, int to) {
    auto* e = static_cast<QLineEdit*>(widget_);
    // Qt takes a start and a length, not an end: from 2 to 5 becomes start 2, length 3. Equal ends
    // just place the cursor.
    if (from == to) e->setCursorPosition(from);
    else e->setSelection(from, to - from);
}
void Edit::cut() { static_cast<QLineEdit*>(widget_)->cut(); }
void Edit::copy() { static_cast<QLineEdit*>(widget_)->copy(); }
void Edit::paste() { static_cast<QLineEdit*>(widget_)->paste(); }

Button::Button(Dialog* d, const char* cls, const ResId& id) : Control(d, cls, id) {
    // This entry sends the widget's clicks to the object. The dialog cannot be null here, as the
    // Control constructor would have thrown.
    d->impl_->buttons[widget_] = this;
}

Button::~Button() {
    // The pointer is null when the dialog went first, and its map with it.
    if (dialog_) dialog_->impl_->buttons.erase(widget_);
}

void Button::click() { click_.call(this); }

void OKButton::click() {
    // A set handler replaces the default ending. It has to call endDialog itself if the dialog is
    // to close, and by not calling it can keep the dialog open.
    if (click_.isSet()) click_.call(this);
    else if (dialog_) dialog_->endDialog(1);
}

void CancelButton::click() {
    if (click_.isSet()) click_.call(this);
    else if (dialog_) dialog_->endDialog(0);
}

void CheckBox::check(bool on) {
    auto* b = static_cast<QAbstractButton*>(widget_);
    QButtonGroup* group = b->group();
    // A plain setChecked does for everything but clearing a button in an exclusive group, which is
    // handled below.
    if (on || !group || !group->exclusive()) {
        b->setChecked(on);
        return;
    }
    // An exclusive group keeps its checked button; the program may still leave a choice open.
    group->setExclusive(false);
    b->setChecked(false);
    // Made exclusive again, so that the next choice clears the others as before.
    group->setExclusive(true);
}
bool CheckBox::isChecked() const { return static_cast<QAbstractButton*>(widget_)->isChecked(); }
void TriStateBox::setState(int s) {
    // Values other than 0 and 2 count as checked, so getState returns 1 after setState(3).
    static_cast<QCheckBox*>(widget_)->setCheckState(s == 2 ? Qt::PartiallyChecked : s ? Qt::Checked : Qt::Unchecked);
}
int TriStateBox::getState() const {
    Qt::CheckState s = static_cast<QCheckBox*>(widget_)->checkState();
    return s == Qt::PartiallyChecked ? 2 : s == Qt::Checked ? 1 : 0;
}

// ---- message boxes ----

namespace {

bool offers(uint32_t style, int answer) {
    // The first matching button bit decides, in the same order in which execute picks its buttons.
    // Style 4224 is 0x1080 and holds the 0x80 bit, so it offers three answers; 4160 is 0x1040 and
    // offers Yes and No.
    if (style & WB_YES_NO_CANCEL) return answer == RET_YES || answer == RET_NO || answer == RET_CANCEL;
    if (style & WB_YES_NO) return answer == RET_YES || answer == RET_NO;
    if (style & WB_OK_CANCEL) return answer == RET_OK || answer == RET_CANCEL;
    return answer == RET_OK;
}

}  // namespace

MessBox::MessBox(Window* parent, uint32_t style, const String& text, const String& title)
    : parent_(parent), style_(style), text_(text), title_(title) {}

MessIcon MessBox::icon() const {
    // An information box has style 0x210, the same number as the plain error style 528. An icon
    // set by the derived class therefore comes before the test of the style.
    if (ownIcon_) return icon_;
    if (style_ & (WB_YES_NO | WB_YES_NO_CANCEL)) return MessIcon::Question;
    return style_ == WB_ERRORBOX_STYLE ? MessIcon::Error : MessIcon::Information;
}

long MessBox::execute() {
    gui::ensureApplication();
    if (gui::test::isActive()) {
        std::string text = text_.str();
        // The text is recorded before the step is taken, so it is on record even when the step
        // turns out not to match.
        gui::test::recordMessage(cp1252ToUtf8(text));
        gui::test::Step s;
        if (!gui::test::takeStep(s)) {
            gui::test::recordFailure("script ran out at message box \"" + text + "\"");
            return RET_CANCEL;
        }
        if (s.kind != gui::test::Step::AnswerBox) {
            gui::test::recordFailure("message box \"" + text + "\" where the script expected a dialog step");
            return RET_CANCEL;
        }
        if (!s.expect.empty() && s.expect != text) {
            gui::test::recordFailure("message box \"" + text + "\" where the script expected \"" + s.expect + "\"");
            return RET_CANCEL;
        }
        // A script cannot give an answer the user could not: Cancel for a Yes/No box of style 4160
        // is recorded as a failure.
        if (!offers(style_, s.answer)) {
            gui::test::recordFailure("message box \"" + text + "\" offers no answer " + std::to_string(s.answer));
            return RET_CANCEL;
        }
        return s.answer;
    }
    QMessageBox box(peerOf(parent_));
    box.setText(gui::toQString(text_));
    box.setWindowTitle(title_.isEmpty() ? QStringLiteral("Kelvo") : gui::toQString(title_));
    QMessageBox::StandardButtons buttons;
    if (style_ & WB_YES_NO_CANCEL) buttons = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    else if (style_ & WB_YES_NO) buttons = QMessageBox::Yes | QMessageBox::No;
    else if (style_ & WB_OK_CANCEL) buttons = QMessageBox::Ok | QMessageBox::Cancel;
    else buttons = QMessageBox::Ok;
    box.setStandardButtons(buttons);
    // The default button follows from the button set; the WB_DEF_ bits are not consulted.
    box.setDefaultButton((style_ & (WB_YES_NO | WB_YES_NO_CANCEL)) ? QMessageBox::Yes : QMessageBox::Ok);
    const MessIcon kind = icon();
    box.setIcon(kind == MessIcon::Error      ? QMessageBox::Critical
                : kind == MessIcon::Question ? QMessageBox::Question
                                             : QMessageBox::Information);
    // The function refers to the box, which is declared earlier and so outlives the scope.
    gui::LoopScope scope(gui::LoopKind::Modal, [&box] { box.done(QMessageBox::Cancel); });
    int r = box.exec();
    // This comes before the result is read, so a box closed because of an exception does not
    // return Cancel as if the user had chosen it.
    scope.rethrowIfFailed();
    switch (r) {
    case QMessageBox::Yes: return RET_YES;
    case QMessageBox::No: return RET_NO;
    case QMessageBox::Ok: return RET_OK;
    // A Yes/No box has no Cancel to return, so a result other than its buttons counts as No. Style
    // 4224 lacks the 0x40 bit and returns Cancel.
    default: return (style_ & WB_YES_NO) ? RET_NO : RET_CANCEL;
    }
}

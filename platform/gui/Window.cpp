// Windows: the Qt peer, the back buffer, events and window operations (rules in Window.h).
#include "platform/gui/Window.h"

#include "platform/gui/BackBuffer.h"

#include <QIcon>
#include <QPixmap>
#include <QApplication>
#include <QCursor>
#include <QDateTime>
#include <QDrag>
#include <QDropEvent>
#include <QMimeData>
#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QStyleHints>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/DragServer.h"
#include "platform/gui/gui_test.h"
#include "platform/gui/qt_text.h"
#include "platform/gui/window_private.h"

namespace {

uint16_t modifiersOf(Qt::KeyboardModifiers m) {
    uint16_t r = 0;
    if (m & Qt::ShiftModifier) r |= KEY_SHIFT;
    if (m & Qt::ControlModifier) r |= KEY_MOD1;
    if (m & Qt::AltModifier) r |= KEY_MOD2;
    return r;
}

uint16_t buttonsOf(Qt::MouseButtons b) {
    uint16_t r = 0;
    if (b & Qt::LeftButton) r |= MOUSE_LEFT;
    if (b & Qt::MiddleButton) r |= MOUSE_MIDDLE;
    if (b & Qt::RightButton) r |= MOUSE_RIGHT;
    return r;
}

uint16_t keyCodeOf(int key) {
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return static_cast<uint16_t>(KEY_0 + (key - Qt::Key_0));
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return static_cast<uint16_t>(KEY_A + (key - Qt::Key_A));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24) return static_cast<uint16_t>(KEY_F1 + (key - Qt::Key_F1));
    switch (key) {
    case Qt::Key_Down: return KEY_DOWN;
    case Qt::Key_Up: return KEY_UP;
    case Qt::Key_Left: return KEY_LEFT;
    case Qt::Key_Right: return KEY_RIGHT;
    case Qt::Key_Home: return KEY_HOME;
    case Qt::Key_End: return KEY_END;
    case Qt::Key_PageUp: return KEY_PAGEUP;
    case Qt::Key_PageDown: return KEY_PAGEDOWN;
    case Qt::Key_Return: case Qt::Key_Enter: return KEY_RETURN;
    case Qt::Key_Escape: return KEY_ESCAPE;
    case Qt::Key_Tab: case Qt::Key_Backtab: return KEY_TAB;
    case Qt::Key_Backspace: return KEY_BACKSPACE;
    case Qt::Key_Space: return KEY_SPACE;
    case Qt::Key_Insert: return KEY_INSERT;
    case Qt::Key_Delete: return KEY_DELETE;
    case Qt::Key_Pause: case Qt::Key_Cancel: return KEY_BREAK;
    default: return KEY_OTHER;
    }
}

// The standard keys of the key functions, by the functions' numbers less one.
constexpr QKeySequence::StandardKey kFunctionKeys[] = {
    QKeySequence::Cut,    QKeySequence::Copy,      QKeySequence::Paste,    QKeySequence::Undo,
    QKeySequence::Redo,   QKeySequence::New,       QKeySequence::Open,     QKeySequence::Save,
    QKeySequence::Print,  QKeySequence::Close,     QKeySequence::Quit,     QKeySequence::Find,
    QKeySequence::SaveAs, QKeySequence::SelectAll, QKeySequence::FindNext, QKeySequence::FindPrevious,
    QKeySequence::HelpContents, QKeySequence::ZoomIn, QKeySequence::ZoomOut,
};
static_assert(std::size(kFunctionKeys) == KEYFUNC_LAST);

// The keys that desktops commonly give these functions, for a desktop (a bare X server, a
// plain window manager) whose own table lacks them: Save As has no key outside GNOME and KDE,
// Redo only Ctrl+Shift+Z, Quit none offscreen.  Ctrl++ is typed with Shift on most layouts, and
// Ctrl+= is the same key without it.  A key that the desktop's table gives to another function
// keeps that function.
struct FallbackKey {
    int keyFunction;
    QKeyCombination key;
};
const FallbackKey kFallbackKeys[] = {
    {KEYFUNC_SAVEAS, Qt::CTRL | Qt::SHIFT | Qt::Key_S},
    {KEYFUNC_REDO, Qt::CTRL | Qt::Key_Y},
    {KEYFUNC_REDO, Qt::CTRL | Qt::SHIFT | Qt::Key_Z},
    {KEYFUNC_QUIT, Qt::CTRL | Qt::Key_Q},
    {KEYFUNC_ZOOMIN, Qt::CTRL | Qt::Key_Plus},
    {KEYFUNC_ZOOMIN, Qt::CTRL | Qt::SHIFT | Qt::Key_Plus},
    {KEYFUNC_ZOOMIN, Qt::CTRL | Qt::Key_Equal},
    {KEYFUNC_ZOOMOUT, Qt::CTRL | Qt::Key_Minus},
};

// The function whose desktop key the key is, 0 for none.
int standardFunctionOf(QKeyCombination key) {
    const QKeySequence sequence(key);
    for (int i = 0; i < KEYFUNC_LAST; ++i)
        if (QKeySequence::keyBindings(kFunctionKeys[i]).contains(sequence)) return i + 1;
    return KEYFUNC_DONTKNOW;
}

int functionOf(QKeyEvent* e) {
    for (int i = 0; i < KEYFUNC_LAST; ++i)
        if (e->matches(kFunctionKeys[i])) return i + 1;
    // The keypad and group switch modifiers make no difference, as for the desktop's keys.
    const QKeyCombination key(e->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier), Qt::Key(e->key()));
    for (const FallbackKey& fallback : kFallbackKeys)
        if (fallback.key == key && standardFunctionOf(key) == KEYFUNC_DONTKNOW) return fallback.keyFunction;
    return KEYFUNC_DONTKNOW;
}

// X11's Break keysym (Ctrl+Pause on PC keyboards), which Qt reports with no key code.
constexpr quint32 kXKeysymBreak = 0xff6b;

}  // namespace

namespace gui::detail {

KeyEvent keyEventOf(QKeyEvent* e) {
    const uint16_t bareCode = isBreakKey(e) ? static_cast<uint16_t>(KEY_BREAK) : keyCodeOf(e->key());
    uint16_t code = static_cast<uint16_t>(bareCode | modifiersOf(e->modifiers()));
    if (e->key() == Qt::Key_Backtab) code |= KEY_SHIFT;
    String text = gui::fromQString(e->text());
    uint8_t ch = text.len() == 1 ? text[0] : 0;
    uint16_t bare = code & KEY_CODE_MASK;
    if (ch < 0x20 && ch != 0 && bare != KEY_RETURN && bare != KEY_TAB && bare != KEY_BACKSPACE && bare != KEY_ESCAPE)
        ch = 0;  // control characters of Ctrl+letter travel as the key code alone
    return KeyEvent(ch, code, e->isAutoRepeat(), functionOf(e));
}

bool isBreakKey(const QKeyEvent* e) {
    return e->key() == Qt::Key_Pause || e->key() == Qt::Key_Cancel || (e->key() == 0 && e->nativeVirtualKey() == kXKeysymBreak);
}

QList<QKeySequence> keysOfFunction(int keyFunction) {
    if (keyFunction < 1 || keyFunction > KEYFUNC_LAST) return {};
    QList<QKeySequence> keys = QKeySequence::keyBindings(kFunctionKeys[keyFunction - 1]);
    // The desktop's own keys first (the menu shows the first one most prominently), then the
    // common keys it leaves free; Ctrl+Shift++ and Ctrl+= are only other ways to type Ctrl++.
    for (const FallbackKey& fallback : kFallbackKeys) {
        const QKeySequence sequence(fallback.key);
        const bool typedVariant = fallback.key.key() == Qt::Key_Equal || (fallback.key.key() == Qt::Key_Plus && (fallback.key.keyboardModifiers() & Qt::ShiftModifier));
        if (fallback.keyFunction == keyFunction && !typedVariant && !keys.contains(sequence) && standardFunctionOf(fallback.key) == KEYFUNC_DONTKNOW)
            keys.append(sequence);
    }
    return keys;
}

Qt::CursorShape pointerShape(int id) {
    switch (id) {
    case 1: return Qt::WaitCursor;
    case 3: return Qt::IBeamCursor;
    case 1000: return Qt::DragMoveCursor;
    case 1001: return Qt::DragCopyCursor;
    case 1002: return Qt::SizeVerCursor;
    case 1003: return Qt::SizeHorCursor;
    case 1004: return Qt::SizeBDiagCursor;
    case 1005: return Qt::SizeFDiagCursor;
    case 1006: return Qt::PointingHandCursor;
    default: return Qt::ArrowCursor;
    }
}

}  // namespace gui::detail

// The caret blinks at half the desktop's cursor flash time, in the focused window only, and
// stops, shown, after this long without input to its window (key presses and clicks; the focus
// arriving and a new caret count too), as desktop text fields do, so that an idle program wakes
// for nothing; a flash time of 0 or less means a caret that never blinks.
constexpr int kCaretBlinkTimeoutMs = 10000;

// The Qt peer of a Window.  It forwards events while attached and owns nothing of the window.
class WindowPeer : public QWidget {
public:
    WindowPeer(Window* owner, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), owner_(owner) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::StrongFocus);
        setMouseTracking(true);
        setAcceptDrops(true);
    }
    ~WindowPeer() override;

    void detach() {
        owner_ = nullptr;
        if (depth_ == 0) delete this;
        else deleteLater();  // the outermost handler on this peer is still running
    }
    Window* owner() const { return owner_; }
    bool busy() const { return depth_ > 0; }

    // Runs program code for an event; false when the window is gone afterwards.
    template <typename F>
    bool dispatch(F&& f) {
        if (!owner_) return false;
        ++depth_;
        gui::guardedCall(std::forward<F>(f));
        --depth_;
        return owner_ != nullptr;
    }

    bool blitPending = false;
    // The caret's blink (kCaretBlinkTimeoutMs): shown or hidden, the timer (made with the first
    // blink), and the ticks it may still take before it stops with the caret shown.
    bool caretOn = true;
    QTimer* blink = nullptr;
    int blinkTicksLeft = 0;
    // Input, the focus arriving or a new caret: the caret shows and blinks afresh, when the
    // peer has the focus and a caret and the desktop blinks carets at all; else it stops.
    void restartBlink();
    // The caret stays shown and the timer stops.
    void stopBlink();
    // Click counting: Qt reports only double clicks.
    QPoint lastPress;
    qint64 lastPressMs = -1;
    int clicks = 0;
    Qt::MouseButton lastButton = Qt::NoButton;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    void moveEvent(QMoveEvent*) override { dispatch([this] { owner_->move(); }); }
    void mouseMoveEvent(QMouseEvent* e) override {
        MouseEvent me(Point(e->position().x(), e->position().y()), 0, buttonsOf(e->buttons()), modifiersOf(e->modifiers()));
        dispatch([&] { owner_->mouseMove(me); });
    }
    void mousePressEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override { mousePressEvent(e); }
    // A wheel's notches and a touchpad's smooth scrolling alike arrive as the turn in eighths
    // of a degree; the window scrolls by lines from it.
    void wheelEvent(QWheelEvent* e) override {
        const QPoint turn = e->angleDelta();
        WheelEvent we(Point(e->position().x(), e->position().y()), turn.x(), turn.y(),
                      QApplication::wheelScrollLines(), modifiersOf(e->modifiers()));
        e->accept();
        dispatch([&] { owner_->mouseWheel(we); });
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        MouseEvent me(Point(e->position().x(), e->position().y()), static_cast<uint16_t>(clicks),
                      buttonsOf(e->button()), modifiersOf(e->modifiers()));
        dispatch([&] { owner_->mouseButtonUp(me); });
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_F1 && e->modifiers() == Qt::NoModifier) {
            dispatch([this] { owner_->requestHelp(); });
            return;
        }
        KeyEvent ke = gui::detail::keyEventOf(e);
        restartBlink();
        dispatch([&] { owner_->keyInput(ke); });
    }
    bool focusNextPrevChild(bool) override { return false; }  // Tab reaches the program
    void focusInEvent(QFocusEvent*) override {
        restartBlink();
        dispatch([this] { owner_->getFocus(); });
        update();
    }
    // A window that is deactivated loses the focus too: its caret stops blinking.
    void focusOutEvent(QFocusEvent*) override {
        stopBlink();
        dispatch([this] { owner_->loseFocus(); });
        update();
    }
    void changeEvent(QEvent* e) override {
        if (e->type() == QEvent::ActivationChange && isActiveWindow() && isWindow())
            dispatch([this] { owner_->activate(); });
        QWidget::changeEvent(e);
    }
    // An enter over the window's own area is always taken: Qt sends no moves to a widget that
    // refused the enter until the drag leaves it, so a drag that starts where the window
    // refuses (its own marked selection) could never drop anywhere in that window.  The move
    // Qt sends with the enter, and every later one, carries the window's answer for its point.
    // An enter that a child widget refused (a grid inside the window) stays refused.
    void dragEnterEvent(QDragEnterEvent* e) override {
        askDrop(e, false);
        if (!e->isAccepted() && !childAt(e->position().toPoint())) e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override { askDrop(e, false); }
    void dropEvent(QDropEvent* e) override { askDrop(e, true); }
    void closeEvent(QCloseEvent* e) override {
        bool allow = true;
        if (!dispatch([&] { allow = owner_->closeQuery(); }) && owner_ == nullptr) {
            e->ignore();  // deleted during its close request: the peer goes with it
            return;
        }
        if (allow) e->accept();
        else e->ignore();
    }

private:
    void blinkTick();
    // Repaints the caret's rectangle (the whole window when there is no caret).
    void updateCaret();

    // Asks the program about a drop arriving here (queryDrop) or carries it out (drop), with the
    // drag's data readable through DragServer meanwhile.
    void askDrop(QDropEvent* e, bool isDrop) {
        const Qt::DropActions possible = e->possibleActions();
        bool copy = (e->modifiers() & Qt::ControlModifier) || !(possible & Qt::MoveAction);
        if (copy && !(possible & Qt::CopyAction)) {
            e->ignore();
            return;
        }
        MouseEvent me(Point(std::lround(e->position().x()), std::lround(e->position().y())), copy ? DROP_COPY : DROP_MOVE,
                      MOUSE_LEFT, modifiersOf(e->modifiers()));
        bool taken = false;
        {
            gui::detail::IncomingDragScope scope(e->mimeData());
            dispatch([&] { taken = isDrop ? owner_->drop(me) : owner_->queryDrop(me); });
        }
        if (taken) {
            e->setDropAction(copy ? Qt::CopyAction : Qt::MoveAction);
            e->accept();
        } else {
            e->ignore();
        }
    }

    Window* owner_;
    int depth_ = 0;
};


WindowPeer::~WindowPeer() {
    // Qt deletes a child peer with its parent: the window then has none.
    if (owner_) owner_->win_->peer = nullptr;
}

namespace {

QColor bgColor(const Window& w) {
    const Color& c = w.getBackgroundBrush().color;
    return QColor(c.red8(), c.green8(), c.blue8());
}

// Moves the pixels of `area` (inside the image) by (dx, dy) in place and fills what they leave
// with `fill`.
void movePixels(QImage& image, const QRect& area, long long dx, long long dy, const QColor& fill) {
    QRect to;
    if (std::llabs(dx) < area.width() && std::llabs(dy) < area.height())
        to = area.translated(static_cast<int>(dx), static_cast<int>(dy)) & area;
    if (!to.isEmpty()) {
        const QRect from = to.translated(static_cast<int>(-dx), static_cast<int>(-dy));
        const int pixel = image.depth() / 8;
        const qsizetype line = image.bytesPerLine();
        uchar* bits = image.bits();
        const std::size_t length = static_cast<std::size_t>(to.width()) * pixel;
        // Rows moving down are copied from the bottom up, so that no source row is overwritten
        // before it is read; within a row memmove allows the overlap.
        for (int i = 0; i < to.height(); ++i) {
            const int row = dy > 0 ? to.height() - 1 - i : i;
            std::memmove(bits + (to.top() + row) * line + to.left() * pixel,
                         bits + (from.top() + row) * line + from.left() * pixel, length);
        }
    }
    const QRegion left = QRegion(area).subtracted(QRegion(to));
    if (left.isEmpty()) return;
    QPainter p(&image);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (const QRect& r : left) p.fillRect(r, fill);
}

// Gives the back buffer the pixel move that scroll recorded.  A move whose whole area waits to
// be painted anyway is dropped.
void settleMove(const Window& w, Window::WinImpl& m) {
    if (m.moveArea.isEmpty()) return;
    const QRect area = m.moveArea;
    const long long dx = m.moveX, dy = m.moveY;
    m.moveArea = QRect();
    m.moveX = m.moveY = 0;
    if (m.buffer.isNull() || (dx == 0 && dy == 0) || QRegion(area).subtracted(m.pending).isEmpty()) return;
    w.flushDrawing();
    movePixels(m.buffer, area, dx, dy, bgColor(w));
}

// The back buffer as the program's drawing and the screen see it: made at its size when a
// resize left it to be made, with the pixel move a scroll left.
QImage& backBufferOf(const Window& w, Window::WinImpl& m) {
    if (!m.bufferSize.isEmpty() && m.buffer.size() != m.bufferSize) {
        QImage next(m.bufferSize, QImage::Format_RGB32);
        next.setDevicePixelRatio(1.0);
        next.fill(bgColor(w));
        m.buffer = std::move(next);
        m.moveArea = QRect();   // the new buffer waits to be painted whole
    }
    settleMove(w, m);
    return m.buffer;
}

// Lets the program paint every pending area into the back buffer.
void paintPending(Window& w, Window::WinImpl& m) {
    if (m.painting || m.pending.isEmpty() || backBufferOf(w, m).isNull()) return;
    m.painting = true;
    QRegion todo = m.pending.intersected(QRect(QPoint(0, 0), m.buffer.size()));
    m.pending = QRegion();
    WindowPeer* peer = m.peer;
    for (const QRect& r : todo) {
        Rectangle rect(r.left(), r.top(), r.right(), r.bottom());
        if (!peer || !peer->dispatch([&] { w.paint(rect); })) return;  // deleted while painting
    }
    m.painting = false;
}

}  // namespace

void WindowPeer::paintEvent(QPaintEvent* e) {
    if (!owner_) return;
    Window& w = *owner_;
    Window::WinImpl& m = *w.win_;
    ++depth_;
    paintPending(w, m);
    --depth_;
    if (!owner_) return;
    w.flushDrawing();
    blitPending = false;
    QPainter p(this);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(e->rect().topLeft(), backBufferOf(w, m), e->rect());
    Cursor* c = m.caret;
    if (c && c->isVisible() && hasFocus() && caretOn) {
        p.setCompositionMode(QPainter::RasterOp_NotDestination);
        p.fillRect(QRect(c->getPos().x, c->getPos().y, c->getSize().width, c->getSize().height), Qt::black);
    }
}

void WindowPeer::restartBlink() {
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    if (!owner_ || !owner_->win_->caret || !hasFocus() || flash <= 0) {
        stopBlink();
        return;
    }
    if (!blink) {
        blink = new QTimer(this);
        gui::detail::markDisplayTimer(blink);
        QObject::connect(blink, &QTimer::timeout, this, [this] { blinkTick(); });
    }
    const int half = std::max(1, flash / 2);
    blinkTicksLeft = std::max(1, kCaretBlinkTimeoutMs / half);
    if (!caretOn) {
        caretOn = true;
        updateCaret();
    }
    blink->start(half);   // the caret shows for a whole half period from now
}

void WindowPeer::stopBlink() {
    if (blink) blink->stop();
    if (!caretOn) {
        caretOn = true;
        updateCaret();
    }
}

void WindowPeer::blinkTick() {
    if (!owner_ || !owner_->win_->caret || !hasFocus() || blinkTicksLeft-- <= 0) {
        stopBlink();
        return;
    }
    caretOn = !caretOn;
    updateCaret();
}

void WindowPeer::updateCaret() {
    const Cursor* c = owner_ ? owner_->win_->caret : nullptr;
    if (c) update(QRect(c->getPos().x, c->getPos().y, c->getSize().width, c->getSize().height));
    else update();
}

void WindowPeer::resizeEvent(QResizeEvent*) {
    if (!owner_) return;
    Window::WinImpl& m = *owner_->win_;
    owner_->flushDrawing();
    QSize s = size();
    if (s != m.bufferSize) {
        // The new buffer is made when it is first painted or drawn into.
        m.bufferSize = QSize(std::max(s.width(), 1), std::max(s.height(), 1));
        m.buffer = QImage();
        m.pending = QRegion(QRect(QPoint(0, 0), s));
    }
    dispatch([this] { owner_->resize(); });
    if (owner_ && owner_->win_->mdiArea) gui::detail::layoutMdiArea(*owner_);
}

void WindowPeer::mousePressEvent(QMouseEvent* e) {
    qint64 now = QDateTime::currentMSecsSinceEpoch();
    QPoint pos = e->position().toPoint();
    int interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
    int distance = QGuiApplication::styleHints()->mouseDoubleClickDistance();
    if (lastPressMs >= 0 && now - lastPressMs <= interval && e->button() == lastButton &&
        (pos - lastPress).manhattanLength() <= distance)
        clicks = clicks >= 3 ? 1 : clicks + 1;
    else
        clicks = 1;
    lastPress = pos;
    lastPressMs = now;
    lastButton = e->button();
    MouseEvent me(Point(pos.x(), pos.y()), static_cast<uint16_t>(clicks), buttonsOf(e->button()),
                  modifiersOf(e->modifiers()));
    restartBlink();
    if (owner_) {
        // A single click first paints pending areas.
        ++depth_;
        paintPending(*owner_, *owner_->win_);
        --depth_;
    }
    dispatch([&] { owner_->mouseButtonDown(me); });
}

// ---- Window ----

Window::Window(Window* parent, uint32_t style) : OutputDevice(OUTDEV_WINDOW), win_(new WinImpl) {
    gui::ensureApplication();
    win_->parent = parent;
    win_->style = style;
    QWidget* parentPeer = parent ? parent->win_->peer : nullptr;
    Qt::WindowFlags flags;
    if (!parentPeer) {
        flags = Qt::Window;
        if (style == WB_CHILD_PLAIN || style == WB_POPUP_FRAME) flags |= Qt::FramelessWindowHint;
    } else if (style == WB_FRAME) {
        // A frame under another window is still a top-level window of its own (with a title
        // bar), kept above its parent, not a part painted inside the parent.
        flags = Qt::Window;
    }
    win_->peer = new WindowPeer(this, parentPeer, flags);
    setBackgroundBrush(Brush(Color(COL_WHITE)));
}

Window::~Window() {
    if (win_->caret) win_->caret->window_ = nullptr;
    gui::detail::releaseMdiFrame(*this);
    if (win_->peer) {
        WindowPeer* peer = win_->peer;
        win_->peer = nullptr;
        peer->hide();
        peer->detach();
    }
    flushDrawing();
    delete win_;
}

void Window::mouseMove(const MouseEvent&) {}
void Window::mouseButtonDown(const MouseEvent&) {}
void Window::mouseButtonUp(const MouseEvent&) {}
void Window::keyInput(const KeyEvent& e) {
    if (win_->parent) win_->parent->keyInput(e);
}
void Window::mouseWheel(const WheelEvent& e) {
    if (win_->parent) win_->parent->mouseWheel(e);
}
void Window::paint(const Rectangle& r) { erase(r); }
void Window::resize() {}
void Window::move() {}
void Window::getFocus() {}
void Window::loseFocus() {}
void Window::requestHelp() {}
bool Window::drop(const MouseEvent&) { return false; }
bool Window::queryDrop(const MouseEvent&) { return false; }

namespace {

// A scripted drag: the next step names the target and point (test mode; offscreen has no drag).
int scriptedDrag(Window& source, int allowed) {
    gui::test::Step step;
    if (!gui::test::takeStepFor(gui::test::Step::DropAt, "drag", "", step) ||
        step.kind == gui::test::Step::CancelDialog)
        return 0;
    bool copy = step.state == 1 || !(allowed & DRAG_MOVE);
    if (copy && !(allowed & DRAG_COPY)) return 0;
    Window* target = step.dropTarget ? step.dropTarget : &source;
    QWidget* peer = static_cast<QWidget*>(target->getNativeHandle());
    if (!peer) return 0;
    MouseEvent me(step.point, copy ? DROP_COPY : DROP_MOVE, MOUSE_LEFT, copy ? KEY_MOD1 : 0);
    const QMimeData* data = gui::detail::outgoingDragData();
    bool taken = false;
    {
        gui::detail::IncomingDragScope scope(data);
        if (!gui::detail::dispatchToPeer(peer, [&](Window& w) { taken = w.queryDrop(me); }) || !taken) return 0;
        taken = false;
        peer = static_cast<QWidget*>(target->getNativeHandle());
        if (!peer || !gui::detail::dispatchToPeer(peer, [&](Window& w) { taken = w.drop(me); }) || !taken) return 0;
    }
    return copy ? DRAG_COPY : DRAG_MOVE;
}

}  // namespace

int Window::startDrag(const Pointer& movePointer, const Pointer& copyPointer, int allowedActions) {
    if (!(allowedActions & (DRAG_COPY | DRAG_MOVE))) return 0;
    gui::LoopScope scope(gui::LoopKind::Modal, nullptr);
    int result = 0;
    if (gui::test::isActive()) {
        result = scriptedDrag(*this, allowedActions);
    } else if (win_->peer) {
        // QDrag owns the data it carries: hand it a copy, so the program's data stays readable.
        const QMimeData* src = gui::detail::outgoingDragData();
        auto* data = new QMimeData;
        for (const QString& f : src->formats()) data->setData(f, src->data(f));
        QDrag drag(win_->peer);
        drag.setMimeData(data);
        for (auto [pointer, action] : {std::pair{movePointer, Qt::MoveAction}, std::pair{copyPointer, Qt::CopyAction}}) {
            QPixmap pm = QCursor(gui::detail::pointerShape(pointer.getId())).pixmap();
            if (!pm.isNull()) drag.setDragCursor(pm, action);
        }
        Qt::DropActions allowed;
        if (allowedActions & DRAG_COPY) allowed |= Qt::CopyAction;
        if (allowedActions & DRAG_MOVE) allowed |= Qt::MoveAction;
        Qt::DropAction done = drag.exec(allowed, (allowed & Qt::MoveAction) ? Qt::MoveAction : Qt::CopyAction);
        result = done == Qt::CopyAction ? DRAG_COPY : done == Qt::MoveAction ? DRAG_MOVE : 0;
    }
    scope.rethrowIfFailed();
    return result;
}
void Window::activate() {}
bool Window::closeQuery() { return true; }

QPaintDevice* Window::paintTarget() const { return imageTarget(); }
QImage* Window::imageTarget() const {
    QImage& buffer = backBufferOf(*this, *win_);
    return buffer.isNull() ? nullptr : &buffer;
}
const QImage* Window::backBuffer() const { return imageTarget(); }

void Window::touched() const {
    WindowPeer* p = win_->peer;
    if (p && !p->blitPending) {
        p->blitPending = true;
        p->update();
    }
}

void Window::show(bool visible) {
    if (!win_->peer) return;
    if (win_->sub) {
        win_->peer->setVisible(visible);
        win_->sub->setVisible(visible);
        return;
    }
    if (visible) {
        win_->peer->show();
        // A window shown with no size yet gets its buffer at its first resize event.
    } else {
        win_->peer->hide();
    }
}
bool Window::isVisible() const { return win_->peer && gui::detail::frameWidget(*this)->isVisible(); }

void Window::update() {
    WindowPeer* p = win_->peer;
    if (!p) return;
    if (win_->bufferSize != p->size() && p->width() > 0 && p->height() > 0) {
        QResizeEvent ev(p->size(), win_->bufferSize);
        QCoreApplication::sendEvent(p, &ev);
        if (!win_->peer) return;
    }
    paintPending(*this, *win_);
    if (win_->peer) win_->peer->update();
}

void Window::invalidate(const Rectangle& r) {
    Rectangle j = r;
    if (j.isEmpty()) return;
    j.justify();
    QRect q(QPoint(j.left, j.top), QPoint(j.right, j.bottom));
    win_->pending += q;
    if (win_->peer) win_->peer->update(q);
}

void Window::invalidate() {
    WindowPeer* p = win_->peer;
    QSize s = p ? p->size() : win_->bufferSize;
    win_->pending += QRect(QPoint(0, 0), s);
    if (p) p->update();
}

void Window::invalidateAll() {
    invalidate();
    if (!win_->peer) return;
    for (QObject* o : win_->peer->children())
        if (auto* child = dynamic_cast<WindowPeer*>(o); child && child->owner()) child->owner()->invalidateAll();
}

void Window::scroll(long dx, long dy, const Rectangle& area) {
    WinImpl& m = *win_;
    if (m.buffer.isNull() || (dx == 0 && dy == 0)) return;
    QRect a = area.isEmpty() ? QRect(QPoint(0, 0), m.buffer.size())
                             : QRect(QPoint(area.left, area.top), QPoint(area.right, area.bottom)).normalized();
    a &= QRect(QPoint(0, 0), m.buffer.size());
    if (a.isEmpty()) return;
    // The pixels move later, once for all the scrolls of one area until then: two moves in a row
    // leave the pixels of one move by their sum, except where either move uncovered pixels, and
    // those wait in `pending` for the program's paint.
    if (!m.moveArea.isEmpty() && m.moveArea != a) settleMove(*this, m);
    m.moveArea = a;
    m.moveX += dx;
    m.moveY += dy;
    // What waited inside the area moves with its pixels; what it uncovers waits too.  A move by
    // the area's size or more leaves nothing of it, so the clamp changes nothing.
    const int mx = static_cast<int>(std::clamp<long>(dx, -a.width(), a.width()));
    const int my = static_cast<int>(std::clamp<long>(dy, -a.height(), a.height()));
    const QRegion inside = m.pending.intersected(a).translated(mx, my).intersected(a);
    const QRegion exposed = QRegion(a).subtracted(QRegion(a.translated(mx, my)));
    m.pending = m.pending.subtracted(QRegion(a)).united(inside).united(exposed);
    if (m.peer) m.peer->update(a);
}

void Window::setPosPixel(const Point& p) { if (win_->peer) gui::detail::frameWidget(*this)->move(p.x, p.y); }
Point Window::getPosPixel() const {
    if (!win_->peer) return Point();
    QWidget* f = gui::detail::frameWidget(*this);
    QPoint q = f->isWindow() ? f->frameGeometry().topLeft() : f->pos();
    return Point(q.x(), q.y());
}
void Window::setSizePixel(const Size& s) {
    if (!win_->peer) return;
    QSize want(std::max<int32_t>(s.width, 0), std::max<int32_t>(s.height, 0));
    if (QMdiSubWindow* sub = win_->sub) {
        // The size is the output area's: the sub-window adds its own frame around it.
        if (sub->layout()) sub->layout()->activate();
        QSize frame = sub->size() - win_->peer->size();
        if (frame.width() < 0 || frame.height() < 0) frame = QSize(0, 0);
        sub->resize(want + frame);
        if (sub->layout()) sub->layout()->activate();
    }
    win_->peer->resize(want);
    if (!win_->peer->isVisible()) {
        // Hidden widgets get no resize event until shown: keep the buffer in step now.
        QResizeEvent ev(win_->peer->size(), win_->bufferSize);
        QCoreApplication::sendEvent(win_->peer, &ev);
    }
}
Size Window::getSizePixel() const {
    if (!win_->peer) return Size();
    return Size(win_->peer->width(), win_->peer->height());
}
void Window::setPosSizePixel(const Point& p, const Size& s) {
    setPosPixel(p);
    setSizePixel(s);
}

void Window::setText(const String& text) {
    if (!win_->peer) return;
    win_->peer->setWindowTitle(gui::toQString(text));
    if (win_->sub) win_->sub->setWindowTitle(gui::toQString(text));
}
String Window::getText() const { return win_->peer ? gui::fromQString(win_->peer->windowTitle()) : String(); }

void Window::toTop() {
    if (!win_->peer) return;
    if (QMdiSubWindow* sub = win_->sub) {
        sub->raise();
        if (sub->mdiArea()) sub->mdiArea()->setActiveSubWindow(sub);
        return;
    }
    win_->peer->raise();
    win_->peer->activateWindow();
}

namespace gui {

void placeInTabOrder(Window& window) {
    auto* self = static_cast<QWidget*>(window.getNativeHandle());
    if (!self) return;
    QWidget* top = self->window();
    // What Tab walks: widgets that take the focus by Tab and pass it to no proxy, in chain order.
    auto reachedByTab = [](const QWidget* w) {
        return (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
    };
    std::vector<QWidget*> inside, others;
    std::size_t before = 0;   // how many of the others come before the window
    bool passedSelf = false;
    for (QWidget* w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain()) {
        if (w == self) passedSelf = true;
        if (!reachedByTab(w)) continue;
        if (w == self || self->isAncestorOf(w)) {
            inside.push_back(w);
        } else {
            others.push_back(w);
            if (!passedSelf) ++before;
        }
    }
    if (inside.empty() || others.empty()) return;
    std::vector<QWidget*> order(others.begin(), others.begin() + static_cast<std::ptrdiff_t>(before));
    order.insert(order.end(), inside.begin(), inside.end());
    order.insert(order.end(), others.begin() + static_cast<std::ptrdiff_t>(before), others.end());
    // setTabOrder(a, b) moves b right after a.  The window's widgets go after the widget before
    // the window's place (those after it then follow them); with nothing before it, every other
    // widget goes behind the window's widgets.
    const std::size_t first = before == 0 ? 1 : before;
    const std::size_t end = before == 0 ? order.size() : before + inside.size();
    for (std::size_t i = first; i < end; ++i) QWidget::setTabOrder(order[i - 1], order[i]);
}

}  // namespace gui

void Window::grabFocus() {
    if (!win_->peer) return;
    win_->peer->window()->activateWindow();
    win_->peer->setFocus(Qt::OtherFocusReason);
}
bool Window::hasFocus() const { return win_->peer && win_->peer->hasFocus(); }
void Window::enableInput(bool on) { if (win_->peer) win_->peer->setEnabled(on); }
bool Window::isInputEnabled() const { return win_->peer && win_->peer->isEnabled(); }
void Window::captureMouse() { if (win_->peer && win_->peer->isVisible()) win_->peer->grabMouse(); }
void Window::releaseMouse() { if (win_->peer) win_->peer->releaseMouse(); }
void Window::setPointer(const Pointer& p) {
    win_->pointer = p;
    if (win_->peer) win_->peer->setCursor(QCursor(gui::detail::pointerShape(p.getId())));
}
const Pointer& Window::getPointer() const { return win_->pointer; }

void Window::setCursor(Cursor* c) {
    if (win_->caret == c) return;
    if (win_->caret) win_->caret->window_ = nullptr;
    win_->caret = c;
    if (c) {
        if (c->window_ && c->window_ != this) c->window_->win_->caret = nullptr;
        c->window_ = this;
    }
    WindowPeer* p = win_->peer;
    if (p) {
        p->restartBlink();
        p->update();
    }
}
Cursor* Window::getCursor() const { return win_->caret; }

Palette Window::setPalette(const Palette& p) {
    Palette old = win_->palette;
    win_->palette = p;
    return old;
}

Point Window::outputToScreenPixel(const Point& p) const {
    if (!win_->peer) return p;
    QPoint g = win_->peer->mapToGlobal(QPoint(p.x, p.y));
    return Point(g.x(), g.y());
}

void* Window::getNativeHandle() const { return win_->peer; }

void Window::setParent(Window* parent) {
    win_->parent = parent;
    if (!win_->peer) return;
    bool visible = win_->peer->isVisible();
    const bool topLevel = !parent || win_->style == WB_FRAME;
    win_->peer->setParent(parent ? parent->win_->peer : nullptr,
                          topLevel ? Qt::WindowFlags(Qt::Window) : Qt::WindowFlags());
    if (visible) win_->peer->show();
}
Window* Window::getParent() const { return win_->parent; }

bool Window::close() {
    if (!win_->peer) return false;
    return gui::detail::frameWidget(*this)->close();
}

uint32_t Window::getStyle() const { return win_->style; }

// ---- Cursor ----

Cursor::~Cursor() {
    if (window_) window_->setCursor(nullptr);
}
void Cursor::repaint() {
    if (window_ && window_->getNativeHandle()) static_cast<QWidget*>(window_->getNativeHandle())->update();
}
void Cursor::setSize(const Size& s) { size_ = s; repaint(); }
void Cursor::setPos(const Point& p) { pos_ = p; repaint(); }
void Cursor::show() { visible_ = true; repaint(); }
void Cursor::hide() { visible_ = false; repaint(); }

// ---- WorkWindow ----

WorkWindow::WorkWindow(Window* parent, uint32_t style) : Window(parent, style) {
    if (style == WB_APP_FRAME) gui::detail::createMdiArea(*this);
}
bool WorkWindow::isMinimized() const {
    return getNativeHandle() && gui::detail::frameWidget(*this)->isMinimized();
}
bool WorkWindow::isMaximized() const {
    return getNativeHandle() && gui::detail::frameWidget(*this)->isMaximized();
}
void WorkWindow::minimize() { if (getNativeHandle()) gui::detail::frameWidget(*this)->showMinimized(); }
void WorkWindow::maximize() { if (getNativeHandle()) gui::detail::frameWidget(*this)->showMaximized(); }
void WorkWindow::setIcon(const Icon& icon) {
    if (!getNativeHandle()) return;
    gui::detail::frameWidget(*this)->setWindowIcon(
        icon.isEmpty() ? QIcon() : QIcon(QPixmap::fromImage(gui::bitmapImage(icon.getImage()))));
}
void WorkWindow::restore() { if (getNativeHandle()) gui::detail::frameWidget(*this)->showNormal(); }

// ---- private helpers shared with the other window facets ----

namespace gui::detail {

QWidget* frameWidget(const Window& w) {
    if (w.win_->sub) return w.win_->sub;
    return w.win_->peer;
}

bool dispatchToPeer(QWidget* peer, const std::function<void(Window&)>& f) {
    auto* p = dynamic_cast<WindowPeer*>(peer);
    if (!p || !p->owner()) return false;
    return p->dispatch([&] { f(*p->owner()); });
}

Window* windowOfPeer(QWidget* peer) {
    auto* p = dynamic_cast<WindowPeer*>(peer);
    return p ? p->owner() : nullptr;
}

bool peerBusy(QWidget* peer) {
    auto* p = dynamic_cast<WindowPeer*>(peer);
    return p && p->busy();
}

}  // namespace gui::detail

namespace gui {

void showBackBuffer(Window& window) {
    window.flushDrawing();
    Window::WinImpl& m = *window.win_;
    WindowPeer* p = m.peer;
    if (!p) return;
    // A repaint from inside the program's paint would run that paint again; the end of that
    // paint shows the buffer.
    if (m.painting || !p->isVisible()) {
        p->blitPending = true;
        p->update();
        return;
    }
    p->repaint();
}

long nativeDcColorCount(void* nativeDc) {
    return nativeDc ? static_cast<OutputDevice*>(nativeDc)->getColorCount() : 16777216;
}

}  // namespace gui

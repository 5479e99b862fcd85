// Windows: back buffer drawing, exclusive-or and inversion restore every pixel, the empty-edge
// value and the 16-bit clamp, input translation, self-deletion inside a handler, scrolling.
#include "platform/gui/Window.h"

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include <QTimer>
#include <QTimerEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/gui_test.h"

namespace {

class Canvas : public WorkWindow {
public:
    Canvas() : WorkWindow(nullptr, WB_FRAME) {
        setSizePixel(Size(200, 120));
        show();
        update();
    }
    void paint(const Rectangle& r) override {
        ++paints;
        erase(r);
    }
    void keyInput(const KeyEvent& e) override { keys.push_back(e); }
    void requestHelp() override { ++helps; }
    void mouseButtonDown(const MouseEvent& e) override { downs.push_back(e); }
    void mouseWheel(const WheelEvent& e) override { wheels.push_back(e); }
    int paints = 0, helps = 0;
    std::vector<KeyEvent> keys;
    std::vector<MouseEvent> downs;
    std::vector<WheelEvent> wheels;
};

QImage buffer(Window& w) { return gui::test::grabBackBuffer(w); }

// A background of a gradient, lines and text to draw over.
void drawBackground(Window& w) {
    for (int x = 0; x < 200; ++x) {
        w.setPen(Pen(Color::fromRGB8(static_cast<uint8_t>(x), static_cast<uint8_t>(255 - x), 90)));
        w.drawLine(Point(x, 0), Point(x, 119));
    }
    w.setPen(Pen(Color(COL_BLACK)));
    w.drawLine(Point(0, 0), Point(199, 119));
    Font f("Times New Roman", Size(0, 20));
    w.setFont(f);
    w.drawText(Point(20, 40), "Kelvo \xE9\x80");
}

TEST(Window, BackBufferHoldsDrawingOutsidePaintEvents) {
    Canvas w;
    w.setPen(Pen(Color::fromRGB8(255, 0, 0)));
    w.drawLine(Point(5, 5), Point(50, 5));
    QImage img = buffer(w);
    ASSERT_EQ(img.size(), QSize(200, 120));
    EXPECT_EQ(img.format(), QImage::Format_RGB32);
    EXPECT_EQ(img.pixel(5, 5), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(50, 5), qRgb(255, 0, 0));
    EXPECT_EQ(img.pixel(5, 6), qRgb(255, 255, 255));
    // The screen shows the same pixels without another paint call into the program.
    int paintsBefore = w.paints;
    QImage shown = gui::test::grabWindow(w);
    EXPECT_EQ(shown.pixel(20, 5), qRgb(255, 0, 0));
    EXPECT_EQ(w.paints, paintsBefore);
    // An invalidated area is painted again by the program at update.
    w.invalidate(Rectangle(0, 0, 60, 10));
    w.update();
    EXPECT_GT(w.paints, paintsBefore);
    EXPECT_EQ(buffer(w).pixel(20, 5), qRgb(255, 255, 255));
}

struct XorCase { const char* name; Color pen; bool useInvert; };

TEST(Window, ExclusiveOrAndInversionTwiceRestoreEveryPixel) {
    const XorCase cases[] = {
        {"black pen", Color(COL_BLACK), false},
        {"coloured pen", Color::fromRGB8(30, 140, 220), false},
        {"inversion", Color(COL_BLACK), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas w;
        drawBackground(w);
        const QImage before = buffer(w);
        auto once = [&] {
            if (c.useInvert) {
                w.invert(Rectangle(10, 10, 150, 90));
                w.invert(Rectangle(Point(3, 3), Size(0, 50)));  // empty: nothing
                return;
            }
            w.setRasterOp(ROP_XOR);
            w.setPen(Pen(c.pen));
            w.setFillInBrush(Brush(Color(COL_BLACK), BRUSH_NULL));
            w.drawRect(Rectangle(10, 10, 150, 90));
            w.drawLine(Point(0, 60), Point(199, 61));
            w.drawPolyLine(Polygon{Point(5, 100), Point(50, 20), Point(120, 110)});
            w.setRasterOp(ROP_OVERPAINT);
        };
        once();
        const QImage middle = buffer(w);
        EXPECT_NE(middle, before) << "the first drawing changed no pixel";
        once();
        const QImage after = buffer(w);
        ASSERT_EQ(after.sizeInBytes(), before.sizeInBytes());
        EXPECT_EQ(0, std::memcmp(after.constBits(), before.constBits(), static_cast<size_t>(before.sizeInBytes())));
    }
}

TEST(Window, ExclusiveOrWithBlackPenShowsOnWhite) {
    Canvas w;
    w.setRasterOp(ROP_XOR);
    w.setPen(Pen(Color(COL_BLACK)));
    w.drawLine(Point(10, 10), Point(100, 10));
    EXPECT_EQ(buffer(w).pixel(50, 10), qRgb(0, 0, 0));
}

TEST(Window, EmptyEdgeDrawsNothingAndLinesClampAt16Bits) {
    Canvas w;
    const QImage blank = buffer(w);
    w.setPen(Pen(Color(COL_BLACK)));
    w.setFillInBrush(Brush(Color(COL_BLACK)));
    w.drawRect(Rectangle(10, 10, RECT_EMPTY, 50));
    w.drawRect(Rectangle(10, 10, 50, RECT_EMPTY));
    w.invert(Rectangle(10, 10, RECT_EMPTY, 50));
    w.erase(Rectangle(0, 0, RECT_EMPTY, RECT_EMPTY));
    EXPECT_EQ(buffer(w), blank);

    Canvas a, b;
    a.setPen(Pen(Color(COL_BLACK)));
    b.setPen(Pen(Color(COL_BLACK)));
    Point far(0, 0);
    far.x = 40000;  // a caller that forgot to clamp
    far.y = 30;
    a.drawLine(Point(0, 30), far);
    b.drawLine(Point(0, 30), Point(32767, 30));
    EXPECT_EQ(buffer(a), buffer(b));
    EXPECT_EQ(buffer(a).pixel(199, 30), qRgb(0, 0, 0));
    Point wrapped;
    wrapped.x = 65536 + 100;  // would wrap to 100 in 16 bits
    wrapped.y = 60;
    a.drawLine(Point(199, 60), wrapped);
    EXPECT_EQ(buffer(a).pixel(150, 60), qRgb(255, 255, 255)) << "the line wrapped around";
}

struct KeyCase { const char* name; int qtKey; Qt::KeyboardModifiers mods; QString text; uint16_t code; uint8_t ch; int function; quint32 keysym = 0; };

TEST(Window, KeyEventsTranslate) {
    const KeyCase cases[] = {
        {"Return", Qt::Key_Return, Qt::NoModifier, "\r", KEY_RETURN, '\r', 0},
        {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier, "\r", KEY_RETURN | KEY_SHIFT, '\r', 0},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, "", KEY_RETURN | KEY_MOD1, 0, 0},
        {"Escape", Qt::Key_Escape, Qt::NoModifier, "\x1b", KEY_ESCAPE, 0x1b, 0},
        {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, "", KEY_TAB | KEY_SHIFT, 0, 0},
        {"Backspace", Qt::Key_Backspace, Qt::NoModifier, "\b", KEY_BACKSPACE, '\b', 0},
        {"Delete", Qt::Key_Delete, Qt::NoModifier, "", KEY_DELETE, 0, 0},
        {"cursor up", Qt::Key_Up, Qt::NoModifier, "", KEY_UP, 0, 0},
        {"page down", Qt::Key_PageDown, Qt::NoModifier, "", KEY_PAGEDOWN, 0, 0},
        {"letter", Qt::Key_A, Qt::NoModifier, "a", KEY_A, 'a', 0},
        {"e acute", Qt::Key_Eacute, Qt::NoModifier, QString(QChar(0xE9)), KEY_OTHER, 0xE9, 0},
        {"euro", Qt::Key_unknown, Qt::NoModifier, QString(QChar(0x20AC)), KEY_OTHER, 0x80, 0},
        {"Ctrl+H", Qt::Key_H, Qt::ControlModifier, "\b", (KEY_A + 7) | KEY_MOD1, 0, 0},
        {"Ctrl+C is Copy", Qt::Key_C, Qt::ControlModifier, "\x03", (KEY_A + 2) | KEY_MOD1, 0, KEYFUNC_COPY},
        {"Ctrl+V is Paste", Qt::Key_V, Qt::ControlModifier, "\x16", (KEY_A + 21) | KEY_MOD1, 0, KEYFUNC_PASTE},
        {"Ctrl+A is Select All", Qt::Key_A, Qt::ControlModifier, "\x01", KEY_A | KEY_MOD1, 0, KEYFUNC_SELECTALL},
        {"F3 is Find Next", Qt::Key_F3, Qt::NoModifier, "", KEY_F1 + 2, 0, KEYFUNC_FINDNEXT},
        {"Shift+F3 is Find Previous", Qt::Key_F3, Qt::ShiftModifier, "", (KEY_F1 + 2) | KEY_SHIFT, 0, KEYFUNC_FINDPREVIOUS},
        {"Ctrl+Plus is Zoom In", Qt::Key_Plus, Qt::ControlModifier, "+", KEY_OTHER | KEY_MOD1, '+', KEYFUNC_ZOOMIN},
        {"Ctrl+Minus is Zoom Out", Qt::Key_Minus, Qt::ControlModifier, "-", KEY_OTHER | KEY_MOD1, '-', KEYFUNC_ZOOMOUT},
        {"Ctrl+L is no standard key", Qt::Key_L, Qt::ControlModifier, "\x0c", (KEY_A + 11) | KEY_MOD1, 0, 0},
        {"Ctrl+Pause is the break key", Qt::Key_Pause, Qt::ControlModifier, "", KEY_BREAK | KEY_MOD1, 0, 0},
        // X11 reports Ctrl+Pause as the Break keysym, which Qt gives no key code.
        {"X11's Ctrl+Break is the break key", 0, Qt::ControlModifier, "", KEY_BREAK | KEY_MOD1, 0, 0, 0xff6b},
        // The common keys that the desktop's table may lack (the offscreen platform has no Save
        // As key); Ctrl++ is typed with Shift on most layouts, Ctrl+= is the same key without it.
        {"Ctrl+Shift+S is Save As", Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "\x13", (KEY_A + 18) | KEY_MOD1 | KEY_SHIFT, 0, KEYFUNC_SAVEAS},
        {"Ctrl+Y is Redo", Qt::Key_Y, Qt::ControlModifier, "\x19", (KEY_A + 24) | KEY_MOD1, 0, KEYFUNC_REDO},
        {"Ctrl+Shift+Z is Redo", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, "\x1a", (KEY_A + 25) | KEY_MOD1 | KEY_SHIFT, 0, KEYFUNC_REDO},
        {"Ctrl+Shift++ is Zoom In", Qt::Key_Plus, Qt::ControlModifier | Qt::ShiftModifier, "+", KEY_OTHER | KEY_MOD1 | KEY_SHIFT, '+', KEYFUNC_ZOOMIN},
        {"Ctrl+= is Zoom In", Qt::Key_Equal, Qt::ControlModifier, "=", KEY_OTHER | KEY_MOD1, '=', KEYFUNC_ZOOMIN},
        {"keypad Ctrl++ is Zoom In", Qt::Key_Plus, Qt::ControlModifier | Qt::KeypadModifier, "+", KEY_OTHER | KEY_MOD1, '+', KEYFUNC_ZOOMIN},
        {"Ctrl+Alt+S is no standard key", Qt::Key_S, Qt::ControlModifier | Qt::AltModifier, "", (KEY_A + 18) | KEY_MOD1 | KEY_MOD2, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Canvas w;
        QKeyEvent ev(QEvent::KeyPress, c.qtKey, c.mods, 0, c.keysym, 0, c.text);
        QApplication::sendEvent(static_cast<QWidget*>(w.getNativeHandle()), &ev);
        ASSERT_EQ(w.keys.size(), 1u);
        EXPECT_EQ(w.keys[0].getKeyCode(), c.code);
        EXPECT_EQ(w.keys[0].getCharCode(), c.ch);
        EXPECT_EQ(w.keys[0].getFunction(), c.function);
        EXPECT_FALSE(w.keys[0].isRepeat());
    }
    gui::breakKeyPressed();   // the Ctrl+Pause row pressed the break key: not for later tests
    Canvas w;
    QKeyEvent f1(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier);
    QApplication::sendEvent(static_cast<QWidget*>(w.getNativeHandle()), &f1);
    EXPECT_EQ(w.helps, 1);
    EXPECT_TRUE(w.keys.empty());
    QKeyEvent rep(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(static_cast<QWidget*>(w.getNativeHandle()), &rep);
    ASSERT_EQ(w.keys.size(), 1u);
    EXPECT_TRUE(w.keys[0].isRepeat());
}

// A wheel's notch and a touchpad's smooth scrolling reach the window as the turn in eighths of a
// degree with the desktop's lines per notch and the modifiers; a window without a handler of its
// own hands the turn to its parent.
TEST(Window, WheelTurnsReachTheWindowUnderThePointerOrItsParent) {
    Canvas w;
    auto turn = [](QWidget* target, QPoint by, Qt::KeyboardModifiers mods) {
        QWheelEvent ev(QPointF(20, 30), QPointF(20, 30), QPoint(), by, Qt::NoButton, mods, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &ev);
    };
    turn(static_cast<QWidget*>(w.getNativeHandle()), QPoint(0, -120), Qt::NoModifier);
    turn(static_cast<QWidget*>(w.getNativeHandle()), QPoint(0, 15), Qt::ControlModifier);
    Window child(&w, 0);
    child.setPosSizePixel(Point(0, 0), Size(50, 50));
    child.show();
    turn(static_cast<QWidget*>(child.getNativeHandle()), QPoint(-40, 0), Qt::NoModifier);
    ASSERT_EQ(w.wheels.size(), 3u);
    EXPECT_EQ(w.wheels[0].getDeltaY(), -120);
    EXPECT_EQ(w.wheels[0].getLinesPerNotch(), QApplication::wheelScrollLines());
    EXPECT_EQ(w.wheels[0].getPosPixel().x, 20);
    EXPECT_EQ(w.wheels[0].getPosPixel().y, 30);
    EXPECT_FALSE(w.wheels[0].isMod1());
    EXPECT_EQ(w.wheels[1].getDeltaY(), 15);
    EXPECT_TRUE(w.wheels[1].isMod1());
    EXPECT_EQ(w.wheels[2].getDeltaX(), -40);
    EXPECT_EQ(w.wheels[2].getDeltaY(), 0);
}

void press(Window& w, QPoint at, Qt::MouseButton b, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QMouseEvent ev(QEvent::MouseButtonPress, QPointF(at), QPointF(at), b, b, mods);
    QApplication::sendEvent(static_cast<QWidget*>(w.getNativeHandle()), &ev);
}

TEST(Window, MouseClicksAreCountedByTheLayer) {
    Canvas w;
    press(w, QPoint(10, 10), Qt::LeftButton);
    press(w, QPoint(11, 10), Qt::LeftButton);
    press(w, QPoint(11, 11), Qt::LeftButton);
    press(w, QPoint(100, 100), Qt::LeftButton);  // far away: a new single click
    press(w, QPoint(100, 100), Qt::RightButton, Qt::ShiftModifier);
    ASSERT_EQ(w.downs.size(), 5u);
    EXPECT_EQ(w.downs[0].getClicks(), 1);
    EXPECT_EQ(w.downs[1].getClicks(), 2);
    EXPECT_EQ(w.downs[2].getClicks(), 3);
    EXPECT_EQ(w.downs[3].getClicks(), 1);
    EXPECT_EQ(w.downs[4].getClicks(), 1);
    EXPECT_EQ(w.downs[0].getButtons(), MOUSE_LEFT);
    EXPECT_EQ(w.downs[4].getButtons(), MOUSE_RIGHT);
    EXPECT_EQ(w.downs[4].getModifier(), KEY_SHIFT);
    EXPECT_EQ(w.downs[2].getPosPixel(), Point(11, 11));
}

// Deletes itself in its own button-down handler, as a dismissed pop-up does.
class SelfDeleting : public Window {
public:
    explicit SelfDeleting(bool* flag) : Window(nullptr, WB_FRAME), deleted_(flag) { setSizePixel(Size(50, 50)); show(); }
    ~SelfDeleting() override { *deleted_ = true; }
    void mouseButtonDown(const MouseEvent&) override {
        drawLine(Point(0, 0), Point(10, 10));
        delete this;
    }
    void loseFocus() override { ADD_FAILURE() << "event reached a destroyed window"; }

private:
    bool* deleted_;
};

TEST(Window, WindowDeletedInItsOwnHandlerIsNotTouchedAgain) {
    bool deleted = false;
    auto* w = new SelfDeleting(&deleted);
    QWidget* peer = static_cast<QWidget*>(w->getNativeHandle());
    QMouseEvent ev(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(peer, &ev);
    EXPECT_TRUE(deleted);
    // The peer goes after the handler returned; pumping deletes it without touching the window.
    Application::reschedule();
    Application::reschedule();
}

TEST(Window, ChildPeerDeletedWithItsParentLeavesTheChildWindowUsable) {
    auto* parent = new Canvas;
    Window child(parent, WB_BAR);
    child.setSizePixel(Size(20, 20));
    delete parent;
    EXPECT_EQ(child.getNativeHandle(), nullptr);
    child.show();
    child.invalidate();
    child.update();
    child.drawLine(Point(0, 0), Point(5, 5));
    EXPECT_EQ(child.getSizePixel(), Size());
}

TEST(Window, ScrollMovesPixelsAndInvalidatesTheStrip) {
    Canvas w;
    w.setPen(Pen(Color(COL_BLACK)));
    w.drawLine(Point(0, 50), Point(199, 50));
    int paints = w.paints;
    w.scroll(0, -20);
    QImage img = buffer(w);  // update runs the program's paint for the exposed strip
    EXPECT_EQ(img.pixel(100, 30), qRgb(0, 0, 0));
    EXPECT_EQ(img.pixel(100, 50), qRgb(255, 255, 255));
    EXPECT_GT(w.paints, paints);
}

// Scrolls made before the next paint move the pixels when the buffer is next used, once for
// the scrolls of one area: the buffer then shows what moving at each scroll would have shown,
// except where a scroll uncovered pixels, and exactly those are painted.  The model below moves
// the pixels at each step; a fill between scrolls lands where the scrolls before it put the
// pixels.
class MarkingPaint : public Canvas {
public:
    void paint(const Rectangle& r) override {
        const QRect q(QPoint(r.left, r.top), QPoint(r.right, r.bottom));
        painted += q;
        ++paints;
        const Brush background = getBackgroundBrush();
        setBackgroundBrush(Brush(Color::fromRGB8(255, 0, 255)));
        erase(r);
        setBackgroundBrush(background);
    }
    QRegion painted;
};

struct ScrollModel {
    QImage image;
    QRegion pending;
    void scroll(int dx, int dy, QRect area) {
        area &= image.rect();
        const QImage before = image.copy();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (area.contains(x - dx, y - dy)) image.setPixel(x, y, before.pixel(x - dx, y - dy));
        const QRegion inside = pending.intersected(area).translated(dx, dy).intersected(area);
        pending = pending.subtracted(QRegion(area)).united(inside).united(QRegion(area).subtracted(area.translated(dx, dy)));
    }
};

TEST(Window, ScrollsBeforeTheNextPaintMoveThePixelsOnce) {
    struct Op {
        int dx, dy;
        QRect area;   // empty: the whole output; with dx = dy = 0 a rectangle filled instead
    };
    const QRect whole;
    const QRect band(0, 40, 200, 80);
    struct Row {
        const char* name;
        std::vector<Op> ops;
    } rows[] = {
        {"two moves of one area add up", {{0, -10, whole}, {0, -15, whole}}},
        {"moves that cancel", {{0, -30, whole}, {0, 30, whole}}},
        {"across and down", {{-7, 0, whole}, {0, 9, whole}, {3, -4, whole}}},
        {"a band, then the whole", {{0, 12, band}, {0, -5, whole}}},
        {"a fill between moves", {{0, -10, whole}, {0, 0, QRect(20, 60, 50, 30)}, {-7, 0, whole}}},
        {"beyond the area and back", {{0, -200, whole}, {0, 150, whole}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MarkingPaint w;
        drawBackground(w);
        ScrollModel model{buffer(w), QRegion()};
        w.painted = QRegion();
        const int paints = w.paints;
        for (const Op& op : row.ops) {
            if (op.dx == 0 && op.dy == 0) {
                const Brush background = w.getBackgroundBrush();
                w.setBackgroundBrush(Brush(Color::fromRGB8(0, 0, 200)));
                w.erase(Rectangle(op.area.left(), op.area.top(), op.area.right(), op.area.bottom()));
                w.setBackgroundBrush(background);
                QPainter(&model.image).fillRect(op.area, QColor(0, 0, 200));
                continue;
            }
            const Rectangle area = op.area.isEmpty() ? Rectangle()
                                                     : Rectangle(op.area.left(), op.area.top(), op.area.right(), op.area.bottom());
            w.scroll(op.dx, op.dy, area);
            model.scroll(op.dx, op.dy, op.area.isEmpty() ? QRect(0, 0, 200, 120) : op.area);
        }
        EXPECT_EQ(w.paints, paints) << "painted before the next paint";
        const QImage img = buffer(w);
        EXPECT_EQ(w.painted, model.pending);
        int wrong = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (!model.pending.contains(QPoint(x, y)) && img.pixel(x, y) != model.image.pixel(x, y)) ++wrong;
        EXPECT_EQ(wrong, 0);
    }
}

// Paints nothing itself: the buffer shows what the layer filled it with.
class Unpainted : public WorkWindow {
public:
    Unpainted() : WorkWindow(nullptr, WB_FRAME) {}
    void paint(const Rectangle& r) override { painted += QRect(QPoint(r.left, r.top), QPoint(r.right, r.bottom)); }
    QRegion painted;
};

TEST(Window, ResizesBeforeTheFirstPaintLeaveOneBufferOfTheLastSizeToPaintWhole) {
    for (bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "shown" : "hidden");
        Unpainted w;
        if (shown) w.show();
        for (Size s : {Size(8, 4), Size(300, 40), Size(60, 200), Size(120, 90)}) {
            w.setSizePixel(s);
            EXPECT_EQ(w.getOutputSizePixel(), s);
        }
        // The background chosen before the first paint fills the buffer.
        w.setBackgroundBrush(Brush(Color::fromRGB8(10, 20, 30)));
        w.scroll(0, -10);   // nothing drawn yet: nothing moves, everything stays to paint
        QImage img = buffer(w);
        ASSERT_EQ(img.size(), QSize(120, 90));
        EXPECT_EQ(w.painted, QRegion(0, 0, 120, 90));
        EXPECT_EQ(img.pixel(0, 0), qRgb(10, 20, 30));
        EXPECT_EQ(img.pixel(119, 89), qRgb(10, 20, 30));
        // Drawing outside a paint reaches the far corner of the last size.
        w.setPen(Pen(Color::fromRGB8(255, 0, 0)));
        w.drawLine(Point(100, 89), Point(119, 89));
        EXPECT_EQ(buffer(w).pixel(119, 89), qRgb(255, 0, 0));
        // A later resize starts over at the new size, all of it to paint again.
        w.painted = QRegion();
        w.setSizePixel(Size(50, 30));
        EXPECT_EQ(w.getOutputSizePixel(), Size(50, 30));
        ASSERT_EQ(buffer(w).size(), QSize(50, 30));
        EXPECT_EQ(w.painted, QRegion(0, 0, 50, 30));
    }
}

// Gives the window the focus; the activation it needs arrives as an event.
void focus(Window& w) {
    w.grabFocus();
    constexpr int kPasses = 100;
    for (int i = 0; i < kPasses && !w.hasFocus(); ++i) QCoreApplication::processEvents();
}
// A shown caret of 2 x 16 at (30, 30) in the window, which gets the focus.
void placeCaret(Window& w, Cursor& caret) {
    caret.setPos(Point(30, 30));
    caret.setSize(Size(2, 16));
    w.setCursor(&caret);
    caret.show();
    focus(w);
}

TEST(Window, TextCaretIsDrawnOverTheBufferNeverIntoIt) {
    Canvas w;
    Cursor caret;
    placeCaret(w, caret);
    QImage back = buffer(w);
    EXPECT_EQ(back.pixel(30, 35), qRgb(255, 255, 255));
    EXPECT_EQ(w.getCursor(), &caret);
}

// The caret's blink timer (the peer's one timer) and one of its ticks, delivered as the timer's
// own event so that no test waits for it.
QTimer* blinkTimer(Window& w) {
    const QList<QTimer*> timers = static_cast<QWidget*>(w.getNativeHandle())->findChildren<QTimer*>();
    return timers.size() == 1 ? timers.front() : nullptr;
}
void tick(QTimer* t) {
    QTimerEvent e(t->timerId());
    QCoreApplication::sendEvent(t, &e);
}
// True when the window on screen shows the caret at (30, 30) (black over the white buffer).
bool caretShown(Window& w) {
    return static_cast<QWidget*>(w.getNativeHandle())->grab().toImage().pixel(30, 35) == qRgb(0, 0, 0);
}

// The caret blinks only in the focused window and only for a while after the last input: then
// it stays shown and nothing ticks until a key, a click or the focus starts it again; its ticks
// do not wake the idle handlers.
TEST(Window, CaretBlinkStopsShownAfterItsTimeoutAndWhenTheFocusGoes) {
    Canvas w;
    Cursor caret;
    placeCaret(w, caret);
    auto* peer = static_cast<QWidget*>(w.getNativeHandle());
    ASSERT_TRUE(w.hasFocus());
    QTimer* blink = blinkTimer(w);
    ASSERT_NE(blink, nullptr);
    ASSERT_TRUE(blink->isActive());
    EXPECT_TRUE(caretShown(w));
    tick(blink);
    EXPECT_FALSE(caretShown(w));
    tick(blink);
    EXPECT_TRUE(caretShown(w));

    // A key press shows the caret and starts the blink afresh; then it runs out, caret shown.
    tick(blink);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QCoreApplication::sendEvent(peer, &key);
    EXPECT_TRUE(caretShown(w));
    int ticks = 0;
    constexpr int kManyTicks = 1000;
    while (blink->isActive() && ticks < kManyTicks) {
        tick(blink);
        ++ticks;
    }
    EXPECT_FALSE(blink->isActive()) << "the caret blinks on without input";
    EXPECT_GT(ticks, 2);
    EXPECT_TRUE(caretShown(w));

    // A click starts it again; the focus going stops it.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), peer->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(peer, &press);
    EXPECT_TRUE(blink->isActive());
    tick(blink);
    peer->clearFocus();
    EXPECT_FALSE(blink->isActive());
    focus(w);
    EXPECT_TRUE(blink->isActive());
    EXPECT_TRUE(caretShown(w));

    // An idle handler that ran once does not run again for the blink's ticks alone.
    int runs = 0;
    QEventLoop loop;
    uint64_t h = Application::insertIdleHandler(Link([&](void*) {
        ++runs;
        loop.quit();
        return 0L;
    }), 1);
    loop.exec();
    ASSERT_EQ(runs, 1);
    tick(blink);
    tick(blink);
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_EQ(runs, 1) << "the caret's blink woke the idle handlers";
    Application::removeIdleHandler(h);
    w.setCursor(nullptr);
}

TEST(Window, TextAndPaletteAndPointer) {
    Canvas w;
    w.setText("Caf\xE9 \x80");
    EXPECT_EQ(w.getText(), String("Caf\xE9 \x80"));
    EXPECT_EQ(static_cast<QWidget*>(w.getNativeHandle())->windowTitle(), QString::fromUtf8("Café €"));
    Palette p;
    p.colors.push_back(Color(COL_WINDOWTEXT));
    EXPECT_TRUE(w.setPalette(p).colors.empty());
    EXPECT_EQ(w.setPalette(Palette()), p);
    w.setPointer(Pointer(1006));
    EXPECT_EQ(static_cast<QWidget*>(w.getNativeHandle())->cursor().shape(), Qt::PointingHandCursor);
}

// Under a parent, a frame is a top-level window of its own; other styles are parts of the parent.
TEST(Window, FramesUnderAParentAreTopLevelWindows) {
    struct Case {
        uint32_t style;
        bool topLevel;
    };
    const Case cases[] = {{WB_FRAME, true}, {WB_SCROLLED_DOC, false}, {WB_BAR, false}, {WB_POPUP_FRAME, false}};
    Window parent(nullptr, WB_FRAME);
    for (const Case& c : cases) {
        Window w(&parent, c.style);
        auto* peer = static_cast<QWidget*>(w.getNativeHandle());
        EXPECT_EQ(peer->isWindow(), c.topLevel) << c.style;
        EXPECT_EQ(peer->parentWidget(), static_cast<QWidget*>(parent.getNativeHandle())) << c.style;
        Window other(nullptr, WB_FRAME);
        w.setParent(&other);
        EXPECT_EQ(peer->isWindow(), c.topLevel) << c.style << " moved to another parent";
        w.setParent(nullptr);
        EXPECT_TRUE(peer->isWindow()) << c.style << " without a parent";
    }
}

}  // namespace

// ---- the Tab order of a window's widgets made late ------------------------------------------------

namespace {

// The names of the widgets Tab reaches in a top window, in the focus chain's order.
std::vector<std::string> tabOrder(QWidget* top) {
    std::vector<std::string> names;
    for (QWidget* w = top->nextInFocusChain(); w != top; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) names.push_back(w->objectName().toStdString());
    return names;
}

QWidget* field(Window& parent, const char* name) {
    auto* f = new QLineEdit(static_cast<QWidget*>(parent.getNativeHandle()));
    f->setObjectName(name);
    return f;
}

}  // namespace

// Three child windows made in turn, the first and the last with their fields as the case says;
// the middle window's fields are made last of all.  placeInTabOrder gives them the middle
// window's place, as if made with it, whichever neighbours have fields.
TEST(Window, AWindowsLateWidgetsTakeItsPlaceInTheTabOrder) {
    struct Case {
        const char* name;
        int before, after;   // fields of the windows before and after the middle one; -1: no window before
    };
    const Case cases[] = {{"between", 2, 1},       {"nothing before", 0, 2}, {"nothing after", 2, 0},
                          {"alone", 0, 0},         {"no window before", -1, 2}};
    for (const Case& c : cases) {
        WorkWindow top(nullptr, WB_FRAME);
        auto named = [](Window& w, const char* name) {
            static_cast<QWidget*>(w.getNativeHandle())->setObjectName(name);
            return std::string(name);
        };
        std::vector<std::string> expected;
        std::unique_ptr<Window> first;
        if (c.before >= 0) {
            first = std::make_unique<Window>(&top, 0);
            expected.push_back(named(*first, "first"));
        }
        for (int i = 0; i < c.before; ++i) expected.push_back(field(*first, ("b" + std::to_string(i)).c_str())->objectName().toStdString());
        Window middle(&top, 0);
        expected.push_back(named(middle, "middle"));
        expected.push_back("m0");
        expected.push_back("m1");
        Window last(&top, 0);
        expected.push_back(named(last, "last"));
        for (int i = 0; i < c.after; ++i) expected.push_back(field(last, ("a" + std::to_string(i)).c_str())->objectName().toStdString());
        field(middle, "m0");
        field(middle, "m1");
        gui::placeInTabOrder(middle);
        EXPECT_EQ(tabOrder(static_cast<QWidget*>(top.getNativeHandle())), expected) << c.name;
        // Placing again changes nothing.
        gui::placeInTabOrder(middle);
        EXPECT_EQ(tabOrder(static_cast<QWidget*>(top.getNativeHandle())), expected) << c.name;
    }
}

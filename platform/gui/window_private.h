#pragma once
// The private state of a Window, shared by the files that build the window facets (Window.cpp,
// Window_mdi.cpp).  Not for the program.
//
// Frames: a window normally is its peer widget.  An MDI document frame's peer sits inside a
// QMdiSubWindow of the application window's QMdiArea; position, visibility, title, window
// state and the close request then act on that sub-window (frameWidget), while sizes and the
// back buffer stay the peer's output area.

#include <QImage>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QRegion>
#include <Qt>

#include "platform/gui/Window.h"

class QMdiArea;
class QMdiSubWindow;
class QMenuBar;
class QWidget;
class WindowPeer;

struct Window::WinImpl {
    WindowPeer* peer = nullptr;
    Window* parent = nullptr;
    uint32_t style = 0;
    // The back buffer is made at the first paint or drawing after a resize, at bufferSize,
    // filled with the background: a window resized several times before it first paints (or
    // never shown) fills no pixels for the sizes it passed through.
    QImage buffer;
    QSize bufferSize;
    QRegion pending;   // invalidated, waiting for the program's paint
    // A pixel move that scroll recorded and the buffer has not had yet (moveArea empty: none):
    // the pixels of moveArea move by (moveX, moveY) the next time the buffer is drawn into,
    // painted or shown, so that many scrolls between two paints move the pixels once.
    // `pending` is already in the moved coordinates.
    QRect moveArea;
    long long moveX = 0, moveY = 0;
    bool painting = false;
    Pointer pointer;
    Cursor* caret = nullptr;
    Palette palette;
    // Application frame (style WB_APP_FRAME): the area holding the document frames, placed
    // between the bars whose heights the frame reports (setClientInsets).
    QPointer<QMdiArea> mdiArea;
    long insetTop = 0, insetBottom = 0;
    // Application frame: the menu bar across the top (setAppMenuBar), above the insets.
    QPointer<QMenuBar> menuBar;
    QPointer<QObject> menuFollower;   // keeps the bar showing the menu's items as they change
    // MDI document frame: the sub-window holding the peer.
    QPointer<QMdiSubWindow> sub;
};

class QKeyEvent;
class KeyEvent;

namespace gui::detail {
// The program's key event of a Qt key press (Backtab is Shift+Tab; control characters of
// Ctrl+letter travel as the key code alone).
KeyEvent keyEventOf(QKeyEvent* e);

// The desktop's key sequences of a key function (KEYFUNC_*, input_events.h; none for another
// number), followed by the common keys of the function that the desktop leaves free.
QList<QKeySequence> keysOfFunction(int keyFunction);

// Whether a key press is the break key: Pause, Cancel, or X11's Break (Ctrl+Pause on PC
// keyboards), which Qt reports with no key code.
bool isBreakKey(const QKeyEvent* e);

// The Qt shape of a pointer id (Pointer, Window.h); unknown ids give the arrow.
Qt::CursorShape pointerShape(int id);

// The widget that stands for the window on screen: the MDI sub-window, or the peer.
QWidget* frameWidget(const Window& w);
// Runs a handler of the window behind a peer through the peer's guards (Window.h); false when
// the widget is no live peer or the window went away during the call.
bool dispatchToPeer(QWidget* peer, const std::function<void(Window&)>& f);
// The window behind a peer widget, or null.
Window* windowOfPeer(QWidget* peer);
// True while a handler on the peer runs (the peer must then be deleted later).
bool peerBusy(QWidget* peer);
// Places the MDI area of an application frame (after a resize or new insets).
void layoutMdiArea(Window& frame);
// Makes the area of an application frame.
void createMdiArea(Window& frame);
// Takes a document frame out of its area at the start of its window's destructor.
void releaseMdiFrame(Window& w);
// A menu closed: once the events of its closing are handled, when no other menu has opened
// and the keyboard focus is nowhere or on the frame's menu bar (a menu closed with Escape
// leaves the bar waiting for keys), the focus goes back into the active document frame, so
// that typing, arrows, Escape and Pause reach the document again.
void returnFocusAfterMenu();
// Marks a timer whose ticks only redraw (the caret's blink): the loop does not count them as
// the program's activity, so idle handlers do not run after them (Application.h).
void markDisplayTimer(QObject* timer);
bool isDisplayTimer(const QObject* object);

}  // namespace gui::detail

// What the main frame's parts see of it (rules in KFrameParts.h).
#include "app/KFrameParts.h"

#include "app/KDocWindow.h"
#include "app/KWindowFrameCalls.h"
#include "platform/gui/Application.h"

// The keyboard focus goes back to the active worksheet window (the application window without
// one) when a menu command, a tool-bar button or a context-bar control has ended: the menu or
// button had it, and without a window manager nothing else gives it back, so keys were lost
// until the next click into the worksheet.
void KFrameParts::focusApplicationWindow() {
    if (KDocWindow* w = KWindowFrameCalls::activeWindow()) w->grabFocus();
    else if (WorkWindow* w = Application::getAppWindow()) w->grabFocus();
}

#pragma once
// The desktop's standard keys of the menu commands (Ctrl+N New, Ctrl+C Copy, F1 help, ...): one
// table from key function (KEYFUNC_*, platform/gui/base/input_events.h) to the command it runs,
// which both the menus (the key shown beside the item) and the key path (the command run) read.
//
// Keys travel as key events to the focused window.  The worksheet window answers its own keys
// first (Ctrl+Return split, Ctrl+L redraw, Ctrl+H delete backward, Ctrl+Home/End, Escape...;
// none of them is a standard key of a menu command) and hands keys with a function to
// runMenuKey; the main frame does the same with keys that reach it while no worksheet has the
// keyboard.  Zoom In and Zoom Out step through the Zoom Factor items; Find Next and Find
// Previous search again for the Find dialog's text (the dialog opens while it has none).

#include "document/tree/CommandId.h"

class KFrameParts;
class Menu;

// The command of a key function, None for an unknown function and for Zoom In and Zoom Out,
// which run no one command.
CommandId commandOfKeyFunction(int keyFunction);

// Shows each command's standard key beside its item in the menu and its sub-menus.
void showMenuKeys(Menu& menu);

// Runs the command of a key function as the menu item would; false when the function has none
// or the command did nothing.
bool runMenuKey(KFrameParts& frame, int keyFunction);

#pragma once
// KContextBarHost: what a context bar (KContextBar.h) asks of the frame that holds it: the
// window the bars stand in, the frame's tool-box handlers on a bar's tool box, what the
// controls give (a style, a font, a size, a button, the 3-D angles, an edited field, a passed
// key, a frame command, a standard key), the command states brought up to date, a status text,
// the font of the text bar's font box and the keyboard focus given back.  The frame's
// context-bar part (KFrameContextBars.h) implements it: the bars know neither the main frame
// nor the program.
//
// Owns nothing.  The host makes the bars and outlives them.

#include "document/tree/CommandId.h"

class Font;
class KeyEvent;
class ToolBox;
class Window;

class KContextBarHost {
public:
    // The window the bars are children of (the main frame).
    virtual Window* barParent() = 0;
    // Installs the frame's four tool-box handlers on a bar's tool box.
    virtual void adoptToolBox(ToolBox& box) = 0;

    // What a control gives, run as the frame's command (KFrameContextBars.h says what each
    // runs and where the focus goes afterwards).
    virtual void styleChosen(bool paragraphStyle, const char* styleName) = 0;
    virtual void fontChosen(const char* fontName) = 0;
    virtual void sizeChosen(int size) = 0;
    virtual void button(CommandId commandId) = 0;
    virtual void anglesEntered(int& theta, int& phi, bool giveFocusBack) = 0;
    virtual void fieldChanged(const char* text) = 0;
    virtual void keyPassed(const KeyEvent& e) = 0;
    // The frame command, as its menu item runs it.
    virtual void runCommand(CommandId commandId) = 0;
    // The command of a standard key (a key function, KMenuKeys.h), as its menu item runs it.
    virtual void runMenuKey(int keyFunction) = 0;

    // Every tracked command's menu item and tool-box button brought up to date.
    virtual void refreshCommandStates() = 0;
    // The frame's status line shows the text.
    virtual void showStatus(const char* text) = 0;
    // The font the text bar's font box shows its names in: the program's Japanese interface
    // font while the program runs in Japanese, else null (the box keeps its own).
    virtual const Font* fontBoxFont() = 0;
    // The keyboard focus goes back to the active worksheet window (without one, to the
    // application window).
    virtual void returnFocus() = 0;

protected:
    ~KContextBarHost() = default;
};

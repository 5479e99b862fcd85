#pragma once
// KFindDialog: the program's one modeless Find dialog, built from dialog resource 8007 "Find"
// (wkelvo.res): the fixed text 1 "Fi~nd Text:", the edit 1 with the text to find, the buttons
// "~Find Next" (push button 1), "Find ~Previous" (push button 2) and Cancel 1.
//
// Find Next sends the command 2508 and Find Previous 2509, each with the edit's text (cp1252,
// valid for the call), through the sender its owner gave it (the program sends them to the
// main frame, which hands them to the active worksheet window).  Cancel only hides the
// dialog: the same dialog, with its last text, comes back on the next Find.
//
// Ownership: the application object keeps the dialog (KWorksheetApp::findDialog) from its
// first use to shut-down; the worksheet window's Find command builds it once.

#include <functional>
#include <string>
#include <string_view>

#include "document/tree/CommandId.h"
#include "platform/gui/Dialog.h"

class Window;

class KFindDialog : public ModelessDialog {
public:
    static constexpr int kResourceId = 8007;

    using Sender = std::function<void(CommandId command, std::string_view text)>;

    KFindDialog(Window* parent, Sender sender);
    ~KFindDialog() override;

    // Enables Find Next and gives the edit the focus (before each show).
    void prepare();
    // The text to find, as typed.
    std::string text() const;
    // The buttons, as a click runs them.
    void findNext() { next_.click(); }
    void findPrevious() { previous_.click(); }
    void cancel() { cancel_.click(); }

private:
    void send(CommandId command);

    FixedText label_;
    Edit edit_;
    PushButton next_;
    PushButton previous_;
    CancelButton cancel_;
    Sender send_;
};

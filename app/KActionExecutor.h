#pragma once
// KActionExecutor: the editing-action executor of one worksheet window, which owns it.  Every
// change the window makes to its document runs through executeAction: the common frame (guard,
// undo group, caret and selection, placeholder, modified flag, the kernel's STOP) around the
// table of what each action does.  The executor holds no state of its own but the window's
// reference; it reaches the document, caret and selection through the window.

#include "document/tree/EditCommand.h"
#include "util/KString.h"

class KWorksheetWindow;

// The name of an editing action, as its undo step shows it.
KString undo_action_name(EditAction action);

class KActionExecutor {
public:
    explicit KActionExecutor(KWorksheetWindow& window) : window_(window) {}
    KActionExecutor(const KActionExecutor&) = delete;
    KActionExecutor& operator=(const KActionExecutor&) = delete;

    // Runs one editing action; true when it did something.
    bool executeAction(const EditCommand& command);

private:
    bool runAction(const EditCommand& command);
    bool markedPath(const EditCommand& command);
    bool caretPath(const EditCommand& command);
    void afterAction(EditAction action);

    KWorksheetWindow& window_;
};

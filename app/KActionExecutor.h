#pragma once
// KActionExecutor: the editing-action executor of one worksheet window.  Every change the window
// makes to its document runs through executeAction: the common frame (guard, undo group, caret
// and selection, placeholder, modified flag, the kernel's STOP) around the table of what each
// action does (KActionExecutor.cpp describes the frame step by step).
//
// Invariants: the frame leaves the caret's hide count and busy flag as it found them, closes
// every undo group it opened, lets no error escape, and never destroys the window (a close the
// kernel's STOP asks for is posted to the window).
//
// Ownership: the window owns its executor, which lives exactly as long as the window and holds
// nothing but the window's reference (as its Host, which adds the executor's own questions to the
// parts' shared KWindowHost); it reaches the document, caret and selection and the window's other
// parts through it.  It leaves out keys and mouse (the window's), menu commands, the insert
// operations (KInsertCommands) and undo, redo and execute (the window's command part's, which the
// table calls).

#include "app/KWindowHost.h"
#include "document/tree/EditCommand.h"
#include "util/KString.h"

class KEditorPart;
class KWindowMouse;

// The name of an editing action, as its undo step shows it.
KString undo_action_name(EditAction action);

class KActionExecutor {
public:
    // What the executor asks of its window beyond what every part asks (KWindowHost): the
    // editor part, the rules of what may run, and the mouse part the table of actions calls.
    class Host : public virtual KWindowHost {
    public:
        // The editor part (null while the window has none).
        virtual KEditorPart* editorPart() const = 0;
        // A computation runs: no action starts.
        virtual bool computing() const = 0;
        // False for a window showing a single plot, which takes only the plot's actions.
        virtual bool showsWorksheet() const = 0;
        virtual KWindowMouse& mouse() = 0;

    protected:
        ~Host() = default;
    };

    explicit KActionExecutor(Host& window) : window_(window) {}
    KActionExecutor(const KActionExecutor&) = delete;
    KActionExecutor& operator=(const KActionExecutor&) = delete;

    // Runs one editing action; true when it did something.
    bool executeAction(const EditCommand& command);
    // Test hook: an error raised by the next action's operation (0: none; 1 out of memory,
    // 2 an ordinary raise).
    static int injectedActionError;

private:
    bool runAction(const EditCommand& command);
    bool markedPath(const EditCommand& command);
    bool caretPath(const EditCommand& command);
    void afterAction(EditAction action);

    Host& window_;
    // Set by Insert Math Object: once the caret has arrived at the new element (which shows its
    // own bar), the keyboard caret moves into the input bar's field.
    bool editInBarAfter_ = false;
};

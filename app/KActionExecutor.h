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
// A Return or Execute given while only the worksheet's start-up statement computes is held, not
// refused: the user has not started anything yet, and an early key (a Return typed as soon as the
// window shows, before the kernel has started) would otherwise be lost.  Held actions run one at
// a time, in the order given, each once the window and its document are idle again, so that the
// caret and the results are as if the user had waited for each.
//
// Ownership: the window owns its executor, which lives exactly as long as the window and holds
// the window's reference (as its Host, which adds the executor's own questions to the parts'
// shared KWindowHost), the held actions and the zero-delay timer that runs them (made on first
// use); it reaches the document, caret and selection and the window's other parts through it.  It leaves out keys and mouse (the window's), menu commands, the insert
// operations (KInsertCommands) and undo, redo and execute (the window's command part's, which the
// table calls).

#include <deque>
#include <memory>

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

    explicit KActionExecutor(Host& window);
    ~KActionExecutor();
    KActionExecutor(const KActionExecutor&) = delete;
    KActionExecutor& operator=(const KActionExecutor&) = delete;

    // Runs one editing action; true when it did something (or held it, see above).
    bool executeAction(const EditCommand& command);
    // The window's computing state is off: the next held action runs from the event loop.
    void computingEnded();
    // Test hook: an error raised by the next action's operation (0: none; 1 out of memory,
    // 2 an ordinary raise).
    static int injectedActionError;

private:
    class HeldTimer;

    // Runs the first held action when the window and its document are idle; otherwise the next
    // end of computing tries again.
    void runHeld();
    bool runAction(const EditCommand& command);
    bool markedPath(const EditCommand& command);
    bool caretPath(const EditCommand& command);
    void afterAction(EditAction action);

    Host& window_;
    // Set by Insert Math Object: once the caret has arrived at the new element (which shows its
    // own bar), the keyboard caret moves into the input bar's field.
    bool editInBarAfter_ = false;
    std::deque<EditCommand> held_;
    std::unique_ptr<HeldTimer> heldTimer_;
};

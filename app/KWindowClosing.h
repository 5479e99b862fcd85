#pragma once
// KWindowClosing: the close one worksheet window posts for later.  A close asked for while the
// window's own handlers run (the kernel's STOP, a print run's end) is posted and runs once,
// after the handler returned, through the ordinary close question: the window is never
// destroyed from inside its own executeAction.
//
// Ownership: the window owns its closing part, which holds the window's reference (as the document
// window it closes) and the zero-delay timer of the posted close (made on first use).

#include <memory>

class KDocWindow;

class KWindowClosing {
public:
    explicit KWindowClosing(KDocWindow& window);
    ~KWindowClosing();
    KWindowClosing(const KWindowClosing&) = delete;
    KWindowClosing& operator=(const KWindowClosing&) = delete;

    // Closes the window (through its close question) from the event loop, once.
    void postClose();
    // Runs a posted close now (the event loop runs it otherwise).
    void runPendingClose();
    // Whether a close was posted and not yet run.
    bool closePending() const { return pending_; }

private:
    class CloseTimer;

    KDocWindow& w_;
    bool pending_ = false;
    std::unique_ptr<CloseTimer> timer_;
};

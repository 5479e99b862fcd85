#pragma once
// KFrameWindows: the worksheet windows of the main frame: a worksheet file loaded into a new
// window (or the window that shows it already brought forward), a new or loaded document shown
// in a window of its own, and the end of every window and kernel as the frame goes.
//
// Ownership: the frame owns its windows part, which holds the frame's reference and borrows the
// window registry (the application object's by default).  The windows themselves belong to
// their frame adaptors (KDocFrame.h).

#include <memory>
#include <string>
#include <vector>

class KFrameParts;
class KViewOptions;
class KWindowRegistry;
class KWorksheetWindow;
class WorksheetDocument;

class KFrameWindows {
public:
    explicit KFrameWindows(KFrameParts& frame) : frame_(frame) {}
    KFrameWindows(const KFrameWindows&) = delete;
    KFrameWindows& operator=(const KFrameWindows&) = delete;

    // Test hook: the next New command runs out of memory before its window is made.
    static bool injectedNewWindowError;

    // The window registry consulted (the application object's by default).
    void setRegistry(KWindowRegistry* registry) { registry_ = registry; }
    KWindowRegistry* registry() const { return registry_; }

    // Opens a worksheet in a new window (path null: the file dialog asks for it), or brings
    // forward the window that shows that file already.  Quiet: no "Unable to load" message.
    // True when a window shows the file afterwards.
    bool load(const char* path, bool quiet);
    // Opens a new worksheet window over the document (owned from now on), shows it and makes it
    // the active worksheet window; answers the window.
    KWorksheetWindow* open(std::unique_ptr<WorksheetDocument> document, const KViewOptions* viewOptions = nullptr);
    // The New command: a window over an empty worksheet.
    void openNew();
    // Deletes every worksheet window (their documents end their own kernels), then what is left
    // of the evaluator list, and waits until every kernel server started has exited.  For the
    // end of the program: the frame shows no other context bar from then on.
    void releaseKernels();

    // A load made before the event loop runs (a worksheet the command line names) cannot show
    // its message in a box yet: the message is held, and shown by this call, which the program
    // makes once the loop runs.  Without a message held it does nothing.
    void showHeldMessages();

private:
    // Shows a message of load, or holds it until the loop runs.
    void report(const char* text);

    KFrameParts& frame_;
    KWindowRegistry* registry_ = nullptr;
    std::vector<std::string> heldMessages_;
};

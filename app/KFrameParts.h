#pragma once
// KFrameParts: the main frame as its own parts see it (KFrameBars, KFrameContextBars,
// KFrameMenuHost, KFrameHelp, KFrameWindows, and the standard keys of KMenuKeys.h): the frame as
// a window (its menu bar, its size, its layout, the parent of its dialogs), the other parts and
// the menu rules, the recent files, the kernel poll with its evaluators, the document host and
// the frame's commands.  The main frame (KMainFrame) is the one implementation: its parts include this
// header instead of the frame's, so that the frame, which owns them, stays above them.
//
// Owns nothing: the parts belong to the frame, which outlives them.

#include <vector>

#include "app/CommandArgument.h"
#include "document/tree/CommandId.h"
#include "util/errjump.h"
#include "util/messages.h"

class DocumentHost;
class KFrameBars;
class KFrameContextBars;
class KFrameWindows;
class KKernelPoller;
class KMenuRules;
class KRecentFiles;
class QuietEvaluator;
class WorkWindow;

class KFrameParts {
public:
    // The frame's window: the application window with the menu bar.
    virtual WorkWindow& frameWindow() = 0;
    // The frame's parts (KMainFrame.h says what each does), and the menu and command-state rules
    // its menu host owns.
    virtual KFrameBars& bars() = 0;
    virtual KFrameContextBars& contextBars() = 0;
    virtual KFrameWindows& windows() = 0;
    virtual KMenuRules& menuRules() = 0;
    virtual KRecentFiles& recentFiles() = 0;
    // The kernel poll and the one list of quiet evaluators it walks.
    virtual KKernelPoller& kernelPoller() = 0;
    virtual std::vector<QuietEvaluator*>& evaluators() = 0;
    // The host of the worksheets the frame makes and loads (null: a frame without start-up).
    virtual DocumentHost* documentHost() const = 0;
    // Runs a frame command under its guard; false when an error escaped to it.
    virtual bool frame_command(CommandId commandId, const CommandArgument& argument = {}) = 0;

    // Gives the keyboard focus back to the active worksheet window, else the application window.
    static void focusApplicationWindow();

protected:
    KFrameParts() = default;
    ~KFrameParts() = default;
    KFrameParts(const KFrameParts&) = delete;
    KFrameParts& operator=(const KFrameParts&) = delete;
};

// Runs f under the boundary guard of a handler the GUI layer calls (the frame's and those of
// its parts): an error is reported as running out of memory during the operation named by the
// word, and nothing reaches Qt.
template <class F>
void guardedFrameHandler(const char* word, F&& f) {
    try {
        ErrorGuard guard;
        f();
    } catch (...) {
        try {
            reportOutOfMemory(word);
        } catch (...) {
        }
    }
}

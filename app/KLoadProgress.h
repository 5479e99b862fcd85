#pragma once
// KLoadProgress: what the program shows and heeds while a worksheet file is read.
//
// The loader asks after every chunk of the file (DocumentHost::loadProgress).  A load that
// runs past kShowAfter shows the progress dialog ("Loading worksheet", the share read so far)
// whose Cancel ends it; while it shows, the events are served between chunks, so the dialog
// paints and takes its Cancel.  A SIGTERM or SIGINT (the application's termination flag) ends
// the load at once, and so does closing the main frame, whose close runs once the load has
// ended.  A cancelled load builds no document and shows no message.
//
// The first layout of the window a load opened belongs to the load: between startLayout and
// endLayout the window's layout asks layoutGoesOn between its lines, which serves the events the
// same way once the dialog shows ("Formatting", the path) and answers false when the load is
// cancelled (the dialog's Cancel, a close of the main frame, a termination); the opener then
// closes the window it had opened.
//
// Invariants:
//   1. running() is true from a load's first chunk until its end call; the main frame takes no
//      input meanwhile (a second load or a command cannot start inside this one).
//   2. The dialog lives only while a load runs.
//   3. Requests deferred until the load's end run from the event loop (runDeferred), never
//      inside the load's own frames.
// One object, the program's (loadProgress()); single-threaded (the GUI thread).

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/PrintView.h"

class Timer;
class Window;

class KLoadProgress {
public:
    // Loads shorter than this show nothing.
    static constexpr std::chrono::milliseconds kShowAfter{500};
    // While the dialog shows, the events are served at most this often.
    static constexpr std::chrono::milliseconds kServeEvery{50};

    // The loader's question after a chunk (bytesRead >= 0), or its end (bytesRead -1): false
    // cancels.  terminating: the application's termination flag.  frame: the main frame whose
    // input is held while the load runs (null without one).
    bool goOn(const char* path, long long bytesRead, long long fileBytes, bool terminating, Window* frame);
    bool running() const { return running_; }
    // The layout phase (see above); frame as for goOn.  endLayout answers whether the phase was
    // cancelled.
    void startLayout(const char* path, Window* frame);
    bool layoutGoesOn(bool terminating);
    bool endLayout();
    bool layingOut() const { return running_ && layingOut_; }
    // Cancels the running load and keeps `request` for its end: false, and nothing kept, when
    // no load runs.
    bool deferUntilLoaded(std::function<void()> request);
    // Runs the requests kept, once no load runs; the event loop calls it from a timer that the
    // load's end starts when requests wait.
    void runDeferred();
    // Whether the last load that ended was cancelled; answers once (the flag is cleared).
    bool takeCancelled();

private:
    void begin(Window* frame);
    // One question of the loader or the layout: shows the dialog once the load has run for
    // kShowAfter and serves the events while it shows; false when cancelled.
    bool step(bool terminating, const std::function<std::string()>& text);
    void end(Window* frame);

    bool running_ = false;
    bool layingOut_ = false;
    bool serving_ = false;   // inside the events a step serves: no second level of serving
    Window* frame_ = nullptr;
    std::string path_;
    bool cancelled_ = false;
    bool endedCancelled_ = false;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point lastServed_;
    std::unique_ptr<PrintView::ProgressDialog> dialog_;
    std::vector<std::function<void()>> deferred_;
    std::unique_ptr<Timer> deferredRun_;   // made at the first load's end that has requests
};

// The program's one KLoadProgress.
KLoadProgress& loadProgress();

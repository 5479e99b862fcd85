// What the program shows and heeds while a worksheet file is read (see KLoadProgress.h).
#include "app/KLoadProgress.h"

#include <cstdlib>
#include <string>

#include "platform/gui/Application.h"
#include "platform/gui/Window.h"
#include "util/errjump.h"
#include "util/mem.h"

namespace {

constexpr char kCaption[] = "Loading worksheet";
constexpr char kFormatting[] = "Formatting ";

// Room the dialog's paint and the event loop may need.  Qt allocates inside handlers where a
// failed allocation cannot be recovered and ends the program, so a load that has left less than
// this free stops before painting, as a failed allocation of its own.
constexpr std::size_t kPaintRoom = std::size_t(16) << 20;

void requireRoomToPaint() {
    void* probe = std::malloc(kPaintRoom);
    if (probe) {
        std::free(probe);
        return;
    }
    mem_set_out_of_memory(1);
    outOfMemoryRecord.bytes = kPaintRoom;
    raiseRecord(&outOfMemoryRecord);
}

}  // namespace

KLoadProgress& loadProgress() {
    static KLoadProgress progress;
    return progress;
}

bool KLoadProgress::goOn(const char* path, long long bytesRead, long long fileBytes, bool terminating,
                         Window* frame) {
    if (bytesRead < 0) {
        end(frame);
        return true;
    }
    if (!running_) begin(frame);
    return step(terminating, [&] {
        const long long percent = fileBytes > 0 ? bytesRead * 100 / fileBytes : 0;
        return std::to_string(percent) + "% of " + (path ? path : "");
    });
}

void KLoadProgress::startLayout(const char* path, Window* frame) {
    if (running_) end(frame_);
    begin(frame);
    layingOut_ = true;
    path_ = path ? path : "";
}

bool KLoadProgress::layoutGoesOn(bool terminating) {
    if (!layingOut()) return true;
    return step(terminating, [&] { return std::string(kFormatting) + path_; });
}

bool KLoadProgress::endLayout() {
    if (!layingOut()) return false;
    end(frame_);
    return takeCancelled();
}

void KLoadProgress::begin(Window* frame) {
    running_ = true;
    layingOut_ = false;
    cancelled_ = false;
    frame_ = frame;
    started_ = std::chrono::steady_clock::now();
    if (frame) frame->enableInput(false);
}

bool KLoadProgress::step(bool terminating, const std::function<std::string()>& text) {
    if (terminating) cancelled_ = true;
    if (cancelled_) return false;
    // A layout that the served events start (another window's) asks too: it is not served again.
    if (serving_) return true;
    const bool showNow = !dialog_ && std::chrono::steady_clock::now() - started_ >= kShowAfter;
    if (dialog_ || showNow) requireRoomToPaint();
    if (showNow) {
        dialog_ = std::make_unique<PrintView::ProgressDialog>(Application::getAppWindow(), String(kCaption),
                                                              [this] { cancelled_ = true; });
        dialog_->show();
    }
    if (!dialog_) return true;
    // The dialog's paint and the events cost far more than a chunk or a few hundred lines: they
    // are served every kServeEvery only.
    const auto now = std::chrono::steady_clock::now();
    if (!showNow && now - lastServed_ < kServeEvery) return true;
    lastServed_ = now;
    dialog_->setProgress(String(text().c_str()));
    dialog_->update();
    struct Serving {
        bool& flag;
        explicit Serving(bool& f) : flag(f) { flag = true; }
        ~Serving() { flag = false; }
    } serving(serving_);
    Application::reschedule();
    return !cancelled_;
}

bool KLoadProgress::deferUntilLoaded(std::function<void()> request) {
    if (!running_) return false;
    cancelled_ = true;
    deferred_.push_back(std::move(request));
    return true;
}

void KLoadProgress::end(Window* frame) {
    if (!running_) return;
    running_ = false;
    layingOut_ = false;
    frame_ = nullptr;
    endedCancelled_ = cancelled_;
    cancelled_ = false;
    dialog_.reset();
    if (frame) frame->enableInput(true);
    // The requests kept run once the load's own frames have returned to the loop.
    if (!deferred_.empty()) {
        if (!deferredRun_) {
            deferredRun_ = std::make_unique<Timer>();
            deferredRun_->setTimeout(0);
            deferredRun_->setTimeoutHdl(Link([this](void*) {
                runDeferred();
                return 0L;
            }));
        }
        deferredRun_->start();
    }
}

bool KLoadProgress::takeCancelled() {
    const bool was = endedCancelled_;
    endedCancelled_ = false;
    return was;
}

void KLoadProgress::runDeferred() {
    if (running_ || deferred_.empty()) return;
    // A request may start another load: the list is taken first.
    std::vector<std::function<void()>> requests;
    requests.swap(deferred_);
    for (auto& request : requests) request();
}

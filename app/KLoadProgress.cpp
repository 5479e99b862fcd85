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
    if (!running_) {
        running_ = true;
        cancelled_ = false;
        started_ = std::chrono::steady_clock::now();
        if (frame) frame->enableInput(false);
    }
    if (terminating) cancelled_ = true;
    if (cancelled_) return false;
    const bool showNow = !dialog_ && std::chrono::steady_clock::now() - started_ >= kShowAfter;
    if (dialog_ || showNow) requireRoomToPaint();
    if (showNow) {
        dialog_ = std::make_unique<PrintView::ProgressDialog>(Application::getAppWindow(), String(kCaption),
                                                              [this] { cancelled_ = true; });
        dialog_->show();
    }
    if (!dialog_) return true;
    const long long percent = fileBytes > 0 ? bytesRead * 100 / fileBytes : 0;
    const std::string text = std::to_string(percent) + "% of " + (path ? path : "");
    dialog_->setProgress(String(text.c_str()));
    dialog_->update();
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
    endedCancelled_ = cancelled_;
    cancelled_ = false;
    dialog_.reset();
    if (frame) frame->enableInput(true);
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

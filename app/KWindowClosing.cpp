// KWindowClosing: the worksheet window's posted close.
#include "app/KWindowClosing.h"

#include "app/KDocWindow.h"
#include "app/KFrameAdaptor.h"
#include "platform/gui/Application.h"

// The zero-delay timer that runs the posted close.
class KWindowClosing::CloseTimer : public Timer {
public:
    explicit CloseTimer(KWindowClosing& closing) : closing_(closing) {}
    void Timeout() override { closing_.runPendingClose(); }

private:
    KWindowClosing& closing_;
};

KWindowClosing::KWindowClosing(KDocWindow& window) : w_(window) {}

// Defined here, where CloseTimer is complete, as the unique_ptr must be able to delete it.
KWindowClosing::~KWindowClosing() = default;

void KWindowClosing::postClose() {
    if (pending_) return;
    pending_ = true;
    if (!timer_) timer_ = std::make_unique<CloseTimer>(*this);
    timer_->setTimeout(0);
    timer_->start();
}

void KWindowClosing::runPendingClose() {
    if (!pending_) return;
    // Cleared before the close, which may end with the window and this part destroyed: no member
    // may be touched after it. If the window stays open, a new close can be posted.
    pending_ = false;
    if (w_.adaptor) w_.adaptor->closeFrame();
    else w_.close();
}

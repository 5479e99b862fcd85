// The main frame's status bar: item texts, the free-memory refresh and the kernel figures
// (layout and rules in KStatusBar.h).
#include "app/KStatusBar.h"

#include "options/KOptions.h"
#include "platform/gui/Application.h"
#include "platform/os/sysprobe.h"
#include "util/messages.h"

namespace {

// Each sample is as long as the text it stands for: "Bytes:88888K" has six places after the colon,
// as many as kFigureWidth pads to. A change to that width needs new samples too, or the fixed item
// widths no longer fit.
constexpr const char* kTimeSample = "Time:888888s";
constexpr const char* kBytesSample = "Bytes:88888K";
constexpr const char* kAvailableSample = "Available: 8888M";
constexpr const char* kAvailablePercentSample = "Available: 8888M / 88%";
constexpr std::size_t kFigureWidth = 6;   // the figures are right-aligned in six places
constexpr uint16_t kItemStyle = 5;      // the GUI layer's item style of a sunken field

// One test chooses both the wider sample and the system probe's percentage, so the field has room
// whenever that probe gives one.
bool hasResourcePercentage() { return sys_is_win32s() || sys_is_windows95(); }

// The text right-aligned in `width` places (a longer text stays whole).
std::string padLeft(const char* text, std::size_t width) {
    std::string s = text ? text : "";
    // The test keeps the unsigned subtraction from wrapping for a text longer than the width. In
    // six places "1234K" gets one blank, and a null text, read as empty, gets six.
    if (s.size() < width) s.insert(0, width - s.size(), ' ');
    return s;
}

}  // namespace

KStatusBar::MemoryProbe KStatusBar::systemProbe() {
    MemoryProbe probe;
    probe.freeBytes = sys_free_memory_bytes;
    // Without a capture the lambda converts to the plain function pointer that MemoryProbe holds;
    // capturing anything would break that.
    probe.freeResourcesPercent = [] { return hasResourcePercentage() ? sys_free_system_resources() : -1; };
    return probe;
}

const char* KStatusBar::availableSample() {
    return hasResourcePercentage() ? kAvailablePercentSample : kAvailableSample;
}

KStatusBar::KStatusBar(Window* frame, const MemoryProbe& probe) : StatusBar(frame, WB_POPUP_FRAME), probe_(probe) {
    const std::pair<uint16_t, const char*> items[] = {
        {kTimeItem, kTimeSample}, {kBytesItem, kBytesSample}, {kAvailableItem, availableSample()}};
    for (const auto& [id, sample] : items)
        insertItem(id, getTextWidth(String(sample)) + kItemPadding, SIB_CENTER, kItemStyle);
    idleHandle_ = Application::insertIdleHandler(Link([this](void*) {
        // An idle handler is a boundary: a failure here (no memory for the text) must not reach
        // the event loop, and the next idle moment simply tries again.
        try {
            refreshWhenIdle();
        } catch (...) {
        }
        return 0L;
    }), kIdlePriority);
    secondEnds_.setTimeoutHdl(Link([](void*) { return 0L; }));
    // This first read does not set idleRefreshed_, so the first idle moment reads again without
    // waiting for a second to pass.
    refreshAvailable();
    if (theOptions && theOptions->showStatusBar) show();
}

// The handler captured this, so left registered it would run on a destroyed bar.
KStatusBar::~KStatusBar() { Application::removeIdleHandler(idleHandle_); }

std::string KStatusBar::timeItemText(const char* seconds) { return "Time:" + padLeft(seconds, kFigureWidth) + "s"; }

std::string KStatusBar::bytesItemText(const char* bytes) { return "Bytes:" + padLeft(bytes, kFigureWidth); }

std::string KStatusBar::availableItemText(long long freeBytes, int percent) {
    std::string text = std::string("Available: ") +
                       (freeBytes < 0 ? std::string("?") : std::string(formatByteCount(static_cast<double>(freeBytes))));
    if (percent >= 0) {
        const std::string digits = std::to_string(percent);
        // At least two digits: 7 becomes "07", while 100 stays whole because the size test keeps 2
        // - 3 from wrapping.
        text += " / " + std::string(digits.size() < 2 ? 2 - digits.size() : 0, '0') + digits + "%";
    }
    return text;
}

void KStatusBar::refreshAvailable() {
    // A probe without a function counts as an unknown figure, the same -1 that a failed read
    // gives.
    const long long free = probe_.freeBytes ? probe_.freeBytes() : -1;
    const int percent = probe_.freeResourcesPercent ? probe_.freeResourcesPercent() : -1;
    setItemText(kAvailableItem, String(availableItemText(free, percent).c_str()));
    warnLowVirtualMemoryFor(free);
}

void KStatusBar::refreshWhenIdle() {
    using namespace std::chrono;
    const steady_clock::time_point now = steady_clock::now();
    const long long since = duration_cast<milliseconds>(now - lastIdleRefresh_).count();
    // The flag covers the first idle moment, when lastIdleRefresh_ holds no real time to measure
    // from.
    if (!idleRefreshed_ || since >= static_cast<long long>(kIdleRefreshMs)) {
        idleRefreshed_ = true;
        lastIdleRefresh_ = now;
        secondEnds_.stop();
        refreshAvailable();
    } else if (!secondEnds_.isActive()) {
        // In this branch since is below 1000, so the wait is never zero: 300 ms after a refresh
        // the timer gets 700.
        secondEnds_.setTimeout(static_cast<unsigned>(kIdleRefreshMs - since));
        secondEnds_.start();
    }
}

void KStatusBar::setStatusMessage(const String& text) {
    if (!text.isEmpty()) {
        hideItems();
        setText(text);
    } else {
        setText(String());
        showItems();
    }
}

void show_kernel_status(StatusBar* bar, const char* bytesText, const char* timeText) {
    if (bar == nullptr) return;
    // An empty text is not a missing one: it shows as "Time:" with six blanks and "s".
    if (bytesText != nullptr && timeText != nullptr) {
        bar->setItemText(KStatusBar::kTimeItem, String(KStatusBar::timeItemText(timeText).c_str()));
        bar->setItemText(KStatusBar::kBytesItem, String(KStatusBar::bytesItemText(bytesText).c_str()));
    } else {
        bar->setItemText(KStatusBar::kBytesItem, String());
        bar->setItemText(KStatusBar::kTimeItem, String());
    }
}

// The frame adaptor's operations on the held document window: the same forwarding a window
// region's child window does, so they go through a WindowProxy over the held window (whatever
// window the frame holds at the time of the call).
#include "app/KFrameAdaptor.h"

#include "app/KDocWindow.h"
#include "app/WindowProxy.h"

namespace {

WindowProxy proxyOf(KDocWindow* window) { return WindowProxy(window); }

}  // namespace

KFrameAdaptor::~KFrameAdaptor() = default;

void KFrameAdaptor::setHeldWindow(KDocWindow* window) { heldWindow_ = window; }

void KFrameAdaptor::show(bool visible) { proxyOf(heldWindow_).show(visible); }

void KFrameAdaptor::setPos(int32_t x, int32_t y) { proxyOf(heldWindow_).setPos(x, y); }

void KFrameAdaptor::getPos(int32_t& x, int32_t& y) const { proxyOf(heldWindow_).getPos(x, y); }

void KFrameAdaptor::getSize(int32_t& width, int32_t& height) const { proxyOf(heldWindow_).getSize(width, height); }

void KFrameAdaptor::setSize(int32_t width, int32_t height) { proxyOf(heldWindow_).setSize(width, height); }

void KFrameAdaptor::grabFocus() { proxyOf(heldWindow_).grabFocus(); }

bool KFrameAdaptor::hasFocus() const { return proxyOf(heldWindow_).hasFocus(); }

void KFrameAdaptor::activateHeld() {
    if (heldWindow_) heldWindow_->activate();
}

bool KFrameAdaptor::closeFrame() { return true; }

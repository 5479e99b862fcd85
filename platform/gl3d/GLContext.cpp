// GLContext: binding a window's back buffer or a device for the 3-D plot library.
#include "platform/gl3d/GLContext.h"

#include "platform/gl3d/GLGlyphs.h"
#include "platform/gui/BackBuffer.h"
#include "platform/gui/Window.h"
#include "util/messages.h"

namespace {

// The target the contexts last bound (the library's current one as far as they know).
OutputDevice* boundTarget = nullptr;

void bind(OutputDevice* target) {
    gl3dMakeCurrent(target);
    boundTarget = target;
}

}  // namespace

std::unique_ptr<GLTargetContext> GLTargetContext::forWindow(Window* window) {
    return std::unique_ptr<GLTargetContext>(new GLTargetContext(window, window, true));
}

std::unique_ptr<GLTargetContext> GLTargetContext::forDevice(OutputDevice* device) {
    return std::unique_ptr<GLTargetContext>(new GLTargetContext(nullptr, device, false));
}

GLTargetContext::GLTargetContext(Window* window, OutputDevice* device, bool isWindow)
    : window_(window), isWindow_(isWindow), deviceContext_(device) {
    if (!device) {
        failed_ = true;
        showMessage(kSetupFailedText, nullptr);
    }
}

GLTargetContext::~GLTargetContext() {
    OutputDevice* mine = isWindow_ ? static_cast<OutputDevice*>(window_) : deviceContext_;
    if (mine && boundTarget == mine) bind(nullptr);
}

void GLTargetContext::makeCurrent() {
    if (isWindow_ && !deviceContext_) deviceContext_ = window_;
    bind(deviceContext_);
}

void GLTargetContext::setupFonts(PlotRecord* plot, int resolution) {
    if (failed_) return;
    makeCurrent();
    SetupFonts(deviceContext_, plot, fontTable_.data(), resolution, renderGlyph, freeGlyph);
}

void GLTargetContext::activate() {
    if (failed_) {
        // Nothing of an earlier context stays bound for the drawing that follows.
        bind(nullptr);
        return;
    }
    makeCurrent();
    ActivateFonts(fontTable_.data());
}

void GLTargetContext::swap() {
    if (failed_ || !deviceContext_) return;
    if (isWindow_) gui::showBackBuffer(*window_);
    else deviceContext_->flushDrawing();
}

void GLTargetContext::release() {
    if (failed_) return;
    if (deviceContext_ && boundTarget == deviceContext_) bind(nullptr);
    if (isWindow_) deviceContext_ = nullptr;
}

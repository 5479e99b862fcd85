#pragma once
// GLContext: the rendering context through which a plot window (a window context) or an
// off-screen or printed rendering of a plot region (a device context) draws with the 3-D plot
// library (gl3d.h).  The library draws with the plot engine onto a GUI-layer OutputDevice, not
// through OpenGL, so a context only binds that target: a window context binds the window itself
// (its back buffer), a device context the device it was given (a virtual device, a printer,
// the PDF printer included).  It also keeps the plot's font table for SetupFonts and
// ActivateFonts and hands the library the glyph callbacks (GLGlyphs.h).
//
// Use, per event of the window (or once per rendering):
//     activate -> library entries (oglRedraw ...) -> swap -> release
// setupFonts makes the context current as activate does.
//
// Target states of a window context (a device context holds its device throughout):
//     held     after construction, setupFonts and activate     (activate: bound as current)
//     let go   after release                                    (activate takes it again)
//
// Invariants:
//   1. The library is never left bound to a target this context no longer holds: release
//      unbinds this context's target (device contexts too), and the destructor unbinds it when
//      it is the current one, so no drawing entry reaches a freed device.
//   2. A context whose set-up failed (no window or device given) has reported that once
//      (showMessage), calls no library entry, and binds no target: a drawing entry called
//      after its activate answers -1 and draws nothing.
//
// Which target is current is known only to these contexts (the library keeps it by pointer
// and has no query): code that binds targets with gl3dMakeCurrent directly must not mix with
// contexts.  GUI thread only.

#include <array>
#include <cstdint>
#include <memory>

#include "platform/gl3d/gl3d.h"

class OutputDevice;
class Window;

class GLContext {
public:
    virtual ~GLContext() = default;
    // Makes the context current and prepares the plot's fonts in its table at `resolution`
    // dots per inch (-1: the screen's).
    virtual void setupFonts(PlotRecord* plot, int resolution) = 0;
    // Binds the target (a released window context takes its window again) and activates the
    // table's fonts.
    virtual void activate() = 0;
    // Shows what was drawn: a window's back buffer goes to the screen at once.
    virtual void swap() = 0;
    // Unbinds the target; a window context lets its window go until the next activate.
    virtual void release() = 0;
};

class GLTargetContext final : public GLContext {
public:
    // A window context (null: the set-up fails).
    static std::unique_ptr<GLTargetContext> forWindow(Window* window);
    // A device context (null: the set-up fails).
    static std::unique_ptr<GLTargetContext> forDevice(OutputDevice* device);
    ~GLTargetContext() override;
    GLTargetContext(const GLTargetContext&) = delete;
    GLTargetContext& operator=(const GLTargetContext&) = delete;

    void setupFonts(PlotRecord* plot, int resolution) override;
    void activate() override;
    void swap() override;
    void release() override;

    bool setupFailed() const { return failed_; }
    bool isWindow() const { return isWindow_; }
    // The target while held (null for a released window context or a failed set-up).
    OutputDevice* target() const { return deviceContext_; }
    const unsigned char* fontTable() const { return fontTable_.data(); }

    // The message a failed set-up shows.
    static constexpr const char* kSetupFailedText = "The plot cannot be drawn: it has no window or device to draw into.";

private:
    GLTargetContext(Window* window, OutputDevice* device, bool isWindow);
    // Takes the window again when released; binds the target.
    void makeCurrent();

    Window* window_;                                            // window contexts; not owned
    std::array<unsigned char, GL3D_FONT_TABLE_BYTES> fontTable_{};   // zeroed
    bool isWindow_;
    bool failed_ = false;
    OutputDevice* deviceContext_ = nullptr;                     // the target; not owned
};

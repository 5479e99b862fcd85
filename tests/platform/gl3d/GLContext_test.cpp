// Rendering contexts over the real 3-D plot library: a window context drawing into the window's
// back buffer, a device context on an off-screen device and on the PDF printer, the font table,
// nothing drawn after release or after a device context is gone, and a context given no target.
#include "platform/gl3d/GLContext.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "platform/gui/Application.h"
#include "platform/gui/Printer.h"
#include "platform/gui/VirtualDevice.h"
#include "platform/gui/Window.h"
#include "plot_env.h"
#include "util/messages.h"

namespace {

// The fractions openPlot() passes give whole channel values (0.2 x 255 = 51 = 0x33), so pixels
// read back are compared for equality, with no tolerance.
constexpr std::uint32_t kBackground = 0x336699;   // 0.2, 0.4, 0.6 of 255: 51, 102, 153
constexpr int kWidth = 400, kHeight = 300;

// The mask drops the alpha byte, so that a pixel compares equal to a plain 0xRRGGBB constant.
std::uint32_t rgbOf(const QImage& image, int x, int y) { return image.pixel(x, y) & 0xFFFFFF; }

// Reads the i-th 32-bit word of the font table, at byte 4 * i; memcpy keeps this independent of
// the table's alignment. The tests use word 0, the magic number, and word 1, the resolution.
std::int32_t tableWord(const GLTargetContext& c, int i) {
    std::int32_t v;
    std::memcpy(&v, c.fontTable() + 4 * i, 4);
    return v;
}

class GLContextTest : public PlotTest {
protected:
    // The base set-up runs first and the application is ensured before a test makes a window or
    // device. The plot is read here, but its handle is left to openPlot(), which needs a bound
    // context.
    void SetUp() override {
        PlotTest::SetUp();
        gui::ensureApplication("gl3d_context_test");
        std::string error;
        plot = readPlot(sinCosSurface(30), 3, area, &error);
        ASSERT_NE(plot, nullptr) << error;
    }
    void TearDown() override {
        // A test that stopped before openPlot() still has handle 0, and there is nothing to exit.
        if (handle > 0) oglExit(handle);
        gl3dMakeCurrent(nullptr);
        PlotTest::TearDown();
    }
    // The handle of the surface at 400 x 300 on the background, objects built (the context
    // must be current: the library's calls run under it).
    void openPlot() {
        // A fatal assertion here leaves only openPlot(), not the calling test; the test's own
        // redraw check then fails on the unusable handle.
        handle = oglPlotInitialize(plot, 0, 0, kWidth, kHeight, 0);
        ASSERT_GT(handle, 0);
        ASSERT_EQ(oglSetBackground(handle, 0.2f, 0.4f, 0.6f), 0);
        ASSERT_EQ(oglCreateObjects(handle, plot, 0, 100, 100), 0);
    }
    // The corners show the background, the centre the surface.
    static void expectSurface(const QImage& image) {
        for (auto [x, y] : {std::pair{0, 0}, {kWidth - 1, 0}, {0, kHeight - 1}, {kWidth - 1, kHeight - 1}})
            EXPECT_EQ(rgbOf(image, x, y), kBackground) << x << "," << y;
        // White is excluded as well as the background, so a centre that was merely left blank does
        // not pass for a surface.
        std::uint32_t centre = rgbOf(image, kWidth / 2, kHeight / 2);
        EXPECT_NE(centre, kBackground);
        EXPECT_NE(centre, 0xFFFFFFu);
    }
    // Pending drawing is flushed before the image is read, and the deep copy keeps the picture
    // unchanged when the device is drawn on or erased later.
    static QImage imageOf(const VirtualDevice& d) {
        d.flushDrawing();
        return d.image()->copy();
    }

    PlotRecord* plot = nullptr;
    int handle = 0;
};

TEST_F(GLContextTest, WindowContextDrawsIntoTheBackBufferUntilReleased) {
    Window window(nullptr, WB_FRAME);
    window.setSizePixel(Size(kWidth, kHeight));
    window.show();
    window.update();
    ASSERT_NE(window.backBuffer(), nullptr);
    // The library is given 400 x 300 too, so the corners that expectSurface() looks at are the
    // corners of the back buffer.
    ASSERT_EQ(window.backBuffer()->size(), QSize(kWidth, kHeight));

    auto context = GLTargetContext::forWindow(&window);
    ASSERT_FALSE(context->setupFailed());
    EXPECT_TRUE(context->isWindow());
    EXPECT_EQ(tableWord(*context, 0), 0) << "the table starts zeroed";
    context->setupFonts(plot, -1);
    EXPECT_EQ(tableWord(*context, 0), GL3D_FONT_TABLE_MAGIC);
    EXPECT_EQ(tableWord(*context, 1), VirtualDevice().getDPIY()) << "the screen's resolution for -1";
    openPlot();
    context->release();
    EXPECT_EQ(context->target(), nullptr) << "a released window context lets its window go";

    // The release above dropped the window; activating takes it again, and the objects built
    // before the release are still usable through the same handle.
    context->activate();
    EXPECT_EQ(context->target(), &window);
    ASSERT_EQ(oglRedraw(handle, plot, 0, 0), 0);
    context->swap();
    QImage drawn = window.backBuffer()->copy();
    expectSurface(drawn);
    context->release();

    window.flushDrawing();
    // Flushing before both pictures keeps drawing that was already pending from showing up as a
    // difference caused by the refused redraw.
    QImage before = window.backBuffer()->copy();
    EXPECT_EQ(oglRedraw(handle, plot, 0, 0), -1) << "drawn after release";
    window.flushDrawing();
    EXPECT_TRUE(*window.backBuffer() == before);

    // Another resolution; the window is taken again for the set-up.
    context->setupFonts(plot, 300);
    EXPECT_EQ(tableWord(*context, 1), 300);
    context->release();
}

TEST_F(GLContextTest, DeviceContextDrawsIntoTheDeviceAndNothingAfterReleaseOrDestruction) {
    VirtualDevice device;
    ASSERT_TRUE(device.setOutputSizePixel(Size(kWidth, kHeight)));
    // Both rounds use the same device and differ only in how the context ends; either way the
    // library must be left without a target.
    for (bool destroyInsteadOfRelease : {false, true}) {
        SCOPED_TRACE(destroyInsteadOfRelease ? "destroyed" : "released");
        auto context = GLTargetContext::forDevice(&device);
        ASSERT_FALSE(context->setupFailed());
        EXPECT_FALSE(context->isWindow());
        context->setupFonts(plot, 144);
        EXPECT_EQ(tableWord(*context, 0), GL3D_FONT_TABLE_MAGIC);
        EXPECT_EQ(tableWord(*context, 1), 144);
        // Only the first round builds the objects. The second draws them through a new context, so
        // a handle is not tied to the context it was made under.
        if (handle <= 0) openPlot();
        context->activate();
        ASSERT_EQ(oglRedraw(handle, plot, 0, 0), 0);
        context->swap();
        expectSurface(imageOf(device));
        // The surface is wiped first, because a stray redraw of the same picture over itself would
        // change no pixel and go unnoticed.
        device.erase();
        QImage blank = imageOf(device);
        if (destroyInsteadOfRelease) context.reset();
        else context->release();
        EXPECT_EQ(oglRedraw(handle, plot, 0, 0), -1);
        EXPECT_TRUE(imageOf(device) == blank) << "a pixel changed";
    }
}

TEST_F(GLContextTest, DestroyingAContextLeavesAnotherCurrentContextBound) {
    VirtualDevice a, b;
    ASSERT_TRUE(a.setOutputSizePixel(Size(kWidth, kHeight)));
    ASSERT_TRUE(b.setOutputSizePixel(Size(kWidth, kHeight)));
    auto first = GLTargetContext::forDevice(&a);
    auto second = GLTargetContext::forDevice(&b);
    first->activate();
    openPlot();
    second->activate();
    // Destroying a context may unbind the library's target only if that target is its own;
    // otherwise the redraw below would return -1 instead of reaching b.
    first.reset();   // not the current one
    ASSERT_EQ(oglRedraw(handle, plot, 0, 0), 0);
    expectSurface(imageOf(b));
    // The same rule for release(): a context that was created but never activated must not unbind
    // the one that is current.
    first = GLTargetContext::forDevice(&a);
    first->release();   // not bound: the current one stays
    EXPECT_EQ(oglRedraw(handle, plot, 0, 0), 0);
    second->release();
}

TEST_F(GLContextTest, DeviceContextOnThePdfPrinterPutsTheSurfaceOnThePage) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    const std::string dir = std::filesystem::temp_directory_path() / ("glcontext_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    const std::string pdf = dir + "/surface.pdf";
    Printer printer{String(Printer::kPdfName)};
    ASSERT_TRUE(printer.isPdf());
    printer.setPrintFile(pdf);
    ASSERT_TRUE(printer.startJob("surface"));
    ASSERT_TRUE(printer.startPage());
    {
        // The inner scope ends the context while the page is still open, so the refused redraw
        // after it is tried against a printer that could still take drawing.
        auto context = GLTargetContext::forDevice(&printer);
        ASSERT_FALSE(context->setupFailed());
        context->setupFonts(plot, printer.getDPIY());
        openPlot();
        context->activate();
        EXPECT_EQ(oglRedraw(handle, plot, 0, 0), 0);
        context->swap();
        context->release();
    }
    EXPECT_EQ(oglRedraw(handle, plot, 0, 0), -1) << "the printer is no target any more";
    ASSERT_TRUE(printer.endPage());
    ASSERT_TRUE(printer.endJob());

    // With -singlefile pdftoppm adds no page number, so the result is exactly page.png. The quotes
    // allow for spaces in the temporary directory, and the tool must be on the path.
    const std::string command = "pdftoppm -r 300 -png -singlefile '" + pdf + "' '" + dir + "/page' 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    QImage page(QString::fromStdString(dir + "/page.png"));
    ASSERT_FALSE(page.isNull());
    // The background, and colours of the surface inside it.
    int background = 0, surface = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            QColor c = page.pixelColor(x, y);
            // The page has been through a PDF and a rasteriser, so each channel may be off by 2.
            // White counts as bare paper, anything else as surface.
            if (std::abs(c.red() - 51) <= 2 && std::abs(c.green() - 102) <= 2 && std::abs(c.blue() - 153) <= 2) ++background;
            else if (c != QColor(Qt::white)) ++surface;
        }
    EXPECT_GT(background, 1000);
    EXPECT_GT(surface, 1000);
    std::filesystem::remove_all(dir);
}

// Kept outside the test so that the captureless hook lambda can count in it; each round sets it
// back to 0.
int gMessages = 0;

TEST_F(GLContextTest, AContextWithoutTargetReportsOnceAndDrawsNothing) {
    MessageGuiHooks hooks;
    hooks.errorBox = [](void*, int, const char* text) {
        ++gMessages;
        EXPECT_STREQ(text, GLTargetContext::kSetupFailedText);
    };
    hooks.isRunning = [] { return true; };
    messages_set_gui_hooks(hooks);

    // A device bound before: the failed context's drawing must not land there.
    VirtualDevice device;
    ASSERT_TRUE(device.setOutputSizePixel(Size(kWidth, kHeight)));
    auto good = GLTargetContext::forDevice(&device);
    // With this context bound, a failed one that merely did nothing on activation would let the
    // redraw land on the device.
    good->activate();
    openPlot();

    for (bool window : {true, false}) {
        SCOPED_TRACE(window ? "window" : "device");
        gMessages = 0;
        auto context = window ? GLTargetContext::forWindow(nullptr) : GLTargetContext::forDevice(nullptr);
        // The message comes while the context is being made, before any other call on it; the
        // check after reset() shows that the later calls and the destructor add none.
        EXPECT_EQ(gMessages, 1);
        EXPECT_TRUE(context->setupFailed());
        context->setupFonts(plot, -1);
        for (int i = 0; i < 2; ++i) EXPECT_EQ(tableWord(*context, i), 0) << "SetupFonts was called";
        device.erase();
        QImage blank = imageOf(device);
        // Activating the failed context has to displace the good one, which is why the redraw
        // answers -1 and the device stays blank.
        context->activate();
        EXPECT_EQ(oglRedraw(handle, plot, 0, 0), -1);
        context->swap();
        context->release();
        EXPECT_TRUE(imageOf(device) == blank);
        EXPECT_EQ(context->target(), nullptr);
        context.reset();
        EXPECT_EQ(gMessages, 1) << "reported once";
    }
    // The hooks are global and would otherwise stay installed for the tests that follow.
    messages_clear_gui_hooks();
}

}  // namespace

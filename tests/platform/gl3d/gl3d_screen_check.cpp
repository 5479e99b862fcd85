// A real window under an X server (run by CTest under xvfb-run): after the window has been
// shown and settled, a window context draws z = sin(x) cos(y) (30 x 30) into it and swaps;
// with no event processed after the swap, a screenshot of the whole screen (`import -window
// root`, kept at the path given) must show the surface where the window is: the background
// colour at the drawing's corners and the surface at its centre.
//   gl3d_screen_check <screenshot.png>   exit 0 when the screen shows it
#include <QCoreApplication>
#include <QImage>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/gl3d/GLContext.h"
#include "platform/gui/Application.h"
#include "platform/gui/Window.h"
#include "plot_env.h"
#include "tovu/dag.h"
#include "tovu/storage.h"

namespace {

constexpr int kWidth = 400, kHeight = 300;

void settle(int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool near(QRgb p, int r, int g, int b) {
    return std::abs(qRed(p) - r) <= 2 && std::abs(qGreen(p) - g) <= 2 && std::abs(qBlue(p) - b) <= 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gl3d_screen_check <screenshot.png>\n");
        return 2;
    }
    gui::ensureApplication("gl3d_screen_check");
    tovu_start();
    StorageArea* area = storage_new(STORAGE_ALIGN8, "plot");
    std::string error;
    PlotRecord* plot = readPlot(sinCosSurface(30), 3, area, &error);
    if (!plot) {
        std::fprintf(stderr, "the surface does not parse: %s\n", error.c_str());
        return 1;
    }
    Window window(nullptr, WB_CHILD_PLAIN);   // borderless, so that the output starts at its position
    window.setPosPixel(Point(120, 80));
    window.setSizePixel(Size(kWidth, kHeight));
    window.show();
    settle(1500);

    auto context = GLTargetContext::forWindow(&window);
    context->setupFonts(plot, -1);
    int handle = oglPlotInitialize(plot, 0, 0, kWidth, kHeight, 0);
    oglSetBackground(handle, 0.2f, 0.4f, 0.6f);
    oglCreateObjects(handle, plot, 0, 100, 100);
    context->release();
    context->activate();
    int drawn = oglRedraw(handle, plot, 0, 0);
    context->swap();
    context->release();

    // No event is processed between the swap and the screenshot.
    std::string command = std::string("import -window root '") + argv[1] + "'";
    int shot = std::system(command.c_str());
    Point origin = window.outputToScreenPixel(Point(0, 0));
    oglExit(handle);
    context.reset();
    storage_delete(area);
    if (drawn != 0 || shot != 0) {
        std::fprintf(stderr, "drawing %d, screenshot %d\n", drawn, shot);
        return 1;
    }
    QImage screen(QString::fromUtf8(argv[1]));
    if (screen.isNull()) return 1;
    int failures = 0;
    for (auto [x, y] : {std::pair{2, 2}, {kWidth - 3, 2}, {2, kHeight - 3}, {kWidth - 3, kHeight - 3}}) {
        QRgb p = screen.pixel(origin.x + x, origin.y + y);
        if (!near(p, 51, 102, 153)) {
            std::fprintf(stderr, "corner %d,%d is %06x, not the background\n", x, y, p & 0xFFFFFF);
            ++failures;
        }
    }
    QRgb centre = screen.pixel(origin.x + kWidth / 2, origin.y + kHeight / 2);
    if (near(centre, 51, 102, 153) || near(centre, 255, 255, 255)) {
        std::fprintf(stderr, "the centre is %06x, not the surface\n", centre & 0xFFFFFF);
        ++failures;
    }
    if (failures) return 1;
    std::printf("The screen shows the surface at %d,%d\n", int(origin.x), int(origin.y));
    return 0;
}

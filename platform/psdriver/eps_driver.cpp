// The entry of the EPS plot driver library (ps.so), looked up by the plot device table as
// "dllPlotDriverEntry" for the plot device "ps".

#include <dlfcn.h>
#include <sys/stat.h>

#include <cstdint>
#include <exception>
#include <string>

#include "platform/psdriver/EpsPicture.h"
#include "plot/plot_device.h"
#include "plot/render/pipeline.h"
#include "tovu/errors.h"
#include "util/errjump.h"

namespace {

// The AFM folder of the installation this library belongs to: "afm" beside its drivers folder.
void useInstalledAfmFolder() {
    static const bool done = [] {
        Dl_info info{};
        if (::dladdr(reinterpret_cast<void*>(&useInstalledAfmFolder), &info) == 0 || !info.dli_fname) return true;
        std::string folder = info.dli_fname;
        for (int up = 0; up < 2; ++up) {
            const std::size_t slash = folder.rfind('/');
            if (slash == std::string::npos) return true;
            folder.erase(slash);
        }
        folder += "/afm";
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) psdriver::eps_set_afm_folder(folder);
        return true;
    }();
    (void)done;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) std::int32_t dllPlotDriverEntry(
    const char* /*device*/, const char* /*preplot*/, const char* /*postplot*/, const char* /*options*/,
    PlotByteWriter writer, int /*dimension*/, PlotRecord* plot, const char* /*output*/, int /*screenHeight*/,
    int /*screenWidth*/, void (*binary)(), void (*error)(const char*)) {
    // Nothing is thrown past this frame: every failure, of the renderer or of the byte writer,
    // goes to the error callback.
    auto report = [error](const char* message) {
        if (error) error(message);
    };
    if (!writer || !plot) {
        report("the EPS driver was called without a plot or an output");
        return 0;
    }
    useInstalledAfmFolder();
    StorageArea area;
    storage_init(&area, STORAGE_ALIGN8, "eps-draw");
    struct Release {
        StorageArea* a;
        ~Release() { storage_free(a); }
    } release{&area};
    try {
        ErrorGuard jumps;
        TovuHandlerGuard errors;
        if (binary) binary();
        // An animation is written as its first frame.
        psdriver::EpsPicture picture(plot, plot->first);
        // The plot engine's own writer takes each piece whole; any other gets it byte by byte.
        if (writer == plot_write_byte) {
            picture.begin([](const std::string& piece) { plot_write_bytes(piece.data(), piece.size()); });
        } else {
            picture.begin([writer](const std::string& piece) {
                for (char c : piece) writer(nullptr, static_cast<unsigned char>(c));
            });
        }
        plot_render(plot, &picture, &area, 1);
        picture.finish();
        return 1;
    } catch (const TovuError& e) {
        report(e.message.c_str());
    } catch (const ErrorJump&) {
        report("Out of memory");
    } catch (const std::exception& e) {
        report(e.what());
    } catch (...) {
        report("the EPS driver failed");
    }
    return 0;
}

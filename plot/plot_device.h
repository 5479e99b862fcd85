#pragma once
// The plot device table and drivers: up to 50 devices, built in or loaded from a driver
// library named after the device, and plot_to_device, which reads a plot structure, opens the
// output when one is needed and calls the device's driver under an error guard.
//
// Driver libraries: "<device>.so" in the program's driver folder only (plot_driver_folder), a
// device name of letters, digits, "_" and "-" only; the entry is "dllPlotDriverEntry".  The
// library's error callback records the message and the error is raised when the entry returns,
// so no exception crosses the library's frames.
//
// plot_write_byte buffers what it is given and plot_to_device writes it out before it closes the
// output; a failed write raises "could not write the plot output".  plot_write_bytes puts a run
// of bytes into the same buffer at once, for a driver that was handed plot_write_byte as its
// writer.
//
// An output file is written through a temporary beside it that takes the file's place only
// when the driver succeeded and every byte was written (a failed plot leaves the old file, or
// none, never an empty or partial one); a new file gets the bits the umask allows, a replaced
// one keeps its own.  A device or FIFO named as the output is written directly.  The plot's
// storage area is handed to a built-in driver's object only after the driver succeeded; on
// every failure it is freed.

#include <cstddef>
#include <cstdint>

#include "plot/plot_types.h"

struct InterfaceSettings;

// Where a built-in driver puts what it makes for its caller (the worksheet's plot elements): the
// caller of plot_to_device passes its sink on to the driver.  The layers above derive their
// sinks from it; a driver given none, or a kind it does not fill, keeps nothing.
class PlotSink {
public:
    virtual ~PlotSink() = default;
};

using PlotByteWriter = void (*)(void* context, int byte);
using PlotErrorReporter = void (*)(void* context, const char* message);
using PlotDriver = std::int32_t (*)(const char* device, const char* preplot, const char* postplot,
                                    const char* options, PlotByteWriter writer, int dimension,
                                    PlotRecord* plot, const char* output, int screenHeight, int screenWidth,
                                    PlotSink* sink);
extern "C" {
using PlotLibraryDriver = std::int32_t (*)(const char* device, const char* preplot, const char* postplot,
                                           const char* options, PlotByteWriter writer, int dimension,
                                           PlotRecord* plot, const char* output, int screenHeight,
                                           int screenWidth, void (*binary)(), void (*error)(const char*));
}

struct PlotDriverEntry {
    const char* device;    // null marks a free entry
    PlotDriver builtIn;    // or null
    const char* library;   // or null
};

constexpr int PLOT_DRIVER_MAX = 50;

int plot_driver_register(const char* device, PlotDriver builtIn, const char* library);
int plot_driver_find(const char* device);   // 0 built in, 1 needs a library
std::int32_t plot_driver_call(const char* device, const char* preplot, const char* postplot, const char* options,
                              PlotByteWriter writer, int fd, int dimension, PlotRecord* plot, const char* output,
                              int screenHeight, int screenWidth, PlotSink* sink = nullptr);
std::int32_t plot_driver_dll_call(const char* device, const char* preplot, const char* postplot, const char* options,
                                  PlotByteWriter writer, int dimension, PlotRecord* plot, const char* output,
                                  int screenHeight, int screenWidth);
// 0, 1 (no such library, or a device name that may not name one) or 20 (no entry).
int plot_driver_load(const char* device, void** handle, PlotLibraryDriver* entry);
// `sink` goes to a built-in driver (may be null).
int plot_to_device(const DagWord* structure, PlotByteWriter writer, PlotErrorReporter reporter, int allocatorFlag,
                   const InterfaceSettings* settings, int dimension, void* context, PlotSink* sink = nullptr);
// Renders a plot record already read (not owned) with the settings' device into the file
// `output`, buffered and reported as plot_to_device does: 1, or 0 after the reporter got the
// message (an output that cannot be opened: "could not open `<output>` for writing").  A render
// that fails leaves the file as it was before.
int plot_record_to_output(PlotRecord* plot, PlotErrorReporter reporter, const InterfaceSettings* settings,
                          int dimension, const char* output, void* context);
void plot_write_byte(void* context, int byte);
void plot_write_bytes(const char* bytes, std::size_t count);
void plot_output_binary();

// The folder driver libraries are loaded from; set by start-up (and tests).
void plot_set_driver_folder(const char* folder);
const char* plot_driver_folder();
// Empties the table and unloads the library (tests only).
void plot_driver_reset();

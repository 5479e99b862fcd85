// Fuzz target of the GL plot regions' record readers ("GLPLOT2D", "GLPLOT3D", "INLPLOT"):
// arbitrary bytes read as a run of worksheet records through the tag table.  Checked: no
// crash, no leak, no hang; the handler and error-jump stacks as before; every region read has
// a size within the element's bounds (or none yet) and a plot of its dimension; and a region
// written, read and written again gives the same text.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "document/elements/plot/GLPlotRegion.h"
#include "fuzz/document/record_run.h"
#include "tovu/errors.h"
#include "tovu/storage.h"

namespace {

// Run at the first input, not as this file's static initializer: the tag table is a global of
// the document library, and constructed after that initializer it would drop the readers.
bool start() {
    tovu_start();
    registerGLPlotRegionReaders();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = start();
    (void)started;
    storage_reset();
    const int handlers = error_handler_depth();
    const int jumps = errjump_depth();
    {
        KWorksheetReader reader;
        reader.openMemory(reinterpret_cast<const char*>(data), size);
        reader.majorVersion = 3;
        bool more = true;
        for (int i = 0; i < 8 && more; ++i) {
            std::unique_ptr<Element> e(readOneRecord(reader, more));
            auto* region = dynamic_cast<GLPlotRegion*>(e.get());
            if (!region) continue;
            checkRegionSize(*region);
            fuzzCheck(region->plot() && region->plot()->dimension == region->dimension());
            checkRecordRoundTrip(region);
        }
    }
    fuzzCheck(error_handler_depth() == handlers && errjump_depth() == jumps);
    storage_reset();
    return 0;
}

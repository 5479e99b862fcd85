// Fuzz target of the smart plot regions' record readers ("NEWSMARTPLOT2D", "NEWSMARTPLOT3D",
// "SMARTPLOT2D", "SMARTPLOT3D"): arbitrary bytes read as a run of worksheet records through
// the tag table.  Checked: no crash, no leak, no hang; the handler and error-jump stacks as
// before; every region read has a size within the element's bounds (or none yet) and a plot
// (when it has one) of its dimension; and a region written, read and written again gives the
// same text.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "document/elements/plot/SmartPlotRegion.h"
#include "fuzz/document/record_run.h"
#include "tovu/errors.h"
#include "tovu/storage.h"

namespace {

// Run at the first input, not as this file's static initializer: the tag table is a global of
// the document library, and constructed after that initializer it would drop the readers.
bool start() {
    tovu_start();
    registerSmartPlotReaders();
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
            auto* region = dynamic_cast<SmartPlotRegion*>(e.get());
            if (!region) continue;
            checkRegionSize(*region);
            fuzzCheck(!region->plot() || region->plot()->dimension == region->dimension());
            // The curve operations over the text read.
            for (int n = 0; n <= region->wizard().curveCount() + 1; ++n) {
                region->wizard().curve = n;
                (void)region->wizard().curveText(n);
                (void)region->wizard().curveColor();
            }
            region->wizard().curve = 0;
            checkRecordRoundTrip(region);
        }
    }
    fuzzCheck(error_handler_depth() == handlers && errjump_depth() == jumps);
    storage_reset();
    return 0;
}

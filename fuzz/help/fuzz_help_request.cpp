// Arbitrary DAGs, decoded from the input bytes by the DAG text reader, through the HELP stream's
// request check and split.  No help operation runs: only the reading of the request is tried,
// which must never read past a DAG or fail on an odd shape.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "help/hrequest.h"
#include "tovu/dag.h"
#include "tovu/encode.h"
#include "tovu/storage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = false;
    if (!started) {
        tovu_start();
        started = true;
    }
    storage_reset();
    Dag request = dag_from_text(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!request) return 0;
    HelpRequest split;
    help_request_split(request, split);
    return 0;
}

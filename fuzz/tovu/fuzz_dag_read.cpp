// Feeds arbitrary bytes to the DAG text reader.  When a DAG comes back every NAME and STRING in it
// must be the name table's one DAG for its text, and the DAG is written, read again and
// compared: the second reading must succeed and equal the first structurally.  The
// texts themselves may differ: a table's pairs are written in bucket order, which follows the
// addresses of their keys.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tovu/dag.h"
#include "tovu/encode.h"
#include "tovu/storage.h"

namespace {

bool started = false;

void startOnce() {
    if (started) return;
    tovu_start();
    started = true;
}

// Aborts on a NAME or STRING that is not the table's DAG for its text; names' values and
// attributes are not followed (they may refer back to the name).
int checkInterned(DagWord* slot, void*, void*) {
    Dag d = reinterpret_cast<Dag>(*slot);
    unsigned type = dag_type(d);
    if (type != DAG_NAME && type != DAG_STRING) return 0;
    if (dag_intern(dag_text(d), type) != d) std::abort();
    return 2;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    startOnce();
    storage_reset();   // every input starts with an empty default area and fresh names
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Dag first = dag_from_text(text);
    if (!first) return 0;
    DagWord slot = reinterpret_cast<DagWord>(first);
    dag_walk(&slot, checkInterned, nullptr, nullptr);
    std::string written = dag_to_text(first);
    if (written.empty()) return 0;   // refused by the writer (nesting through a name's value)
    std::string error;
    Dag second = dag_from_text(written, &error);
    if (!second) std::abort();
    if (!dag_equal(first, second)) std::abort();
    return 0;
}

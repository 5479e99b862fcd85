// Fuzz target of the expression holder: arbitrary bytes (up to the first NUL) as the text of a
// KAlgeb, then its one-line text or its source text.  Checked: no crash, no leak, no hang (the
// statement split always ends), at most 32 statements kept, a held expression of a kept type,
// and the current storage area as before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "document/elements/math/KAlgeb.h"
#include "tovu/dag.h"
#include "tovu/storage.h"

namespace {

const bool started = [] {
    tovu_start();
    return true;
}();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)started;
    storage_reset();
    std::string text(reinterpret_cast<const char*>(data), size);
    text = text.substr(0, text.find('\0'));
    const int depth = storage_stack_top();
    {
        KAlgeb holder(text.c_str());
        if (storage_stack_top() != depth) std::abort();
        const DagWord* e = holder.expression();
        KString out;
        if (e) {
            if (dag_type(e) > DAG_STOP) std::abort();
            if (dag_type(e) == DAG_STATSEQ && dag_length(e) > std::size_t(KAlgeb::MAX_STATEMENTS) + 1) std::abort();
            holder.toText(out);
            if (holder.sourceText(out)) std::abort();
        } else if (!holder.sourceText(out)) {
            std::abort();
        }
    }
    storage_reset();
    return 0;
}

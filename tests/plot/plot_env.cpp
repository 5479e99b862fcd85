/*
 * Brings the expression library up once for the test program and turns statement text into plot
 * records. The text is parsed into a call, the call's second operand is its argument sequence, and
 * the structure reader builds the record in the caller's area under a handler guard. PlotTest
 * resets storage before it makes that area and deletes it after the test.
 */
#include "plot_env.h"

#include "tests/support/surface_text.h"
#include "tovu/errors.h"

namespace {

class PlotEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        tovu_start();
    }
};
const auto* const environment = ::testing::AddGlobalTestEnvironment(new PlotEnvironment);

}  // namespace

const DagWord* plotArgs(const std::string& text) {
    const char* error = nullptr;
    Dag d = parse_text_full(text.c_str(), &error, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false);
    if (!d) {
        ADD_FAILURE() << "does not parse: " << text << ": " << (error ? error : "");
        return nullptr;
    }
    if (dag_type(d) != DAG_FUNCTION) {
        ADD_FAILURE() << "not a call: " << text << " (type " << dag_type(d) << ")";
        return nullptr;
    }
    return dag_op(d, 2);
}

PlotRecord* readPlot(const std::string& text, int dimension, StorageArea* area, std::string* error) {
    const DagWord* args = plotArgs(text);
    // plotArgs has already recorded the test failure, so *error stays as it was.
    if (!args) return nullptr;
    try {
        TovuHandlerGuard guard;
        return plot_read_structure(args, dimension, area);
    } catch (const TovuError& e) {
        if (error) *error = e.message;
    }
    return nullptr;
}

void PlotTest::SetUp() {
    storage_reset();
    area = storage_new(STORAGE_ALIGN8, "plot");
}

void PlotTest::TearDown() { storage_delete(area); }

std::string sinCosSurface(int n, const std::string& options) { return kelvo_test::sinCosSurfaceText(n, options); }

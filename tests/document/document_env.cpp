// Brings the expression library up once for the whole test binary.
#include "tests/document/document_env.h"

#include <gtest/gtest.h>

#include "tests/support/build_paths.h"
#include "tovu/dag.h"
#include "tovu/storage.h"
#include "util/errjump.h"

namespace {
class DocumentEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        tovu_start();
    }
};
// Registered during static initialization, ahead of RUN_ALL_TESTS, which calls SetUp before the
// first test; googletest owns the object.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new DocumentEnvironment);
}  // namespace

int worksheetErrorOf(const std::function<void()>& call) {
    int depth = errjump_depth();
    int code = 0;
    try {
        ErrorGuard guard;
        call();
    } catch (const ErrorJump& jump) {
        // Raises are told apart by the record's address, not by its code.
        code = jump.record == &worksheetFileError ? worksheetFileError.code : -100;
    }
    // Compared after the guard's scope has ended, so its own level does not count.
    EXPECT_EQ(depth, errjump_depth());
    return code;
}

std::string dataPath(const std::string& name) {
    return std::string(build_paths::test_data()) + "/document/" + name;
}

// Where the kernel library and server are found: the variables first, else the build tree's
// files, when nothing stands beside the program (this test program's folder holds neither).

#include "kernel_link/kl_paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/build_paths.h"
#include "tests/support/named_rows.h"

namespace {

using kelvo_test::PrintTo;

// Sets or unsets a variable for one scope and puts back what it found.
class EnvFor {
public:
    EnvFor(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~EnvFor() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }
    EnvFor(const EnvFor&) = delete;
    EnvFor& operator=(const EnvFor&) = delete;

private:
    const char* name_;
    std::optional<std::string> old_;
};

struct PathRow {
    const char* name;
    const char* variable;
    std::string (*path)();
    const char* target;   // the build's target that makes the file
};

class KlPathsTest : public ::testing::TestWithParam<PathRow> {};

TEST_P(KlPathsTest, UnsetOrEmptyVariableFallsBackToTheBuildTreesFile) {
    const PathRow& row = GetParam();
    const std::string built = build_paths::target_file(row.target);
    if (built.empty()) GTEST_SKIP() << row.target << " is not part of this build";
    ASSERT_TRUE(std::filesystem::is_regular_file(built)) << built;
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        EnvFor env(row.variable, value);
        EXPECT_EQ(row.path(), built) << row.variable << (value ? " empty" : " unset");
    }
    EnvFor env(row.variable, "/elsewhere/file");
    EXPECT_EQ(row.path(), "/elsewhere/file");
}

INSTANTIATE_TEST_SUITE_P(Files, KlPathsTest,
                         ::testing::Values(PathRow{"kernel_library", "KELVO_KERNEL", kl_kernel_library_path, "platform_kernel"},
                                           PathRow{"kernel_server", "KELVO_KERNSRV", kl_kernel_server_path, "kernsrv"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

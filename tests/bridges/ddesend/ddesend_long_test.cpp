// ddesend with a started program that never brings its service up: the call gives up after the
// full 30 seconds (labelled long).
#include <gtest/gtest.h>


#include "tests/bridges/ddesend/ddesend_test_support.h"
#include "tests/support/build_paths.h"

using namespace ddesend_test;

TEST(DdeSendLong, ProgramThatNeverStartsServiceGivesMinus2After30Seconds) {
    dde_test::RuntimeDir runtime;
    Registry registry;
    Library lib;
    ASSERT_TRUE(lib.loaded()) << ::dlerror();
    TempDir dir;
    std::string report = dir.path() + "/report";
    registry.write("Kelvo", "wkelvo-test", std::string(build_paths::target_file("ddesend_fake_program")) + " " + report + " never wkelvo-test");
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(lib.math("x;"), -2);
    double took = secondsSince(t0);
    EXPECT_GE(took, 29.9);
    EXPECT_LT(took, 33.0);
    EXPECT_FALSE(hasChild());
    Report r = readReport(report);
    ASSERT_GT(r.pid, 0);
    endProgram(r.pid);
}

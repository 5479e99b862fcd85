#pragma once
// What a test of the whole program on the offscreen platform sets up before it starts the
// program: its settings and runtime folders, a fresh record of the GUI layer's calls and scripted answers, a
// 1280 x 1024 screen, and the scripted kernel as the program's in-process kernel.

#include <cstdlib>
#include <filesystem>

#include "platform/gui/Application.h"
#include "platform/gui/gui_test.h"
#include "tests/support/build_paths.h"

inline void prepareProgramTest(const std::filesystem::path& configFolder) {
    ::setenv("XDG_CONFIG_HOME", configFolder.c_str(), 1);
    // The runtime folder too (the DDE socket's), beside the settings: a socket an earlier test
    // of the process left behind is not this test's.
    const std::filesystem::path runtime = configFolder.parent_path() / "runtime";
    std::filesystem::create_directories(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
#ifdef KL_HAVE_SCRIPT_KERNEL
    ::setenv("KELVO_KERNEL", build_paths::target_file("kl_script_kernel"), 1);
#endif
    // Every variable is set before the application object exists: it starts Qt's pool worker,
    // which reads the environment as it starts, and setenv of a new name may move the
    // environment's table under a reader in another thread.
    gui::ensureApplication();
    gui::test::activate();
    gui::test::clearRecords();
    gui::test::setScript({});
    gui::test::takeFailures();
    gui::test::fixScreenSize(Size(1280, 1024));
}

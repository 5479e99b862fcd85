#pragma once
// What a test of the whole program on the offscreen platform sets up before it starts the
// program: its settings folder, a fresh record of the GUI layer's calls and scripted answers, a
// 1280 x 1024 screen, and the scripted kernel as the program's in-process kernel.

#include <cstdlib>
#include <filesystem>

#include "platform/gui/Application.h"
#include "platform/gui/gui_test.h"
#include "tests/support/build_paths.h"

inline void prepareProgramTest(const std::filesystem::path& configFolder) {
    ::setenv("XDG_CONFIG_HOME", configFolder.c_str(), 1);
    gui::ensureApplication();
    gui::test::activate();
    gui::test::clearRecords();
    gui::test::setScript({});
    gui::test::takeFailures();
    gui::test::fixScreenSize(Size(1280, 1024));
#ifdef KL_HAVE_SCRIPT_KERNEL
    ::setenv("KELVO_KERNEL", build_paths::target_file("kl_script_kernel"), 1);
#endif
}

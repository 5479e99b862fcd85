#pragma once
// The clean start and the checks around every test of the suites that make windows (kelvo_test
// adds them to each suite run on the offscreen platform or on a screen), registered as a
// GoogleTest event listener when the suite's program starts.
//
// Before a test: the GUI layer's test mode forgets what an earlier test left (records, script,
// failures, fixed screen size: gui::test::reset), messages go to the standard error stream
// again until the test routes them (util/messages.h), and the settings and runtime folders
// (XDG_CONFIG_HOME, XDG_RUNTIME_DIR) are fresh folders of the test's own, unless the suite named
// its own before its tests.  After it: a test that leaves a top-level window showing (a dialog
// never closed, a frame never deleted) fails, naming the windows, and they are hidden; a test
// that leaves failures of its GUI script unexamined (a message box or dialog that came with no
// answer, or not the one the script expected) fails, naming them; the folders go and the
// variables are as before the test.  So the next test of the same process starts without them.

// Fails the running test when a top-level window shows, then hides those windows.  The
// listener calls it after each test; a test may call it itself.
void expectNoLeftoverWindows();

// Fails the running test when the GUI script recorded failures nobody took, and takes them.
void expectNoLeftoverScriptFailures();

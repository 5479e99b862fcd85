#pragma once
// The check that runs after every test of the suites that make windows (kelvo_test adds it to
// each suite run on the offscreen platform or on a screen): a test that leaves a top-level
// window showing (a dialog never closed, a frame never deleted) fails, naming the windows, and
// they are hidden so that the next test of the same process starts without them.  Registered as
// a GoogleTest event listener when the suite's program starts.

// Fails the running test when a top-level window shows, then hides those windows.  The
// listener calls it after each test; a test may call it itself.
void expectNoLeftoverWindows();

#pragma once
// The fonts' set-up ahead of a program's first text (internal to the GUI layer, but
// runWithFonts, which Application.h declares for the program).
//
// Loading fontconfig's configuration and populating Qt's font database is the largest single
// piece of a start-up, and it needs no window: runProgram starts a thread for it before it makes
// the QApplication, and the main thread makes the application object and starts the program up
// meanwhile.  The set-up thread, in turn:
//   1. loads fontconfig's configuration (FcInit), which needs no application object;
//   2. waits until runProgram has made the QApplication (fontSetUpApplicationMade);
//   3. populates Qt's font database (QFontDatabase::families), which sets the flag awaitFontSetUp
//      waits for;
//   4. runs the jobs handed to it (runWithFonts) in turn, and ends once none is waiting.
// The layer's text paths call awaitFontSetUp before they make a font: a font made first would
// load the configuration a second time beside the thread.  Qt keeps its font engines per thread,
// so the jobs load engines of their own; what they hand back must be plain values (widths).
//
// The set-up thread uses QFont, QFontMetrics, QRawFont and QImage, which Qt allows off the GUI
// thread, and never a widget or a window.  A process that never calls startFontSetUp (a test
// program, a tool) has no such thread: awaitFontSetUp returns at once and runWithFonts runs the
// job on the caller.

#include <functional>
#include <future>

namespace gui {

// Starts the set-up thread (runProgram, before the QApplication is made); once per process.
// Where no thread can be started, nothing happens and the fonts are set up by their first use.
void startFontSetUp();
// The QApplication exists: the set-up thread may populate Qt's font database.
void fontSetUpApplicationMade();
// Returns once the fonts are set up (steps 1-3); at once on the set-up thread itself, without
// a set-up thread, and before fontSetUpApplicationMade (the thread would wait for the caller).
void awaitFontSetUp();
// Waits for the set-up thread to end (runProgram, before the QApplication goes).
void finishFontSetUp();

}  // namespace gui

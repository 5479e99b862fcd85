#pragma once
// KAppEvents: what the worksheet program does with application events from other programs.
// The DDE service hands each poke to the application object's app_event, and the desktop asks
// for files to be opened or printed the same way.  Four event names are understood (exactly,
// case included); any other is ignored:
//
//   "BM_LAUNCH_TEXT"  the data is math input in linear syntax: it runs on the target
//                     worksheet's kernel, and its results come back as a new execution group
//                     of outputs at the end of the worksheet.
//   "BM_PASTE_TEXT"   the data is the path of a worksheet file: its elements are inserted at
//                     the end of the target worksheet as one undo group (an unreadable file:
//                     a message that says so, with the path and the reason, nothing inserted).
//   "Open", "Print"   the data holds file names, one a line; each is opened in order, and for
//                     "Print" printed (the print dialog for the first file that opened, its
//                     choice for the others) and closed again unless its window was open
//                     before the event or it is the first window of a program started for
//                     printing, which exits after the last file.
//
// The target worksheet of the two text events is the active worksheet window when its
// document is an ordinary worksheet with an idle kernel session; otherwise a new worksheet
// (frame command New) takes the text.  When no window comes of it, the event ends there.  While
// the active worksheet runs its session's start-up statement, a text event (and every event
// behind it) waits for the statement's end and then goes to that worksheet.
//
// Events that arrive during the program's start-up (its service listens from early on, and the
// start-up lets events in while the frame first shows) wait until the worksheets the command
// line names are open and the program is first idle, and are then handled in the order
// received: a paste or a print sent as soon as the service appears reaches those worksheets.
//
// One event at a time: an event that arrives while another is handled (a "Print" runs modal
// dialogs and a print loop that let other events in), or while a print job runs, waits and is
// handled after it, in the order received.  An event that ends the program (the last file of
// a "Print" into a program started for printing) drops the events still waiting.

#include <string>
#include <string_view>
#include <vector>

namespace app_events {

// The file names of an "Open" or "Print" event: split at line feeds, a carriage return before
// a line feed removed, empty names skipped.
std::vector<std::string> splitFileNames(std::string_view data);

// Handles the event now, or queues it while the program starts up, another is being handled or
// a print job runs.
void deliver(const std::string& name, const std::string& data);

// Start-up: from holdForStartUp on, events wait; startUpOver hands them on at the program's
// next idle moment (at once when none waits).
void holdForStartUp();
void startUpOver();

// Whether an event is being handled now.
bool handling();
// The number of events waiting.
int waitingCount();

}  // namespace app_events

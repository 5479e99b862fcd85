#pragma once
// CommandArgument: what a menu, tool-bar, palette or context-bar command carries besides its
// id (CommandId, document/tree/CommandId.h) on its way from the main frame
// (KMainFrame::frame_command) to a document window (KDocWindow::command,
// KWindowCommands::dispatch).  A command without one passes the empty argument.
//
// Borrowed for one call: the text and the answer cells belong to the caller.

#include <cstdint>
#include <string_view>

#include "document/tree/CommandId.h"

class KString;

struct CommandArgument {
    std::string_view text;          // a style, font name or size, a search text, a template
    KString* word = nullptr;        // answer of QueryWordAtCaret: the word at the caret
    int* answer = nullptr;          // answer of the other queries (QueryFirst..QueryLast)
    std::uint16_t printMode = 0;    // Print: the print loop's mode (0 asks with the dialog)
    std::uint16_t printFileNumber = 0;   // Print: the file's number in a run of several (0: none or the first)
    const int* angles = nullptr;    // PlotAngles: theta and phi in degrees

    CommandArgument() = default;
    explicit CommandArgument(std::string_view t) : text(t) {}
};

#pragma once
// KWindowCommands: the commands one worksheet window's dispatcher (window_command) hands on: a
// command id mapped to an editing action, to one of the window's own operations or to a display
// setting, the frame's check marks and tool-bar states, undo, redo, execute, bookmarks and the
// queries the menu rules ask.
//
// Ownership: the window owns its command part, which holds nothing but the window's reference.

#include <vector>

#include "app/CommandArgument.h"
#include "document/tree/CommandId.h"

class Element;
class KString;
class KWorksheetWindow;

class KWindowCommands {
public:
    explicit KWindowCommands(KWorksheetWindow& window) : w_(window) {}
    KWindowCommands(const KWindowCommands&) = delete;
    KWindowCommands& operator=(const KWindowCommands&) = delete;

    // Carries out a command with its argument; false for an id it does not know and when the
    // command did nothing.
    bool run(CommandId id, const CommandArgument& argument);
    // The frame's check marks and tool-bar states from the window.
    void refreshCommands();
    bool undo();
    bool redo();
    // Asks every execution group (or the marked ones) to execute; only with an idle kernel
    // session.
    bool execute(bool selectionOnly);
    bool gotoBookmark(const char* name);
    bool gotoBookmarkNumber(int number);
    // The answers of the queries QueryFirst (the word at the caret into `word`) to QueryLast.
    int query(CommandId id, KString* word);
    // The commands the window was given and did not handle, in order (what tests read).
    const std::vector<CommandId>& receivedCommands() const { return received_; }
    void noteUnhandled(CommandId id) { received_.push_back(id); }

private:
    bool gotoBookmarkElement(Element* element);

    KWorksheetWindow& w_;
    std::vector<CommandId> received_;
};

#pragma once
// KWindowCommands: the commands of one worksheet window.  The dispatcher (dispatch) takes a
// menu, tool-bar or palette command with its argument: a plot command goes to the element
// holding the caret, any other is mapped to an editing action, to one of the window's own
// operations or to a display setting (run).  Beside it: the frame's check marks and tool-bar
// states, undo, redo, execute, bookmarks and the queries the menu rules ask.
//
// The parts that carry the commands out are this part's own, each holding only this part's
// reference and reaching the window through window() (KCommandWindow): the insert operations
// (KInsertCommands), saving, exporting and loading into the window (KWindowFiles), printing
// (KWindowPrinting), the dialogs and find (KWindowDialogs) and what following a hyperlink asks
// (KWindowHyperlinks).
//
// Ownership: the window owns its command part, which holds the window's reference (as its Host),
// the parts above and the list of the commands the window did not handle.

#include <vector>

#include "app/CommandArgument.h"
#include "app/KInsertCommands.h"
#include "app/KWindowDialogs.h"
#include "app/KWindowFiles.h"
#include "app/KWindowHyperlinks.h"
#include "app/KWindowPrinting.h"
#include "document/tree/CommandId.h"

class Element;
class KCommandWindow;
class KString;

class KWindowCommands {
public:
    // What the command part and its parts ask of the window (KCommandWindow.h).
    using Host = KCommandWindow;

    explicit KWindowCommands(Host& window) : w_(window) {}
    KWindowCommands(const KWindowCommands&) = delete;
    KWindowCommands& operator=(const KWindowCommands&) = delete;

    Host& window() const { return w_; }

    // Carries out a menu, tool-bar or palette command with its argument (a text, a query's
    // answer cell, the typed view angles) under the window's error guard, with the caret hidden
    // meanwhile.  False for an id it does not know and when the command did nothing.
    bool dispatch(CommandId id, const CommandArgument& argument = {});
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

    // ---- the parts that carry the commands out ------------------------------------------------
    // The insert operations (input, text, the input toggle, math, an element at the caret).
    KInsertCommands& inserts() { return inserts_; }
    // Save, export, and another worksheet shown in the window.
    KWindowFiles& files() { return files_; }
    // Print, preview, printer set-up.
    KWindowPrinting& printing() { return printing_; }
    // The dialogs and find.
    KWindowDialogs& dialogs() { return dialogs_; }
    // What following a hyperlink asks of the program.
    KWindowHyperlinks& hyperlinks() { return hyperlinks_; }

private:
    // The commands other than the plot commands: the table of editing actions, the window's
    // operations and the display settings.
    bool run(CommandId id, const CommandArgument& argument);
    bool gotoBookmarkElement(Element* element);

    Host& w_;
    std::vector<CommandId> received_;
    KInsertCommands inserts_{w_};
    KWindowFiles files_{w_};
    KWindowPrinting printing_{w_};
    KWindowDialogs dialogs_{w_, inserts_};
    KWindowHyperlinks hyperlinks_{w_, files_};
};

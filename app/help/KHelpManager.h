#pragma once
// KHelpManager: the program's one help manager.  It owns the list of help-database files (the
// help path), the set of those files that is open, the help history and the slots of the three
// help dialogs, and it answers the kernel's HELP reply stream.  It puts no window on screen
// itself: the HELP stream and the dialogs show topics and pages through the HelpPageDisplay
// their caller gives (the program's is in KHelpPages.h, with the topic lookup, the help pages
// and the browse commands).
//
// Invariants:
//   1. The path list is never handed to the engine without its end: before the first setpath
//      it is what a setpath with no directories gives (the help directory's database).
//   2. Every change to a database happens between closeHelpFiles and openHelpFiles, so the open
//      set never holds a file that is being rewritten.
//   3. A topic name is at most kTopicMax characters; a longer one is refused as unknown, never
//      cut.
//
// Lifecycle: the object exists for the whole run (instance()); start() makes its storage areas
// after the expression library's default areas exist, stop() closes the files, drops the
// history and releases the areas before the default areas go.  Single-threaded (GUI thread).
//
// The three help dialogs (KHelpDialogs.h) sit in the manager's slots: 0 topic search, 1
// full-text search, 2 history (flags 1, 2 and 4 of openSearchDialogs, syncSameWindow and
// refreshDialogs).  The help browser is KHelpBrowser.h's.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "help/hdb.h"
#include "tovu/dag.h"

// The installation's help folder, which Main sets: <installation>/share/kwshelp, else
// <installation>/kwshelp.
extern std::string helpDirectory;

// The engine's error callbacks: a message box, or the stream target's error output.  Both
// upper-case the first character and clear the operation-succeeded flag.
void reportHelpError(const char* message);
void reportStreamError(const char* message);

class HelpHistory;
class KHelpDialog;
class Timer;
class KWindowRegistry;
class Window;
class WorksheetDocument;

// How topics and pages reach the screen.
class HelpPageDisplay {
public:
    virtual ~HelpPageDisplay() = default;
    // Shows a topic's page (a choice page when the name is ambiguous or unknown), with the
    // section expanded when there is one; errors go to `error` (null: a message box).  True
    // when the topic was shown.
    virtual bool showTopic(const char* topic, bool sameWindow, bool addToHistory, const char* section,
                           HdbErrorCallback error) = 0;
    // Shows a page's stored text under its title, with the section expanded.
    virtual void showPage(const char* title, const char* text, std::size_t length, const char* section) = 0;
};

class KHelpManager {
public:
    static constexpr std::size_t kTopicMax = 255;
    static constexpr std::size_t kPathMax = 0xfff9;
    static constexpr std::size_t kCopyrightMax = 255;

    static KHelpManager& instance();

    // Makes the storage areas; stop() releases them (with the files and the history).
    void start();
    void stop();

    // ---- the HELP stream --------------------------------------------------------------------
    // Pages the request displays go to `display`.
    void helpStream(const DagWord* request, WorksheetDocument* target, HelpPageDisplay& display);

    // ---- help files and path -----------------------------------------------------------------
    HelpFileSet** helpFiles();          // opens the set first when none is open
    HelpHistory** history();            // likewise
    bool& sameWindowFlag();             // the options' "Same Window"
    // A new[] copy of the topic's database copyright (at most kCopyrightMax characters), or null.
    char* copyrightOf(const char* topic);
    // The help dialogs' slots, and the flags (one bit per slot) that choose dialogs.
    enum HelpDialogSlot : int { kTopicSearchSlot = 0, kFullTextSlot = 1, kHistorySlot = 2, kHelpDialogSlots = 3 };
    enum HelpDialogFlag : int {
        kTopicSearchDialog = 1 << kTopicSearchSlot,
        kFullTextDialog = 1 << kFullTextSlot,
        kHistoryDialog = 1 << kHistorySlot,
        kAllHelpDialogs = kTopicSearchDialog | kFullTextDialog | kHistoryDialog,
    };
    // For each requested kind (1 topic, 2 full text, 4 history): the open dialog of that kind
    // goes, a new one is built under the application window and shown when its init succeeds.
    // The dialogs show their topics through `display`, which outlives them.
    void openSearchDialogs(int flags, HelpPageDisplay& display);
    // The same-window box of each requested open dialog shows the flag.
    void syncSameWindow(int flags);
    // After the help set was reopened or a page shown: 1 empties the topic cache and rebuilds
    // it (the topic dialog's list), 2 drops the full-text results and searches again with the
    // dialog's words, 4 rebuilds the history list.
    void refreshDialogs(int flags);
    // The dialog in a slot (0 topic, 1 full text, 2 history), or null.
    KHelpDialog* dialog(int kind) const { return kind >= 0 && kind < kHelpDialogSlots ? dialogs_[kind] : nullptr; }
    // A dialog's destructor: its slot (and any pending deletion) forgets it.
    void dialogGone(KHelpDialog* dialog);
    // Hides the dialog now and deletes it once the handler that closed it has returned.
    void dismissDialog(KHelpDialog* dialog);
    // Deletes the dismissed dialogs now (the timer's work; tests call it too).
    void deleteDismissedDialogs();
    // A database on the path that cannot be opened goes to `error` (reportHelpError: a message
    // box; the HELP stream hands its requests' failures to the statement instead).
    void closeHelpFiles();
    void openHelpFiles(HdbErrorCallback error = reportHelpError);
    void reopenHelpFiles(HdbErrorCallback error = reportHelpError);
    void clearPaths();
    void addPath(const char* directory);
    void finishPaths(HdbErrorCallback error = reportHelpError);
    bool isInPath(const char* databasePath) const;
    // The database paths in order (the engine gets them with a null end).
    const std::vector<std::string>& paths() const { return paths_; }
    // The registry help windows are looked up in and registered with, when tests give their
    // own (null: the main frame's, helpWindowRegistry in KHelpPages.h).
    void setWindowRegistry(KWindowRegistry* registry) { registry_ = registry; }
    KWindowRegistry* windowRegistry() const { return registry_; }

private:
    KHelpManager() = default;
    std::string defaultDatabase() const;

    std::vector<std::string> paths_;
    bool pathsSet_ = false;             // a setpath (or finishPaths) made the list
    HelpFileSet* files_ = nullptr;
    HelpHistory* history_ = nullptr;
    bool sameWindow_ = false;
    KWindowRegistry* registry_ = nullptr;
    StorageArea* area_ = nullptr;       // "HelpManager" / "KHelpManager::helpStream"
    KHelpDialog* dialogs_[kHelpDialogSlots] = {};      // owned
    std::vector<KHelpDialog*> dismissed_;
    std::unique_ptr<Timer> reaper_;     // deletes the dismissed dialogs
    bool refreshing_ = false;           // a refill that opens the help set refreshes nothing again
};

bool& helpOperationSucceeded();
// The window that error boxes are parented to while it asks for a topic (or null).
void setHelpMessageParent(Window* parent);

void expandSection(WorksheetDocument* document, const char* section, bool redraw);
bool saveHelpPage(WorksheetDocument* document, const char* databasePath, const char* topic, const char* parent,
                  const char* aliases);
void removeHelpTopic(const char* databasePath, const char* topic);

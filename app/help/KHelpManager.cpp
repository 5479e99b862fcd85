// The help manager and the HELP stream (see KHelpManager.h).

#include "app/help/KHelpManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/help/KHelpDialogs.h"
#include "document/edit/EditRecord.h"
#include "document/elements/text/HyperlinkElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/text/TextElement.h"
#include "document/exec/WorksheetDocument.h"
#include "document/exec/WorksheetFile.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/ElementKind.h"
#include "document/styles/KViewOptions.h"
#include "help/hhistory.h"
#include "help/hrequest.h"
#include "help/hwords.h"
#include "options/KOptions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Window.h"
#include "platform/gui/base/FilePath.h"
#include "platform/os/sysprobe.h"
#include "tovu/storage.h"
#include "util/messages.h"

// Keeps the ordered list of help databases, opens those that exist as one set, and carries out the
// HELP statement's requests on them. Changes to a database follow one pattern: close the set, let
// the engine rewrite the file, then open the set again, which also refreshes the topic and
// full-text dialogs. The engine reports failures through callbacks that clear a shared success
// flag, so code that needs an outcome sets the flag before the call and reads it after. Dialogs
// live in manager slots that their destructors empty through dialogGone, and deleting a dialog
// relies on that.
std::string helpDirectory;

namespace {

constexpr char kDatabaseName[] = "kelvo.hdb";

// The callbacks only clear this flag, so it stays false after a failure until a caller sets it to
// true again.
bool operationSucceeded = true;
// Not owned. Each HELP request replaces it and stop() clears it; while it is null,
// reportStreamError still clears the flag but writes no text.
WorksheetDocument* streamTarget = nullptr;
Window* messageParent = nullptr;

std::string upperFirst(const char* message) {
    std::string text = message ? message : "";
    // The cast matters because toupper is undefined for negative values, which a plain char can
    // hold for non-ASCII text. A null or empty message comes out as an empty string.
    if (!text.empty()) text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// The text of the element's text runs, in order (a section's heading).
std::string plainText(const Element* element) {
    if (!element) return std::string();
    // The run's text is taken with its explicit length, so nothing here depends on a terminating
    // zero.
    if (auto* run = dynamic_cast<const TextElement*>(element)) return std::string(run->text(), std::size_t(run->textLength()));
    std::string text;
    // Depth-first recursion in child order: a heading whose runs are "Calling " and "Sequence",
    // nested at whatever depth, gives "Calling Sequence".
    for (Element* c = element->firstChild(); c; c = element->nextChild(c)) text += plainText(c);
    return text;
}

}  // namespace

// ---- error callbacks -------------------------------------------------------------------------------

bool& helpOperationSucceeded() { return operationSucceeded; }
void setHelpMessageParent(Window* parent) { messageParent = parent; }

void reportHelpError(const char* message) {
    const std::string text = upperFirst(message);
    operationSucceeded = false;
    showMessage(text.c_str(), messageParent);
}

void reportStreamError(const char* message) {
    const std::string text = upperFirst(message);
    operationSucceeded = false;
    if (streamTarget) streamTarget->outputError(text.c_str());
}

// ---- the manager -----------------------------------------------------------------------------------

KHelpManager& KHelpManager::instance() {
    static KHelpManager manager;
    return manager;
}

void KHelpManager::start() {
    // The test makes a repeated start() harmless: the area already held is kept and not leaked.
    if (!area_) area_ = storage_new(0, "HelpManager");
}

void KHelpManager::stop() {
    // A dismissed dialog still sits in its slot until it is deleted, so this loop covers those
    // too. Each destructor calls back into dialogGone, so the slots and dismissed_ must still be
    // intact here.
    for (KHelpDialog*& d : dialogs_) delete d;
    dismissed_.clear();
    // Dropping the timer after the dialogs leaves no pending deletion to fire once the manager has
    // stopped.
    reaper_.reset();
    help_search::stop();
    closeHelpFiles();
    if (history_) HelpHistory::destroy(history_);
    history_ = nullptr;
    paths_.clear();
    pathsSet_ = false;
    if (area_) storage_delete(area_);
    area_ = nullptr;
    streamTarget = nullptr;
    messageParent = nullptr;
}

// Returns a reference, so a write goes straight to the options when they exist, and to the
// manager's own member before that.
bool& KHelpManager::sameWindowFlag() { return theOptions ? theOptions->helpSameWindow : sameWindow_; }

std::string KHelpManager::defaultDatabase() const {
    FilePath path = FilePath::fromNative(helpDirectory);
    path += FilePath::fromNative(kDatabaseName);
    path.makeAbsolute();
    return path.toNative();
}

void KHelpManager::clearPaths() {
    paths_.clear();
    pathsSet_ = false;
}

// Turns a directory into the absolute path of the database inside it. Null counts as an empty
// directory name, and a directory given twice is listed twice.
void KHelpManager::addPath(const char* directory) {
    FilePath path = FilePath::fromNative(directory ? directory : "");
    path += FilePath::fromNative(kDatabaseName);
    path.makeAbsolute();
    const std::string text = path.toNative();
    // A path too long for the engine's records is left out whole, never cut.
    if (path.hasError() || text.size() > kPathMax) return;
    paths_.push_back(text);
}

void KHelpManager::finishPaths(HdbErrorCallback error) {
    // The help directory goes in last, so the directories of a setpath come before it in the list.
    addPath(helpDirectory.c_str());
    // Must be set before the reopen; otherwise openHelpFiles would take the list as never made and
    // replace it with the help directory alone.
    pathsSet_ = true;
    reopenHelpFiles(error);
    if (files_ && !history_) history_ = HelpHistory::create();
}

bool KHelpManager::isInPath(const char* databasePath) const {
    // Both sides are compared as absolute FilePath values, not as raw text, so a relative argument
    // can match an entry that addPath made absolute.
    if (!databasePath) return false;
    FilePath path = FilePath::fromNative(databasePath);
    path.makeAbsolute();
    for (const std::string& entry : paths_)
        if (FilePath::fromNative(entry) == path) return true;
    return false;
}

void KHelpManager::closeHelpFiles() {
    if (files_) hdb_close_all(files_);
    // The null makes a second close do nothing, which reopenHelpFiles relies on, since
    // openHelpFiles closes again.
    files_ = nullptr;
}

void KHelpManager::openHelpFiles(HdbErrorCallback error) {
    closeHelpFiles();
    // Before the first setpath the list is the help directory's database alone.
    if (!pathsSet_) {
        paths_.clear();
        addPath(helpDirectory.c_str());
        pathsSet_ = true;
    }
    // The pointers borrow the strings in paths_, so the list must not change until the engine call
    // is over. With three paths of which two exist, the engine gets two pointers and the null end;
    // with none, the size is 1 and nothing is opened.
    std::vector<const char*> list;
    list.reserve(paths_.size() + 1);
    for (const std::string& p : paths_)
        if (::access(p.c_str(), F_OK) == 0) list.push_back(p.c_str());
    list.push_back(nullptr);
    // A path without any database is no help, not a fault: the engine's "could not open any help
    // files" box would otherwise come at every kernel start of an installation without help
    // files.  A database that exists and cannot be opened is still reported.
    if (list.size() > 1) files_ = hdb_open_all(list.data(), error);
    // Runs even when no set was opened, so that topics and results from the previous set do not
    // linger in the dialogs.
    refreshDialogs(kTopicSearchDialog | kFullTextDialog);
}

void KHelpManager::reopenHelpFiles(HdbErrorCallback error) {
    closeHelpFiles();
    openHelpFiles(error);
}

HelpFileSet** KHelpManager::helpFiles() {
    // With no set open, each call tries again, so a database that appears later is picked up. The
    // returned address is never null, but the pointer it leads to can be.
    if (!files_) openHelpFiles();
    return &files_;
}

HelpHistory** KHelpManager::history() {
    if (!files_) openHelpFiles();
    // The history is created only once a set is open, and it outlives later closing and reopening
    // of the files; stop() destroys it.
    if (files_ && !history_) history_ = HelpHistory::create();
    return &history_;
}

char* KHelpManager::copyrightOf(const char* topic) {
    if (!topic) return nullptr;
    HelpFileSet* set = *helpFiles();
    if (!set) return nullptr;
    char buffer[kCopyrightMax + 1] = {};
    if (!hdb_get_copyright(set, topic, buffer, sizeof buffer)) return nullptr;
    // The length is bounded, so a full buffer is handled without relying on its last byte: 255
    // characters give n = 255 and a copy of 256 bytes. The caller releases the copy with delete[].
    const std::size_t n = strnlen(buffer, kCopyrightMax);
    char* copy = new char[n + 1];
    std::memcpy(copy, buffer, n);
    copy[n] = '\0';
    return copy;
}

// ---- the help dialogs -------------------------------------------------------------------------------

void KHelpManager::openSearchDialogs(int flags, HelpPageDisplay& display) {
    for (int kind = 0; kind < kHelpDialogSlots; ++kind) {
        // One bit per slot: flags 5 is binary 101, so kinds 0 and 2 (topic and history) are opened
        // and kind 1 is left alone.
        if (!(flags & (1 << kind))) continue;
        // If the old dialog was dismissed but not yet deleted, its destructor also takes it off
        // the pending list, so the timer will not delete it a second time.
        delete dialogs_[kind];
        KHelpDialog* d = nullptr;
        Window* parent = Application::getAppWindow();
        if (kind == kTopicSearchSlot) d = new KTopicSearchDialog(parent, display);
        else if (kind == kFullTextSlot) d = new KFullTextSearchDialog(parent, display);
        else d = new KHelpHistoryDialog(parent, display);
        // The slot is filled before init() so that, when init() fails, the delete below empties it
        // again through dialogGone.
        dialogs_[kind] = d;
        if (!d->init()) {
            delete d;
            continue;
        }
        d->show();
        d->focusEdit();
    }
}

void KHelpManager::syncSameWindow(int flags) {
    for (int kind = 0; kind < kHelpDialogSlots; ++kind)
        if ((flags & (1 << kind)) && dialogs_[kind]) dialogs_[kind]->syncSameWindow();
}

void KHelpManager::refreshDialogs(int flags) {
    // A refill may ask for the help files, which opens the set and comes back here. With no
    // database to open, that would otherwise repeat without end.
    if (refreshing_) return;
    refreshing_ = true;
    // The destructor lowers the flag however the function is left, an exception included; a flag
    // left up would block later refreshes.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{refreshing_};
    if (flags & kTopicSearchDialog) {
        // The cache is emptied even without an open topic dialog, because it outlives the dialogs
        // and would offer the old set's names to the next one.
        help_search::emptyTopicCache();
        if (dialogs_[kTopicSearchSlot]) dialogs_[kTopicSearchSlot]->refill();
    }
    if (flags & kFullTextDialog) {
        help_search::dropFullTextResults();
        if (auto* d = dynamic_cast<KFullTextSearchDialog*>(dialogs_[kFullTextSlot])) d->search();
    }
    if ((flags & kHistoryDialog) && dialogs_[kHistorySlot]) dialogs_[kHistorySlot]->refill();
}

void KHelpManager::dialogGone(KHelpDialog* dialog) {
    for (KHelpDialog*& slot : dialogs_)
        if (slot == dialog) slot = nullptr;
    // Without this a dialog deleted by another route would stay on the pending list as a dangling
    // pointer; deleteDismissedDialogs also needs it for its loop to end.
    dismissed_.erase(std::remove(dismissed_.begin(), dismissed_.end(), dialog), dismissed_.end());
}

// The caller may be a handler of the dialog's own button, so deleting here would destroy objects
// still in use further up the call stack. A zero timeout moves the deletion to the event loop.
void KHelpManager::dismissDialog(KHelpDialog* dialog) {
    if (!dialog) return;
    dialog->show(false);
    if (std::find(dismissed_.begin(), dismissed_.end(), dialog) == dismissed_.end()) dismissed_.push_back(dialog);
    if (!reaper_) {
        reaper_ = std::make_unique<Timer>();
        reaper_->setTimeout(0);
        reaper_->setTimeoutHdl(Link([this](void*) {
            deleteDismissedDialogs();
            return 0L;
        }));
    }
    reaper_->start();
}

void KHelpManager::deleteDismissedDialogs() {
    while (!dismissed_.empty()) delete dismissed_.back();   // the destructor takes it off the list
}

// ---- the HELP stream -------------------------------------------------------------------------------

// Every failure of a request, opening the help files again included, is an error of the
// statement that made it: a message box here would wait for an answer inside the kernel's
// reply, with the statement computing until someone gives it.
void KHelpManager::helpStream(const DagWord* request, WorksheetDocument* target, HelpPageDisplay& display) {
    // The area holds the word list of an insert, so what one request allocated is released when
    // the next one begins.
    if (area_) storage_delete(area_);
    area_ = nullptr;   // a new area that cannot be made leaves none, not the one just freed
    area_ = storage_new(0, "KHelpManager::helpStream");
    streamTarget = target;
    HelpRequest r;
    if (const char* message = help_request_split(request, r)) {
        if (target) target->outputError(message);
        return;
    }
    switch (r.operation) {
    case HelpOperation::SetPath:
        clearPaths();
        for (const std::string& d : r.directories) addPath(d.c_str());
        finishPaths(reportStreamError);
        break;
    case HelpOperation::Display:
        if (r.hasText) {
            // Text given with the request is shown as it is, without a topic lookup; the topic,
            // when there is one, serves only as the title.
            display.showPage(r.hasTopic ? r.topic.c_str() : "User Text", r.text.c_str(), r.text.size(),
                             r.hasSection ? r.section.c_str() : nullptr);
        } else {
            display.showTopic(r.topic.c_str(), false, true, r.hasSection ? r.section.c_str() : nullptr,
                              reportStreamError);
        }
        break;
    case HelpOperation::Insert: {
        FilePath dbPath = FilePath::fromNative(r.helpfile);
        dbPath += FilePath::fromNative(kDatabaseName);
        dbPath.makeAbsolute();
        const std::string path = dbPath.toNative();
        // The database is created on the first insert into a directory. If that fails, the request
        // ends here with the open set untouched.
        if (::access(path.c_str(), F_OK) != 0) {
            operationSucceeded = true;
            hdb_create(path.c_str(), 1, nullptr, reportHelpError);
            if (!operationSucceeded) break;
        }
        closeHelpFiles();
        if (r.hasBrowser) {
            addtobrowser(path.c_str(), r.browser.c_str(), r.topic.c_str(),
                         r.hasDescription ? r.description.c_str() : nullptr, reportStreamError);
        } else {
            HWord* words = hdb_page_words(area_, r.text.c_str(), r.text.size());
            // The vector gets its full size first, so the addresses taken for the links stay
            // valid: three aliases link 0 to 1, 1 to 2, and 2 to null. The names point into r,
            // which lives until the function returns.
            std::vector<HdbAlias> aliases(r.aliases.size());
            for (std::size_t i = 0; i < aliases.size(); ++i)
                aliases[i] = HdbAlias{0, i + 1 < aliases.size() ? &aliases[i + 1] : nullptr, r.aliases[i].c_str()};
            hdb_insert_topic(path.c_str(), r.topic.c_str(), r.text.size(), r.text.c_str(),
                             r.hasParent ? r.parent.c_str() : nullptr, aliases.empty() ? nullptr : aliases.data(),
                             words, r.hasDescription ? r.description.c_str() : nullptr, r.active, reportStreamError);
        }
        openHelpFiles(reportStreamError);
        break;
    }
    case HelpOperation::Delete: {
        FilePath dbPath = FilePath::fromNative(r.helpfile);
        dbPath += FilePath::fromNative(kDatabaseName);
        dbPath.makeAbsolute();
        const std::string path = dbPath.toNative();
        // The engine must not have the file open while it is rewritten; the set is opened again
        // below whether or not the deletion succeeded.
        closeHelpFiles();
        if (r.hasBrowser) hdb_delete_from_browser(path.c_str(), r.browser.c_str(), reportStreamError);
        else hdb_delete_topic(path.c_str(), r.topic.c_str(), reportStreamError);
        openHelpFiles(reportStreamError);
        break;
    }
    }
}

// Expands the sections that match and collapses the others; a null section expands them all. Only
// direct children of the root are looked at, and the heading must match exactly, case included.
void expandSection(WorksheetDocument* document, const char* section, bool redraw) {
    Element* root = document ? document->root() : nullptr;
    if (!root) return;
    int index = 0;
    // The index counts every child of the root, not just sections, so "usage" picks a section by
    // position only when it is the very first child.
    for (Element* child = root->firstChild(); child; child = root->nextChild(child), ++index) {
        auto* s = dynamic_cast<SectionElement*>(child);
        if (!s || child->elementKind() != KIND_SECTION) continue;
        if (!section || plainText(child->firstChild()) == section ||
            (std::strcmp(section, "usage") == 0 && index == 0))
            s->expand(redraw);
        else
            s->collapse(redraw);
    }
}

// ---- saving and removing pages ---------------------------------------------------------------------

bool saveHelpPage(WorksheetDocument* document, const char* databasePath, const char* topic, const char* parent,
                  const char* aliases) {
    if (!document || !databasePath || !topic) return false;
    const char* made = sys_temp_file_name();
    // The name lives in a buffer the next call overwrites: it is copied at once.
    const std::string temporary = made ? made : "";
    // Removes the temporary file on every way out, early returns included. It refers to the string
    // above, which is declared first and so outlives it.
    struct Remover {
        const std::string& path;
        ~Remover() {
            if (!path.empty()) ::unlink(path.c_str());
        }
    } remover{temporary};
    std::string page;
    bool wrote = false;
    {
        KWorksheetWriter writer;
        if (temporary.empty() || !writer.open(temporary)) {
            reportHelpError("Could not save the worksheet.\nUnable to create a temporary file.");
            return false;
        }
        try {
            wrote = document->writeWorksheet(writer, nullptr, nullptr, true);
            // close() stands first so that it runs even after a failed write; the other order
            // would skip it.
            wrote = writer.close() && wrote;
        } catch (...) {
            wrote = false;
        }
    }
    if (wrote) {
        std::FILE* f = std::fopen(temporary.c_str(), "rb");
        if (f) {
            char chunk[8192];
            // The count from fread is used for each append, so zero bytes in the file are kept and
            // page.size() is the true length.
            std::size_t n;
            while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) page.append(chunk, n);
            if (std::ferror(f)) wrote = false;
            std::fclose(f);
        } else {
            wrote = false;
        }
    }
    if (!wrote) {
        reportHelpError("Could not save the worksheet");
        return false;
    }
    OwnedArea area(0, "SaveHelpPage");
    WordScanner* aliasScanner = wordscanner_create(area.get(), 1);
    wordscanner_add_text(aliasScanner, aliases ? aliases : "");
    HWord* aliasWords = wordscanner_finish(aliasScanner);
    std::vector<HdbAlias> aliasList;
    for (HWord* w = aliasWords; w; w = w->next) aliasList.push_back(HdbAlias{0, nullptr, w->word});
    // The links are made in a second pass because push_back can move the elements, which would
    // leave earlier addresses dangling.
    for (std::size_t i = 0; i + 1 < aliasList.size(); ++i) aliasList[i].next = &aliasList[i + 1];
    WordScanner* textScanner = wordscanner_create(area.get(), 0);
    document->collectWords(*textScanner);
    HWord* words = wordscanner_finish(textScanner);
    KHelpManager& manager = KHelpManager::instance();
    manager.closeHelpFiles();
    // Reset right before the insert, so that an earlier failure is not taken for one of this call.
    operationSucceeded = true;
    hdb_insert_topic(databasePath, topic, page.size(), page.c_str(), parent,
                     aliasList.empty() ? nullptr : aliasList.data(), words, nullptr, 0, reportHelpError);
    // Read before the set is opened again, because an error while opening would clear the same
    // flag and make a stored page look lost.
    const bool stored = operationSucceeded;
    manager.openHelpFiles();
    return stored;
}

// Gives no result: a failure shows as a message box and in the shared flag, which is not reset
// here, so a caller that wants the outcome must set it to true first.
void removeHelpTopic(const char* databasePath, const char* topic) {
    KHelpManager& manager = KHelpManager::instance();
    manager.closeHelpFiles();
    hdb_delete_topic(databasePath, topic, reportHelpError);
    manager.openHelpFiles();
}

// The help manager, the HELP stream, topic lookup and help pages (see KHelpManager.h).

#include "app/help/KHelpManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/KDocFrame.h"
#include "app/KHelpDocument.h"
#include "app/KMainFrame.h"
#include "app/KWindowRegistry.h"
#include "app/KWorksheetApp.h"
#include "app/KWorksheetWindow.h"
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
#include "platform/gui/base/FilePath.h"
#include "platform/os/sysprobe.h"
#include "tovu/storage.h"
#include "util/messages.h"

namespace {

constexpr char kHelpTitle[] = "Kelvo Library Help";
constexpr char kDatabaseName[] = "kelvo.hdb";
constexpr int kBrowseMax = 1000;
constexpr int32_t kModeHelpTopic = KWindowRegistry::kModeHelpTopic;

bool operationSucceeded = true;
WorksheetDocument* streamTarget = nullptr;
Window* messageParent = nullptr;

std::string upperFirst(const char* message) {
    std::string text = message ? message : "";
    if (!text.empty()) text[0] = char(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

KWorksheetWindow* activeHelpWindow() {
    auto* w = dynamic_cast<KWorksheetWindow*>(KMainFrame::activeWorksheet());
    return w && w->document() && w->document()->isHelpDocument() ? w : nullptr;
}

// The text of the element's text runs, in order (a section's heading).
std::string plainText(const Element* element) {
    if (!element) return std::string();
    if (auto* run = dynamic_cast<const TextElement*>(element)) return std::string(run->text(), std::size_t(run->textLength()));
    std::string text;
    for (Element* c = element->firstChild(); c; c = element->nextChild(c)) text += plainText(c);
    return text;
}

void pageVisitor(void* user, std::size_t, const char* name, std::size_t pageLength, const char* page, int active) {
    showHelpPage(static_cast<HelpDisplayContext*>(user), name, page, pageLength, active != 0);
}

// A window that shows a document in a frame of its own.
KWorksheetWindow* openWindowOn(std::unique_ptr<WorksheetDocument> document, const KViewOptions* options,
                               int menuBar, int contextBar) {
    WorksheetDocument* doc = document.get();
    KMDIFrame* frame = KMDIFrame::create();
    auto* window = new KWorksheetWindow(frame, std::move(document), KHelpManager::instance().windowRegistry(),
                                        options, menuBar, contextBar);
    if (WorkWindow* frameWindow = frame->frameWindow()) frameWindow->setSizePixel(Size(600, 400));
    frame->setSize(600, 400);
    // Inside the main frame's client area, below and right of the windows already shown.
    if (WorkWindow* frameWindow = frame->frameWindow()) MDI::placeNewFrame(*frameWindow, Size(600, 400));
    window->open(nullptr);
    doc->notifyShown();
    return window;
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
    if (!area_) area_ = storage_new(0, "HelpManager");
}

void KHelpManager::stop() {
    for (KHelpDialog*& d : dialogs_) delete d;
    dismissed_.clear();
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

KWindowRegistry* KHelpManager::windowRegistry() const {
    if (registry_) return registry_;
    KWorksheetApp* app = worksheetApp();
    return app && app->frame ? app->frame->windowRegistry() : nullptr;
}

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

void KHelpManager::addPath(const char* directory) {
    FilePath path = FilePath::fromNative(directory ? directory : "");
    path += FilePath::fromNative(kDatabaseName);
    path.makeAbsolute();
    const std::string text = path.toNative();
    // A path too long for the engine's records is left out whole, never cut.
    if (path.hasError() || text.size() > kPathMax) return;
    paths_.push_back(text);
}

void KHelpManager::finishPaths() {
    addPath(helpDirectory.c_str());
    pathsSet_ = true;
    reopenHelpFiles();
    if (files_ && !history_) history_ = HelpHistory::create();
}

bool KHelpManager::isInPath(const char* databasePath) const {
    if (!databasePath) return false;
    FilePath path = FilePath::fromNative(databasePath);
    path.makeAbsolute();
    for (const std::string& entry : paths_)
        if (FilePath::fromNative(entry) == path) return true;
    return false;
}

void KHelpManager::closeHelpFiles() {
    if (files_) hdb_close_all(files_);
    files_ = nullptr;
}

void KHelpManager::openHelpFiles() {
    closeHelpFiles();
    // Before the first setpath the list is the help directory's database alone.
    if (!pathsSet_) {
        paths_.clear();
        addPath(helpDirectory.c_str());
        pathsSet_ = true;
    }
    std::vector<const char*> list;
    list.reserve(paths_.size() + 1);
    for (const std::string& p : paths_)
        if (::access(p.c_str(), F_OK) == 0) list.push_back(p.c_str());
    list.push_back(nullptr);
    // A path without any database is no help, not a fault: the engine's "could not open any help
    // files" box would otherwise come at every kernel start of an installation without help
    // files.  A database that exists and cannot be opened is still reported.
    if (list.size() > 1) files_ = hdb_open_all(list.data(), reportHelpError);
    refreshDialogs(kTopicSearchDialog | kFullTextDialog);
}

void KHelpManager::reopenHelpFiles() {
    closeHelpFiles();
    openHelpFiles();
}

HelpFileSet** KHelpManager::helpFiles() {
    if (!files_) openHelpFiles();
    return &files_;
}

HelpHistory** KHelpManager::history() {
    if (!files_) openHelpFiles();
    if (files_ && !history_) history_ = HelpHistory::create();
    return &history_;
}

char* KHelpManager::copyrightOf(const char* topic) {
    if (!topic) return nullptr;
    HelpFileSet* set = *helpFiles();
    if (!set) return nullptr;
    char buffer[kCopyrightMax + 1] = {};
    if (!hdb_get_copyright(set, topic, buffer, sizeof buffer)) return nullptr;
    const std::size_t n = strnlen(buffer, kCopyrightMax);
    char* copy = new char[n + 1];
    std::memcpy(copy, buffer, n);
    copy[n] = '\0';
    return copy;
}

// ---- the help dialogs -------------------------------------------------------------------------------

void KHelpManager::openSearchDialogs(int flags) {
    for (int kind = 0; kind < kHelpDialogSlots; ++kind) {
        if (!(flags & (1 << kind))) continue;
        delete dialogs_[kind];
        KHelpDialog* d = nullptr;
        Window* parent = Application::getAppWindow();
        if (kind == kTopicSearchSlot) d = new KTopicSearchDialog(parent);
        else if (kind == kFullTextSlot) d = new KFullTextSearchDialog(parent);
        else d = new KHelpHistoryDialog(parent);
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
    if (refreshing_) return;
    refreshing_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{refreshing_};
    if (flags & kTopicSearchDialog) {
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
    dismissed_.erase(std::remove(dismissed_.begin(), dismissed_.end(), dialog), dismissed_.end());
}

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

void KHelpManager::helpStream(const DagWord* request, WorksheetDocument* target) {
    if (area_) storage_delete(area_);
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
        finishPaths();
        break;
    case HelpOperation::Display:
        if (r.hasText) {
            HelpDisplayContext context;
            context.section = r.hasSection ? r.section.c_str() : nullptr;
            showHelpPage(&context, r.hasTopic ? r.topic.c_str() : "User Text", r.text.c_str(), r.text.size(), false);
        } else {
            showHelpTopic(r.topic.c_str(), false, true, r.hasSection ? r.section.c_str() : nullptr, nullptr,
                          reportStreamError);
        }
        break;
    case HelpOperation::Insert: {
        FilePath dbPath = FilePath::fromNative(r.helpfile);
        dbPath += FilePath::fromNative(kDatabaseName);
        dbPath.makeAbsolute();
        const std::string path = dbPath.toNative();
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
            std::vector<HdbAlias> aliases(r.aliases.size());
            for (std::size_t i = 0; i < aliases.size(); ++i)
                aliases[i] = HdbAlias{0, i + 1 < aliases.size() ? &aliases[i + 1] : nullptr, r.aliases[i].c_str()};
            hdb_insert_topic(path.c_str(), r.topic.c_str(), r.text.size(), r.text.c_str(),
                             r.hasParent ? r.parent.c_str() : nullptr, aliases.empty() ? nullptr : aliases.data(),
                             words, r.hasDescription ? r.description.c_str() : nullptr, r.active, reportStreamError);
        }
        openHelpFiles();
        break;
    }
    case HelpOperation::Delete: {
        FilePath dbPath = FilePath::fromNative(r.helpfile);
        dbPath += FilePath::fromNative(kDatabaseName);
        dbPath.makeAbsolute();
        const std::string path = dbPath.toNative();
        closeHelpFiles();
        if (r.hasBrowser) hdb_delete_from_browser(path.c_str(), r.browser.c_str(), reportStreamError);
        else hdb_delete_topic(path.c_str(), r.topic.c_str(), reportStreamError);
        openHelpFiles();
        break;
    }
    }
}

// ---- topic lookup ----------------------------------------------------------------------------------

bool showHelpTopic(const char* topicIn, bool sameWindow, bool addToHistory, const char* section,
                   KWorksheetWindow* target, HdbErrorCallback error) {
    if (!topicIn) return false;
    HdbErrorCallback report = error ? error : reportHelpError;
    // A name longer than a topic can be is no topic: refused whole, never cut.
    if (std::strlen(topicIn) > KHelpManager::kTopicMax) {
        report(("Could not find any help on \"" + std::string(topicIn) + "\"").c_str());
        return false;
    }
    char name[KHelpManager::kTopicMax + 1];
    std::snprintf(name, sizeof name, "%s", topicIn);
    hdb_normalise_topic(name);
    KHelpManager& manager = KHelpManager::instance();
    HelpFileSet* set = *manager.helpFiles();
    if (!set) return false;
    OwnedArea area(0, "MakeHelpPage");
    HdbTopicResult helpEntry{0, nullptr, nullptr, const_cast<char*>("help")};
    HdbTopicResult* found = name[0] == '\0' ? &helpEntry : hdb_search_topic(set, area.get(), name);
    if (!found) {
        HdbTopicEntry* list = hdb_browse_prefix(set, area.get(), name, HDB_BROWSE_PREFIX, kBrowseMax);
        const unsigned char first = static_cast<unsigned char>(name[0]);
        if (std::isupper(first) || std::islower(first)) {
            char flipped[sizeof name];
            std::memcpy(flipped, name, sizeof name);
            flipped[0] = char(std::isupper(first) ? std::tolower(first) : std::toupper(first));
            HdbTopicEntry* more = hdb_browse_prefix(set, area.get(), flipped, HDB_BROWSE_PREFIX, kBrowseMax);
            if (!list) list = more;
            else {
                HdbTopicEntry* last = list;
                while (last->next) last = last->next;
                last->next = more;
            }
        }
        if (list) showHelpChoice("There are no matching topics.  Try one of the following:", name, list);
        else report(("Could not find any help on \"" + std::string(name) + "\"").c_str());
        return false;
    }
    if (found->next) {
        // The matches as a topic list for the choice page.
        HdbTopicEntry* head = nullptr;
        HdbTopicEntry** tail = &head;
        std::vector<HdbTopicEntry> entries;
        std::size_t n = 0;
        for (HdbTopicResult* r = found; r; r = r->next) ++n;
        entries.resize(n);
        std::size_t i = 0;
        for (HdbTopicResult* r = found; r; r = r->next, ++i) {
            entries[i] = HdbTopicEntry{nullptr, r->description, r->name};
            *tail = &entries[i];
            tail = &entries[i].next;
        }
        showHelpChoice("There are several matching topics.  Try one of the following:", nullptr, head);
        return false;
    }
    const std::string topic = found->name;
    Window* shown = nullptr;
    if (KWindowRegistry* registry = manager.windowRegistry()) {
        shown = registry->find(topic, kModeHelpTopic);
        if (!shown) {
            auto* w = dynamic_cast<KWorksheetWindow*>(registry->find(topic, KWindowRegistry::kModeFile));
            if (w && w->document() && w->document()->isHelpDocument()) shown = w;
        }
    }
    if (shown) {
        auto* w = dynamic_cast<KWorksheetWindow*>(shown);
        if (w && w->adaptor) {
            w->adaptor->toTop();
            w->adaptor->grabFocus();
        } else {
            shown->toTop();
            shown->grabFocus();
        }
        if (section && w && w->document()) expandSection(w->document(), section, true);
        if (addToHistory)
            if (HelpHistory* h = *manager.history()) HelpHistory::add(h, topic.c_str(), nullptr);
        manager.refreshDialogs(KHelpManager::kHistoryDialog);
        return true;
    }
    HelpDisplayContext context;
    context.addToHistory = addToHistory;
    context.sameWindow = sameWindow;
    context.section = section;
    context.target = target;
    hdb_load_page(set, topic.c_str(), pageVisitor, &context);
    return true;
}

void showHelpPage(HelpDisplayContext* context, const char* title, const char* text, std::size_t length, bool active) {
    if (!context || !title || !text) return;
    const std::string documentTitle = active ? std::string(title) : std::string(kHelpTitle) + " " + title;
    Application::setBusy(true);
    std::unique_ptr<WorksheetDocument> document;
    std::unique_ptr<ElementPosition> mark;
    std::unique_ptr<KViewOptions> viewOptions;
    bool read = false;
    {
        KWorksheetReader reader;
        if (reader.openMemory(text, length))
            read = readWorksheet(reader, documentTitle.c_str(), document, mark, viewOptions, false);
    }
    mark.reset();
    if (!read || !document) {
        Application::setBusy(false);
        return;
    }
    if (!active) viewOptions.reset();
    if (context->section) expandSection(document.get(), context->section, false);
    {
        RecordingSuspension suspension;
        if (active) {
            openWindowOn(std::move(document), viewOptions.get(), kHelpMenuBar, kHelpContextBar);
        } else {
            KWorksheetWindow* into = context->target;
            if (!into && context->sameWindow) into = activeHelpWindow();
            // The frame's caption follows the page (a choice page's link shows its topic in place).
            if (into && into->replaceDocument(std::move(document), nullptr, nullptr) && into->adaptor)
                into->adaptor->setTitle(String(title));
            else openHelpBrowser(std::move(document), title);
        }
    }
    Application::setBusy(false);
    KHelpManager& manager = KHelpManager::instance();
    if (context->addToHistory)
        if (HelpHistory* h = *manager.history()) HelpHistory::add(h, title, nullptr);
    manager.refreshDialogs(KHelpManager::kHistoryDialog);
}

void showHelpChoice(const char* message, const char* prefix, const HdbTopicEntry* topics) {
    RecordingSuspension suspension;
    auto document = std::make_unique<WorksheetDocument>(kHelpTitle);
    auto* root = new SectionElement();
    auto* said = new ParagraphElement(0, nullptr);
    said->insertChild(new TextElement(-1, message, int(std::strlen(message))), nullptr, kInsertAfter);
    root->insertChild(said, nullptr, kInsertAfter);
    auto* links = new ParagraphElement(0, nullptr);
    const std::size_t prefixLength = prefix ? std::strlen(prefix) : 0;
    // A sub-topic ("plot,options" under the prefix "plot") is left out of a prefix's page.
    auto listed = [&](const HdbTopicEntry* t) {
        return t->name && !(prefix && std::strlen(t->name) >= prefixLength &&
                            std::strchr(t->name + prefixLength, ',') != nullptr);
    };
    bool any = false;
    for (const HdbTopicEntry* t = topics; t; t = t->next) {
        if (!listed(t)) continue;
        if (any) links->insertChild(new TextElement(-1, " ", 1), nullptr, kInsertAfter);
        auto* link = new HyperlinkElement();
        link->setLabel(t->name);
        link->set(LinkTarget::KIND_HELP_TOPIC, t->name, nullptr);
        links->insertChild(link, nullptr, kInsertAfter);
        any = true;
    }
    root->insertChild(links, nullptr, kInsertAfter);
    document->setRoot(root);
    openHelpBrowser(std::move(document), "Help Choice");
}

void expandSection(WorksheetDocument* document, const char* section, bool redraw) {
    Element* root = document ? document->root() : nullptr;
    if (!root) return;
    int index = 0;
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
            wrote = writer.close() && wrote;
        } catch (...) {
            wrote = false;
        }
    }
    if (wrote) {
        std::FILE* f = std::fopen(temporary.c_str(), "rb");
        if (f) {
            char chunk[8192];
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
    for (std::size_t i = 0; i + 1 < aliasList.size(); ++i) aliasList[i].next = &aliasList[i + 1];
    WordScanner* textScanner = wordscanner_create(area.get(), 0);
    document->collectWords(*textScanner);
    HWord* words = wordscanner_finish(textScanner);
    KHelpManager& manager = KHelpManager::instance();
    manager.closeHelpFiles();
    operationSucceeded = true;
    hdb_insert_topic(databasePath, topic, page.size(), page.c_str(), parent,
                     aliasList.empty() ? nullptr : aliasList.data(), words, nullptr, 0, reportHelpError);
    const bool stored = operationSucceeded;
    manager.openHelpFiles();
    return stored;
}

void removeHelpTopic(const char* databasePath, const char* topic) {
    KHelpManager& manager = KHelpManager::instance();
    manager.closeHelpFiles();
    hdb_delete_topic(databasePath, topic, reportHelpError);
    manager.openHelpFiles();
}

// ---- browse commands -------------------------------------------------------------------------------

void KHelpManager::showNeighbour(Step step, bool sameWindow) {
    std::string current;
    if (KWorksheetWindow* w = activeHelpWindow()) current = w->document()->title();
    else if (HelpHistory* h = *history())
        if (const char* c = HelpHistory::current(h)) current = c;
    HelpFileSet* set = *helpFiles();
    if (!current.empty() && set) {
        OwnedArea area(0, step == Step::Next ? "HelpNext" : step == Step::Previous ? "HelpPrev" : "HelpParent");
        const char* found = step == Step::Next       ? hdb_next_topic(set, area.get(), current.c_str())
                            : step == Step::Previous ? hdb_previous_topic(set, area.get(), current.c_str())
                                                     : hdb_parent_topic(set, area.get(), current.c_str());
        if (found) {
            const std::string topic = found;
            showHelpTopic(topic.c_str(), sameWindow, true, nullptr, nullptr, nullptr);
            return;
        }
    }
    Sound::beep();
}

void KHelpManager::showNextTopic(bool sameWindow) { showNeighbour(Step::Next, sameWindow); }
void KHelpManager::showPreviousTopic(bool sameWindow) { showNeighbour(Step::Previous, sameWindow); }
void KHelpManager::showParentTopic(bool sameWindow) { showNeighbour(Step::Parent, sameWindow); }

void KHelpManager::historyStep(bool back) {
    HelpHistory* h = *history();
    const char* topic = h ? (back ? HelpHistory::back(h) : HelpHistory::forward(h)) : nullptr;
    if (!topic) {
        Sound::beep();
        return;
    }
    const std::string copy = topic;
    showHelpTopic(copy.c_str(), true, false, nullptr, nullptr, nullptr);
}

void KHelpManager::historyBack() { historyStep(true); }
void KHelpManager::historyForward() { historyStep(false); }

void KHelpManager::showIntroductionOnce() {
    if (!theOptions || theOptions->lastRevisionStartup >= 0) return;
    theOptions->lastRevisionStartup = 0;
    showHelpTopic("introduction", false, true, nullptr, nullptr, nullptr);
}

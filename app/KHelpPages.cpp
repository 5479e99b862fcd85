// The help pages on screen: topic lookup, help pages and the browse commands (see KHelpPages.h).
#include "app/KHelpPages.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/KDocFrame.h"
#include "app/KHelpDocument.h"
#include "app/KProgramServices.h"
#include "app/KWindowRegistry.h"
#include "app/KWorksheetWindow.h"
#include "document/edit/EditRecord.h"
#include "document/elements/text/HyperlinkElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/text/TextElement.h"
#include "document/exec/WorksheetDocument.h"
#include "document/exec/WorksheetFile.h"
#include "document/records/KWorksheetReader.h"
#include "document/styles/KViewOptions.h"
#include "help/hhistory.h"
#include "options/KOptions.h"
#include "platform/gui/Application.h"
#include "tovu/storage.h"

namespace {

// Finds help topics by name and puts their pages on screen. A lookup with one match raises a
// window that already shows the topic, or loads the page through a callback into showHelpPage,
// which reads it and picks the window. Several matches, or none but some names with the same
// beginning, lead to a page of links instead. The browse and history commands only work out a
// topic name and then go through the same lookup. The help files and the history come from the one
// KHelpManager, and either may be null.
constexpr char kHelpTitle[] = "Kelvo Library Help";
constexpr int kBrowseMax = 1000;

// A non-null answer has a document that is a help document, so callers use `w->document()` without
// a check of their own.
KWorksheetWindow* activeHelpWindow() {
    auto* w = activeWorksheetWindow();
    return w && w->document() && w->document()->isHelpDocument() ? w : nullptr;
}

// `user` must be the HelpDisplayContext given to hdb_load_page, since the cast can't check it.
void pageVisitor(void* user, std::size_t, const char* name, std::size_t pageLength, const char* page, int active) {
    showHelpPage(static_cast<HelpDisplayContext*>(user), name, page, pageLength, active != 0);
}

// A window that shows a document in a frame of its own.
KWorksheetWindow* openWindowOn(std::unique_ptr<WorksheetDocument> document, const KViewOptions* options,
                               MenuBarId menuBar, ContextBar contextBar) {
    // Kept because the constructor below takes over the unique_ptr, while notifyShown is called
    // only after open.
    WorksheetDocument* doc = document.get();
    KMDIFrame* frame = KMDIFrame::create();
    auto* window = new KWorksheetWindow(frame, std::move(document), helpWindowRegistry(),
                                        options, menuBar, contextBar);
    if (WorkWindow* frameWindow = frame->frameWindow()) frameWindow->setSizePixel(Size(600, 400));
    frame->setSize(600, 400);
    // Inside the main frame's client area, below and right of the windows already shown.
    if (WorkWindow* frameWindow = frame->frameWindow()) MDI::placeNewFrame(*frameWindow, Size(600, 400));
    window->open(nullptr);
    doc->walks().notifyShown();
    return window;
}

// The program's display: pages in help windows and browsers.
class WindowHelpDisplay final : public HelpPageDisplay {
public:
    bool showTopic(const char* topic, bool sameWindow, bool addToHistory, const char* section,
                   HdbErrorCallback error) override {
        return showHelpTopic(topic, sameWindow, addToHistory, section, nullptr, error);
    }
    void showPage(const char* title, const char* text, std::size_t length, const char* section) override {
        // Everything but the section keeps its default: no history entry and no window to reuse,
        // so the page gets a new browser.
        HelpDisplayContext context;
        context.section = section;
        showHelpPage(&context, title, text, length, false);
    }
};

}  // namespace

HelpPageDisplay& helpPageDisplay() {
    static WindowHelpDisplay display;
    return display;
}

KWindowRegistry* helpWindowRegistry() {
    if (KWindowRegistry* registry = KHelpManager::instance().windowRegistry()) return registry;
    // The program's registry, which its main frame's windows are entered in.
    KProgramServices* program = programServices();
    // Null until the program has a frame interface; showHelpTopic then skips the search for an
    // open window.
    return program && program->frameInterface() ? program->windowRegistry : nullptr;
}

DocumentHost* helpDocumentHost() {
    KProgramServices* program = programServices();
    return program ? program->documentHost() : nullptr;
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
    // The length check above guarantees that the name fits with its terminator. The copy is needed
    // because normalising works in the buffer itself and `topicIn` is const.
    std::snprintf(name, sizeof name, "%s", topicIn);
    hdb_normalise_topic(name);
    KHelpManager& manager = KHelpManager::instance();
    HelpFileSet* set = *manager.helpFiles();
    if (!set) return false;
    // The lookups below are handed this area, which lives until the function returns.
    OwnedArea area(0, "MakeHelpPage");
    HdbTopicResult helpEntry{0, nullptr, nullptr, const_cast<char*>("help")};
    // A name that is empty after normalising stands for the topic "help". The local entry takes
    // the place of a search result and goes on through the single-match path.
    HdbTopicResult* found = name[0] == '\0' ? &helpEntry : hdb_search_topic(set, area.get(), name);
    if (!found) {
        HdbTopicEntry* list = hdb_browse_prefix(set, area.get(), name, HDB_BROWSE_PREFIX, kBrowseMax);
        const unsigned char first = static_cast<unsigned char>(name[0]);
        // The other case of the first letter is browsed too: "Plot" also looks for names beginning
        // with "plot". A name that starts with a digit or a sign has no second form. The unsigned
        // char above matters because the ctype functions are undefined for negative values.
        if (std::isupper(first) || std::islower(first)) {
            char flipped[sizeof name];
            std::memcpy(flipped, name, sizeof name);
            flipped[0] = char(std::isupper(first) ? std::tolower(first) : std::toupper(first));
            HdbTopicEntry* more = hdb_browse_prefix(set, area.get(), flipped, HDB_BROWSE_PREFIX, kBrowseMax);
            if (!list) list = more;
            else {
                // Joins the second list to the end of the first; a null `more` simply leaves the
                // end as it was.
                HdbTopicEntry* last = list;
                while (last->next) last = last->next;
                last->next = more;
            }
        }
        // The name goes along as the prefix, so that its sub-topics are left off the page. The
        // answer is false even when a choice page appears, because no topic was shown.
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
        // Sized in full before linking, because the links point into the vector and growth would
        // move its elements. Two matches give head -> entries[0] -> entries[1] -> null.
        entries.resize(n);
        std::size_t i = 0;
        for (HdbTopicResult* r = found; r; r = r->next, ++i) {
            entries[i] = HdbTopicEntry{nullptr, r->description, r->name};
            *tail = &entries[i];
            tail = &entries[i].next;
        }
        // With a null prefix every named match is listed, sub-topics included. The vector has to
        // outlive this call, which walks its entries.
        showHelpChoice("There are several matching topics.  Try one of the following:", nullptr, head);
        return false;
    }
    const std::string topic = found->name;
    Window* shown = nullptr;
    if (KWindowRegistry* registry = helpWindowRegistry()) {
        shown = registry->find(topic, KWindowRegistry::kModeHelpTopic);
        if (!shown) {
            // A window entered as a file counts only if its document is a help document; an
            // ordinary worksheet of the same name must not be raised for a topic.
            auto* w = dynamic_cast<KWorksheetWindow*>(registry->find(topic, KWindowRegistry::kModeFile));
            if (w && w->document() && w->document()->isHelpDocument()) shown = w;
        }
    }
    // A window already showing the topic wins over `target` and `sameWindow`, which are not looked
    // at on this path.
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
    // The context is a local, so the visitor may use it only while this call runs. The true below
    // means that a single topic matched; showHelpPage has no result to hand back.
    hdb_load_page(set, topic.c_str(), pageVisitor, &context);
    return true;
}

void showHelpPage(HelpDisplayContext* context, const char* title, const char* text, std::size_t length, bool active) {
    if (!context || !title || !text) return;
    // An inactive page "plot" becomes the document "Kelvo Library Help plot"; an active one keeps
    // its bare title.
    const std::string documentTitle = active ? std::string(title) : std::string(kHelpTitle) + " " + title;
    // Both the failure exit and the normal end must switch this off again.
    Application::setBusy(true);
    std::unique_ptr<WorksheetDocument> document;
    std::unique_ptr<ElementPosition> mark;
    std::unique_ptr<KViewOptions> viewOptions;
    bool read = false;
    {
        // The reader ends with this block, while the document and view options outlive it. A
        // failed openMemory leaves `read` false and shares the failure exit below.
        KWorksheetReader reader;
        if (reader.openMemory(text, length))
            read = readWorksheet(reader, documentTitle.c_str(), document, mark, viewOptions, false, helpDocumentHost());
    }
    mark.reset();
    if (!read || !document) {
        Application::setBusy(false);
        return;
    }
    if (!active) viewOptions.reset();
    // Must come before the document is moved into a window, which empties this pointer.
    if (context->section) expandSection(document.get(), context->section, false);
    {
        RecordingSuspension suspension;
        if (active) {
            openWindowOn(std::move(document), viewOptions.get(), kHelpMenuBar, kHelpContextBar);
        } else {
            // An explicit target comes first, then the active help window if the same window was
            // asked for; with neither, a new browser opens.
            KWorksheetWindow* into = context->target;
            if (!into && context->sameWindow) into = activeHelpWindow();
            // The frame's caption follows the page (a choice page's link shows its topic in place).
            if (into && into->commands().files().replaceDocument(std::move(document), nullptr, nullptr) && into->adaptor)
                into->adaptor->setTitle(String(title));
            else openHelpBrowser(std::move(document), title);
        }
    }
    Application::setBusy(false);
    KHelpManager& manager = KHelpManager::instance();
    // Reached only after a successful read, so an unreadable page leaves no history entry. The
    // entry is the topic's title without the prefix of the document title.
    if (context->addToHistory)
        if (HelpHistory* h = *manager.history()) HelpHistory::add(h, title, nullptr);
    manager.refreshDialogs(KHelpManager::kHistoryDialog);
}

void showHelpChoice(const char* message, const char* prefix, const HdbTopicEntry* topics) {
    RecordingSuspension suspension;
    auto document = std::make_unique<WorksheetDocument>(kHelpTitle, nullptr, helpDocumentHost());
    auto* root = new SectionElement();
    auto* said = new ParagraphElement(0, nullptr);
    said->insertChild(new TextElement(-1, message, int(std::strlen(message))), nullptr, kInsertAfter);
    root->insertChild(said, nullptr, kInsertAfter);
    auto* links = new ParagraphElement(0, nullptr);
    const std::size_t prefixLength = prefix ? std::strlen(prefix) : 0;
    // A sub-topic ("plot,options" under the prefix "plot") is left out of a prefix's page.
    auto listed = [&](const HdbTopicEntry* t) {
        // The length test comes first so that the pointer never passes the end of a shorter name.
        // Only a comma after the prefix counts: "plot" drops "plot,options", but "plot,o" keeps
        // it, because "ptions" has none.
        return t->name && !(prefix && std::strlen(t->name) >= prefixLength &&
                            std::strchr(t->name + prefixLength, ',') != nullptr);
    };
    bool any = false;
    for (const HdbTopicEntry* t = topics; t; t = t->next) {
        if (!listed(t)) continue;
        // Depends on `any`, not on the position in the list, so skipped topics leave no stray
        // blanks.
        if (any) links->insertChild(new TextElement(-1, " ", 1), nullptr, kInsertAfter);
        auto* link = new HyperlinkElement();
        link->setLabel(t->name);
        // The topic name is both label and target, so following the link names exactly one entry
        // of the list.
        link->set(LinkTarget::KIND_HELP_TOPIC, t->name, nullptr);
        links->insertChild(link, nullptr, kInsertAfter);
        any = true;
    }
    root->insertChild(links, nullptr, kInsertAfter);
    document->setRoot(root);
    openHelpBrowser(std::move(document), "Help Choice");
}

// ---- browse commands -------------------------------------------------------------------------------

namespace {

enum class Step { Next, Previous, Parent };

void showNeighbour(Step step, bool sameWindow) {
    KHelpManager& manager = KHelpManager::instance();
    std::string current;
    // The history is asked only when no help window is active.
    if (KWorksheetWindow* w = activeHelpWindow()) current = w->document()->title();
    else if (HelpHistory* h = *manager.history())
        if (const char* c = HelpHistory::current(h)) current = c;
    HelpFileSet* set = *manager.helpFiles();
    if (!current.empty() && set) {
        OwnedArea area(0, step == Step::Next ? "HelpNext" : step == Step::Previous ? "HelpPrev" : "HelpParent");
        const char* found = step == Step::Next       ? hdb_next_topic(set, area.get(), current.c_str())
                            : step == Step::Previous ? hdb_previous_topic(set, area.get(), current.c_str())
                                                     : hdb_parent_topic(set, area.get(), current.c_str());
        if (found) {
            const std::string topic = found;
            // A browse step is entered in the history, unlike a step through the history itself.
            showHelpTopic(topic.c_str(), sameWindow, true, nullptr, nullptr, nullptr);
            return;
        }
    }
    // Reached when there is no current topic, no help file set or no neighbour in that direction.
    Sound::beep();
}

}  // namespace

void showNextHelpTopic(bool sameWindow) { showNeighbour(Step::Next, sameWindow); }
void showPreviousHelpTopic(bool sameWindow) { showNeighbour(Step::Previous, sameWindow); }
void showParentHelpTopic(bool sameWindow) { showNeighbour(Step::Parent, sameWindow); }

namespace {

void historyStep(bool back) {
    HelpHistory* h = *KHelpManager::instance().history();
    const char* topic = h ? (back ? HelpHistory::back(h) : HelpHistory::forward(h)) : nullptr;
    if (!topic) {
        Sound::beep();
        return;
    }
    const std::string copy = topic;
    // No history entry is added, since the step moves within the history and must not extend it.
    showHelpTopic(copy.c_str(), true, false, nullptr, nullptr, nullptr);
}

}  // namespace

void helpHistoryBack() { historyStep(true); }
void helpHistoryForward() { historyStep(false); }

void showHelpIntroductionOnce() {
    if (!theOptions || theOptions->lastRevisionStartup >= 0) return;
    // Set before the page is shown, so any later call returns at once: -1 becomes 0, and 0 fails
    // the test above. This holds even if the topic isn't found.
    theOptions->lastRevisionStartup = 0;
    showHelpTopic("introduction", false, true, nullptr, nullptr, nullptr);
}

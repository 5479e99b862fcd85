// The help search and history dialogs and the search state they share (rules in KHelpDialogs.h).
#include "app/help/KHelpDialogs.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "app/dialogs/japanese_font.h"
#include "app/help/KHelpManager.h"
#include "help/hdb.h"
#include "help/hhistory.h"
#include "help/hwords.h"
#include "options/KOptions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Window.h"
#include "platform/gui/base/input_events.h"
#include "tovu/storage.h"

namespace {

// Goes into each browse separately, so a rebuild that browses both cases of a letter uses it
// twice.
constexpr int kTopicCacheMax = 5000;

// Control ids of the dialogs' resources.
enum : int {
    kEdit = 100, kList = 101, kSearch = 102, kOK = 103, kCancel = 104, kSameWindow = 105,
    kAutoSearch = 116, kApply = 117, kGoodness = 118,
};

// One state for the whole program, so queries and results outlive the dialogs. The cache and the
// results point to data kept in the two areas and must be dropped whenever their area is emptied
// or deleted.
struct SearchState {
    std::string topicQuery;
    std::string fullTextQuery;
    StorageArea* topicArea = nullptr;      // "TopicHelp"
    StorageArea* fullTextArea = nullptr;   // "FullTextHelp"
    std::vector<const char*> cache;
    HdbTopicResult* results = nullptr;
    unsigned long builds = 0;
    bool autoSearch = true;                // without an options object
    bool showGoodness = true;
};

SearchState& state() {
    static SearchState s;
    return s;
}

// Takes the pointer by reference to create the area on first use and keep it. After stop has set
// it to null, the next search creates a new one.
StorageArea* areaOf(StorageArea*& area, const char* name) {
    if (!area) area = storage_new(0, name);
    return area;
}

// Works on unsigned char because tolower is undefined for negative values, which a plain char
// above 127 could give.
unsigned char lowerOf(unsigned char c) { return static_cast<unsigned char>(std::tolower(c)); }

// Case-insensitive order of two names, ties to the smaller first-character code.
bool cacheBefore(const char* a, const char* b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    for (std::size_t i = 0;; ++i) {
        const unsigned char p = lowerOf(x[i]), q = lowerOf(y[i]);
        // At the end of the shorter name its 0 is compared with a letter, so "tab" sorts before
        // "table".
        if (p != q) return p < q;
        if (p == 0) break;
    }
    // Reached only when the names are equal without regard to case: "Apple" comes before "apple"
    // because 'A' is 65 and 'a' is 97. Equal first characters give false both ways, as a sort
    // order requires.
    return x[0] < y[0];
}

bool beginsWithNoCase(const char* name, const std::string& prefix) {
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        // The test for 0 stops at the end of a name shorter than the prefix, before anything
        // behind it is read.
        if (c == 0 || lowerOf(c) != lowerOf(static_cast<unsigned char>(prefix[i]))) return false;
    }
    return true;
}

void appendPrefix(HelpFileSet* set, StorageArea* area, unsigned char c) {
    const char prefix[2] = {static_cast<char>(c), '\0'};
    // Only the pointers are stored, not copies of the names, so they last no longer than the
    // contents of the area.
    for (HdbTopicEntry* e = hdb_browse_prefix(set, area, prefix, HDB_BROWSE_PREFIX, kTopicCacheMax); e; e = e->next)
        if (e->name) state().cache.push_back(e->name);
}

}  // namespace

// ---- the search state ------------------------------------------------------------------------------

namespace help_search {

std::string& topicQuery() { return state().topicQuery; }
std::string& fullTextQuery() { return state().fullTextQuery; }
const std::vector<const char*>& topicCache() { return state().cache; }
unsigned long topicCacheBuilds() { return state().builds; }
HdbTopicResult* fullTextResults() { return state().results; }
// Returns a reference so that the dialogs can write through it: the change goes into the options
// when they exist, otherwise into the local state.
bool& autoSearch() { return theOptions ? theOptions->helpAutoSearch : state().autoSearch; }
bool& showGoodness() { return theOptions ? theOptions->helpShowGoodness : state().showGoodness; }

// Clears the pointers together with the storage behind them. The area itself is kept for the next
// build, whereas stop deletes it.
void emptyTopicCache() {
    SearchState& s = state();
    s.cache.clear();
    if (s.topicArea) storage_free(s.topicArea);
}

void rebuildTopicCache(unsigned char c) {
    SearchState& s = state();
    // Done before the help files are looked up, so without them the cache ends up empty and not
    // out of date.
    emptyTopicCache();
    ++s.builds;
    HelpFileSet* set = *KHelpManager::instance().helpFiles();
    if (!set) return;
    StorageArea* area = areaOf(s.topicArea, "TopicHelp");
    Application::setBusy(true);
    const auto upper = static_cast<unsigned char>(std::toupper(c));
    const unsigned char lower = lowerOf(c);
    appendPrefix(set, area, upper);
    // For 't' the names under 'T' are followed by those under 't', and the sort merges the two
    // runs. A character without case, such as '5', is browsed once and keeps the order of the
    // browse.
    if (upper != lower) {
        appendPrefix(set, area, lower);
        std::stable_sort(s.cache.begin(), s.cache.end(), cacheBefore);
    }
    Application::setBusy(false);
}

void dropFullTextResults() {
    SearchState& s = state();
    s.results = nullptr;
    if (s.fullTextArea) storage_free(s.fullTextArea);
}

void searchFullText(const std::string& text) {
    SearchState& s = state();
    // Has to come before the scan, because the scanner's words are built in the same area that
    // this empties.
    dropFullTextResults();
    HelpFileSet* set = *KHelpManager::instance().helpFiles();
    if (!set) return;
    StorageArea* area = areaOf(s.fullTextArea, "FullTextHelp");
    WordScanner* scanner = wordscanner_create(area, 0);
    wordscanner_add_text(scanner, text.c_str());
    HWord* words = wordscanner_finish(scanner);
    Application::setBusy(true);
    s.results = hdb_word_search(set, area, words);
    Application::setBusy(false);
}

// A score of 87 gives the name followed by "   (0.87)". KFullTextSearchDialog::apply cuts the text
// at the first blank to get the name back, so the figure must stay separated by one.
std::string resultText(const HdbTopicResult& result, bool goodness) {
    std::string text = result.name ? result.name : "";
    if (goodness) {
        char figure[48];
        std::snprintf(figure, sizeof figure, "   (%1.2f)", result.score / 100.0);
        text += figure;
    }
    return text;
}

// Forgets all pointers and deletes both areas, but keeps the queries. Setting the areas to null
// lets a later search start again.
void stop() {
    SearchState& s = state();
    s.cache.clear();
    s.results = nullptr;
    if (s.topicArea) storage_delete(s.topicArea);
    if (s.fullTextArea) storage_delete(s.fullTextArea);
    s.topicArea = s.fullTextArea = nullptr;
}

}  // namespace help_search

// ---- what the three dialogs share --------------------------------------------------------------------

KHelpDialog::KHelpDialog(Window* parent, int resourceId, int kind, HelpPageDisplay& display)
    : ModelessDialog(parent, ResId(resourceId)), kind_(kind), display_(display), messageWindow_(std::make_unique<Window>(nullptr)),
      list_(this, ResId(kList)), apply_(this, ResId(kApply)), ok_(this, ResId(kOK)), cancel_(this, ResId(kCancel)),
      sameWindow_(this, ResId(kSameWindow)) {
    // Has no size because it only serves as the parent of help messages while showTopic runs.
    messageWindow_->setSizePixel(Size(0, 0));
    insertWindow(*messageWindow_);
    sameWindow_.setClickHdl(Link([this](void*) {
        KHelpManager& manager = KHelpManager::instance();
        // The flag belongs to the manager and is shared, so after a click the other help dialogs
        // have to be brought into line too.
        manager.sameWindowFlag() = sameWindow_.isChecked();
        manager.syncSameWindow(KHelpManager::kAllHelpDialogs);
        return 0L;
    }));
    cancel_.setClickHdl(Link([this](void*) {
        close();
        return 0L;
    }));
    // Apply shows the dialog's topic; OK and a double-click in the list also close (each
    // dialog's own rule).
    apply_.setClickHdl(Link([this](void*) {
        // The derived class's apply runs here, since the click comes only after construction is
        // complete.
        apply(false);
        return 0L;
    }));
    ok_.setClickHdl(Link([this](void*) {
        apply(true);
        return 0L;
    }));
    list_.setDoubleClickHdl(Link([this](void*) {
        apply(true);
        return 0L;
    }));
}

KHelpDialog::~KHelpDialog() {
    KHelpManager::instance().dialogGone(this);
    // The message window goes before the dialog it was put into.
    messageWindow_.reset();
}

void KHelpDialog::syncSameWindow() { sameWindow_.check(KHelpManager::instance().sameWindowFlag()); }

// Answers whether the display showed the topic. An empty topic only beeps and never reaches the
// display.
bool KHelpDialog::showTopic(const std::string& topic, bool addToHistory) {
    if (topic.empty()) {
        Sound::beep();
        return false;
    }
    // Sets the message parent for the duration of the call and resets it in the destructor, so
    // that it is also reset when the display leaves by an exception.
    struct ParentScope {
        explicit ParentScope(Window* w) { setHelpMessageParent(w); }
        ~ParentScope() { setHelpMessageParent(nullptr); }
    } scope(messageWindow_.get());
    return display_.showTopic(topic.c_str(), KHelpManager::instance().sameWindowFlag(), addToHistory, nullptr, nullptr);
}

void KHelpDialog::close() { KHelpManager::instance().dismissDialog(this); }

// The history dialog has no edit field and passes null, which must not get into the list because
// useJapaneseFont uses every pointer.
void KHelpDialog::applyJapaneseFont(Control* edit) {
    if (edit) useJapaneseFont({edit, &list_});
    else useJapaneseFont({&list_});
}

// ---- topic search ------------------------------------------------------------------------------------

KTopicSearchDialog::KTopicSearchDialog(Window* parent, HelpPageDisplay& display)
    : KHelpDialog(parent, kResourceId, 0, display), topicLabel_(this, ResId(1)), edit_(this, ResId(kEdit)),
      listLabel_(this, ResId(2)), search_(this, ResId(kSearch)), autoSearch_(this, ResId(kAutoSearch)) {
    applyJapaneseFont(&edit_);
    list_.setSelectHdl(Link([this](void*) {
        const std::string text = list_.getSelectEntry().str();
        // Stored here directly, because the edit field's own handler ignores the change made below
        // while quietEdit_ is set.
        help_search::topicQuery() = text;
        // The program's own text is no typing: the list stays as it is.
        quietEdit_ = true;
        edit_.setText(String(text.c_str()));
        quietEdit_ = false;
        return 0L;
    }));
    search_.setClickHdl(Link([this](void*) {
        help_search::topicQuery() = edit_.getText().str();
        refill();
        return 0L;
    }));
    autoSearch_.setClickHdl(Link([this](void*) {
        help_search::autoSearch() = autoSearch_.isChecked();
        search_.enable(!autoSearch_.isChecked());
        // Switching automatic search on lists the matches for the current query at once, without
        // waiting for the next key.
        if (autoSearch_.isChecked()) refill();
        return 0L;
    }));
}

// Answers false when there are no help files. The handler for typing is set last, after the stored
// query has been put into the field.
bool KTopicSearchDialog::init() {
    if (!*KHelpManager::instance().helpFiles()) return false;
    syncSameWindow();
    const bool automatic = help_search::autoSearch();
    autoSearch_.check(automatic);
    search_.enable(!automatic);
    ok_.enable(true);
    const std::string& query = help_search::topicQuery();
    cacheChar_ = query.empty() ? 0 : lowerOf(static_cast<unsigned char>(query[0]));
    edit_.setText(String(query.c_str()));
    // With automatic search off and nothing cached, the list stays empty until Search is clicked.
    if (automatic || !help_search::topicCache().empty()) refill();
    // Typing changes the query from now on (the text put in above is the query already).
    edit_.setModifyHdl(Link([this](void*) {
        if (quietEdit_) return 0L;
        help_search::topicQuery() = edit_.getText().str();
        // With automatic search off, typing still records the query but leaves the list alone.
        if (help_search::autoSearch()) refill();
        return 0L;
    }));
    return true;
}

// Works in two stages: the cache holds the names for one first character, and the list takes those
// that match the whole query. Typing "p" builds the cache, going on to "pa" only filters it, and
// changing to "q" builds it again. An empty query clears the list and keeps the cache.
void KTopicSearchDialog::refill() {
    list_.clear();
    const std::string query = help_search::topicQuery();
    if (query.empty()) return;
    const unsigned char first = lowerOf(static_cast<unsigned char>(query[0]));
    if (help_search::topicCache().empty() || first != cacheChar_) {
        help_search::rebuildTopicCache(first);
        cacheChar_ = first;
    }
    for (const char* name : help_search::topicCache())
        if (beginsWithNoCase(name, query)) list_.insertEntry(String(name));
}

void KTopicSearchDialog::focusEdit() {
    edit_.grabFocus();
    edit_.selectAll();
}

// Takes the text of the edit field, which a list selection has also filled. If the topic cannot be
// shown the dialog stays open, even for OK, so that the text can be corrected.
void KTopicSearchDialog::apply(bool closeWhenShown) {
    const bool shown = showTopic(edit_.getText().str(), true);
    if (closeWhenShown && shown) close();
}

// ---- full-text search --------------------------------------------------------------------------------

KFullTextSearchDialog::KFullTextSearchDialog(Window* parent, HelpPageDisplay& display)
    : KHelpDialog(parent, kResourceId, 1, display), listLabel_(this, ResId(1)), wordsLabel_(this, ResId(2)),
      edit_(this, ResId(kEdit)), search_(this, ResId(kSearch)), goodness_(this, ResId(kGoodness)) {
    applyJapaneseFont(&edit_);
    list_.setSelectHdl(Link([this](void*) {
        ok_.grabFocus();
        return 0L;
    }));
    search_.setClickHdl(Link([this](void*) {
        search();
        return 0L;
    }));
    // Return in the words' field searches, as the Search button does; the dialog stays open
    // for a choice from the list.
    edit_.setKeyHdl(LinkOf<const KeyEvent&>([this](const KeyEvent& e) -> long {
        if (e.getCode() != KEY_RETURN) return 0;
        search();
        return 1;
    }));
    goodness_.setClickHdl(Link([this](void*) {
        // Only the entry texts change, so the kept results are listed again without a new search.
        help_search::showGoodness() = goodness_.isChecked();
        refill();
        return 0L;
    }));
}

bool KFullTextSearchDialog::init() {
    if (!*KHelpManager::instance().helpFiles()) return false;
    syncSameWindow();
    goodness_.check(help_search::showGoodness());
    search_.enable(true);
    edit_.setText(String(help_search::fullTextQuery().c_str()));
    edit_.setModifyHdl(Link([this](void*) {
        help_search::fullTextQuery() = edit_.getText().str();
        return 0L;
    }));
    // Results from an earlier opening are listed as they are. A search runs only when there are
    // none and a query was left behind.
    if (!help_search::fullTextResults() && !help_search::fullTextQuery().empty()) search();
    else refill();
    return true;
}

// Replaces the shared results with those for the text in the field, then lists them. The old ones
// are gone even if nothing is found.
void KFullTextSearchDialog::search() {
    help_search::searchFullText(edit_.getText().str());
    refill();
}

void KFullTextSearchDialog::refill() {
    list_.clear();
    const bool goodness = help_search::showGoodness();
    for (const HdbTopicResult* r = help_search::fullTextResults(); r; r = r->next)
        list_.insertEntry(String(help_search::resultText(*r, goodness).c_str()));
}

void KFullTextSearchDialog::focusEdit() {
    edit_.grabFocus();
    edit_.selectAll();
}

void KFullTextSearchDialog::apply(bool closeAfter) {
    uint16_t pos = list_.getSelectEntryPos();
    // Without a selection the first result is taken.
    if (pos == LISTBOX_ENTRY_NOTFOUND) pos = 0;
    std::string text = list_.getEntry(pos).str();
    // The name ends at the first blank: the relevance figure goes.
    text = text.substr(0, text.find(' '));
    // For a line such as "copy   (0.87)" the topic is "copy". Unlike the topic search, OK closes
    // the dialog whether or not the topic was shown.
    showTopic(text, true);
    if (closeAfter) close();
}

// ---- history -----------------------------------------------------------------------------------------

KHelpHistoryDialog::KHelpHistoryDialog(Window* parent, HelpPageDisplay& display)
    : KHelpDialog(parent, kResourceId, 2, display), area_(storage_new(0, "HistoryHelp")) {
    applyJapaneseFont(nullptr);
}

KHelpHistoryDialog::~KHelpHistoryDialog() {
    // The area belongs to this dialog alone and ends with it, unlike the search areas, which
    // help_search keeps.
    list_.clear();
    storage_delete(area_);
}

bool KHelpHistoryDialog::init() {
    if (!*KHelpManager::instance().helpFiles()) return false;
    syncSameWindow();
    refill();
    ok_.enable(true);
    return true;
}

void KHelpHistoryDialog::refill() {
    list_.clear();
    // Empties the previous snapshot first, so repeated refills do not pile up in the area.
    storage_free(area_);
    HelpHistory* history = *KHelpManager::instance().history();
    if (!history) return;
    // Each entry goes in at the top: the newest visit comes first.
    for (HelpHistorySnapshot* s = HelpHistory::snapshot(history, area_); s; s = s->next)
        if (s->topic) list_.insertEntry(String(s->topic), 0);
}

void KHelpHistoryDialog::apply(bool closeAfter) {
    uint16_t pos = list_.getSelectEntryPos();
    // A single entry needs no selection. With several and none selected the topic is empty, so
    // showTopic beeps, and OK still closes the dialog.
    if (pos == LISTBOX_ENTRY_NOTFOUND && list_.getEntryCount() == 1) pos = 0;
    const std::string topic = pos == LISTBOX_ENTRY_NOTFOUND ? std::string() : list_.getEntry(pos).str();
    // Passes false so that going back to an old topic does not add a new visit to the history.
    showTopic(topic, false);
    if (closeAfter) close();
}

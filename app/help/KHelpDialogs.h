#pragma once
// The three modeless help dialogs: topic search (9001), full-text search (9003) and history
// (9004), from the program's resources.  The help manager owns at most one of each
// (KHelpManager::openSearchDialogs) and refreshes them when the help set is reopened or a page
// was shown (refreshDialogs).
//
// What outlives the dialogs (the search state, one per program): the last topic query and the
// last full-text query, the topic cache (names in the area "TopicHelp", kept by the first
// character they were built for) and the full-text results (area "FullTextHelp").  The
// auto-search and show-goodness flags are the options' (helpAutoSearch, helpShowGoodness).
//
// Rules shared by the three:
//   1. "Same ~Window" shows the manager's same-window flag; a click sets the flag and updates
//      the box of every open help dialog.
//   2. A topic is shown through the display the manager gave the dialog (HelpPageDisplay,
//      KHelpManager.h), with the dialog as the parent of the error boxes
//      it raises (a zero-size window inside the dialog, so the box belongs to the dialog).  An
//      empty topic only beeps.
//   3. Cancel closes.  A dialog that closes from one of its own handlers is hidden at once and
//      deleted by the manager after the handler has returned; the destructor empties the
//      manager's slot.
//
// Topic cache order: the topics that begin with the upper-case form of the first character,
// then those that begin with the lower-case form, sorted case-insensitively with ties to the
// name whose first character has the smaller code.  A character without two cases gives one
// list in the engine's order.
//
// Ownership: the manager deletes the dialogs; each dialog owns its controls and its message
// window; the history dialog owns its area "HistoryHelp".

#include <memory>
#include <string>
#include <vector>

#include "platform/gui/Dialog.h"
#include "platform/gui/Dialog_controls.h"

class HelpPageDisplay;
struct HdbTopicResult;
struct StorageArea;

// ---- the search state that outlives the dialogs ------------------------------------------------
namespace help_search {
std::string& topicQuery();
std::string& fullTextQuery();
// The cached topic names in cache order (texts live in "TopicHelp").
const std::vector<const char*>& topicCache();
void emptyTopicCache();
// Rebuilds the cache for the character `c` (any case).
void rebuildTopicCache(unsigned char c);
// How many times the cache was rebuilt (the engine asked) since the program started.
unsigned long topicCacheBuilds();
// The full-text results, best first, or null when there are none.
HdbTopicResult* fullTextResults();
// Runs the search for the words of `text`; the results replace the old ones.
void searchFullText(const std::string& text);
void dropFullTextResults();
// The list text of a result: its name, and with `goodness` three blanks and the score / 100.
std::string resultText(const HdbTopicResult& result, bool goodness);
bool& autoSearch();
bool& showGoodness();
// Releases the areas (the help manager's stop).
void stop();
}  // namespace help_search

class KHelpDialog : public ModelessDialog {
public:
    ~KHelpDialog() override;
    // False without an open help set: the caller then deletes the dialog instead of showing it.
    virtual bool init() = 0;
    // Rebuilds the list.
    virtual void refill() = 0;
    // The box shows the manager's same-window flag.
    void syncSameWindow();
    // The window that error boxes are parented to while the dialog shows a topic.
    Window* messageWindow() const { return messageWindow_.get(); }
    // Gives the edit field (when the dialog has one) the focus with its text selected.
    virtual void focusEdit() {}

    // The controls, for the manager and for tests that drive the dialog as a user would.
    CheckBox& sameWindowBox() { return sameWindow_; }
    ListBox& list() { return list_; }
    Button& applyButton() { return apply_; }
    Button& okButton() { return ok_; }
    Button& cancelButton() { return cancel_; }

    // Which slot of the manager the dialog sits in: 0 topic, 1 full text, 2 history.
    int kind() const { return kind_; }

protected:
    KHelpDialog(Window* parent, int resourceId, int kind, HelpPageDisplay& display);
    // Shows the topic (rule 2); true when it was shown.
    bool showTopic(const std::string& topic, bool addToHistory);
    // Hides the dialog now and has the manager delete it (rule 3).
    void close();
    // Apply (false) and OK or a double-click in the list (true): shows the dialog's topic and,
    // with `closing`, closes as the dialog's rule says.
    virtual void apply(bool closing) = 0;
    // Puts the alternative font of a Japanese system on the edit field and the list.
    void applyJapaneseFont(Control* edit);

    const int kind_;
    HelpPageDisplay& display_;
    std::unique_ptr<Window> messageWindow_;
    ListBox list_;
    PushButton apply_;
    OKButton ok_;
    CancelButton cancel_;
    CheckBox sameWindow_;
};

class KTopicSearchDialog : public KHelpDialog {
public:
    static constexpr int kResourceId = 9001;
    KTopicSearchDialog(Window* parent, HelpPageDisplay& display);
    bool init() override;
    void refill() override;
    void focusEdit() override;
    Edit& edit() { return edit_; }
    Button& searchButton() { return search_; }
    CheckBox& autoSearchBox() { return autoSearch_; }
    // The lower-cased first character the cache was built for (0: none).
    unsigned char cacheCharacter() const { return cacheChar_; }

private:
    void apply(bool closeWhenShown) override;

    FixedText topicLabel_;
    Edit edit_;
    FixedText listLabel_;
    PushButton search_;
    CheckBox autoSearch_;
    unsigned char cacheChar_ = 0;
    bool quietEdit_ = false;   // the select handler puts an entry's text in
};

class KFullTextSearchDialog : public KHelpDialog {
public:
    static constexpr int kResourceId = 9003;
    KFullTextSearchDialog(Window* parent, HelpPageDisplay& display);
    bool init() override;
    void refill() override;
    void focusEdit() override;
    // Searches again with the words in the edit field.
    void search();
    Edit& edit() { return edit_; }
    Button& searchButton() { return search_; }
    CheckBox& goodnessBox() { return goodness_; }

private:
    void apply(bool closeAfter) override;

    FixedText listLabel_;
    FixedText wordsLabel_;
    Edit edit_;
    PushButton search_;
    CheckBox goodness_;
};

class KHelpHistoryDialog : public KHelpDialog {
public:
    static constexpr int kResourceId = 9004;
    KHelpHistoryDialog(Window* parent, HelpPageDisplay& display);
    ~KHelpHistoryDialog() override;
    bool init() override;
    void refill() override;

private:
    void apply(bool closeAfter) override;

    StorageArea* area_;   // "HistoryHelp": the snapshot the list shows
};

// The help search and history dialogs, driven through their controls over fixture databases
// made with the engine: the topic cache (when it is rebuilt, its order), the prefix filter,
// OK and Apply with shown and unknown topics, full-text results and their figures, the history
// list, the shared same-window box, and refreshing when the help set is reopened.

#include "app/help/KHelpDialogs.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>

#include <QAbstractButton>
#include <QListWidget>

#include "help/hhistory.h"
#include "tests/app/help/help_fixture.h"

namespace {

using namespace help_test;

class HelpDialogsTest : public HelpManagerTest {
protected:
    void SetUp() override {
        HelpManagerTest::SetUp();
        help_search::topicQuery().clear();
        help_search::fullTextQuery().clear();
        help_search::autoSearch() = true;
        help_search::showGoodness() = true;
        manager().sameWindowFlag() = false;
    }
    KTopicSearchDialog* topicDialog() { return dynamic_cast<KTopicSearchDialog*>(manager().dialog(0)); }
    KFullTextSearchDialog* fullTextDialog() { return dynamic_cast<KFullTextSearchDialog*>(manager().dialog(1)); }
    KHelpHistoryDialog* historyDialog() { return dynamic_cast<KHelpHistoryDialog*>(manager().dialog(2)); }
    static std::vector<std::string> entries(ListBox& list) {
        std::vector<std::string> out;
        for (uint16_t i = 0; i < list.getEntryCount(); ++i) out.push_back(list.getEntry(i).str());
        return out;
    }
    static std::vector<std::string> cache() {
        return std::vector<std::string>(help_search::topicCache().begin(), help_search::topicCache().end());
    }
    // A click as the user makes it (the widget's own signal).
    static void click(Control& c) { qobject_cast<QAbstractButton*>(c.widget())->click(); }
    static void choose(ListBox& list, int row) { static_cast<QListWidget*>(list.widget())->setCurrentRow(row); }
    static void doubleClick(ListBox& list, int row) {
        auto* w = static_cast<QListWidget*>(list.widget());
        emit w->itemDoubleClicked(w->item(row));
    }
    void type(Edit& edit, const char* text) { edit.setText(String(text)); }
};

TEST_F(HelpDialogsTest, WithoutAHelpSetNoDialogAppears) {
    manager().openSearchDialogs(7, helpPageDisplay());
    for (int kind = 0; kind < 3; ++kind) EXPECT_EQ(manager().dialog(kind), nullptr) << kind;
}

TEST_F(HelpDialogsTest, AutoSearchRebuildsTheCacheOnlyForANewFirstCharacter) {
    makeDatabase(helpDirectory, {"plot", "plots", "Plotting", "print", "quit", "Quote"});
    manager().openSearchDialogs(1, helpPageDisplay());
    KTopicSearchDialog* d = topicDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->isVisible());
    EXPECT_FALSE(d->searchButton().isEnabled()) << "auto-search needs no Search button";
    const unsigned long start = help_search::topicCacheBuilds();
    type(d->edit(), "p");
    EXPECT_EQ(help_search::topicCacheBuilds(), start + 1);
    EXPECT_EQ(entries(d->list()), (std::vector<std::string>{"plot", "plots", "Plotting", "print"}));
    type(d->edit(), "pl");
    EXPECT_EQ(help_search::topicCacheBuilds(), start + 1) << "same first character: the cache is kept";
    EXPECT_EQ(entries(d->list()), (std::vector<std::string>{"plot", "plots", "Plotting"}));
    type(d->edit(), "PLOTT");
    EXPECT_EQ(help_search::topicCacheBuilds(), start + 1) << "the first character's case does not matter";
    EXPECT_EQ(entries(d->list()), (std::vector<std::string>{"Plotting"}));
    type(d->edit(), "q");
    EXPECT_EQ(help_search::topicCacheBuilds(), start + 2);
    EXPECT_EQ(d->cacheCharacter(), 'q');
    EXPECT_EQ(entries(d->list()), (std::vector<std::string>{"quit", "Quote"}));
    // An entry chosen in the list becomes the query without searching again.
    choose(d->list(), 1);
    EXPECT_EQ(d->edit().getText().str(), "Quote");
    EXPECT_EQ(help_search::topicQuery(), "Quote");
    EXPECT_EQ(entries(d->list()), (std::vector<std::string>{"quit", "Quote"}));
    // Auto-search off: typing changes the query only, Search fills the list.
    click(d->autoSearchBox());
    EXPECT_FALSE(help_search::autoSearch());
    EXPECT_TRUE(d->searchButton().isEnabled());
    type(d->edit(), "pr");
    EXPECT_EQ(entries(d->list()), (std::vector<std::string>{"quit", "Quote"}));
    click(d->searchButton());
    EXPECT_EQ(entries(d->list()), (std::vector<std::string>{"print"}));
    // The query and the cache outlive the dialog.
    manager().openSearchDialogs(1, helpPageDisplay());
    ASSERT_NE(topicDialog(), nullptr);
    EXPECT_EQ(topicDialog()->edit().getText().str(), "pr");
    EXPECT_EQ(entries(topicDialog()->list()), (std::vector<std::string>{"print"}));
}

TEST_F(HelpDialogsTest, CacheOrderFollowsTheSortingRule) {
    struct Row {
        const char* name;
        std::vector<std::string> topics;
        unsigned char first;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        // Upper-case list "PLOT3D", "Plot" (engine order), then "plot"; sorted without case,
        // "Plot" and "plot" tie and the smaller first-character code goes first.
        {"two cases", {"plot", "Plot", "PLOT3D", "pad"}, 'p', {"pad", "Plot", "plot", "PLOT3D"}},
        // A digit has one case: the engine's order stays ("1B" before "1a" by byte value).
        {"digit", {"1a", "1B", "2x"}, '1', {"1B", "1a"}},
    };
    for (const Row& row : rows) {
        std::filesystem::remove(helpDirectory + "/kelvo.hdb");
        makeDatabase(helpDirectory, row.topics);
        manager().reopenHelpFiles();
        help_search::rebuildTopicCache(row.first);
        EXPECT_EQ(cache(), row.expected) << row.name;
    }
    // Through the dialog: a query beginning with a digit lists that one list.
    help_search::topicQuery() = "1";
    manager().openSearchDialogs(1, helpPageDisplay());
    ASSERT_NE(topicDialog(), nullptr);
    EXPECT_EQ(entries(topicDialog()->list()), (std::vector<std::string>{"1B", "1a"}));
}

TEST_F(HelpDialogsTest, OkClosesTheTopicDialogOnlyWhenTheTopicWasShown) {
    makeDatabase(helpDirectory, {"plot", "print"});
    manager().openSearchDialogs(1, helpPageDisplay());
    KTopicSearchDialog* d = topicDialog();
    ASSERT_NE(d, nullptr);
    // Unknown, without any topic of that beginning: the message box belongs to the dialog.
    type(d->edit(), "zzz");
    click(d->okButton());
    EXPECT_TRUE(d->isVisible());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "Could not find any help on \"zzz\"");
    EXPECT_EQ(boxParents[0], d->messageWindow());
    // Unknown with topics of that beginning: the choice page, the dialog still open.
    type(d->edit(), "pr");
    click(d->okButton());
    EXPECT_TRUE(d->isVisible());
    ASSERT_EQ(helpWindows().size(), 1u);
    // An empty topic beeps.
    gui::test::clearRecords();
    type(d->edit(), "");
    click(d->applyButton());
    EXPECT_EQ(gui::test::beepCount(), 1);
    // A topic that is shown closes the dialog (deleted once the handler has returned).
    type(d->edit(), "plot");
    click(d->okButton());
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(registry.find("plot", KWindowRegistry::kModeHelpTopic) != nullptr, true);
    EXPECT_STREQ(HelpHistory::current(*manager().history()), "plot");
    manager().deleteDismissedDialogs();
    EXPECT_EQ(manager().dialog(0), nullptr);
    // Cancel closes too; a double-click on an entry is OK.
    manager().openSearchDialogs(1, helpPageDisplay());
    click(topicDialog()->cancelButton());
    manager().deleteDismissedDialogs();
    EXPECT_EQ(manager().dialog(0), nullptr);
    manager().openSearchDialogs(1, helpPageDisplay());
    type(topicDialog()->edit(), "pri");
    // The first click of a double-click selects the entry.
    choose(topicDialog()->list(), 0);
    doubleClick(topicDialog()->list(), 0);
    EXPECT_NE(registry.find("print", KWindowRegistry::kModeHelpTopic), nullptr);
    manager().deleteDismissedDialogs();
    EXPECT_EQ(manager().dialog(0), nullptr);
}

// Return in the words' field of Full Text Search searches and leaves the dialog open.
TEST_F(HelpDialogsTest, ReturnInTheFullTextWordsSearches) {
    makeDatabase(helpDirectory, {"plot", "print"});
    manager().openSearchDialogs(2, helpPageDisplay());
    KFullTextSearchDialog* d = fullTextDialog();
    ASSERT_NE(d, nullptr);
    type(d->edit(), "page print");
    QKeyEvent ret(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r");
    QCoreApplication::sendEvent(d->edit().widget(), &ret);
    const std::vector<std::string> shown = entries(d->list());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].rfind("print", 0), 0u) << shown[0];
    EXPECT_TRUE(d->isVisible()) << "Return closed the dialog";
    EXPECT_EQ(registry.find("print", KWindowRegistry::kModeHelpTopic), nullptr) << "Return showed a topic";
}

TEST_F(HelpDialogsTest, FullTextResultsShowTheirFigureAndApplyShowsTheTopic) {
    makeDatabase(helpDirectory, {"plot", "print"});
    struct Row {
        int score;
        bool goodness;
        const char* expected;
    };
    const Row rows[] = {{87, true, "topic   (0.87)"}, {100, true, "topic   (1.00)"}, {5, true, "topic   (0.05)"},
                        {87, false, "topic"}};
    for (const Row& row : rows) {
        HdbTopicResult r{row.score, nullptr, nullptr, const_cast<char*>("topic")};
        EXPECT_EQ(help_search::resultText(r, row.goodness), row.expected) << row.score;
    }
    manager().openSearchDialogs(2, helpPageDisplay());
    KFullTextSearchDialog* d = fullTextDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(entries(d->list()).empty());
    // Apply on an empty list beeps.
    gui::test::clearRecords();
    click(d->applyButton());
    EXPECT_EQ(gui::test::beepCount(), 1);
    type(d->edit(), "page print");
    click(d->searchButton());
    std::vector<std::string> shown = entries(d->list());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0].rfind("print   (", 0), 0u) << shown[0];
    EXPECT_EQ(shown[0].back(), ')');
    // Goodness off: the names alone.
    click(d->goodnessBox());
    EXPECT_FALSE(help_search::showGoodness());
    EXPECT_EQ(entries(d->list())[0], "print");
    click(d->goodnessBox());
    // Apply with nothing selected takes the first entry, cut at its first blank.
    click(d->applyButton());
    EXPECT_NE(registry.find("print", KWindowRegistry::kModeHelpTopic), nullptr);
    EXPECT_TRUE(d->isVisible()) << "Apply leaves the dialog open";
    // OK always closes, even when nothing can be shown.
    type(d->edit(), "zzzunknown");
    click(d->searchButton());
    EXPECT_TRUE(entries(d->list()).empty());
    click(d->okButton());
    EXPECT_FALSE(d->isVisible());
    manager().deleteDismissedDialogs();
    EXPECT_EQ(manager().dialog(1), nullptr);
}

TEST_F(HelpDialogsTest, AHelpInsertRefillsTheOpenDialogs) {
    const std::string lib = root_ + "/lib";
    makeDatabase(lib, {"wave"});
    stream(seq({nm("setpath"), str(lib)}));
    help_search::topicQuery() = "w";
    help_search::fullTextQuery() = "ripples";
    manager().openSearchDialogs(1 | 2, helpPageDisplay());
    ASSERT_NE(topicDialog(), nullptr);
    ASSERT_NE(fullTextDialog(), nullptr);
    EXPECT_EQ(entries(topicDialog()->list()), (std::vector<std::string>{"wave"}));
    EXPECT_TRUE(entries(fullTextDialog()->list()).empty());
    stream(seq({nm("insert"), eq("helpfile", str(lib)), eq("topic", str("wavelets")),
                eq("text", textOf({str("Small ripples on the water")}))}));
    ASSERT_TRUE(sink.errors.empty()) << sink.errors.front();
    EXPECT_EQ(entries(topicDialog()->list()), (std::vector<std::string>{"wave", "wavelets"}));
    const std::vector<std::string> found = entries(fullTextDialog()->list());
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].substr(0, found[0].find(' ')), "wavelets");
}

TEST_F(HelpDialogsTest, HistoryListsTheVisitsNewestFirstAndRevisitingAddsNone) {
    makeDatabase(helpDirectory, {"alpha", "beta", "gamma"});
    for (const char* t : {"alpha", "beta", "gamma"}) ASSERT_TRUE(showHelpTopic(t, false, true, nullptr, nullptr, nullptr));
    manager().openSearchDialogs(4, helpPageDisplay());
    KHelpHistoryDialog* d = historyDialog();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(entries(d->list()), (std::vector<std::string>{"gamma", "beta", "alpha"}));
    closeHelpWindows();
    choose(d->list(), 1);
    click(d->applyButton());
    EXPECT_NE(registry.find("beta", KWindowRegistry::kModeHelpTopic), nullptr);
    EXPECT_EQ(entries(d->list()), (std::vector<std::string>{"gamma", "beta", "alpha"})) << "no new entry";
    // Nothing selected among several entries: nothing to show.
    gui::test::clearRecords();
    d->list().setNoSelection();
    click(d->applyButton());
    EXPECT_EQ(gui::test::beepCount(), 1);
    // A visit shown elsewhere refills the open list.
    ASSERT_TRUE(showHelpTopic("alpha", false, true, nullptr, nullptr, nullptr));
    EXPECT_EQ(entries(d->list()).front(), "alpha");
}

TEST_F(HelpDialogsTest, SameWindowClickedInOneDialogChangesTheOthersAndTheFlag) {
    makeDatabase(helpDirectory, {"alpha"});
    manager().openSearchDialogs(7, helpPageDisplay());
    for (int kind = 0; kind < 3; ++kind) {
        ASSERT_NE(manager().dialog(kind), nullptr);
        EXPECT_FALSE(manager().dialog(kind)->sameWindowBox().isChecked());
    }
    click(fullTextDialog()->sameWindowBox());
    EXPECT_TRUE(manager().sameWindowFlag());
    for (int kind = 0; kind < 3; ++kind) EXPECT_TRUE(manager().dialog(kind)->sameWindowBox().isChecked()) << kind;
    click(historyDialog()->sameWindowBox());
    EXPECT_FALSE(manager().sameWindowFlag());
    for (int kind = 0; kind < 3; ++kind) EXPECT_FALSE(manager().dialog(kind)->sameWindowBox().isChecked()) << kind;
    // A dialog opened again starts from the flag.
    click(topicDialog()->sameWindowBox());
    manager().openSearchDialogs(4, helpPageDisplay());
    ASSERT_NE(historyDialog(), nullptr);
    EXPECT_TRUE(historyDialog()->sameWindowBox().isChecked());
}

}  // namespace

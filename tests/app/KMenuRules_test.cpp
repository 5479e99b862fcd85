// The menu and command-state rules over a frame double and a window double: a table of window
// states with the enabled and checked items of each popup, the Undo and Redo texts from a real
// undo history, the Bookmarks popup of a document with 495 bookmarks, the context-bar focus
// rule, the text bar, the bar heights, and an error raised by a window query during the refresh
// pass.
#include "app/KMenuRules.h"
#include "tests/app/menu_rules_doubles.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/edit/BookmarkIndex.h"
#include "document/edit/Document.h"
#include "document/edit/UndoHistory.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/exec/PlaceholderElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/text/TextElement.h"
#include "document/styles/CharStyle.h"
#include "document/styles/StyleSet.h"
#include "document/tree/ElementEnvironment.h"
#include "document/tree/ViewCaret.h"
#include "app/KAppOptionsHost.h"
#include "options/KOptions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Menu.h"
#include "platform/gui/ToolBox.h"
#include "platform/gui/Window.h"
#include "platform/gui/gui_test.h"
#include "util/errjump.h"
#include "util/messages.h"

namespace {

using namespace menu_rules_doubles;

// A document: root [ paragraph [ text run in a bold style, math, input, spreadsheet ],
// placeholder ], with the paragraph centred.
struct SmallDocument {
    // The root hangs in the document before it gets children, and each style is added before the
    // element that uses it, because the element takes the index that addCharStyle or addParaStyle
    // returns. The raw pointers kept in the fields let a test put the caret on a chosen element.
    SmallDocument() {
        doc.setRoot(root);
        auto bold = std::make_unique<CharStyle>();
        // A value of 1 checks the attribute's item and 2 leaves it unchecked. A caret in this run
        // therefore checks 1252 for bold but not 1251 for italic.
        bold->bold = 1;
        bold->italic = 2;
        bold->fontName = "Arial";
        bold->sizeMode = 1;
        bold->size = 14;
        boldIndex = doc.styleSet()->addCharStyle(std::move(bold), -1);
        auto centred = std::make_unique<ParaStyle>();
        // Justification 3 is what checks 1260 in the table rows whose caret lies inside this
        // paragraph.
        centred->justification = 3;
        centredIndex = doc.styleSet()->addParaStyle(std::move(centred), -1);
        paragraph = new ParagraphElement(centredIndex, nullptr);
        text = new TextElement(boldIndex, "bold", 4);
        math = new KindLeaf(KIND_MATH);
        input = new KindLeaf(KIND_INPUT_TEXT);
        sheet = new KindLeaf(18);
        // With a null reference child, kInsertAfter appends, so the children end up in the order
        // of this list.
        for (Element* e : std::initializer_list<Element*>{text, math, input, sheet})
            paragraph->insertChild(e, nullptr, kInsertAfter);
        root->insertChild(paragraph, nullptr, kInsertAfter);
        placeholder = new PlaceholderElement();
        root->insertChild(placeholder, nullptr, kInsertAfter);
    }
    Document doc;
    SectionElement* root = new SectionElement();
    ParagraphElement* paragraph;
    TextElement* text;
    KindLeaf* math;
    KindLeaf* input;
    KindLeaf* sheet;
    PlaceholderElement* placeholder;
    int boldIndex = -1, centredIndex = -1;
};

// An options object with its defaults (its ini folder is a fresh temporary one), made the
// program's for the scope.
class ScopedOptions {
public:
    // The process id in the name keeps test processes that run at the same time apart. The folder
    // and XDG_CONFIG_HOME have to be in place before KOptions is built, because the object finds
    // its ini folder through them.
    ScopedOptions() : dir_(std::filesystem::temp_directory_path() / ("kwsmenu_" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(dir_);
        ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
        const char* words[] = {"wkelvo"};
        options_ = std::make_unique<KOptions>(1, words, host_);
        // The rules reach their options through the global theOptions. A test changes a setting
        // through operator-> and the next updateMenu sees it.
        saved_ = theOptions;
        theOptions = options_.get();
    }
    // The global gets its former value back before the object it points to is destroyed, and the
    // folder goes last, when the options object no longer exists.
    ~ScopedOptions() {
        theOptions = saved_;
        options_.reset();
        std::filesystem::remove_all(dir_);
    }
    KOptions* operator->() { return options_.get(); }

private:
    std::filesystem::path dir_;
    // Declared before options_, which is constructed with it, so that it also outlives options_.
    KAppOptionsHost host_;
    std::unique_ptr<KOptions> options_;
    KOptions* saved_ = nullptr;
};

// GoogleTest builds a new fixture for each test, so changes to the tree, window or frame do not
// reach the next one. SetUp gives the window its document but does not put the window into the
// frame; a test that needs an active window does that itself.
class MenuRulesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { gui::ensureApplication(); }
    void SetUp() override {
        frame = std::make_unique<FrameDouble>();
        rules = std::make_unique<KMenuRules>(*frame);
        window.doc = &tree.doc;
    }
    SmallDocument tree;
    WindowDouble window;
    SheetDouble sheet;
    // The rules are built on this object and read its state at each call. It is declared before
    // them so that it is destroyed after them, and a test that replaces the frame must rebuild the
    // rules too.
    std::unique_ptr<FrameDouble> frame;
    std::unique_ptr<KMenuRules> rules;
};

// ---- the table of window states -------------------------------------------------------------

struct StateRow {
    const char* name;
    // Runs after the test has put the window into the frame, which lets the first row take it out
    // again.
    std::function<void(FrameDouble&, WindowDouble&, SmallDocument&, SheetDouble&)> set;
    // Expected ids in ascending order. They are compared as whole lists, so an item enabled by
    // mistake fails the row just as a missing one does.
    Ids edit, editChecked, format, formatChecked, insert, execute, sheetItems, sheetChecked;
    // Expected result of refreshContextBarState. It is true in the rows that have a window which
    // is neither a help window nor read-only.
    bool contextBar;
};

// Edit items enabled in each row that has a window, whatever the caret stands on. It must stay
// above kStates, whose initializers read it: objects in one source file are initialized in the
// order of their definitions. 2650 and 2700 are also the ids of popups that the table test reads.
const Ids kEditAlways = {1157, 1159, 1166, 1167, 2600, 2650, 2700};
// Takes the first list by value, so the shared constant stays unchanged, and sorts the result
// because the comparison depends on order. For example, 1254 added to 1251, 1252, 1253, 1256 lands
// between 1253 and 1256. Duplicates are kept, so the two lists must not overlap.
Ids with(Ids a, const Ids& b) {
    a.insert(a.end(), b.begin(), b.end());
    std::sort(a.begin(), a.end());
    return a;
}

// Moves the caret and the paragraph position together. Setting one alone would describe a window
// whose two answers name different elements.
void caretIn(WindowDouble& w, Element* e) {
    w.current = e;
    w.paragraphPosition = e;
}

// Each row changes a new window, sheet and frame, so a row lists just what differs from the
// doubles' defaults and the rows do not depend on their order. The document tree is shared, so a
// row's function must not modify it.
const StateRow kStates[] = {
    {"no window", [](FrameDouble& f, WindowDouble&, SmallDocument&, SheetDouble&) { f.window = nullptr; },
     {}, {}, {}, {}, {}, {}, {}, {}, false},
    {"caret on the placeholder, nothing to undo",
     [](FrameDouble&, WindowDouble& w, SmallDocument& t, SheetDouble&) { caretIn(w, t.placeholder); },
     kEditAlways, {}, {}, {}, {1601, 1602, 1604, 1605, 2800, 2850}, {}, {}, {}, true},
    {"help window", [](FrameDouble&, WindowDouble& w, SmallDocument& t, SheetDouble&) {
         // The popups are the same as for the plain placeholder row; the flag shows in the context
         // bar, which is off.
         w.help = true;
         caretIn(w, t.placeholder);
     },
     kEditAlways, {}, {}, {}, {1601, 1602, 1604, 1605, 2800, 2850}, {}, {}, {}, false},
    {"read-only", [](FrameDouble&, WindowDouble& w, SmallDocument& t, SheetDouble&) {
         // As with the help window, the item lists do not change and the context bar alone is off.
         w.readOnly = true;
         caretIn(w, t.placeholder);
     },
     kEditAlways, {}, {}, {}, {1601, 1602, 1604, 1605, 2800, 2850}, {}, {}, {}, false},
    {"caret in bold text of a centred paragraph, undo and redo",
     [](FrameDouble&, WindowDouble& w, SmallDocument& t, SheetDouble&) {
         // The five Edit items added to the usual ones come from undo, redo, deleteParagraph,
         // paste and the mode. In Format, 1252 is checked through the run's bold style and 1260
         // through the paragraph's justification.
         caretIn(w, t.text);
         w.undo = w.redo = true;
         w.deleteParagraph = true;
         w.paste = true;
         // Mode 2 enables 1161 without checking it. The input row further down uses mode 1, which
         // checks it as well.
         w.mode = 2;
     },
     with(kEditAlways, {1151, 1152, 1155, 1161, 2507}), {},
     {1251, 1252, 1253, 1256, 1257, 1258, 1259, 1260, 1262, 1263}, {1252, 1260},
     {1601, 1602, 1604, 1605, 2800, 2850}, {}, {}, {}, true},
    {"selection in text: cut, copy, convert, execute",
     [](FrameDouble&, WindowDouble& w, SmallDocument& t, SheetDouble&) {
         // A selection empties the Insert list and fills the Execute list with 2651. Since paste
         // is not set, 1155 is missing although pasteAsText is on.
         caretIn(w, t.text);
         w.selection = true;
         w.canCut = w.canCopy = w.copyAsText = true;
         w.pasteAsText = true;
     },
     with(kEditAlways, {1153, 1154, 1163, 1168}), {},
     {1251, 1252, 1253, 1256, 1257, 1258, 1259, 1260, 1262, 1263, 2550}, {1252, 1260}, {}, {2651}, {}, {}, true},
    {"caret in input with a selection: no Convert to, math input mode",
     [](FrameDouble&, WindowDouble& w, SmallDocument& t, SheetDouble&) {
         // Compared with the text selection, 2550 is missing from Format, and 1252 is unchecked
         // because this element does not carry the bold style.
         caretIn(w, t.input);
         w.selection = true;
         w.mode = 1;
     },
     with(kEditAlways, {1161}), {1161},
     {1251, 1252, 1253, 1256, 1257, 1258, 1259, 1260, 1262, 1263}, {1260}, {}, {2651}, {}, {}, true},
    {"caret in math: the paragraph's character style",
     [](FrameDouble&, WindowDouble& w, SmallDocument& t, SheetDouble&) { caretIn(w, t.math); },
     kEditAlways, {}, {1251, 1252, 1253, 1256, 1257, 1258, 1259, 1260, 1262, 1263}, {1260},
     {1601, 1602, 1604, 1605, 2800, 2850}, {}, {}, {}, true},
    {"caret in a spreadsheet with a block value and its border on",
     [](FrameDouble&, WindowDouble& w, SmallDocument& t, SheetDouble& s) {
         // Both the caret and w.sheet are needed for the spreadsheet items. Format loses 1251,
         // 1252, 1253 and 1257 here, while 1260 stays checked because the centred paragraph still
         // surrounds the caret.
         caretIn(w, t.sheet);
         s.border = true;
         w.sheet = &s;
     },
     kEditAlways, {}, {1256, 1258, 1259, 1260, 1262, 1263}, {1260},
     {1601, 1602, 1604, 1605, 2800, 2850}, {}, {3102, 3103, 3104, 3105, 3106, 3107, 3152, 3153}, {3102}, true},
    {"caret in a spreadsheet with nothing in its block",
     [](FrameDouble&, WindowDouble& w, SmallDocument& t, SheetDouble& s) {
         caretIn(w, t.sheet);
         // The one item that depends on this is 3106: it is in the row above and missing here.
         s.blockValue = false;
         w.sheet = &s;
     },
     kEditAlways, {}, {1256, 1258, 1259, 1260, 1262, 1263}, {1260},
     {1601, 1602, 1604, 1605, 2800, 2850}, {}, {3102, 3103, 3104, 3105, 3107, 3152, 3153}, {}, true},
};

// Runs the complete update for each row and compares the popups, the menu bar item and the frame
// flags. SCOPED_TRACE adds the row's name to a failure, since the checks share the same lines.
TEST_F(MenuRulesTest, WindowStatesEnableAndCheckThePopups) {
    for (const StateRow& row : kStates) {
        SCOPED_TRACE(row.name);
        WindowDouble w;
        w.doc = &tree.doc;
        SheetDouble s;
        // A new frame keeps enabled and checked items of the previous row from passing as results
        // of this one. The rules follow at once because the old ones were built on the frame just
        // destroyed.
        frame = std::make_unique<FrameDouble>();
        rules = std::make_unique<KMenuRules>(*frame);
        frame->window = &w;
        row.set(*frame, w, tree, s);
        // The popup updates do not cover the context bar's state, so it is refreshed in a second
        // call before the checks.
        frame->updateAll(*rules);
        rules->refreshContextBarState();
        EXPECT_EQ(frame->enabled(1150), row.edit);
        EXPECT_EQ(frame->checked(1150), row.editChecked);
        // 1254 (the fourth character attribute) is no item whose state the Format rule sets.
        EXPECT_EQ(frame->enabled(1250), with(row.format, {1254}));
        EXPECT_EQ(frame->checked(1250), row.formatChecked);
        // Like 1254 above, 2506 is expected in each row, even in the one without a window and in
        // those whose Insert list is empty.
        EXPECT_EQ(frame->enabled(2500), with(row.insert, {2506}));
        EXPECT_EQ(frame->enabled(2650), row.execute);
        // These two popups have no column of their own. 2701 goes with a filled Execute list, and
        // 2601 and 2603 go with a filled Insert list, so a selection turns the first on and the
        // second off.
        EXPECT_EQ(frame->enabled(2700), row.execute.empty() ? Ids() : Ids({2701}));
        EXPECT_EQ(frame->enabled(2602), row.insert.empty() ? Ids() : Ids({2601, 2603}));
        EXPECT_EQ(frame->enabled(3150), row.sheetItems);
        EXPECT_EQ(frame->checked(3150), row.sheetChecked);
        // The menu bar's spreadsheet entry and the frame's spreadsheet mode must agree with the
        // popup: they are on exactly when the row expects spreadsheet items.
        EXPECT_EQ(frame->bar.isItemEnabled(3100), !row.sheetItems.empty());
        EXPECT_EQ(frame->spreadsheetMode, !row.sheetItems.empty());
        EXPECT_EQ(frame->contextBarEnabled, row.contextBar);
        // File, View and Help follow whether a window exists.
        const bool active = frame->window != nullptr;
        const Ids file = active ? Ids({1101, 1102, 1103, 1104, 1107, 1108, 1109, 2750}) : Ids({1101, 1102, 1109});
        const Ids view = active ? kPopupItems.at(1200) : Ids({1201});
        const Ids help = active ? Ids({1406, 1407, 1410}) : Ids({1410});
        EXPECT_EQ(frame->enabled(1100), file);
        EXPECT_EQ(frame->enabled(1200), view);
        EXPECT_EQ(frame->enabled(1400), help);
    }
}

// ---- single rules ----------------------------------------------------------------------------

TEST_F(MenuRulesTest, ShowObjectsIsCheckedOnlyInTheWorksheetMenuBars) {
    // Both conditions are needed: menu bar 1021 or 1024, and the showObjects option. Bar 1021 with
    // the option off stays unchecked, and so do bars 1020 and 1022 with it on.
    ScopedOptions options;
    frame->window = &window;
    struct Row { int bar; bool show; bool checked; } rows[] = {
        {1021, true, true}, {1024, true, true}, {1021, false, false}, {1020, true, false}, {1022, true, false},
    };
    for (const Row& r : rows) {
        // Clears the item first, so that a check found below was set by this update and not by the
        // row before.
        frame->popup(1150)->checkItem(1159, false);
        frame->barId = r.bar;
        options->showObjects = r.show;
        rules->updateMenu(frame->popup(1150));
        EXPECT_EQ(frame->popup(1150)->isItemChecked(1159), r.checked) << r.bar << " " << r.show;
    }
}

TEST_F(MenuRulesTest, InputDisplayFollowsTypesetInput) {
    ScopedOptions options;
    // No window is set, so the popup depends on the option alone. Going from false to true also
    // shows that 4801 loses its check when 4802 gets one.
    for (bool typeset : {false, true}) {
        options->typesetInput = typeset;
        rules->updateMenu(frame->popup(4800));
        // The extra parentheses stop the preprocessor from splitting the braced list at its comma
        // into further macro arguments.
        EXPECT_EQ(frame->enabled(4800), (Ids{4801, 4802}));
        EXPECT_EQ(frame->checked(4800), (typeset ? Ids({4802}) : Ids({4801})));
    }
}

// The two popups treat a missing choice differently: 2900 disables its items, while 4850 keeps
// them enabled and just shows no check. The rows share one frame, so the later ones also prove
// that what the first row enabled and checked is taken back.
TEST_F(MenuRulesTest, DisplayPopupsCheckTheWindowsChoice) {
    struct Row {
        const char* name;
        bool withWindow;
        int choice;
        Ids enabled, checked, printEnabled, printChecked;
    } rows[] = {
        {"choice 2902", true, 2902, {2901, 2902, 2903}, {2902}, {4851, 4852, 4853}, {}},
        {"no choice", true, -1, {}, {}, {4851, 4852, 4853}, {}},
        {"no window", false, 2901, {}, {}, {4851, 4852, 4853}, {}},
    };
    for (const Row& r : rows) {
        // The window's choices are keyed by the first item of each popup. With choice 2902 the
        // second popup gets 4853, and with -1 neither has a choice.
        window.choices = {{2901, r.choice}, {4851, r.choice == -1 ? -1 : 4853}};
        // In the last row the window double still holds the choice 2901, but it is not in the
        // frame, so that choice must not show.
        frame->window = r.withWindow ? &window : nullptr;
        rules->updateMenu(frame->popup(2900));
        rules->updateMenu(frame->popup(4850));
        EXPECT_EQ(frame->enabled(2900), r.enabled) << r.name;
        EXPECT_EQ(frame->checked(2900), r.checked) << r.name;
        EXPECT_EQ(frame->enabled(4850), r.printEnabled) << r.name;
        EXPECT_EQ(frame->checked(4850), (r.withWindow && r.choice != -1 ? Ids({4853}) : Ids())) << r.name;
    }
}

TEST_F(MenuRulesTest, PalettesAreCheckedWhileVisible) {
    // Palette 0 belongs to item 1241 and palette 2 to item 1243; the one between them is left
    // alone and must stay unchecked.
    frame->palettes[0] = true;
    frame->palettes[2] = true;
    rules->updateMenu(frame->popup(1240));
    EXPECT_EQ(frame->checked(1240), (Ids{1241, 1243}));
}

TEST_F(MenuRulesTest, HelpOnContextNamesTheTopic) {
    frame->window = &window;
    struct Row { const char* topic; const char* text; const char* help; bool enabled; } rows[] = {
        {"int", "H~elp on \"int\"", "Retrieve help for the context-dependent topic", true},
        {"", "H~elp on Context", "Context help", false},
    };
    // The empty topic comes second on purpose: the update has to put back the general text and
    // help and disable the item that the topic "int" had just changed.
    for (const Row& r : rows) {
        window.topic = r.topic;
        rules->updateMenu(frame->popup(1400));
        EXPECT_EQ(frame->popup(1400)->getItemText(1408).str(), r.text);
        EXPECT_EQ(frame->popup(1400)->getHelpText(1408).str(), r.help);
        EXPECT_EQ(frame->popup(1400)->isItemEnabled(1408), r.enabled);
    }
}

TEST_F(MenuRulesTest, FillItemsFollowTheSpreadsheet) {
    frame->window = &window;
    caretIn(window, tree.sheet);
    window.sheet = &sheet;
    // The sheet double accepts this one fill, so the popup's other items have to come out
    // disabled.
    sheet.fills = {3353};
    rules->updateMenu(frame->popup(3350));
    EXPECT_EQ(frame->enabled(3350), (Ids{3353}));
    // Outside a spreadsheet nothing can fill.
    caretIn(window, tree.text);
    // window.sheet still points to the sheet that can fill 3353. Moving the caret out of it is
    // enough to disable the item.
    rules->updateMenu(frame->popup(3350));
    EXPECT_EQ(frame->enabled(3350), Ids{});
}

TEST_F(MenuRulesTest, UndoTextsNameTheHistorysGroups) {
    frame->window = &window;
    UndoHistory& history = *tree.doc.undoHistory();
    // Each call leaves one named group in the history; the inserted paragraph gives that group a
    // change to undo.
    auto edit = [&](const char* name) {
        history.beginGroup(name, nullptr, false);
        tree.root->insertChild(new ParagraphElement(0, nullptr), nullptr, kInsertAfter);
        history.endUndoGroup(nullptr);
    };
    // The window double does not consult the history, so its undo and redo answers are copied over
    // before each update. The result joins both texts, as in "~Undo Typing|~Redo".
    auto texts = [&] {
        window.undo = history.canUndo();
        window.redo = history.canRedo();
        rules->updateMenu(frame->popup(1150));
        return frame->popup(1150)->getItemText(1151).str() + "|" + frame->popup(1150)->getItemText(1152).str();
    };
    EXPECT_EQ(texts(), "~Undo|~Redo");
    edit("Typing");
    EXPECT_EQ(texts(), "~Undo Typing|~Redo");
    edit("result");
    EXPECT_EQ(texts(), "~Undo result|~Redo");
    // Undoing "result" moves it to the redo side, and "Typing" becomes the next group to undo.
    history.undo(nullptr);
    EXPECT_EQ(texts(), "~Undo Typing|~Redo result");
    // The window's own answers decide: a window that cannot undo shows the bare texts.
    window.undo = window.redo = false;
    rules->update_undo_menu(frame->popup(1150));
    EXPECT_EQ(frame->popup(1150)->getItemText(1151).str(), "~Undo");
    EXPECT_EQ(frame->popup(1150)->getItemText(1152).str(), "~Redo");
    // Without a window too.
    frame->window = nullptr;
    rules->update_undo_menu(frame->popup(1150));
    EXPECT_EQ(frame->popup(1150)->getItemText(1151).str(), "~Undo");
}

TEST_F(MenuRulesTest, BookmarksPopupListsEveryBookmarkWithItsId) {
    // 495 paragraphs with bookmarks "b0" ... "b494".
    for (int i = 0; i < BookmarkIndex::MAX_NAMES; ++i) {
        auto* p = new ParagraphElement(0, nullptr);
        p->bookmark.assign(("b" + std::to_string(i)).c_str());
        tree.root->insertChild(p, nullptr, kInsertAfter);
    }
    // The names were written straight into the paragraphs, so the index has to be told that its
    // contents are out of date before the menu reads it.
    tree.doc.bookmarks()->invalidate();
    frame->window = &window;
    Menu* popup = frame->popup(1900);
    popup->insertItem(1999, String("stale"));   // left from an earlier opening
    rules->updateMenu(popup);
    // The count is item 1901, the separator and 495 names, 497 in all, which leaves no room for
    // the stale entry.
    ASSERT_EQ(popup->getItemCount(), 2 + BookmarkIndex::MAX_NAMES);
    EXPECT_EQ(popup->getItemId(0), 1901);
    EXPECT_EQ(popup->getItemId(1), 0);   // the separator
    for (int i = 0; i < BookmarkIndex::MAX_NAMES; ++i) {
        // getItemId takes a position and getItemText an id. Bookmark i stands at position 2 + i
        // with id 1902 + i, so the last one, i = 494, has id 2396.
        ASSERT_EQ(popup->getItemId(static_cast<uint16_t>(2 + i)), 1902 + i);
        ASSERT_EQ(popup->getItemText(static_cast<uint16_t>(1902 + i)).str(), "b" + std::to_string(i));
    }
    EXPECT_EQ(popup->getItemId(static_cast<uint16_t>(1 + BookmarkIndex::MAX_NAMES)), 2396);
    // A document without bookmarks leaves the first item alone.
    SmallDocument plain;
    window.doc = &plain.doc;
    rules->updateMenu(popup);
    // The separator goes together with the bookmarks; 1901 alone remains.
    EXPECT_EQ(popup->getItemCount(), 1);
}

TEST_F(MenuRulesTest, ContextBarFieldFocusDecidesCutCopyAndPaste) {
    struct Row {
        const char* name;
        bool withWindow, focus, clipboardText;
        bool cut, copy, copyAsText, paste, pasteAsText;
    } rows[] = {
        {"no window, no focus", false, false, true, false, false, false, false, false},
        {"no window, a focused field with text on the clipboard", false, true, true, true, true, false, true, false},
        {"a focused field, empty clipboard", true, true, false, true, true, true, false, false},
        {"the window answers", true, false, false, true, false, true, true, false},
    };
    // The answers are chosen to differ from those of a focused field. The window refuses copy
    // where the field allows it, and allows paste where a field with an empty clipboard refuses
    // it, so each result shows who was asked.
    window.canCut = true;
    window.canCopy = false;
    window.copyAsText = true;
    window.paste = true;
    window.pasteAsText = false;
    for (const Row& r : rows) {
        frame->window = r.withWindow ? &window : nullptr;
        frame->fieldFocus = r.focus;
        frame->clipboardText = r.clipboardText;
        // The first argument asks for the "as text" form and the second tells cut from copy. A
        // focused field decides plain cut, copy and paste, but the "as text" answers still come
        // from the window and are false without one.
        EXPECT_EQ(rules->canCutCopy(false, true), r.cut) << r.name;
        EXPECT_EQ(rules->canCutCopy(false, false), r.copy) << r.name;
        EXPECT_EQ(rules->canCutCopy(true, false), r.copyAsText) << r.name;
        EXPECT_EQ(rules->canPaste(false), r.paste) << r.name;
        EXPECT_EQ(rules->canPaste(true), r.pasteAsText) << r.name;
    }
}

TEST_F(MenuRulesTest, CommandStatesSetTheToolBoxAndTheEditAndFormatPopups) {
    frame->window = &window;
    caretIn(window, tree.text);
    window.undo = true;
    window.canCopy = true;
    window.copyAsText = true;
    window.paste = false;
    window.pasteAsText = true;
    // Item 0 stands for no single command: the call refreshes the states of the whole set, as the
    // rows below show.
    EXPECT_TRUE(rules->updateCommandState(commandOfItem(0)));
    struct Row { int id; bool on; } rows[] = {
        {1151, true}, {1152, false}, {1153, false}, {1154, true}, {1155, false}, {1262, true}, {1263, true},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(frame->box.isItemEnabled(static_cast<uint16_t>(r.id)), r.on) << r.id;
        // The ids from 1262 up are in the Format popup and the lower ones in the Edit popup; each
        // must match its tool box button.
        const int popup = r.id >= 1262 ? 1250 : 1150;
        EXPECT_EQ(frame->popup(popup)->isItemEnabled(static_cast<uint16_t>(r.id)), r.on) << r.id;
    }
    EXPECT_TRUE(frame->popup(1150)->isItemEnabled(1168));
    EXPECT_TRUE(frame->popup(1150)->isItemEnabled(1163));
    // One id: on the placeholder Indent and Outdent cannot act.
    caretIn(window, tree.placeholder);
    // With one id given, that command alone is worked out again. 1263 keeps its enabled state from
    // the full update although the caret is now on the placeholder.
    EXPECT_TRUE(rules->updateCommandState(commandOfItem(1262)));
    EXPECT_FALSE(frame->box.isItemEnabled(1262));
    EXPECT_TRUE(frame->box.isItemEnabled(1263));
    // Without a tool box nothing changes.
    frame->withToolBox = false;
    // Undo is now refused, so a call that still reached the popup would disable 1151. The item
    // staying enabled shows that the call returned before changing anything.
    window.undo = false;
    EXPECT_FALSE(rules->updateCommandState(commandOfItem(1151)));
    EXPECT_TRUE(frame->popup(1150)->isItemEnabled(1151));
}

TEST_F(MenuRulesTest, TextBarAndFormatPopupFollowTheStyles) {
    CharStyle cs;
    cs.bold = 1;
    cs.italic = 2;
    cs.underline = 1;
    cs.spareAttribute = 1;
    cs.fontName = "Arial";
    cs.size = 14;
    ParaStyle ps;
    ps.justification = 2;
    ps.listKind = 2;
    TextBarDouble& bar = frame->text;
    bar.font = "Times New Roman";
    bar.size = "14";
    rules->updateTextBar(tree.doc.styleSet(), &ps, &cs);
    // The whole map is compared, so the bar may set no other buttons. Justification 2 gives 1259
    // and listKind 2 gives 1261. 1254, set by spareAttribute, is checked in the popup but is not
    // among the bar's buttons.
    std::map<int, bool> expected = {{1252, true}, {1251, false}, {1253, true}, {1258, false},
                                    {1260, false}, {1259, true}, {1261, true}};
    EXPECT_EQ(bar.checked, expected);
    EXPECT_EQ(frame->checked(1250), (Ids{1252, 1253, 1254, 1259}));
    EXPECT_EQ(bar.font, "Arial");
    EXPECT_EQ(bar.fontSets, 1);
    EXPECT_EQ(bar.sizeSets, 0);   // the same size is not set again
    EXPECT_EQ(bar.styleBoxUpdates, 1);
    // Comparing addresses shows that the bar received the caller's style object itself.
    EXPECT_EQ(bar.lastChar, &cs);
    // Without styles everything is unchecked and the boxes keep their texts.
    rules->updateTextBar(tree.doc.styleSet(), nullptr, nullptr);
    for (const auto& [id, on] : bar.checked) EXPECT_FALSE(on) << id;
    EXPECT_EQ(frame->checked(1250), Ids{});
    EXPECT_EQ(bar.font, "Arial");
    EXPECT_EQ(bar.styleBoxUpdates, 2);
}

TEST_F(MenuRulesTest, BarHeightsAddTheVisibleBarsNamed) {
    frame->heights = {{KMenuFrame::kToolBoxBar, 30}, {KMenuFrame::kContextBar, 0}, {KMenuFrame::kStatusBar, 20}};
    // The flags are added together, one bit for each bar: 5 is 1 + 4, the tool box's 30 and the
    // status bar's 20, giving 50. Bit 2 adds nothing because the context bar's height is 0.
    struct Row { int flags; long sum; } rows[] = {{0, 0}, {1, 30}, {2, 0}, {4, 20}, {5, 50}, {7, 50}};
    for (const Row& r : rows) EXPECT_EQ(rules->barHeights(r.flags), r.sum) << r.flags;
}

// ---- the refresh pass ------------------------------------------------------------------------

class CaretWindow : public ElementWindow {
public:
    DocumentView* view() override { return nullptr; }
    TextCursor* createCursor() override { return nullptr; }
    bool isRectVisible(const ElementRect&) override { return true; }
    void scrollIntoView(const ElementRect&) override {}
    void invert(const ElementRect&) override {}
    void update() override { ++updates; }
    int updates = 0;
};

TEST_F(MenuRulesTest, RefreshPassUpdatesEveryPopupAndReleasesTheCaret) {
    CaretWindow caretWindow;
    ViewCaret caret(&tree.doc, &caretWindow);
    window.caretObject = &caret;
    frame->window = &window;
    caretIn(window, tree.text);
    window.undo = true;
    bool busyDuringPass = false;
    // Runs at the window queries made during the pass. The flag collects with "or", so one query
    // that finds the caret busy is enough.
    window.onQuery = [&] { busyDuringPass = busyDuringPass || caret.busy; };
    rules->refreshMenus();
    EXPECT_TRUE(busyDuringPass);
    EXPECT_FALSE(caret.busy);
    EXPECT_EQ(caretWindow.updates, 1);
    EXPECT_TRUE(frame->box.isItemEnabled(1151));
    EXPECT_TRUE(frame->popup(1100)->isItemEnabled(1103));
    EXPECT_TRUE(frame->contextBarEnabled);
    // A caret that was busy already stays busy: the pass did not set the flag.
    caret.busy = true;
    rules->refreshMenus();
    EXPECT_TRUE(caret.busy);
    EXPECT_EQ(caretWindow.updates, 1);
}

// An error raised by a window query in the middle of the pass is reported, the caret shows again
// and later passes work.
TEST_F(MenuRulesTest, ErrorInAWindowQueryIsReportedAndTheCaretReleased) {
    std::vector<std::string> shown;
    // Static, because the hook lambda below captures nothing and can still reach a static
    // variable. It is pointed at this run's vector on the next line.
    static std::vector<std::string>* sink = nullptr;
    sink = &shown;
    MessageGuiHooks hooks;
    hooks.isRunning = [] { return true; };
    hooks.errorBox = [](void*, int, const char* text) { sink->push_back(text); };
    messages_set_gui_hooks(hooks);
    CaretWindow caretWindow;
    ViewCaret caret(&tree.doc, &caretWindow);
    window.caretObject = &caret;
    frame->window = &window;
    caretIn(window, tree.text);
    // One error is raised through the errjump records and the other as a C++ exception. Both have
    // to end in the same message.
    struct Row { const char* name; std::function<void()> raise; const char* message; } rows[] = {
        {"out of memory", [] { raiseRecord(&outOfMemoryRecord); }, "You have run out of memory while performing a menu update"},
        {"no memory for a text", [] { throw std::bad_alloc(); }, "You have run out of memory while performing a menu update"},
    };
    for (const Row& r : rows) {
        shown.clear();
        int calls = 0;
        window.onQuery = [&] {
            // The third query lies inside the pass, after the caret has been taken. Testing for
            // equality raises the error once, so queries made after it go through.
            if (++calls == 3) r.raise();
        };
        // An error that leaves the pass early must not leave a handler behind, so the depth has to
        // be the same afterwards.
        const int depth = errjump_depth();
        rules->refreshMenus();
        EXPECT_EQ(errjump_depth(), depth) << r.name;
        EXPECT_FALSE(caret.busy) << r.name;
        // Stops the test if there is no message, since the next line reads shown[0].
        ASSERT_EQ(shown.size(), 1u) << r.name;
        EXPECT_NE(shown[0].find(r.message), std::string::npos) << r.name << ": " << shown[0];
    }
    const int updates = caretWindow.updates;
    // The last query function refers to variables of the finished loop, so it has to be removed
    // before another pass runs.
    window.onQuery = nullptr;
    shown.clear();
    rules->refreshMenus();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(caretWindow.updates, updates + 1);
    // The hooks are global and write through sink into the local vector, so they must be gone
    // before that vector is destroyed.
    messages_clear_gui_hooks();
}

}  // namespace

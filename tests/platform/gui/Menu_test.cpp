// Menus: mnemonics, positional editing, item ids read from their actions' data, item state by id
// (also in sub-menus), selection through the system message hook, and the scripted pop-up run.
#include "platform/gui/Menu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QString>
#include <QVariant>

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/gui_test.h"
#include "platform/gui/base/input_events.h"

namespace {

QAction* actionAt(Menu& m, int pos) { return m.qmenu()->actions().at(pos); }

struct TextCase { const char* text; const char* shown; char mnemonic; };

TEST(Menu, MnemonicsAndLiteralAmpersands) {
    const TextCase cases[] = {
        {"~Undo", "&Undo", 'U'},
        {"Cop~y as Kelvo Text", "Cop&y as Kelvo Text", 'y'},
        {"P~rinter Setup...", "P&rinter Setup...", 'r'},
        {"A & B", "A && B", 0},
    };
    Menu m;
    uint16_t id = 1100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        m.insertItem(id, c.text);
        QAction* a = actionAt(m, m.getItemPos(id));
        EXPECT_EQ(a->text(), QString(c.shown));
        QKeySequence mn = QKeySequence::mnemonic(a->text());
        if (c.mnemonic) EXPECT_EQ(mn, QKeySequence(QString("Alt+") + QChar(c.mnemonic).toUpper()));
        else EXPECT_TRUE(mn.isEmpty());
        EXPECT_EQ(m.getItemText(id), String(c.text));
        ++id;
    }
}

TEST(Menu, PositionalEditing) {
    Menu m;
    m.insertItem(1101, "~New");
    m.insertItem(1109, "E~xit");
    m.insertSeparator(1);                 // New, sep, Exit
    m.insertItem(1140, "1 a.kws", 0, 1);  // New, 1140, sep, Exit
    ASSERT_EQ(m.getItemCount(), 4);
    EXPECT_EQ(m.getItemId(0), 1101);
    EXPECT_EQ(m.getItemId(1), 1140);
    EXPECT_EQ(m.getItemId(2), 0);  // separator
    EXPECT_EQ(m.getItemId(3), 1109);
    EXPECT_EQ(m.getItemId(40), 0);
    EXPECT_EQ(m.getItemPos(1109), 3);
    EXPECT_EQ(m.getItemPos(4242), ITEM_NOTFOUND);
    m.removeItem(m.getItemPos(1140));
    m.removeItem(99);  // past the end: nothing
    EXPECT_EQ(m.getItemCount(), 3);
    EXPECT_EQ(m.getItemPos(1140), ITEM_NOTFOUND);
    m.insertItem(1500, "last", 0, MENU_APPEND);
    EXPECT_EQ(m.getItemPos(1500), 3);
}

// Appending with the help text and the sub-menu in one call, and cutting the menu back.
TEST(Menu, AppendedItemsAndTruncation) {
    Menu m;
    m.insertItem(3051, "~Copy");
    m.insertSeparator();
    PopupMenu sub;
    sub.appendItem(3054, "Inner", "inner help");
    m.appendItem(3052, "Factor", "Factor it");
    m.appendItem(3053, "More", "more help", &sub);
    ASSERT_EQ(m.getItemCount(), 4);
    EXPECT_EQ(m.getItemText(3052).str(), "Factor");
    EXPECT_EQ(m.getHelpText(3052).str(), "Factor it");
    EXPECT_EQ(m.getPopupMenu(3052), nullptr);
    EXPECT_EQ(m.getPopupMenu(3053), &sub);
    EXPECT_EQ(m.getHelpText(3054).str(), "inner help") << "found through the sub-menu";
    m.truncate(2);
    EXPECT_EQ(m.getItemCount(), 2);
    EXPECT_EQ(m.getItemId(0), 3051);
    EXPECT_EQ(m.getItemPos(3053), ITEM_NOTFOUND);
    EXPECT_EQ(sub.getItemCount(), 1) << "the sub-menu is not the menu's";
    m.truncate(5);   // past the end: nothing
    EXPECT_EQ(m.getItemCount(), 2);
}

// An item's id is its action's data: the menu's own items (stored as a uint, from the least to
// the greatest id) and actions that others put into the menu with data of another type read as
// QVariant::toUInt reads that data, by position and by id.
TEST(Menu, ItemIdsReadAsTheirActionsData) {
    Menu m;
    const uint16_t own[] = {1, 1101, 0x7FFF, 0xFFFE};
    for (uint16_t id : own) m.insertItem(id, "item");
    struct Foreign {
        const char* name;
        QVariant data;
    };
    const Foreign foreign[] = {{"int", QVariant(int(4321))},   {"number text", QVariant(QString("2345"))},
                               {"other text", QVariant(QString("x"))}, {"none", QVariant()},
                               {"wide", QVariant(qulonglong(0x10005))}};
    for (const Foreign& f : foreign) {
        auto* a = new QAction(QString::fromLatin1(f.name), m.qmenu());
        a->setData(f.data);
        m.qmenu()->addAction(a);
    }
    ASSERT_EQ(m.getItemCount(), std::size(own) + std::size(foreign));
    for (uint16_t pos = 0; pos < m.getItemCount(); ++pos) {
        const auto expected = static_cast<uint16_t>(actionAt(m, pos)->data().toUInt());
        EXPECT_EQ(m.getItemId(pos), expected) << pos;
        if (pos < std::size(own)) {
            EXPECT_EQ(m.getItemId(pos), own[pos]) << pos;
        }
        if (expected != 0) {
            EXPECT_EQ(m.getItemPos(expected), pos) << pos;
        }
    }
}

TEST(Menu, StateByIdIncludingSubMenus) {
    Menu bar;
    bar.insertItem(1200, "~Edit");
    Menu edit;
    edit.insertItem(1201, "~Undo");
    edit.insertItem(1202, "~Bold", MIB_CHECKABLE);
    bar.setPopupMenu(1200, &edit);
    EXPECT_EQ(bar.getPopupMenu(1200), &edit);
    EXPECT_EQ(bar.getPopupMenu(1201), nullptr);
    bar.checkItem(1202, true);
    EXPECT_TRUE(edit.isItemChecked(1202));
    bar.enableItem(1201, false);
    EXPECT_FALSE(edit.isItemEnabled(1201));
    bar.setItemText(1201, "~Undo Typing");
    EXPECT_EQ(edit.getItemText(1201), String("~Undo Typing"));
    bar.setHelpText(1201, "Reverses the last action");
    EXPECT_EQ(edit.getHelpText(1201), String("Reverses the last action"));
    bar.checkItem(9999, true);  // absent: nothing
    EXPECT_FALSE(bar.isItemChecked(9999));
}

TEST(Menu, SelectionPassesTheSystemHookFirst) {
    Menu m;
    m.insertItem(1451, "Object");
    m.insertItem(1105, "Close");
    std::vector<uint16_t> selected;
    m.setSelectHdl(Link([&](void* p) { selected.push_back(static_cast<Menu*>(p)->getCurItemId()); return 0L; }));
    Application::setSystemMessageHook([](unsigned msg, uintptr_t id, intptr_t) { return msg == 273 && id >= 1451 && id <= 1549 ? 1L : 0L; });
    actionAt(m, 0)->trigger();
    actionAt(m, 1)->trigger();
    Application::setSystemMessageHook(nullptr);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0], 1105);
}

TEST(PopupMenu, ScriptedRunAnswersTheChosenId) {
    PopupMenu p;
    p.insertItem(3101, "Cut");
    p.insertItem(3102, "Copy");
    p.enableItem(3101, false);
    uint16_t selected = 0;
    p.setSelectHdl(Link([&](void* m) { selected = static_cast<Menu*>(m)->getCurItemId(); return 0L; }));
    gui::test::Step choose;
    choose.kind = gui::test::Step::ChooseMenuItem;
    choose.answer = 3102;
    gui::test::Step none = choose;
    none.answer = 0;
    gui::test::Step disabled = choose;
    disabled.answer = 3101;
    gui::test::setScript({choose, none, disabled});
    gui::test::takeFailures();
    EXPECT_EQ(p.execute(nullptr, Point(5, 5)), 3102);
    EXPECT_EQ(selected, 3102);
    EXPECT_EQ(p.execute(nullptr, Point(5, 5)), 0);
    EXPECT_EQ(p.execute(nullptr, Point(5, 5)), 0);
    EXPECT_EQ(gui::test::takeFailures().size(), 1u);
    EXPECT_EQ(p.execute(nullptr, Point(5, 5)), 0);  // script ran out
    EXPECT_EQ(gui::test::takeFailures().size(), 1u);
}

}  // namespace

namespace {

// The standard keys show beside their items in the desktop's notation; an item without one, or
// a key function of none, shows nothing.  Choosing the item stays the one way the menu runs it.
TEST(Menu, ItemsShowTheDesktopsStandardKeys) {
    gui::ensureApplication();
    Menu bar;
    PopupMenu edit;
    edit.insertItem(1154, "~Copy");
    edit.insertItem(1166, "Select ~All");
    edit.insertItem(1168, "Cop~y as Kelvo Text");
    bar.appendItem(1150, "~Edit", "", &edit);
    bar.setItemKey(1154, KEYFUNC_COPY);       // found in the sub-menu
    bar.setItemKey(1166, KEYFUNC_SELECTALL);
    bar.setItemKey(1168, KEYFUNC_DONTKNOW);
    const QString copy = QKeySequence::listToString(QKeySequence::keyBindings(QKeySequence::Copy), QKeySequence::NativeText);
    EXPECT_EQ(bar.getItemKeyText(1154).str(), copy.toStdString());
    EXPECT_NE(copy.indexOf(QStringLiteral("Ctrl+C")), -1);
    EXPECT_EQ(bar.getItemKeyText(1166).str(), std::string("Ctrl+A"));
    EXPECT_EQ(bar.getItemKeyText(1168).str(), std::string());
    EXPECT_EQ(bar.getItemKeyText(4711).str(), std::string());
    QAction* a = edit.qmenu()->actions().at(0);
    EXPECT_EQ(a->shortcutContext(), Qt::WidgetShortcut) << "the key reaches the focused window, not the menu";
}

}  // namespace

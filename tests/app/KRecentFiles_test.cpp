// The recent files list: order, one entry per path, the limit, and the File menu's items.
#include "app/KRecentFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/Application.h"
#include "platform/gui/Menu.h"

namespace {

// Index 0 is the most recently added file, so the vector runs from newest to oldest. Copying into
// strings lets one comparison check order, content and count together.
std::vector<std::string> pathsOf(const KRecentFiles& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i) out.push_back(list.path(i).str());
    return out;
}

// Read through name(i) rather than cut from the path here, so a name that failed to move along
// with its path would show up as a mismatch.
std::vector<std::string> namesOf(const KRecentFiles& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.count(); ++i) out.push_back(list.name(i).str());
    return out;
}

TEST(RecentFiles, KeepsEachPathOnceMostRecentFirstUpToTheLimit) {
    struct Row {
        const char* name;
        // Plain pointers, not std::string, because one row passes a null path to add().
        std::vector<const char*> added;
        std::vector<std::string> paths;
        std::vector<std::string> names;
    } rows[] = {
        {"empty", {}, {}, {}},
        {"a null path is ignored", {"/w/a.kws", nullptr}, {"/w/a.kws"}, {"a.kws"}},
        {"one file name in two folders is two entries", {"/w/a.kws", "/v/a.kws"}, {"/v/a.kws", "/w/a.kws"},
         {"a.kws", "a.kws"}},
        {"paths differing in case are two entries", {"/w/a.kws", "/w/A.kws"}, {"/w/A.kws", "/w/a.kws"},
         {"A.kws", "a.kws"}},
        {"the latest again changes nothing", {"/w/a.kws", "/w/b.kws", "/w/b.kws"}, {"/w/b.kws", "/w/a.kws"},
         {"b.kws", "a.kws"}},
        {"a middle one moves first and its name with it", {"/w/a.kws", "/w/b.kws", "/w/c.kws", "/w/b.kws"},
         {"/w/b.kws", "/w/c.kws", "/w/a.kws"}, {"b.kws", "c.kws", "a.kws"}},
        {"six distinct files keep the last four",
         {"/w/a.kws", "/w/b.kws", "/w/c.kws", "/w/d.kws", "/w/e.kws", "/w/f.kws"},
         {"/w/f.kws", "/w/e.kws", "/w/d.kws", "/w/c.kws"}, {"f.kws", "e.kws", "d.kws", "c.kws"}},
        {"the oldest of a full list moves first and none goes",
         {"/w/a.kws", "/w/b.kws", "/w/c.kws", "/w/d.kws", "/w/a.kws"},
         {"/w/a.kws", "/w/d.kws", "/w/c.kws", "/w/b.kws"}, {"a.kws", "d.kws", "c.kws", "b.kws"}},
        {"a file name without a folder", {"plain.kws"}, {"plain.kws"}, {"plain.kws"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new list for each row, since entries left from the row before would change both the
        // order and what the limit pushes out.
        KRecentFiles list;
        for (const char* p : r.added) list.add(p);
        EXPECT_EQ(pathsOf(list), r.paths);
        EXPECT_EQ(namesOf(list), r.names);
        // With six distinct files, adding e pushes out a and adding f pushes out b, leaving f, e,
        // d, c. Adding a again to a full a to d only moves it, so b stays as the last entry.
        EXPECT_LE(list.count(), KRecentFiles::kMax);
    }
}

// Lists the ids in menu order. A separator shows up as id 0, which is how the expected vector
// below marks it.
std::vector<int> idsOf(const Menu& m) {
    std::vector<int> out;
    for (uint16_t pos = 0; pos < m.getItemCount(); ++pos) out.push_back(m.getItemId(pos));
    return out;
}

TEST(RecentFiles, TheMenuItemsReplaceTheOldOnesAndNeedAnExitItem) {
    gui::ensureApplication();
    const int first = KRecentFiles::kFirstItem;
    const int exitItem = itemOf(CommandId::Exit);
    KRecentFiles list;
    list.add("/w/a.kws");
    // Added last, so b.kws takes the id first and a.kws takes first + 1.
    list.add("/w/b.kws");
    {
        SCOPED_TRACE("a menu without Exit is left as it is");
        Menu menu;
        menu.insertItem(1101, String("New"));
        list.rebuildMenu(&menu);
        EXPECT_EQ(idsOf(menu), std::vector<int>{1101});
    }
    {
        SCOPED_TRACE("built twice: one separator and the list's items, the newest first");
        Menu menu;
        menu.insertItem(1101, String("New"));
        // Stands directly above Exit to pin the insertion place: the separator and the files are
        // expected before this item, not between it and Exit.
        menu.insertItem(1108, String("Exit's neighbour"));
        menu.insertItem(exitItem, String("Exit"));
        list.rebuildMenu(&menu);
        // The second call must take out the separator and file items of the first, otherwise the
        // ids would appear twice.
        list.rebuildMenu(&menu);
        EXPECT_EQ(idsOf(menu), (std::vector<int>{1101, 0, first, first + 1, 1108, exitItem}));
        // The label holds the entry's position counted from 1 and the bare file name, while the
        // help text carries the full path, which tells apart files of the same name.
        EXPECT_EQ(menu.getItemText(first).str(), "~1 b.kws");
        EXPECT_EQ(menu.getHelpText(first + 1).str(), "Open /w/a.kws");
    }
}

}  // namespace

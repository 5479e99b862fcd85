// Saving the current worksheet as a help page and removing topics, the modal dialogs run by the
// test mode's scripts: the database path made of the field, creation on Yes and nothing on No,
// the 'libname' notice only after a stored page outside the help path, the fields' messages,
// the list of writable databases, and a removed topic no longer found.

#include "app/help/KHelpSaveDialogs.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "tests/app/help/help_fixture.h"

namespace {

using namespace help_test;
using gui::test::Step;

Step typeInto(int id, const std::string& text) {
    Step s;
    s.kind = Step::SetEditText;
    s.control = "Edit";
    s.id = id;
    s.text = text;
    return s;
}
Step clickOn(int id) {
    Step s;
    s.kind = Step::ClickButton;
    s.control = "PushButton";
    s.id = id;
    return s;
}
Step replyBox(int a) {
    Step s;
    s.kind = Step::AnswerBox;
    s.answer = a;
    return s;
}
Step cancel() {
    Step s;
    s.kind = Step::CancelDialog;
    return s;
}

class HelpSaveDialogsTest : public HelpManagerTest {
protected:
    void SetUp() override {
        HelpManagerTest::SetUp();
        gui::test::takeFailures();
    }
    // A production database: its topics cannot be replaced.
    std::string makeProduction(const std::string& directory, const std::string& topic) {
        fs::create_directories(directory);
        const std::string path = directory + "/kelvo.hdb";
        EXPECT_EQ(hdb_create(path.c_str(), 0, nullptr, recordReport), 1);
        const std::string page = pageOf("fixed");
        EXPECT_EQ(hdb_insert_topic(path.c_str(), topic.c_str(), page.size(), page.c_str(), nullptr, nullptr, nullptr,
                                   nullptr, 0, recordReport),
                  1);
        return path;
    }
    bool found(const std::string& path, const char* topic) {
        const char* paths[] = {path.c_str(), nullptr};
        HelpFileSet* set = hdb_open_all(paths, recordReport);
        if (!set) return false;
        OwnedArea area(0, "check");
        const bool there = hdb_search_topic(set, area.get(), topic) != nullptr;
        hdb_close_all(set);
        return there;
    }
};

TEST_F(HelpSaveDialogsTest, DatabasePathOfTheField) {
    struct Row {
        const char* field;
        const char* expected;
    };
    const Row rows[] = {
        {"/tmp/mine", "/tmp/mine/kelvo.hdb"},
        {"/tmp/mine/", "/tmp/mine/kelvo.hdb"},
        {"/tmp/mine/kelvo.hdb", "/tmp/mine/kelvo.hdb"},
        {"/tmp/kelvo.hdb/x", "/tmp/kelvo.hdb/x/kelvo.hdb"},
    };
    for (const Row& row : rows) EXPECT_EQ(KSaveHelpPageDialog::databasePath(row.field), row.expected) << row.field;
}

TEST_F(HelpSaveDialogsTest, SavingAsATable) {
    const std::string lib = root_ + "/lib";
    makeDatabase(lib, {"kept"});
    stream(seq({nm("setpath"), str(lib)}));
    const std::string production = root_ + "/prod";
    makeProduction(production, "fixed");
    struct Row {
        const char* name;
        std::string topic, database;
        std::vector<Step> tail;     // after the fields and the click on Save Current
        long result;
        std::string storedIn;       // the database that must hold the topic afterwards ("" none)
        std::string box;            // the message box shown (a prefix), or ""
        bool notice;
    };
    const std::string fresh = root_ + "/fresh/sub";
    const std::string refused = root_ + "/refused";
    const Row rows[] = {
        {"new database outside the path, Yes", "mine", fresh, {replyBox(RET_YES)}, 1, fresh + "/kelvo.hdb", "", true},
        {"new database, No", "mine", refused, {replyBox(RET_NO), cancel()}, 0, "", "", false},
        {"database on the path by its file name", "more", lib + "/kelvo.hdb", {}, 1, lib + "/kelvo.hdb", "", false},
        {"empty topic", "", lib, {cancel()}, 0, "", "You must first supply a topic name", false},
        {"empty database", "t", "", {cancel()}, 0, "", "You must first supply a database name", false},
        {"production topic", "fixed", production, {}, 0, "", "During ", false},
    };
    for (const Row& row : rows) {
        boxes.clear();
        notices.clear();
        gui::test::clearRecords();
        std::vector<Step> script = {typeInto(109, row.topic), typeInto(107, row.database), clickOn(114)};
        script.insert(script.end(), row.tail.begin(), row.tail.end());
        gui::test::setScript(script);
        KSaveHelpPageDialog dialog(nullptr, window->document());
        EXPECT_EQ(dialog.execute(), row.result) << row.name;
        EXPECT_TRUE(gui::test::takeFailures().empty()) << row.name;
        EXPECT_EQ(gui::test::stepsLeft(), 0u) << row.name;
        if (!row.storedIn.empty()) {
            EXPECT_TRUE(found(row.storedIn, row.topic.c_str())) << row.name;
        }
        if (row.box.empty()) {
            EXPECT_TRUE(boxes.empty()) << row.name << ": " << boxes.front();
        } else {
            ASSERT_EQ(boxes.size(), 1u) << row.name;
            EXPECT_EQ(boxes[0].rfind(row.box, 0), 0u) << row.name << ": " << boxes[0];
        }
        if (row.notice) {
            ASSERT_EQ(notices.size(), 1u) << row.name;
            EXPECT_EQ(notices[0], "The path \"" + fresh + "\"\nis not in the Kelvo variable 'libname'.\n"
                                  "You must add it there to see the new help page.");
        } else {
            EXPECT_TRUE(notices.empty()) << row.name << ": " << notices.front();
        }
    }
    // The query of the first row, and No created nothing.
    EXPECT_FALSE(fs::exists(refused));
    // The production topic kept its page.
    EXPECT_TRUE(found(production + "/kelvo.hdb", "fixed"));
}

TEST_F(HelpSaveDialogsTest, CreationQuestionIsAskedOfTheParentWithItsTitle) {
    const std::string fresh = root_ + "/asked";
    gui::test::clearRecords();
    gui::test::setScript({typeInto(109, "t"), typeInto(107, fresh), clickOn(114), replyBox(RET_NO), cancel()});
    KSaveHelpPageDialog dialog(nullptr, window->document());
    dialog.execute();
    ASSERT_EQ(gui::test::messages().size(), 1u);
    EXPECT_EQ(gui::test::messages()[0],
              "The database " + fresh + "/kelvo.hdb does not exist.\nDo you wish to create it?");
}

TEST_F(HelpSaveDialogsTest, WritableDatabasesAreListedAndReadOnlyOnesLeftOut) {
    const std::string a = makeDatabase(root_ + "/a", {"x"});
    const std::string ro = makeDatabase(root_ + "/ro", {"y"});
    const std::string c = makeDatabase(root_ + "/c", {"z"});
    // The header's flags (u16 at offset 2), bit 0: read-only.
    {
        std::FILE* f = std::fopen(ro.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fseek(f, 2, SEEK_SET);
        std::fputc(1, f);
        std::fclose(f);
    }
    stream(seq({nm("setpath"), str(root_ + "/a"), str(root_ + "/ro"), str(root_ + "/none"), str(root_ + "/c")}));
    KRemoveTopicDialog dialog(nullptr);
    std::vector<std::string> listed;
    for (uint16_t i = 0; i < dialog.databaseList().getEntryCount(); ++i)
        listed.push_back(dialog.databaseList().getEntry(i).str());
    EXPECT_EQ(listed, (std::vector<std::string>{a, c}));
    EXPECT_EQ(dialog.databaseField().getText().str(), a);
    // Typed in, the read-only database is used; the engine refuses the change.
    gui::test::setScript({typeInto(109, "y"), typeInto(107, ro), clickOn(115)});
    EXPECT_EQ(dialog.execute(), 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("read only"), std::string::npos) << boxes[0];
    // Without a document, Save Current cannot run.
    KSaveHelpPageDialog save(nullptr, nullptr);
    EXPECT_FALSE(save.saveButton().isEnabled());
    KSaveHelpPageDialog withDocument(nullptr, window->document());
    EXPECT_TRUE(withDocument.saveButton().isEnabled());
}

TEST_F(HelpSaveDialogsTest, RemovedTopicIsNoLongerFound) {
    const std::string lib = root_ + "/lib";
    const std::string db = makeDatabase(lib, {"gone", "stays"});
    stream(seq({nm("setpath"), str(lib)}));
    // The fields are checked first; the database field is used as it stands.
    gui::test::setScript({typeInto(109, ""), clickOn(115), typeInto(109, "gone"), typeInto(107, db), clickOn(115)});
    KRemoveTopicDialog dialog(nullptr);
    EXPECT_EQ(dialog.execute(), 1);
    EXPECT_EQ(boxes, std::vector<std::string>{"You must first supply a topic name"});
    boxes.clear();
    EXPECT_FALSE(showHelpTopic("gone", false, true, nullptr, nullptr, nullptr));
    EXPECT_EQ(boxes, std::vector<std::string>{"Could not find any help on \"gone\""});
    EXPECT_TRUE(showHelpTopic("stays", false, true, nullptr, nullptr, nullptr));
}

}  // namespace

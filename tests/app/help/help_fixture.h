#pragma once
// The help tests' fixture: worksheet windows without a kernel, a help directory of its own in a
// temporary folder, the help manager started over the test's window registry, error boxes
// recorded (texts and parents) instead of shown, and help databases made with the engine.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/KDocFrame.h"
#include "app/KWindowRegistry.h"
#include "app/KWorksheetApp.h"
#include "app/KHelpPages.h"
#include "app/help/KHelpManager.h"
#include "app/program_resources.h"
#include "document/elements/text/HyperlinkElement.h"
#include "document/tree/OutputSink.h"
#include "document/exec/WorksheetFile.h"
#include "help/hdb.h"
#include "tests/app/worksheet_window_fixture.h"
#include "tovu/dag.h"
#include "tovu/storage.h"

namespace help_test {

using worksheet_window_test::WorksheetWindowFixture;
namespace fs = std::filesystem;

// Records the error outputs a document hands to the sink at the front of its queue.
class ErrorSink : public OutputSink {
public:
    void resetOutput() override {}
    bool output(Dag dag, int kind) override {
        if (kind == kOutputError && dag && dag_type(dag) == DAG_EXPSEQ && dag_length(dag) == 2)
            errors.emplace_back(dag_text(dag_op(dag, 1)));
        return true;
    }
    bool newTextInputRegion() override { return false; }
    std::vector<std::string> errors;
};

inline std::vector<std::string> reported;
inline void recordReport(const char* message) { reported.emplace_back(message); }
// The error boxes shown (their texts).
inline std::vector<std::string> boxes;
// The parents of the error boxes shown, in the same order.
inline std::vector<void*> boxParents;
// The information boxes shown (their texts).
inline std::vector<std::string> notices;

inline Dag seq(std::initializer_list<Dag> items) {
    Dag d = dag_new(items.size() + 1, DAG_EXPSEQ);
    std::size_t i = 1;
    for (Dag item : items) dag_set_op(d, i++, item);
    return d;
}
inline Dag nm(const char* text) { return dag_name(text); }
inline Dag str(const std::string& text) { return dag_intern(text.c_str(), DAG_STRING); }
inline Dag eq(const char* lhs, Dag rhs) { return dag_new2(DAG_EQUATION, nm(lhs), rhs); }
inline Dag textOf(std::initializer_list<Dag> lines) { return dag_new2(DAG_FUNCTION, nm("TEXT"), seq(lines)); }
inline Dag listOf(std::initializer_list<Dag> items) { return dag_new1(DAG_LIST, seq(items)); }

inline std::string pageOf(const char* line) {
    const char* lines[] = {line};
    char* page = wrap_text_as_worksheet(lines, 1);
    std::string text = page;
    delete[] page;
    return text;
}

class HelpManagerTest : public WorksheetWindowFixture {
protected:
    void SetUp() override {
        tovu_start();
        // An earlier test of this binary may have run the program's shut-down, which frees the
        // default area with the expression library's lookup tables in it: fresh ones for the
        // statement parsed below.
        dag_init_names();
        registerWorksheetReaders();
        WorksheetWindowFixture::SetUp();
        // The help dialogs and the browser's columns come from the program's resources.
        ASSERT_TRUE(loadProgramResources());
        MessageGuiHooks hooks;
        hooks.errorBox = [](void* parent, int, const char* text) {
            boxes.emplace_back(text ? text : "");
            boxParents.push_back(parent);
        };
        hooks.infoBox = [](const char* text) { notices.emplace_back(text ? text : ""); };
        hooks.isRunning = [] { return true; };   // boxes are recorded, never shown
        messages_set_gui_hooks(hooks);
        boxes.clear();
        boxParents.clear();
        notices.clear();
        char templ[] = "/tmp/khelpmgr.XXXXXX";
        root_ = mkdtemp(templ);
        fs::create_directories(root_ + "/kwshelp");
        fs::create_directories(root_ + "/tmp");
        savedHelpDirectory_ = helpDirectory;
        helpDirectory = root_ + "/kwshelp";
        const char* tmp = std::getenv("TMPDIR");
        savedTmp_ = tmp ? tmp : "";
        hadTmp_ = tmp != nullptr;
        setenv("TMPDIR", (root_ + "/tmp").c_str(), 1);
        manager().setWindowRegistry(&registry);
        manager().start();
        reported.clear();
        // The sink at the queue's front receives the stream's errors.
        worksheet = std::make_unique<WorksheetDocument>(nullptr);
        worksheet->executeInput(&sink, KString("1;"));
    }
    void TearDown() override {
        closeHelpWindows();
        worksheet.reset();
        manager().stop();
        manager().setWindowRegistry(nullptr);
        helpDirectory = savedHelpDirectory_;
        if (hadTmp_) setenv("TMPDIR", savedTmp_.c_str(), 1);
        else unsetenv("TMPDIR");
        std::error_code ec;
        fs::remove_all(root_, ec);
        WorksheetWindowFixture::TearDown();
    }
    static KHelpManager& manager() { return KHelpManager::instance(); }
    void closeHelpWindows() {
        std::vector<Window*> windows;
        registry.visit([&](Window* w) { windows.push_back(w); });
        for (Window* w : windows)
            if (auto* k = dynamic_cast<KWorksheetWindow*>(w)) delete k->adaptor;
    }
    std::vector<KWorksheetWindow*> helpWindows() {
        std::vector<KWorksheetWindow*> out;
        registry.visit([&](Window* w) {
            if (auto* k = dynamic_cast<KWorksheetWindow*>(w)) out.push_back(k);
        });
        return out;
    }
    // A help database in the directory with the given topics, each a page of one line.
    std::string makeDatabase(const std::string& directory, const std::vector<std::string>& topics) {
        fs::create_directories(directory);
        const std::string path = directory + "/kelvo.hdb";
        EXPECT_EQ(hdb_create(path.c_str(), 1, nullptr, recordReport), 1);
        OwnedArea area(0, "fixture");
        for (const std::string& t : topics) {
            const std::string page = pageOf(("Page of " + t).c_str());
            HWord* words = hdb_page_words(area.get(), page.data(), page.size());
            EXPECT_EQ(hdb_insert_topic(path.c_str(), t.c_str(), page.size(), page.c_str(), nullptr, nullptr, words,
                                       nullptr, 0, recordReport),
                      1)
                << t;
        }
        return path;
    }
    void stream(Dag request) { manager().helpStream(request, worksheet.get(), helpPageDisplay()); }
    static std::vector<std::string> linkLabels(KWorksheetWindow* w) {
        std::vector<std::string> labels;
        Element* root = w->document()->root();
        for (Element* p = root->firstChild(); p; p = root->nextChild(p))
            for (Element* c = p->firstChild(); c; c = p->nextChild(c))
                if (auto* link = dynamic_cast<HyperlinkElement*>(c)) {
                    EXPECT_EQ(link->linkKind(), LinkTarget::KIND_HELP_TOPIC);
                    labels.emplace_back(link->target());
                }
        return labels;
    }

    KWindowRegistry registry;
    ErrorSink sink;
    std::unique_ptr<WorksheetDocument> worksheet;
    std::string root_;

private:
    std::string savedHelpDirectory_, savedTmp_;
    bool hadTmp_ = false;
};

}  // namespace help_test

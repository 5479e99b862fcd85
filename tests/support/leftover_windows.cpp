// The leftover-window check and the clean start of every test (leftover_windows.h).
#include "tests/support/leftover_windows.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/gui/gui_test.h"
#ifdef KELVO_TESTS_HAVE_UTIL
#include "util/messages.h"
#endif

void expectNoLeftoverWindows() {
    const std::vector<std::string> shown = gui::test::shownTopLevelWindows();
    if (shown.empty()) return;
    std::string names;
    for (const std::string& name : shown) names += (names.empty() ? "" : ", ") + name;
    ADD_FAILURE() << "the test left " << shown.size() << " top-level window(s) showing: " << names;
    gui::test::hideTopLevelWindows();
}

void expectNoLeftoverScriptFailures() {
    const std::vector<std::string> failures = gui::test::takeFailures();
    if (failures.empty()) return;
    std::string texts;
    for (const std::string& text : failures) texts += (texts.empty() ? "" : "; ") + text;
    ADD_FAILURE() << "the test left " << failures.size() << " failure(s) of its GUI script unexamined: " << texts;
}

namespace {

namespace fs = std::filesystem;

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void restoreEnvironment(const char* name, const std::optional<std::string>& value) {
    if (value)
        ::setenv(name, value->c_str(), 1);
    else
        ::unsetenv(name);
}

// The folders a test's settings (the ini files, the registry) and runtime files (the DDE
// sockets) go to: a pair of fresh folders for every test, removed after it.  A suite that
// named its own folders before its tests start keeps them.
class OwnFolders {
public:
    // Made before main, before any thread: a variable the process lacks is given a folder of
    // the process's own now, so that the tests only ever replace values.  Setting a name the
    // environment lacks can move its table while a thread reads it (Qt's threads read it as
    // they start), and a test died so in getenv.
    OwnFolders() {
        const fs::path processRoot = fs::temp_directory_path() / ("kelvo-test-" + std::to_string(::getpid()));
        for (Variable& v : variables_) {
            if (v.atStart) continue;
            v.atStart = useFolder(v, processRoot).string();
            processRoot_ = processRoot;
        }
    }
    ~OwnFolders() {
        std::error_code error;
        if (!processRoot_.empty()) fs::remove_all(processRoot_, error);
    }
    OwnFolders(const OwnFolders&) = delete;
    OwnFolders& operator=(const OwnFolders&) = delete;

    void enter() {
        static int counter = 0;
        root_ = fs::temp_directory_path() /
                ("kelvo-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        for (Variable& v : variables_) {
            v.before = environmentValue(v.name);
            v.replaced = v.before == v.atStart;
            if (v.replaced) useFolder(v, root_);
        }
    }
    void leave() {
        // What the test set goes too: the next test starts from what the suite had.
        for (const Variable& v : variables_) restoreEnvironment(v.name, v.before);
        std::error_code error;
        fs::remove_all(root_, error);
    }

private:
    struct Variable {
        const char* name;
        const char* folder;
        std::optional<std::string> atStart = environmentValue(name);
        std::optional<std::string> before{};
        bool replaced = false;
    };
    // Makes the variable's folder below root, for its owner alone, and names it in the variable.
    static fs::path useFolder(const Variable& v, const fs::path& root) {
        const fs::path folder = root / v.folder;
        std::error_code error;
        fs::create_directories(folder, error);
        // The DDE layer refuses a runtime folder that others may enter.
        fs::permissions(root, fs::perms::owner_all, error);
        fs::permissions(folder, fs::perms::owner_all, error);
        ::setenv(v.name, folder.c_str(), 1);
        return folder;
    }

    Variable variables_[2] = {{"XDG_CONFIG_HOME", "config"}, {"XDG_RUNTIME_DIR", "run"}};
    fs::path root_;
    fs::path processRoot_;   // the process's own folders, when it lacked a variable
};

class CleanStart : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        gui::test::reset();
#ifdef KELVO_TESTS_HAVE_UTIL
        // Messages go to the standard error stream until the test (or the program's start-up
        // it runs) routes them to its boxes, as in a new process; the once-a-run warnings may
        // show again.
        messages_clear_gui_hooks();
        messages_reset_warnings();
#endif
        folders_.enter();
    }
    // A failure raised here still counts against the test that just ended: the end events go
    // to the listeners in reverse order, so this one runs before the result printer's.
    void OnTestEnd(const ::testing::TestInfo&) override {
        expectNoLeftoverWindows();
        expectNoLeftoverScriptFailures();
        gui::test::reset();
        folders_.leave();
    }

    OwnFolders folders_;
};

// Appended before main runs; InitGoogleTest keeps listeners appended before it.
const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CleanStart);
    return true;
}();

}  // namespace

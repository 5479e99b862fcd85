// The kernel's table of built-in procedures and the procedure pages match both ways, with the
// table as the kernel library (linked in) answers it: every name the kernel's sources spell that
// kernel_find_builtin or kernel_find_lazy_builtin knows is a name of the table, so a procedure
// added to the kernel without a page fails here.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "platform/kernel/KInterpreter.h"
#include "tests/support/build_paths.h"
#include "tools/helpbuild/helpbuild.h"

namespace {

// The names of the kernel's table: every string literal of the kernel's sources that is a
// built-in (a name is spelt as a literal where the table is filled).
std::set<std::string> kernelTable() {
    std::set<std::string> names;
    const std::regex literal("\"([^\"\\\\\\n]{1,40})\"");
    for (const auto& entry : std::filesystem::directory_iterator(std::string(build_paths::source_dir()) + "/platform/kernel")) {
        if (entry.path().extension() != ".cpp") continue;
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string s = text.str();
        for (std::sregex_iterator it(s.begin(), s.end(), literal), end; it != end; ++it) {
            const std::string name = (*it)[1];
            if (kernel_find_builtin(name) || kernel_find_lazy_builtin(name)) names.insert(name);
        }
    }
    return names;
}

// The table's name as users call it, or empty for the worksheet's own requests and the operators
// the language pages cover: the context menu and its commands (Context...), Spreadsheet/eval,
// context/init and context/init/help, the smart-plot exchange, and !, $, union, intersect, minus
// (and &^, whose page is modp's).
// A package's member (numtheory/phi) is called by its own name after with(); "log[]" is log with
// an index, log[b](x).
std::string userName(const std::string& name) {
    static const std::set<std::string> internal = {"Spreadsheet/eval", "context/init", "context/init/help",
                                                   "SMARTPLOT2D", "SMARTPLOT3D", "EDITSMARTPLOT", "APPENDPLOT",
                                                   "APPENDPLOTS", "!", "$", "&^", "union", "intersect", "minus"};
    if (internal.count(name) || name.rfind("Context", 0) == 0) return "";
    if (name.size() > 2 && name.compare(name.size() - 2, 2, "[]") == 0) return name.substr(0, name.size() - 2);
    const std::size_t slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

TEST(HelpPagesTableTest, TheKernelsTableAndTheProcedurePagesMatchBothWays) {
    HelpBuilder builder;
    ASSERT_TRUE(builder.addSourceFolder(std::string(build_paths::source_dir()) + "/help/topics"));
    std::map<std::string, const HelpSource*> byName;   // topics and aliases
    for (const HelpSource& s : builder.sources()) {
        byName[s.topic] = &s;
        for (const std::string& a : s.aliases) byName[a] = &s;
    }
    const std::set<std::string> table = kernelTable();
    ASSERT_GT(table.size(), 100u) << "the kernel's sources were not read";
    for (const char* name : {"int", "plot", "smartplot3d", "INTERFACE_HELP", "seq", "numtheory/phi", "ContextMenu"})
        EXPECT_TRUE(table.count(name)) << name << " is not found in the kernel's table";
    std::set<const HelpSource*> pagesOfTable;
    for (const std::string& name : table) {
        const std::string user = userName(name);
        if (user.empty()) continue;
        auto page = byName.find(user);
        if (page == byName.end()) {
            ADD_FAILURE() << name << " has no page";
            continue;
        }
        pagesOfTable.insert(page->second);
    }
    for (const HelpSource& s : builder.sources()) {
        if (s.browser.rfind("Procedures/", 0) != 0) continue;
        EXPECT_TRUE(pagesOfTable.count(&s)) << s.topic << " is in the Procedures group but no procedure of the kernel";
    }
}

}  // namespace

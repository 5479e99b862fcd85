// The kernel procedures the worksheet's own commands call, through the real kernel library in
// process (KL_Direct) and behind kernsrv: spreadsheet cells (`Spreadsheet/eval`), context
// menus (ContextMenu and its commands), the HELP stream (libname, help, INTERFACE_HELP) and the
// kernel's STATUS figures.
// Replies are checked as DAGs while they are alive.

#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/kernel_link/kl_kernel_replies.h"
#include "tests/kernel_link/kl_real_kernel.h"
#include "tests/kernel_link/kl_test_util.h"
#include "tests/support/build_paths.h"

#if defined(KL_HAVE_REAL_KERNEL) && defined(KL_HAVE_KERNSRV)

namespace {

using namespace kl_replies;

// ---- replies ------------------------------------------------------------------------------------------

struct Reply {
    // The reply function's name without its first ten characters, so INTERFACE_DONE is kept as
    // DONE.
    std::string stream;
    std::string printed;          // the argument sequence on one line
    // Filled only when isMenu is true. An empty vector with isMenu true is a menu without items,
    // which differs from a reply that is no menu.
    std::vector<MenuItem> menu;   // a PRINT of a menu, read
    bool isMenu = false;
    // Empty both for a HELP request that keeps the rules and for a reply on another stream, so
    // check the stream before relying on it.
    std::string helpFault;        // HELP: the request rules' complaint
};

// Runs statements in one kernel session and turns each reply DAG into plain strings and menu items
// inside the callback, so that a Reply can still be read after its DAG has gone.
class Kernel {
public:
    // The callback captures this, so a Kernel has to stay at one address while it lives; the
    // fixture holds its kernels through unique_ptr for that reason.
    Kernel(KLVia via, std::vector<const char*> words = {}) : kernel_(via, std::move(words)) {
        kernel_.onReply = [this](Dag reply) {
            Reply r;
            // Ten is the length of "INTERFACE_". A name shorter than that would make substr throw.
            r.stream = std::string(dag_text(dag_op(reply, 1))).substr(10);
            Dag args = dag_op(reply, 2);
            r.printed = kl_printed(args);
            // The length counts the header word, so 2 means a sequence of exactly one argument.
            // The order of the tests matters: operand 1 is looked at only once it is known to
            // exist.
            if (r.stream == "PRINT" && dag_length(args) == 2 && is_menu(dag_op(args, 1))) {
                r.isMenu = true;
                r.menu = read_menu(dag_op(args, 1));
            }
            if (r.stream == "HELP") r.helpFault = help_request_fault(args);
            replies_.push_back(r);
        };
    }
    // The callback fills replies_ while kernel_.run works, so clearing first leaves only this
    // statement's replies. They are returned as a copy, and an earlier result stays valid after
    // the next run.
    std::vector<Reply> run(const std::string& text, bool interruptOnPrint = false) {
        replies_.clear();
        kernel_.run(text, interruptOnPrint);
        return replies_;
    }

private:
    KLRealKernel kernel_;
    std::vector<Reply> replies_;
};

// Keeps DONE, unlike answers, so a comparison also proves the order of the replies and that
// nothing follows the last one expected.
std::vector<std::string> streams(const std::vector<Reply>& replies) {
    std::vector<std::string> s;
    for (const Reply& r : replies) s.push_back(r.stream);
    return s;
}

// "STREAM:printed" of each reply but DONE.
std::vector<std::string> answers(const std::vector<Reply>& replies) {
    // A reply of 10 on RESULT becomes "RESULT:10". Tests that compare values across streams cut
    // the seven characters of "RESULT:" off again with substr(7).
    std::vector<std::string> s;
    for (const Reply& r : replies)
        if (r.stream != "DONE") s.push_back(r.stream + ":" + r.printed);
    return s;
}

// One kernel per link serves all the tests of this suite, so assignments such as Digits or libname
// outlive the test that made them. A test that changes what another relies on has to put it back.
class ProcedureTest : public ::testing::TestWithParam<KLVia> {
protected:
    // Runs once after the suite's last test, so the kernels end here and not during static
    // destruction.
    static void TearDownTestSuite() { kernels.clear(); }
    // Starts the kernel for the current link on first use: slot 0 for Direct, slot 1 for the
    // server.
    Kernel& kernel() {
        auto& k = kernels[GetParam() == KLVia::Direct ? 0 : 1];
        if (!k) k = std::make_unique<Kernel>(GetParam());
        return *k;
    }
    std::vector<Reply> run(const std::string& text, bool interruptOnPrint = false) {
        return kernel().run(text, interruptOnPrint);
    }
    static std::vector<std::unique_ptr<Kernel>> kernels;
};
// Two empty slots from the start, because kernel() indexes the vector without growing it.
std::vector<std::unique_ptr<Kernel>> ProcedureTest::kernels(2);

// ---- spreadsheet cells ----------------------------------------------------------------------------------

struct SheetCase {
    const char* name;
    const char* command;
    std::vector<std::string> answers;   // STREAM:printed, DONE left out
};

// The third argument is the number of digits. Without it the session's Digits applies: 1/3 gives
// ten 3s at the setting of 10 and five when the cell asks for 5. Symbolic evaluation keeps 2^100
// exact but still rounds a float such as 1.0/3 to the cell's digits.
const SheetCase sheetCases[] = {
    {"symbolic_sum", "`Spreadsheet/eval`([x+1], `symbolic`, 10);", {"RESULT:x+1"}},
    {"numeric_default_digits", "`Spreadsheet/eval`([1/3], `numeric`);", {"RESULT:.3333333333"}},
    {"numeric_five_digits", "`Spreadsheet/eval`([1/3], `numeric`, 5);", {"RESULT:.33333"}},
    {"symbolic_exact_integer", "`Spreadsheet/eval`([2^100], `symbolic`);", {"RESULT:1267650600228229401496703205376"}},
    {"symbolic_floats_at_the_digits", "`Spreadsheet/eval`([1.0/3], `symbolic`, 5);", {"RESULT:.33333"}},
    {"two_entries_a_sequence", "`Spreadsheet/eval`([2+3, y], `symbolic`);", {"RESULT:5, y"}},
    {"quoted_name_of_a_text_that_does_not_parse", "`1+`;", {"RESULT:`1+`"}},
};

// After each command Digits is read back, since a cell's own setting must not leak into the
// session. The expected 10 holds only while the other tests on this shared kernel leave Digits at
// 10.
TEST_P(ProcedureTest, SheetCommandsAnswerTheirValueAndKeepDigits) {
    for (const SheetCase& c : sheetCases) {
        auto replies = run(c.command);
        EXPECT_EQ(answers(replies), c.answers) << c.name;
        // Stops the test here because back() on an empty vector is undefined.
        ASSERT_FALSE(replies.empty());
        EXPECT_EQ(replies.back().stream, "DONE");
        EXPECT_EQ(answers(run("Digits;")), (std::vector<std::string>{"RESULT:10"})) << c.name;
    }
}

TEST_P(ProcedureTest, SheetRefusalsAreErrorsAndDigitsComesBack) {
    // 15 differs from the 10 that other tests expect, so a refusal that reset Digits to 10 instead
    // of restoring it would show.
    run("Digits := 15:");
    // The refusals cover an error raised by the cell's own expression, digits of 0, 100001 and
    // 5/2, an unknown mode, and a first argument that is not a list.
    const char* bad[] = {
        "`Spreadsheet/eval`([1/0], `symbolic`, 10);",     "`Spreadsheet/eval`([1], `symbolic`, 0);",
        "`Spreadsheet/eval`([1], `numeric`, 100001);",     "`Spreadsheet/eval`([1], `exact`);",
        "`Spreadsheet/eval`([1], `symbolic`, 5/2);",       "`Spreadsheet/eval`(1, `symbolic`);",
    };
    for (const char* command : bad) {
        auto replies = run(command);
        EXPECT_EQ(streams(replies), (std::vector<std::string>{"ERROR", "DONE"})) << command;
        EXPECT_EQ(answers(run("Digits;")), (std::vector<std::string>{"RESULT:15"})) << command;
    }
    // Interrupted while the cell's digits are set.
    run("spin := proc() print(started); while true do od end:");
    // The print inside spin is what triggers the interrupt, and by then the cell's 5 digits are in
    // force. The loop has no end of its own, so only the interrupt can finish the statement.
    auto replies = run("`Spreadsheet/eval`([spin()], `symbolic`, 5);", true);
    EXPECT_EQ(streams(replies), (std::vector<std::string>{"PRINT", "INTR", "DONE"}));
    EXPECT_EQ(answers(run("Digits;")), (std::vector<std::string>{"RESULT:15"}));
    // Restores the value that the sheet test expects from the shared kernel.
    run("Digits := 10:");
}

// ---- context menus --------------------------------------------------------------------------------------

const Reply* menu_of(const std::vector<Reply>& replies, const std::string& request) {
    // The result points into the caller's vector, so callers keep the replies in a named variable
    // for as long as they use the menu. EXPECT is used because ASSERT cannot stand in a function
    // that returns a value.
    EXPECT_EQ(streams(replies), (std::vector<std::string>{"PRINT", "DONE"})) << request;
    if (replies.empty() || !replies[0].isMenu) {
        ADD_FAILURE() << request << ": no menu in " << (replies.empty() ? "" : replies[0].printed);
        return nullptr;
    }
    return &replies[0];
}

// A menu command takes a list of none and the selection. Called plainly it answers a string
// holding a new input; with autoassign off and parse on it answers the value that replaces the
// selection. Both ways have to agree with factor called directly.
TEST_P(ProcedureTest, FactorItemAnswersAnInputAndInPlaceTheFactors) {
    auto mReplies = run("print(ContextMenu(x^2-1));");
    const Reply* m = menu_of(mReplies, "x^2-1");
    ASSERT_NE(m, nullptr);
    const MenuItem* factor = find(m->menu, "Factor");
    ASSERT_NE(factor, nullptr);
    ASSERT_FALSE(factor->command.empty());
    std::string factored = answers(run("factor(x^2-1);")).at(0);

    auto input = run("print(" + factor->command + "([ none, x^2-1 ]));");
    ASSERT_EQ(streams(input), (std::vector<std::string>{"PRINT", "DONE"}));
    std::string text = input[0].printed;
    // The printed string still has its quotes. Two characters at least are needed before the first
    // and last can be cut off to leave the statement.
    ASSERT_GE(text.size(), 2u);
    ASSERT_EQ(text.front(), '"') << text;
    // The worksheet executes the string as a new input.
    EXPECT_EQ(answers(run(text.substr(1, text.size() - 2))), (std::vector<std::string>{factored}));

    auto inPlace = run("print(" + factor->command + "([ none, x^2-1 ], \"autoassign\"=false, \"parse\"=true));");
    // "PRINT:" plus the factored text without its "RESULT:" prefix, as the same value arrives on
    // another stream here.
    EXPECT_EQ(answers(inPlace), (std::vector<std::string>{"PRINT:" + factored.substr(7)}));
}

TEST_P(ProcedureTest, MenusFollowTheKindOfExpression) {
    struct Case {
        const char* participant;
        std::vector<std::string> present, absent;
    };
    // The number of names decides the plot item: sin(x) has one and gets Plot, x^2+y has two and
    // gets Plot 3D. A sequence gets only what suits all its members, so x^2-1, 12 has neither
    // Factor nor Integer Factors although each member alone has one of them.
    const Case cases[] = {
        {"x^2+y", {"Factor", "Expand", "Differentiate", "Integrate", "Plot 3D"}, {"Solve", "Plot", "Integer Factors"}},
        {"12", {"Integer Factors"}, {"Factor", "Approximate", "Plot"}},
        {"x^2 = 1", {"Solve"}, {"Factor", "Plot"}},
        {"sin(x)", {"Plot", "Differentiate"}, {"Plot 3D", "Solve", "Approximate"}},
        {"Pi*x + 1/2", {"Approximate", "Factor"}, {"Integer Factors"}},
        {"x^2-1, x+1", {"Factor", "Plot"}, {"Solve"}},
        {"x^2-1, 12", {}, {"Factor", "Integer Factors"}},
    };
    for (const Case& c : cases) {
        std::string request = std::string("print(ContextMenu(") + c.participant + "));";
        auto mReplies = run(request);
    const Reply* m = menu_of(mReplies, request);
        // menu_of has already recorded the failure, so the remaining cases still run.
        if (!m) continue;
        for (const std::string& label : c.present) EXPECT_NE(find(m->menu, label), nullptr) << c.participant << ": " << label;
        for (const std::string& label : c.absent) EXPECT_EQ(find(m->menu, label), nullptr) << c.participant << ": " << label;
        // Separators stand only between items.
        if (!m->menu.empty()) {
            // A separator is an item whose command is "-". The check for an empty menu comes first
            // because front() and back() need an item.
            EXPECT_NE(m->menu.front().command, "-");
            EXPECT_NE(m->menu.back().command, "-");
        }
    }
}

TEST_P(ProcedureTest, PerNameCommandsOfSubmenusWork) {
    auto mReplies = run("print(ContextMenu(x^2+y));");
    const Reply* m = menu_of(mReplies, "x^2+y");
    ASSERT_NE(m, nullptr);
    const MenuItem* diff = find(m->menu, "Differentiate");
    ASSERT_NE(diff, nullptr);
    // An exact size, asserted before indexing: one entry for each name in x^2+y.
    ASSERT_EQ(diff->submenu.size(), 2u);
    EXPECT_EQ(diff->submenu[0].label, "x");
    EXPECT_EQ(diff->submenu[1].label, "y");
    // Follows the closing bracket of the participant list; the two closing parentheses end the
    // command's call and the print around it.
    const std::string options = ", \"autoassign\"=false, \"parse\"=true));";
    // Entry 1 belongs to y and the derivative of x^2+y by y is 1; entry 0 belongs to x and gives
    // 2*x. Mixed-up entries would swap the answers.
    EXPECT_EQ(answers(run("print(" + diff->submenu[1].command + "([ none, x^2+y ]" + options)),
              (std::vector<std::string>{"PRINT:1"}));
    EXPECT_EQ(answers(run("print(" + diff->submenu[0].command + "([ none, x^2+y ]" + options)),
              (std::vector<std::string>{"PRINT:2*x"}));

    auto sReplies = run("print(ContextMenu(x^2 = 1));");
    const Reply* s = menu_of(sReplies, "x^2 = 1");
    ASSERT_NE(s, nullptr);
    const MenuItem* solve = find(s->menu, "Solve");
    ASSERT_NE(solve, nullptr);
    ASSERT_EQ(solve->submenu.size(), 1u);
    // Two roots: no single expression replaces the selection, so the worksheet asks plainly.
    EXPECT_EQ(answers(run("print(" + solve->submenu[0].command + "([ none, x^2 = 1 ]" + options)),
              (std::vector<std::string>{"PRINT:"}));
    auto plain = answers(run("print(" + solve->submenu[0].command + "([ none, x^2 = 1 ]));"));
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_NE(plain[0].find("solve("), std::string::npos) << plain[0];

    auto pReplies = run("print(ContextMenu(sin(x)));");
    const Reply* p = menu_of(pReplies, "sin(x)");
    ASSERT_NE(p, nullptr);
    const MenuItem* plot = find(p->menu, "Plot");
    ASSERT_NE(plot, nullptr);
    // A plot has no expression to put in place of the selection: the plain call answers the text
    // of a plot command, and the call with the in-place options answers an empty sequence, printed
    // as "PRINT:".
    auto plotInput = answers(run("print(" + plot->command + "([ none, sin(x) ]));"));
    ASSERT_EQ(plotInput.size(), 1u);
    EXPECT_NE(plotInput[0].find("plot(sin(x)"), std::string::npos) << plotInput[0];
    EXPECT_EQ(answers(run("print(" + plot->command + "([ none, sin(x) ]" + options)),
              (std::vector<std::string>{"PRINT:"}));

    auto iReplies = run("print(ContextMenu(12));");
    const Reply* i = menu_of(iReplies, "12");
    ASSERT_NE(i, nullptr);
    const MenuItem* ifactor = find(i->menu, "Integer Factors");
    ASSERT_NE(ifactor, nullptr);
    auto factors = answers(run("print(" + ifactor->command + "([ none, 12 ]" + options));
    EXPECT_EQ(factors, (std::vector<std::string>{"PRINT:" + answers(run("ifactor(12);")).at(0).substr(7)}));
}

// Participants are inspected, never run: nothing of an effectful call happens.
TEST_P(ProcedureTest, EffectfulParticipantGetsNothingAndRunsNothing) {
    // Some effects are nested in a sum, a product or a list, so looking only at the outermost call
    // would miss them.
    const char* participants[] = {
        "INTERFACE_HELP(display, topic = int)", "x + help(int)", "print(x)", "x*interface(prettyprint = 0)",
        "readlib(`context/init`)()", "plot(x)", "[ContextMenu(x)]",
    };
    // Commands made for one name carry it in a first call, as in ContextDiff(x)([ none, ... ]).
    // The commands are called directly because the menu offers none of them for these
    // participants.
    const char* commands[] = {"ContextFactor", "ContextExpand", "ContextApproximate", "ContextDiff(x)",
                              "ContextPlot", "ContextSolve(x)", "ContextIfactor"};
    for (const char* p : participants) {
        auto menu = run(std::string("print(ContextMenu(") + p + "));");
        // menu_of accepts exactly PRINT and DONE, so a HELP request or a second PRINT caused by
        // the participant fails here.
        const Reply* m = menu_of(menu, p);
        if (m) {
            EXPECT_TRUE(m->menu.empty()) << p;
        }
        for (const char* c : commands) {
            for (const char* tail : {" ]));", " ], \"autoassign\"=false, \"parse\"=true));"}) {
                auto replies = run(std::string("print(") + c + "([ none, " + p + tail);
                // One empty PRINT is the whole answer. Had print(x) been run, its own PRINT would
                // be a further entry.
                EXPECT_EQ(answers(replies), (std::vector<std::string>{"PRINT:"})) << c << " on " << p;
            }
        }
    }
}

// ---- the HELP stream ------------------------------------------------------------------------------------

TEST_P(ProcedureTest, HelpRequestsArriveAsWritten) {
    struct Case {
        const char* statement;
        std::vector<std::string> answers;
    };
    // The order of the rows matters: the last one expects the two folders that the row before it
    // assigned to libname. Quoted topics keep their quotes, and help without an argument asks for
    // the topic help.
    const Case cases[] = {
        {"help(int);", {"HELP:display, topic = int"}},
        {"help();", {"HELP:display, topic = help"}},
        {"help(\"plot3d\");", {"HELP:display, topic = \"plot3d\""}},
        {"INTERFACE_HELP(insert, helpfile = \"hd\", topic = t, text = TEXT(\"a\", \"b\"));",
         {"HELP:insert, helpfile = \"hd\", topic = t, text = TEXT(\"a\",\"b\")"}},
        {"INTERFACE_HELP(delete, helpfile = \"hd\", topic = t);", {"HELP:delete, helpfile = \"hd\", topic = t"}},
        {"libname := \"lib1\", \"lib2\":", {"HELP:setpath, \"lib1\", \"lib2\""}},
        {"readlib(`context/init`)();", {"HELP:setpath, \"lib1\", \"lib2\""}},
    };
    for (const Case& c : cases) {
        auto replies = run(c.statement);
        EXPECT_EQ(answers(replies), c.answers) << c.statement;
        for (const Reply& r : replies) {
            if (r.stream != "HELP") continue;
            EXPECT_EQ(r.helpFault, "") << c.statement;
        }
    }
    // An assignment of something that holds no folders is refused.
    EXPECT_EQ(streams(run("libname := 1/2:")), (std::vector<std::string>{"ERROR", "DONE"}));
}

struct StartCase {
    const char* name;
    // Start-up words for the kernel; an empty list leaves it to find its library by itself.
    std::vector<const char*> words;
    std::string folder;
};

// Does not share ProcedureTest's kernels, because start-up words need a new kernel for each case
// and an earlier libname assignment would hide the folder under test.
class HelpStartTest : public ::testing::TestWithParam<KLVia> {};

TEST_P(HelpStartTest, StartUpStatementSendsTheLibraryFolders) {
    std::string library = build_paths::target_file("platform_kernel");
    // Everything before the last slash, so a library at /a/b/k would give /a/b.
    std::string libraryFolder = library.substr(0, library.find_last_of('/'));
    const StartCase cases[] = {
        {"option_b", {"-b", "/tmp/kelvo-test-lib"}, "/tmp/kelvo-test-lib"},
        {"option_b_attached", {"-b/srv/lib"}, "/srv/lib"},
        {"library_folder", {}, libraryFolder},
    };
    for (const StartCase& c : cases) {
        Kernel k(GetParam(), c.words);
        auto replies = k.run("readlib(`context/init`)();");
        EXPECT_EQ(answers(replies), (std::vector<std::string>{"HELP:setpath, \"" + c.folder + "\""})) << c.name;
        ASSERT_FALSE(replies.empty());
        EXPECT_EQ(replies.back().stream, "DONE");
        EXPECT_EQ(replies[0].helpFault, "") << c.name;
    }
}

// The kernel's figures travel like every other reply: at the period 0 a STATUS of three numbers
// (peak words, words, seconds) comes right before DONE, in process and through kernsrv.
class StatusTest : public ::testing::TestWithParam<KLVia> {};

TEST_P(StatusTest, AStatusComesRightBeforeDoneAtThePeriodZero) {
    ::setenv("KELVO_STATUS_PERIOD", "0", 1);
    std::vector<std::string> seen;
    std::string figures;
    {
        // Created after the variable is set and destroyed before it is unset, so the period holds
        // for the kernel's whole life and does not reach later tests. The strings its callback
        // writes to are declared outside this scope and outlive it.
        KLRealKernel kernel(GetParam());
        // This test expects STATUS among the replies, whereas the exact reply lists of the other
        // tests have no place for it.
        kernel.passStatus = true;
        kernel.onReply = [&](Dag reply) {
            seen.push_back(std::string(dag_text(dag_op(reply, 1))).substr(10));
            if (seen.back() == "STATUS") figures = kl_printed(dag_op(reply, 2));
        };
        kernel.run("1 + 1;");
    }
    ::unsetenv("KELVO_STATUS_PERIOD");
    EXPECT_EQ(seen, (std::vector<std::string>{"RESULT", "STATUS", "DONE"}));
    // Starts below the accepted values, so a figure that was not read cannot pass the checks that
    // follow.
    double peak = -1, words = -1, seconds = -1;
    ASSERT_EQ(std::sscanf(figures.c_str(), "%lf, %lf, %lf", &peak, &words, &seconds), 3) << figures;
    EXPECT_GT(words, 0);
    // The peak covers the present use as well, so it can equal the words in use but not be less.
    EXPECT_GE(peak, words);
    EXPECT_GE(seconds, 0);
}

// A computation that grows without bound ends with an error under the kernel's memory limit
// (-T's second field, in megabytes), in process and through kernsrv; the kernel, its server and
// what the session had assigned stay as they were.
class MemoryLimitTest : public ::testing::TestWithParam<KLVia> {};

TEST_P(MemoryLimitTest, NestedSeqEndsWithAnErrorAndTheSessionLives) {
    // The leading comma leaves the first field of -T empty, which makes 128 the second field.
    Kernel k(GetParam(), {"-T", ",128,512"});
    EXPECT_EQ(streams(k.run("a := 7:")), (std::vector<std::string>{"DONE"}));
    // Asks for 10^7 * 100 = 10^9 elements, more than 128 megabytes even at one byte each.
    auto replies = k.run("L := [seq(seq(i, i=1..10^7), j=1..100)]:");
    ASSERT_EQ(streams(replies), (std::vector<std::string>{"ERROR", "DONE"}));
    // Either refusal counts, as growth may end at the memory limit or at the size of a single
    // object.
    EXPECT_TRUE(replies[0].printed == "`Error, out of memory`" || replies[0].printed == "`Error, object too large`")
        << replies[0].printed;
    replies = k.run("a, L;");
    ASSERT_EQ(streams(replies), (std::vector<std::string>{"RESULT", "DONE"}));
    // L prints as its own name because the failed statement assigned nothing, while a keeps the 7
    // from before the error.
    EXPECT_EQ(replies[0].printed, "7, L");
    replies = k.run("nops([seq(i, i=1..10^5)]);");   // what fits still runs
    ASSERT_EQ(streams(replies), (std::vector<std::string>{"RESULT", "DONE"}));
    EXPECT_EQ(replies[0].printed, "100000");
}

// Each suite runs the same bodies in process and through the server, so an expected reply that
// holds for only one link fails.
INSTANTIATE_TEST_SUITE_P(Links, MemoryLimitTest, ::testing::Values(KLVia::Direct, KLVia::Server), kl_via_name);
INSTANTIATE_TEST_SUITE_P(Links, ProcedureTest, ::testing::Values(KLVia::Direct, KLVia::Server), kl_via_name);
INSTANTIATE_TEST_SUITE_P(Links, StatusTest, ::testing::Values(KLVia::Direct, KLVia::Server), kl_via_name);
INSTANTIATE_TEST_SUITE_P(Links, HelpStartTest, ::testing::Values(KLVia::Direct, KLVia::Server), kl_via_name);

}  // namespace

#endif

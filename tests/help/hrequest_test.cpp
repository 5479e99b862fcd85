// The HELP stream's request check and split: every message for its fault, and what a sound
// request carries.

#include "help/hrequest.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tovu/dag.h"
#include "tovu/storage.h"

namespace {

// SetUp runs before each test of the fixture, but tests can share one process, so the static flag
// lets tovu_start run only on the first call.
void startTovu() {
    static bool started = false;
    if (!started) tovu_start();
    started = true;
}

// Builds an expression sequence. Operands sit in slots 1 and up, so the node is made one longer
// than the item count: three items give length 4 and fill slots 1 to 3, and no items give length
// 1, the empty sequence. The items are stored as passed, null included, which the "null operand"
// row relies on.
Dag seq(std::initializer_list<Dag> items) {
    Dag d = dag_new(items.size() + 1, DAG_EXPSEQ);
    std::size_t i = 1;
    for (Dag item : items) dag_set_op(d, i++, item);
    return d;
}
// Names and strings are different kinds of node, and the tests depend on the choice: a topic may
// be either, but the left side of an equation must be a name, and active accepts the name true
// while refusing the string "true".
Dag nm(const char* text) { return dag_name(text); }
Dag str(const char* text) { return dag_intern(text, DAG_STRING); }
Dag eq(const char* lhs, Dag rhs) { return dag_new2(DAG_EQUATION, nm(lhs), rhs); }
// The arguments are wrapped in a sequence even when there are none, so TEXT() is a call with an
// empty sequence and not a call lacking its operand.
Dag call(const char* f, std::initializer_list<Dag> args) { return dag_new2(DAG_FUNCTION, nm(f), seq(args)); }
Dag list(std::initializer_list<Dag> items) { return dag_new1(DAG_LIST, seq(items)); }

// Nodes are built inside the test bodies, after SetUp has started the library. A table of nodes at
// namespace or static class scope would be built before that, so the rows below are locals of
// their test.
class HelpRequestTest : public ::testing::Test {
protected:
    void SetUp() override { startTovu(); }
};

// help_request_split returns null for a sound request and otherwise the message for the fault, so
// each row pairs one bad request with its exact text. Rows for a single parameter leave other
// requirements unmet as well: the "topic" row for insert-like faults would be incomplete anyway,
// yet the parameter's own message is expected, because parameters are judged before the
// operation's needs.
TEST_F(HelpRequestTest, FaultsGiveTheirMessages) {
    struct Row {
        const char* name;
        Dag request;
        const char* message;
    };
    // The later rows have well-formed parameters and fail on their combination. Display needs a
    // topic or a text; insert needs helpfile and topic, then exactly one of browser and text;
    // delete needs a helpfile, then exactly one of topic and browser. The library parameter is
    // another spelling of helpfile and shares its message.
    const Row rows[] = {
        {"empty", seq({}), "wrong number or type of arguments to help stream"},
        {"operation a number", seq({dag_of_int(3)}), "wrong number or type of arguments to help stream"},
        {"null operand", seq({nullptr}), "wrong number or type of arguments to help stream"},
        {"setpath with a number", seq({nm("setpath"), str("/a"), dag_of_int(1)}), "names expected for setpath"},
        {"not an equation", seq({nm("display"), nm("plot")}), "parameter of form <lhs> = <rhs> expected"},
        {"lhs not a name", seq({nm("display"), dag_new2(DAG_EQUATION, str("topic"), nm("x"))}),
         "parameter of form <lhs> = <rhs> expected"},
        {"topic", seq({nm("display"), eq("topic", dag_of_int(2))}), "name expected for topic"},
        {"browser", seq({nm("insert"), eq("browser", list({}))}), "name expected for browser"},
        {"section", seq({nm("display"), eq("section", dag_of_int(2))}), "name expected for section"},
        {"helpfile", seq({nm("insert"), eq("helpfile", dag_of_int(2))}), "name expected for helpfile"},
        {"library", seq({nm("insert"), eq("library", dag_of_int(2))}), "name expected for helpfile"},
        {"description", seq({nm("insert"), eq("description", dag_of_int(2))}), "name expected for description"},
        {"parent", seq({nm("insert"), eq("parent", dag_of_int(2))}), "parent expected for description"},
        {"active a string", seq({nm("insert"), eq("active", str("true"))}), "true or false expected for active"},
        {"active other name", seq({nm("insert"), eq("active", nm("yes"))}), "true or false expected for active"},
        {"text not a call", seq({nm("display"), eq("text", str("x"))}), "TEXT function expected for text"},
        {"text other call", seq({nm("display"), eq("text", call("TEXTS", {str("x")}))}),
         "TEXT function expected for text"},
        {"text line a number", seq({nm("display"), eq("text", call("TEXT", {dag_of_int(1)}))}),
         "TEXT function expected for text"},
        {"aliases not a list", seq({nm("insert"), eq("aliases", str("a"))}), "list of strings expected for aliases"},
        {"aliases with a number", seq({nm("insert"), eq("aliases", list({str("a"), dag_of_int(1)}))}),
         "list of strings expected for aliases"},
        {"unknown name", seq({nm("display"), eq("colour", str("red"))}), "invalid named parameter"},
        {"display bare", seq({nm("display"), eq("section", nm("usage"))}), "topic or text required for display"},
        {"insert without topic", seq({nm("insert"), eq("helpfile", str("/d")), eq("text", call("TEXT", {str("a")}))}),
         "both the helpfile and the topic must be specified"},
        {"insert without helpfile", seq({nm("insert"), eq("topic", nm("t")), eq("text", call("TEXT", {str("a")}))}),
         "both the helpfile and the topic must be specified"},
        {"insert both", seq({nm("insert"), eq("helpfile", str("/d")), eq("topic", nm("t")), eq("browser", str("A/B")),
                             eq("text", call("TEXT", {str("a")}))}),
         "specify either the browser entry or the text"},
        {"insert neither", seq({nm("insert"), eq("helpfile", str("/d")), eq("topic", nm("t"))}),
         "specify either the browser entry or the text"},
        {"delete without helpfile", seq({nm("delete"), eq("topic", nm("t"))}),
         "specify helpfile and topic or browser entry"},
        {"delete both", seq({nm("delete"), eq("helpfile", str("/d")), eq("topic", nm("t")), eq("browser", str("A"))}),
         "specify either browser entry or topic"},
        {"delete neither", seq({nm("delete"), eq("helpfile", str("/d"))}), "specify either browser entry or topic"},
        {"unknown operation", seq({nm("show"), eq("topic", nm("t"))}), "unknown help operation"},
        // The parameters are checked before the operation is known.
        {"unknown operation, bad parameter", seq({nm("show"), eq("topic", dag_of_int(1))}), "name expected for topic"},
    };
    for (const Row& row : rows) {
        // A new request for each row keeps anything a failed split stored from reaching the next
        // row.
        HelpRequest request;
        const char* message = help_request_split(row.request, request);
        // If a faulty request were accepted, the message would be null; EXPECT_STREQ reports that
        // as a mismatch instead of reading through the pointer.
        EXPECT_STREQ(message, row.message) << row.name;
    }
}

TEST_F(HelpRequestTest, SetpathTakesNamesAndStringsInOrder) {
    HelpRequest request;
    // Both the operation and the directories may be given as a string or a name, and the
    // directories keep the order of the request, here /b before /a.
    ASSERT_EQ(help_request_split(seq({str("setpath"), str("/b"), nm("/a")}), request), nullptr);
    EXPECT_EQ(request.operation, HelpOperation::SetPath);
    EXPECT_EQ(request.directories, (std::vector<std::string>{"/b", "/a"}));
    // The same request object is used again on purpose: the two directories of the first call must
    // be gone afterwards. A setpath without directories is sound and yields an empty list.
    ASSERT_EQ(help_request_split(seq({nm("setpath")}), request), nullptr);
    EXPECT_TRUE(request.directories.empty());
}

TEST_F(HelpRequestTest, InsertCarriesEveryParameter) {
    HelpRequest request;
    // Uses library where other rows use helpfile, and mixes names with strings, so one request
    // covers the alternative spellings of the parameters.
    Dag r = seq({nm("insert"), eq("library", str("/lib")), eq("topic", str("plot [ options ]")),
                 eq("parent", nm("plot [x]")), eq("description", str("Plot options")), eq("active", nm("true")),
                 eq("aliases", list({str("one"), nm("two")})), eq("text", call("TEXT", {str("line 1"), nm("b")}))});
    ASSERT_EQ(help_request_split(r, request), nullptr);
    EXPECT_EQ(request.operation, HelpOperation::Insert);
    EXPECT_EQ(request.helpfile, "/lib");
    // Topic and parent are normalised on the way in: the bracketed part follows a comma and the
    // blanks around it go, so "plot [ options ]" becomes "plot,options" and "plot [x]" becomes
    // "plot,x".
    EXPECT_EQ(request.topic, "plot,options");
    EXPECT_EQ(request.parent, "plot,x");
    EXPECT_EQ(request.description, "Plot options");
    EXPECT_EQ(request.active, 1);
    // Aliases come out in the reverse of the order given: one, two in the request is two, one
    // here.
    EXPECT_EQ(request.aliases, (std::vector<std::string>{"two", "one"}));
    ASSERT_TRUE(request.hasText);
    // The lines of TEXT are turned into a help page, so the text is searched for pieces and not
    // compared whole. Between two lines stand a written backslash and n followed by a real
    // newline, which is what the escaped literal in the next check spells.
    EXPECT_NE(request.text.find("{VERSION"), std::string::npos);
    EXPECT_NE(request.text.find("line 1\\n\nb"), std::string::npos) << request.text;
}

TEST_F(HelpRequestTest, DisplayAndDeleteForms) {
    HelpRequest request;
    ASSERT_EQ(help_request_split(seq({nm("display"), eq("topic", nm("int")), eq("section", nm("usage"))}), request),
              nullptr);
    EXPECT_EQ(request.operation, HelpOperation::Display);
    EXPECT_EQ(request.topic, "int");
    EXPECT_EQ(request.section, "usage");
    EXPECT_FALSE(request.hasText);
    // An empty TEXT() still counts as a text, which satisfies display without a topic. The topic
    // int from the previous call must not survive in the reused request, hence the check that
    // hasTopic is false.
    ASSERT_EQ(help_request_split(seq({nm("display"), eq("text", call("TEXT", {}))}), request), nullptr);
    EXPECT_TRUE(request.hasText);
    EXPECT_FALSE(request.hasTopic);
    ASSERT_EQ(help_request_split(seq({nm("delete"), eq("helpfile", str("/d")), eq("browser", str("A/B"))}), request),
              nullptr);
    EXPECT_EQ(request.operation, HelpOperation::Delete);
    EXPECT_EQ(request.browser, "A/B");
    // No active parameter was given, and the field then reads 0; insert with active = true gave 1.
    EXPECT_EQ(request.active, 0);
}

// A lone operation that is not wrapped in a sequence is a request of one element.
TEST_F(HelpRequestTest, BareOperationIsOneElement) {
    HelpRequest request;
    ASSERT_EQ(help_request_split(nm("setpath"), request), nullptr);
    EXPECT_TRUE(request.directories.empty());
    // A null request is answered with the general message, the same one that an empty sequence
    // gets.
    EXPECT_STREQ(help_request_split(nullptr, request), "wrong number or type of arguments to help stream");
}

}  // namespace

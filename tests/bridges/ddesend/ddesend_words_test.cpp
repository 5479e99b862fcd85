// The word split of the program path.
#include "bridges/ddesend/ddesend_words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/named_rows.h"

namespace {

using kelvo_test::PrintTo;
using Words = std::vector<std::string>;

struct SplitRow {
    const char* name;
    std::string path;
    Words words;
};

std::string longPath() {
    // 259 bytes: a program and one argument that runs to the end of the buffer.
    std::string p = "/opt/kelvo/bin/wkelvo ";
    return p + std::string(259 - p.size(), 'a');
}

class DdeSendSplit : public ::testing::TestWithParam<SplitRow> {};

TEST_P(DdeSendSplit, Words) {
    const SplitRow& row = GetParam();
    EXPECT_EQ(ddesend_split_words(row.path.data(), row.path.size()), row.words);
}

INSTANTIATE_TEST_SUITE_P(Rows, DdeSendSplit,
    ::testing::Values(
        SplitRow {"empty", "", {}},
        SplitRow {"blanks_only", "  \t  ", {}},
        SplitRow {"one_word", "/usr/bin/wkelvo", {"/usr/bin/wkelvo"}},
        SplitRow {"runs_of_blanks_give_no_empty_word", "  a   b\t\tc  ", {"a", "b", "c"}},
        SplitRow {"quoted_word_holds_blanks", "\"/opt/my kelvo/wkelvo\" -nosplash", {"/opt/my kelvo/wkelvo", "-nosplash"}},
        SplitRow {"quote_inside_word", "-f\"a b\"c d", {"-fa bc", "d"}},
        SplitRow {"empty_quotes_give_empty_word", "a \"\" b", {"a", "", "b"}},
        SplitRow {"unclosed_quote_takes_rest", "a \"b  c ", {"a", "b  c "}},
        SplitRow {"backslashes_kept", "C:\\Kelvo\\wkelvo.exe", {"C:\\Kelvo\\wkelvo.exe"}},
        SplitRow {"stops_at_nul", std::string("a b\0c d", 7), {"a", "b"}},
        SplitRow {"path_of_259_bytes_whole", longPath(), {"/opt/kelvo/bin/wkelvo", std::string(259 - 22, 'a')}}),
    [](const auto& info) { return std::string(info.param.name); });

// A buffer without a NUL is read up to its size and no further.
TEST(DdeSendSplitBuffer, ReadsNoFurtherThanSize) {
    const char buffer[] = {'a', ' ', 'b', 'c', 'X', 'Y'};
    EXPECT_EQ(ddesend_split_words(buffer, 4), (Words {"a", "bc"}));
}

}  // namespace

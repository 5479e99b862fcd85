// Tests of the word parser, the word scanner, the words of a help page and query normalisation.

#include "help/hwords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tovu/storage.h"
#include "util/KString.h"

namespace {

// Runs one text through a fresh parser and returns the words in the order delivered. Null tables
// select the built-in stop words and suffixes. The lambda captures nothing so that it can convert
// to a plain function pointer; the vector reaches it through the user pointer instead. The result
// is returned only after wparse_delete, so a last word with no separator behind it is included
// whichever call delivers it.
std::vector<std::string> parse(const std::string& text, const char* const* stops = nullptr,
                               const WParseSuffix* suffixes = nullptr) {
    std::vector<std::string> out;
    WParse* p = wparse_create(stops, suffixes, [](void* u, const char* w) {
        static_cast<std::vector<std::string>*>(u)->push_back(w);
    }, &out);
    wparse_bytes(p, text.data(), text.size());
    wparse_delete(p);
    return out;
}

using Words = std::vector<std::string>;

}  // namespace

// All rows use the built-in tables. A word is folded to lower case, checked against the stop
// words, and only then stripped: "there" is dropped as a stop word, while "theres" is not one and
// loses its "es" to become "ther". Only one suffix rule applies to a word, so "beginnings" ends as
// "beginn" and keeps its doubled n.
TEST(WordParser, FoldingStopWordsAndSuffixes) {
    struct Row {
        const char* name;
        // Accented letters are single Latin-1 bytes. A literal is split after an escape such as
        // \xdf when the next letter is a hex digit, because the compiler would otherwise take that
        // e or a into the escape.
        std::string text;
        // A suffix may have a replacement: "programming" loses "mming" and gets one m back, giving
        // "program", whereas "progressing" loses "ssing" and gets nothing, giving "progre".
        Words expected;
    } rows[] = {
        {"digits separate, single letters stop", "Ab12cd", {"ab", "cd"}},
        {"stop words and ion", "the plot of a function", {"plot", "funct"}},
        {"sharp s, then final e", "Gr\xf6\xdf" "e", {"gross"}},
        {"plural s", "integrals plots", {"integral", "plot"}},
        {"ing with three-letter rule", "plotting spelling running", {"plott", "spell", "runn"}},
        {"four-letter rule before doubled consonants", "beginnings", {"beginn"}},
        {"es and ion", "matrices integration", {"matric", "integrat"}},
        {"too short for any rule", "sets", {"sets"}},
        {"five-letter rule", "programming", {"program"}},
        {"ssing gives empty replacement", "progressing", {"progre"}},
        {"E acute folds, times sign separates", "\xc9t\xe9" "\xd7" "abc", {"ete", "abc"}},
        {"ligature and thorn", "\xc6on \xdeorn", {"aeon", "\xfeorn"}},
        {"stop word tested before stripping", "there theres", {"ther"}},
        {"punctuation only", " ,.;!? 123 ", {}},
        {"or listed twice stays a stop word", "or and", {}},
    };
    for (const Row& r : rows) EXPECT_EQ(parse(r.text), r.expected) << r.name;
}

TEST(WordParser, LongWordsAreCutAt127) {
    // The 73 letters beyond the limit are dropped and do not start a second word, so exactly two
    // words arrive and "next" is parsed normally after the cut.
    Words w = parse(std::string(200, 'q') + " next");
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0], std::string(127, 'q'));
    EXPECT_EQ(w[1], "next");
    // Folding to two characters at the limit does not overrun it: 127 s, then the final s
    // is stripped by the one-character rule.
    Words s = parse(std::string(300, '\xdf'));
    // The 300 bytes would fold to 600 letters, yet a single word is reported.
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0], std::string(126, 's'));
}

TEST(WordParser, EmptyTablesAndCustomTables) {
    // A table holding just its terminator means no entries, unlike a null pointer, which selects
    // the defaults. With both tables empty even "the" and the single letter "a" come through, and
    // "plots" keeps its s.
    static const char* const none[] = {nullptr};
    static const WParseSuffix noSuffix[] = {{nullptr, nullptr}};
    EXPECT_EQ(parse("the plots a", none, noSuffix), (Words{"the", "plots", "a"}));
    static const char* const stops[] = {"plot", nullptr};
    // The rule turns "fizzbuzz" into "fizzbuz", but "buzz" stays whole because too little of the
    // word would remain in front of the suffix.
    static const WParseSuffix rules[] = {{"zz", "z"}, {nullptr, nullptr}};
    EXPECT_EQ(parse("plot buzz fizzbuzz", stops, rules), (Words{"buzz", "fizzbuz"}));
}

// A null replacement simply cuts the suffix, so "abcdefal" gives "abcdef". For the repeated
// entries the result shows which one was used: "fizzbuz" and "plotterx" come from the first, where
// the second would give "fizzbuq" and "plottery".
TEST(WordParser, LargeAndRepeatedTablesAndLongStopWords) {
    // Fourteen two-letter suffixes (more than are compared one by one), the wanted one last; a
    // suffix given twice keeps its first replacement, whether the length has few suffixes
    // ("s") or many ("zz"); a stop word longer than the defaults is still a stop word.
    static const WParseSuffix many[] = {
        {"aa", nullptr}, {"ab", nullptr}, {"ac", nullptr}, {"ad", nullptr}, {"ae", nullptr},
        {"af", nullptr}, {"ag", nullptr}, {"ah", nullptr}, {"ai", nullptr}, {"aj", nullptr},
        {"ak", nullptr}, {"al", nullptr}, {"zz", "z"},     {"zz", "q"},     {"s", "x"},
        {"s", "y"},      {nullptr, nullptr}};
    // "mathematics" also ends in s, so if it were not recognised as a stop word it would appear as
    // "mathematicx". "mathematic" must be kept, which shows that a stop word has to match in full.
    static const char* const stops[] = {"mathematics", "to", nullptr};
    struct Row {
        const char* name;
        const char* text;
        Words expected;
    } rows[] = {
        {"suffix found among many of its length", "fizzbuzz", {"fizzbuz"}},
        {"other suffixes of that length", "abcdefal abcdefag", {"abcdef", "abcdef"}},
        {"no suffix of that length", "abcdefgx", {"abcdefgx"}},
        {"first of a repeated short suffix", "plotters", {"plotterx"}},
        {"long stop word, one letter shorter kept", "mathematics mathematic to", {"mathematic"}},
    };
    for (const Row& r : rows) EXPECT_EQ(parse(r.text, stops, many), r.expected) << r.name;
}

TEST(WordScanner, ThousandsOfWordsKeepTheirCountsAndOrder) {
    // Enough distinct words to grow the scanner's table several times, each seen 1 to 4 times,
    // the repeats spread over later texts.
    OwnedArea owned(0, "scan-many");
    // The flag 1 turns off stop words and suffixes; otherwise generated words ending in a listed
    // suffix would be changed and could fall together.
    WordScanner* s = wordscanner_create(owned.get(), 1);
    // Writes i in base 26, lowest digit first, after a leading w: 0 gives "w", 26 gives "wab", 27
    // gives "wbb". The last digit written is never zero, so no two numbers share a word.
    auto wordOf = [](int i) {
        std::string w = "w";
        for (int n = i; n > 0; n /= 26) w += char('a' + n % 26);
        return w;
    };
    constexpr int kWords = 5000;
    // Word i is put into rounds 0 to i % 4, which makes its count i % 4 + 1: word 7 is seen four
    // times, word 8 once. Round 0 holds all the words in ascending order, so the order of first
    // appearance is the order of i.
    for (int round = 0; round < 4; ++round) {
        std::string text;
        for (int i = 0; i < kWords; ++i)
            if (round <= i % 4) text += wordOf(i) + " ";
        wordscanner_add_text(s, text.c_str());
    }
    int i = 0;
    for (HWord* w = wordscanner_finish(s); w; w = w->next, ++i) {
        // Stops the walk if the list is longer than expected, even if it never ends; the check
        // after the loop catches one that is too short.
        ASSERT_LT(i, kWords);
        EXPECT_EQ(w->word, wordOf(i));
        EXPECT_EQ(w->count, i % 4 + 1) << w->word;
    }
    EXPECT_EQ(i, kWords);
}

TEST(WordScanner, CountsInOrderOfFirstAppearance) {
    OwnedArea owned(0, "scan-test");
    StorageArea* area = owned.get();
    // With flag 0 the words are stopped and stripped before they are counted. "plots" and "plot"
    // therefore meet in one entry with count 2, "and" vanishes, and "plotting" becomes "plott", an
    // entry of its own. Counting continues across calls, so the second text adds to the same list.
    WordScanner* s = wordscanner_create(area, 0);
    wordscanner_add_text(s, "plots and plotting; plot");
    wordscanner_add_text(s, "matrices");
    HWord* list = wordscanner_finish(s);
    std::vector<std::pair<std::string, int>> got;
    for (HWord* w = list; w; w = w->next) got.emplace_back(w->word, w->count);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{"plot", 2}, {"plott", 1}, {"matric", 1}}));

    WordScanner* a = wordscanner_create(area, 1);   // aliases: nothing stopped or stripped
    wordscanner_add_text(a, "the plots");
    HWord* al = wordscanner_finish(a);
    ASSERT_NE(al, nullptr);
    EXPECT_STREQ(al->word, "the");
    ASSERT_NE(al->next, nullptr);
    EXPECT_STREQ(al->next->word, "plots");
}

// Only text inside double quotes is parsed, so page keywords such as PARA never become words. An
// escaped quote does not end its string, which is why "plots" in the second row is still found. A
// string that is never closed contributes nothing, but the words of strings closed before it are
// kept.
TEST(PageWords, QuotedStringsOnly) {
    struct Row {
        const char* name;
        std::string page;
        Words expected;
    } rows[] = {
        {"strings of a page", "{PARA 0 \"\" {TEXT 1 \"integrals\"} {TEXT 2 \"matrix \\\"plots\\\"\"}}",
         {"integral", "matrix", "plot"}},
        {"unclosed quote ends the scan", "{TEXT \"first\"} \"never closed words", {"first"}},
        {"backslash at the very end", "\"abcde\\", {}},
        {"section start skips its first character", "{SECT 0 \"heading\"}", {"head"}},
        {"no strings", "{PARA 0 0}", {}},
    };
    for (const Row& r : rows) {
        OwnedArea owned(0, "page-test");
        StorageArea* area = owned.get();
        Words got;
        for (HWord* w = hdb_page_words(area, r.page.data(), r.page.size()); w; w = w->next) got.push_back(w->word);
        EXPECT_EQ(got, r.expected) << r.name;
    }
}

// The number of leading question marks selects the section: one gives none, two give usage, three
// give examples. Two marks with nothing behind them are instead a query for the topic "?" without
// a section. Operators map to the topic that covers them, and brackets or slashes become commas,
// as in "linalg/det" to "linalg,det". A final semicolon is dropped after a topic but kept when it
// is the whole query.
TEST(QueryNormalise, TopicsAndSections) {
    struct Row {
        const char* name;
        const char* query;
        const char* topic;
        const char* section;
    } rows[] = {
        {"plain", "?int", "int", nullptr},
        {"usage", "??int", "int", "usage"},
        {"examples", "???int", "int", "examples"},
        {"brackets", "?int[plot]", "int,plot", nullptr},
        {"assignment", "?:=", "assignment", nullptr},
        {"dots removed", "?a.b", "ab", nullptr},
        {"blanks and final semicolon", "? int ;", "int", nullptr},
        {"semicolon topic", "?;", ";", nullptr},
        {"colon topic", "?:", ";", nullptr},
        {"double colon", "?::", "procedure,paramtype", nullptr},
        {"back quote alone", "?`", "symbol", nullptr},
        {"back quotes removed", "?`int`", "int", nullptr},
        {"help", "?", "help", nullptr},
        {"quote", "?'", "uneval", nullptr},
        {"double quote", "?\"", "string", nullptr},
        {"comma", "?,", "comma", nullptr},
        {"percent", "?%", "ditto", nullptr},
        {"dollar", "?$", "dollar", nullptr},
        {"power", "?**", "arithop", nullptr},
        {"caret", "?^", "arithop", nullptr},
        {"slashes", "?linalg/det", "linalg,det", nullptr},
        {"apostrophe removed", "?it's", "its", nullptr},
        {"two marks alone", "??", "?", nullptr},
    };
    for (const Row& r : rows) {
        // Starts as neither null nor a real section, so rows without a section pass only if the
        // function itself writes null.
        const char* section = "unset";
        const char* topic = help_query_normalise(r.query, &section);
        EXPECT_STREQ(topic, r.topic) << r.name;
        if (r.section) EXPECT_STREQ(section, r.section) << r.name;
        else EXPECT_EQ(section, nullptr) << r.name;
    }
}

// The tag is the entry's place in the original list. Entries 0 and 2 both score 5 and must stay in
// that order behind 9 and 7, giving 1, 3, 0, 2.
TEST(ScoreSort, GreatestFirstAndStable) {
    struct R {
        int score;
        R* next;
        int tag;
    } r[4] = {{5, &r[1], 0}, {9, &r[2], 1}, {5, &r[3], 2}, {7, nullptr, 3}};
    // Sorting relinks the entries, so the walk has to start from the returned head; r[0] is now
    // third.
    R* head = help_sort_by_score(&r[0]);
    std::vector<int> tags;
    for (R* p = head; p; p = p->next) tags.push_back(p->tag);
    EXPECT_EQ(tags, (std::vector<int>{1, 3, 0, 2}));
}

// ---- the word at the cursor ----------------------------------------------------------------

TEST(WordAtCursor, Cases) {
    const std::string forty(40, 'q');
    struct Row {
        const char* name;
        std::string text;
        // Any value is accepted: 99 in "plot" acts as the end of the text and -4 as its start.
        int offset;
        // When false, the whole word around the offset is taken, or the one ending just before it.
        // When true, the word begins at the offset itself: 2 in "abcdef" gives "cdef", and 3 in
        // "abc" gives nothing.
        bool atWordStart;
        const char* word;
    };
    // A blank directly after a word still yields that word, but at offset 4 of "abc  def" the
    // character before is a blank too and the result is empty. Operators count as words, and ":="
    // is found whole from its second character.
    const Row rows[] = {
        {"on the blank after a word", "abc def", 3, false, "abc"},
        {"on a letter", "abc def", 5, false, "def"},
        {"plus alone", "abc+def", 3, false, "+"},
        {"at the end", "abc+def", 7, false, "def"},
        {"assignment", "a:=b", 2, false, ":="},
        {"two blanks", "abc  def", 4, false, ""},
        {"long run cut", forty, 20, false, "qqqqqqqqqqqqqqqqqqqqqqqqqqqqqqqq"},
        {"at word start", "abc def", 4, false, "def"},
        {"flag: from the offset on", "abcdef", 2, true, "cdef"},
        {"digits and underscores", "x := my_var2 + 1", 8, false, "my_var2"},
        {"empty text", "", 0, false, ""},
        {"start of text", "plot(x)", 0, false, "plot"},
        {"offset past the end", "plot", 99, false, "plot"},
        {"negative offset", "plot", -4, false, "plot"},
        {"flag at the end", "abc", 3, true, ""},
    };
    for (const Row& row : rows) {
        // The old content makes the empty-result rows meaningful: the function must clear the
        // string, not just leave it alone.
        KString out("stale");
        // A copy of just the text's bytes, so that AddressSanitizer sees any read before it.
        std::vector<char> text(row.text.begin(), row.text.end());
        // The terminator is added by hand because only the text's own bytes were copied. For the
        // empty text it is also the sole element, which gives data() something valid to point to.
        text.push_back('\0');
        wordAtCursor(text.data(), row.offset, row.atWordStart, out);
        EXPECT_STREQ(out.text(), row.word) << row.name;
    }
}

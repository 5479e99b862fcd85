// Tests of the worksheet record reader and writer: escaping, wrapping, numbers, tokens,
// records, expressions, blobs, sinks and their faults.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <fstream>
#include <random>
#include <sstream>

#include "tests/document/document_env.h"
#include "tests/support/build_paths.h"
#include "tovu/dag.h"
#include "tovu/encode.h"
#include "tests/support/named_rows.h"

namespace {

// Runs the given writes on a writer with no file open and returns the text collected in its
// buffer.
std::string written(const std::function<void(KWorksheetWriter&)>& write) {
    KWorksheetWriter w;
    write(w);
    return w.getBuffer();
}

// Reads one quoted string from the text. With keepCr false, a carriage return comes back as a line
// feed, so tests that compare exact bytes pass true.
std::string readBackString(const std::string& text, bool keepCr) {
    TextReader t(text);
    std::string s;
    t.reader.readString(s, keepCr);
    return s;
}

// ---- escaping --------------------------------------------------------------------------------

using kelvo_test::PrintTo;

// The expected text includes the quotes and the blank that the writer puts after each field.
struct EscapeCase {
    const char* name;
    std::string input;
    std::string expected;
};

class EscapeTest : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTest, WritesEscapesAndReadsBack) {
    const EscapeCase& c = GetParam();
    std::string out = written([&](KWorksheetWriter& w) { w.writeQuotedString(c.input); });
    EXPECT_EQ(c.expected, out) << c.name;
    EXPECT_EQ(c.input, readBackString(out, true)) << c.name;
}

// A line feed is written as \n; other bytes outside printable ASCII become three octal digits, for
// example 233 = 3 * 64 + 5 * 8 + 1, so \351. Braces are escaped too, since skipRecord counts the
// bare ones. The NUL case passes its length because a plain literal would end at the NUL.
INSTANTIATE_TEST_SUITE_P(
    Strings, EscapeTest,
    ::testing::Values(
        EscapeCase{"every_escape", std::string("a{b}\"c\\\n\t"), "\"a\\{b\\}\\\"c\\\\\\n\\011\" "},
        EscapeCase{"carriage_return", "x\ry", "\"x\\015y\" "},
        EscapeCase{"byte_233", std::string(1, char(233)), "\"\\351\" "},
        EscapeCase{"byte_200", std::string(1, char(200)), "\"\\310\" "},
        EscapeCase{"byte_255", std::string(1, char(255)), "\"\\377\" "},
        EscapeCase{"nul_byte", std::string("a\0b", 3), "\"a\\000b\" "},
        EscapeCase{"empty", "", "\"\" "},
        EscapeCase{"plain", "Hello, world!", "\"Hello, world!\" "}),
    [](const auto& info) { return std::string(info.param.name); });

// A null pointer still produces a field, so the fields after it keep their places when the record
// is read.
TEST(WorksheetStrings, NullTextWritesEmptyString) {
    EXPECT_EQ("\"\" ", written([](KWorksheetWriter& w) { w.writeQuotedCStr(nullptr); }));
}

TEST(WorksheetStrings, CarriageReturnReadsAsLineFeedUnlessKept) {
    EXPECT_EQ("x\ny", readBackString("\"x\\015y\"", false));
    EXPECT_EQ("x\ry", readBackString("\"x\\015y\"", true));
}

// The string is read with keepCr set, as byte 13 would otherwise come back as 10 and the
// comparison would fail.
TEST(WorksheetStrings, EveryByteRoundTrips) {
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(char(b));
    std::string out = written([&](KWorksheetWriter& w) { w.writeQuotedString(all); });
    EXPECT_EQ(all, readBackString(out, true));
    // Only printable ASCII and line breaks reach the text.
    for (char c : out) EXPECT_TRUE(c == '\n' || (c >= 32 && c < 127)) << int(c);
}

// A string as the writer broke it before text strings stayed whole: a line feed after every
// `width` characters, "\\+" first where the last character was a blank.
std::string brokenAsBefore(const std::string& oneLine, std::size_t width) {
    // The column counts characters of the input only, not the marks. With width 3, "ab cd" becomes
    // "ab \+", a line feed and "cd". The break is made only when another character follows, so the
    // text never ends in one, and out is not empty when its last character is looked at, provided
    // that width is at least 1.
    std::string out;
    std::size_t column = 0;
    for (char c : oneLine) {
        if (column == width) {
            if (out.back() == ' ') out += "\\+";
            out += '\n';
            column = 0;
        }
        out += c;
        ++column;
    }
    return out;
}

TEST(WorksheetStrings, LongTextStringsStayOnOneLineAndBrokenOnesReadBack) {
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(7);
    const std::string pieces[] = {"word ", "x", " ", "\\", "{", "\n", "\t", "longerword"};
    // The texts grow from at least 200 to at least 903 characters. Width 1 also breaks between a
    // backslash and the character it escapes, so the reader has to join an escape across a line
    // feed.
    for (int round = 0; round < 20; ++round) {
        std::string text;
        while (text.size() < 200 + size_t(round) * 37) text += pieces[random() % 8];
        std::string out = written([&](KWorksheetWriter& w) { w.writeQuotedString(text); });
        EXPECT_EQ(out.find('\n'), std::string::npos) << out;
        EXPECT_EQ(text, readBackString(out, true));
        // Files written before hold the same string broken over lines; it reads the same.
        for (std::size_t width : {1u, 7u, 70u}) EXPECT_EQ(text, readBackString(brokenAsBefore(out, width), true));
    }
}

// A string longer than the reader's chunks, read from a stream: its plain stretches are taken
// whole, and escapes, dropped bytes (newlines, tabs, other controls) and the closing quote may
// fall on either side of a chunk's end.  Each case reads as the text it encodes, and the field
// after it reads too.
TEST(WorksheetStrings, AStringLongerThanAChunkReadsWholeFromAStream) {
    std::mt19937 random(11);
    // The entries of pieces and decoded match by index, so both arrays must change together. Octal
    // 101 is 65, the letter A; the continuation mark and the bare line feed, tab and control byte
    // decode to nothing.
    const std::string pieces[] = {"plain words ", "\\{", "\\}", "\\\"", "\\\\", "\\n", "\\101", "\\+\n", "\n",
                                  "\t", "\x01", "x"};
    const std::string decoded[] = {"plain words ", "{", "}", "\"", "\\", "\n", "A", "", "", "", "", "x"};
    for (int round = 0; round < 8; ++round) {
        std::string quoted = "\"", text;
        // Rounds 0..3 end the string just around a chunk's end; the others run past it.
        const std::size_t target =
            round < 4 ? (std::size_t(1) << 16) - 3 + std::size_t(round) : 150000 + std::size_t(round) * 977;
        while (quoted.size() < target) {
            const std::size_t k = random() % 12;
            quoted += pieces[k];
            text += decoded[k];
        }
        // The number after the string shows that the reader stopped right behind the closing quote
        // and not somewhere else in the chunk.
        std::istringstream in(quoted + "\" 42 ");
        KWorksheetReader reader;
        ASSERT_TRUE(reader.openStream(in));
        std::string s;
        reader.readString(s, false);
        int after = 0;
        reader.readInt(after);
        EXPECT_EQ(text, s) << "round " << round;
        EXPECT_EQ(42, after) << "round " << round;
    }
}

TEST(WorksheetStrings, ATextStringIsNotBrokenAfterOtherFieldsEither) {
    std::string text;
    // 70 times 3 gives 210 characters, which together with the 60 already on the line is far past
    // column 70.
    for (int i = 0; i < 70; ++i) text += "ab ";
    std::string out = written([&](KWorksheetWriter& w) {
        w.writeRaw(std::string(60, 'x'));
        w.writeQuotedString(text);
        w.writeInt(5);
    });
    // The string ends on the line it starts on; the field after it goes to the next line.
    const std::string quoted = "\"" + text + "\" ";
    EXPECT_EQ(std::string(60, 'x') + quoted + "\n5 ", out);
    // A file written before: the string broken with continuation marks after its blanks.
    const std::string old = brokenAsBefore(quoted, 70);
    // Without a mark in the text the read below would prove nothing. There is one at the first
    // break: the quote and 23 times "ab " fill 70 characters, the last of them a blank.
    ASSERT_NE(std::string::npos, old.find(" \\+\n"));
    EXPECT_EQ(text, readBackString(old, false));
}

// Text that does not begin with a quote is refused, even if one comes later, and so is empty
// input. Code 2 is the syntax error throughout these tests.
TEST(WorksheetStrings, MissingQuoteIsSyntaxError) {
    TextReader t("abc\"");
    std::string s;
    EXPECT_EQ(2, worksheetErrorOf([&] { t.reader.readString(s, false); }));
    TextReader empty("");
    EXPECT_EQ(2, worksheetErrorOf([&] { empty.reader.readString(s, false); }));
}

// Only the opening quote is required: a string cut off by the end of the input is returned as far
// as it goes.
TEST(WorksheetStrings, EndOfInputEndsString) {
    EXPECT_EQ("abc", readBackString("\"abc", false));
}

TEST(WorksheetStrings, BufferKeepsBoundAndConsumesRest) {
    TextReader t("\"abcdefghij\" 7");
    // Five bytes hold four characters and the terminator. The reader still consumes "efghij" and
    // the closing quote; otherwise the next readInt would start inside the string.
    char buffer[5];
    t.reader.readStringBuffer(buffer, sizeof buffer, false);
    EXPECT_STREQ("abcd", buffer);
    int v = 0;
    t.reader.readInt(v);
    EXPECT_EQ(7, v);
}

// ---- wrapping of pieces -------------------------------------------------------------------------

TEST(WorksheetWrapping, PieceThatWouldPassColumnSeventyStartsNewLine) {
    // "123 " is four characters and 68 + 4 = 72 passes 70, so the line feed goes before the whole
    // piece and the number is not split. After the explicit line feed the column starts again.
    std::string out = written([](KWorksheetWriter& w) {
        w.writeRaw(std::string(68, 'x'));
        w.writeInt(123);
        w.writeRaw("}\n").writeRaw("{A ");
    });
    EXPECT_EQ(std::string(68, 'x') + "\n123 }\n{A ", out);
}

// An empty piece adds no byte and no line break, and the column stays where it was.
TEST(WorksheetWrapping, EmptyPieceChangesNothing) {
    KWorksheetWriter w;
    w.writeRaw("abc").writeRaw("", 0);
    EXPECT_EQ(3u, w.bytesWritten());
    EXPECT_EQ(3, w.column());
    EXPECT_EQ("abc", w.getBuffer());
}

// ---- numbers ------------------------------------------------------------------------------------

TEST(WorksheetNumbers, IntegersAtTheirLimitsRoundTrip) {
    const int ints[] = {0, -1, 1, INT_MAX, INT_MIN, 32767, -32768};
    // The last value does not fit in 32 bits, so this table needs a 64-bit long.
    const long longs[] = {0L, LONG_MAX, LONG_MIN, -123456789012L};
    std::string out = written([&](KWorksheetWriter& w) {
        for (int v : ints) w.writeInt(v);
        for (long v : longs) w.writeLong(v);
    });
    TextReader t(out);
    for (int v : ints) {
        // 7 is in neither table, so a read that leaves its argument untouched cannot pass.
        int got = 7;
        t.reader.readInt(got);
        EXPECT_EQ(v, got);
    }
    for (long v : longs) {
        long got = 7;
        t.reader.readLong(got);
        EXPECT_EQ(v, got);
    }
}

// back is kept apart from value because some numbers do not survive: 1e-9 has no digit within the
// six decimals and returns as 0, and infinity returns as DBL_MAX.
struct DoubleCase {
    const char* name;
    double value;
    const char* text;   // expected written form, null to skip the check
    double back;
};

class DoubleTest : public ::testing::TestWithParam<DoubleCase> {};

TEST_P(DoubleTest, WritesFixedFormAndReadsBack) {
    const DoubleCase& c = GetParam();
    std::string out = written([&](KWorksheetWriter& w) { w.writeDouble(c.value); });
    if (c.text) {
        EXPECT_EQ(c.text, out) << c.name;
    }
    TextReader t(out);
    double got = 42;
    t.reader.readDouble(got);
    EXPECT_EQ(c.back, got) << c.name;
}

// The extremes have no expected text, as DBL_MAX has 309 digits before its point in fixed form.
// They are checked by reading them back, which must give exactly the same double.
INSTANTIATE_TEST_SUITE_P(
    Doubles, DoubleTest,
    ::testing::Values(DoubleCase{"three_and_half", 3.5, "3.500000 ", 3.5},
                      DoubleCase{"minus_half", -0.5, "-0.500000 ", -0.5},
                      DoubleCase{"tiny_is_zero", 1e-9, "0.000000 ", 0.0},
                      DoubleCase{"largest", DBL_MAX, nullptr, DBL_MAX},
                      DoubleCase{"most_negative", -DBL_MAX, nullptr, -DBL_MAX},
                      DoubleCase{"nan_is_zero", NAN, "0.000000 ", 0.0},
                      DoubleCase{"infinity_is_largest", INFINITY, nullptr, DBL_MAX}),
    [](const auto& info) { return std::string(info.param.name); });

// expectedCode 0 means that the read succeeds. The value is checked after a fault as well.
struct IntReadCase {
    const char* name;
    const char* input;
    int expectedCode;
    int value;
    int nextChar;   // -1 when not checked
};

class IntReadTest : public ::testing::TestWithParam<IntReadCase> {};

TEST_P(IntReadTest, ReadsOrRefuses) {
    const IntReadCase& c = GetParam();
    TextReader t(c.input);
    // 99 is no row's expected value, so the refused reads must have set the result to 0
    // themselves.
    int v = 99;
    EXPECT_EQ(c.expectedCode, worksheetErrorOf([&] { t.reader.readInt(v); })) << c.name;
    EXPECT_EQ(c.value, v) << c.name;
    if (c.nextChar >= 0) {
        char next = 0;
        ASSERT_TRUE(t.reader.readChar(next, true)) << c.name;
        EXPECT_EQ(c.nextChar, next) << c.name;
    }
}

// The character that ends a number stays unread, so "-12}" leaves the brace for the record's end.
// A minus without digits counts as 0 and is no fault, and 20 digits saturate at the limits of int.
INSTANTIATE_TEST_SUITE_P(
    Ints, IntReadTest,
    ::testing::Values(IntReadCase{"before_brace", "-12}", 0, -12, '}'},
                      IntReadCase{"brace_alone", "}", 2, 0, '}'},
                      IntReadCase{"leading_blanks_and_lines", " \n 45 x", 0, 45, ' '},
                      IntReadCase{"minus_alone", "- 5", 0, 0, ' '},
                      IntReadCase{"saturates_high", "99999999999999999999 ", 0, INT_MAX, ' '},
                      IntReadCase{"saturates_low", "-99999999999999999999 ", 0, INT_MIN, ' '},
                      IntReadCase{"end_of_input", "", 2, 0, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Saturation has its bounds: 5000 digits are an error and not INT_MAX. The reader still consumes
// all of them, so the next read finds 12 and not the remaining digits. A refused double is set to
// 0, which is why d starts at 1.
TEST(WorksheetNumbers, OverlongNumberIsRefusedAndConsumedWhole) {
    std::string text = std::string(5000, '7') + " 12";
    TextReader t(text);
    int v = 0;
    EXPECT_EQ(2, worksheetErrorOf([&] { t.reader.readInt(v); }));
    t.reader.readInt(v);
    EXPECT_EQ(12, v);
    double d = 1;
    TextReader t2(std::string(500, '1') + ".5 3.25");
    EXPECT_EQ(2, worksheetErrorOf([&] { t2.reader.readDouble(d); }));
    EXPECT_EQ(0, d);
    t2.reader.readDouble(d);
    EXPECT_EQ(3.25, d);
}

// ---- tokens and records -----------------------------------------------------------------------

TEST(WorksheetRecords, ReadNameKeepsBoundAndConsumesWholeToken) {
    TextReader t("{SPREADSHEET 1 }");
    char name[8];
    // The result is the length of the token, not of what was stored: "{SPREADSHEET" has 12
    // characters, of which 7 and the terminator fit. A result of at least the buffer size
    // therefore means the name was cut.
    EXPECT_EQ(12u, t.reader.readName(name, sizeof name));
    EXPECT_STREQ("{SPREAD", name);
    int v = 0;
    t.reader.readInt(v);
    EXPECT_EQ(1, v);
    EXPECT_TRUE(t.reader.atRecordEnd());
}

// A closing brace belongs to the token and ends it, so the next record may follow without a blank.
TEST(WorksheetRecords, TokenEndsAfterClosingBrace) {
    TextReader t("{A}{B 1}");
    std::string token;
    t.reader.readToken(token);
    EXPECT_EQ("{A}", token);
    t.reader.readToken(token);
    EXPECT_EQ("{B", token);
}

TEST(WorksheetRecords, AtRecordEndAfterStringWithoutBlank) {
    TextReader t("{VERSION 2 2 \"User Help Text\" \"2.2\"}");
    std::string token, s;
    int a = 0, b = 0;
    t.reader.readToken(token);
    EXPECT_EQ("{VERSION", token);
    t.reader.readInt(a);
    t.reader.readInt(b);
    // Asking for the record's end between fields must not use up any of the next field; the string
    // after it still reads whole.
    EXPECT_FALSE(t.reader.atRecordEnd());
    t.reader.readString(s, false);
    EXPECT_EQ("User Help Text", s);
    t.reader.readString(s, false);
    EXPECT_EQ("2.2", s);
    EXPECT_TRUE(t.reader.atRecordEnd());
}

TEST(WorksheetRecords, SkipRecordCountsOnlyUnescapedBraces) {
    // The escaped brace in the string is not counted. The doubled backslash is a complete escape,
    // so the quote after it does close the string. {Y raises the depth, its brace lowers it again,
    // and the last brace ends {X.
    TextReader t("{X 1 \"a\\}b\\\\\" {Y 5 } } rest");
    std::string token;
    t.reader.readToken(token);
    t.reader.skipRecord();
    t.reader.readToken(token);
    EXPECT_EQ("rest", token);
}

// None of the three records is closed. The skip returns at the end of the input, and atRecordEnd
// is true there too, so a loop that reads fields until the record's end finishes.
TEST(WorksheetRecords, SkipRecordStopsAtEndOfInput) {
    TextReader t("{X {Y {Z");
    std::string token;
    t.reader.readToken(token);
    t.reader.skipRecord();
    EXPECT_TRUE(t.reader.atEnd());
    EXPECT_TRUE(t.reader.atRecordEnd());
}

// The brace is left unread because readToken returns it as the first character of the record's
// name.
TEST(WorksheetRecords, SeekRecordStartLeavesBraceNext) {
    TextReader t("junk\n more {REC 1}");
    t.reader.seekRecordStart();
    std::string token;
    t.reader.readToken(token);
    EXPECT_EQ("{REC", token);
}

TEST(WorksheetRecords, ControlBytesAndCarriageReturnsAreSkipped) {
    // Tabs and other controls are dropped, not taken as white space: "1\t2" is 12.
    TextReader t("{A\r\n1\t2\x01 3 }");
    std::string token;
    t.reader.readToken(token);
    EXPECT_EQ("{A", token);
    int a = 0, b = 0;
    t.reader.readInt(a);
    t.reader.readInt(b);
    EXPECT_EQ(12, a);
    EXPECT_EQ(3, b);
    EXPECT_TRUE(t.reader.atRecordEnd());
}

// ---- expressions --------------------------------------------------------------------------------

// Expression reads release the default area, so expected DAGs live in an area of their own.
TEST(WorksheetExpressions, RoundTripThroughQuotedEncoding) {
    OwnedArea area(0, "expected");
    std::vector<Dag> expressions;
    {
        // The push lasts only for this block, so the reads below do not allocate in the area that
        // holds the expected values.
        StoragePush push(area.get());
        expressions.push_back(dag_integer_from_text("-98765432109876543210"));
        expressions.push_back(dag_new2(DAG_EXPSEQ, dag_name("a b{c}"), dag_of_int(0)));
        Dag x = dag_name("x");
        Dag big = dag_integer_from_text(std::string(300, '9'));
        // The length of 41 includes the header word, so the operands are 1 to 40, x at odd places
        // and the 300-digit number at even ones. The finished sum is then used twice in one
        // sequence, which makes it a shared node.
        Dag sum = dag_new(41, DAG_SUM);
        for (std::size_t i = 1; i < 41; ++i) dag_set_op(sum, i, i % 2 ? x : big);
        expressions.push_back(dag_new1(DAG_LIST, dag_new2(DAG_EXPSEQ, sum, sum)));
    }
    for (Dag e : expressions) {
        std::string out = written([&](KWorksheetWriter& w) { w.writeExpression(e).writeInt(3); });
        TextReader t(out);
        Dag back = nullptr;
        t.reader.readExpression(back);
        ASSERT_NE(nullptr, back) << out;
        EXPECT_TRUE(dag_equal(e, back)) << out;
        int v = 0;
        t.reader.readInt(v);
        EXPECT_EQ(3, v);
    }
}

TEST(WorksheetExpressions, DirectModeReadsUnquotedEncoding) {
    OwnedArea area(0, "expected");
    storage_push_area(area.get());
    Dag e = dag_integer_from_text("12345678901234567890");
    storage_pop_area();
    std::string text = dag_to_text(e) + " 5";
    TextReader t(text);
    Dag back = nullptr;
    // Mode 1 takes the encoding as it stands, without quotes. Mode 0 is the oldest form and mode 2
    // requires quotes.
    t.reader.readExpressionMode(back, 1);
    ASSERT_NE(nullptr, back);
    EXPECT_TRUE(dag_equal(e, back));
}

// Unlike readString, which accepts the end of the input as the end of a string, the quoted mode
// also refuses a complete encoding whose closing quote is missing.
TEST(WorksheetExpressions, FaultsAreSyntaxErrors) {
    struct Row {
        const char* name;
        std::string input;
    };
    const Row rows[] = {
        {"no_quote_at_all", "abc"},
        {"encoding_without_quotes", dag_to_text(dag_of_int(5))},
        {"truncated_encoding", "\"6"},
        {"unknown_type", "\"\x7f\" "},
        {"missing_closing_quote", "\"" + dag_to_text(dag_of_int(5))},
        {"empty_quotes", "\"\" "},
    };
    for (const Row& r : rows) {
        TextReader t(r.input);
        Dag back = nullptr;
        EXPECT_EQ(2, worksheetErrorOf([&] { t.reader.readExpressionMode(back, 2); })) << r.name;
    }
}

// ---- blobs --------------------------------------------------------------------------------------

TEST(WorksheetBlobs, RoundTripEveryByte) {
    std::string bytes;
    std::mt19937 random(3);
    // The first 256 bytes hold each value once. The other 2744 are drawn from 0 to 6, so the blob
    // has many zeros and short repeats.
    for (int i = 0; i < 3000; ++i) bytes.push_back(char(i < 256 ? i : int(random() % 7)));
    std::string out = written([&](KWorksheetWriter& w) { w.writeBlob(bytes).writeInt(9); });
    EXPECT_EQ(0u, out.find("1 \""));
    TextReader t(out);
    std::string back;
    t.reader.readBlob(back);
    EXPECT_EQ(bytes, back);
    int v = 0;
    t.reader.readInt(v);
    EXPECT_EQ(9, v);
}

// A blob begins with the number 1 and a quote, as the round trip shows. Another number, no quote,
// or broken contents all give code 2.
TEST(WorksheetBlobs, FaultsAreSyntaxErrors) {
    const char* rows[] = {"2 \"1:\"", "1 abc", "1 \"=e", "1 \"=\""};
    for (const char* input : rows) {
        TextReader t(input);
        std::string back;
        EXPECT_EQ(2, worksheetErrorOf([&] { t.reader.readBlob(back); })) << input;
    }
}

// ---- sinks ----------------------------------------------------------------------------------------

TEST(WorksheetSinks, FileStoresCrLfAndReadsBack) {
    std::string path = std::string(build_paths::binary_dir()) + "/document_stream_test.kws";
    {
        KWorksheetWriter w;
        ASSERT_TRUE(w.open(path));
        w.writeRaw("{VERSION ").writeInt(3).writeInt(0).writeQuotedString("line\nbreak");
        w.writeRaw("}\n");
        // The buffer keeps plain line feeds; only the file gets CR LF. The line feed inside the
        // string is an escape of two characters and is not affected.
        EXPECT_EQ("{VERSION 3 0 \"line\\nbreak\" }\n", w.getBuffer());
        w.writeRaw("{X }");
        w.flush();
    }
    // Opened as binary so that the carriage returns can be seen. The writer's block has ended by
    // now, after an explicit flush.
    std::ifstream in(path, std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ("{VERSION 3 0 \"line\\nbreak\" }\r\n{X }", raw);
    KWorksheetReader r;
    ASSERT_TRUE(r.open(path));
    std::string token, s;
    int a = 0, b = 0;
    r.readToken(token);
    r.readInt(a);
    r.readInt(b);
    r.readString(s, false);
    EXPECT_EQ("line\nbreak", s);
    EXPECT_TRUE(r.atRecordEnd());
    std::remove(path.c_str());
}

TEST(WorksheetSinks, FailedOutputIsErrorThree) {
    KWorksheetWriter w;
    EXPECT_FALSE(w.open("/nonexistent-folder/x.kws"));
    // A failed open is remembered: the write after it raises code 3 and does not fall back to the
    // memory buffer.
    EXPECT_EQ(3, worksheetErrorOf([&] { w.writeInt(1); }));

    KWorksheetWriter full;
    // /dev/full opens normally but refuses each write for lack of space. The fault may show only
    // when buffered output reaches the device, hence the many numbers and the flush inside the
    // checked call.
    ASSERT_TRUE(full.open("/dev/full"));
    int code = worksheetErrorOf([&] {
        for (int i = 0; i < 100000; ++i) full.writeInt(i);
        full.flush();
    });
    EXPECT_EQ(3, code);
}

// After a failed open the reader acts as if its input were empty.
TEST(WorksheetSinks, OpenMissingFileFails) {
    KWorksheetReader r;
    EXPECT_FALSE(r.open("/nonexistent-folder/x.kws"));
    EXPECT_TRUE(r.atEnd());
}

}  // namespace

// Text runs: breaking into lines, the "TEXT" record, the exports, search, counts, the context
// word, drawing with the highlight and joining, on a view where every byte is 10 wide.
#include "document/elements/text/TextElement.h"
#include "document/elements/text/TextRunEditing.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "document/records/KExportWriter.h"
#include "document/records/KWorksheetReader.h"
#include "document/styles/WorksheetTagTable.h"
#include "platform/os/mbtext.h"
#include "tests/document/export/html_test_support.h"
#include "platform/os/sysprobe.h"
#include "tests/document/elements/common/text_fixture.h"
#include "util/errjump.h"
#include "tests/support/named_rows.h"

namespace {

using namespace textfixture;

// The pieces of a run as "start:length@line", blank-separated.
std::string piecesOf(const TextElement* run) {
    // Lengths are printed as stored, so the -1 of a run left whole shows up as it is. A run of ten
    // bytes broken after six reads "0:6@0 6:4@1".
    std::string out;
    for (const TextPiece& p : run->pieces()) {
        if (!out.empty()) out += ' ';
        out += std::to_string(p.start) + ":" + std::to_string(p.length) + "@" + std::to_string(p.lineIndex);
    }
    return out;
}

// ---- breaking into lines -------------------------------------------------------------------------

using kelvo_test::PrintTo;

struct BreakCase {
    const char* name;
    const char* before;   // a run in front of the tested one on the same line ("" none)
    const char* text;
    int width;            // the paragraph's content width
    int mode;             // line-break mode of the run's style
    const char* expected;
};

const BreakCase breakCases[] = {
    {"fits whole", "", "abc def", 100, 1, "0:-1@0"},
    {"first word moves whole to the next line", "abc ", "defgh", 80, 1, "0:5@1"},
    {"word wider than the line breaks after what fits", "", "abcdefghij", 60, 1, "0:6@0 6:4@1"},
    {"word wider than the line after other text", "ab ", "cdefghijklmn", 60, 1, "0:6@1 6:6@2"},
    {"break at the last blank", "", "abc def ghi", 80, 1, "0:8@0 8:3@1"},
    {"blanks at a break stay on the line", "", "abcde   fg", 60, 1, "0:8@0 8:2@1"},
    {"newline breaks and ends with an empty piece", "", "ab\ncd\n", 100, 1, "0:3@0 3:3@1 6:0@2"},
    {"mode 3 breaks only at newlines", "", "aaaaaaaaaa bbbbbbbbbb\ncc", 60, 3, "0:22@0 22:2@1"},
    {"mode 2 breaks anywhere", "", "abcd efghij", 60, 2, "0:6@0 6:5@1"},
    {"mode 2 with blanks after a full line finishes", "", "abcdef  gh", 60, 2, "0:8@0 8:2@1"},
    {"mode 2 with blanks on a later line finishes", "", "abcdefghijkl  mn", 60, 2, "0:6@0 6:8@1 14:2@2"},
    {"blanks only", "", "            ", 60, 2, "0:12@0"},
    {"blanks only at spaces", "", "            ", 60, 1, "0:12@0"},
};

// Joins the shared document fixture with the table above, so that each row runs as a test of its
// own on a fresh document.
class Breaking : public TextFixture, public ::testing::WithParamInterface<BreakCase> {};

TEST_P(Breaking, PiecesAndLines) {
    const BreakCase& c = GetParam();
    // The lambda captures nothing, so the mode reaches it through a static variable. The static
    // keeps its value from one case to the next, which is why it is assigned separately and before
    // charStyle is called.
    static int mode;
    mode = c.mode;
    int style = charStyle([](CharStyle& s) { s.lineBreak = mode; });
    auto* run = new TextElement(style, c.text);
    std::vector<Element*> children;
    // The run in front is added only when it has text. An empty one would make the tested run the
    // second child and turn the plain rows into a different case.
    if (*c.before) children.push_back(new TextElement(style, c.before));
    children.push_back(run);
    ParagraphElement* p = paragraph(children);
    layoutAt(c.width);
    // The expected pieces hold for this exact content width. If margins or indents took some of it
    // away, the comparison below would fail for a misleading reason, so the test stops here.
    ASSERT_EQ(p->contentWidth(), c.width);
    EXPECT_EQ(piecesOf(run), c.expected) << c.name;
    // No line is wider than the room it had, unless lines only break at newlines.
    if (c.mode != 3) {
        // The limit holds even where blanks hang over the end of a line, because their width is
        // capped. Mode 3 is left out since its first row puts 22 bytes, 220 wide, on a line of 60.
        for (int i = 0; i < p->lineCount(); ++i) EXPECT_LE(p->lineAt(i)->width, c.width) << c.name << " line " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Text, Breaking, ::testing::ValuesIn(breakCases),
                         [](const auto& info) {
                             // Parameter names in googletest may hold only letters, digits and
                             // underscores and must be unique. "fits whole" becomes "fits_whole",
                             // so two rows whose names differ only in punctuation would collide.
                             std::string n = info.param.name;
                             for (char& ch : n)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return n;
                         });

using TextLayout = TextFixture;

// The newline is the third byte of the first piece, and the empty piece at offset 3 makes a second
// line. That line has no characters to measure, so its height has to come from the font's line
// spacing while its width stays 0.
TEST_F(TextLayout, TrailingNewlinePieceIsAsHighAsTheFontsLine) {
    auto* run = new TextElement(-1, "ab\n");
    ParagraphElement* p = paragraph({run});
    layoutAt(100);
    ASSERT_EQ(piecesOf(run), "0:3@0 3:0@1");
    ASSERT_EQ(p->lineCount(), 2);
    EXPECT_EQ(p->lineAt(1)->height(), kLineSpacing);
    EXPECT_EQ(p->lineAt(1)->pieces[0].extent.width, 0);
}

// The first line holds eight bytes, which would measure 80, but it reports the 60 it had. The
// second line holds "fg" and measures its plain 20.
TEST_F(TextLayout, CappedBlankLineKeepsTheLineWithinItsWidth) {
    int style = charStyle([](CharStyle& s) { s.lineBreak = 1; });
    auto* run = new TextElement(style, "abcde   fg");
    ParagraphElement* p = paragraph({run});
    layoutAt(60);
    ASSERT_EQ(p->lineCount(), 2);
    EXPECT_EQ(p->lineAt(0)->width, 60);
    EXPECT_EQ(p->lineAt(1)->width, 20);
}

// Runs the same text element under Japanese rules, with a style whose font is marked as
// double-byte. The Japanese setting is kept outside the fixture, so every SetUp must be paired
// with the reset in TearDown or later tests would break lines differently.
class JapaneseBreaking : public TextFixture {
protected:
    // The base fixture comes first because charStyle works on what it has set up. TearDown goes
    // the other way round and drops the Japanese setting before the base is taken down.
    void SetUp() override {
        TextFixture::SetUp();
        sys_set_japanese(true);
        style = charStyle([](CharStyle& s) {
            s.setFontName("MS Mincho");
            s.doubleByteFont = true;
        });
    }
    void TearDown() override {
        sys_reset_japanese();
        TextFixture::TearDown();
    }
    // Stays at -1, which means no style, until SetUp has made the Japanese one.
    int style = -1;
};

TEST_F(JapaneseBreaking, BreaksOnlyBetweenCharactersAndKeepsTheLineRules) {
    struct Row {
        const char* name;
        const char* text;
        const char* expected;
    } rows[] = {
        // Five two-byte characters, 20 wide each, on lines of 60.
        {"between characters", "\x88\x9f\x88\xa0\x88\xa1\x88\xa2\x88\xa3", "0:6@0 6:4@1"},
        // An ideographic full stop may not begin a line: the character before it goes along.
        {"line-start rule", "\x88\x9f\x88\xa0\x88\xa1\x81\x42\x88\xa3", "0:4@0 4:6@1"},
        // An opening bracket may not end a line: it goes to the next line with what follows.
        {"line-end rule", "\x88\x9f\x88\xa0\x81\x75\x88\xa2\x88\xa3", "0:4@0 4:6@1"},
        // Single-byte letters among them break between any two characters.
        {"mixed", "abcdefgh\x88\x9f", "0:6@0 6:4@1"},
    };
    for (const Row& r : rows) {
        // The paragraph takes the run over. The pointer is good until the end of this round, where
        // the paragraph is destroyed.
        auto* run = new TextElement(style, r.text);
        paragraph({run});
        layoutAt(60);
        EXPECT_EQ(piecesOf(run), r.expected) << r.name;
        // No piece starts or ends inside a character.
        for (const TextPiece& p : run->pieces()) {
            int at = p.start;
            // mb_align gives back the offset itself only when it is already the start of a
            // character. Checking starts is enough, because each piece ends where the next one
            // starts and the last ends with the text.
            EXPECT_EQ(mb_align(r.text, at, int(std::strlen(r.text)), true), at) << r.name;
        }
        // Removes this row's paragraph together with its run, so the next row is laid out without
        // it.
        root->destroyChild(root->lastChild());
    }
}

// ---- the marked bytes ----------------------------------------------------------------------------

// Setting a mark range puts it inside the text, in order and on character starts, and gives the
// run its mark; a range placed past a text that became shorter is pulled back inside by clamp.
TEST_F(JapaneseBreaking, MarkRangesStayOnCharactersInsideTheText) {
    // Five two-byte characters: every even offset starts one.
    TextElement run(style, "\x88\x9f\x88\xa0\x88\xa1\x88\xa2\x88\xa3");
    // The mark is 0 for nothing, 1 for the whole text and 2 for a part. Ends inside a character
    // move down to its start, so 3 and 7 become 2 and 6. In the empty row 5 and 4 are put in order
    // as 4 and 5, then 5 moves down to 4 and nothing is left.
    struct Row {
        const char* name;
        int start, end;
        int wantStart, wantEnd, wantMark;
    } rows[] = {
        {"a part", 2, 6, 2, 6, 2},
        {"reversed ends", 6, 2, 2, 6, 2},
        {"inside characters", 3, 7, 2, 6, 2},
        {"the whole text", 0, 10, 0, 10, 1},
        {"past both ends", -3, 40, 0, 10, 1},
        {"empty", 5, 4, 4, 4, 0},
    };
    for (const Row& r : rows) {
        // Starts from a part mark in every row, so the rows that want 0 or 1 prove that set writes
        // the mark itself.
        run.mark = 2;
        run.marks().set(r.start, r.end);
        EXPECT_EQ(run.marks().start(), r.wantStart) << r.name;
        EXPECT_EQ(run.marks().end(), r.wantEnd) << r.name;
        EXPECT_EQ(run.mark, r.wantMark) << r.name;
    }
    // Unlike set, place followed by clamp does not swap the ends: 6 and 2 give the empty range 6
    // to 6. An offset past the ten bytes becomes 10, and 1 and 9 move down to 0 and 8.
    struct Placed {
        const char* name;
        int start, end;
        int wantStart, wantEnd;
    } placed[] = {
        {"end past the text", 4, 30, 4, 10},
        {"both past the text", 12, 30, 10, 10},
        {"end before start", 6, 2, 6, 6},
        {"inside characters", 1, 9, 0, 8},
    };
    for (const Placed& r : placed) {
        run.marks().place(r.start, r.end);
        run.marks().clamp();
        EXPECT_EQ(run.marks().start(), r.wantStart) << r.name;
        EXPECT_EQ(run.marks().end(), r.wantEnd) << r.name;
    }
}

// ---- records -------------------------------------------------------------------------------------

class TextRecord : public TextFixture {
protected:
    // Calls the element's own writer directly, with a control built by hand for the leaf pass, so
    // the buffer holds this one record and nothing of a surrounding document.
    std::string write(TextElement& run, bool markedOnly) {
        KWorksheetWriter writer;
        WalkControl control;
        control.writer = &writer;
        control.flags = markedOnly ? WALK_MARKED_ONLY : 0;
        control.storePass(PASS_LEAF);
        run.writeElement(control);
        return writer.getBuffer();
    }
    // Reads one element record; null when it yields none.
    std::unique_ptr<Element> read(const std::string& bytes, int major = 3, int minor = 0) {
        // The fixture's readState is lent to the reader for the length of this call, so a test can
        // prepare the style renumbering before it reads. The version is set by hand because these
        // bytes carry no file header.
        KWorksheetReader reader;
        reader.openMemory(bytes);
        reader.majorVersion = major;
        reader.minorVersion = minor;
        LentReadState lent(reader, &readState);
        Element* out = nullptr;
        std::string token;
        // The tag has to be consumed first, since readTextRecord starts with the fields behind it.
        reader.readToken(token);
        EXPECT_EQ(token, "{TEXT");
        // Whatever error frames the reader sets up must be gone again when it returns, also after
        // a damaged record. A frame left behind would later send an error jump into a function
        // that has already returned.
        int depth = errjump_depth();
        readTextRecord(reader, out, nullptr);
        EXPECT_EQ(errjump_depth(), depth);
        // From here the caller owns the element. The pointer is still null when the record gave
        // none, which unique_ptr accepts.
        return std::unique_ptr<Element>(out);
    }
};

// Covers the bytes that need escaping in a quoted string, such as the quote, the backslash and the
// control characters, as well as the upper half. Zero is left out because it would end the text
// passed as a C string.
TEST_F(TextRecord, EveryByteValueRoundTrips) {
    std::string all;
    for (int b = 1; b < 256; ++b) all.push_back(char(b));
    TextElement run(-1, all.c_str());
    std::unique_ptr<Element> back = read(write(run, false));
    auto* text = dynamic_cast<TextElement*>(back.get());
    ASSERT_NE(text, nullptr);
    // The record's string turns a carriage return into a newline, as every string field does.
    std::string expected = all;
    // The bytes start at 1, so offset 12 holds byte 13, the carriage return.
    expected[12] = '\n';
    EXPECT_EQ(std::string(text->text(), std::size_t(text->textLength())), expected);
    EXPECT_EQ(text->styleIndex(), -1);
}

// The number in front of the string is the length of what is written, not of the run: 11 for
// everything and 5 for "world". A range over all 11 bytes turns the mark into 1, and the
// marked-only record is then the same as the full one.
TEST_F(TextRecord, MarkedPartOnlyWritesTheMarkedBytes) {
    TextElement run(0, "hello world");
    run.marks().set(6, 11);
    ASSERT_EQ(run.mark, 2);
    EXPECT_EQ(write(run, false), "{TEXT 0 11 \"hello world\" }");
    EXPECT_EQ(write(run, true), "{TEXT 0 5 \"world\" }");
    run.marks().set(0, 11);
    EXPECT_EQ(run.mark, 1);
    EXPECT_EQ(write(run, true), "{TEXT 0 11 \"hello world\" }");
}

// A 2.0 record may carry one more number after the string, and a 2 there is followed by two
// further values. Each form, and its absence, must give the same text.
TEST_F(TextRecord, TrailingValuesOfTwoPointZero) {
    struct Row {
        const char* name;
        const char* record;
        int major, minor;
        const char* text;
    } rows[] = {
        {"2.0 with trailing 2 and two values", "{TEXT 0 3 \"abc\" 2 7 8 }", 2, 0, "abc"},
        {"2.0 with trailing 0", "{TEXT 0 3 \"abc\" 0 }", 2, 0, "abc"},
        {"2.0 without trailing value", "{TEXT 0 3 \"abc\" }", 2, 0, "abc"},
        {"3.0 ignores further fields", "{TEXT 0 3 \"abc\" 2 7 8 }", 3, 0, "abc"},
    };
    for (const Row& r : rows) {
        // A second record stands right behind the first, so the fields have to be read with more
        // data following, and the answer must still be "abc" and not "z".
        std::unique_ptr<Element> e = read(std::string(r.record) + "{TEXT 0 1 \"z\" }", r.major, r.minor);
        auto* text = dynamic_cast<TextElement*>(e.get());
        ASSERT_NE(text, nullptr) << r.name;
        EXPECT_STREQ(text->text(), r.text) << r.name;
    }
}

// An index is taken from the file as it stands, so it must be checked before it is used on the map
// or stored. Entry 17 of the map is 0, yet 17 comes back unchanged, while 400 has an entry and is
// replaced by it.
TEST_F(TextRecord, DamagedStyleIndexLoadsWithNoStyleAndNoAllocation) {
    int mapped = charStyle([](CharStyle& s) { s.bold = 1; });
    readState.styleSet = doc->styleSet();
    readState.charStyleRenumber.assign(512, 0);
    readState.charStyleRenumber[400] = mapped;
    struct Row {
        const char* name;
        const char* index;
        int expected;
    } rows[] = {
        {"two billion", "2000000000", -1},
        {"beyond 16 bits", "70000", -1},
        {"negative", "-5", -1},
        {"beyond the map, no such style", "5000", -1},
        {"renumbered", "400", mapped},
        {"built-in", "17", 17},
    };
    for (const Row& r : rows) {
        std::unique_ptr<Element> e = read(std::string("{TEXT ") + r.index + " 3 \"abc\" }");
        auto* text = dynamic_cast<TextElement*>(e.get());
        ASSERT_NE(text, nullptr) << r.name;
        EXPECT_EQ(text->styleIndex(), r.expected) << r.name;
        EXPECT_STREQ(text->text(), "abc") << r.name;
        // The map must not grow to reach an index. Doing so for two billion would ask for
        // gigabytes because of one bad number.
        EXPECT_EQ(readState.charStyleRenumber.size(), 512u) << r.name;
    }
}

// The merge map of an earlier paste plays no part in a later file read: the file's own
// renumbering decides.
TEST_F(TextRecord, AFileReadAfterAPasteIgnoresThePastesMergeMap) {
    // Both maps have an entry for 400 with different answers, so the result shows which one was
    // used: mapped from the file's renumbering, or 9000 from the paste. The paste map is shared by
    // all tests here, so it is emptied before and after.
    int mapped = charStyle([](CharStyle& s) { s.italic = 1; });
    charStyleIndexMap.clear();
    charStyleIndexMap.set(400, 9000);   // left by the paste
    readState.styleSet = doc->styleSet();
    readState.charStyleRenumber.assign(512, 0);
    readState.charStyleRenumber[400] = mapped;
    std::unique_ptr<Element> e = read("{TEXT 400 3 \"abc\" }");
    auto* text = dynamic_cast<TextElement*>(e.get());
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->styleIndex(), mapped);
    charStyleIndexMap.clear();
}

// Only 300 has an entry in the merge map and becomes 260. An index without an entry keeps its
// value, even 32767, the largest that 16 signed bits can hold.
TEST_F(TextRecord, PastedRunsRemapTheirStyleWithoutGrowingAMap) {
    charStyleIndexMap.clear();
    charStyleIndexMap.set(300, 260);
    struct Row {
        int index;
        int expected;
    } rows[] = {{300, 260}, {301, 301}, {32767, 32767}, {12, 12}};
    for (const Row& r : rows) {
        TextElement run(r.index, "x");
        WalkControl control;
        control.storePass(PASS_LEAF);
        run.handleTask(WalkTask::RemapStyleIndex, control);
        EXPECT_EQ(run.styleIndex(), r.expected) << r.index;
    }
    charStyleIndexMap.clear();
}

TEST_F(TextRecord, RegisteredReaderLoadsThroughTheTagTable) {
    KWorksheetReader reader;
    // Three things in a row: a good record, one whose length number is missing, and a lone closing
    // brace that ends the group.
    reader.openMemory(std::string("{TEXT -1 2 \"hi\" }{TEXT -1 \"broken\" }}"));
    Element* first = nullptr;
    ASSERT_TRUE(worksheetTagTable.readNewRep(reader, first, nullptr, false, nullptr));
    std::unique_ptr<Element> owned(first);
    ASSERT_NE(dynamic_cast<TextElement*>(first), nullptr);
    // A record that cannot be read yields no element and the read goes on.
    Element* second = nullptr;
    // True with a null element means that a record was skipped and reading can go on. False, as
    // for the brace below, means there is nothing more in this group. A caller that stopped at
    // null would lose the rest of the document.
    ASSERT_TRUE(worksheetTagTable.readNewRep(reader, second, nullptr, false, nullptr));
    EXPECT_EQ(second, nullptr);
    Element* end = nullptr;
    EXPECT_FALSE(worksheetTagTable.readNewRep(reader, end, nullptr, false, nullptr));
}

// ---- exports --------------------------------------------------------------------------------------

using TextExport = TextFixture;

TEST_F(TextExport, PlainTextAfterThePendingPrefix) {
    auto* run = new TextElement(-1, "a <b> & c");
    paragraph({run});
    std::ostringstream out;
    KExportWriter writer(&out, 0);
    // Something is already on the line when the prefix is asked for, so the expected text shows
    // the prefix "# " landing between the ">" and the run. Plain text leaves "<", ">" and "&" as
    // they are, and the newline comes out as a carriage return and line feed.
    writer.writeString(">");
    writer.setLinePrefixMode(1);   // a text prefix is pending
    WalkControl control;
    control.exportWriter = &writer;
    control.storePass(PASS_LEAF);
    run->exportText(control);
    writer.writeString("\n", true);
    EXPECT_EQ(out.str(), "># a <b> & c\r\n");
    // The marked part only.
    std::ostringstream part;
    KExportWriter partWriter(&part, 0);
    // Offsets 2 to 5 cover "<b>". The second writer has no prefix pending, so the marked bytes
    // come out alone.
    run->marks().set(2, 5);
    control.exportWriter = &partWriter;
    control.flags = WALK_MARKED_ONLY;
    run->exportText(control);
    partWriter.writeString("", true);
    EXPECT_EQ(part.str(), "<b>");
}

// The underscore in "a_b" shows whether a run was escaped: raw LaTeX keeps it, while other text
// gets a backslash in front.
TEST_F(TextExport, LatexGroupsAndEscaping) {
    int latex = charStyle([](CharStyle& s) { s.setName("LaTeX"); });
    int named = charStyle([](CharStyle& s) { s.setName("Emph"); });
    int bold = charStyle([](CharStyle& s) { s.bold = 1; });
    int notBold = charStyle([](CharStyle& s) { s.bold = 2; });
    // A size of its own makes the exporter open a group. The expected text leaves that group open,
    // because only the run is exported and nothing after it closes the size.
    int large = charStyle([](CharStyle& s) { s.sizeMode = 1, s.size = 40; });
    int diagnostic = ParagraphElement::STYLE_DIAGNOSTIC;
    struct Row {
        const char* name;
        // Two styles in a row give two neighbouring runs, which shows what one run leaves open for
        // the next: bold is closed when the not-bold run begins.
        std::vector<int> styles;   // one run of "a_b" per style
        int paragraphStyle;        // -1: the test's plain style
        const char* expected;
    } rows[] = {
        {"style named LaTeX is raw", {latex}, -1, "a_b"},
        {"diagnostic paragraph is raw", {-1}, diagnostic, "a_b"},
        {"plain is escaped", {-1}, -1, "a\\_b"},
        {"bold opens and not-bold closes", {bold, notBold}, -1, "\\textbf{a\\_b}a\\_b"},
        {"larger size opens the larger group", {large}, -1, "{\\large a\\_b"},
        {"named style opens group 5", {named}, -1, "\\QTR{Emph}{a\\_b}"},
    };
    for (const Row& r : rows) {
        std::vector<Element*> runs;
        for (int s : r.styles) runs.push_back(new TextElement(s, "a_b"));
        ParagraphElement* p = paragraph(runs, r.paragraphStyle);
        std::ostringstream out;
        KLatexExportWriter writer(&out, 0);
        WalkControl control;
        control.exportWriter = &writer;
        control.flags = WALK_BEFORE;
        // The runs alone: the paragraph's own environments are not what is looked at here.
        for (Element* run : runs) walkTask(*run, WalkTask::ExportLatex, control);
        writer.writeString("", true);
        EXPECT_EQ(out.str(), r.expected) << r.name;
        // Frees the paragraph and the runs in it, so the pointers in runs are dead from here on.
        root->destroyChild(p);
    }
}

TEST_F(TextExport, HtmlEscapesTheTextInsideItsStyleMarkup) {
    int bold = charStyle([](CharStyle& s) { s.bold = 1; });
    auto* run = new TextElement(bold, "a<b&c");
    auto* empty = new TextElement(bold, "");
    paragraph({run, empty});
    // Declared before the exporter so that it is destroyed after it, and the folder is still there
    // while the exporter is alive.
    TempFolder folder;
    auto exporter = std::make_unique<HtmlExporter>(folder.filePath("doc.html"));
    ASSERT_TRUE(exporter->openFile("", false));
    WalkControl control;
    control.htmlExporter = exporter.get();
    control.storePass(PASS_LEAF);
    run->exportHtmlElement(control);
    // A marker between the two runs. The page must end with it, which proves that neither the
    // empty run nor closeAll wrote anything behind it.
    exporter->writeRaw("|");
    empty->exportHtmlElement(control);
    exporter->closeAll();
    std::string page = readFile(folder.file("doc.html"));
    std::size_t at = page.find("a&lt;b&amp;c");
    ASSERT_NE(at, std::string::npos) << page;
    // Searches backward from the text, so the bold tag has to stand in front of it and not merely
    // somewhere on the page.
    EXPECT_NE(page.rfind("<b>", at), std::string::npos) << page;
    // An empty run writes no markup at all.
    EXPECT_EQ(page.substr(page.size() - 1), "|") << page;
}

// ---- search, counts, words -------------------------------------------------------------------------

using TextSearching = TextFixture;

// "aa" occurs in "aaaa" at 0, 1 and 2 and in "xaax" at 1. The start place itself does not count:
// forward from 0 gives 1, and backward from 2 gives 1. The search steps one byte at a time and not
// by the pattern's length, or the match at 1 would be missed.
TEST_F(TextSearching, OverlappingMatchesAndBothDirections) {
    auto* a = new TextElement(-1, "aaaa");
    auto* b = new TextElement(-1, "xaax");
    paragraph({a, b});
    struct Row {
        const char* name;
        TextElement* start;
        int offset;
        bool backward;
        TextElement* found;   // null: no match
        int foundOffset;
    } rows[] = {
        {"forward from the start finds the overlapping next", a, 0, false, a, 1},
        {"forward from 1", a, 1, false, a, 2},
        {"forward past the last match goes on to the next run", a, 2, false, b, 1},
        {"forward past every match", b, 1, false, nullptr, -1},
        {"backward answers the last match before the start", a, 2, true, a, 1},
        {"backward from a match in a later run", b, 1, true, a, 2},
        {"backward from a place that is no match", b, 3, true, b, 1},
        {"backward before every match", a, 0, true, nullptr, -1},
    };
    for (const Row& r : rows) {
        // A new search for each row, since the result and its flags are stored in the same object
        // as the question.
        TextSearch search;
        search.pattern = "aa";
        search.backward = r.backward;
        search.startOffset = r.offset;
        WalkControl control;
        control.flags = WALK_BEFORE;
        control.search = &search;
        control.searchStart = r.start;
        walkTask(*root, WalkTask::FindText, control);
        EXPECT_EQ(search.foundElement, r.found) << r.name;
        if (r.found) {
            EXPECT_EQ(search.foundOffset, r.foundOffset) << r.name;
            EXPECT_TRUE(search.flags & TextSearch::FOUND) << r.name;
        }
    }
}

TEST_F(TextSearching, DocumentFindsTextInSectionsThroughTheHook) {
    auto* section = new SectionElement();
    section->insertChild(new TextElement(-1, "needle here"), nullptr, kInsertAfter);
    root->insertChild(section, nullptr, kInsertAfter);
    Element* found = nullptr;
    EXPECT_TRUE(doc->walks().findTextInSections("needle", &found));
    // The answer is the section that holds the text, not the run in which it was found.
    EXPECT_EQ(found, section);
    EXPECT_FALSE(doc->walks().findTextInSections("haystack", &found));
}

TEST_F(TextSearching, DocumentFindsASectionByItsHeadingParagraph) {
    // A section whose heading paragraph reads the title is found; the heading of a section
    // nested inside another is not a title of the top level.
    auto* plain = new SectionElement();
    // The nested heading even begins with the text looked for, so it is its depth alone that keeps
    // it from being found.
    auto* nested = new SectionElement();
    auto* inner = new ParagraphElement(0, nullptr);
    inner->insertChild(new TextElement(-1, "Examples: nested"), nullptr, kInsertAfter);
    nested->insertChild(inner, nullptr, kInsertAfter);
    plain->insertChild(nested, nullptr, kInsertAfter);
    root->insertChild(plain, nullptr, kInsertAfter);
    Element* found = nullptr;
    EXPECT_FALSE(doc->walks().findTextInSections("Examples:", &found));
    EXPECT_EQ(found, nullptr);

    auto* titled = new SectionElement();
    auto* heading = new ParagraphElement(0, nullptr);
    heading->insertChild(new TextElement(-1, "Examples:"), nullptr, kInsertAfter);
    titled->insertChild(heading, nullptr, kInsertAfter);
    root->insertChild(titled, nullptr, kInsertAfter);
    EXPECT_TRUE(doc->walks().findTextInSections("Examples:", &found));
    // The titled section is found although the nested heading comes earlier in the document.
    EXPECT_EQ(found, titled);
}

TEST_F(TextSearching, CountsWholeOrMarkedBytes) {
    auto* run = new TextElement(-1, "abcabc\xe9");
    paragraph({run});
    CharacterCounts counts{};
    WalkControl control;
    control.characterCounts = &counts;
    control.storePass(PASS_LEAF);
    run->handleTask(WalkTask::CountCharacters, control);
    EXPECT_EQ(counts['a'], 2);
    // The counts are indexed by byte value from 0 to 255. Where char is signed, 0xe9 would be a
    // negative index unless it is converted to unsigned first.
    EXPECT_EQ(counts[0xe9], 1);
    // Cleared so that the next check sees the marked bytes alone. The range 1 to 3 covers "bc".
    counts = {};
    run->marks().set(1, 3);
    control.flags = WALK_MARKED_ONLY;
    run->handleTask(WalkTask::CountCharacters, control);
    EXPECT_EQ(counts['a'], 0);
    EXPECT_EQ(counts['b'], 1);
    EXPECT_EQ(counts['c'], 1);
}

// Context help takes the name at the caret; on punctuation or a number the nearest name (the one
// before on a tie), and nothing in a text without a name.
TEST_F(TextSearching, ContextHelpWord) {
    // In "int(x^2*sin(x),x);" offset 6 is the digit 2, with x two places before it and sin
    // starting two places after it, so the tie goes to x. Offsets past the end, such as 50, count
    // from the end of the text. Underscores and digits belong to a name once it has begun, as in
    // a_1.
    struct Row {
        const char* text;
        int offset;
        const char* expected;
    } rows[] = {{"plot(sin(x), x=0..1)", 0, "plot"}, {"plot(sin(x), x=0..1)", 3, "plot"},
                {"plot(sin(x), x=0..1)", 4, "plot"}, {"plot(sin(x), x=0..1)", 6, "sin"},
                {"plot(sin(x), x=0..1)", 19, "x"},   {"plot(sin(x), x=0..1)", 50, "x"},
                {"int(x^2*sin(x),x);", 18, "x"},     {"int(x^2*sin(x),x);", 6, "x"},
                {"f(a_1); ", 7, "a_1"},              {"  2+3; ", 3, ""},
                {"();", 3, ""}};
    for (const Row& r : rows) {
        KString word;
        TextElement(-1, r.text).helpWordAt(word, r.offset);
        // An empty KString may hold a null pointer, which a string comparison and the message
        // could not take as an empty text.
        EXPECT_STREQ(word.text() ? word.text() : "", r.expected) << r.text << " at " << r.offset;
    }
    KString word;
    TextElement(-1, std::string(60, 'w').c_str()).helpWordAt(word, 10);
    // A longer name is cut to 32 characters.
    EXPECT_EQ(word.length(), 32);
}

// ---- drawing, hit tests, joining -------------------------------------------------------------------

using TextDrawing = TextFixture;

// The range 3 to 7 crosses the first break. Piece 0 covers bytes 0 to 5 and shows 3 and 4, at x 30
// and 20 wide. Piece 1 starts at 5 and shows 5 and 6, from its left edge and again 20 wide. The
// third piece has no marked byte and gets no rectangle.
TEST_F(TextDrawing, HighlightIsNarrowedToTheMarkedBytesOfEachPiece) {
    int style = charStyle([](CharStyle& s) { s.lineBreak = 1; });
    auto* run = new TextElement(style, "abcd efgh ijkl");
    ParagraphElement* p = paragraph({run});
    layoutAt(60);
    ASSERT_EQ(piecesOf(run), "0:5@0 5:5@1 10:4@2");
    run->marks().set(3, 7);
    // Emptied after the range is set, so the list holds just the rectangles drawn by the call
    // below.
    view->highlights.clear();
    run->selectionMarkChanged(2);
    ElementPoint o = absoluteOrigin(*p);
    ASSERT_EQ(view->highlights.size(), 2u);
    EXPECT_EQ(view->highlights[0].x, o.x + 30);
    EXPECT_EQ(view->highlights[0].width, 20);
    EXPECT_EQ(view->highlights[1].x, o.x);
    EXPECT_EQ(view->highlights[1].width, 20);
    EXPECT_EQ(view->highlights[1].y, o.y + p->lineAt(1)->y);
}

TEST_F(TextDrawing, HitTestAndCaretRectangle) {
    auto* run = new TextElement(-1, "abcdef");
    ParagraphElement* p = paragraph({run});
    layoutAt(200);
    ElementPoint o = absoluteOrigin(*p);
    // The caret goes to the nearer side of a character: x 4 stays at offset 0, and 5, the middle,
    // moves on to 1. Beyond the text, 500 stops at the end, offset 6. The x passed in counts from
    // the run's left edge, while the caret rectangle is in view coordinates, so the paragraph's
    // origin is added.
    struct Row {
        int x;
        int offset;
    } rows[] = {{0, 0}, {4, 0}, {5, 1}, {24, 2}, {59, 6}, {500, 6}};
    for (const Row& r : rows) {
        TextPosition position(run, 0);
        run->hitTest(position, r.x, 0, 0);
        EXPECT_EQ(position.offset(), r.offset) << r.x;
        EXPECT_EQ(position.rect.x, o.x + 10 * r.offset) << r.x;
        EXPECT_EQ(position.rect.width, 2);
        EXPECT_EQ(position.rect.height, kFontHeight);
    }
}

TEST_F(TextDrawing, JoiningAbsorbsRunsOfTheSameStyleAndKeepsTheMarkedBytes) {
    // Two styles made separately with equal attributes, so the run called right must be joined
    // although its style came from another call.
    int a = charStyle([](CharStyle& s) { s.italic = 1; });
    int b = charStyle([](CharStyle& s) { s.italic = 1; });
    int other = charStyle([](CharStyle& s) { s.bold = 1; });
    auto* left = new TextElement(a, "ab");
    auto* middle = new TextElement(a, "cd");
    auto* right = new TextElement(b, "ef");
    auto* last = new TextElement(other, "gh");
    ParagraphElement* p = paragraph({left, middle, right, last});
    right->marks().set(0, 1);
    // The result is the number of runs absorbed. Both neighbours are gone afterwards, so left and
    // right must not be used again, while the run that was asked survives with the whole text.
    EXPECT_EQ(TextRunEditing::mergeWithNeighbours(*middle), 2);
    ASSERT_EQ(p->childCount(), 2);
    EXPECT_STREQ(middle->text(), "abcdef");
    EXPECT_EQ(middle->mark, 2);
    // The marked "e" was byte 0 of the right run. It now stands behind "ab" and "cd", so its range
    // moves by four, to 4 and 5.
    EXPECT_EQ(middle->marks().start(), 4);
    EXPECT_EQ(middle->marks().end(), 5);
    // The one neighbour left is bold and has another style, so a second call finds nothing to
    // join.
    EXPECT_EQ(TextRunEditing::mergeWithNeighbours(*middle), 0);
}

}  // namespace

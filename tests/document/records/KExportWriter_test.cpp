// Tests of the export line writer and the LaTeX writer.
#include <gtest/gtest.h>

#include <sstream>

#include "document/records/KExportWriter.h"

namespace {

// With no blank to break at, the word is cut exactly at the width: 200 = 70 + 70 + 60. Each line
// feed goes out as CR LF, and charCount includes those bytes, so it ends at 200 + 3 * 2 = 206.
TEST(ExportWriter, LongWordIsCutIntoLinesOfTheWidth) {
    std::ostringstream out;
    KExportWriter w(&out, 70);
    w.writeString(std::string(200, 'a'));
    w.writeString("\n");
    std::string expected = std::string(70, 'a') + "\r\n" + std::string(70, 'a') + "\r\n" +
                           std::string(60, 'a') + "\r\n";
    EXPECT_EQ(expected, out.str());
    EXPECT_EQ(long(expected.size()), w.charCount);
}

// The text is 14 characters against a width of 10. The last blank that fits follows "aaaa bbbb" (9
// characters); the line break takes its place, so neither line carries it.
TEST(ExportWriter, BreaksAtLastBlankAndDropsIt) {
    std::ostringstream out;
    KExportWriter w(&out, 10);
    w.writeString("aaaa bbbb cccc\n");
    EXPECT_EQ("aaaa bbbb\r\ncccc\r\n", out.str());
}

// The last argument allows a break before a backslash. The 12 characters hold no blank, so the
// line ends after "abcdef" and the backslash opens the next one; unlike a blank, it is kept.
TEST(ExportWriter, BreaksBeforeBackslashWhenAsked) {
    std::ostringstream out;
    KExportWriter w(&out, 10);
    w.writeString("abcdef\\ghijk", false, true);
    w.writeString("\n");
    EXPECT_EQ("abcdef\r\n\\ghijk\r\n", out.str());
}

// Mode 1 starts lines with "> " and mode 0 with "# ". The prefix appears only once a line gets
// text: nothing follows the last CR LF, and the mode changed between lines applies from "text" on.
TEST(ExportWriter, PrefixesStartLines) {
    std::ostringstream out;
    KExportWriter w(&out, 0);
    w.setLinePrefixMode(1);
    w.writeString("x := 1;\ny\n");
    w.setLinePrefixMode(0);
    w.writeString("text\n");
    EXPECT_EQ("> x := 1;\r\n> y\r\n# text\r\n", out.str());
}

// ensureBlankLine ends the open line "a" and adds an empty one. startLine("b") is then already at
// a line start and adds no break, while startLine("c") must first end the line holding "b".
TEST(ExportWriter, BlankLinesAndStartLine) {
    std::ostringstream out;
    KExportWriter w(&out, 0);
    w.writeString("a");
    w.ensureBlankLine();
    w.startLine("b");
    w.startLine("c");
    EXPECT_EQ("a\r\n\r\nb\r\nc", out.str());
}

TEST(ExportWriter, SinkCallbackReplacesStream) {
    std::ostringstream out;
    std::string sunk;
    KExportWriter w(&out, 0);
    // The second argument comes back as the callback's context. Line feeds are turned into CR LF
    // before the sink, so it receives the same bytes the stream would have had.
    w.setSink([](void* context, char c) { static_cast<std::string*>(context)->push_back(c); }, &sunk);
    w.writeString("hi\n");
    EXPECT_EQ("hi\r\n", sunk);
    EXPECT_EQ("", out.str());
}

struct LatexCase {
    const char* name;
    std::string input;
    std::string outside;   // written outside kelvottyout
};

TEST(LatexExportWriter, EscapesTable) {
    // The caret and tilde macros end in {} so that a letter after them, like the y here, is not
    // read as part of the macro name.
    const LatexCase rows[] = {
        {"underscore", "a_b", "a\\_b"},
        {"specials", "#$%&{}", "\\#\\$\\%\\&\\{\\}"},
        {"angles", "<>", "\\TEXTsymbol{<}\\TEXTsymbol{>}"},
        {"backslash", "\\", "\\TEXTsymbol{\\backslash}"},
        {"caret_tilde", "x^2~y", "x\\kelvocaret{}2\\kelvotilde{}y"},
        {"controls_dropped", "a\tb\x01", "ab"},
    };
    for (const LatexCase& r : rows) {
        std::ostringstream out;
        KLatexExportWriter w(&out, 0);
        w.writeEscapedText(r.input);
        EXPECT_EQ(r.outside, out.str()) << r.name;
    }
}

TEST(LatexExportWriter, TtyOutputIsUnescaped) {
    std::ostringstream out;
    KLatexExportWriter w(&out, 0);
    // Inside this environment the text is shown literally, so escapes such as \_ would appear in
    // the output. Only the line that spells the environment's full closing is altered; the shorter
    // kelvottyou passes unchanged.
    w.beginEnvironment("kelvottyout");
    EXPECT_TRUE(w.inTtyOutput());
    w.writeEscapedText("a_b\n");
    // A line that would end the environment gets DEL after its backslash.
    w.writeEscapedText("\\end{kelvottyout}\n\\end{kelvottyou}\n");
    w.endEnvironment("kelvottyout");
    EXPECT_FALSE(w.inTtyOutput());
    // The literal is split after \x7f because a hex escape takes every hex digit that follows, and
    // the "e" of "end" is one.
    EXPECT_EQ("\\begin{kelvottyout}\r\na_b\r\n\\\x7f" "end{kelvottyout}\r\n\\end{kelvottyou}\r\n\\end{kelvottyout}\r\n",
              out.str());
}

TEST(LatexExportWriter, FontGroupsOpenOnceAndCloseOnce) {
    std::ostringstream out;
    KLatexExportWriter w(&out, 0);
    // The result tells whether the call changed anything: a style that is already on, or already
    // off, gives false and writes nothing.
    EXPECT_TRUE(w.setFontStyle(KLatexExportWriter::FONT_ITALIC, true));
    EXPECT_FALSE(w.setFontStyle(KLatexExportWriter::FONT_ITALIC, true));
    w.writeEscapedText("x");
    EXPECT_TRUE(w.setFontStyle(KLatexExportWriter::FONT_BOLD, true));
    // Turning italic off closes bold above it too.
    EXPECT_TRUE(w.setFontStyle(KLatexExportWriter::FONT_ITALIC, false));
    // Bold was opened inside italic, so it was closed along with it and there is nothing left to
    // turn off.
    EXPECT_FALSE(w.setFontStyle(KLatexExportWriter::FONT_BOLD, false));
    EXPECT_TRUE(w.setFontStyle(KLatexExportWriter::FONT_LARGE, true));
    EXPECT_TRUE(w.setFontStyle(KLatexExportWriter::FONT_NAMED, true, "Mine"));
    EXPECT_TRUE(w.setFontStyle(KLatexExportWriter::FONT_LARGE, false));
    // Bold opened and closed without text, hence the empty \textbf{}. Turning large off closes the
    // named group inside it first, which gives the two braces at the end.
    EXPECT_EQ("\\textit{x\\textbf{}}{\\large \\QTR{Mine}{}}", out.str());
    EXPECT_TRUE(w.groups.empty());
}

// Begins of an environment that is already open are counted, not written. Two begins need two
// ends, and only the second end writes \end{center}.
TEST(LatexExportWriter, ReopenedEnvironmentWritesNothing) {
    std::ostringstream out;
    KLatexExportWriter w(&out, 0);
    w.beginEnvironment("center");
    std::string after = out.str();
    w.beginEnvironment("center");
    EXPECT_EQ(after, out.str());
    w.endEnvironment("center");
    EXPECT_EQ(after, out.str());
    w.endEnvironment("center");
    EXPECT_EQ(after + "\\end{center}\r\n", out.str());
}

TEST(LatexExportWriter, BlocksAndMacros) {
    std::ostringstream out;
    KLatexExportWriter w(&out, 0);
    // itemize is one of LaTeX's own names, so it becomes the argument of kelvostyle. The macro
    // must be ended before the block, as groups close from the innermost outwards.
    w.beginBlock("itemize");
    w.beginMacro("section", "*");
    w.writeEscapedText("T");
    w.endMacro();
    w.endBlock();
    EXPECT_EQ("\\begin{kelvostyle}{itemize}\r\n\\section*{T}\r\n\\end{kelvostyle}\r\n\r\n", out.str());
    EXPECT_TRUE(w.groups.empty());
}

// Style names go into the file as environment names (or, when they could be LaTeX's own, as
// the argument of kelvostyle) and \QTR arguments: those LaTeX cannot hold open an unnamed block
// and no named group, and the text is still written.
TEST(LatexExportWriter, UnusableStyleNamesOpenNothingNamed) {
    struct Row {
        const char* name;
        std::string style;
        bool usable;
        bool ownEnvironment = true;   // written as \begin{style}, else in kelvostyle
    } rows[] = {
        {"plain", "Notes", true},
        {"blanks and punctuation", "My style (2) $&_-[]", true},
        {"LaTeX's own environment", "center", true, false},
        {"one that takes items", "itemize", true, false},
        {"one with a star", "eqnarray*", true, false},
        {"the export's own", "kelvostyle", true, false},
        {"lower case and a digit", "notes2", true},
        {"empty", "", false},
        {"opening brace", "a{b", false},
        {"closing brace", "a}b", false},
        {"backslash", "a\\b", false},
        {"percent", "a%b", false},
        {"hash", "a#b", false},
        {"tilde", "a~b", false},
        {"caret", "a^^Mb", false},
        {"byte above ASCII", "caf\xe9", false},
        {"control byte", "a\tb", false},
        {"delete", "a\x7f", false},
    };
    // Each name goes through the check itself, a block and a named font. An unusable name still
    // needs its endBlock, which leaves no group behind and ends the paragraph, whereas
    // setFontStyle returns false both for on and for off.
    for (const Row& r : rows) {
        EXPECT_EQ(KLatexExportWriter::isUsableName(r.style), r.usable) << r.name;

        std::ostringstream block;
        KLatexExportWriter b(&block, 0);
        b.beginBlock(r.style);
        b.writeEscapedText("t");
        b.endBlock();
        std::string named = r.ownEnvironment ? "\\begin{" + r.style + "}\r\nt\r\n\\end{" + r.style + "}\r\n\r\n"
                                             : "\\begin{kelvostyle}{" + r.style + "}\r\nt\r\n\\end{kelvostyle}\r\n\r\n";
        EXPECT_EQ(block.str(), r.usable ? named : std::string("t\r\n\r\n")) << r.name;
        EXPECT_TRUE(b.groups.empty()) << r.name;

        std::ostringstream font;
        KLatexExportWriter f(&font, 0);
        EXPECT_EQ(f.setFontStyle(KLatexExportWriter::FONT_NAMED, true, r.style), r.usable) << r.name;
        f.writeEscapedText("t");
        EXPECT_EQ(f.setFontStyle(KLatexExportWriter::FONT_NAMED, false), r.usable) << r.name;
        EXPECT_EQ(font.str(), r.usable ? "\\QTR{" + r.style + "}{t}" : std::string("t")) << r.name;
    }
}

// A failed write shows in the writer's stream state; a sink never fails.
TEST(LatexExportWriter, StreamFailureIsReported) {
    std::ostringstream good;
    KLatexExportWriter ok(&good, 70);
    ok.writeString("fine\n");
    EXPECT_FALSE(ok.streamFailed());

    std::ostringstream bad;
    // Setting badbit makes each write to this stream fail without needing a faulty device.
    bad.setstate(std::ios::badbit);
    KLatexExportWriter failing(&bad, 70);
    failing.writeString("lost\n");
    EXPECT_TRUE(failing.streamFailed());

    // The writer is given the failed stream on purpose: once a sink is set, the stream's state no
    // longer counts.
    KLatexExportWriter sink(&bad, 70);
    std::string collected;
    sink.setSink([](void* context, char c) { static_cast<std::string*>(context)->push_back(c); }, &collected);
    sink.writeString("kept\n");
    EXPECT_FALSE(sink.streamFailed());
    EXPECT_EQ(collected, "kept\r\n");
}

}  // namespace

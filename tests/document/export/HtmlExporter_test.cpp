// The HTML writer: escaping, character and paragraph markup, page head and tail, names of files
// and pictures, animations and failing pictures.

#include "document/export/HtmlExporter.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "document/styles/CharStyle.h"
#include "html_test_support.h"
#include "tests/support/build_paths.h"

namespace {

// An exporter writing one page, doc.html, in a fresh folder; `page()` is what it holds.
class HtmlWriter : public ::testing::Test {
protected:
    void SetUp() override {
        // The exporter gets a path inside this folder, so the folder must exist before the
        // exporter is made.
        ASSERT_FALSE(folder_.path().empty());
        exporter_ = std::make_unique<HtmlExporter>(folder_.filePath("doc.html"));
        ASSERT_TRUE(exporter_->openFile("", false));
    }
    std::string page() {
        // Closing first puts all output on disk before it is read. Afterwards no file is open, so
        // a test that wants to write more has to open one again.
        exporter_->closeAll();
        return readFile(folder_.file("doc.html"));
    }
    // Members are destroyed in reverse order, so the exporter goes first, while its folder is
    // still there.
    TempFolder folder_;
    std::unique_ptr<HtmlExporter> exporter_;
};

TEST_F(HtmlWriter, TextIsEscaped) {
    // Markup characters become entities, and a line break becomes a br tag followed by a real line
    // break.
    exporter_->writeText("a<b&c\nd>e");
    // Control characters are written as numeric references: 0x01 gives &#1; and 0x7f gives &#127;.
    // The closing 0 ends the string.
    const char control[] = {'x', 0x01, 0x7f, 'y', 0};
    exporter_->writeText(control);
    exporter_->writeText("\xe9");  // a cp1252 letter stays a byte
    exporter_->writeInt(-42);
    EXPECT_EQ(page(), "a&lt;b&amp;c<br>\nd&gt;ex&#1;&#127;y\xe9-42");
}

struct AttributeRow {
    const char* name;
    const char* given;
    const char* anchor;  // writeAnchor
    const char* link;    // beginLink with the default target
};

// The same value is escaped differently by place. In an anchor name a quote becomes &quot; and
// blanks and percent signs stay, while in a link they become %22, %20 and %25. The characters &, <
// and > become entities in both.
TEST_F(HtmlWriter, AnchorsAndLinksEscapeTheirValues) {
    const AttributeRow rows[] = {
        {"plain", "KelvoAutoBookmark1", "<a name=\"KelvoAutoBookmark1\">",
         "<a href=\"KelvoAutoBookmark1\" target=\"Content\">"},
        {"quote", "say \"hi\"", "<a name=\"say &quot;hi&quot;\">", "<a href=\"say%20%22hi%22\" target=\"Content\">"},
        {"markup", "a&b<c>", "<a name=\"a&amp;b&lt;c&gt;\">", "<a href=\"a&amp;b&lt;c&gt;\" target=\"Content\">"},
        {"percent", "50%", "<a name=\"50%\">", "<a href=\"50%25\" target=\"Content\">"},
    };
    std::string expected;
    for (const AttributeRow& row : rows) {
        exporter_->writeAnchor(row.given);
        exporter_->beginLink(row.given);
        exporter_->endLink();
        // The expected text has one closing tag per row, from endLink(); writeAnchor() writes just
        // the opening tag.
        expected += std::string(row.anchor) + row.link + "</a>";
    }
    // A given target replaces "Content". It is not an address, so its quote becomes &quot; and not
    // %22. The link is left open, so no closing tag is expected.
    exporter_->beginLink("doc2.html", "Other\"frame");
    expected += "<a href=\"doc2.html\" target=\"Other&quot;frame\">";
    EXPECT_EQ(page(), expected);
}

struct CharStyleRow {
    const char* name;
    int sizeMode, size;
    bool red, italic, bold, underline, fixedLines;
    const char* begin;
    const char* end;
};

// With size mode 1 the size counts in points: 9 gives font size 1, 10 gives 2, 24 gives 6 and 30
// gives 7, while 12 and mode 0 write a font tag without a size. The end tags must mirror the begin
// tags, with font innermost and italic outermost.
TEST_F(HtmlWriter, CharacterStyles) {
    const CharStyleRow rows[] = {
        {"24 points", 1, 24, false, false, false, false, false, "<font size=6>", "</font>\n"},
        {"12 points", 1, 12, false, false, false, false, false, "<font>", "</font>\n"},
        {"9 points", 1, 9, false, false, false, false, false, "<font size=1>", "</font>\n"},
        {"10 points", 1, 10, false, false, false, false, false, "<font size=2>", "</font>\n"},
        {"30 points", 1, 30, false, false, false, false, false, "<font size=7>", "</font>\n"},
        {"one step down", 2, 1, false, false, false, false, false, "<font size=1>", "</font>\n"},
        {"no size", 0, 0, false, false, false, false, false, "<font>", "</font>\n"},
        {"red", 0, 0, true, false, false, false, false, "<font color=#FF0000>", "</font>\n"},
        {"all faces", 1, 12, false, true, true, true, false, "<i><b><u><font>", "</font></u></b></i>\n"},
        {"fixed lines", 1, 12, false, false, true, false, true, "<b><tt><span style=\"white-space:pre\"><font>",
         "</font></span></tt></b>\n"},
    };
    for (const CharStyleRow& row : rows) {
        CharStyle style;
        style.sizeMode = row.sizeMode;
        style.size = static_cast<std::int16_t>(row.size);
        if (row.red) style.setColor(255, 0, 0);
        style.italic = row.italic;
        style.bold = row.bold;
        style.underline = row.underline;
        // Value 3 asks for fixed lines, which adds the tt and span tags between the faces and the
        // font; value 1 adds nothing.
        style.lineBreak = row.fixedLines ? 3 : 1;
        // Every row starts on an empty page: the first round closes the file from SetUp, later
        // rounds find it already closed by page(), and reopening doc.html discards what it held.
        exporter_->closeAll();
        ASSERT_TRUE(exporter_->openNamedFile("doc.html"));
        exporter_->beginCharStyle(&style);
        exporter_->endCharStyle(&style);
        EXPECT_EQ(page(), std::string(row.begin) + row.end) << row.name;
    }
    ASSERT_TRUE(exporter_->openNamedFile("doc.html"));
    // A null style still writes a balanced font pair, so callers need no check of their own.
    exporter_->beginCharStyle(nullptr);
    exporter_->endCharStyle(nullptr);
    EXPECT_EQ(page(), "<font></font>\n");
}

// A paragraph of every face together with fixed lines nests as HTML allows: html5lib's strict
// parser, which fails on a block element inside a paragraph or an inline face (a <pre> in <tt>
// closes the paragraph early and leaves its end tag unmatched), reads the page without a fault.
TEST_F(HtmlWriter, FixedLinesNestInsideAParagraphAndItsFaces) {
    CharStyle style;
    style.italic = style.bold = style.underline = true;
    style.lineBreak = 3;
    ParaStyle para;
    // The calls nest as paragraph, content, character style, and are undone in the opposite order;
    // the markup can only nest properly if the calls do.
    exporter_->beginParagraph(&para);
    exporter_->beginParagraphContent();
    exporter_->beginCharStyle(&style);
    exporter_->writeText("  x := 1;\n  y := 2;");
    exporter_->endCharStyle(&style);
    exporter_->endParagraphContent();
    exporter_->endParagraph();
    const std::string body = page();
    const std::string file = folder_.file("whole.html");
    {
        FILE* out = std::fopen(file.c_str(), "w");
        ASSERT_NE(out, nullptr);
        // The strict parser also rejects a page without a doctype, so the exported piece is
        // wrapped in a complete small page and any fault left comes from the exporter's markup.
        std::fprintf(out, "<!DOCTYPE html><html><head><title>t</title></head><body>%s</body></html>\n", body.c_str());
        // The file must be closed before the interpreter reads it, or part of the page could still
        // sit in the buffer.
        std::fclose(out);
    }
    std::string output;
    // Debian's interpreter, which python3-html5lib installs for (another python3 may come first on PATH).
    const std::string check =
        "/usr/bin/python3 -c 'import sys, html5lib; html5lib.HTMLParser(strict=True).parse(open(sys.argv[1], \"rb\"))' ";
    // A parse error raises an exception in the strict parser, which ends the interpreter with a
    // status other than 0. The page and the interpreter's output are shown on failure.
    EXPECT_EQ(runCommand(check + shellQuote(file), output), 0) << body << "\n" << output;
}

TEST_F(HtmlWriter, Paragraphs) {
    // The index is the justification: 1 is left, 2 right and 3 center, while 0 and 4 write no
    // align attribute.
    const char* expected[] = {"<p>", "<p align=left>", "<p align=right>", "<p align=center>", "<p>"};
    std::string all;
    for (int justification = 0; justification <= 4; ++justification) {
        ParaStyle style;
        style.justification = justification;
        exporter_->beginParagraph(&style);
        exporter_->beginParagraphContent();
        exporter_->endParagraphContent();
        exporter_->endParagraph();
        all += std::string(expected[justification]) + "\n</p>\n";
    }
    // A null style gives a plain paragraph tag. Neither content nor end is called here, so the
    // comment follows the tag directly, and its two blanks are all that the begin and end calls
    // leave with nothing between them.
    exporter_->beginParagraph(nullptr);
    exporter_->beginComment();
    exporter_->endComment();
    all += "<p><!--  -->\n";
    EXPECT_EQ(page(), all);
}

// The page head and tail, and the frameset file, byte for byte.
TEST_F(HtmlWriter, PagesMatchGoldenFiles) {
    exporter_->beginDocument(false);
    exporter_->endDocument(false);
    EXPECT_EQ(page(), readFile(std::string(build_paths::test_data()) + "/document/export/page.html"));
    // page() closed the file, so it is opened afresh under the same name and the frameset is
    // compared without the first page in front of it.
    ASSERT_TRUE(exporter_->openNamedFile("doc.html"));
    // No content page is made in this test, so the name the frameset refers to is set by hand
    // before anything is written.
    exporter_->contentFileName = "doc1.html";
    exporter_->beginDocument(true);
    exporter_->writeFrameset();
    exporter_->endDocument(true);
    EXPECT_EQ(page(), readFile(std::string(build_paths::test_data()) + "/document/export/frameset.html"));
}

// Without openFile() nothing is open: writing and closing are skipped, the depth stays 0 and does
// not wrap below it, and the current name is empty.
TEST(HtmlExporterFiles, WritesWithoutOpenFileAreSkipped) {
    TempFolder folder;
    HtmlExporter exporter(folder.filePath("doc.html"));
    exporter.writeText("nothing");
    exporter.writeAnchor("x");
    exporter.closeFile();
    EXPECT_EQ(exporter.depth(), 0u);
    EXPECT_EQ(exporter.currentFileName().length(), 0);
}

TEST(HtmlExporterFiles, NamesOfPagesAndPictures) {
    TempFolder folder;
    HtmlExporter exporter(folder.filePath("doc.html"));
    KString name;
    // The suffix picks the form of the name: an empty one gives the base name, a text is put
    // before the extension, and null draws the next number.
    exporter.mainNames().next(name, "");
    EXPECT_STREQ(name.text(), "doc.html");
    exporter.mainNames().next(name, "TOC");
    EXPECT_STREQ(name.text(), "docTOC.html");
    exporter.mainNames().next(name, nullptr);
    EXPECT_STREQ(name.text(), "doc1.html");
    // Bookmarks are counted apart from pages, so this is number 1 although doc1.html has been
    // given out.
    exporter.bookmarkNames().next(name, nullptr);
    EXPECT_STREQ(name.text(), "KelvoAutoBookmark1");
    EXPECT_STREQ(exporter.exportFileName().text(), "doc.html");

    TestPicture picture(5, 4);
    ASSERT_TRUE(exporter.openFile("", false));
    // Pictures have their own numbers too and start at doc1.gif. The alt text is escaped, true
    // adds the align attribute, and the null text in the next call leaves alt out.
    EXPECT_TRUE(exporter.writeImage(picture, "a \"picture\"", true, 0));
    EXPECT_TRUE(exporter.writeImage(picture, nullptr, false, 0));
    exporter.closeAll();
    EXPECT_EQ(readFile(folder.file("doc.html")),
              "<img src=\"images/doc1.gif\" width=5 height=4 alt=\"a &quot;picture&quot;\" align=middle>\n"
              "<img src=\"images/doc2.gif\" width=5 height=4>\n");
    DecodedGif gif = decodeGif(folder.file("images/doc1.gif"));
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.frames, 1);
    // The 5 by 4 picture must give 20 pixels before the loop indexes them row by row; pixel (2,
    // 1), for example, is at 1 * 5 + 2 = 7.
    ASSERT_EQ(gif.pixels.size(), 20u);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(gif.pixels[y * 5 + x], picture.pixelColor(x, y)) << x << "," << y;
    EXPECT_TRUE(fileExists(folder.file("images/doc2.gif")));
}

// The "images" folder is made by the first picture: an export without one leaves no folder.
TEST(HtmlExporterFiles, ImagesFolderOnlyWithAPicture) {
    TempFolder folder;
    {
        HtmlExporter exporter(folder.filePath("doc.html"));
        ASSERT_TRUE(exporter.openFile("", false));
        exporter.closeAll();
    }
    struct stat st {};
    // lstat does not follow links, so failure means that nothing at all of that name is in the
    // folder.
    EXPECT_NE(::lstat(folder.file("images").c_str(), &st), 0);
    // A second exporter in the same folder takes its picture names from its own page, so the
    // number starts at 1 again behind "pictured".
    HtmlExporter exporter(folder.filePath("pictured.html"));
    ASSERT_TRUE(exporter.openFile("", false));
    TestPicture picture(2, 2);
    EXPECT_TRUE(exporter.writeImage(picture, nullptr, false, 0));
    exporter.closeAll();
    EXPECT_EQ(readFile(folder.file("pictured.html")), "<img src=\"images/pictured1.gif\" width=2 height=2>\n");
    EXPECT_TRUE(decodeGif(folder.file("images/pictured1.gif")).ok);
}

TEST(HtmlExporterFiles, PicturesBesideThePageWhenNoImagesFolder) {
    TempFolder folder;
    // A file named "images" keeps the folder from being made.
    { std::ofstream(folder.file("images")) << "x"; }
    HtmlExporter exporter(folder.filePath("doc.html"));
    TestPicture picture(2, 2);
    ASSERT_TRUE(exporter.openFile("", false));
    EXPECT_TRUE(exporter.writeImage(picture, nullptr, false, 0));
    exporter.closeAll();
    // With the folder's name taken by a file, the picture falls back to the page's own folder, and
    // the link loses its "images/" part to match.
    EXPECT_EQ(readFile(folder.file("doc.html")), "<img src=\"doc1.gif\" width=2 height=2>\n");
    EXPECT_TRUE(decodeGif(folder.file("doc1.gif")).ok);
}

TEST(HtmlExporterFiles, AnimationIsOneFileOfItsFrames) {
    TempFolder folder;
    HtmlExporter exporter(folder.filePath("doc.html"));
    ASSERT_TRUE(exporter.openFile("", false));
    TestPicture a(6, 3), b(6, 3), c(6, 3);
    // The palette passes first (colours only), then the frames.
    EXPECT_TRUE(exporter.writePlotImage(a, HtmlExporter::IMAGE_ANIMATION | HtmlExporter::IMAGE_FIRST));
    EXPECT_TRUE(exporter.writePlotImage(b, HtmlExporter::IMAGE_ANIMATION));
    EXPECT_TRUE(exporter.writePlotImage(c, HtmlExporter::IMAGE_ANIMATION));
    // 0x80 marks a frame of an animation, with 0x01 added for the first and 0x02 for the last. The
    // first opens the image file and the last closes it, so the depth goes from 1 to 2 and back to
    // 1.
    EXPECT_TRUE(exporter.writeImage(a, nullptr, false, 0x81));
    EXPECT_EQ(exporter.depth(), 2u) << "the image file stays open between frames";
    EXPECT_TRUE(exporter.writeImage(b, nullptr, false, 0x80));
    EXPECT_TRUE(exporter.writeImage(c, nullptr, false, 0x82));
    EXPECT_EQ(exporter.depth(), 1u);
    exporter.closeAll();
    // Three frames leave a single img tag and use a single picture number.
    EXPECT_EQ(readFile(folder.file("doc.html")), "<img src=\"images/doc1.gif\" width=6 height=3>\n");
    DecodedGif gif = decodeGif(folder.file("images/doc1.gif"));
    ASSERT_TRUE(gif.ok);
    EXPECT_EQ(gif.frames, 3);
    // A frame without its animation's first frame fails.
    HtmlExporter other(folder.filePath("other.html"));
    ASSERT_TRUE(other.openFile("", false));
    // A middle frame finds no open image file, so it is refused, and the page stays the one open
    // file.
    EXPECT_FALSE(other.writeImage(a, nullptr, false, 0x80));
    EXPECT_EQ(other.depth(), 1u);
}

// Each failed picture still uses up its number, and the prepared obstacles below depend on that:
// doc3.gif and doc4.gif must be exactly the next names. Adding or removing a picture above them
// shifts the numbers.
TEST(HtmlExporterFiles, FailingPicturesWriteNoImage) {
    TempFolder folder;
    HtmlExporter exporter(folder.filePath("doc.html"));
    ASSERT_TRUE(exporter.openFile("", false));
    TestPicture cannotRender(4, 4, true);
    EXPECT_FALSE(exporter.writeImage(cannotRender, nullptr, false, 0));   // images/doc1.gif
    TestPicture empty(0, 4);
    EXPECT_FALSE(exporter.writeImage(empty, nullptr, false, 0));          // images/doc2.gif
    // The next image file is a directory: it cannot be made.
    ASSERT_EQ(::mkdir(folder.file("images/doc3.gif").c_str(), 0777), 0);
    TestPicture fine(4, 4);
    EXPECT_FALSE(exporter.writeImage(fine, nullptr, false, 0));
    // A file that takes no bytes: the writer fails.
    ASSERT_EQ(::symlink("/dev/full", folder.file("images/doc4.gif").c_str()), 0);
    EXPECT_FALSE(exporter.writeImage(fine, nullptr, false, 0));
    // An animation whose second frame fails leaves no image file open.
    EXPECT_TRUE(exporter.writePlotImage(fine, HtmlExporter::IMAGE_ANIMATION | HtmlExporter::IMAGE_FIRST));
    EXPECT_TRUE(exporter.writeImage(fine, nullptr, false, 0x81));
    // This is the last frame, so its failure must also close the image file that the first frame
    // opened; the depth of 1 below shows that it did.
    EXPECT_FALSE(exporter.writeImage(cannotRender, nullptr, false, 0x82));
    EXPECT_EQ(exporter.depth(), 1u);
    // BMP has no writer here.
    exporter.setImageFormat(HtmlExporter::IMAGE_BMP);
    EXPECT_FALSE(exporter.writeImage(fine, nullptr, false, 0));
    // The file is created before the missing writer is noticed. Its number is 6 because the
    // animation took just number 5 for both frames.
    EXPECT_TRUE(fileExists(folder.file("images/doc6.bmp")));
    exporter.closeAll();
    // The page stays empty even though the animation's first frame succeeded: the img tag is not
    // written until a picture is complete.
    EXPECT_EQ(readFile(folder.file("doc.html")), "");
}

}  // namespace

// Document::exportHtml with sections: file names with and without frames, the table of
// contents, collapsed sections' pages, escaping checked by outside parsers (xmllint and
// Python's html.parser), pictures read back by giflib, and failures.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/edit/Document.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/text/TextElement.h"
#include "document/export/HtmlExporter.h"
#include "export/html_test_support.h"
#include "tests/support/build_paths.h"
#include "tests/support/named_rows.h"

namespace {

// Test elements that export through the writer as text runs, bookmarked paragraphs and
// pictures do (leaves: the walk visits them once, in its leaf pass).
class HtmlText : public TextElement {
public:
    explicit HtmlText(const char* text) : TextElement(0, text) {}
    Element* cloneElement() const override { return new HtmlText(text()); }
    // Only the HTML export task is handled here. Other walk tasks go on to the base class, so the
    // element still behaves as ordinary text in them.
    void handleTask(WalkTask task, WalkControl& control) override {
        if (task != WalkTask::ExportHtml) {
            TextElement::handleTask(task, control);
            return;
        }
        // Writing in the leaf pass alone puts the text out once. A walk that carries no exporter
        // writes nothing.
        if (control.pass() == PASS_LEAF && control.htmlExporter) control.htmlExporter->writeText(text());
    }
};

// A bookmark with no text of its own: the base class gets an empty string and the name lives only
// in name_.
class HtmlBookmark : public TextElement {
public:
    explicit HtmlBookmark(const char* name) : TextElement(0, ""), name_(name) {}
    Element* cloneElement() const override { return new HtmlBookmark(name_.c_str()); }
    void handleTask(WalkTask task, WalkControl& control) override {
        if (task != WalkTask::ExportHtml) {
            TextElement::handleTask(task, control);
            return;
        }
        if (control.pass() != PASS_LEAF || !control.htmlExporter) return;
        control.htmlExporter->writeAnchor(name_.c_str());
        // Closes what writeAnchor opened. Nothing is written between the two calls, so the anchor
        // marks a place and wraps no text.
        control.htmlExporter->endLink();
    }

private:
    // An own copy of the name, which cloneElement reads back to build the duplicate.
    std::string name_;
};

class HtmlPicture : public TextElement {
public:
    HtmlPicture(int width, int height, bool fails = false) : TextElement(0, ""), picture_(width, height, fails) {}
    // The implicit copy constructor carries picture_ over, so a clone keeps the size and the fails
    // setting.
    Element* cloneElement() const override { return new HtmlPicture(*this); }
    void handleTask(WalkTask task, WalkControl& control) override {
        if (task != WalkTask::ExportHtml) {
            TextElement::handleTask(task, control);
            return;
        }
        if (control.pass() == PASS_LEAF && control.htmlExporter)
            control.htmlExporter->writeImage(picture_, "picture", false, 0);
    }

private:
    TestPicture picture_;
};

// A container, unlike the leaves above: it opens the paragraph in the before pass and closes it in
// the after pass, so whatever its children write in between lands inside it.
class HtmlParagraph : public ParagraphElement {
public:
    HtmlParagraph() : ParagraphElement(0, nullptr) {}
    HtmlParagraph(const HtmlParagraph& other) : ParagraphElement(other) {}
    Element* cloneElement() const override { return new HtmlParagraph(*this); }
    void handleTask(WalkTask task, WalkControl& control) override {
        if (task != WalkTask::ExportHtml) {
            ParagraphElement::handleTask(task, control);
            return;
        }
        if (!control.htmlExporter) return;
        if (control.pass() == PASS_BEFORE) control.htmlExporter->beginParagraph(nullptr);
        if (control.pass() == PASS_AFTER) control.htmlExporter->endParagraph();
    }
};

// Builds a paragraph from heap elements, inserted in list order. Document order matters, since the
// tests expect neighbouring texts to come out in that order.
Element* paragraph(std::initializer_list<Element*> items) {
    auto* p = new HtmlParagraph();
    for (Element* e : items) p->insertChild(e, nullptr, 2);
    return p;
}

SectionElement* section(int level, const char* heading, bool collapsed, std::initializer_list<Element*> children) {
    auto* s = new SectionElement(level);
    // A new section already has a first child, and the heading text goes into that one. The
    // content is then added to the section itself, next to the heading.
    s->firstChild()->insertChild(new HtmlText(heading), nullptr, 2);
    for (Element* c : children) s->insertChild(c, nullptr, 2);
    s->setCollapsedFlag(collapsed);
    return s;
}

// Bookmark names with quotes, an ampersand, angle brackets and a percent sign, characters that
// have a meaning of their own in HTML attributes or in link addresses. The outside checker must
// get them back unchanged.
const char* const kBookmarkTop = "say \"hi\" & <b> there";
const char* const kBookmarkInner = "inner \"mark\" 100%";

// root: a paragraph with a bookmark; an expanded chapter holding a collapsed section (with an
// expanded and a collapsed section inside it); a collapsed second chapter.
void buildWorksheet(Document& doc) {
    auto* root = new SectionElement();
    doc.setRoot(root);
    doc.setDisplayTitle("Sheet <one> & two");
    root->insertChild(paragraph({new HtmlText("Intro <text> & more\nsecond line"), new HtmlBookmark(kBookmarkTop)}),
                      nullptr, 2);
    // The heading ends in two blanks on purpose: the table of contents is expected to show it
    // without them. The sections nested here give the page numbers the tests look for: doc2.html
    // for the collapsed section, doc3.html for the deep one inside it. The inner expanded section
    // gets no page.
    root->insertChild(
        section(1, "Chapter <1> & intro  ", false,
                {paragraph({new HtmlText("In chapter one")}),
                 section(2, "Collapsed & <hidden>", true,
                         {paragraph({new HtmlText("Hidden text one"), new HtmlPicture(7, 5)}),
                          section(3, "Inner expanded", false,
                                  {paragraph({new HtmlText("Inner text"), new HtmlBookmark(kBookmarkInner)})}),
                          section(3, "Deep collapsed", true, {paragraph({new HtmlText("Deep text")})})})}),
        nullptr, 2);
    root->insertChild(section(1, "Second", true, {paragraph({new HtmlText("Second text"), new HtmlPicture(3, 9)})}),
                      nullptr, 2);
}

// The messages of xmllint's error lines (the lines after each show the place).
std::vector<std::string> xmllintFaults(const std::string& output) {
    std::vector<std::string> faults;
    const std::string marker = "parser error : ";
    size_t at = 0;
    while (at < output.size()) {
        // Takes the output line by line. A last line without a newline ends at the end of the
        // string; at then becomes size + 1, which ends the loop.
        size_t end = output.find('\n', at);
        if (end == std::string::npos) end = output.size();
        std::string line = output.substr(at, end - at);
        // Keeps only what follows the marker, so "x.html:3: parser error : Bad tag" yields "Bad
        // tag". Lines without the marker are passed over.
        if (size_t m = line.find(marker); m != std::string::npos) faults.push_back(line.substr(m + marker.size()));
        at = end + 1;
    }
    return faults;
}

using kelvo_test::PrintTo;

// One row of the parameterized test. The using-declaration above places PrintTo in this struct's
// own namespace, where GoogleTest's argument-dependent lookup finds it when it prints a row.
struct ExportCase {
    const char* name;
    bool frames;
    std::set<std::string> pages;
    const char* content;  // the file holding the root's content
};

class HtmlExport : public ::testing::TestWithParam<ExportCase> {
protected:
    // documentOptions is shared by all tests in the program, so the setting is put back here,
    // which also runs when an ASSERT ends the test early.
    void TearDown() override { documentOptions.htmlFrames = true; }
};

TEST_P(HtmlExport, PagesNamesAndLinks) {
    const ExportCase& c = GetParam();
    documentOptions.htmlFrames = c.frames;
    TempFolder folder;
    Document doc;
    buildWorksheet(doc);
    KString error;
    ASSERT_TRUE(doc.exportHtml(folder.filePath("doc.html"), error)) << error.text();

    std::set<std::string> pages;
    // The list holds more names than either row expects. doc5.html belongs to neither, so one page
    // too many shows up in the comparison, as does doc1.html without frames.
    for (const char* name : {"doc.html", "docTOC.html", "doc1.html", "doc2.html", "doc3.html", "doc4.html", "doc5.html"})
        if (fileExists(folder.file(name))) pages.insert(name);
    EXPECT_EQ(pages, c.pages);
    EXPECT_TRUE(fileExists(folder.file("images/doc1.gif")));
    EXPECT_TRUE(fileExists(folder.file("images/doc2.gif")));

    // Collapsed sections' pages in document order, each linked from the page around it.
    std::string content = readFile(folder.file(c.content));
    EXPECT_NE(content.find("<a href=\"doc4.html\" target=\"Content\">Second</a>"), std::string::npos);
    // The first chapter is expanded and so has no page of its own; its text and its link to
    // doc2.html stand in the root's content file.
    std::string chapterPage = content;
    EXPECT_NE(chapterPage.find("<a href=\"doc2.html\" target=\"Content\">Collapsed &amp; &lt;hidden&gt;</a>"),
              std::string::npos);
    std::string collapsedPage = readFile(folder.file("doc2.html"));
    EXPECT_NE(collapsedPage.find("Hidden text one"), std::string::npos);
    EXPECT_NE(collapsedPage.find("Inner text"), std::string::npos) << "an expanded section writes into its page";
    EXPECT_NE(collapsedPage.find("<a href=\"doc3.html\""), std::string::npos);
    EXPECT_NE(readFile(folder.file("doc3.html")).find("Deep text"), std::string::npos);
    EXPECT_EQ(content.find("Hidden text one"), std::string::npos);

    if (c.frames) {
        std::string toc = readFile(folder.file("docTOC.html"));
        EXPECT_NE(toc.find("<table width=1000><tr><td>\n"), std::string::npos);
        // The document's display title heads the contents and links to the first automatic
        // bookmark, at the top of the content page.
        EXPECT_NE(toc.find("<a href=\"doc1.html#KelvoAutoBookmark1\" target=\"Content\">Sheet &lt;one&gt; &amp; two</a>"),
                  std::string::npos);
        // The open list after the entry holds the chapter's subsections.
        EXPECT_NE(toc.find("<li><font size=-1><a href=\"doc1.html#KelvoAutoBookmark2\" target=\"Content\">"
                           "Chapter &lt;1&gt; &amp; intro</a></font>\n<ul>\n"),
                  std::string::npos);
        EXPECT_NE(toc.find("<a href=\"doc2.html#KelvoAutoBookmark4\""), std::string::npos)
            << "the expanded section inside the collapsed one is in the collapsed one's page";
    }

    // Outside readers: every link names an existing file and anchor; texts and bookmarks parse
    // back unchanged.
    std::string command = "python3 " + shellQuote(std::string(build_paths::source_dir()) + "/tests/document/export/check_html.py") + " " +
                          shellQuote(folder.path());
    // The texts are passed as they read in the document, not escaped, because the checker compares
    // them after parsing. shellQuote is needed: they hold angle brackets, ampersands and a
    // newline, which the shell would otherwise act on.
    for (const char* text : {"Intro <text> & more\nsecond line", "Chapter <1> & intro", "Collapsed & <hidden>",
                             "Inner text", "Deep text", "Second text"})
        command += " --text " + shellQuote(text);
    for (const char* anchor : {kBookmarkTop, kBookmarkInner}) command += " --anchor " + shellQuote(anchor);
    std::string output;
    EXPECT_EQ(runCommand(command, output), 0) << output;

    // xmllint answers 0 even for pages it finds faults in: what it prints is the verdict, and
    // it finds none.  Each page names its HTML 4.01 type: Frameset for the frame page,
    // Transitional for the others.
    const std::string framesetType = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Frameset//EN\"";
    const std::string transitionalType = "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\"";
    for (const std::string& page : c.pages) {
        EXPECT_EQ(runCommand("xmllint --html --noout " + shellQuote(folder.file(page)), output), 0) << page;
        EXPECT_EQ(output, "") << page;
        for (const std::string& fault : xmllintFaults(output)) ADD_FAILURE() << page << ": " << fault;
        // doc.html is the frame page only with frames; without them it holds the content itself
        // and is Transitional like the rest.
        const std::string& type = c.frames && page == "doc.html" ? framesetType : transitionalType;
        // Compares just the start of the page. An empty page gives a nonzero result and fails too.
        EXPECT_EQ(readFile(folder.file(page)).compare(0, type.size(), type), 0) << page;
    }

    DecodedGif gif = decodeGif(folder.file("images/doc1.gif"));
    ASSERT_TRUE(gif.ok);
    TestPicture source(7, 5);
    // 7 * 5 = 35 also tells the pictures apart, since the one in the second chapter has 3 * 9 = 27
    // pixels. As an ASSERT it guards the loop below, whose highest index is 4 * 7 + 6 = 34.
    ASSERT_EQ(gif.pixels.size(), 35u);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) EXPECT_EQ(gif.pixels[y * 7 + x], source.pixelColor(x, y));
}

// The row names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Frames, HtmlExport,
    ::testing::Values(
        ExportCase{"without_frames", false, {"doc.html", "doc2.html", "doc3.html", "doc4.html"}, "doc.html"},
        ExportCase{"with_frames", true, {"doc.html", "docTOC.html", "doc1.html", "doc2.html", "doc3.html", "doc4.html"},
                   "doc1.html"}),
    [](const ::testing::TestParamInfo<ExportCase>& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    bool frames;
    const char* blocked;  // made a directory before the export
    const char* error;
};

TEST(HtmlExportFailure, FilesThatCannotBeMade) {
    // Each row blocks one file and expects the message for that stage. The last blocks the page of
    // the section nested inside another collapsed one, so the failure has to travel up through
    // both to the result.
    const FailureCase cases[] = {
        {"main file, frames", true, "doc.html", "Unable to create the main file"},
        {"contents, frames", true, "docTOC.html", "Unable to create a table of contents"},
        {"content, frames", true, "doc1.html", "Unable to save the document as HTML"},
        {"content, no frames", false, "doc.html", "Unable to save the document as HTML"},
        {"collapsed page", false, "doc3.html", "Unable to save the document as HTML"},
    };
    for (const FailureCase& c : cases) {
        documentOptions.htmlFrames = c.frames;
        TempFolder folder;
        // A directory of the same name cannot be opened for writing, whatever rights the user
        // running the test has.
        ASSERT_EQ(::mkdir(folder.file(c.blocked).c_str(), 0777), 0);
        Document doc;
        buildWorksheet(doc);
        KString error;
        EXPECT_FALSE(doc.exportHtml(folder.filePath("doc.html"), error)) << c.name;
        EXPECT_STREQ(error.text(), c.error) << c.name;
    }
    documentOptions.htmlFrames = true;


    // An export folder that cannot be written to (here: one that does not exist).
    for (bool frames : {true, false}) {
        documentOptions.htmlFrames = frames;
        TempFolder folder;
        Document doc;
        buildWorksheet(doc);
        KString error;
        EXPECT_FALSE(doc.exportHtml(folder.filePath("missing/doc.html"), error));
        // With frames the frame page is the first to fail; without them it is the content page,
        // hence the two messages.
        EXPECT_STREQ(error.text(), frames ? "Unable to create the main file" : "Unable to save the document as HTML");
    }
    documentOptions.htmlFrames = true;
}

TEST(HtmlExportFailure, PictureThatFailsWritesNoImage) {
    documentOptions.htmlFrames = false;
    TempFolder folder;
    Document doc;
    auto* root = new SectionElement();
    doc.setRoot(root);
    // The failing picture stands between two texts, so finding "beforeafter" shows that it left
    // nothing behind and that the export went on after it.
    root->insertChild(paragraph({new HtmlText("before"), new HtmlPicture(4, 4, true), new HtmlText("after")}), nullptr, 2);
    KString error;
    EXPECT_TRUE(doc.exportHtml(folder.filePath("doc.html"), error));
    std::string page = readFile(folder.file("doc.html"));
    EXPECT_EQ(page.find("<img"), std::string::npos);
    EXPECT_NE(page.find("beforeafter"), std::string::npos) << page;
    documentOptions.htmlFrames = true;

    // A document that never got a root has nothing to export and must report failure, even though
    // doc.html can be written in this folder.
    Document empty;
    EXPECT_FALSE(empty.exportHtml(folder.filePath("doc.html"), error)) << "no root";
}

}  // namespace

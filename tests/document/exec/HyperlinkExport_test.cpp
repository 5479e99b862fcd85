// The HTML export of hyperlinks, read back by html5lib as a browser reads it: references, frame
// targets and link texts of every kind of link, with targets, bookmarks and topics holding
// quotes, "&", "<", blanks and "--"; a help topic without "HTML Live Help" as two comments that
// end where they should.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "document/edit/Document.h"
#include "document/elements/text/HyperlinkElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/text/TextElement.h"
#include "document/tree/DocumentHost.h"
#include "export/html_test_support.h"
#include "options/KOptions.h"
#include "options/KOptionsHost.h"
#include "platform/gui/base/Config.h"
#include "tests/support/build_paths.h"

namespace {

// The "-->" inside would close an HTML comment early if it were written as it stands, and the
// quote, "<" and "&" would do the same harm in an attribute or in text. The expected lines are
// built from this same constant, so the topic has to come back character for character.
const char* const kTopic = "plot-->options -- x\"<y>&-";
// Used twice: as the bookmark of the paragraph in the collapsed section and as the bookmark the
// "same sheet" link asks for. The two must stay equal, or that link has nothing to lead to.
const char* const kDeepMark = "deep \"mark\" & 100%";

// The host that KOptions requires, answering with fixed sizes, no printers and no recent files, so
// the options don't depend on the machine the test runs on.
class QuietHost : public KOptionsHost {
public:
    Size screenSize() override { return Size(1024, 768); }
    bool mainFrame(FrameState&) override { return false; }
    bool activeWorksheetFrame(bool&) override { return false; }
    bool paletteWindow(int, bool&, Point&) override { return false; }
    bool measurePalettes(Size sizes[PALETTE_COUNT]) override {
        for (int i = 0; i < PALETTE_COUNT; ++i) sizes[i] = Size(100, 100);
        return true;
    }
    int printerCount() override { return 0; }
    String printerName(int) override { return String(); }
    void makePrinter(const String&) override {}
    bool currentPrinter(String&) override { return false; }
    void addRecentFile(const String&) override {}
    int recentFileCount() override { return 0; }
    String recentFile(int) override { return String(); }
    // Returns a reference, so the paths need storage that lives as long as the host. The mask
    // folds the kind into 0 to 3 (5 becomes 1), which stays inside the array only while
    // APP_PATH_COUNT is at least 4.
    FilePath& applicationPath(int kind) override { return paths[kind & 3]; }
    FilePath paths[APP_PATH_COUNT];
};

// The kinds as the expected page shows them: 0 is plain text, 1 a worksheet, or a bookmark of this
// document when the target is empty, 2 a help topic, 3 a text. The caller receives a raw pointer
// and hands it on to para().
HyperlinkElement* link(int kind, const char* target, const char* bookmark, const char* label) {
    auto* l = new HyperlinkElement();
    l->setLabel(label);
    l->set(kind, target, bookmark);
    return l;
}

// Inserting after a null reference appends: the test expects the links in the order in which they
// were inserted here and in buildWorksheet().
ParagraphElement* para(std::vector<Element*> children, const char* bookmark = nullptr) {
    auto* p = new ParagraphElement(0, nullptr);
    for (Element* c : children) p->insertChild(c, nullptr, kInsertAfter);
    if (bookmark) p->bookmark.assign(bookmark);
    return p;
}

// Every kind of link in the root's page; the bookmark an empty target leads to in the page of
// a collapsed section.
void buildWorksheet(Document& doc) {
    auto* root = new SectionElement();
    doc.setRoot(root);
    doc.setDisplayTitle("Links");
    // The quotes in the target and in the bookmark must survive inside one attribute. The test
    // expects "intro & more.kws" to become "intro & more.html", with the bookmark after a "#".
    root->insertChild(para({link(1, "dir \"x\"/intro & more.kws", "start & \"go\"", "Intro <one> & \"two\"")}, "top"),
                      nullptr, kInsertAfter);
    root->insertChild(para({link(2, kTopic, "", "Help & <topic>")}), nullptr, kInsertAfter);
    root->insertChild(para({link(3, "Some text", "", "pop")}), nullptr, kInsertAfter);
    // With an empty target only the bookmark decides the page. The marked paragraph lies in the
    // collapsed section, so the reference becomes "doc2.html#" plus the mark and opens in the
    // frame "Content" instead of "_top".
    root->insertChild(para({link(1, "", kDeepMark, "same sheet")}), nullptr, kInsertAfter);
    root->insertChild(para({link(1, "/abs/dir/file name.kws", "", "absolute")}), nullptr, kInsertAfter);
    // The target must not show up anywhere: a link of kind 0 gives no line in the list of links,
    // only its label as text.
    root->insertChild(para({link(0, "ignored", "", "plain & simple")}), nullptr, kInsertAfter);
    auto* section = new SectionElement(1);
    // The section's first child holds its title, and "Deep" is the text expected for the section's
    // entry in the parent's page.
    section->firstChild()->insertChild(new TextElement(-1, "Deep"), nullptr, kInsertAfter);
    section->insertChild(para({new TextElement(-1, "deep text")}, kDeepMark), nullptr, kInsertAfter);
    section->setCollapsedFlag(true);
    root->insertChild(section, nullptr, kInsertAfter);
}

// What html5lib reads in the pages, one line per link or comment (check_links.py).
std::vector<std::string> readBack(const std::string& folder) {
    std::vector<std::string> lines;
    // Debian's interpreter, which python3-html5lib installs for (another python3 may come first
    // on PATH).
    const std::string command =
        "/usr/bin/python3 '" + std::string(build_paths::source_dir()) + "/tests/document/export/check_links.py' '" + folder + "' 2>&1";
    // The command sends standard error into the same pipe, so a Python traceback ends up in the
    // failure message below. If the pipe can't be opened the empty result still fails the test,
    // because the expected list is never empty.
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return lines;
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    // The status from pclose() is a wait status: the exit code means something only if the process
    // ended by itself, so a script killed by a signal counts as a failure too.
    const int status = ::pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
    // Cuts the output at each newline and drops whatever follows the last one: "a\nb\n" gives "a"
    // and "b" without an empty third line.
    std::size_t start = 0;
    for (std::size_t end; (end = out.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(out.substr(start, end - start));
    return lines;
}

// The lines of the page, in order.
std::vector<std::string> ofPage(const std::vector<std::string>& lines, const std::string& page) {
    std::vector<std::string> out;
    // A line starts with a letter and a tab, so the page name begins at position 2. Comparing the
    // tab after the name as well keeps a longer name with the same beginning out, and the size
    // test comes first because compare() throws when the position is past the end.
    for (const std::string& l : lines)
        if (l.size() > 2 && l.compare(2, page.size() + 1, page + "\t") == 0) out.push_back(l);
    return out;
}

// The document's host: answers the options of the test.
struct OptionsHost : DocumentHost {
    const KOptions* options() override { return programOptions; }
    const KOptions* programOptions = nullptr;
};

// options_ is built from host_ and config_ and is declared after them, so it is destroyed before
// them. documentHost_ only borrows the pointer and owns nothing.
class HyperlinkExportTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* words[] = {"wkelvo"};
        options_ = std::make_unique<KOptions>(1, words, host_, config_);
        documentHost_.programOptions = options_.get();
    }

    QuietHost host_;
    Config config_;
    std::unique_ptr<KOptions> options_;
    OptionsHost documentHost_;
};

TEST_F(HyperlinkExportTest, LinksParseIntoTheIntendedReferencesAndTexts) {
    // Only the help topic may differ between the two passes: a link made of prefix, topic and
    // suffix with live help, two comments without it.
    for (bool liveHelp : {false, true}) {
        options_->htmlLiveHelp = liveHelp;
        options_->htmlLiveHelpPrefix.assign("http://help.example/find?q=");
        options_->htmlLiveHelpSuffix.assign("&lang=en");
        Document doc;
        // The host must be set before the export, since the live help settings reach the document
        // through its options().
        doc.setHost(&documentHost_);
        buildWorksheet(doc);
        TempFolder folder;
        KString error;
        ASSERT_TRUE(doc.exportHtml(folder.filePath("doc.html"), error)) << error.text();
        const std::vector<std::string> page = ofPage(readBack(folder.path()), "doc1.html");
        // The fields are separated by tabs: "C", page and text for a comment; "A", page,
        // reference, frame and link text for a link. The list is compared whole and in order, so
        // an extra link or a comment that ends too early fails as well.
        std::vector<std::string> expected = {
            "C\tdoc1.html\t Created by Kelvo V Release 5, IBM INTEL NT ",
            "A\tdoc1.html\tdir \"x\"/intro & more.html#start & \"go\"\t_top\tIntro <one> & \"two\"",
        };
        if (liveHelp) {
            expected.push_back(std::string("A\tdoc1.html\thttp://help.example/find?q=") + kTopic + "&lang=en\t_top\t" +
                               "Help & <topic>");
        } else {
            expected.push_back(std::string("C\tdoc1.html\t HelpHyperlink topic=") + kTopic + " ");
            expected.push_back("C\tdoc1.html\t /HelpHyperlink ");
        }
        expected.push_back("A\tdoc1.html\tSome text.html\t_top\tpop");
        expected.push_back(std::string("A\tdoc1.html\tdoc2.html#") + kDeepMark + "\tContent\tsame sheet");
        expected.push_back("A\tdoc1.html\tfile:///abs/dir/file name.html\t_top\tabsolute");
        // The collapsed section's own entry in its parent's page.
        expected.push_back("A\tdoc1.html\tdoc2.html\tContent\tDeep");
        EXPECT_EQ(page, expected) << (liveHelp ? "live help" : "no live help");
        // The raw page is needed here because the list read back holds links and comments only, so
        // plain text can't be checked there. For the same reason the escapes are visible: "&amp;"
        // rather than "&".
        const std::string text = readFile(folder.file("doc1.html"));
        EXPECT_NE(text.find("plain &amp; simple"), std::string::npos) << "kind 0 is plain text";
        if (!liveHelp) {
            // The label stands between the comments, as text.
            const std::size_t open = text.find("<!-- HelpHyperlink");
            const std::size_t close = text.find("<!-- /HelpHyperlink -->");
            // Both positions must be valid before substr() uses them. Searching only between them
            // proves that the label is outside the comments and not merely somewhere in the page.
            ASSERT_NE(open, std::string::npos);
            ASSERT_NE(close, std::string::npos);
            EXPECT_NE(text.substr(open, close - open).find("Help &amp; &lt;topic&gt;"), std::string::npos);
        }
    }
}

}  // namespace

// Hyperlinks: the description, the "HYPERLNK" record (round trips, styles, paths written on other
// platforms, damaged records), the target path, following through a recording window, the
// mouse protocol, splitting, the conversion of marked text and the pop-up's geometry.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/elements/text/FormatCommand.h"
#include "document/elements/text/HyperlinkElement.h"
#include "document/elements/text/LinkTarget.h"
#include "document/elements/text/TextCaret.h"
#include "document/tree/CaretPosition.h"
#include "document/tree/CommandId.h"
#include "document/tree/DocumentHost.h"
#include "document/tree/EditCommand.h"
#include "tests/support/named_rows.h"
#include "tests/document/elements/common/text_fixture.h"

using namespace textfixture;

namespace {

using kelvo_test::PrintTo;

// A document with a file name and a kind of its own (2: a help document).
class LinkDocument : public Document {
public:
    // Empty stands for a document never saved: a relative target then stays as it is, and an empty
    // one gives no path.
    std::string path;
    // Follow reads this to tell a help page from a worksheet; only a help page puts its title into
    // the help history.
    int kind = 1;
    DocumentKind documentKind() const override { return static_cast<DocumentKind>(kind); }
    std::string filePath() const override { return path; }
};

// A window that logs what following asks of the program, one entry per call.
class LinkWindow : public TestWindow, public WindowLinks {
public:
    LinkWindow(ByteView* view, Document* doc) : TestWindow(view, doc) {}
    // A window may lack the bars or the links facet.
    WindowBars* bars() override { return hasBars ? TestWindow::bars() : nullptr; }
    WindowLinks* links() override { return hasLinks ? this : nullptr; }

    // A click reads this to choose the window: with a kernel connection the link opens a new
    // window, without one it opens in place, and Ctrl swaps the two.
    bool hasKernelConnection() const override { return kernel; }
    void addToHelpHistory(const char* title) override { log.push_back(std::string("history(") + title + ")"); }
    // Logs the search whether or not it succeeds. A non-null result means the target is already
    // open, and following then goes on with that window instead of opening another.
    ElementWindow* bringOpenWindowForward(int mode, const char* name) override {
        log.push_back("find(" + std::to_string(mode) + "," + name + ")");
        return openElsewhere ? other : nullptr;
    }
    // The log entry is made before the result is known, so a failed open still shows. A false
    // result must keep the link from asking for its bookmark.
    bool openWorksheet(const char* path, bool newWindow) override {
        log.push_back(std::string("open(") + path + (newWindow ? ",new)" : ",here)"));
        return opens;
    }
    // The window answers with itself, so the bookmark asked for after an open lands in the same
    // log, behind the open entry.
    ElementWindow* activeWorksheetWindow() override { return this; }
    bool gotoBookmark(const char* name) override {
        log.push_back(std::string("bookmark(") + name + ")");
        return true;
    }
    // Writes the anchor into the entry, so a test can check the position as well as the text: an
    // anchor of 7, 9 gives "popup(7,9,Shown text)".
    void showLinkPopup(ElementPoint anchor, const char* text) override {
        log.push_back("popup(" + std::to_string(anchor.x) + "," + std::to_string(anchor.y) + "," + text + ")");
    }
    void captureElement(Element* element, ElementPoint) override { captured = element; }
    // Clears the capture only for the element that holds it, so a release by some other element
    // leaves the pointer set and a test notices.
    void releaseElement(Element* element, ElementPoint) override {
        if (captured == element) captured = nullptr;
    }
    void setPointer(int id) override { pointer = id; }
    // Plays the part of the link dialog. Each action is recorded first, so a test can tell a
    // cancelled dialog from one that was never asked for. With dialogConfirms set it fills in a
    // fixed target and returns true; otherwise it returns false, as a cancelled dialog does.
    bool executeAction(const EditCommand& command) override {
        actions.push_back(command.action);
        if (command.action == EditAction::EditHyperlink && dialogConfirms) {
            auto* link = dynamic_cast<HyperlinkElement*>(command.target());
            // The command's target may be no hyperlink; nothing is changed then and the action
            // counts as not done.
            if (link) link->set(LinkTarget::KIND_WORKSHEET, "intro.kws", "start");
            return link != nullptr;
        }
        return false;
    }

    // Puts the entries in one string with semicolons between them, so a single comparison checks
    // both the calls and their order, for example "status();bookmark(start)".
    std::string joined() const {
        std::string out;
        for (const std::string& entry : log) out += (out.empty() ? "" : ";") + entry;
        return out;
    }

    // Shared by three objects: LinkHost and OtherWindow append here too, which is what makes the
    // order of calls across host and windows visible.
    std::vector<std::string> log;
    std::vector<EditAction> actions;
    std::string status;
    bool kernel = true;
    // Result of both openWorksheet and the host's showHelpTopic.
    bool opens = true;
    bool openElsewhere = false;
    bool dialogConfirms = false;
    bool hasBars = true;
    bool hasLinks = true;
    Element* captured = nullptr;
    int pointer = 0;
    // Not owned. While it is null, openElsewhere has no effect, since the search then returns null
    // either way.
    ElementWindow* other = nullptr;
};

// The host of the link's document: logs the status line and the help topics into the window's
// log, "here" for a topic shown in place of the window's document.
struct LinkHost : DocumentHost {
    // A null text counts as an empty one, so clearing the line is logged as "status()" in both
    // cases.
    void setStatusMessage(const char* text) override {
        window->status = text ? text : "";
        window->log.push_back("status(" + window->status + ")");
    }
    bool showHelpTopic(const char* topic, const char*, ElementWindow* inPlaceOf) override {
        // Three outcomes are told apart: this window gives "here", another window gives
        // "elsewhere", and null gives "new".
        const char* where = inPlaceOf == window ? ",here)" : inPlaceOf ? ",elsewhere)" : ",new)";
        window->log.push_back(std::string("help(") + topic + where);
        return window->opens;
    }
    // Must be set before the host is given to a document, because the calls above use it
    // unchecked.
    LinkWindow* window = nullptr;
};

// The other window a target may already be open in: logs its bookmark as "other:...".
class OtherWindow : public LinkWindow {
public:
    OtherWindow(ByteView* view, Document* doc, LinkWindow* log) : LinkWindow(view, doc), main_(log) {}
    // Only the bookmark goes to the main window's log. Anything else asked of this window lands in
    // its own log, which the tests don't read.
    bool gotoBookmark(const char* name) override {
        main_->log.push_back(std::string("other.bookmark(") + name + ")");
        return true;
    }

private:
    LinkWindow* main_;
};

// Replaces the plain document and window of the text fixture with the recording ones, and adds
// helpers that make a link, write its record and read records back under a chosen platform and
// version.
class HyperlinkTest : public TextFixture {
protected:
    void SetUp() override {
        registerTextReaders();
        registerHyperlinkReaders();
        // The same object is kept under two types: doc serves the fixture's helpers, linkDoc gives
        // access to the path and the kind.
        linkDoc = new LinkDocument;
        doc = linkDoc;
        root = new SectionElement();
        doc->setRoot(root);
        view = std::make_unique<ByteView>(doc);
        auto w = std::make_unique<LinkWindow>(view.get(), doc);
        // The plain pointer has to be taken before the move below, which hands the window to the
        // view and leaves w empty.
        window = w.get();
        view->setWindow(std::move(w));
        // Set before setHost, so that a message sent by the document from then on finds a window
        // to log into.
        host.window = window;
        doc->setHost(&host);
        plainStyle = paraStyle([](ParaStyle&) {});
    }

    // Returns a link without an owner: a test either wraps it in a unique_ptr or puts it into a
    // paragraph.
    static HyperlinkElement* link(int kind, const char* target, const char* bookmark, const char* label = "intro") {
        auto* l = new HyperlinkElement();
        l->setLabel(label);
        l->set(kind, target, bookmark);
        return l;
    }
    static std::string record(Element* e) {
        KWorksheetWriter writer;
        WalkControl control;
        // Visits the element both before and after its content, so a record written in two halves
        // comes out whole.
        control.flags = WALK_BEFORE | WALK_AFTER;
        control.writer = &writer;
        walkTask(*e, WalkTask::WriteRecord, control);
        return writer.getBuffer();
    }
    // The records read with the platform of a "{VERSION" record.
    static std::vector<std::unique_ptr<Element>> readWith(const std::string& bytes, bool nt, const char* platform,
                                                          int major = 3, int minor = 0) {
        KWorksheetReader reader;
        // The added brace acts as the end of an enclosing group, so the reader meets a proper end
        // after the last record.
        reader.openMemory(bytes + "}");
        // Version and platform are set by hand in place of a "{VERSION" record; they decide how
        // paths and the fields after the bookmark are read.
        reader.majorVersion = major;
        reader.minorVersion = minor;
        reader.platformIsNt = nt;
        reader.platformName = platform;
        std::vector<std::unique_ptr<Element>> out;
        // Reading a damaged record may leave by an error jump. The depth is compared at the end to
        // prove that each handler set up on the way was taken down again.
        const int depth = errjump_depth();
        // The limit turns a reader that stops moving forward into a failed test instead of an
        // endless loop; it also means that at most 100 records are read.
        for (int guard = 0; guard < 100; ++guard) {
            Element* e = nullptr;
            if (!worksheetTagTable.readNewRep(reader, e, nullptr, false, nullptr)) break;
            // A record that gives no element is skipped, so the size of the result counts
            // elements, not records.
            if (e) out.emplace_back(e);
        }
        EXPECT_EQ(errjump_depth(), depth);
        return out;
    }

    LinkDocument* linkDoc = nullptr;
    LinkWindow* window = nullptr;
    LinkHost host;
};

// ---- description -------------------------------------------------------------------------------

struct DescribeRow {
    const char* name;
    int kind;
    const char* target;
    // May be null; the description then ends after the target, just as with an empty bookmark.
    const char* bookmark;
    const char* expected;
};

TEST(LinkTargetDescribe, NamesKindTargetAndBookmark) {
    const DescribeRow rows[] = {
        {"worksheet with bookmark", 1, "intro.kws", "start", "LINK: [Worksheet] intro.kws :: start"},
        {"no target", 0, "ignored", "ignored", "LINK: no target defined"},
        {"topic without bookmark", 2, "int", "", "LINK: [Help Topic] int"},
        {"pop-up", 3, "Some text", nullptr, "LINK: [Help Popup] Some text"},
    };
    // Kind 0 hides whatever target and bookmark were given, and " :: " appears only with a
    // bookmark that is not empty.
    for (const DescribeRow& r : rows) {
        LinkTarget t;
        t.set(r.kind, r.target, r.bookmark);
        EXPECT_EQ(t.describe(), r.expected) << r.name;
    }
}

// ---- the record ----------------------------------------------------------------------------------

TEST_F(HyperlinkTest, RecordsOfAllKindsRoundTripByteForByte) {
    // The texts hold the characters the record format uses itself: quotes, braces, a backslash and
    // a line break. Each must be escaped on writing and restored on reading.
    const struct {
        const char* name;
        int kind;
        const char* target;
        const char* bookmark;
        int style;
    } rows[] = {
        {"none", 0, "", "", 17},
        {"worksheet", 1, "sub dir/intro.kws", "start \"here\"", 17},
        {"topic", 2, "plot,options", "", 17},
        {"pop-up", 3, "A text\nwith {braces} and \\ and \"quotes\"", "", 31},
    };
    for (const auto& r : rows) {
        std::unique_ptr<HyperlinkElement> l(link(r.kind, r.target, r.bookmark, "the \"label\""));
        // Reading gives a pop-up style 31 whatever was stored. The link needs the same index
        // before it is written, or the bytes compared at the end would differ.
        if (r.kind == 3) l->setStyleIndex(31);
        const std::string bytes = record(l.get());
        auto read = readWith(bytes, true, "IBM INTEL NT");
        ASSERT_EQ(read.size(), 1u) << r.name;
        auto* back = dynamic_cast<HyperlinkElement*>(read[0].get());
        ASSERT_NE(back, nullptr) << r.name;
        EXPECT_EQ(back->linkKind(), r.kind) << r.name;
        EXPECT_EQ(back->target(), r.target) << r.name;
        EXPECT_EQ(back->bookmark(), r.bookmark) << r.name;
        EXPECT_EQ(std::string(back->text()), "the \"label\"") << r.name;
        EXPECT_EQ(back->styleIndex(), r.style) << r.name;
        // Writing the link that was read must give the same bytes again, which also covers
        // anything in the record that the getters above don't show.
        EXPECT_EQ(record(back), bytes) << r.name;
    }
}

TEST_F(HyperlinkTest, ReadStyleIsTheLinkStyleWhateverIndexIsStored) {
    // The values include a negative one and one far too large. Neither may reach the element: the
    // kind alone decides, 17 for the worksheet link and 31 for the pop-up.
    for (const char* stored : {"0", "5", "17", "31", "-1", "40000"}) {
        auto read = readWith(std::string("{HYPERLNK ") + stored + " \"x\" 1 \"a.kws\" \"\" }{HYPERLNK " + stored +
                                 " \"y\" 3 \"pop\" \"\" }",
                             true, "IBM INTEL NT");
        // Two elements must come back, so an odd index in the first record must not disturb the
        // reading of the second.
        ASSERT_EQ(read.size(), 2u) << stored;
        EXPECT_EQ(static_cast<HyperlinkElement*>(read[0].get())->styleIndex(), 17) << stored;
        EXPECT_EQ(static_cast<HyperlinkElement*>(read[1].get())->styleIndex(), 31) << stored;
    }
}

struct PlatformRow {
    const char* name;
    bool nt;
    const char* platform;
    int kind;
    // The path as the other platform wrote it. It goes into the record unchanged and is converted
    // only on reading.
    const char* stored;
    const char* expected;
};

TEST_F(HyperlinkTest, WorksheetPathsWrittenElsewhereBecomeThisPlatformsPaths) {
    // Volume and drive names are dropped: "Disk:Work:intro.kws" becomes "/Work/intro.kws" and
    // "C:\WORK\INTRO.KWS" becomes "/WORK/INTRO.KWS". A leading colon marks a relative Macintosh
    // path and goes away. Paths that already use slashes stay as they are, spaces included, and
    // only kind 1 is converted, so topics and pop-up texts keep their colons and backslashes.
    const PlatformRow rows[] = {
        {"Macintosh absolute", false, "APPLE MACINTOSH", 1, "Disk:Work:intro.kws", "/Work/intro.kws"},
        {"Macintosh relative", false, "APPLE", 1, ":sub:intro.kws", "sub/intro.kws"},
        {"DOS absolute", false, "IBM INTEL DOS", 1, "C:\\WORK\\INTRO.KWS", "/WORK/INTRO.KWS"},
        {"Windows 3 relative", false, "IBM INTEL WIN", 1, "sub\\intro.kws", "sub/intro.kws"},
        {"other Unix", false, "SUN SPARC", 1, "sub/intro.kws", "sub/intro.kws"},
        {"older Windows platform string", false, "MS-Windows", 1, "C:\\WIN\\intro.kws", "/WIN/intro.kws"},
        {"Windows-written relative", true, "IBM INTEL NT", 1, "..\\lib\\intro.kws", "../lib/intro.kws"},
        {"this program's own path", true, "IBM INTEL NT", 1, "/home/u/a b/intro.kws", "/home/u/a b/intro.kws"},
        {"own relative path", true, "IBM INTEL NT", 1, "sub/intro.kws", "sub/intro.kws"},
        {"a topic is no path", false, "APPLE", 2, "a:b\\c", "a:b\\c"},
        {"a pop-up text is no path", true, "IBM INTEL NT", 3, "x\\y", "x\\y"},
    };
    for (const PlatformRow& r : rows) {
        std::unique_ptr<HyperlinkElement> l(link(r.kind, r.stored, "mark"));
        auto read = readWith(record(l.get()), r.nt, r.platform);
        ASSERT_EQ(read.size(), 1u) << r.name;
        auto* back = static_cast<HyperlinkElement*>(read[0].get());
        EXPECT_EQ(back->target(), r.expected) << r.name;
        EXPECT_EQ(back->bookmark(), "mark") << r.name;
    }
}

TEST_F(HyperlinkTest, WindowsWrittenRelativeTargetResolvesAgainstTheWorksheet) {
    linkDoc->path = "/home/u/ws/main.kws";
    // Each separator is written as four backslashes here: two after the compiler, which the
    // record's own escaping reads as one. Reading gives "../lib/intro.kws".
    auto read = readWith("{HYPERLNK 17 \"x\" 1 \"..\\\\lib\\\\intro.kws\" \"\" }", true, "IBM INTEL NT");
    ASSERT_EQ(read.size(), 1u);
    auto* back = static_cast<HyperlinkElement*>(read[0].get());
    // The folder of the worksheet is "/home/u/ws"; one step up and into "lib" gives the expected
    // path. This works only if the backslashes were converted before the path was resolved.
    EXPECT_EQ(back->targetPath(linkDoc), std::optional<std::string>("/home/u/lib/intro.kws"));
}

TEST_F(HyperlinkTest, DamagedRecordDropsOnlyThatElement) {
    const char* const damaged[] = {
        "{HYPERLNK 17 \"bad\" x \"a.kws\" \"\" }",        // the kind is no number
        "{HYPERLNK 17 \"bad\" }",                         // fields missing
        "{HYPERLNK 17 \"bad\" 1 \"a.kws\" }",             // no bookmark
    };
    for (const char* bad : damaged) {
        // The damaged record stands between two good ones. The text shows that earlier elements
        // survive, the link that the reader finds the start of the next record again.
        auto read = readWith(std::string("{TEXT -1 3 \"one\" }") + bad + "{HYPERLNK 17 \"good\" 1 \"b.kws\" \"\" }",
                             true, "IBM INTEL NT");
        ASSERT_EQ(read.size(), 2u) << bad;
        EXPECT_EQ(read[0]->elementKind(), KIND_TEXT) << bad;
        auto* good = dynamic_cast<HyperlinkElement*>(read[1].get());
        ASSERT_NE(good, nullptr) << bad;
        EXPECT_EQ(std::string(good->text()), "good") << bad;
    }
}

TEST_F(HyperlinkTest, Format20TrailerIsTaken) {
    // Records of format 2.0 may carry numbers after the bookmark. Several, one and none must all
    // be passed over, and the second link proves that reading went on right after the closing
    // brace.
    const char* const trailers[] = {"2 5 6", "7", ""};
    for (const char* trailer : trailers) {
        auto read = readWith(std::string("{HYPERLNK 17 \"a\" 1 \"x.kws\" \"m\" ") + trailer +
                                 " }{HYPERLNK 17 \"b\" 2 \"topic\" \"\" }",
                             true, "IBM INTEL NT", 2, 0);
        ASSERT_EQ(read.size(), 2u) << trailer;
        EXPECT_EQ(static_cast<HyperlinkElement*>(read[0].get())->bookmark(), "m") << trailer;
        EXPECT_EQ(static_cast<HyperlinkElement*>(read[1].get())->target(), "topic") << trailer;
    }
}

// ---- target path ---------------------------------------------------------------------------------

TEST_F(HyperlinkTest, TargetPathResolvesAgainstTheWorksheetsFolder) {
    const struct {
        const char* name;
        const char* docPath;
        const char* target;
        // Nullopt means that there is no path at all, which is not the same as an empty string.
        std::optional<std::string> expected;
    } rows[] = {
        {"relative", "/home/u/ws/main.kws", "intro.kws", "/home/u/ws/intro.kws"},
        {"relative upwards", "/home/u/ws/main.kws", "../lib/a.kws", "/home/u/lib/a.kws"},
        {"absolute", "/home/u/ws/main.kws", "/opt/b.kws", "/opt/b.kws"},
        {"empty: the worksheet itself", "/home/u/ws/main.kws", "", "/home/u/ws/main.kws"},
        {"unsaved: as it stands", "", "intro.kws", "intro.kws"},
        {"unsaved and empty: none", "", "", std::nullopt},
    };
    for (const auto& r : rows) {
        linkDoc->path = r.docPath;
        LinkTarget t;
        t.set(1, r.target, "");
        EXPECT_EQ(t.targetPath(linkDoc), r.expected) << r.name;
    }
}

// ---- following -------------------------------------------------------------------------------------

struct FollowRow {
    const char* name;
    int kind;
    const char* target;
    const char* bookmark;
    // Gives "new" or "here" in the log; it plays no part when the target is already open or is a
    // bookmark of the same worksheet.
    bool newWindow;
    bool openElsewhere;
    bool opens;
    int docKind;
    // The document's display title, which is what a help page adds to the history. The page titled
    // "Help Choice" is left out of it.
    const char* title;
    const char* expected;
};

TEST_F(HyperlinkTest, FollowAsksTheProgramInOrder) {
    // The status line is cleared first for every kind. Then comes the search for an open window,
    // the opening only if none was found, and the bookmark only once a window is there. An empty
    // target skips both search and opening, and an empty bookmark asks for nothing.
    const FollowRow rows[] = {
        {"worksheet in a new window, then its bookmark", 1, "intro.kws", "start", true, false, true, 1, "",
         "status();find(1,/ws/intro.kws);open(/ws/intro.kws,new);bookmark(start)"},
        {"worksheet in place", 1, "intro.kws", "", false, false, true, 1, "",
         "status();find(1,/ws/intro.kws);open(/ws/intro.kws,here)"},
        {"already open: brought forward, its bookmark", 1, "intro.kws", "start", true, true, true, 1, "",
         "status();find(1,/ws/intro.kws);other.bookmark(start)"},
        {"cannot be opened: no bookmark", 1, "missing.kws", "start", true, false, false, 1, "",
         "status();find(1,/ws/missing.kws);open(/ws/missing.kws,new)"},
        {"empty target: a bookmark of this worksheet", 1, "", "start", true, false, true, 1, "",
         "status();bookmark(start)"},
        {"topic from a help page", 2, "plot", "opts", false, false, true, 2, "Kelvo Library Help: int",
         "status();history(Kelvo Library Help: int);find(2,plot);help(plot,here);bookmark(opts)"},
        {"topic from the help choice page", 2, "plot", "", true, false, true, 2, "Help Choice",
         "status();find(2,plot);help(plot,new)"},
        {"topic from a worksheet", 2, "plot", "", true, false, true, 1, "main", "status();find(2,plot);help(plot,new)"},
        {"no target", 0, "x", "y", true, false, true, 1, "", "status()"},
        {"pop-up", 3, "Shown text", "", true, false, true, 1, "", "status();popup(7,9,Shown text)"},
    };
    OtherWindow other(view.get(), doc, window);
    window->other = &other;
    for (const FollowRow& r : rows) {
        // Set in this folder so that the relative target "intro.kws" is logged as "/ws/intro.kws",
        // which shows that the path was resolved before the window was asked.
        linkDoc->path = "/ws/main.kws";
        linkDoc->kind = r.docKind;
        doc->setDisplayTitle(r.title);
        // Cleared after the title is set, so that the log holds the calls of follow alone.
        window->log.clear();
        window->openElsewhere = r.openElsewhere;
        window->opens = r.opens;
        LinkTarget t;
        t.set(r.kind, r.target, r.bookmark);
        t.follow(r.newWindow, linkDoc, window, {7, 9});
        EXPECT_EQ(window->joined(), r.expected) << r.name;
    }
}

// A window without the links facet (or without the bars too) takes no part in following: the
// link asks nothing of it and the document stays as it was.  The status line is the host's, so
// the description is shown and cleared whatever facets the window has.
TEST_F(HyperlinkTest, FollowThroughAWindowLackingAFacetAsksNothingOfIt) {
    const struct {
        const char* name;
        int kind;
        const char* target;
        const char* bookmark;
        bool hasBars;
        const char* expected;
    } rows[] = {
        {"worksheet, bars only", 1, "intro.kws", "start", true, "status()"},
        {"help topic, bars only", 2, "plot", "opts", true, "status()"},
        {"bookmark of this worksheet, bars only", 1, "", "start", true, "status()"},
        {"pop-up, bars only", 3, "Shown text", "", true, "status()"},
        {"worksheet, no facet", 1, "intro.kws", "start", false, "status()"},
        {"pop-up, no facet", 3, "Shown text", "", false, "status()"},
    };
    linkDoc->path = "/ws/main.kws";
    // Stays off to the end of the test, so the click after the loop also goes through a window
    // without links.
    window->hasLinks = false;
    for (const auto& r : rows) {
        window->hasBars = r.hasBars;
        window->log.clear();
        LinkTarget t;
        t.set(r.kind, r.target, r.bookmark);
        t.follow(true, linkDoc, window, {7, 9});
        EXPECT_EQ(window->joined(), r.expected) << r.name;
    }
    // Clicking a link in such a window follows nothing either, in a new window or in place.
    HyperlinkElement* l = link(1, "intro.kws", "start");
    paragraph({new TextElement(-1, "see "), l});
    layoutAt(400);
    window->hasBars = false;
    window->log.clear();
    EXPECT_TRUE(l->mouseDown({2, 2, 1, 1}));
    EXPECT_TRUE(l->mouseUp({2, 2, 1, 1}));
    // The press shows the description and the release clears it, both through the host. No search
    // or opening follows.
    EXPECT_EQ(window->joined(), "status(LINK: [Worksheet] intro.kws :: start);status()");
    EXPECT_EQ(window->captured, nullptr);
}

// ---- mouse, menu and commands ------------------------------------------------------------------------

TEST_F(HyperlinkTest, ClickFollowsInNewWindowFromWorksheetsAndInPlaceFromHelpPagesControlInverting) {
    const struct {
        const char* name;
        bool kernel;
        bool control;
        const char* opened;
    } rows[] = {
        {"worksheet", true, false, "open(/ws/intro.kws,new)"},
        {"worksheet with Ctrl", true, true, "open(/ws/intro.kws,here)"},
        {"help page", false, false, "open(/ws/intro.kws,here)"},
        {"help page with Ctrl", false, true, "open(/ws/intro.kws,new)"},
    };
    linkDoc->path = "/ws/main.kws";
    HyperlinkElement* l = link(1, "intro.kws", "");
    paragraph({new TextElement(-1, "see "), l});
    layoutAt(400);
    for (const auto& r : rows) {
        // The window's kernel connection is the only thing that changes between worksheet and help
        // page here; the link and its layout are reused for each row.
        window->kernel = r.kernel;
        window->log.clear();
        EXPECT_TRUE(l->mouseDown({2, 2, 1, 1}));
        EXPECT_EQ(window->captured, l) << r.name;
        EXPECT_EQ(window->status, "LINK: [Worksheet] intro.kws") << r.name;
        ElementMouseEvent up{2, 2, 1, 1};
        up.control = r.control;
        EXPECT_TRUE(l->mouseUp(up));
        EXPECT_EQ(window->captured, nullptr) << r.name;
        // Four entries are expected: the description from the press, its clearing, the search for
        // an open window and the opening, which is therefore at index 3.
        ASSERT_EQ(window->log.size(), 4u) << r.name << ": " << window->joined();
        EXPECT_EQ(window->log[3], r.opened) << r.name;
    }
}

TEST_F(HyperlinkTest, ReleaseOutsideTheLinkOnlyClearsTheDescription) {
    HyperlinkElement* l = link(1, "intro.kws", "");
    paragraph({new TextElement(-1, "see "), l, new TextElement(-1, " and more text")});
    layoutAt(400);
    l->mouseDown({1, 1, 1, 1});
    // Drops the description logged by the press, so only the effect of the release is checked.
    window->log.clear();
    // The position is relative to the link, so its width plus 30 lies to the right of it, over the
    // text that follows.
    EXPECT_TRUE(l->mouseUp({l->width + 30, 1, 1, 1}));
    EXPECT_EQ(window->joined(), "status()");
    EXPECT_EQ(window->captured, nullptr);
}

TEST_F(HyperlinkTest, PressNeverTakesTheCaretAndHoverShowsTheHand) {
    HyperlinkElement* l = link(1, "intro.kws", "");
    paragraph({l});
    layoutAt(400);
    EXPECT_TRUE(l->mouseDown({l->width + 50, 1, 1, 1})) << "a press is always handled";
    EXPECT_EQ(window->captured, nullptr);
    EXPECT_TRUE(l->mouseMove({1, 1, 1, 1}));
    EXPECT_EQ(window->pointer, HyperlinkElement::HAND_POINTER);
    // Reset so that the next check can tell "no pointer set" from the hand left by the move
    // before.
    window->pointer = 0;
    EXPECT_FALSE(l->mouseMove({l->width + 50, 1, 1, 1}));
    EXPECT_EQ(window->pointer, 0);
    // The link must not pass the move on to the handling of plain text, which would count a text
    // pointer here.
    EXPECT_EQ(window->textPointers, 0);
}

TEST_F(HyperlinkTest, ContextMenuFollowsInPlaceOrNewWindowAndRunsTheDialogAction) {
    linkDoc->path = "/ws/main.kws";
    HyperlinkElement* l = link(1, "intro.kws", "");
    paragraph({l});
    layoutAt(400);
    EXPECT_TRUE(l->runMenuEntry(itemOf(CommandId::FollowLink)));
    EXPECT_EQ(window->log.back(), "open(/ws/intro.kws,here)");
    EXPECT_TRUE(l->runMenuEntry(itemOf(CommandId::OpenLink)));
    EXPECT_EQ(window->log.back(), "open(/ws/intro.kws,new)");
    // The dialog is cancelled here, as dialogConfirms is off, yet the entry still counts as
    // handled.
    EXPECT_TRUE(l->runMenuEntry(itemOf(CommandId::LinkProperties)));
    ASSERT_EQ(window->actions.size(), 1u);
    EXPECT_EQ(window->actions[0], EditAction::EditHyperlink);
    // An entry that is not one of the link's own must be reported as not handled.
    EXPECT_FALSE(l->runMenuEntry(1851));
    // Enter follows in a new window; Set Format is refused.
    window->log.clear();
    EXPECT_TRUE(l->command(EditCommand(EditAction::Enter)));
    EXPECT_EQ(window->log.back(), "open(/ws/intro.kws,new)");
    FormatCommand format;
    EXPECT_FALSE(l->command(EditCommand(EditAction::SetFormat, {}, &format)));
}

TEST_F(HyperlinkTest, AnchorIsTheBottomCentreOfTheLastPiece) {
    HyperlinkElement* l = link(3, "pop", "", "abcd");
    ParagraphElement* p = paragraph({new TextElement(-1, "xy"), l});
    layoutAt(400);
    const ElementPoint origin = absoluteOrigin(*p);
    const ElementPoint a = l->anchorPoint();
    EXPECT_EQ(a.x, origin.x + 2 * kByteWidth + 2 * kByteWidth);   // after "xy", half of "abcd"
    EXPECT_GT(a.y, origin.y);
    window->log.clear();
    ElementPoint o = absoluteOrigin(*l);
    (void)o;
    l->mouseDown({1, 1, 1, 1});
    l->mouseUp({1, 1, 1, 1});
    // The pop-up hangs from the link's own anchor, not from the point clicked, so it appears in
    // the same place wherever the link is hit.
    EXPECT_EQ(window->log.back(), "popup(" + std::to_string(a.x) + "," + std::to_string(a.y) + ",pop)");
}

// ---- splitting ---------------------------------------------------------------------------------------

TEST_F(HyperlinkTest, SplitAtCaretMakesASecondLinkToTheSameTarget) {
    HyperlinkElement* l = link(1, "intro.kws", "start", "introduction");
    ParagraphElement* p = paragraph({l});
    layoutAt(400);
    ElementPosition at;
    at.setPosition(l, 5);
    // Only splitAtCaret below divides a link; the general splitAt has to hand back the same
    // element untouched.
    EXPECT_EQ(l->splitAt(at), l) << "the paragraph never splits a link";
    TextCaret caret(l, false);
    // Offset 5 falls after "intro", so "introduction" is divided into "intro" and "duction".
    caret.offsetObject().setOffset(l, 5);
    Element* made = l->splitAtCaret(caret);
    ASSERT_NE(made, l);
    auto* second = dynamic_cast<HyperlinkElement*>(made);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(p->nextChild(l), second);
    EXPECT_EQ(std::string(l->text()), "intro");
    EXPECT_EQ(std::string(second->text()), "duction");
    EXPECT_EQ(second->target(), "intro.kws");
    EXPECT_EQ(second->bookmark(), "start");
    EXPECT_EQ(second->styleIndex(), 17);
}

// ---- conversion of marked text ------------------------------------------------------------------------

TEST_F(HyperlinkTest, CancelledConversionPutsTheTextBackAsItWas) {
    const int user = charStyle([](CharStyle& s) { s.bold = 1; });
    // Run with the default style and with a bold one, because undoing the conversion has to
    // restore the run's own style and not just its text.
    for (int style : {-1, user}) {
        auto* run = new TextElement(style, "see the intro now");
        paragraph({run});
        layoutAt(400);
        const std::string before = written();
        // Marks bytes 4 up to but not including 13: "see " takes the first 4, and "the intro" the
        // next 9.
        run->marks().set(4, 13);
        window->dialogConfirms = false;
        window->actions.clear();
        EXPECT_FALSE(run->command(EditCommand(EditAction::Convert, {}, MenuCommand{CommandId::ConvertToHyperlink})))
            << style;
        ASSERT_EQ(window->actions.size(), 1u) << style;
        EXPECT_EQ(window->actions[0], EditAction::EditHyperlink);
        // Equal bytes mean that the pieces were joined into one run again, with no empty or split
        // runs left behind.
        EXPECT_EQ(written(), before) << style;
        ASSERT_NE(caret().heldElement(), nullptr) << style;
        EXPECT_EQ(caret().heldElement()->elementKind(), KIND_TEXT) << style;
        // The caret returns to the start of the marked text.
        EXPECT_EQ(caret().offset(), 4) << style;
    }
}

TEST_F(HyperlinkTest, ConfirmedConversionMakesTheMarkedTextALink) {
    auto* run = new TextElement(-1, "see the intro now");
    ParagraphElement* p = paragraph({run});
    layoutAt(400);
    run->marks().set(4, 13);
    window->dialogConfirms = true;
    EXPECT_TRUE(run->command(EditCommand(EditAction::Convert, {}, MenuCommand{CommandId::ConvertToHyperlink})));
    std::vector<Element*> kids;
    for (Element* c = p->firstChild(); c; c = p->nextChild(c)) kids.push_back(c);
    // The run is divided into the text before the mark, the link and the text after it; both
    // blanks stay with the plain text.
    ASSERT_EQ(kids.size(), 3u);
    auto* l = dynamic_cast<HyperlinkElement*>(kids[1]);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(std::string(l->text()), "the intro");
    EXPECT_EQ(l->target(), "intro.kws");
    EXPECT_EQ(std::string(static_cast<TextElement*>(kids[0])->text()), "see ");
    EXPECT_EQ(std::string(static_cast<TextElement*>(kids[2])->text()), " now");
}

// ---- pop-up geometry -------------------------------------------------------------------------------------

TEST(LinkPopupGeometry, WidthAndPlacementKeepInsideTheScreen) {
    EXPECT_EQ(linkPopupLayoutWidth(10, 1000), 40) << "at least a 25th of the screen";
    EXPECT_EQ(linkPopupLayoutWidth(900, 1000), 750) << "at most three quarters";
    EXPECT_EQ(linkPopupLayoutWidth(500, 1000), 500);
    // The box is the text's width plus 25 and its height plus 5. With a text 100 wide it is 125
    // wide, and centred under 500 it starts at 500 - 62 = 438. A margin of 5 is kept at the edges:
    // near the right one x is 1000 - 125 - 5 = 870. When the box is taller than the screen the top
    // margin wins, so y is 5 and the lower end runs off the screen.
    const struct {
        const char* name;
        ElementPoint anchor;
        int layoutWidth, textWidth, textHeight;
        ElementRect expected;
    } rows[] = {
        {"centred under the anchor", {500, 300}, 400, 100, 40, {438, 300, 125, 45}},
        {"shrinks to the text + 25", {500, 300}, 400, 375, 40, {300, 300, 400, 45}},
        {"right edge", {990, 300}, 400, 100, 40, {1000 - 125 - 5, 300, 125, 45}},
        {"bottom edge", {500, 790}, 400, 100, 40, {438, 800 - 45 - 5, 125, 45}},
        {"left edge", {20, 300}, 400, 100, 40, {5, 300, 125, 45}},
        {"taller than the screen", {500, 10}, 400, 100, 900, {438, 5, 125, 905}},
    };
    for (const auto& r : rows) {
        const ElementRect got = linkPopupRect(r.anchor, r.layoutWidth, r.textWidth, r.textHeight, 1000, 800);
        EXPECT_EQ(got.x, r.expected.x) << r.name;
        EXPECT_EQ(got.y, r.expected.y) << r.name;
        EXPECT_EQ(got.width, r.expected.width) << r.name;
        EXPECT_EQ(got.height, r.expected.height) << r.name;
    }
}

// Two dashes in a row could end an HTML comment, and so could a dash at the end of the topic, as
// the comment's closing dashes may follow it. Those are written as %2D, while a single dash inside
// stays readable. The percent sign is encoded too, so that a "%" in a topic can't be mistaken for
// the start of a code.
TEST(LinkHtmlComment, TopicsCannotEndOrBreakTheirComment) {
    const struct {
        const char* name;
        const char* topic;
        const char* expected;
    } rows[] = {
        {"ordinary", "plot,options", "plot,options"},
        {"single dash", "a-b", "a-b"},
        {"double dash", "a--b", "a%2D%2Db"},
        {"comment end", "x-->y", "x%2D%2D%3Ey"},
        {"trailing dash", "ab-", "ab%2D"},
        {"angle and percent", "<b>%", "%3Cb%3E%25"},
    };
    for (const auto& r : rows) EXPECT_EQ(htmlCommentSafeTopic(r.topic), r.expected) << r.name;
}

}  // namespace

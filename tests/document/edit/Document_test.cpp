// Document base and bookmark index.
#include "document/edit/Document.h"

#include <gtest/gtest.h>

#include "UndoFakes.h"
#include "document/edit/BookmarkIndex.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/ParagraphLine.h"
#include "document/records/KExportWriter.h"
#include "tests/support/named_rows.h"

using namespace undofakes;

namespace {

// ---- bookmarks -------------------------------------------------------------------------------

struct BookmarkDoc {
    // Builds a section with one group of named paragraphs, so root->childAt(0) is the group and
    // its child i is named prefix + i. With a count of 0 the group stays empty for the test to
    // fill.
    explicit BookmarkDoc(int paragraphs, const char* prefix = "bm") {
        root = new USection;
        doc.setRoot(root);
        auto* g = new UGroup;
        root->insertChild(g, nullptr, kInsertAfter);
        for (int i = 0; i < paragraphs; ++i) g->insertChild(new UPara(prefix + std::to_string(i)), nullptr, kInsertAfter);
    }
    Document doc;
    USection* root;
};

TEST(Bookmarks, FirstFourHundredNinetyFiveInDocumentOrder) {
    BookmarkDoc d(500);
    BookmarkIndex& b = *d.doc.bookmarks();
    // Fetching the index does not build it; the first count() below does.
    EXPECT_FALSE(b.built());
    ASSERT_EQ(b.count(), 495);
    EXPECT_STREQ(b.name(0)->text(), "bm0");
    EXPECT_STREQ(b.name(494)->text(), "bm494");
    EXPECT_EQ(b.name(495), nullptr);
    EXPECT_EQ(b.name(-1), nullptr);
    EXPECT_EQ(b.element(495), nullptr);
    // The 495 entries need sixteen steps of 32: fifteen would give 480, sixteen give 512.
    EXPECT_EQ(b.capacity(), 512);
    EXPECT_EQ(b.find("bm497"), nullptr);   // not listed
    EXPECT_EQ(b.find("bm7"), d.root->childAt(0)->childAt(7));
}

TEST(Bookmarks, GrowsInStepsOfThirtyTwo) {
    struct Row {
        int names;
        int capacity;
    } rows[] = {{1, 32}, {32, 32}, {33, 64}, {64, 64}, {65, 96}};
    for (const auto& r : rows) {
        // Without a document there is nothing to collect, so the names added by hand are all that
        // drives the growth: the 33rd takes the capacity from 32 to 64.
        BookmarkIndex b(nullptr);
        for (int i = 0; i < r.names; ++i) b.add("x");
        EXPECT_EQ(b.capacity(), r.capacity) << r.names;
    }
}

TEST(Bookmarks, DestroyingBookmarkedParagraphRebuilds) {
    BookmarkDoc d(3);
    BookmarkIndex& b = *d.doc.bookmarks();
    ASSERT_EQ(b.count(), 3);
    EXPECT_EQ(b.buildCount(), 1);
    EXPECT_EQ(b.count(), 3);
    EXPECT_EQ(b.buildCount(), 1);   // built once, then reused
    Element* g = d.root->childAt(0);
    // Destroying a bookmarked paragraph has to drop the index, which would otherwise keep an entry
    // for a dead element. The rebuild waits for the next count(), and bm2 then moves up from place
    // 2 to place 1.
    g->destroyChild(g->childAt(1));
    EXPECT_FALSE(b.built());
    ASSERT_EQ(b.count(), 2);
    EXPECT_STREQ(b.name(1)->text(), "bm2");
    EXPECT_EQ(b.buildCount(), 2);
}

TEST(Bookmarks, DuplicateNamesListedTwiceLaterWins) {
    BookmarkDoc d(0);
    Element* g = d.root->childAt(0);
    for (const char* name : {"same", "", "other", "same"}) g->insertChild(new UPara(name), nullptr, kInsertAfter);
    BookmarkIndex& b = *d.doc.bookmarks();
    // Four paragraphs but three entries: the one with the empty name is skipped.
    ASSERT_EQ(b.count(), 3);
    EXPECT_STREQ(b.name(0)->text(), "same");
    EXPECT_STREQ(b.name(2)->text(), "same");
    EXPECT_EQ(b.find("same"), g->childAt(3));
    // Entry 0 was listed for the first "same" but answers with the last paragraph of that name,
    // child 3, just as find does. Entry 1 is "other", child 2, because the unnamed child 1 still
    // counts among the children.
    EXPECT_EQ(b.element(0), g->childAt(3));
    EXPECT_EQ(b.element(1), g->childAt(2));
    EXPECT_EQ(b.find("Same"), nullptr);   // case-sensitive
    EXPECT_EQ(b.find("sam"), nullptr);
}

// ---- views ------------------------------------------------------------------------------------

class TrackedDocument : public Document {
public:
    // The flag belongs to the test and must outlive the document, whose destructor sets it.
    explicit TrackedDocument(bool* deleted) : deleted_(deleted) {}
    ~TrackedDocument() override { *deleted_ = true; }
    // Notes the point asked for before passing it on, so a test can check the target of a caret
    // move without depending on how the tree is laid out. The initial -1 shows that no point was
    // asked for.
    void positionAtPoint(TextPosition& position, int x, int y) override {
        lastX = x;
        lastY = y;
        Document::positionAtPoint(position, x, y);
    }
    int lastX = -1;
    int lastY = -1;

private:
    bool* deleted_;
};

class TestView : public DocumentView {
public:
    explicit TestView(Document* doc) : DocumentView(doc) {
        // The caret test's page height comes from these numbers: the view is 400 high and loses
        // the two margins of 10, which leaves 380.
        geometry().setViewSize(600, 400);
        geometry().setMargins(0, 0, 10, 10);
    }
    void setTitle(const char* t) override { title = t; }
    void drawText(const ElementPoint&, const char*, int, bool) override {}
    std::string title;
};

TEST(DocumentViews, RemovingLastViewDeletesDocument) {
    bool deleted = false;
    // Allocated with new because the last view to go deletes the document; a document on the stack
    // would be destroyed twice.
    auto* doc = new TrackedDocument(&deleted);
    auto* a = new TestView(doc);
    auto* b = new TestView(doc);
    // The constructors have already registered both views, so this call must leave the count at 2.
    doc->addView(a);   // registered once, however often added
    EXPECT_EQ(doc->viewList().count(), 2);
    doc->setDisplayTitle("Sheet [server]");
    EXPECT_EQ(a->title, "Sheet [server]");
    EXPECT_EQ(b->title, "Sheet [server]");
    delete a;
    EXPECT_FALSE(deleted);
    EXPECT_EQ(doc->viewList().count(), 1);
    delete b;
    EXPECT_TRUE(deleted);
}

TEST(DocumentViews, ViewsOutliveADeletedDocument) {
    auto* doc = new Document;
    TestView view(doc);
    // The view is still registered here. The document has to clear the view's pointer as it goes,
    // or the view's own destructor would reach a deleted document.
    delete doc;
    EXPECT_EQ(view.document(), nullptr);
}

TEST(DocumentLayout, HoldsNestAndUnmatchedReleaseIgnored) {
    Document doc;
    doc.setRoot(new USection);
    doc.holdLayout();
    doc.holdLayout();
    // One of two holds is still open, so no relayout happens yet; the release that brings the
    // count to zero runs it.
    doc.releaseLayout();
    EXPECT_EQ(doc.relayoutCount(), 0);
    doc.releaseLayout();
    EXPECT_EQ(doc.relayoutCount(), 1);
    // If this took the count to -1, the next hold would bring it back to 0 and layoutHeld() would
    // be false below.
    doc.releaseLayout();   // unmatched
    EXPECT_EQ(doc.layoutHold(), 0);
    EXPECT_EQ(doc.relayoutCount(), 1);
    doc.holdLayout();
    EXPECT_TRUE(doc.layoutHeld());
    doc.releaseLayout();
    EXPECT_FALSE(doc.layoutHeld());
    EXPECT_EQ(doc.relayoutCount(), 2);
}

TEST(DocumentWalks, CountsZeroedWithoutRoot) {
    Document doc;
    ElementKindCounts kinds;
    // Filled with 7 so that the zeros checked below must have been written by the walk, not left
    // over from the start.
    kinds.fill(7);
    doc.walks().countKinds(kinds, nullptr);
    for (int k : kinds) EXPECT_EQ(k, 0);
    CharacterCounts chars;
    chars.fill(7);
    doc.walks().countCharacters(chars);
    for (int c : chars) EXPECT_EQ(c, 0);
    KExportWriter writer(nullptr, 70);
    EXPECT_FALSE(doc.exportText(writer));
    // A made-up non-null pointer, compared but never dereferenced: it shows that collectGroups
    // clears the result even when it finds no group.
    Element* first = reinterpret_cast<Element*>(1);
    doc.walks().collectGroups(false, &first);
    EXPECT_EQ(first, nullptr);
    EXPECT_FALSE(doc.walks().joinOfKind(KIND_GROUP));
}

TEST(DocumentWalks, CountKindsOverSubtreeAndMarkedPart) {
    BookmarkDoc d(3);
    auto* g2 = new UGroup;
    g2->insertChild(new UPara, nullptr, kInsertAfter);
    d.root->insertChild(g2, nullptr, kInsertAfter);
    ElementKindCounts kinds;
    // With a subtree given, the count covers that subtree including its top: one group and its
    // three paragraphs, without g2's paragraph.
    d.doc.walks().countKinds(kinds, d.root->childAt(0));
    EXPECT_EQ(kinds[KIND_GROUP], 1);
    EXPECT_EQ(kinds[KIND_PARAGRAPH], 3);
    // The marked part of the whole tree: root and g2 marked.
    d.root->mark = 2;
    // The first group and its three paragraphs keep their initial marks and stay out of the count,
    // so the walk finds one paragraph rather than four.
    g2->mark = 1;
    g2->childAt(0)->mark = 1;
    d.doc.walks().countKinds(kinds, nullptr);
    EXPECT_EQ(kinds[KIND_SECTION], 1);
    EXPECT_EQ(kinds[KIND_GROUP], 1);
    EXPECT_EQ(kinds[KIND_PARAGRAPH], 1);
}

// ---- broadcasts -----------------------------------------------------------------------------

// A leaf that logs every notice it gets, with the data the walk carries for it (leaf walks
// visit only leaves).
class NoticedLeaf : public BlockElement {
public:
    explicit NoticedLeaf(std::string* log) : log_(log) {}
    // The clone shares the log, so notices to a copy would land in the same string.
    Element* cloneElement() const override { return new NoticedLeaf(log_); }
    void locatePosition(TextPosition&) override {}
    // The data in the control is read for just those notices that carry it: viewScale for a scale
    // change and showFlag for showing or hiding. Notices without a case leave no trace in the log.
    void handleNotice(ElementNotice notice, WalkControl& c) override {
        switch (notice) {
        case ElementNotice::PlaceChildWindow: *log_ += "place;"; break;
        case ElementNotice::ViewScaleChanged:
            *log_ += "scale " + std::to_string(c.viewScale->oldScale) + " " +
                     std::to_string(c.viewScale->newScale) + " " +
                     std::to_string(c.viewScale->zoomNumerator) + " " +
                     std::to_string(c.viewScale->zoomDenominator) + ";";
            break;
        case ElementNotice::ShowChildWindow: *log_ += c.showFlag ? "show 1;" : "show 0;"; break;
        case ElementNotice::RepaintChildWindow: *log_ += "repaint;"; break;
        case ElementNotice::DocumentShown: *log_ += "shown;"; break;
        case ElementNotice::DocumentClosing: *log_ += "closing;"; break;
        case ElementNotice::WorksheetRenamed: *log_ += "renamed;"; break;
        case ElementNotice::StylesChanged: *log_ += "styles;"; break;
        default: break;
        }
    }
    void handleTask(WalkTask task, WalkControl& c) override {
        // The syntax update arrives as a task and not as a notice; other tasks keep the block
        // element's own handling.
        if (task == WalkTask::UpdateInputSyntax) *log_ += "syntax;";
        else BlockElement::handleTask(task, c);
    }

private:
    std::string* log_;
};

using kelvo_test::PrintTo;

struct BroadcastCase {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    void (*send)(Document& doc);
    const char* expected;   // what the two leaves log, in document order
};

// Each expected text appears twice because the tree has two leaves. The scale row uses four
// different numbers, so a swapped field would show in the log.
const BroadcastCase broadcastCases[] = {
    {"place", [](Document& d) { d.placeChildWindows(); }, "place;place;"},
    {"scale", [](Document& d) { d.walks().broadcastViewScale(ViewScaleChange{2, 3, 4, 5}); }, "scale 2 3 4 5;scale 2 3 4 5;"},
    {"show", [](Document& d) { d.walks().showChildWindows(true); }, "show 1;show 1;"},
    {"hide", [](Document& d) { d.walks().showChildWindows(false); }, "show 0;show 0;"},
    {"repaint", [](Document& d) { d.walks().repaintChildWindows(); }, "repaint;repaint;"},
    {"syntax", [](Document& d) { d.walks().updateInputSyntax(); }, "syntax;syntax;"},
    {"shown", [](Document& d) { d.walks().notifyShown(); }, "shown;shown;"},
    {"closing", [](Document& d) { d.walks().notifyClosing(); }, "closing;closing;"},
    {"renamed", [](Document& d) { d.walks().visitLeaves(); }, "renamed;renamed;"},
};

class DocumentBroadcast : public ::testing::TestWithParam<BroadcastCase> {};

// A section holding a group whose paragraph holds two leaves that log what they are told.
void setNoticedTree(Document& doc, std::string* log) {
    // Each element is put into its parent before its own children are added, and the log must
    // outlive the document because both leaves keep a pointer to it.
    auto* root = new USection;
    doc.setRoot(root);
    auto* group = new UGroup;
    root->insertChild(group, nullptr, kInsertAfter);
    auto* para = new UPara;
    group->insertChild(para, nullptr, kInsertAfter);
    para->insertChild(new NoticedLeaf(log), nullptr, kInsertAfter);
    para->insertChild(new NoticedLeaf(log), nullptr, kInsertAfter);
}

TEST_P(DocumentBroadcast, ReachesItsOwnNoticeOnly) {
    const BroadcastCase& c = GetParam();
    std::string log;
    Document doc;
    setNoticedTree(doc, &log);
    c.send(doc);
    // The whole log is compared, so a missed leaf, a repeated visit or an additional logged notice
    // fails the case.
    EXPECT_EQ(log, c.expected) << c.name;
    // Without a root nothing is sent and nothing breaks.
    Document empty;
    c.send(empty);
}

// The case name becomes part of the test name, so it must be unique and hold nothing but letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(All, DocumentBroadcast, ::testing::ValuesIn(broadcastCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A view made active tells every element once that the styles changed; the same view again
// only lays out.
TEST(DocumentViews, ANewActiveViewTellsEveryElementOnce) {
    // Declared before the view, so it is destroyed after it: the leaves write to the log until the
    // document goes with its view.
    std::string log;
    auto* doc = new Document;   // deleted with its view
    setNoticedTree(*doc, &log);
    TestView view(doc);
    struct Step {
        const char* name;
        const char* expected;
    };
    for (const Step& step : {Step{"new view", "styles;styles;"}, Step{"same view", ""}}) {
        // Cleared for each step, so the empty text expected for the second step means that nothing
        // was sent again.
        log.clear();
        doc->setActiveView(&view, 600, nullptr);
        EXPECT_EQ(log, step.expected) << step.name;
    }
}

TEST(DocumentViews, SetActiveViewAnswersTheRootExtent) {
    auto* doc = new Document;   // deleted with its view
    doc->setRoot(new USection);
    TestView view(doc);
    // Starts at -1, so a value of 0 or more shows that the call filled the extent in.
    ElementExtent extent{-1, -1};
    doc->setActiveView(&view, 600, &extent);
    EXPECT_EQ(doc->viewList().active(), &view);
    EXPECT_GE(extent.width, 0);
    EXPECT_GE(extent.height, 0);
}

// ---- caret movement --------------------------------------------------------------------------

// A run that sits on one line whose rectangle the test chooses.
class LinedText : public UText {
public:
    // Points to a line on the test's stack and is not owned; it must be set before the caret is
    // moved.
    ParagraphLine* line = nullptr;
    ParagraphLine* lineAtPosition(TextPosition&) override { return line; }
};

TEST(DocumentCaret, MoveCaretTargets) {
    struct Row {
        const char* name;
        int code;
        ElementRect line;
        bool handled;
        int x, y;
    } rows[] = {
        // page = 400 - 10 - 10 = 380; 0.9 page = 342
        {"page down, line bottom below target", 7, {0, 100, 600, 500}, true, 30, 342 + 600 + 1},
        {"page down, short line", 7, {0, 100, 600, 20}, true, 30, 480},
        {"page up, target above line", 6, {0, 100, 600, 20}, true, 30, -280},
        {"line start", 8, {0, 100, 600, 20}, true, 0, 100},
        {"line end", 9, {0, 100, 600, 20}, true, 0x40000000, 100},
        {"document start", 10, {0, 100, 600, 20}, true, 0, 0},
        {"document end", 11, {0, 100, 600, 20}, true, 0x40000000, 0x40000000},
        {"unknown code", 12, {0, 100, 600, 20}, false, -1, -1},
    };
    for (const auto& r : rows) {
        bool deleted = false;
        auto* doc = new TrackedDocument(&deleted);
        auto* root = new USection;
        doc->setRoot(root);
        auto* para = new UPara;
        auto* run = new LinedText;
        para->insertChild(run, nullptr, kInsertAfter);
        root->insertChild(para, nullptr, kInsertAfter);
        auto* view = new TestView(doc);
        doc->setActiveView(view, 0, 0);
        ParagraphLine line(para);
        ElementPoint origin = absoluteOrigin(*para);
        // A line's place is stored relative to its paragraph, while the table gives absolute
        // rectangles. Taking the paragraph's origin off makes the sum come out as in the table.
        line.x = r.line.x - origin.x;
        line.y = r.line.y - origin.y;
        line.width = r.line.width;
        line.lineHeight = r.line.height;
        run->line = &line;
        TextPosition position(doc);
        position.setPosition(run, 0);
        // The caret rectangle is set by hand after setPosition and marked valid, so that the move
        // starts from known numbers: the 30 and the 100 in the expected targets come from here.
        position.rect = {30, 100, 1, 12};
        position.valid = true;
        EXPECT_EQ(doc->moveCaret(position, r.code), r.handled) << r.name;
        EXPECT_EQ(doc->lastX, r.x) << r.name;
        EXPECT_EQ(doc->lastY, r.y) << r.name;
        // The position is still tied to the document's run. It must let go before the view is
        // deleted, because the document and its tree go with that view and the position itself
        // lives to the end of the loop body.
        position.detach(false);
        delete view;
        EXPECT_TRUE(deleted);
    }
}

// ---- joins ---------------------------------------------------------------------------------------

TEST(DocumentJoin, JoinsMarkedRunsOfOneKind) {
    struct Row {
        const char* name;
        int kind;
        std::vector<int> kinds;    // the root's children: 1 section, 14 group
        std::vector<int> marked;   // their marks
        bool result;
        // Every child starts with one paragraph, so the counts show what was merged: {3} is three
        // groups made one, {2, 1} is two joined and one left alone.
        std::vector<int> childCounts;   // the root's children's child counts afterwards
    } rows[] = {
        {"three marked groups", KIND_GROUP, {14, 14, 14}, {1, 1, 1}, true, {3}},
        {"stops at an unmarked group", KIND_GROUP, {14, 14, 14}, {1, 1, 0}, true, {2, 1}},
        {"stops at another kind", KIND_GROUP, {14, 1, 14}, {1, 1, 1}, true, {1, 1, 1}},
        {"sections", KIND_SECTION, {14, 1, 1}, {1, 1, 1}, true, {1, 2}},
        {"nothing of the kind marked", KIND_SECTION, {14, 14}, {1, 1}, false, {1, 1}},
        {"other kinds refused", KIND_PARAGRAPH, {14, 14}, {1, 1}, false, {1, 1}},
    };
    for (const auto& r : rows) {
        Document doc;
        auto* root = new USection;
        doc.setRoot(root);
        for (std::size_t i = 0; i < r.kinds.size(); ++i) {
            // The cast gives both branches a common type; pointers to the two classes do not
            // convert to each other.
            Element* c = r.kinds[i] == KIND_GROUP ? static_cast<Element*>(new UGroup) : new USection;
            c->insertChild(new UPara, nullptr, kInsertAfter);
            c->mark = r.marked[i];
            c->childAt(0)->mark = r.marked[i];
            root->insertChild(c, nullptr, kInsertAfter);
        }
        root->mark = 2;
        EXPECT_EQ(doc.walks().joinOfKind(r.kind), r.result) << r.name;
        std::vector<int> counts;
        for (int i = 0; i < root->childCount(); ++i) counts.push_back(root->childAt(i)->childCount());
        EXPECT_EQ(counts, r.childCounts) << r.name;
    }
}

// ---- the host ----------------------------------------------------------------------------------

struct TopicHost : DocumentHost {
    std::vector<std::string> topics;
    // Keeps the topic alone and answers true, where the base host answers false.
    bool showHelpTopic(const char* topic, const char*, ElementWindow*) override {
        topics.emplace_back(topic);
        return true;
    }
};

TEST(DocumentHostLink, ADocumentWithoutAHostAsksNothing) {
    BookmarkDoc d(1);
    Element* paragraph = d.root->firstChild()->firstChild();
    EXPECT_EQ(d.doc.host(), nullptr);
    EXPECT_EQ(hostOf(paragraph), nullptr);
    EXPECT_EQ(hostOf(nullptr), nullptr);
    // A paragraph that was never put into a document: the lookup finds no document and must answer
    // null, as it does for a null element.
    UPara detached("alone");
    EXPECT_EQ(hostOf(&detached), nullptr);
    // The base host's services show nothing and answer "not done".
    DocumentHost base;
    EXPECT_FALSE(base.showHelpTopic("plot", nullptr, nullptr));
    EXPECT_EQ(base.menuBar(kMenuBarPlot2D), nullptr);
    EXPECT_FALSE(base.smartPlotRangeDialog(2, nullptr));
}

TEST(DocumentHostLink, ElementsReachTheirDocumentsHost) {
    TopicHost host;
    BookmarkDoc d(1);
    // Set after the tree was built: elements find the host through their document when asked, so
    // the order does not matter.
    d.doc.setHost(&host);
    Element* paragraph = d.root->firstChild()->firstChild();
    ASSERT_EQ(hostOf(paragraph), &host);
    hostOf(paragraph)->showHelpTopic("plot", nullptr, nullptr);
    EXPECT_EQ(host.topics, std::vector<std::string>{"plot"});
}

TEST(DocumentHostLink, AHostThatOutlivesItsDocumentsForgetsThem) {
    TopicHost host;
    {
        // The inner scope destroys both documents while the host lives on, and each has to take
        // itself off the host's list.
        BookmarkDoc a(1), b(1);
        a.doc.setHost(&host);
        b.doc.setHost(&host);
        a.doc.setHost(&host);   // again: still one link
        EXPECT_EQ(host.linkCount(), 2u);
    }
    EXPECT_EQ(host.linkCount(), 0u);
    // A document moved to another host leaves the first one's list.
    TopicHost other;
    BookmarkDoc c(1);
    c.doc.setHost(&host);
    c.doc.setHost(&other);
    EXPECT_EQ(host.linkCount(), 0u);
    EXPECT_EQ(other.linkCount(), 1u);
    // Setting no host also unlinks, so the list does not keep a document that has left.
    c.doc.setHost(nullptr);
    EXPECT_EQ(other.linkCount(), 0u);
}

TEST(DocumentHostLink, DocumentsThatOutliveTheirHostHaveNone) {
    BookmarkDoc a(1), b(1);
    Element* paragraph = a.root->firstChild()->firstChild();
    {
        TopicHost host;
        a.doc.setHost(&host);
        b.doc.setHost(&host);
    }
    // The host's destructor has to clear the pointer in each linked document; otherwise hostOf
    // would return an address on the stack that is no longer valid.
    EXPECT_EQ(a.doc.host(), nullptr);
    EXPECT_EQ(b.doc.host(), nullptr);
    EXPECT_EQ(hostOf(paragraph), nullptr);
    // A new host takes them (the gone host's list is not touched: the sanitizer build sees it).
    TopicHost next;
    a.doc.setHost(&next);
    EXPECT_EQ(next.linkCount(), 1u);
}

}  // namespace

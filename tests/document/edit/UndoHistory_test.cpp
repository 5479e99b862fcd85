// Undo history: groups, limits, merging, nesting, menu texts, records reaching their elements
// by path, the style record, linked groups, and a random edit property test.
#include "document/edit/UndoHistory.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "UndoFakes.h"
#include "document/styles/StyleSet.h"

using namespace undofakes;

namespace {

// root [ g0 [ p0 [ "a" ] ], g1 [ p1 [ "b" ] ] ]
struct UndoDoc {
    // The hook is installed before any typing, since merging reads the text of runs through it. No
    // undo group is open while the tree is built, so the starting tree is not an undoable edit.
    UndoDoc() {
        installTextHook();
        doc = new Document;
        root = new USection;
        doc->setRoot(root);
        for (int i = 0; i < 2; ++i) {
            auto* g = new UGroup;
            auto* p = new UPara;
            p->insertChild(new UText(std::string(1, char('a' + i))), nullptr, kInsertAfter);
            g->insertChild(p, nullptr, kInsertAfter);
            root->insertChild(g, nullptr, kInsertAfter);
        }
    }
    // Tests whose document goes with its last view set doc to null first, and deleting null does
    // nothing.
    ~UndoDoc() { delete doc; }
    UndoHistory& h() { return *doc->undoHistory(); }
    // Walks down from the root on every call. Undo and redo may put another object in the run's
    // place, so a pointer kept across them could dangle.
    UText* text(int group) {
        Element* g = root->childAt(group);
        return g ? dynamic_cast<UText*>(g->childAt(0)->childAt(0)) : nullptr;
    }
    // One edit in its own group.
    void edit(const char* menu, bool mergeable, const std::function<void()>& change) {
        h().beginGroup(menu, nullptr, mergeable);
        change();
        h().endUndoGroup(nullptr);
    }
    // The n insertions share one group, so a single undo takes them all back. Called inside an
    // open group, they become part of that group.
    void appendText(int group, int n) {
        edit("Insert", false, [&] {
            for (int i = 0; i < n; ++i) root->childAt(group)->childAt(0)->insertChild(new UText("x"), nullptr, kInsertAfter);
        });
    }
    Document* doc;
    USection* root;
};

// expectedUndos is the smaller of limit and edits, or simply edits when the limit is -1.
struct LimitCase {
    const char* name;
    int limit;
    int edits;
    int expectedUndos;
};

TEST(UndoLimits, UndoCountFollowsLimit) {
    const LimitCase cases[] = {
        {"limit 0 keeps nothing", 0, 3, 0},
        {"limit 15 after 16 edits", 15, 16, 15},
        {"limit 15 after 3 edits", 15, 3, 3},
        {"no limit", -1, 40, 40},
        {"limit 1", 1, 5, 1},
    };
    for (const auto& c : cases) {
        UndoDoc d;
        d.h().setLimit(c.limit);
        for (int i = 0; i < c.edits; ++i) d.appendText(0, 1);
        int undos = 0;
        // The bound ends the loop even if canUndo() should stay true for ever.
        while (d.h().canUndo() && undos < 1000) {
            d.h().undo(nullptr);
            ++undos;
        }
        EXPECT_EQ(undos, c.expectedUndos) << c.name;
        // Every kept edit is reverted: the paragraph lost exactly that many runs.
        EXPECT_EQ(d.root->childAt(0)->childAt(0)->childCount(), 1 + c.edits - c.expectedUndos) << c.name;
        if (c.limit >= 0) {
            EXPECT_LE(d.h().groupCount(), c.limit) << c.name;
        }
    }
}

TEST(UndoLimits, SetLimitDropsOldestAndMovesCursor) {
    UndoDoc d;
    for (int i = 0; i < 5; ++i) d.appendText(0, 1);
    d.h().undo(nullptr);   // cursor 3
    // The cursor is the index of the last group still done. Dropping the three oldest of five
    // groups moves it from 3 to 0: one group is left to undo and one to redo.
    d.h().setLimit(2);
    EXPECT_EQ(d.h().groupCount(), 2);
    EXPECT_EQ(d.h().cursor(), 0);
    EXPECT_TRUE(d.h().canRedo());
}

TEST(UndoGroups, NewEditAfterUndoDiscardsRedo) {
    UndoDoc d;
    d.appendText(0, 1);
    d.appendText(0, 1);
    d.h().undo(nullptr);
    ASSERT_TRUE(d.h().canRedo());
    // The new edit is in the other paragraph: the redo part goes wherever the change is made. One
    // old group and the new one remain.
    d.appendText(1, 1);
    EXPECT_FALSE(d.h().canRedo());
    EXPECT_EQ(d.h().groupCount(), 2);
}

TEST(UndoGroups, EmptyEditLeavesNoGroupAndKeepsRedo) {
    UndoDoc d;
    d.appendText(0, 1);
    d.h().undo(nullptr);
    // The group is opened and closed with nothing recorded in it, so opening a group must not by
    // itself cost the user the redo.
    d.edit("Nothing", false, [] {});
    EXPECT_EQ(d.h().groupCount(), 1);
    EXPECT_TRUE(d.h().canRedo());
    EXPECT_FALSE(d.h().canUndo());
}

TEST(UndoGroups, TypingInOneElementMergesAndAnotherStartsNewGroup) {
    UndoDoc d;
    std::string before = treeText(d.root);
    d.edit("Typing", true, [&] { d.text(0)->setTextRecorded("a1"); });
    d.edit("Typing", true, [&] { d.text(0)->setTextRecorded("a12"); });
    d.edit("Typing", true, [&] { d.text(0)->setTextRecorded("a123"); });
    EXPECT_EQ(d.h().groupCount(), 1);
    // Typing in another run starts a second group, although the menu text is the same and merging
    // is allowed.
    d.edit("Typing", true, [&] { d.text(1)->setTextRecorded("b1"); });
    EXPECT_EQ(d.h().groupCount(), 2);
    std::string after = treeText(d.root);
    // The first undo takes back the typing in the second run and leaves the first run alone.
    d.h().undo(nullptr);
    EXPECT_EQ(d.text(1)->text, "b");
    EXPECT_EQ(d.text(0)->text, "a123");
    // The three merged steps go back in one undo, from "a123" straight to "a".
    d.h().undo(nullptr);
    EXPECT_EQ(treeText(d.root), before);
    d.h().redo(nullptr);
    d.h().redo(nullptr);
    EXPECT_EQ(treeText(d.root), after);
}

TEST(UndoGroups, TypingNotMergedWhenNotMergeableOrNotConsecutive) {
    UndoDoc d;
    d.edit("Typing", false, [&] { d.text(0)->setTextRecorded("a1"); });
    d.edit("Typing", false, [&] { d.text(0)->setTextRecorded("a12"); });
    EXPECT_EQ(d.h().groupCount(), 2);
    // The text changed between the two groups without recording: not consecutive typing.
    d.edit("Typing", true, [&] { d.text(0)->setTextRecorded("a123"); });
    // Written directly, past the history, so the next typing starts from "zz" and not from the
    // "a123" that the last group ended with.
    d.text(0)->text = "zz";
    d.edit("Typing", true, [&] { d.text(0)->setTextRecorded("zz4"); });
    // Two unmergeable groups, one mergeable group that did not join them, and one more after the
    // unrecorded change.
    EXPECT_EQ(d.h().groupCount(), 4);
}

TEST(UndoGroups, NestedGroupsMakeOneWithOutermostText) {
    UndoDoc d;
    d.h().beginGroup("Paste", nullptr, false);
    d.appendText(0, 1);   // an inner action with its own begin and end
    d.h().beginGroup("Inner", nullptr, false);
    d.root->childAt(1)->childAt(0)->insertChild(new UText("y"), nullptr, kInsertAfter);
    d.h().endUndoGroup(nullptr);
    // Closing an inner group adds nothing to the history; the group is kept when the outermost one
    // ends.
    EXPECT_EQ(d.h().groupCount(), 0);
    d.h().endUndoGroup(nullptr);
    EXPECT_EQ(d.h().groupCount(), 1);
    KString text;
    EXPECT_TRUE(d.h().undoMenuText(text));
    EXPECT_STREQ(text.text(), "Paste");
    // One undo must revert the insertions of both inner actions, which were made in different
    // paragraphs.
    d.h().undo(nullptr);
    EXPECT_EQ(d.root->childAt(0)->childAt(0)->childCount(), 1);
    EXPECT_EQ(d.root->childAt(1)->childAt(0)->childCount(), 1);
}

TEST(UndoGroups, MenuTexts) {
    UndoDoc d;
    KString text("stale");
    EXPECT_FALSE(d.h().undoMenuText(text));
    // A call that returns false still empties the string, so a menu cannot go on showing an old
    // text.
    EXPECT_STREQ(text.text(), "");
    text.assign("stale");
    EXPECT_FALSE(d.h().redoMenuText(text));
    EXPECT_STREQ(text.text(), "");
    EXPECT_FALSE(d.h().canUndo());
    EXPECT_FALSE(d.h().canRedo());
    d.edit("Delete Paragraph", false, [&] { d.root->childAt(1)->destroyChild(d.root->childAt(1)->childAt(0)); });
    EXPECT_TRUE(d.h().undoMenuText(text));
    EXPECT_STREQ(text.text(), "Delete Paragraph");
    EXPECT_FALSE(d.h().redoMenuText(text));
    d.h().undo(nullptr);
    EXPECT_FALSE(d.h().undoMenuText(text));
    EXPECT_TRUE(d.h().redoMenuText(text));
    EXPECT_STREQ(text.text(), "Delete Paragraph");
}

TEST(UndoFaults, UnmatchedEndIgnored) {
    UndoDoc d;
    d.h().endUndoGroup(nullptr);
    d.h().endUndoGroup(nullptr);
    // The nesting count must not drop below zero, or the next beginGroup would not count as the
    // outermost one and its edit could be lost.
    EXPECT_EQ(d.h().nesting(), 0);
    EXPECT_EQ(d.h().currentGroup(), nullptr);
    d.appendText(0, 1);   // a normal edit still records
    EXPECT_TRUE(d.h().canUndo());
}

TEST(UndoFaults, ClearWhileRecordingLeavesNoGroup) {
    UndoDoc d;
    d.appendText(0, 1);
    d.h().beginGroup("Edit", nullptr, false);
    d.root->childAt(0)->childAt(0)->insertChild(new UText("q"), nullptr, kInsertAfter);
    // Drops the finished group and also the one still being recorded, so the history is left
    // without a current group.
    d.h().clear();
    EXPECT_EQ(d.h().currentGroup(), nullptr);
    EXPECT_FALSE(d.doc->hasOpenUndoGroup());
    // The rest of the interrupted edit records nothing, and its end is ignored.
    d.root->childAt(0)->childAt(0)->insertChild(new UText("r"), nullptr, kInsertAfter);
    d.h().endUndoGroup(nullptr);
    EXPECT_EQ(d.h().groupCount(), 0);
    EXPECT_FALSE(d.h().canUndo());
}

TEST(UndoFaults, RecordWhosePathLeadsNowhereAppliesNothing) {
    UndoDoc d;
    Element* para = d.root->childAt(1)->childAt(0);
    InsertRecord ins(d.doc);
    // The three records are made while the run exists, so they hold a good path: group 1,
    // paragraph 0, run 0.
    ins.addElement(para->childAt(0), 0);
    DeleteRecord del(d.doc);
    del.addElement(para->childAt(0), 0);
    ModifyRecord mod(d.doc);
    mod.addElement(para->childAt(0), 0);
    // The whole second group goes, without recording: every path now leads nowhere.
    {
        RecordingSuspension off;
        d.root->destroyChild(d.root->childAt(1));
    }
    // Taken after the group is gone, so a change made by any of the three failing calls below
    // would show.
    std::string before = treeText(d.root);
    EXPECT_FALSE(ins.apply());
    EXPECT_FALSE(del.apply());
    EXPECT_FALSE(mod.apply());
    EXPECT_EQ(treeText(d.root), before);
    // Records made for nothing.
    InsertRecord empty(d.doc);
    EXPECT_FALSE(empty.apply());
    ModifyRecord emptyMod(d.doc);
    EXPECT_FALSE(emptyMod.apply());
}

TEST(UndoFaults, RepeatedUndoRedoOfOneModifyNeverReachesDestroyedElement) {
    UndoDoc d;
    d.edit("Typing", false, [&] { d.text(0)->setTextRecorded("changed"); });
    // The same two records are applied five times over. Finding the run by path makes this work
    // even when an earlier round has put a new object in its place.
    for (int i = 0; i < 5; ++i) {
        d.h().undo(nullptr);
        EXPECT_EQ(d.text(0)->text, "a");
        d.h().redo(nullptr);
        EXPECT_EQ(d.text(0)->text, "changed");
    }
}

TEST(UndoRecords, DescribeAndKinds) {
    UndoDoc d;
    struct Row {
        const char* name;
        EditRecord* record;
        int kind;
        const char* text;
    };
    Element* run = d.text(0);
    // Made ahead of the table because it needs an element: the description then ends with the
    // element's kind, 5 for a text run.
    auto* del = new DeleteRecord(d.doc);
    del->addElement(run, 0);
    Row rows[] = {
        {"delete with element", del, 0, "Del 5"},
        {"insert", new InsertRecord(d.doc), 1, "Ins"},
        {"modify", new ModifyRecord(d.doc), 2, "Mod"},
        {"style", new StyleEditRecord(d.doc), 4, "Style"},
    };
    for (auto& r : rows) {
        KString text;
        r.record->describe(text);
        EXPECT_EQ(r.record->recordKind(), r.kind) << r.name;
        EXPECT_STREQ(text.text(), r.text) << r.name;
        // The rows hold plain pointers to records that no history has taken over, so the loop
        // deletes them.
        delete r.record;
    }
}

TEST(UndoRecords, BracketOutsideGroupRecordsNothing) {
    UndoDoc d;
    EditBracket none(static_cast<Document*>(nullptr));
    EXPECT_FALSE(none.isRecording());
    EditBracket b(d.doc);
    EXPECT_FALSE(b.isRecording());
    d.h().beginGroup("Edit", nullptr, false);
    // The bracket was made before the group was opened, so isRecording() must ask for the present
    // state on each call and not remember its first answer.
    EXPECT_TRUE(b.isRecording());
    {
        // Suspends recording to the end of this block, although the group stays open.
        RecordingSuspension off;
        EXPECT_FALSE(b.isRecording());
    }
    d.h().endUndoGroup(nullptr);
}

// Writes the styles out as text, so that one string comparison covers the paragraph and the
// character styles.
std::string styleTable(Document& doc) {
    KWorksheetWriter w;
    doc.styleSet()->writeStyleTable(w, false, true);
    return w.getBuffer();
}

TEST(UndoRecords, StyleEditRestoresBothTablesByteForByte) {
    UndoDoc d;
    // The default styles must be in place before the first snapshot, so that the two added below
    // count as user styles and undo comes back to the defaults.
    d.doc->styleSet()->buildDefaultStyles();
    std::string before = styleTable(*d.doc);
    d.h().beginGroup("Style", nullptr, false);
    EditBracket b(d.doc);
    ASSERT_TRUE(b.isRecording());
    b.open();
    b.setUndoRecord(new StyleEditRecord(d.doc));
    // Must come before the styles are added: this snapshot is what undo puts back. The redo
    // snapshot is taken once both are in.
    b.captureUndoState();
    auto para = std::make_unique<ParaStyle>();
    para->setName("Mine");
    ASSERT_GE(d.doc->styleSet()->addParaStyleByName(std::move(para)), StyleSet::FIRST_USER_INDEX);
    auto chr = std::make_unique<CharStyle>();
    chr->setName("MyChar");
    ASSERT_GE(d.doc->styleSet()->addCharStyleByName(std::move(chr)), StyleSet::FIRST_USER_INDEX);
    b.setRedoRecord(new StyleEditRecord(d.doc));
    b.captureRedoState();
    d.h().endUndoGroup(nullptr);
    std::string after = styleTable(*d.doc);
    ASSERT_NE(before, after);
    // The second round shows that applying a snapshot does not use it up.
    for (int i = 0; i < 2; ++i) {
        d.h().undo(nullptr);
        EXPECT_EQ(styleTable(*d.doc), before);
        // A restored style set must still know the document it belongs to.
        EXPECT_EQ(d.doc->styleSet()->owner(), d.doc);
        d.h().redo(nullptr);
        EXPECT_EQ(styleTable(*d.doc), after);
    }
    // Nothing was captured for this record, so there is no state to put back and apply() reports
    // failure.
    StyleEditRecord empty(d.doc);
    EXPECT_FALSE(empty.apply());
}

// ---- linked groups ---------------------------------------------------------------------------

class LinkWindow : public ElementWindow {
public:
    DocumentView* view() override { return nullptr; }
    TextCursor* createCursor() override { return nullptr; }
    bool isRectVisible(const ElementRect&) override { return true; }
    void scrollIntoView(const ElementRect&) override {}
    void invert(const ElementRect&) override {}
    // Counted so that a test can see that an undo in one window also refreshed the window linked
    // to it.
    void update() override { ++updates; }
    int updates = 0;
};

class LinkView : public DocumentView {
public:
    explicit LinkView(Document* doc = nullptr) : DocumentView(doc) { geometry().setViewSize(600, 400); }
    // Leaves the document here, while window still exists; when the base destructor runs, that
    // member is already destroyed.
    ~LinkView() override { leaveDocument(); }
    void drawText(const ElementPoint&, const char*, int, bool) override {}
    ElementWindow* worksheetWindow() override { return &window; }
    LinkWindow window;
};

TEST(UndoLinked, UndoAndRedoRunBothHalves) {
    LinkView va, vb;
    UndoDoc a, b;
    // Both groups are opened before they are linked, since the link joins the two groups being
    // recorded.
    a.h().beginGroup("Move", nullptr, false);
    b.h().beginGroup("Move", nullptr, false);
    a.h().linkGroups(&va.window, &vb.window, &b.h());
    a.appendText(0, 1);
    // Two runs here against one in the first document, so the halves cannot be mistaken for each
    // other in the counts.
    b.appendText(1, 2);
    a.h().endUndoGroup(nullptr);
    b.h().endUndoGroup(nullptr);
    // Called on the first history alone; the checks on b show that its half was undone along with
    // it.
    a.h().undo(nullptr);
    EXPECT_EQ(a.root->childAt(0)->childAt(0)->childCount(), 1);
    EXPECT_EQ(b.root->childAt(1)->childAt(0)->childCount(), 1);
    EXPECT_FALSE(b.h().canUndo());
    EXPECT_EQ(vb.window.updates, 1);
    a.h().redo(nullptr);
    // The one run from the start plus the two brought back by redo.
    EXPECT_EQ(b.root->childAt(1)->childAt(0)->childCount(), 3);
    // These flags are static and so shared by all histories; left set, they would carry over into
    // later undos and tests.
    EXPECT_FALSE(UndoHistory::linkedUndoRunning);
    EXPECT_FALSE(UndoHistory::linkedRedoRunning);
}

TEST(UndoLinked, ClosingTheOtherWindowUnlinks) {
    UndoDoc a;
    auto* other = new UndoDoc;   // its document goes with its last view
    LinkView va;
    auto* vb = new LinkView(other->doc);
    a.h().beginGroup("Move", nullptr, false);
    other->h().beginGroup("Move", nullptr, false);
    a.h().linkGroups(&va.window, &vb->window, &other->h());
    a.appendText(0, 1);
    other->appendText(0, 1);
    a.h().endUndoGroup(nullptr);
    other->h().endUndoGroup(nullptr);
    // Makes sure that the link was really there, or the null checks after the close would prove
    // nothing.
    ASSERT_NE(a.h().groupAt(0)->linkedGroup, nullptr);
    delete vb;   // the last view: the document deletes itself
    // The document went with its view, so the pointer is cleared to keep the destructor from
    // deleting it a second time.
    other->doc = nullptr;
    delete other;
    EXPECT_EQ(a.h().groupAt(0)->linkedGroup, nullptr);
    EXPECT_EQ(a.h().groupAt(0)->linkedWindow, nullptr);
    a.h().undo(nullptr);   // no crash; this document's own half is reverted
    EXPECT_EQ(a.root->childAt(0)->childAt(0)->childCount(), 1);
}

TEST(UndoLinked, ClosingAWindowOfALiveDocumentUnlinks) {
    LinkView va;
    UndoDoc a, b;
    LinkView vb(b.doc);
    // This second view keeps the document alive when the first one is removed, unlike in the test
    // above.
    auto* vb2 = new LinkView(b.doc);   // b's last view: deleting it deletes b's document
    a.h().beginGroup("Move", nullptr, false);
    b.h().beginGroup("Move", nullptr, false);
    a.h().linkGroups(&va.window, &vb.window, &b.h());
    a.appendText(0, 1);
    b.appendText(0, 1);
    a.h().endUndoGroup(nullptr);
    b.h().endUndoGroup(nullptr);
    // The document lives on, so the link has to be cut on both sides by the removal of the view
    // itself.
    EXPECT_TRUE(b.doc->removeView(&vb));
    EXPECT_EQ(a.h().groupAt(0)->linkedGroup, nullptr);
    EXPECT_EQ(b.h().groupAt(0)->linkedGroup, nullptr);
    a.h().undo(nullptr);
    EXPECT_TRUE(b.h().canUndo());   // b's half stays for b's own undo
    b.h().undo(nullptr);
    EXPECT_EQ(b.root->childAt(0)->childAt(0)->childCount(), 1);
    // Takes b's document along, which is why b.doc is cleared on the next line.
    delete vb2;
    b.doc = nullptr;
}

// ---- random edits ------------------------------------------------------------------------------

class RandomEdits {
public:
    // The seed fixes the whole script, so the seed in a failure message is enough to repeat the
    // run.
    explicit RandomEdits(unsigned seed) : rng(seed) {}

    // A random tree of sections, groups, paragraphs and runs.
    void build(Element* root, int depth = 0) {
        int n = 1 + pick(3);
        for (int i = 0; i < n; ++i) {
            Element* child;
            // From depth 2 on there are only paragraphs, which ends the recursion: at most two
            // levels of sections or groups lie between the root and a paragraph.
            int what = depth >= 2 ? 2 : pick(3);
            if (what == 0) child = new USection;
            else if (what == 1) child = new UGroup;
            else child = new UPara(pick(2) ? "bm" + std::to_string(counter++) : "");
            root->insertChild(child, nullptr, kInsertAfter);
            if (what == 2) {
                // Each paragraph gets one to three runs, so the starting tree has no empty
                // composites.
                for (int k = 0, m = 1 + pick(3); k < m; ++k) child->insertChild(newRun(), nullptr, kInsertAfter);
            } else {
                build(child, depth + 1);
            }
        }
    }

    // Every element below the root, in pre-order.
    void collect(Element* e, std::vector<Element*>& out) {
        for (int i = 0, n = e->childCount(); i < n; ++i) {
            out.push_back(e->childAt(i));
            collect(e->childAt(i), out);
        }
    }

    // One random edit; its description.
    std::string edit(Element* root) {
        std::vector<Element*> all;
        collect(root, all);
        // The root is listed as well, so that it can receive insertions. Split and join pass it
        // over because it has no parent.
        std::vector<Element*> composites{root};
        std::vector<UText*> runs;
        for (Element* e : all) {
            if (auto* t = dynamic_cast<UText*>(e)) runs.push_back(t);
            else composites.push_back(e);
        }
        switch (pick(7)) {
        case 0: {   // insert
            Element* p = composites[pick(int(composites.size()))];
            // Ranges from 0 to the child count inclusive, so an empty composite gives 0 as well.
            int at = pick(p->childCount() + 1);
            Element* fresh = pick(2) ? static_cast<Element*>(newRun()) : new UPara;
            // The paragraph gets its run while still detached, so the history sees one insertion
            // of a finished paragraph.
            if (auto* para = dynamic_cast<UPara*>(fresh)) para->insertChild(newRun(), nullptr, kInsertAfter);
            p->insertChild(fresh, p->childAt(at), kInsertBefore);
            return "insert";
        }
        case 1:     // delete (an emptied parent removes itself)
            if (!all.empty()) {
                // The list leaves out the root, so the element always has a parent, and the root
                // pointer held by the test stays valid.
                Element* e = all[pick(int(all.size()))];
                e->parent()->destroyChild(e);
            }
            return "delete";
        case 2:     // modify
            // The counter gives a text not used before, so the change shows in the written tree.
            if (!runs.empty()) runs[pick(int(runs.size()))]->setTextRecorded("m" + std::to_string(counter++));
            return "modify";
        case 3:     // replace
            if (!all.empty()) {
                Element* e = all[pick(int(all.size()))];
                // The replaced element is destroyed only after a successful exchange; if it is
                // refused, the element is still part of the tree.
                if (e->parent()->replaceChild(e, newRun())) destroyElement(e);
            }
            return "replace";
        case 4: {   // join with the next sibling of the same kind
            for (Element* e : composites) {
                Element* p = e->parent();
                Element* next = p ? p->nextChild(e) : nullptr;
                if (next && next->elementKind() == e->elementKind()) {
                    e->joinWithSibling(2);
                    // Stops at the first pair. The join may destroy an element, after which the
                    // collected pointers can no longer be trusted.
                    break;
                }
            }
            return "join";
        }
        case 5: {   // split a composite
            Element* p = composites[pick(int(composites.size()))];
            // The index lies between 1 and the child count less one, so neither half is empty:
            // with four children pick(3) gives 0 to 2 and the split is at 1 to 3.
            if (p->parent() && p->childCount() >= 2) p->splitAtIndex(1 + pick(p->childCount() - 1));
            return "split";
        }
        default: {  // empty a group or paragraph child by child: it removes itself
            for (Element* e : composites) {
                // The draw comes last and is made for suitable elements alone. If none wins it,
                // nothing changes, and the test expects no group for that step.
                if (e != root && e->childCount() > 0 && e->mark == 0 && pick(2)) {
                    while (e->childCount() > 1) e->destroyChild(e->childAt(0));
                    // Removes e itself too, so e must not be used after this, and the loop has to
                    // end here.
                    e->destroyChild(e->childAt(0));   // the last child: e goes too
                    break;
                }
            }
            return "empty";
        }
        }
    }

    // Some element of the tree, the root included.
    Element* anyElement(Element* root) {
        std::vector<Element*> all{root};
        collect(root, all);
        return all[pick(int(all.size()))];
    }

private:
    // Takes a plain remainder of the generator's output, which the standard fixes for a given
    // seed; the standard distributions may differ between libraries. An empty range gives 0.
    int pick(int n) { return n <= 0 ? 0 : int(rng() % unsigned(n)); }
    UText* newRun() { return new UText("t" + std::to_string(counter++)); }
    std::mt19937 rng;
    int counter = 0;
};

// The child indexes from the root down to the caret's element; {-1} without an element.
std::vector<int> caretPlace(ElementPosition& caret) {
    Element* e = caret.element();
    if (!e) return {-1};
    std::vector<int> path;
    for (; e->parent(); e = e->parent()) path.insert(path.begin(), e->parent()->indexOfChild(e));
    // The offset goes last: the second paragraph of the first group at offset 0 gives {0, 1, 0},
    // and the root at offset 0 gives {0}. Places are compared instead of pointers because undo may
    // recreate elements.
    path.push_back(caret.offset());
    return path;
}

// Records the tree text and caret places around every kept edit, then walks the history back and
// forth and compares at each stop. texts[k] is the tree after k kept edits, so it has one entry
// more than script, before and after, where edit k stands at k - 1.
TEST(UndoProperty, RandomEditsUndoneAndRedoneMatchRecordedTextsAndCarets) {
    for (unsigned seed = 1; seed <= 25; ++seed) {
        Document doc;
        auto* root = new USection;
        doc.setRoot(root);
        RandomEdits random(seed);
        {
            // The random start tree is not part of the history, so undoing everything must stop at
            // texts[0].
            RecordingSuspension off;
            random.build(root);
        }
        UndoHistory& h = *doc.undoHistory();
        // Without a limit no early edit is dropped, so the undos can reach the starting tree.
        h.setLimit(-1);
        ElementPosition caret(&doc);
        std::vector<std::string> texts{treeText(root)};
        std::vector<std::string> script;
        // Where the caret stood before and after each kept edit.
        std::vector<std::vector<int>> before, after;
        for (int step = 0; step < 30; ++step) {
            // Placed before the group begins, because beginGroup takes the caret that undo has to
            // restore.
            caret.setPosition(random.anyElement(root), 0);
            std::vector<int> placeBefore = caretPlace(caret);
            h.beginGroup("Edit", &caret, false);
            std::string what = random.edit(root);
            // The edit may have destroyed the caret's element, so the caret gets a new place in
            // the changed tree. This has to happen before the group ends, as that is the place
            // redo restores.
            caret.setPosition(random.anyElement(root), 0);
            std::vector<int> placeAfter = caretPlace(caret);
            h.endUndoGroup(&caret);
            std::string now = treeText(root);
            // With k groups kept, the cursor is k - 1 and texts holds k + 1 entries. At the start
            // that is -1 + 2 = 1, so equality here means that this step added no group.
            if (h.cursor() + 2 == int(texts.size())) {
                // No group kept: nothing may have changed.
                ASSERT_EQ(now, texts.back()) << "seed " << seed << " step " << step << " " << what;
                continue;
            }
            // A kept step moves the cursor on by exactly one: for the first one, 0 + 1 equals the
            // single text stored so far.
            ASSERT_EQ(h.cursor() + 1, int(texts.size()) ) << "seed " << seed;
            texts.push_back(now);
            script.push_back(what);
            before.push_back(placeBefore);
            after.push_back(placeAfter);
        }
        int n = int(texts.size()) - 1;
        // Guards against a script that hardly changes the tree, for which the loops below would
        // pass without testing much.
        EXPECT_GE(n, 5) << "seed " << seed << ": the script should change the tree";
        // Repeated rounds apply the same records again to elements that earlier rounds may have
        // recreated.
        for (int round = 0; round < 3; ++round) {
            for (int k = n; k > 0; --k) {
                ASSERT_TRUE(h.canUndo());
                h.undo(&caret);
                // Undoing edit k must give the tree as it was after k - 1 edits, down to texts[0]
                // for the first edit.
                ASSERT_EQ(treeText(root), texts[k - 1])
                    << "seed " << seed << " round " << round << " undo of step " << k << " (" << script[k - 1] << ")";
                ASSERT_EQ(caretPlace(caret), before[k - 1])
                    << "seed " << seed << " round " << round << " caret after undo of step " << k;
            }
            // Exactly n undos were possible, so no step left an extra group behind.
            EXPECT_FALSE(h.canUndo());
            for (int k = 1; k <= n; ++k) {
                ASSERT_TRUE(h.canRedo());
                h.redo(&caret);
                ASSERT_EQ(treeText(root), texts[k])
                    << "seed " << seed << " round " << round << " redo of step " << k << " (" << script[k - 1] << ")";
                ASSERT_EQ(caretPlace(caret), after[k - 1])
                    << "seed " << seed << " round " << round << " caret after redo of step " << k;
            }
            EXPECT_FALSE(h.canRedo());
        }
    }
}

}  // namespace

// Paragraph tree editing: inserting, removing, replacing and splitting children with undo, and
// wrapping a paragraph in an execution group.
#include <gtest/gtest.h>

#include <string>

#include "document/tree/ContainerElement.h"
#include "tests/document/elements/common/text_fixture.h"

namespace {

using namespace textfixture;

// The texts of a paragraph's runs joined by "|".
std::string textsOf(Element* p) {
    // A child without text leaves only its separator, so the number of "|" still gives the number
    // of children less one.
    std::string out;
    for (int i = 0; i < p->childCount(); ++i) {
        if (i) out += '|';
        if (auto* t = dynamic_cast<TextElement*>(p->childAt(i))) out += t->text();
    }
    return out;
}

class ParagraphTree : public TextFixture {
protected:
    // The style is passed on as it is, so -1 leaves the choice to the fixture's paragraph helper.
    ParagraphElement* abc(int style = -1) {
        return paragraph({new TextElement(-1, "a"), new TextElement(-1, "b"), new TextElement(-1, "c")}, style);
    }
};

TEST_F(ParagraphTree, SplitAtIndexZeroReturnsTheParagraphAndChangesNothing) {
    ParagraphElement* p = abc();
    layoutAt(300);
    std::string before = written();
    EXPECT_EQ(p->splitAtIndex(0), p);
    EXPECT_EQ(p->splitAtIndex(-1), p);
    // With three children only 1 to 3 split. 0, -1 and 4 lie outside and give the paragraph itself
    // back, so a caller compares the result with p to learn whether anything happened.
    EXPECT_EQ(p->splitAtIndex(4), p);
    EXPECT_EQ(written(), before);
    EXPECT_EQ(root->childCount(), 1);
}

TEST_F(ParagraphTree, SplitMovesTheTailIntoAParagraphOfTheSameOrACopiedStyle) {
    // A style without a name, to set against the named plainStyle: on a split the two are treated
    // differently.
    int unnamed = doc->styleSet()->addParaStyle(std::make_unique<ParaStyle>(plainStyle), 400);
    struct Row {
        const char* name;
        int index;
        bool named;
        const char* first;
        const char* second;
    } rows[] = {
        {"middle, named style", 1, true, "a", "b|c"},
        {"last, named style", 2, true, "a|b", "c"},
        {"after the last", 3, true, "a|b|c", ""},
        {"middle, unnamed style", 1, false, "a", "b|c"},
    };
    for (const Row& r : rows) {
        int style = r.named ? plainStyle : unnamed;
        ParagraphElement* p = abc(style);
        layoutAt(300);
        auto* second = dynamic_cast<ParagraphElement*>(p->splitAtIndex(r.index));
        ASSERT_NE(second, nullptr) << r.name;
        // A refused split returns p and not null, so the null check above is not enough.
        ASSERT_NE(second, p) << r.name;
        EXPECT_EQ(root->nextChild(p), second) << r.name;
        EXPECT_EQ(textsOf(p), r.first) << r.name;
        // Splitting at 3, after the last child, is allowed and gives a second paragraph without
        // children, hence the empty text.
        EXPECT_EQ(textsOf(second), r.second) << r.name;
        if (r.named) {
            // A named style is shared by both halves. An unnamed one is copied under a new index,
            // so that changing the style of one half leaves the other alone.
            EXPECT_EQ(second->styleIndex, style) << r.name;
        } else {
            EXPECT_NE(second->styleIndex, style) << r.name;
            const ParaStyle* copy = doc->styleSet()->paraStyle(second->styleIndex);
            ASSERT_NE(copy, nullptr) << r.name;
            EXPECT_FALSE(copy->hasName()) << r.name;
        }
        // The split lays the new paragraph out itself; no call of layoutAt is needed after it.
        EXPECT_FALSE(second->flags & ELEMENT_NEEDS_LAYOUT) << r.name;
        while (root->childCount() > 0) root->destroyChild(root->firstChild());
    }
}

TEST_F(ParagraphTree, SplitAtChildSplitsBeforeIt) {
    ParagraphElement* p = abc();
    Element* c = p->childAt(2);
    Element* second = p->splitAtChild(c);
    EXPECT_EQ(textsOf(p), "a|b");
    // The same object is expected and not an equal one: the tail is moved, so pointers to its
    // children stay good.
    EXPECT_EQ(second->firstChild(), c);
    // On the stack and in no paragraph. An element that is not a child of p has no index to split
    // at, so p comes back unchanged.
    TextElement stranger(-1, "x");
    EXPECT_EQ(p->splitAtChild(&stranger), p);
}

TEST_F(ParagraphTree, EveryTreeEditIsUndoneAndRedone) {
    ParagraphElement* p = abc();
    layoutAt(300);
    struct Step {
        const char* name;
        // Lambdas without captures fit this plain function pointer. The paragraph comes in as an
        // argument because p is set anew after each step.
        void (*edit)(ParagraphElement* p);
    } steps[] = {
        {"insert", [](ParagraphElement* p) { p->insertChild(new TextElement(-1, "new"), p->childAt(1), kInsertBefore); }},
        {"remove", [](ParagraphElement* p) { p->destroyChild(p->childAt(0)); }},
        {"remove at", [](ParagraphElement* p) {
             Element* child = p->childAt(1);
             // Only a true result leaves the child to the caller to destroy. It is fetched
             // beforehand, since after the removal from a|b|c index 1 is already "c".
             if (p->removeChildAt(1)) destroyElement(child);
         }},
        {"replace", [](ParagraphElement* p) {
             Element* old = p->childAt(0);
             // As with removal, the old child may be deleted only if the call says so.
             if (p->replaceChild(old, new TextElement(-1, "replaced"))) delete old;
         }},
        {"split", [](ParagraphElement* p) { p->splitAtIndex(1); }},
    };
    for (const Step& s : steps) {
        std::string before = written();
        inGroup(s.name, [&] { s.edit(p); });
        std::string after = written();
        // Guards the checks below: an edit that did nothing would pass undo and redo without
        // testing them.
        EXPECT_NE(after, before) << s.name;
        doc->undoHistory()->undo(nullptr);
        EXPECT_EQ(written(), before) << s.name;
        doc->undoHistory()->redo(nullptr);
        EXPECT_EQ(written(), after) << s.name;
        // Undone once more, so that every step begins with a|b|c; the steps rely on the indexes 0
        // and 1 being there.
        doc->undoHistory()->undo(nullptr);
        // Looked up again from the root, so the loop does not depend on the same object surviving
        // undo.
        p = static_cast<ParagraphElement*>(root->firstChild());
    }
}

TEST_F(ParagraphTree, RemovingTheLastChildLeavesTheParagraph) {
    ParagraphElement* p = paragraph({new TextElement(-1, "only")});
    layoutAt(300);
    p->destroyChild(p->firstChild());
    EXPECT_EQ(root->firstChild(), p);
    // The emptied paragraph stays in the tree; removing it is left to whoever wants it gone.
    EXPECT_EQ(p->childCount(), 0);
}

class Group : public ContainerElement {
public:
    Element* cloneElement() const override { return new Group; }
    int elementKind() const override { return KIND_GROUP; }
};

class WrapInGroup : public ParagraphTree {
protected:
    void SetUp() override {
        ParagraphTree::SetUp();
        // The maker is a static member shared by all paragraphs. It is saved here and put back in
        // TearDown, so that other tests find what was set before.
        saved = ParagraphElement::makeExecutionGroup;
        ParagraphElement::makeExecutionGroup = [](Element* first) -> Element* {
            auto* g = new Group;
            // The maker has to return a group that already holds the element it was given; the
            // tests then find p's parent to be that group.
            g->insertChild(first, nullptr, kInsertAfter);
            return g;
        };
    }
    void TearDown() override {
        ParagraphElement::makeExecutionGroup = saved;
        ParagraphTree::TearDown();
    }
    Element* (*saved)(Element*) = nullptr;
};

TEST_F(WrapInGroup, TheGroupStandsWhereTheParagraphStood) {
    ParagraphElement* first = abc();
    ParagraphElement* p = abc();
    ParagraphElement* last = abc();
    layoutAt(300);
    Element* group = p->wrapInGroup();
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(root->childAt(0), first);
    // The group takes index 1, between its old neighbours, so the wrapping keeps the order of the
    // siblings.
    EXPECT_EQ(root->childAt(1), group);
    EXPECT_EQ(root->childAt(2), last);
    EXPECT_EQ(p->parent(), group);
    EXPECT_EQ(textsOf(p), "a|b|c");
}

TEST_F(WrapInGroup, ASectionHeadingLeavesANewHeadingBehind) {
    auto* section = new SectionElement();
    root->insertChild(section, nullptr, kInsertAfter);
    auto* heading = new ParagraphElement(plainStyle, nullptr);
    heading->insertChild(new TextElement(-1, "Title"), nullptr, kInsertAfter);
    section->insertChild(heading, nullptr, kInsertAfter);
    layoutAt(300);
    Element* group = heading->wrapInGroup();
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(section->childCount(), 2);
    EXPECT_EQ(section->childAt(0)->elementKind(), KIND_PARAGRAPH);
    // Before: S( heading ). After: S( new paragraph, group( heading ) ). The section must keep a
    // paragraph as its first child, so one is made when the old heading moves into the group.
    EXPECT_NE(section->childAt(0), heading);
    EXPECT_EQ(section->childAt(1), group);
}

TEST_F(WrapInGroup, WithoutAGroupMakerNothingChanges) {
    ParagraphElement* p = abc();
    // TearDown puts the saved maker back, so nothing has to be restored here.
    ParagraphElement::makeExecutionGroup = nullptr;
    EXPECT_EQ(p->wrapInGroup(), nullptr);
    // The missing maker must be noticed before the paragraph is taken out of the tree, or it would
    // be left without a parent.
    EXPECT_EQ(p->parent(), root);
}

}  // namespace

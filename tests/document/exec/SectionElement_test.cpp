// Sections: headings by level and depth, collapse state and its keys, the placeholder rule of
// insertion, heading repair after removals, splitting, indent and outdent, the "{SECT "
// record written by the walk and read through the tag table, and the plain-text export of a
// collapsed section.

#include "document/elements/text/SectionElement.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "SectionFakes.h"
#include "document/edit/Document.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/exec/PlaceholderElement.h"
#include "document/elements/text/TextElement.h"
#include "document/tree/ElementMarks.h"
#include "tests/document/document_env.h"
#include "tests/support/named_rows.h"

namespace {

// A chain of nested sections; the innermost is at depth `depth`.
struct SectionChain {
    // The root counts as depth 0. SectionChain(2) builds a root, a section in it and a second one
    // in that, with `innermost` on the last; SectionChain(0) leaves `innermost` on the root.
    SectionElement root;
    // Points into this same object at first, so a chain must not be copied or moved.
    SectionElement* innermost = &root;
    explicit SectionChain(int depth) {
        for (int i = 0; i < depth; ++i) {
            auto* s = new SectionElement();
            innermost->insertChild(s, nullptr, kInsertAfter);
            innermost = s;
        }
    }
};

// Gives -1 for a null section, for one without children and for one whose first child is not a
// paragraph. The tables below use -1 in this sense.
int firstStyle(const Element* section) {
    auto* p = dynamic_cast<ParagraphElement*>(section ? section->firstChild() : nullptr);
    return p ? p->styleIndex : -1;
}

std::string writeTree(Element* root, std::uint8_t extraFlags = 0) {
    KWorksheetWriter writer;
    WalkControl control;
    // A section's record has text on both sides of its children, the head with the flag before
    // them and the closing brace after them, so the walk has to visit elements both ways.
    control.flags = WALK_BEFORE | WALK_AFTER | extraFlags;
    control.writer = &writer;
    walkTask(*root, WalkTask::WriteRecord, control);
    return writer.getBuffer();
}

// ---- headings ------------------------------------------------------------------------------

using kelvo_test::PrintTo;

struct HeadingCase {
    const char* name;
    int depth;   // of the section asked
    int level;   // asked for (0: the depth)
    int style;
};

class SectionHeading : public ::testing::TestWithParam<HeadingCase> {};

TEST_P(SectionHeading, StyleForLevel) {
    const HeadingCase& c = GetParam();
    SectionChain chain(c.depth);
    EXPECT_EQ(chain.innermost->headingStyleForLevel(c.level), c.style) << c.name;
    // The style predicted by headingStyleForLevel must be the one that insertHeading really uses
    // for the same argument.
    chain.innermost->insertHeading(c.level);
    EXPECT_EQ(firstStyle(chain.innermost), c.style) << c.name;
    // A heading comes with a text run inside it, so it is not an empty paragraph.
    Element* text = chain.innermost->firstChild()->firstChild();
    ASSERT_NE(text, nullptr) << c.name;
    EXPECT_EQ(text->elementKind(), KIND_TEXT) << c.name;
}

// Levels 1, 2 and 3 give the styles 3, 4 and 5, and deeper ones share style 20. A level of 0 or
// below falls back to the section's depth: level -1 at depth 2 gives style 4, the same as level 2.
// A level above 0 wins over the depth, as the rows at depth 0 show.
const HeadingCase kHeadingCases[] = {
    {"level1", 0, 1, 3},        {"level2", 0, 2, 4},        {"level3", 0, 3, 5},
    {"level4", 0, 4, 20},       {"level9", 0, 9, 20},       {"depth1", 1, 0, 3},
    {"depth2", 1 + 1, 0, 4},    {"depth3", 3, 0, 5},        {"depth4", 4, 0, 20},
    {"depth6", 6, 0, 20},       {"negativeLevelDepth2", 2, -1, 4},
};
// GoogleTest takes the names as parts of test names, so they must be unique within a table and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(All, SectionHeading, ::testing::ValuesIn(kHeadingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Section, LevelConstructorPutsHeadingFirst) {
    // A section constructed with a level starts with its heading. The default constructor, used in
    // many tests below, adds none.
    SectionElement s(2);
    ASSERT_EQ(s.childCount(), 1);
    EXPECT_EQ(firstStyle(&s), SectionElement::STYLE_HEADING_2);
}

// ---- collapse state ------------------------------------------------------------------------

struct CollapseCase {
    const char* name;
    bool startCollapsed;
    EditAction code;     // the editing action
    const char* text;    // typed text for TypeChar
    bool handled;
    bool endCollapsed;
    bool modified;
};

class SectionCollapse : public ::testing::TestWithParam<CollapseCase> {};

// The section is nested in a document's tree for two reasons: a root does not answer these
// commands, and the modified flag that the test watches belongs to the document.
TEST_P(SectionCollapse, CommandSetsState) {
    const CollapseCase& c = GetParam();
    Document doc;
    auto* root = new SectionElement();
    doc.setRoot(root);
    auto* nested = new SectionElement(1);
    root->insertChild(nested, nullptr, kInsertAfter);
    nested->setCollapsedFlag(c.startCollapsed);
    // Cleared after the tree is built and the start state is set, so that what is seen below comes
    // from the command alone.
    doc.modified = false;
    EXPECT_EQ(nested->command(EditCommand(c.code, c.text ? c.text : "")), c.handled) << c.name;
    EXPECT_EQ(nested->isCollapsed(), c.endCollapsed) << c.name;
    // The state is kept in the element's flags as well, and the two must agree.
    EXPECT_EQ((nested->flags & ELEMENT_COLLAPSED_SECTION) != 0, c.endCollapsed) << c.name;
    EXPECT_EQ(doc.modified, c.modified) << c.name;
}

// Being handled and changing something are separate results. Collapsing a collapsed section is
// handled but leaves the document unmodified. The space key toggles, plus expands and minus
// collapses; another key, an empty text or an unrelated action is passed on unhandled with the
// state as it was.
const CollapseCase kCollapseCases[] = {
    {"collapseExpanded", false, EditAction::CollapseSection, nullptr, true, true, true},
    {"collapseCollapsed", true, EditAction::CollapseSection, nullptr, true, true, false},
    {"expandCollapsed", true, EditAction::ExpandSection, nullptr, true, false, true},
    {"expandExpanded", false, EditAction::ExpandSection, nullptr, true, false, false},
    {"spaceOnExpanded", false, EditAction::TypeChar, " ", true, true, true},
    {"spaceOnCollapsed", true, EditAction::TypeChar, " ", true, false, true},
    {"plusOnCollapsed", true, EditAction::TypeChar, "+", true, false, true},
    {"plusOnExpanded", false, EditAction::TypeChar, "+", true, false, false},
    {"minusOnExpanded", false, EditAction::TypeChar, "-", true, true, true},
    {"otherKey", false, EditAction::TypeChar, "x", false, false, false},
    {"noText", false, EditAction::TypeChar, nullptr, false, false, false},
    {"unknownCode", false, EditAction::Idle, nullptr, false, false, false},
};
INSTANTIATE_TEST_SUITE_P(All, SectionCollapse, ::testing::ValuesIn(kCollapseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Section, RootAnswersOnlyIndent) {
    SectionElement root;
    // A section without a parent refuses the commands that the nested section above accepts, and
    // it stays expanded.
    EXPECT_FALSE(root.command(EditCommand(EditAction::CollapseSection)));
    EXPECT_FALSE(root.isCollapsed());
    EXPECT_FALSE(root.command(EditCommand(EditAction::TypeChar, " ")));
    EXPECT_FALSE(root.isCollapsed());
}

TEST(Section, CopyKeepsStateAndChildren) {
    SectionElement s(1);
    s.insertChild(new ExecutionGroup(), nullptr, kInsertAfter);
    s.setCollapsedFlag(true);
    s.extraIndent = 7;
    // The clone belongs to the caller. It has the heading and the group in the same order, and the
    // collapse state must arrive in the flag bit as well as in isCollapsed.
    std::unique_ptr<Element> copy(s.cloneElement());
    auto* c = dynamic_cast<SectionElement*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->isCollapsed());
    EXPECT_NE(c->flags & ELEMENT_COLLAPSED_SECTION, 0u);
    EXPECT_EQ(c->extraIndent, 7);
    ASSERT_EQ(c->childCount(), 2);
    EXPECT_EQ(c->childAt(1)->elementKind(), KIND_GROUP);
}

// ---- children ----------------------------------------------------------------------------------

TEST(Section, InsertGoesBeforeTrailingPlaceholder) {
    struct Case {
        const char* name;
        bool placeholderAsReference;
        InsertMode mode;
    };
    // With no reference, kInsertAfter appends, and with the placeholder as reference it would put
    // the group behind it. In both cases the group has to end up in front, just as when it is
    // asked to go before the placeholder.
    const Case cases[] = {{"noReference", false, kInsertAfter}, {"placeholderAfter", true, kInsertAfter}, {"placeholderBefore", true, kInsertBefore}};
    for (const Case& c : cases) {
        SectionElement root;
        auto* placeholder = new PlaceholderElement;
        root.insertChild(placeholder, nullptr, kInsertAfter);
        auto* group = new ExecutionGroup();
        ASSERT_TRUE(root.insertChild(group, c.placeholderAsReference ? placeholder : nullptr, c.mode)) << c.name;
        ASSERT_EQ(root.childCount(), 2) << c.name;
        EXPECT_EQ(root.childAt(0), group) << c.name;
        EXPECT_EQ(root.lastChild(), placeholder) << c.name;
    }
}

TEST(Section, RemovingHeadingOfNestedSectionGivesNewHeading) {
    SectionElement root;
    auto* nested = new SectionElement(1);
    root.insertChild(nested, nullptr, kInsertAfter);
    nested->insertChild(new ExecutionGroup(), nullptr, kInsertAfter);
    Element* heading = nested->firstChild();
    // The heading is destroyed while a group is still left, so the section makes itself a new one.
    // The count stays at 2, the new heading and the old group, and `heading` must not be used
    // after this.
    nested->destroyChild(heading);
    ASSERT_EQ(nested->childCount(), 2);
    EXPECT_EQ(firstStyle(nested), SectionElement::STYLE_HEADING_1);
    EXPECT_EQ(nested->childAt(1)->elementKind(), KIND_GROUP);
}

TEST(Section, RemovingOnlyChildTakesSectionOut) {
    SectionElement root;
    auto* nested = new SectionElement(1);
    root.insertChild(nested, nullptr, kInsertAfter);
    // Here nothing is left that a new heading could stand over, so the section leaves its parent
    // instead of repairing itself. The test looks at the root alone from here on.
    nested->destroyChild(nested->firstChild());
    EXPECT_EQ(root.childCount(), 0);
}

TEST(Section, RootGetsNoHeading) {
    SectionElement root;
    root.insertChild(new ExecutionGroup(), nullptr, kInsertAfter);
    root.insertChild(new ExecutionGroup(), nullptr, kInsertAfter);
    // The heading repair is for nested sections. A root that loses its first child simply has one
    // child fewer.
    root.destroyChild(root.firstChild());
    ASSERT_EQ(root.childCount(), 1);
    EXPECT_EQ(root.firstChild()->elementKind(), KIND_GROUP);
}

struct SplitCase {
    const char* name;
    int index;
    bool splits;
    // The two counts are read for rows that split. For the others the test checks that the section
    // still has its 4 children.
    int firstCount;    // children left in the section
    int secondCount;   // children of the new section (heading included)
};

class SectionSplit : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SectionSplit, SplitAtIndex) {
    const SplitCase& c = GetParam();
    SectionElement root;
    auto* s = new SectionElement(1);   // heading + 3 groups
    root.insertChild(s, nullptr, kInsertAfter);
    for (int i = 0; i < 3; ++i) s->insertChild(new ExecutionGroup(), nullptr, kInsertAfter);
    // The index counts the heading as child 0 and names the first child that moves. With 4
    // children the positions 1 to 3 split; 0, 4 and anything outside that range do not.
    Element* answer = s->splitAtIndex(c.index);
    if (!c.splits) {
        // Without a split the answer is the section itself, so a caller can tell the two results
        // apart by comparing pointers.
        EXPECT_EQ(answer, s) << c.name;
        EXPECT_EQ(root.childCount(), 1) << c.name;
        EXPECT_EQ(s->childCount(), 4) << c.name;
        return;
    }
    ASSERT_EQ(root.childCount(), 2) << c.name;
    EXPECT_EQ(root.childAt(1), answer) << c.name;
    EXPECT_EQ(s->childCount(), c.firstCount) << c.name;
    EXPECT_EQ(answer->childCount(), c.secondCount) << c.name;
    EXPECT_EQ(firstStyle(answer), SectionElement::STYLE_HEADING_1) << c.name;
}

// The new section gets a heading of its own, so the two counts add up to 5 and not 4. Index 1
// leaves the old heading alone and moves three groups, giving 1 and 4. Index 3 moves the last
// group, giving 3 and 2.
const SplitCase kSplitCases[] = {
    {"atZero", 0, false, 4, 0},     {"atEnd", 4, false, 4, 0},      {"pastEnd", 9, false, 4, 0},
    {"negative", -1, false, 4, 0},  {"afterHeading", 1, true, 1, 4}, {"atLast", 3, true, 3, 2},
};
INSTANTIATE_TEST_SUITE_P(All, SectionSplit, ::testing::ValuesIn(kSplitCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Section, JoinTakesNextSectionsChildren) {
    SectionElement root;
    auto* a = new SectionElement(1);
    auto* b = new SectionElement(1);
    root.insertChild(a, nullptr, kInsertAfter);
    root.insertChild(b, nullptr, kInsertAfter);
    b->insertChild(new ExecutionGroup(), nullptr, kInsertAfter);
    EXPECT_TRUE(a->command(EditCommand(EditAction::JoinSections)));
    ASSERT_EQ(root.childCount(), 1);
    // One child of the first section plus two of the second: the second section's heading is kept
    // as a child and not dropped.
    EXPECT_EQ(a->childCount(), 3);
}

// ---- indent and outdent ----------------------------------------------------------------------

TEST(Section, IndentWrapsMarkedChildrenAndOutdentUndoesIt) {
    SectionElement root;
    auto* heading = new ParagraphElement(0, nullptr);
    auto* g1 = new ExecutionGroup();
    auto* g2 = new ExecutionGroup();
    auto* g3 = new ExecutionGroup();
    // The casts give the list one element type; the pointers have different classes, and the type
    // of a braced list could not be deduced from them.
    for (Element* e : {static_cast<Element*>(heading), static_cast<Element*>(g1), static_cast<Element*>(g2),
                       static_cast<Element*>(g3)})
        root.insertChild(e, nullptr, kInsertAfter);
    // The marks choose what is indented: the paragraph and the first group, while the other two
    // groups stay in the root.
    heading->mark = 1;
    g1->mark = 1;
    ASSERT_TRUE(root.command(EditCommand(EditAction::Indent)));
    // The paragraph became the heading of a new subsection holding the group.
    ASSERT_EQ(root.childCount(), 3);
    auto* sub = dynamic_cast<SectionElement*>(root.childAt(0));
    ASSERT_NE(sub, nullptr);
    ASSERT_EQ(sub->childCount(), 2);
    EXPECT_EQ(sub->childAt(0), heading);
    EXPECT_EQ(heading->styleIndex, SectionElement::STYLE_HEADING_1);
    EXPECT_EQ(sub->childAt(1), g1);
    // Indenting clears the marks of what it moved, which is why they are set again before the
    // outdent below.
    EXPECT_EQ(heading->mark, 0);
    EXPECT_EQ(g1->mark, 0);
    EXPECT_EQ(root.childAt(1), g2);

    // Outdent the whole subsection again: its children go back to the root, the heading
    // turns back into a normal paragraph and the emptied subsection goes.
    heading->mark = 1;
    g1->mark = 1;
    // No target is passed, and the marks name the children to move out. The outdent command in the
    // next test names its child by a target and sets no marks.
    sub->outdent(nullptr);
    // The paragraph and three groups; the subsection is no longer among the root's children.
    ASSERT_EQ(root.childCount(), 4);
    EXPECT_EQ(root.childAt(0), heading);
    EXPECT_EQ(heading->styleIndex, ParagraphElement::STYLE_NORMAL);
    EXPECT_EQ(root.childAt(1), g1);
    EXPECT_EQ(root.childAt(2), g2);
}

TEST(Section, OutdentOfLaterChildSplitsSection) {
    SectionElement root;
    auto* s = new SectionElement(1);
    root.insertChild(s, nullptr, kInsertAfter);
    auto* g1 = new ExecutionGroup();
    auto* g2 = new ExecutionGroup();
    auto* g3 = new ExecutionGroup();
    s->insertChild(g1, nullptr, kInsertAfter);
    s->insertChild(g2, nullptr, kInsertAfter);
    s->insertChild(g3, nullptr, kInsertAfter);
    // The section holds its heading, g1, g2 and g3. Taking g2 out of the middle must keep the
    // reading order, so g3 cannot stay in the section that now stands before g2.
    s->command(EditCommand(EditAction::Outdent, {}, ElementTarget{g2}));
    // s keeps its heading and g1; g2 follows it in the root; g3 is in a new section after.
    ASSERT_EQ(root.childCount(), 3);
    EXPECT_EQ(root.childAt(0), s);
    ASSERT_EQ(s->childCount(), 2);
    EXPECT_EQ(s->childAt(1), g1);
    EXPECT_EQ(root.childAt(1), g2);
    auto* rest = dynamic_cast<SectionElement*>(root.childAt(2));
    ASSERT_NE(rest, nullptr);
    // The split-off section has a heading of its own in front of g3.
    ASSERT_EQ(rest->childCount(), 2);
    EXPECT_EQ(rest->childAt(1), g3);
}

TEST(Section, IndentWithoutMarksDoesNothing) {
    SectionElement root;
    root.insertChild(new ExecutionGroup(), nullptr, kInsertAfter);
    // With nothing marked there is nothing to wrap. The call answers false and leaves no empty
    // section behind.
    EXPECT_FALSE(root.wrapInSection(nullptr));
    EXPECT_EQ(root.childCount(), 1);
}

// ---- records -----------------------------------------------------------------------------------

TEST(SectionRecord, WalkWritesHeadFlagAndTail) {
    SectionElement root;
    // Made without a level, so the paragraph inserted next is its one child and appears as the one
    // PARA record in the expected text.
    auto* nested = new SectionElement();
    nested->insertChild(new ParagraphElement(3, nullptr), nullptr, kInsertAfter);
    nested->setCollapsedFlag(true);
    root.insertChild(nested, nullptr, kInsertAfter);
    root.insertChild(new PlaceholderElement, nullptr, kInsertAfter);
    // The number after SECT is the collapse flag: 0 for the expanded root, 1 for the nested
    // section. The placeholder contributes nothing, and the closing braces end the paragraph, the
    // nested section and the root in turn.
    EXPECT_EQ(writeTree(&root), "{SECT 0 {SECT 1 {PARA 3 \"\" 0 \"\" }}}");
}

TEST(SectionRecord, MarkedWalkSkipsRootAndPartlyMarkedSections) {
    SectionElement root;
    auto* whole = new SectionElement();
    whole->insertChild(new ParagraphElement(3, nullptr), nullptr, kInsertAfter);
    auto* part = new SectionElement();
    auto* marked = new ParagraphElement(4, nullptr);
    part->insertChild(marked, nullptr, kInsertAfter);
    part->insertChild(new ParagraphElement(5, nullptr), nullptr, kInsertAfter);
    root.insertChild(whole, nullptr, kInsertAfter);
    root.insertChild(part, nullptr, kInsertAfter);
    // The marks are set by hand: 1 means wholly marked and 2 partly marked.
    root.mark = 2;
    markSubtree(*whole, 1);
    part->mark = 2;
    marked->mark = 1;
    // A partly marked section writes neither head nor closing brace, but its marked children are
    // still written. So the wholly marked section comes out as a complete record and the paragraph
    // of style 4 follows it on its own, while the unmarked paragraph of style 5 is left out.
    EXPECT_EQ(writeTree(&root, WALK_MARKED_ONLY), "{SECT 0 {PARA 3 \"\" 0 \"\" }}{PARA 4 \"\" 0 \"\" }");
}

struct RecordCase {
    const char* name;
    // The format version decides whether a flag is expected after the tag.
    int major, minor;
    const char* text;       // one record, then {KLVTEXT "after"}
    int children;           // -1: no section
    bool collapsed;
    int firstStyle;         // style of the first child (-1: not a paragraph)
    bool withParent;
};

class SectionRecordRead : public ::testing::TestWithParam<RecordCase> {};

TEST_P(SectionRecordRead, ReadsSectionAndGoesOn) {
    const RecordCase& c = GetParam();
    ReaderRegistration registration;
    // The record that follows is the probe for the reading position: it can be read as "after" if
    // the section's record was consumed exactly, whether or not it gave a section.
    TextReader text(std::string(c.text) + "{KLVTEXT 1 0 5 \"after\" }");
    text.reader.majorVersion = c.major;
    text.reader.minorVersion = c.minor;
    SectionElement parent;
    Element* out = nullptr;
    // A record that yields no section is not an error: the reader still answers true and the error
    // code stays 0.
    EXPECT_EQ(worksheetErrorOf([&] {
                  // The parent tells the reader that the section is nested, which decides whether
                  // a missing heading is added.
                  EXPECT_TRUE(worksheetTagTable.readNewRep(text.reader, out, c.withParent ? &parent : nullptr,
                                                           true, nullptr));
              }),
              0)
        << c.name;
    // The section that was read belongs to the test, even when a parent was passed.
    std::unique_ptr<Element> owned(out);
    if (c.children < 0) {
        EXPECT_EQ(out, nullptr) << c.name;
    } else {
        auto* s = dynamic_cast<SectionElement*>(out);
        ASSERT_NE(s, nullptr) << c.name;
        EXPECT_EQ(s->childCount(), c.children) << c.name;
        EXPECT_EQ(s->isCollapsed(), c.collapsed) << c.name;
        EXPECT_EQ(firstStyle(s), c.firstStyle) << c.name;
    }
    // The reader stands after the record.
    Element* after = nullptr;
    worksheetErrorOf([&] { worksheetTagTable.readNewRep(text.reader, after, nullptr, true, nullptr); });
    std::unique_ptr<Element> ownedAfter(after);
    auto* input = dynamic_cast<InputTextElement*>(after);
    ASSERT_NE(input, nullptr) << c.name;
    EXPECT_STREQ(input->text(), "after") << c.name;
}

// Formats 1 and 2.0 have no flag after the tag, while 2.1 and 3.0 do. A section left without
// children is dropped, as is one whose flag is not a number. A text run directly inside a section
// is dropped, and an unknown record is skipped up to its matching brace. A nested section that
// starts with a group gets a heading of style 3, so one child becomes two, but a leading paragraph
// of whatever style is accepted as it is.
const RecordCase kRecordCases[] = {
    {"noChildren", 3, 0, "{SECT 0 }", -1, false, -1, false},
    {"onlyDroppedKinds", 3, 0, "{SECT 0 {KLVTEXT 1 0 1 \"x\" }}", -1, false, -1, false},
    {"collapsedFlag", 3, 0, "{SECT 1 {PARA 3 \"\" 0 \"\" }{EXCHG {PARA 0 \"\" 0 \"\" }}}", 2, true, 3, false},
    {"format21ReadsFlag", 2, 1, "{SECT 1 {PARA 3 \"\" 0 \"\" }}", 1, true, 3, false},
    {"format20HasNoFlag", 2, 0, "{SECT {PARA 3 \"\" 0 \"\" }}", 1, false, 3, false},
    {"format1HasNoFlag", 1, 0, "{SECT {PARA 3 \"\" 0 \"\" }}", 1, false, 3, false},
    {"inlineChildDropped", 3, 0, "{SECT 0 {PARA 4 \"\" 0 \"\" }{KLVTEXT 1 0 1 \"x\" }{SECT 0 {PARA 5 \"\" 0 \"\" }}}", 2, false, 4, false},
    {"nestedGetsHeading", 3, 0, "{SECT 0 {EXCHG {PARA 0 \"\" 0 \"\" }}}", 2, false, 3, true},
    {"nestedKeepsParagraph", 3, 0, "{SECT 0 {PARA 0 \"\" 0 \"\" }{EXCHG {PARA 0 \"\" 0 \"\" }}}", 2, false, 0, true},
    {"rootGetsNoHeading", 3, 0, "{SECT 0 {EXCHG {PARA 0 \"\" 0 \"\" }}}", 1, false, -1, false},
    {"badFlag", 3, 0, "{SECT x {PARA 3 \"\" 0 \"\" }}", -1, false, -1, false},
    {"unknownInside", 3, 0, "{SECT 0 {WIDGET {A {B }}}{PARA 3 \"\" 0 \"\" }}", 1, false, 3, false},
};
INSTANTIATE_TEST_SUITE_P(All, SectionRecordRead, ::testing::ValuesIn(kRecordCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A fragment's element list keeps three integers before a section's own fields.
TEST(SectionRecord, FragmentEntryDropsThreeIntegersThenReadsTheSection) {
    ReaderRegistration registration;
    // The numbers 7, 8 and 9 are the ones to be dropped. The 1 after them is the section's
    // collapse flag, and the collapsed state checked below shows that exactly three were skipped.
    TextReader text("{SECT 7 8 9 1 {PARA 3 \"\" 0 \"\" }{EXCHG {PARA 0 \"\" 0 \"\" }}}{KLVTEXT 1 0 5 \"after\" }");
    text.reader.majorVersion = 3;
    std::string token;
    // The fragment reader starts behind the tag, so the test takes the tag off first. The tag
    // table's readNewRep, used further down, reads the tag itself.
    text.reader.readToken(token);
    ASSERT_EQ(token, "{SECT");
    Element* out = nullptr;
    EXPECT_EQ(worksheetErrorOf([&] { EXPECT_TRUE(readFragmentSectRecord(text.reader, out, nullptr)); }), 0);
    std::unique_ptr<Element> owned(out);
    auto* s = dynamic_cast<SectionElement*>(out);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->childCount(), 2);
    EXPECT_TRUE(s->isCollapsed());
    Element* after = nullptr;
    worksheetErrorOf([&] { worksheetTagTable.readNewRep(text.reader, after, nullptr, true, nullptr); });
    std::unique_ptr<Element> ownedAfter(after);
    auto* input = dynamic_cast<InputTextElement*>(after);
    ASSERT_NE(input, nullptr);
    EXPECT_STREQ(input->text(), "after");
}

TEST(SectionRecord, DeepNestingIsBounded) {
    ReaderRegistration registration;
    std::string text;
    const int levels = 5000;
    // Each level puts its paragraph before the next section, so the nested section is the last
    // child. The depth count below relies on that when it follows lastChild.
    for (int i = 0; i < levels; ++i) text += "{SECT 0 {PARA 3 \"\" 0 \"\" }";
    for (int i = 0; i < levels; ++i) text += "}";
    text += "{KLVTEXT 1 0 5 \"after\" }";
    TextReader reader(text);
    Element* out = nullptr;
    // Nesting beyond the limit is not an error: the outer sections are kept.
    EXPECT_EQ(worksheetErrorOf([&] { worksheetTagTable.readNewRep(reader.reader, out, nullptr, true, nullptr); }), 0);
    std::unique_ptr<Element> owned(out);
    ASSERT_NE(out, nullptr);
    int depth = 0;
    for (Element* e = out; e && e->elementKind() == KIND_SECTION; e = e->lastChild()) ++depth;
    // The outermost section counts as 1. What lies deeper is skipped like an unknown record, which
    // the reader notes in unknownRecordSeen.
    EXPECT_LE(depth, WorksheetTagTable::RECORD_DEPTH_LIMIT);
    EXPECT_TRUE(reader.reader.unknownRecordSeen);
    Element* after = nullptr;
    worksheetErrorOf([&] { worksheetTagTable.readNewRep(reader.reader, after, nullptr, true, nullptr); });
    std::unique_ptr<Element> ownedAfter(after);
    // The skipped part must be consumed along with its closing braces, otherwise the record behind
    // the 5000 levels could not be read.
    ASSERT_NE(dynamic_cast<InputTextElement*>(after), nullptr);
}

// ---- plain-text export ---------------------------------------------------------------------------

// Records which runs the export walk reached.
class ExportRun : public TextElement {
public:
    explicit ExportRun(const char* text) : TextElement(-1, text) {}
    // Intercepts the text export and leaves the other tasks to the base class.
    void handleTask(WalkTask task, WalkControl& control) override {
        if (task != WalkTask::ExportText) {
            TextElement::handleTask(task, control);
            return;
        }
        // The context is an untyped pointer and the cast is not checked, so a walk for this task
        // over a tree with these runs must set it to a vector of strings.
        static_cast<std::vector<std::string>*>(control.context)->push_back(text());
    }
};

ParagraphElement* paragraphWith(const char* text) {
    auto* p = new ParagraphElement(0, nullptr);
    p->insertChild(new ExportRun(text), nullptr, kInsertAfter);
    return p;
}

struct ExportCase {
    const char* name;
    bool collapsed;
    bool markedOnly;
    // Read when markedOnly is set: 1 marks the whole section, 2 marks just its body paragraph and
    // the section itself as partly marked.
    int sectionMark;
    const char* expected;   // runs reached, joined by "|"
};

class SectionExport : public ::testing::TestWithParam<ExportCase> {};

TEST_P(SectionExport, CollapsedExportsHeadingOnly) {
    const ExportCase& c = GetParam();
    SectionElement root;
    root.insertChild(paragraphWith("before"), nullptr, kInsertAfter);
    auto* s = new SectionElement();
    s->insertChild(paragraphWith("heading"), nullptr, kInsertAfter);
    s->insertChild(paragraphWith("body"), nullptr, kInsertAfter);
    root.insertChild(s, nullptr, kInsertAfter);
    root.insertChild(paragraphWith("after"), nullptr, kInsertAfter);
    s->setCollapsedFlag(c.collapsed);
    if (c.markedOnly) {
        // The root is partly marked in both marked cases, since the paragraphs before and after
        // the section stay unmarked.
        root.mark = 2;
        if (c.sectionMark == 1) markSubtree(*s, 1);
        else if (c.sectionMark == 2) {
            s->mark = 2;
            // The last child is the body, so the heading stays unmarked.
            markSubtree(*s->lastChild(), 1);
        }
    }
    std::vector<std::string> runs;
    WalkControl control;
    control.flags = WALK_BEFORE | WALK_AFTER | (c.markedOnly ? WALK_MARKED_ONLY : 0);
    // The runs append their texts here in the order in which the walk reaches them.
    control.context = &runs;
    walkTask(root, WalkTask::ExportText, control);
    std::string joined;
    for (const std::string& r : runs) joined += (joined.empty() ? "" : "|") + r;
    EXPECT_EQ(joined, c.expected) << c.name;
}

// Collapsing hides the body and marking hides what is unmarked, and the two add up. With just the
// body marked, a collapsed section exports nothing at all: its heading is not marked and its body
// is hidden. The same marks on an expanded section export the body.
const ExportCase kExportCases[] = {
    {"expanded", false, false, 0, "before|heading|body|after"},
    {"collapsed", true, false, 0, "before|heading|after"},
    {"collapsedWhollyMarked", true, true, 1, "heading"},
    {"collapsedPartlyMarked", true, true, 2, ""},
    {"expandedPartlyMarked", false, true, 2, "body"},
};
INSTANTIATE_TEST_SUITE_P(All, SectionExport, ::testing::ValuesIn(kExportCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

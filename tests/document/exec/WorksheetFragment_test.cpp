// Worksheet fragments: rows from "{NEWREP" groups and plain records, the flat rule, the slots,
// the kind searches, the style merge, and the readers over transfer data and files.
#include "document/elements/WorksheetFragment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "document/edit/Document.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/text/TextElement.h"
#include "document/exec/ExecutionGroup.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/CharStyle.h"
#include "document/styles/StyleSet.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/ContainerElement.h"
#include "tests/document/document_env.h"

namespace {

// These records are spelled just as the writer spells them, because rowText() output is compared
// with them byte for byte. Joining two of them therefore gives the expected text of a row that
// holds both.
const std::string kPara1 = "{PARA 0 \"\" 0 \"\" {KLVTEXT 1 0 2 \"a;\" }}";
const std::string kPara2 = "{PARA 0 \"\" 0 \"\" {KLVTEXT 1 0 2 \"b;\" }}";
const std::string kPara3 = "{PARA 0 \"\" 0 \"\" {TEXT -1 1 \"c\" }}";

// An element of a given kind that may say it is math, for the kind searches.
class KindElement : public ContainerElement {
public:
    // Kind and math flag are fixed here, and cloneElement() passes on just these two, so a clone
    // answers the searches alike but starts without the children.
    KindElement(int kind, bool math) : kind_(kind), math_(math) {}
    Element* cloneElement() const override { return new KindElement(kind_, math_); }
    int elementKind() const override { return kind_; }
    ElementTraits traits() const override { return {.math = math_}; }

private:
    int kind_;
    bool math_;
};

class Fragments : public ::testing::Test {
protected:
    // The tests parse real records, so the readers for sections, groups, text, paragraphs and
    // fragments are registered before each test body runs.
    void SetUp() override {
        registerSectionReaders();
        registerExecutionGroupReaders();
        registerTextReaders();
        registerParagraphReaders();
        registerFragmentReader();
    }
    static std::unique_ptr<WorksheetFragment> fromText(const std::string& text) {
        return WorksheetFragment::readFragmentFromText(text.data(), text.size());
    }
    // The records of a row's elements as the writer writes them, without the writer's line breaks.
    static std::string rowText(WorksheetFragment& f, int row) {
        // One writer serves the whole row, so the records collect in slot order.
        KWorksheetWriter writer;
        for (int i = 0; i < f.rowLength(row); ++i) {
            Element* e = f.elementAt(row, i);
            // A row can hold empty slots, since taking an element leaves null behind; such a slot
            // adds nothing to the text.
            if (!e) continue;
            WalkControl control;
            // The walk needs both flags: a container's record opens before its children and is
            // closed after them, as the closing brace of PARA comes after the text record inside
            // it.
            control.flags = WALK_BEFORE | WALK_AFTER;
            control.writer = &writer;
            walkTask(*e, WalkTask::WriteRecord, control);
        }
        std::string text = writer.getBuffer();
        // This drops every line break, even one inside a string, so the expected texts must not
        // contain any.
        text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
        return text;
    }
};

// Groups leave row 0 empty and start at row 1, while plain records collect in row 0. In the mixed
// case a plain paragraph leaves a single row: the "a" of the first group is gone, and "c" appears
// once although the text has it twice, in a group and plain.
TEST_F(Fragments, RowsFromGroupsAndPlainRecords) {
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::string> rows;   // each row's records as written back
    } rows[] = {
        {"groups give an empty row 0 and one row each", "{USTYLETAB }{NEWREP " + kPara1 + "}{NEWREP " + kPara2 + kPara3 + "}",
         {"", kPara1, kPara2 + kPara3}},
        {"plain records share row 0", "{USTYLETAB }" + kPara1 + kPara2, {kPara1 + kPara2}},
        {"a plain element after a group keeps only row 0", "{USTYLETAB }{NEWREP " + kPara1 + "}" + kPara2 + "{NEWREP " + kPara3 + "}" + kPara3,
         {kPara2 + kPara3}},
        {"a leading version record is read and dropped", "{VERSION 5 0 \"Linux\" \"5.0\" }\n{USTYLETAB }" + kPara1, {kPara1}},
        {"an empty text", "", {""}},
        {"text that is not a record ends the read", "{USTYLETAB }" + kPara1 + "0AR " + kPara2, {kPara1}},
        {"a damaged element is missing from its row", "{USTYLETAB }{NEWREP {PARA x }" + kPara2 + "}", {"", kPara2}},
    };
    for (const Row& r : rows) {
        std::unique_ptr<WorksheetFragment> f = fromText(r.text);
        ASSERT_NE(f, nullptr) << r.name;
        // A wrong count must end the test here, because the loop below indexes the expected rows
        // by the fragment's own row count.
        ASSERT_EQ(f->rowCount(), int(r.rows.size())) << r.name;
        for (int i = 0; i < f->rowCount(); ++i) EXPECT_EQ(rowText(*f, i), r.rows[std::size_t(i)]) << r.name << " row " << i;
    }
}

// An empty row has no element that could break a search's condition, so it matches. Two groups
// give three rows: the empty row 0, then "a" and "b".
TEST_F(Fragments, EmptyRowMatchesEveryKindSearch) {
    std::unique_ptr<WorksheetFragment> f = fromText("{USTYLETAB }{NEWREP " + kPara1 + "}{NEWREP " + kPara2 + "}");
    ASSERT_EQ(f->rowCount(), 3);
    int row = -1;
    EXPECT_TRUE(f->findMathRow(row));
    EXPECT_EQ(row, 0);
    // Starting at row 1 steps over the empty row, so this match comes from a real paragraph.
    EXPECT_TRUE(f->findRowOfKinds(1, row, KIND_PARAGRAPH));
    EXPECT_EQ(row, 1);
    // Row 3 is one past the last row. The failed search also overwrites the 1 left by the search
    // before it with -1.
    EXPECT_FALSE(f->findRowOfKinds(3, row, KIND_PARAGRAPH));
    EXPECT_EQ(row, -1);
    EXPECT_FALSE(f->findRowOfKinds(-1, row, KIND_PARAGRAPH));
}

// A fragment starts without rows, and appending an element makes the first one. Rows grow when a
// slot past their end is asked for, but asking for a missing row or a negative slot changes
// nothing.
TEST_F(Fragments, SlotsAndTakingElements) {
    WorksheetFragment f;
    EXPECT_EQ(f.lastRow(), nullptr);
    f.appendToLastRow(new TextElement(-1, "a"));
    EXPECT_EQ(f.rowCount(), 1);
    EXPECT_EQ(f.elementKind(0, 0), KIND_TEXT);
    // Past the end of the row: empty slots, nothing to take.
    EXPECT_EQ(f.takeElement(0, 5), nullptr);
    // Asking for slot 5 stretched the row from one slot to six, 0 to 5; the new slots are null and
    // report kind 0.
    EXPECT_EQ(f.rowLength(0), 6);
    EXPECT_EQ(f.elementKind(0, 3), 0);
    EXPECT_EQ(f.takeElement(4, 0), nullptr);
    EXPECT_EQ(f.takeElement(0, -1), nullptr);
    // Taking hands ownership to the caller, hence the unique_ptr. The slot stays in the row as
    // null, so a second take finds nothing.
    std::unique_ptr<Element> taken(f.takeElement(0, 0));
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(f.elementAt(0, 0), nullptr);
    EXPECT_EQ(f.takeElement(0, 0), nullptr);
}

// Each search reports the first row that fits, so the rows are ordered to put near misses ahead of
// the match. Row 0 fails as a math row because of its text, row 2 fails as a group row because its
// group holds no math, and row 1 is all math but is passed over by the math element search, which
// settles on row 5 with its single element.
TEST_F(Fragments, KindSearches) {
    // Builds group, paragraph and child from the inside out; each parent takes over the element
    // inserted into it, and the caller gets the group to hand on to the fragment.
    auto groupOf = [](Element* child) {
        auto* paragraph = new KindElement(KIND_PARAGRAPH, false);
        paragraph->insertChild(child, nullptr, kInsertAfter);
        auto* group = new KindElement(KIND_GROUP, false);
        group->insertChild(paragraph, nullptr, kInsertAfter);
        return group;
    };
    WorksheetFragment f;
    f.appendRow();   // 0: a text and a math element
    f.appendToLastRow(new KindElement(KIND_TEXT, false));
    f.appendToLastRow(new KindElement(KIND_MATH, true));
    f.appendRow();   // 1: two math elements
    f.appendToLastRow(new KindElement(KIND_MATH, true));
    f.appendToLastRow(new KindElement(KIND_EXPRESSION_EDIT, true));
    f.appendRow();   // 2: a group around a text
    f.appendToLastRow(groupOf(new KindElement(KIND_TEXT, false)));
    f.appendRow();   // 3: a group around math
    f.appendToLastRow(groupOf(new KindElement(KIND_MATH, true)));
    f.appendRow();   // 4: one spreadsheet
    f.appendToLastRow(new KindElement(18, false));
    f.appendRow();   // 5: one math element
    f.appendToLastRow(new KindElement(19, true));
    struct Row {
        const char* name;
        bool (WorksheetFragment::*search)(int&);
        int expected;
    } rows[] = {
        {"math row", &WorksheetFragment::findMathRow, 1},
        {"group row", &WorksheetFragment::findGroupRow, 3},
        {"spreadsheet row", &WorksheetFragment::findSpreadsheetRow, 4},
        {"math element row", &WorksheetFragment::findMathElementRow, 5},
    };
    for (const Row& r : rows) {
        // No search reports -2, so a search that returned without setting the row would show up.
        int row = -2;
        EXPECT_TRUE((f.*r.search)(row)) << r.name;
        EXPECT_EQ(row, r.expected) << r.name;
    }
    int row = -2;
    // Row 0 fits because both of its elements, a text and a math element, are of a kind in the
    // list.
    EXPECT_TRUE(f.findRowOfKindsFromStart(row, KIND_TEXT, KIND_MATH));
    EXPECT_EQ(row, 0);
    WorksheetFragment empty;
    // The row still holds 0 from the search above, so the -1 shows that a failed search resets it.
    EXPECT_FALSE(empty.findMathElementRow(row));
    EXPECT_EQ(row, -1);
}

TEST_F(Fragments, RemapStylesMergesUserStylesAndRenumbersTheElements) {
    // The fragment's user style 256 ("Shout") reaches the document at a free index of its own.
    const std::string text =
        "{USTYLETAB {CSTYLE \"Shout\" -1 256 \"Courier\" 0 1 0 0 0 1 0 0 0 0 0 0 0 0 0 }}"
        "{PARA 0 \"\" 0 \"\" {TEXT 256 4 \"loud\" }}";
    Document doc;
    auto own = std::make_unique<CharStyle>();
    own->setName("Taken");
    // Index 256 is occupied in the document, so the fragment's style cannot keep its number. If
    // the text were not renumbered, the lookup below would find "Taken" instead of "Shout".
    doc.styleSet()->addCharStyle(std::move(own), 256);
    std::unique_ptr<WorksheetFragment> f = fromText(text);
    ASSERT_NE(f->styleSet(), nullptr);
    // The row's element is the paragraph, and the text is its first child. The fragment goes on
    // owning it, and the pointer stays good because remapping renumbers the element in place.
    auto* run = dynamic_cast<TextElement*>(f->elementAt(0, 0)->firstChild());
    ASSERT_NE(run, nullptr);
    const int before = run->styleIndex();
    ASSERT_NE(f->styleSet()->charStyle(before), nullptr);
    f->remapStyles(&doc);
    const CharStyle* merged = doc.styleSet()->charStyle(run->styleIndex());
    ASSERT_NE(merged, nullptr);
    ASSERT_TRUE(merged->name.has_value());
    EXPECT_EQ(*merged->name, "Shout");
    // These maps outlive the fragment and the document, so they are emptied to keep this test's
    // numbers out of later ones.
    charStyleIndexMap.clear();
    paraStyleIndexMap.clear();
}

// Remapping does nothing when either side lacks a style set: first a fragment built by hand, then
// a null document. Index 300 must survive both.
TEST_F(Fragments, RemapStylesNeedsBothStyleSets) {
    WorksheetFragment withoutStyles;
    withoutStyles.appendToLastRow(new TextElement(300, "x"));
    Document doc;
    withoutStyles.remapStyles(&doc);
    EXPECT_EQ(static_cast<TextElement*>(withoutStyles.elementAt(0, 0))->styleIndex(), 300);
    // The text record stands outside a paragraph, so it is itself element 0 of row 0, which the
    // cast below relies on.
    std::unique_ptr<WorksheetFragment> withStyles = fromText("{USTYLETAB }{KLVTEXT 1 300 1 \"y\" }");
    withStyles->remapStyles(nullptr);
    EXPECT_EQ(static_cast<TextElement*>(withStyles->elementAt(0, 0))->styleIndex(), 300);
}

// ---- transfer data and files ------------------------------------------------------------------------

struct FakeSource {
    bool has = true;
    std::string data;
    std::size_t claimedLength = std::string::npos;   // npos: the data's length
    bool fetchFails = false;
};
// The three functions hold a reference to the fake and read it when called, so the fake must
// outlive the returned source.
WorksheetFragment::TransferSource transferFrom(const FakeSource& fake) {
    return {
        [&fake] { return fake.has; },
        [&fake] { return fake.claimedLength == std::string::npos ? fake.data.size() : fake.claimedLength; },
        [&fake](char* buffer, std::size_t length) -> std::size_t {
            if (fake.fetchFails) return 0;
            // Copies no more than the buffer takes or the data holds, and returns the true count,
            // which may be less than the claimed length.
            std::size_t n = std::min(length, fake.data.size());
            std::copy(fake.data.begin(), fake.data.begin() + long(n), buffer);
            return n;
        }};
}

TEST_F(Fragments, TransferSources) {
    const std::string good = "{USTYLETAB }" + kPara1;
    struct Row {
        const char* name;
        FakeSource source;
        bool fragment;
        const char* row0;
    } rows[] = {
        {"worksheet text", {true, good, std::string::npos, false}, true, nullptr},
        {"no worksheet format", {false, good, std::string::npos, false}, false, nullptr},
        {"empty data", {true, "", std::string::npos, false}, false, nullptr},
        {"fetch fails", {true, good, std::string::npos, true}, false, nullptr},
        {"implausibly long", {true, good, WorksheetFragment::TRANSFER_LIMIT + 1, false}, false, nullptr},
        {"read up to the first zero byte", {true, good + std::string(1, '\0') + kPara2, std::string::npos, false}, true, nullptr},
    };
    for (Row& r : rows) {
        // The fake lives in the table, so the references inside the source stay valid during the
        // read. The overlong case merely claims a length one above the limit; its data is as short
        // as in the good case.
        std::unique_ptr<WorksheetFragment> f = WorksheetFragment::readTransferFragment(transferFrom(r.source));
        EXPECT_EQ(f != nullptr, r.fragment) << r.name;
        if (!f) continue;
        ASSERT_EQ(f->rowCount(), 1) << r.name;
        // Both accepted cases must give the same single paragraph; in the zero byte case kPara2
        // lies behind the zero and must not appear.
        EXPECT_EQ(rowText(*f, 0), kPara1) << r.name;
    }
    // A source without its questions gives nothing.
    EXPECT_EQ(WorksheetFragment::readTransferFragment({}), nullptr);
}

TEST_F(Fragments, FromAFile) {
    // A file that cannot be opened gives null, not an empty fragment, unlike an empty text, which
    // gives one empty row.
    EXPECT_EQ(WorksheetFragment::readFragmentFromFile(dataPath("no such file.kws")), nullptr);
    std::unique_ptr<WorksheetFragment> f = WorksheetFragment::readFragmentFromFile(dataPath("nesting.kws"));
    ASSERT_NE(f, nullptr);
    ASSERT_NE(f->styleSet(), nullptr);
    EXPECT_NE(f->styleSet()->charStyle(0), nullptr);
    ASSERT_GE(f->rowCount(), 1);
    EXPECT_EQ(f->elementKind(0, 0), KIND_SECTION);
}

}  // namespace

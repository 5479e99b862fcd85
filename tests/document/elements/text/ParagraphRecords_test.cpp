// The paragraph's record ("PARA"), the readers of the oldest format's regions ("INP_R",
// "COM_R", "OUT_R"), and the paragraph's plain-text, LaTeX and HTML exports.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "document/elements/text/InputTextElement.h"
#include "document/elements/LatexWalk.h"
#include "document/elements/math/MathElement.h"
#include "document/records/KExportWriter.h"
#include "document/records/KWorksheetReader.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/ContainerElement.h"
#include "tests/document/document_env.h"
#include "tests/document/elements/common/text_fixture.h"
#include "tests/document/export/html_test_support.h"
#include "util/errjump.h"

namespace {

using namespace textfixture;

// The children's texts of an element, "|"-separated ("<kind>" for a child without text).
std::string textsOf(Element* e) {
    // The null test stands in the loop condition, so a null element gives an empty string instead
    // of a crash. The separator is written before each child but the first, so an empty run still
    // shows: the texts "a" and "" give "a|".
    std::string out;
    for (int i = 0; e && i < e->childCount(); ++i) {
        if (i) out += '|';
        // KLVTEXT elements pass this cast too, as the "a|c" expected further down shows, so only
        // children that are no TextElement at all appear as a bracketed kind number.
        if (auto* t = dynamic_cast<TextElement*>(e->childAt(i))) out += t->text();
        else out += "<" + std::to_string(e->childAt(i)->elementKind()) + ">";
    }
    return out;
}

// The old format's groups as the tag table asks for them: each group a container that notes
// what was appended and which outputs were attached.
class NotedGroup : public ContainerElement {
public:
    // A clone is a new, empty group; the children are not carried over.
    Element* cloneElement() const override { return new NotedGroup; }
    int elementKind() const override { return KIND_GROUP; }
};

// The readers reach these callbacks through the tag table, so a test can see what groups were
// asked for and what was put in them without the real group class.
class NotingGroups : public OldRegionGroups {
public:
    Element* newGroup() override {
        // The vector keeps a bare pointer and never deletes. A test that looks into groups must
        // therefore still hold the vector that readAll returned, since that owns the delivered
        // elements.
        groups.push_back(new NotedGroup);
        return groups.back();
    }
    void append(Element* group, Element* region) override { group->insertChild(region, nullptr, kInsertAfter); }
    void attachOutput(Element* group, Element* region) override {
        // A null region inserts nothing but is still counted below, so the counter gives the
        // number of calls and not the number of children added.
        if (region) group->insertChild(region, nullptr, kInsertAfter);
        ++attached;
    }
    bool inputComplete(Element*) override { return true; }
    std::vector<Element*> groups;   // owned by whoever holds the delivered elements
    int attached = 0;
};

class ParagraphRecords : public TextFixture {
protected:
    void SetUp() override {
        TextFixture::SetUp();
        // Registered in each set-up, so that the records have their readers before any test reads
        // bytes.
        registerParagraphReaders();
    }
    void TearDown() override {
        // The tag table outlives the fixture while the groups object is a member of a derived one.
        // Taking the pointer back here keeps the table from pointing at a destroyed object in
        // later tests.
        worksheetTagTable.setOldRegionGroups(nullptr);
        TextFixture::TearDown();
    }
    // Every element record of `bytes` (read until the enclosing record ends).
    std::vector<std::unique_ptr<Element>> readAll(const std::string& bytes, int major = 3, int minor = 0) {
        // The fixture's own read state is passed in, so whatever a test puts there beforehand,
        // such as a renumbering map or font map, takes effect in this read.
        return readRecords(bytes, major, minor, &readState);
    }
    std::string writeOne(Element* e) {
        KWorksheetWriter writer;
        WalkControl control;
        // Both visits are asked for, because a container's record encloses the records of its
        // children and so has a part before them and a part after them.
        control.flags = WALK_BEFORE | WALK_AFTER;
        control.writer = &writer;
        walkTask(*e, WalkTask::WriteRecord, control);
        return writer.getBuffer();
    }
    // Null for any other kind of element. Tests use this both ways: to insist on a paragraph, and
    // to show that a damaged record gave none.
    static ParagraphElement* asParagraph(const std::unique_ptr<Element>& e) { return dynamic_cast<ParagraphElement*>(e.get()); }
};

// ---- "PARA" ------------------------------------------------------------------------------------------

TEST_F(ParagraphRecords, RoundTripsByteForByte) {
    struct Row {
        const char* name;
        int style;
        const char* prompt;   // null: none
        bool output;
        const char* bookmark;
        int children;         // 0 none, 1 an input, 2 an input and a text run
    } rows[] = {
        {"plain", 0, nullptr, false, "", 0},
        {"prompt and input", 0, "> ", false, "", 1},
        {"output", ParagraphElement::STYLE_KELVO_OUTPUT, nullptr, true, "", 2},
        {"bookmark with quotes and brackets", 3, nullptr, false, "a \"b\" <c>", 2},
        {"every field", 4, "[1]", true, "mark", 2},
    };
    for (const Row& r : rows) {
        auto p = std::make_unique<ParagraphElement>(r.style, r.prompt);
        p->setOutput(r.output);
        p->bookmark.assign(r.bookmark);
        // The counts build on each other: 2 passes this test and the next, so the input comes
        // first and the text run second. A null reference child with kInsertAfter appends at the
        // end.
        if (r.children >= 1) p->insertChild(new InputTextElement(1, "x := 1;"), nullptr, kInsertAfter);
        if (r.children >= 2) p->insertChild(new TextElement(-1, "note"), nullptr, kInsertAfter);
        const std::string bytes = writeOne(p.get());
        auto back = readAll(bytes);
        // The size must be checked first, since the next line indexes the vector. The bytes go
        // into the message so that a bad record can be read from the failure.
        ASSERT_EQ(back.size(), 1u) << r.name << ": " << bytes;
        ParagraphElement* q = asParagraph(back[0]);
        ASSERT_NE(q, nullptr) << r.name;
        EXPECT_EQ(q->styleIndex, r.style) << r.name;
        // Both sides turn a null prompt into an empty string, so this comparison alone cannot tell
        // "no prompt" from an empty one.
        EXPECT_STREQ(q->prompt() ? q->prompt() : "", r.prompt ? r.prompt : "") << r.name;
        EXPECT_EQ(q->isOutput(), r.output) << r.name;
        EXPECT_STREQ(q->bookmark.text(), r.bookmark) << r.name;
        EXPECT_EQ(q->childCount(), r.children) << r.name;
        // Writing the element read back covers what the getters above do not compare, such as the
        // texts and attributes of the children.
        EXPECT_EQ(writeOne(q), bytes) << r.name;
    }
}

// A paragraph's bookmark through a run of names: each answer is the last name given, an empty
// or null name leaves none, and a copy of the paragraph keeps its own name.
TEST(ParagraphBookmarkName, SetReplacedClearedAndCopied) {
    // The rows run in order on one paragraph, so each starts from the name the row before it left.
    // Moving a row changes what it tests: "cleared again by null" needs the name to be empty
    // already.
    struct Row {
        const char* name;
        const char* assigned;
        const char* expected;
    } rows[] = {
        {"set", "a", "a"},
        {"replaced by a longer one", "a name longer than sixteen bytes", "a name longer than sixteen bytes"},
        {"cleared by empty", "", ""},
        {"cleared again by null", nullptr, ""},
        {"set after clearing", "b", "b"},
    };
    ParagraphElement p(0, nullptr);
    for (const Row& r : rows) {
        p.bookmark.assign(r.assigned);
        EXPECT_STREQ(p.bookmark.text(), r.expected) << r.name;
        EXPECT_EQ(p.bookmark.length(), int(std::strlen(r.expected))) << r.name;
        // The string object handed out must agree in length with length() and text(), also for the
        // empty name.
        EXPECT_EQ(p.bookmark.string().length(), int(std::strlen(r.expected))) << r.name;
        EXPECT_TRUE(p.bookmark.equals(r.expected)) << r.name;
        // A null name equals the bookmark exactly when there is none: true for the two clearing
        // rows, false for "a", the long name and "b".
        EXPECT_EQ(p.bookmark.equals(nullptr), *r.expected == 0) << r.name;
        EXPECT_EQ(p.bookmark.equals("other"), false) << r.name;
        std::unique_ptr<Element> copy(p.cloneElement());
        auto* q = static_cast<ParagraphElement*>(copy.get());
        EXPECT_STREQ(q->bookmark.text(), r.expected) << r.name;
        // The copy is changed and then the original is read again. If the two shared their
        // storage, the new name would show up in p.
        q->bookmark.assign("changed in the copy");
        EXPECT_STREQ(p.bookmark.text(), r.expected) << r.name;
    }
}

TEST_F(ParagraphRecords, StyleIndexesFromAFile) {
    // All 512 entries start at 0, which counts as "no entry" here: index 301 finds 0 and keeps its
    // number, while index 300 finds 260.
    readState.paraStyleRenumber.assign(512, 0);
    readState.paraStyleRenumber[300] = 260;
    struct Row {
        const char* name;
        const char* index;
        int major;
        int expected;
    } rows[] = {
        {"-1 is Normal", "-1", 3, 0},
        {"built-in", "7", 3, 7},
        {"renumbered", "300", 3, 260},
        {"user index without an entry keeps its number", "301", 3, 301},
        {"user index beyond the map keeps its number", "9000", 3, 9000},
        {"format 1 is not renumbered", "300", 1, 300},
        {"beyond 16 bits is Normal", "70000", 3, 0},
        {"two billion is Normal", "2000000000", 3, 0},
        {"very negative is Normal", "-2000000000", 3, 0},
    };
    for (const Row& r : rows) {
        // The fields are the style index, the prompt, the output flag and the bookmark. Only the
        // first varies; the row's major version decides whether the map is used, so 300 becomes
        // 260 in format 3 and stays 300 in format 1.
        auto back = readAll(std::string("{PARA ") + r.index + " \"\" 0 \"\" }", r.major);
        ASSERT_EQ(back.size(), 1u) << r.name;
        // Two limits are at work. 9000 lies beyond the 512 entries but is still a usable index and
        // is kept; 70000 does not fit in 16 bits and falls back to 0.
        EXPECT_EQ(asParagraph(back[0])->styleIndex, r.expected) << r.name;
        // A look-up never grows the map.
        EXPECT_EQ(readState.paraStyleRenumber.size(), 512u) << r.name;
    }
}

TEST_F(ParagraphRecords, ChildrenThatMayNotStandInAParagraphAreDropped) {
    // The outer paragraph holds four children: a text run, a paragraph, a section and a KLVTEXT
    // run. The two in the middle are containers of their own kind and may not stand here.
    auto back = readAll("{PARA 0 \"\" 0 \"\" {TEXT -1 1 \"a\" }{PARA 0 \"\" 0 \"\" {TEXT -1 1 \"b\" }}"
                        "{SECT 0 {PARA 0 \"\" 0 \"\" }}{KLVTEXT 1 0 1 \"c\" }}");
    // One element means that the refused children are not handed to the caller as top-level
    // elements either.
    ASSERT_EQ(back.size(), 1u);
    // "b" goes with the inner paragraph that held it. No bracketed kind number appears, so nothing
    // is left in the place of the dropped children.
    EXPECT_EQ(textsOf(back[0].get()), "a|c");
}

TEST_F(ParagraphRecords, DamagedRecordsDeliverNothingAndTheReadGoesOn) {
    struct Row {
        const char* name;
        const char* record;
    } rows[] = {
        {"style not a number", "{PARA x \"\" 0 \"\" }"},
        {"prompt missing", "{PARA 0 0 \"\" }"},
        {"cut after the style", "{PARA 0 }"},
    };
    for (const Row& r : rows) {
        // A sound paragraph follows each damaged record. It can only be read if the reader finds
        // the end of the damaged one, whatever it made of the fields.
        auto back = readAll(std::string(r.record) + "{PARA 0 \"\" 0 \"\" {TEXT -1 1 \"z\" }}");
        // Fatal, because back() on an empty vector is undefined behaviour.
        ASSERT_FALSE(back.empty()) << r.name;
        EXPECT_EQ(textsOf(back.back().get()), "z") << r.name;
        // The damaged record may leave some other element behind, but no paragraph. The condition
        // is written as i + 1 < size because size() - 1 would wrap round for an empty vector.
        for (std::size_t i = 0; i + 1 < back.size(); ++i) EXPECT_EQ(asParagraph(back[i]), nullptr) << r.name;
    }
}

// ---- the oldest format's regions -----------------------------------------------------------------------

class OldRegions : public ParagraphRecords {
protected:
    void SetUp() override {
        // The base set-up comes first: it registers the readers, and doc must exist before its
        // style set is taken below.
        ParagraphRecords::SetUp();
        worksheetTagTable.setOldRegionGroups(&groups);
        readState.styleSet = doc->styleSet();
        // Font numbers 1 and 2 of the file stand for paragraph styles 3 and 4.
        readState.oldRegions.fontStyleMap = {0, 3, 4};
        // The last usable index of the map, not its length: entries 0 to 2 make three.
        readState.oldRegions.fontStyleMapLast = 2;
    }
    // Its address is given to the tag table in SetUp and must stay valid until TearDown takes it
    // back.
    NotingGroups groups;
};

TEST_F(OldRegions, InputRegionBecomesAnInputParagraphInItsGroup) {
    // The last two arguments are the format, here 1.40. In the record, 1 is the region's number
    // and the quoted text its prompt.
    auto back = readAll("{INP_R 1 0 \"> \" {TEXT 0 5 \"x:=1;\" }}", 1, 40);
    ASSERT_EQ(back.size(), 1u);
    ASSERT_EQ(groups.groups.size(), 1u);
    // What the read delivers is the group, and the paragraph is found inside it. Deleting the
    // delivered element therefore deletes the paragraph as well.
    EXPECT_EQ(back[0].get(), groups.groups[0]);
    auto* p = dynamic_cast<ParagraphElement*>(back[0]->firstChild());
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p->prompt(), "> ");
    auto* input = dynamic_cast<InputTextElement*>(p->firstChild());
    ASSERT_NE(input, nullptr);
    EXPECT_TRUE(input->active());
    EXPECT_STREQ(input->text(), "x:=1;");
}

TEST_F(OldRegions, InputRegionWithoutTextStillOpensItsGroupForItsOutput) {
    // The first record has no TEXT child. The third number of OUT_R, 3, names the input region it
    // belongs to, and the group opened for that region must be there to be found.
    auto back = readAll("{INP_R 3 0 \"\" {DAG 1 2 }}{OUT_R 0 0 3 {TEXT 1 1 \"7\" }}", 1, 40);
    ASSERT_EQ(groups.groups.size(), 1u);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].get(), groups.groups[0]);
    // The output found the group under the region's number.
    EXPECT_EQ(groups.attached, 1);
    // The output is the only child, so a region without text leaves no empty input paragraph in
    // the group.
    ASSERT_EQ(back[0]->childCount(), 1);
    auto* out = dynamic_cast<ParagraphElement*>(back[0]->firstChild());
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->styleIndex, ParagraphElement::STYLE_TEXT_OUTPUT);
    EXPECT_EQ(textsOf(out), "7");
}

TEST_F(OldRegions, CommentRegionStyles) {
    // The result is kept although the checks go through groups, because it owns the elements they
    // look at. The region's font is 1; the runs have fonts 1 and 2, which the map turns into
    // styles 3 and 4.
    auto back = readAll("{COM_R 2 0 1 1 {TEXT 1 4 \"note\" }{TEXT 2 1 \"!\" }}", 1, 40);
    ASSERT_EQ(groups.groups.size(), 1u);
    auto* p = dynamic_cast<ParagraphElement*>(groups.groups[0]->firstChild());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(textsOf(p), "note|!");
    // The run in the paragraph's own font takes the paragraph's style; the other keeps a
    // style of its own.
    EXPECT_EQ(static_cast<TextElement*>(p->childAt(0))->styleIndex(), -1);
    // Font 2 differs from the paragraph's font 1, so this run needs a character style, whereas -1
    // means that a run has none of its own.
    EXPECT_NE(static_cast<TextElement*>(p->childAt(1))->styleIndex(), -1);
    // Centred: the paragraph has a style of its own with that justification.
    const ParaStyle* own = doc->styleSet()->paraStyle(p->styleIndex);
    ASSERT_NE(own, nullptr);
    // The last number in the record's head is 1, and it arrives as justification 3, so the file's
    // numbering is translated and not copied.
    EXPECT_EQ(own->justification, 3);
    (void)back;
}

TEST_F(OldRegions, OldFormCommentTakesItsStyleFromTheRun) {
    // In format 1.20 the record has neither font nor justification after its first two numbers.
    // The run's font 2 is all there is, and the map makes it paragraph style 4.
    auto back = readAll("{COM_R 4 0 {TEXT 2 1 \"x\" }}", 1, 20);
    ASSERT_EQ(groups.groups.size(), 1u);
    auto* p = dynamic_cast<ParagraphElement*>(groups.groups[0]->firstChild());
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->styleIndex, 4);
    // Since the paragraph took its style from this run, the run needs none of its own.
    EXPECT_EQ(static_cast<TextElement*>(p->firstChild())->styleIndex(), -1);
    (void)back;
}

TEST_F(OldRegions, OutputWithANonTextChildIsKelvoOutput) {
    // KLVTEXT counts as a non-text child for the region reader, even though the element made from
    // it is a TextElement.
    auto back = readAll("{INP_R 1 0 \"\" {TEXT 0 2 \"x;\" }}{OUT_R 0 0 1 {KLVTEXT 1 0 1 \"x\" }}", 1, 40);
    ASSERT_EQ(groups.groups.size(), 1u);
    Element* group = groups.groups[0];
    // The input paragraph stands at 0 and the output at 1: the output joined the group of region 1
    // and did not open a second one.
    ASSERT_EQ(group->childCount(), 2);
    auto* out = dynamic_cast<ParagraphElement*>(group->childAt(1));
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->styleIndex, ParagraphElement::STYLE_KELVO_OUTPUT);
    (void)back;
}

TEST_F(OldRegions, CommentWithANonTextChildDeliversNothing) {
    // Region 5 holds a child it may not have and region 6 is sound, so the read must drop the one
    // and still deliver the other.
    auto back = readAll("{COM_R 5 0 1 0 {KLVTEXT 1 0 1 \"x\" }}{COM_R 6 0 1 0 {TEXT 1 1 \"y\" }}", 1, 40);
    ASSERT_FALSE(groups.groups.empty());
    std::string texts;
    // A group without a first child is fine here, because textsOf takes null; it adds only ";".
    // Whether the refused region opens a group is thus left open, only its text must not appear.
    for (Element* g : groups.groups) texts += textsOf(g->firstChild()) + ";";
    EXPECT_EQ(texts.find('x'), std::string::npos) << texts;
    EXPECT_NE(texts.find('y'), std::string::npos) << texts;
}

// ---- exports ----------------------------------------------------------------------------------------------

using ParagraphExport = ParagraphRecords;

TEST_F(ParagraphExport, PlainTextPrefixByFirstChild) {
    struct Row {
        const char* name;
        int first;   // 0 text, 1 input, 2 math, 3 output text
        const char* expected;
    } rows[] = {
        {"text", 0, "# abc\r\n"},
        {"input", 1, "> abc\r\n"},
        {"output", 3, "abc\r\n"},
    };
    for (const Row& r : rows) {
        Element* child = nullptr;
        switch (r.first) {
        case 0: child = new TextElement(-1, "abc"); break;
        case 1: child = new InputTextElement(1, "abc"); break;
        case 2: child = new MathElement(nullptr, 0); break;
        default: child = new TextElement(-1, "abc"); break;
        }
        ParagraphElement* p = paragraph({child});
        // The child is the same as in the "text" row, so the missing "# " comes from the output
        // flag alone.
        if (r.first == 3) p->setOutput(true);
        std::ostringstream out;
        KExportWriter writer(&out, 0);
        WalkControl control;
        control.exportWriter = &writer;
        control.flags = WALK_BEFORE | WALK_AFTER;
        walkTask(*p, WalkTask::ExportText, control);
        writer.writeString("", true);
        EXPECT_EQ(out.str(), r.expected) << r.name;
        // Takes the row's paragraph out of the tree again, so that the next row starts from the
        // same root.
        root->destroyChild(p);
    }
}

// A LaTeX export of the root's children with one state, as the export driver walks them.
std::string latexOf(Element* root, LatexExportState& state) {
    std::ostringstream out;
    KLatexExportWriter writer(&out, 0);
    // The state belongs to the caller and the writer to this function. The pointer is set for the
    // walk and cleared before returning, or the state would point at a dead object while the
    // caller reads its other fields.
    state.writer = &writer;
    WalkControl control;
    control.context = &state;
    control.flags = WALK_BEFORE | WALK_AFTER;
    walkTask(*root, WalkTask::ExportLatex, control);
    writer.writeString("", true);
    state.writer = nullptr;
    return out.str();
}

TEST_F(ParagraphExport, LatexHeadingsByDepth) {
    Element* parent = root;
    std::vector<std::string> headings;
    for (int depth = 1; depth <= 4; ++depth) {
        auto* section = new SectionElement();
        parent->insertChild(section, nullptr, kInsertAfter);
        auto* heading = new ParagraphElement(plainStyle, nullptr);
        heading->insertChild(new TextElement(-1, ("H" + std::to_string(depth)).c_str()), nullptr, kInsertAfter);
        section->insertChild(heading, nullptr, kInsertAfter);
        // The next section goes into this one, after its heading, which gives root( S( H1 S( H2 S(
        // H3 S( H4 ))))). The heading must go in first, as it is the section's first child.
        parent = section;
    }
    LatexExportState state;
    const std::string tex = latexOf(root, state);
    // The backslash belongs to each search text: "\section{" is not found inside "\subsection{".
    // Depth 4 is expected with the same command as depth 3, so the nesting below three levels is
    // flattened.
    const std::size_t h1 = tex.find("\\section{H1}"), h2 = tex.find("\\subsection{H2}"),
                      h3 = tex.find("\\subsubsection{H3}"), h4 = tex.find("\\subsubsection{H4}");
    // Each position is checked by itself because npos is the largest value: a missing H4 would
    // still satisfy h3 < h4 in the order check.
    EXPECT_NE(h1, std::string::npos) << tex;
    EXPECT_NE(h2, std::string::npos) << tex;
    EXPECT_NE(h3, std::string::npos) << tex;
    EXPECT_NE(h4, std::string::npos) << tex;
    EXPECT_TRUE(h1 < h2 && h2 < h3 && h3 < h4) << tex;
}

TEST_F(ParagraphExport, LatexResultMacroOnceBeforeTheFirstOutput) {
    auto* input = new InputTextElement(1, "x:=1;");
    paragraph({input});
    // Two outputs follow one input, so that a macro written for every output would be found twice.
    for (int i = 0; i < 2; ++i) paragraph({new TextElement(-1, "1")})->setOutput(true);
    for (bool marking : {true, false}) {
        // A new state for each pass, since it remembers that the macro has been written. With a
        // used one the second pass would prove nothing.
        LatexExportState state;
        state.markResults = marking;
        const std::string tex = latexOf(root, state);
        const std::size_t first = tex.find("\\kelvoresult\r\n");
        if (!marking) {
            EXPECT_EQ(first, std::string::npos) << tex;
            continue;
        }
        ASSERT_NE(first, std::string::npos) << tex;
        // The search starts one past the first hit, so any other use of the macro is found.
        EXPECT_EQ(tex.find("\\kelvoresult", first + 1), std::string::npos) << tex;
        // If the input's macro were missing, find would give npos and the comparison would fail,
        // so this line also proves that it is there.
        EXPECT_LT(tex.find("\\kelvoinline"), first) << tex;
        EXPECT_LT(first, tex.find("kelvottyout")) << tex;
        EXPECT_TRUE(state.resultMacroWritten);
    }
}

TEST_F(ParagraphExport, LatexEnvironments) {
    // Each call adds a style to the document's set and returns its index; the table below refers
    // to the styles by these indexes.
    int named = paraStyle([](ParaStyle& s) { s.setName("Remark"); });
    int unusable = paraStyle([](ParaStyle& s) { s.setName("Bad{name}"); });
    // Names LaTeX cannot take leave the justification to choose.
    int centred = paraStyle([](ParaStyle& s) { s.setName("a%b"); s.justification = 3; });
    int right = paraStyle([](ParaStyle& s) { s.setName("a\\b"); s.justification = 2; });
    struct Row {
        const char* name;
        int style;    // -1: Normal (0)
        int first;    // 0 text, 1 active input, 2 inert input
        bool output;
        const char* environment;   // "" none expected
    } rows[] = {
        {"named style", named, 0, false, "\\begin{Remark}"},
        {"active input", -1, 1, false, "\\begin{kelvoinput}"},
        {"inert input", -1, 2, false, ""},
        {"text output", -1, 0, true, "\\begin{kelvottyout}"},
        {"name with braces gives no style environment", unusable, 0, false, "\\begin{flushleft}"},
        {"centred", centred, 0, false, "\\begin{center}"},
        {"right", right, 0, false, "\\begin{flushright}"},
    };
    for (const Row& r : rows) {
        // The cast gives both branches one pointer type. An InputTextElement is built with an
        // active flag, so kind 1 passes true and kind 2 false.
        Element* child = r.first == 0 ? static_cast<Element*>(new TextElement(-1, "t"))
                                      : new InputTextElement(r.first == 1, "t;");
        ParagraphElement* p = paragraph({child}, r.style < 0 ? 0 : r.style);
        if (r.output) p->setOutput(true);
        // A new state for each row, so that nothing remembered from an earlier export changes this
        // one.
        LatexExportState state;
        const std::string tex = latexOf(root, state);
        // An empty expectation is the stricter one: no environment at all may be opened, which is
        // what an inert input gives.
        if (*r.environment) EXPECT_NE(tex.find(r.environment), std::string::npos) << r.name << ": " << tex;
        else EXPECT_EQ(tex.find("\\begin{"), std::string::npos) << r.name << ": " << tex;
        // Checked in every row and over the whole output, so an unusable style name may not slip
        // through in another command or as plain text either.
        for (const char* name : {"Bad{name}", "a%b", "a\\b"}) EXPECT_EQ(tex.find(name), std::string::npos) << r.name << ": " << tex;
        // The export walks all the root's children, so a paragraph left behind would put its
        // environment into the next row's output.
        root->destroyChild(p);
    }
}

TEST_F(ParagraphExport, HtmlAnchorEscapedOnceAndPromptInTeletype) {
    ParagraphElement* p = paragraph({new InputTextElement(1, "1+2;")});
    p->setPrompt("> ");
    // The name holds a quote, a "<" and an "&", the characters that would end the attribute or
    // begin a tag or an entity if they were written as they stand.
    p->bookmark.assign("say \"a<b\" & go");
    TempFolder folder;
    auto exporter = std::make_unique<HtmlExporter>(folder.filePath("doc.html"));
    ASSERT_TRUE(exporter->openFile("", false));
    WalkControl control;
    control.htmlExporter = exporter.get();
    control.flags = WALK_BEFORE | WALK_AFTER;
    walkTask(*p, WalkTask::ExportHtml, control);
    // The file is closed before it is read back, so that nothing is still held by the exporter.
    exporter->closeAll();
    const std::string page = readFile(folder.file("doc.html"));
    EXPECT_NE(page.find("<a name=\"say &quot;a&lt;b&quot; &amp; go\">"), std::string::npos) << page;
    // Escaping twice would turn a quote first into "&quot;" and then into "&amp;quot;", which is
    // what is looked for here.
    EXPECT_EQ(page.find("&amp;quot;"), std::string::npos) << page;
    // The prompt "> " is escaped as well and keeps its trailing blank inside the teletype tags.
    EXPECT_NE(page.find("<tt>&gt; </tt>"), std::string::npos) << page;
    EXPECT_NE(page.find("1+2;"), std::string::npos) << page;
}

}  // namespace

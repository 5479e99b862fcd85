// Tests of the tag table: lookups, element records through registered readers, style records
// among element records with renumbering, old-format fonts and regions, and the text imports.
#include <gtest/gtest.h>

#include <sstream>

#include "document/styles/StyleSet.h"
#include "document/styles/WorksheetReadState.h"
#include "document/styles/WorksheetTagTable.h"
#include "tests/document/document_env.h"

namespace {

// Stand-ins for elements: the tests only compare addresses.
struct FakeElement {
    std::string tag;
    int value = 0;
};
// The cast only disguises the address: the fake is never used as an Element, and asFake casts back
// to the original type before a field is read.
Element* asElement(FakeElement* f) { return reinterpret_cast<Element*>(f); }
FakeElement* asFake(Element* e) { return reinterpret_cast<FakeElement*>(e); }

// Owns the fakes that the section readers hand out as raw pointers. It is not emptied between
// tests, so an address returned by readNewRep stays valid after the reader function has returned;
// growth of the vector moves the owning pointers, not the fakes.
std::vector<std::unique_ptr<FakeElement>> made;

// Reads "<int> }" and builds a fake element.
bool testSectionReader(KWorksheetReader& reader, Element*& out, Element*) {
    auto e = std::make_unique<FakeElement>();
    e->tag = "SECT";
    // For "{SECT x }" no integer can be read, so the record fails before `out` is set and the list
    // shows "-" for it.
    reader.readInt(e->value);
    if (!reader.atRecordEnd()) raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
    reader.skipRecord();
    out = asElement(e.get());
    made.push_back(std::move(e));
    return true;
}

// Ignores the record's contents and skips to its end, so it suits any body. DAG records arrive
// here too, because that tag shares its reader with XPPMATH.
bool testMathReader(KWorksheetReader& reader, Element*& out, Element*) {
    auto e = std::make_unique<FakeElement>();
    e->tag = "MATH";
    reader.skipRecord();
    out = asElement(e.get());
    made.push_back(std::move(e));
    return true;
}

// The tag table is a global shared by all tests, so the readers are registered before each test
// and replaced by null after it. Otherwise one test's registrations would still be in force in the
// next.
class TagTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        worksheetTagTable.registerReader("SECT", testSectionReader);
        worksheetTagTable.registerReader("XPPMATH", testMathReader);
    }
    void TearDown() override {
        worksheetTagTable.registerReader("SECT", nullptr);
        worksheetTagTable.registerReader("XPPMATH", nullptr);
    }
    // Reads the element list; answers the tags built, "-" for records without an element.
    std::vector<std::string> readList(KWorksheetReader& reader) {
        std::vector<std::string> tags;
        Element* e = nullptr;
        // The loop ends at the closing brace that has no opening one in the text, which stands for
        // the end of the enclosing record. `e` still holds the previous element on each call, so a
        // "-" after an element also shows that readNewRep clears it.
        while (worksheetTagTable.readNewRep(reader, e, nullptr, true, nullptr))
            tags.push_back(e ? asFake(e)->tag : "-");
        return tags;
    }
};

TEST_F(TagTableTest, LookupsInTableOrder) {
    EXPECT_EQ(28, worksheetTagTable.entryCount());
    std::string tag;
    struct Row {
        int kind;
        const char* tag;
    };
    const Row rows[] = {{0, "MATHOBJ"}, {9, "XPPMATH"}, {1, "SECT"}, {15, "SCP_R"},
                        {26, "IMAGEMAP"}, {18, "SPREADSHEET"}};
    for (const Row& r : rows) {
        EXPECT_TRUE(worksheetTagTable.tagForKind(r.kind, tag));
        EXPECT_EQ(r.tag, tag);
    }
    // Kind 3 has no tag. The failed lookup must also empty the string, which still holds
    // "SPREADSHEET" from the last row.
    EXPECT_FALSE(worksheetTagTable.tagForKind(3, tag));
    EXPECT_EQ("", tag);
    ASSERT_NE(nullptr, worksheetTagTable.findTag("DAG"));
    // Lookup is case-sensitive: "SECT" exists, "sect" does not.
    EXPECT_EQ(nullptr, worksheetTagTable.findTag("sect"));
    EXPECT_EQ(worksheetTagTable.findTag("XPPMATH")->reader, worksheetTagTable.findTag("DAG")->reader);
    // A reader can only be attached to a tag the table already has; registration does not add
    // entries.
    EXPECT_FALSE(worksheetTagTable.registerReader("NOPE", testMathReader));
}

TEST_F(TagTableTest, ElementListWithUnknownAndFailingRecords) {
    // Skipping MYSTERY has to balance nested braces while ignoring the escaped brace inside the
    // quoted string; a wrong count would end the record early or swallow DAG. The bad SECT costs
    // only its own record, as the next SECT is still read.
    TextReader t("{SECT 4 }{MYSTERY 1 {INNER \"\\}\" {DEEP } } }{DAG 1 }{SECT x }{SECT 5 }{TEXT 1 } } 9");
    std::vector<std::string> tags = readList(t.reader);
    std::vector<std::string> expected = {"SECT", "-", "MATH", "-", "SECT", "-"};
    EXPECT_EQ(expected, tags);
    EXPECT_TRUE(t.reader.unknownRecordSeen);
    // Reading 9 shows that the list's closing brace was consumed and nothing after it.
    int next = 0;
    t.reader.readInt(next);
    EXPECT_EQ(9, next);
}

TEST_F(TagTableTest, TokenWithoutBraceIsSyntaxError) {
    TextReader t("SECT 4 }");
    Element* e = nullptr;
    // Unlike a failure inside a record, a missing opening brace is not absorbed as "-": the error,
    // code 2, reaches the caller.
    EXPECT_EQ(2, worksheetErrorOf([&] { worksheetTagTable.readNewRep(t.reader, e, nullptr, true, nullptr); }));
}

TEST_F(TagTableTest, OverlongTagIsConsumedWhole) {
    std::string tag(100000, 'Q');
    TextReader t("{" + tag + " 1 2 }{SECT 3 }}");
    EXPECT_EQ((std::vector<std::string>{"-", "SECT"}), readList(t.reader));
    EXPECT_TRUE(t.reader.unknownRecordSeen);
}

TEST_F(TagTableTest, UserStylesAreRenumberedInFileOrder) {
    StyleSet set;
    auto taken = std::make_unique<CharStyle>();
    taken->setName("Taken");
    // Occupies 256, the first number for user styles, so the first character style read below must
    // become 257.
    set.addCharStyle(std::move(taken), 256);
    // Remaining fields of a CSTYLE record, all zero, with the closing brace. The two numbers
    // before it in the text are the base style and the style's own number in the file.
    const std::string tail = " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 }";
    TextReader t("{CSTYLE \"U300\" 2 300 \"\"" + tail + "{CSTYLE \"U301\" 300 301 \"\"" + tail +
                 "{CSTYLE \"U302\" 303 302 \"\"" + tail + "{CSTYLE \"B5\" 2 5 \"\"" + tail +
                 "{PSTYLE \"P\" 0 400 1 {CSTYLE \"\" -1 -1 \"\"" + tail +
                 " 3 0 0 -1 -1 -1 0 0 0 0 0 0 -1 0 }{SECT 1 }}");
    WorksheetReadState& state = WorksheetReadState::of(t.reader);
    // The set must be in place before the first style record is read, since the records are stored
    // as they are met.
    state.styleSet = &set;
    EXPECT_EQ((std::vector<std::string>{"-", "-", "-", "-", "-", "SECT"}), readList(t.reader));
    EXPECT_EQ(257, set.findCharStyle("U300"));
    EXPECT_EQ(258, set.findCharStyle("U301"));
    // U301 names base 300 in the file. U300 was read earlier and became 257, so the base is
    // translated to 257 as well.
    EXPECT_EQ(257, set.charStyle(258)->basedOn);
    EXPECT_EQ(303, set.charStyle(259)->basedOn);   // came before its base: number kept
    // Numbers below 256 are not renumbered: file number 5 stays 5.
    EXPECT_EQ("B5", *set.charStyle(5)->name);
    // Paragraph styles are numbered apart from character styles, so P gets 256 although that
    // character number is taken. The CSTYLE nested in it is part of P and yields no list entry of
    // its own.
    EXPECT_EQ(256, set.findParaStyle("P"));
    EXPECT_EQ(257, state.charStyleRenumber[300]);
    EXPECT_EQ(256, state.paraStyleRenumber[400]);
}

// Two reads in progress at once, as a paste read while a worksheet is being read: each
// renumbers through its own maps and fills its own style set, and the end of one read leaves
// the other's maps as they were.
TEST_F(TagTableTest, InterleavedReadsKeepTheirOwnStyleMaps) {
    const std::string tail = " 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 }";
    StyleSet fileSet, pasteSet;
    auto taken = std::make_unique<CharStyle>();
    taken->setName("Taken");
    // Makes the same file number 300 become 257 in the paste but 256 in the file, so a map shared
    // by the two reads would show up in the checks.
    pasteSet.addCharStyle(std::move(taken), 256);
    TextReader file("{CSTYLE \"F300\" 2 300 \"\"" + tail + "{PSTYLE \"FP\" 0 400 1 {CSTYLE \"\" -1 -1 \"\"" +
                    tail + " 3 0 0 -1 -1 -1 0 0 0 0 0 0 -1 0 }{SECT 1 }}");
    TextReader paste("{CSTYLE \"P300\" 2 300 \"\"" + tail + "{SECT 2 }}");
    WorksheetReadState::of(file.reader).styleSet = &fileSet;
    WorksheetReadState::of(paste.reader).styleSet = &pasteSet;

    Element* e = nullptr;
    // Reads just the first record, leaving the file's read half done while the whole paste is
    // read.
    ASSERT_TRUE(worksheetTagTable.readNewRep(file.reader, e, nullptr, true, nullptr));
    EXPECT_EQ(readList(paste.reader), (std::vector<std::string>{"-", "SECT"}));
    EXPECT_EQ(257, WorksheetReadState::of(paste.reader).mapCharStyle(300));
    paste.reader.readState.reset();   // the paste's read is over

    EXPECT_EQ(readList(file.reader), (std::vector<std::string>{"-", "SECT"}));
    const WorksheetReadState& state = WorksheetReadState::of(file.reader);
    EXPECT_EQ(256, state.mapCharStyle(300));
    EXPECT_EQ(256, state.mapParaStyle(400));
    EXPECT_EQ(256, fileSet.findCharStyle("F300"));
    EXPECT_EQ(256, fileSet.findParaStyle("FP"));
    EXPECT_EQ(-1, fileSet.findCharStyle("P300"));
    EXPECT_EQ(257, pasteSet.findCharStyle("P300"));
}

TEST_F(TagTableTest, OldFontRecordsFillFontMap) {
    StyleSet set;
    TextReader t("{FONT 1 \"Arial\" \"arial\" \"\" 7 10 0 \"\" 0 }"
                 "{FONT 2 \"Courier New\" \"courier\" \"\" 4 14 32 \"\" 0 {COLOR \"0000FF\" } }"
                 "{FONT 99999 \"A\" \"a\" \"\" 4 14 32 \"\" 0 }{SECT 2 }}");
    WorksheetReadState& state = WorksheetReadState::of(t.reader);
    state.styleSet = &set;
    // Font records yield no element. The font numbered 99999 is passed over without failing the
    // list and without growing the map, which keeps its 32 entries and 2 as the last number used.
    EXPECT_EQ((std::vector<std::string>{"-", "-", "-", "SECT"}), readList(t.reader));
    EXPECT_EQ("Normal", *set.paraStyle(0)->name);
    EXPECT_EQ(1, set.paraStyle(0)->charPart.bold);
    int r3 = set.findParaStyle("R3 Font 2");
    ASSERT_GE(r3, 256);
    // Font 1 is folded into paragraph style 0, while font 2 gets a new paragraph style in the user
    // range.
    EXPECT_EQ(0, state.oldRegions.fontStyleMap[1]);
    EXPECT_EQ(r3, state.oldRegions.fontStyleMap[2]);
    EXPECT_EQ(2, state.oldRegions.fontStyleMapLast);
    EXPECT_EQ(32u, state.oldRegions.fontStyleMap.size());

    // Font 2 maps to the new paragraph style and font 1 to style 0. The two differ, so a character
    // style is returned; resolved over paragraph style 0 it shows font 2's size 14 and colour
    // 0000FF, which is blue 255.
    int c = state.styleForOldRegion(2, 1);
    const CharStyle& s = set.effectiveCharStyle(c, 0, -1);
    EXPECT_EQ("Courier", *s.fontName);
    EXPECT_EQ(14, s.size);
    EXPECT_EQ(1, s.italic);
    EXPECT_EQ(255, s.color.blue);
    // Unknown numbers map to paragraph style 0: nothing differs, no new style.
    EXPECT_EQ(-1, state.styleForOldRegion(-5, 4000));
}

// Plays the element tree's part for the tag table: it owns the groups it creates and records which
// regions were appended or attached to each, without linking any elements.
struct FakeGroups : OldRegionGroups {
    std::vector<std::unique_ptr<FakeElement>> groups;
    std::map<Element*, std::vector<Element*>> members, outputs;
    int completeAfter = 2;   // a group's input is complete after this many regions
    Element* newGroup() override {
        groups.push_back(std::make_unique<FakeElement>());
        groups.back()->tag = "GROUP";
        return asElement(groups.back().get());
    }
    void append(Element* g, Element* r) override { members[g].push_back(r); }
    void attachOutput(Element* g, Element* r) override { outputs[g].push_back(r); }
    // Comment regions count too, because they also arrive through append.
    bool inputComplete(Element* g) override { return int(members[g].size()) >= completeAfter; }
};

TEST_F(TagTableTest, OldRegionsGroupByCompletenessAndRegionNumber) {
    FakeGroups groups;
    worksheetTagTable.setOldRegionGroups(&groups);
    FakeElement r1, r2, r3, out1, out2;
    // No text is needed: the reader only carries the read state in which the open group and region
    // numbers are kept.
    KWorksheetReader reader;
    Element* e = asElement(&r1);
    // `e` goes in as the region and comes out as what the caller should add to its list: the new
    // group if one was started, or null if the region joined an existing group.
    worksheetTagTable.addOldInputRegion(e, 7, reader);
    ASSERT_NE(nullptr, e);
    Element* group = e;
    EXPECT_EQ("GROUP", asFake(group)->tag);
    e = asElement(&r2);
    // This brings the group to two members, yet a comment does not close it: the next input still
    // joins as the third member, and only then is the group closed.
    worksheetTagTable.addOldCommentRegion(e, -1, reader);
    EXPECT_EQ(nullptr, e);
    e = asElement(&r3);
    worksheetTagTable.addOldInputRegion(e, 1000000, reader);   // number beyond the limit
    EXPECT_EQ(nullptr, e);
    EXPECT_EQ(nullptr, WorksheetReadState::of(reader).oldRegions.currentGroup);        // complete now
    EXPECT_EQ(3u, groups.members[group].size());

    e = asElement(&out1);
    // The group is already closed, but the output still finds it through region number 7, given
    // with its first input.
    worksheetTagTable.addOldOutputRegion(e, 7, reader);
    EXPECT_EQ(nullptr, e);
    EXPECT_EQ(1u, groups.outputs[group].size());
    e = asElement(&out2);
    worksheetTagTable.addOldOutputRegion(e, 1000000, reader);   // no group: starts one
    ASSERT_NE(nullptr, e);
    EXPECT_NE(group, e);
    // `groups` is a local, so the global table has to drop its pointer before the test returns.
    worksheetTagTable.setOldRegionGroups(nullptr);
}

// Writes the importer's calls as one sequence, "#" for text, ">" for input and "|" for the end of
// a group, so that a single comparison checks both content and order.
struct RecordingImport : TextImportSink {
    std::vector<std::string> events;
    int inputsPerGroup = 1;
    int inputs = 0;
    void text(const std::string& line) override { events.push_back("#" + line); }
    void input(const std::string& line) override {
        events.push_back(">" + line);
        ++inputs;
    }
    bool groupComplete() override { return inputs >= inputsPerGroup; }
    void endGroup() override {
        events.push_back("|");
        // Without the reset the next group would count as complete before receiving any input.
        inputs = 0;
    }
};

TEST(TextImport, MarkedLines) {
    std::string longLine(10000, 'z');
    std::istringstream in("  > x := 1;\r\nno marker here\n# comment\n#tight\n>" + longLine +
                          "\n# trailing\n");
    RecordingImport sink;
    importText(in, sink);
    // Blanks before a marker, one blank after it and the carriage return are dropped, and the
    // unmarked line is skipped. With one input per group, "|" follows each input; the last one
    // comes from the end of the text, which closes the group holding only "trailing".
    std::vector<std::string> expected = {">x := 1;", "|", "#comment", "#tight", ">" + longLine,
                                         "|", "#trailing", "|"};
    EXPECT_EQ(expected, sink.events);
}

TEST(TextImport, PlainLinesKeepEverything) {
    std::istringstream in("  indented\n\n> not input\n");
    RecordingImport sink;
    // Here markers have no meaning: the line starting with ">" arrives as text, the empty line is
    // kept, and no group is ended.
    importPlainText(in, sink);
    EXPECT_EQ((std::vector<std::string>{"#  indented", "#", "#> not input"}), sink.events);
}

}  // namespace

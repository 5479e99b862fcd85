// Completion of an unstored character record, and the reader of style set files.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "document/records/KWorksheetWriter.h"
#include "document/styles/StyleSet.h"
#include "document/styles/StyleSetFile.h"

namespace {

// What a preview needs: every attribute defined, the size in points.
bool attributesDefined(const CharStyle& s) {
    return s.fontName && s.sizeMode == 1 && s.colourDefined && s.italic && s.bold && s.underline && s.readOnly;
}

// A record that is not in the set completes like a stored one would: its own attributes win,
// then its based-on chain, then the paragraph's character part, then the defaults.  Its own
// name, based-on and index stay.
TEST(StyleSetCompletion, UnstoredRecordCompletesLikeAStoredOne) {
    struct Row {
        const char* name;
        int basedOn, paraContext;
        int ownItalic;   // 0: none of its own
        int size, bold, italic;
        const char* font;
    } rows[] = {
        {"nothing defined, no context", -1, -1, 0, 12, 2, 2, "Times New Roman"},
        {"based on input", 0, 0, 0, 12, 1, 2, "Courier New"},
        {"heading paragraph gives size and bold", -1, 3, 0, 18, 1, 2, "Times New Roman"},
        {"own italic over the base", 3, 0, 2, 12, 2, 2, "Times New Roman"},
        {"based on a missing index", 9000, 0, 0, 12, 2, 2, "Times New Roman"},
    };
    StyleSet set;
    for (const Row& r : rows) {
        CharStyle record(r.basedOn);
        record.setName("Working");
        record.italic = r.ownItalic;
        set.completeCharStyle(record, r.paraContext, -1);
        EXPECT_TRUE(attributesDefined(record)) << r.name;
        EXPECT_EQ(record.size, r.size) << r.name;
        EXPECT_EQ(record.bold, r.bold) << r.name;
        EXPECT_EQ(record.italic, r.italic) << r.name;
        ASSERT_TRUE(record.fontName) << r.name;
        EXPECT_EQ(*record.fontName, r.font) << r.name;
        EXPECT_EQ(record.basedOn, r.basedOn) << r.name;
        EXPECT_EQ(*record.name, "Working") << r.name;
    }
}

TEST(StyleSetCompletion, BasedOnLoopEnds) {
    StyleSet set;
    set.charStyle(3)->basedOn = 5;
    set.charStyle(5)->basedOn = 3;
    CharStyle record(3);
    set.completeCharStyle(record, 0, 5);
    EXPECT_TRUE(attributesDefined(record));
    EXPECT_EQ(record.italic, 1);
}

std::string styleFileOf(StyleSet& set) {
    KWorksheetWriter writer;
    writer.writeRaw("{VERSION 6 0 \"IBM INTEL NT\" \"6.0\"}\n");
    set.setUsedMarks(31, true);   // every named style, built-in and user
    set.writeStyleTable(writer, true, true);
    writer.writeRaw("\n");
    return writer.getBuffer();
}

TEST(StyleSetFile, MergesTheTableAfterTheHeader) {
    StyleSet source;
    auto mine = std::make_unique<CharStyle>(-1);
    mine->setName("Mine");
    mine->bold = 1;
    ASSERT_GE(source.addCharStyleByName(std::move(mine)), StyleSet::FIRST_USER_INDEX);
    source.paraStyle(0)->justification = 3;
    const std::string file = styleFileOf(source);

    struct Row {
        const char* name;
        std::string bytes;
        StyleFileResult result;
        bool merged;
    } rows[] = {
        {"a style set file", file, StyleFileResult::Merged, true},
        {"another record after the header", "{VERSION 6 0 \"IBM INTEL NT\" \"6.0\"}\n{VIEWOPTS 1 1 1}\n",
         StyleFileResult::Merged, false},
        {"plain text", "just some words\n", StyleFileResult::NotMerged, false},
        {"header only", "{VERSION 6 0 \"IBM INTEL NT\" \"6.0\"}\n", StyleFileResult::NotMerged, false},
        {"empty", "", StyleFileResult::NotMerged, false},
    };
    for (const Row& r : rows) {
        StyleSet target;
        EXPECT_EQ(readStyleSetBytes(r.bytes, target), r.result) << r.name;
        if (r.merged) {
            const int index = target.findCharStyle("Mine");
            ASSERT_GE(index, StyleSet::FIRST_USER_INDEX) << r.name;
            EXPECT_EQ(target.charStyle(index)->bold, 1) << r.name;
            EXPECT_EQ(target.paraStyle(0)->justification, 3) << r.name;
        } else if (r.result != StyleFileResult::Merged) {
            EXPECT_EQ(target.findCharStyle("Mine"), -1) << r.name;
        }
    }
}

TEST(StyleSetFile, MissingFileIsNotOpened) {
    StyleSet set;
    const std::string path = (std::filesystem::temp_directory_path() / "kelvo-no-such-style-file.kws").string();
    std::filesystem::remove(path);
    EXPECT_EQ(readStyleSetFile(path, set), StyleFileResult::NotOpened);
}

}  // namespace

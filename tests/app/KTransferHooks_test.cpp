// Worksheet text on the clipboard and in the drag data (offscreen platform): written in the
// worksheet clipboard format and read back into a fragment with equal elements and styles.
#include "app/KTransferHooks.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "document/edit/Document.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/text/TextElement.h"
#include "document/elements/WorksheetFragment.h"
#include "document/exec/ExecutionGroup.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/CharStyle.h"
#include "document/styles/StyleSet.h"
#include "document/styles/WorksheetTagTable.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/DragServer.h"

namespace {

// Turns an element and its children into record text, so that two trees can be compared by
// comparing strings. The walk acts both before and after the children, and everything lands in the
// one writer.
std::string recordsOf(Element* e) {
    KWorksheetWriter writer;
    WalkControl control;
    control.flags = WALK_BEFORE | WALK_AFTER;
    control.writer = &writer;
    walkTask(*e, WalkTask::WriteRecord, control);
    return writer.getBuffer();
}

// The same idea for styles: two style sheets count as equal here when their written tables match
// character for character.
std::string styleTableOf(const StyleSet& styles) {
    KWorksheetWriter writer;
    styles.writeStyleTable(writer, false, false);
    return writer.getBuffer();
}

class Transfer : public ::testing::Test {
protected:
    // The readers are registered before any test asks for a fragment, and the hooks are told which
    // format id to use. TearDown sets that id back to 0 so it does not outlast the test.
    void SetUp() override {
        registerSectionReaders();
        registerExecutionGroupReaders();
        registerTextReaders();
        registerParagraphReaders();
        registerFragmentReader();
        format_ = Clipboard::registerFormat("WREZURU5");
        setTransferFormat(format_);
    }
    void TearDown() override {
        setTransferFormat(0);
    }
    std::uint32_t format_ = 0;
};

TEST_F(Transfer, WorksheetTextComesBackWithEqualElementsAndStyles) {
    Document doc;
    auto shout = std::make_unique<CharStyle>();
    shout->setName("Shout");
    shout->bold = 1;
    // The style must be in the document first, because the index returned here is what the "loud"
    // text element refers to.
    const int style = doc.styleSet()->addCharStyle(std::move(shout), -1);
    auto paragraph = std::make_unique<ParagraphElement>(0, "> ");
    paragraph->bookmark.assign("here");
    paragraph->insertChild(new InputTextElement(1, "int(x^2, x);"), nullptr, kInsertAfter);
    paragraph->insertChild(new TextElement(style, "loud"), nullptr, kInsertAfter);
    const std::string styles = styleTableOf(*doc.styleSet());
    const std::string records = recordsOf(paragraph.get());
    // The transferred text is the style table followed by the records inside a NEWREP group. Both
    // strings are kept apart as well, as the expected values after reading back.
    const std::string text = styles + "{NEWREP " + records + "}";

    struct Row {
        const char* name;
        bool drag;
    } rows[] = {{"clipboard", false}, {"drag data", true}};
    for (const Row& r : rows) {
        // Both sources are emptied for each row. Otherwise the clipboard text of the first row
        // would still be there in the second, and the check that the other source gives nothing
        // would fail.
        Clipboard::clear();
        DragServer::clear();
        if (r.drag) ASSERT_TRUE(DragServer::copyData(format_, text.data(), text.size())) << r.name;
        else ASSERT_TRUE(Clipboard::copyData(format_, text.data(), text.size())) << r.name;
        std::unique_ptr<WorksheetFragment> f =
            transferFragment(r.drag ? WorksheetFragment::SOURCE_DRAG : WorksheetFragment::SOURCE_CLIPBOARD);
        ASSERT_NE(f, nullptr) << r.name;
        // The fragment has an empty row 0, and the paragraph is the single element of row 1.
        ASSERT_EQ(f->rowCount(), 2) << r.name;
        EXPECT_EQ(f->rowLength(0), 0) << r.name;
        ASSERT_EQ(f->rowLength(1), 1) << r.name;
        EXPECT_EQ(recordsOf(f->elementAt(1, 0)), records) << r.name;
        ASSERT_NE(f->styleSet(), nullptr) << r.name;
        EXPECT_EQ(styleTableOf(*f->styleSet()), styles) << r.name;
        // The other source holds nothing of the format.
        EXPECT_EQ(transferFragment(r.drag ? WorksheetFragment::SOURCE_CLIPBOARD : WorksheetFragment::SOURCE_DRAG), nullptr)
            << r.name;
    }
    Clipboard::clear();
    DragServer::clear();
}

// The string looks like worksheet records but is put on the clipboard as plain text, not under the
// worksheet format. The format decides, not the content.
TEST_F(Transfer, OtherClipboardContentGivesNoFragment) {
    Clipboard::clear();
    ASSERT_TRUE(Clipboard::copyString("{NEWREP {PARA 0 \"\" 0 \"\" }}"));
    EXPECT_EQ(transferFragment(WorksheetFragment::SOURCE_CLIPBOARD), nullptr);
    Clipboard::clear();
}

}  // namespace

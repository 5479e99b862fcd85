// Clipboard: several formats in one copy, exact bytes of registered formats, the paste limits
// and the text conversions for data from other programs.
#include "platform/gui/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/VirtualDevice.h"

namespace {

TEST(Clipboard, RegisteredFormatsHaveStableIdsAndMimeTypes) {
    uint32_t a = Clipboard::registerFormat("WREZURU5");
    uint32_t b = Clipboard::registerFormat("Embedded Object");
    EXPECT_GE(a, 0xC000u);
    EXPECT_NE(a, b);
    // Asking again for a known name, in whatever case, gives the id it already has instead of a
    // new one.
    EXPECT_EQ(Clipboard::registerFormat("WREZURU5"), a);
    EXPECT_EQ(Clipboard::registerFormat("wrezuru5"), a);
    Clipboard::clear();
    const char bytes[] = "x";
    ASSERT_TRUE(Clipboard::copyData(b, bytes, 1));
    // The MIME type is built from the name in lower case with the blank turned into a hyphen. It
    // is read through Qt here, as another program would see it.
    EXPECT_TRUE(QGuiApplication::clipboard()->mimeData()->hasFormat("application/x-wkelvo-embedded-object"));
    EXPECT_FALSE(Clipboard::copyData(FORMAT_STRING, bytes, 1));  // text goes through copyString
    EXPECT_FALSE(Clipboard::copyData(0xFFFF, bytes, 1));        // never registered
}

TEST(Clipboard, WorksheetBytesComeBackExactlyWithTheirLength) {
    uint32_t ws = Clipboard::registerFormat("WREZURU5");
    std::string data;
    // Each of the 256 byte values occurs twice. The very first is 0, so code that took the block
    // for a C string would find it empty.
    for (int i = 0; i < 512; ++i) data += static_cast<char>(i & 0xFF);  // includes 0x00 and 0x80..0xFF
    Clipboard::clear();
    ASSERT_TRUE(Clipboard::copyData(ws, data.data(), data.size()));
    ASSERT_TRUE(Clipboard::hasFormat(ws));
    ASSERT_EQ(Clipboard::getDataLength(ws), data.size());
    // The buffer is 16 bytes longer than the data, so the result has to be the length of the block
    // and not of the buffer.
    std::vector<char> buf(data.size() + 16, '#');
    EXPECT_EQ(Clipboard::pasteData(ws, buf.data(), buf.size()), data.size());
    EXPECT_EQ(std::string(buf.data(), data.size()), data);
    // Never more than the caller asked for.
    std::vector<char> small(10, '#');
    // The mark sits just behind the ten bytes the call may fill; a write one byte too far would
    // replace it.
    small.push_back('!');
    EXPECT_EQ(Clipboard::pasteData(ws, small.data(), 10), 10u);
    EXPECT_EQ(small[10], '!');
    EXPECT_EQ(Clipboard::pasteData(ws, nullptr, 10), 0u);
}

TEST(Clipboard, OneCopyHoldsSeveralFormatsAndALaterCopyReplacesThem) {
    uint32_t ws = Clipboard::registerFormat("WREZURU5");
    Clipboard::clear();
    ASSERT_TRUE(Clipboard::copyData(ws, "abc", 3));
    // No clear comes between the two calls, so the text joins the worksheet block in the same
    // copy.
    ASSERT_TRUE(Clipboard::copyString("Caf\xE9 \x80"));
    EXPECT_TRUE(Clipboard::hasFormat(ws));
    EXPECT_TRUE(Clipboard::hasFormat(FORMAT_STRING));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8("Café €"));
    EXPECT_EQ(Clipboard::pasteString(), String("Caf\xE9 \x80"));
    // The clear ends the earlier copy; the block must not turn up beside the new text.
    Clipboard::clear();
    ASSERT_TRUE(Clipboard::copyString("new"));
    EXPECT_FALSE(Clipboard::hasFormat(ws));
    EXPECT_EQ(Clipboard::pasteString(), String("new"));
}

// The text is what the other program offers, in Unicode; the expected string holds the cp1252
// bytes a paste returns.
struct PasteCase { const char* name; QString text; std::string expected; };

TEST(Clipboard, TextFromOtherProgramsArrivesAsCp1252) {
    // The explicit length 3 carries the NUL into the string, where a plain literal would end at
    // "a". The emoji is two UTF-16 units in a QString but has to give one question mark, not two.
    const PasteCase cases[] = {
        {"utf-8 accents and euro", QString::fromUtf8("na\xC3\xAFve \xE2\x82\xAC"), "na\xEFve \x80"},
        {"nul removed", QString::fromUtf8("a\0b", 3), "ab"},
        {"outside cp1252", QString::fromUtf8("\xCE\xB1=\xE6\x97\xA5"), "?=?"},
        {"emoji is one character", QString::fromUtf8("x\xF0\x9F\x98\x80y"), "x?y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QGuiApplication::clipboard()->setText(c.text);
        EXPECT_EQ(Clipboard::pasteString().str(), c.expected);
        // The length is that of the converted text: the first case is 10 bytes in UTF-8 but 7 in
        // cp1252.
        EXPECT_EQ(Clipboard::getDataLength(FORMAT_STRING), c.expected.size());
        std::vector<char> buf(c.expected.size() + 4, '#');
        EXPECT_EQ(Clipboard::pasteData(FORMAT_STRING, buf.data(), buf.size()), c.expected.size());
        EXPECT_EQ(std::string(buf.data(), c.expected.size()), c.expected);
    }
}

TEST(Clipboard, OversizedWorksheetBlockIsRefused) {
    uint32_t ws = Clipboard::registerFormat("WREZURU5");
    auto* data = new QMimeData;
    // One byte over the limit is the smallest block that has to be refused. The clipboard takes
    // ownership of the data object, so the test does not delete it.
    data->setData("application/x-wkelvo-wrezuru5", QByteArray(static_cast<qsizetype>(Clipboard::kMaxBlock) + 1, 'x'));
    QGuiApplication::clipboard()->setMimeData(data);
    // The refusal shows in each of the three questions alike, so a caller that skips this one
    // still gets length 0 and no bytes.
    EXPECT_FALSE(Clipboard::hasFormat(ws));
    EXPECT_EQ(Clipboard::getDataLength(ws), 0u);
    char buf[4];
    EXPECT_EQ(Clipboard::pasteData(ws, buf, sizeof buf), 0u);
    Clipboard::clear();
}

// Another program's clipboard content that counts how often it is asked for its formats (on
// X11 every such question is a round trip to the display server).
class CountingMimeData : public QMimeData {
public:
    explicit CountingMimeData(int* asked) : asked_(asked) {}
    QStringList formats() const override {
        ++*asked_;
        return QMimeData::formats();
    }

private:
    // Not owned: the counter must outlive this object, which the clipboard keeps until other
    // content replaces it.
    int* asked_;
};

TEST(Clipboard, FormatQuestionsAreAnsweredOnceUntilTheClipboardChanges) {
    const uint32_t ws = Clipboard::registerFormat("WREZURU5");
    int asked = 0;
    auto* text = new CountingMimeData(&asked);
    text->setText(QStringLiteral("other program"));
    QGuiApplication::clipboard()->setMimeData(text);
    // The menus ask after every action, a dozen formats at a time.
    for (int round = 0; round < 20; ++round) {
        EXPECT_TRUE(Clipboard::hasFormat(FORMAT_STRING));
        EXPECT_FALSE(Clipboard::hasFormat(ws));
        EXPECT_FALSE(Clipboard::hasFormat(FORMAT_PICTURE));
        EXPECT_FALSE(Clipboard::hasFormat(FORMAT_BITMAP));
    }
    // The loop puts 80 questions. The bound leaves room for a few look-ups while the answers are
    // first gathered, but not for one per question.
    EXPECT_LE(asked, 8);
    // Another program takes the clipboard over: the new content is seen at once.
    auto* block = new QMimeData;
    block->setData("application/x-wkelvo-wrezuru5", QByteArray("abc"));
    QGuiApplication::clipboard()->setMimeData(block);
    // This format was answered with no a moment ago, so a remembered answer that outlived the
    // change would fail here.
    EXPECT_TRUE(Clipboard::hasFormat(ws));
    EXPECT_FALSE(Clipboard::hasFormat(FORMAT_STRING));
    // And so is a copy made here, and a clear.
    ASSERT_TRUE(Clipboard::copyString("mine"));
    EXPECT_TRUE(Clipboard::hasFormat(FORMAT_STRING));
    // No clear came before this copy, yet the block is gone: a copy made here does not add to
    // content another program has put there.
    EXPECT_FALSE(Clipboard::hasFormat(ws));
    Clipboard::clear();
    EXPECT_FALSE(Clipboard::hasFormat(FORMAT_STRING));
}

TEST(Clipboard, BitmapsTravelAsPng) {
    VirtualDevice d;
    ASSERT_TRUE(d.setOutputSizePixel(Size(8, 6)));
    // A single coloured pixel away from the middle makes a shifted or mirrored picture compare
    // unequal.
    d.drawPixel(Point(3, 2), Color::fromRGB8(200, 10, 20));
    Bitmap b = d.getBitmap(Point(0, 0), Size(8, 6));
    Clipboard::clear();
    ASSERT_TRUE(Clipboard::copyBitmap(b));
    EXPECT_TRUE(Clipboard::hasFormat(FORMAT_BITMAP));
    Bitmap back = Clipboard::pasteBitmap();
    EXPECT_EQ(back, b);
    // An empty bitmap is refused, and the caller learns it from the result.
    EXPECT_FALSE(Clipboard::copyBitmap(Bitmap()));
}

}  // namespace

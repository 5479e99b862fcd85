// Picture elements: the "BITMAP", "METAFILE" and "IMAGEMAP" records (sizes, pictures, undecodable
// blobs, regions, damaged records), copies, drawing on the view, the holder's pixels, and the
// image map's hit test, mouse protocol, context menu and undo.

#include "document/elements/object/PictureElements.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <stdlib.h>

#include <gif_lib.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "document/elements/object/PictureStreams.h"
#include "document/export/HtmlExporter.h"
#include "document/tree/DocumentHost.h"
#include "platform/gui/Application.h"
#include "platform/gui/Menu.h"
#include "tests/document/elements/common/text_fixture.h"

using namespace textfixture;

namespace {

// A view that records the picture calls, with a kind the test chooses.
class PictureView : public ByteView {
public:
    // The view only records: each call goes into `calls` as a name plus its rectangle, so a test
    // can compare which calls came and in what order.
    explicit PictureView(Document* doc) : ByteView(doc) {}
    int viewKind() const override { return kind; }
    void drawBitmap(const ElementRect& rect, const Bitmap&) override { calls.push_back("bitmap" + text(rect)); }
    void drawMetafile(const ElementRect& rect, const Picture&) override { calls.push_back("metafile" + text(rect)); }
    void drawPictureHolder(const ElementRect& rect, PictureSource&) override { calls.push_back("holder" + text(rect)); }
    void drawRectOutline(const ElementRect& rect) override { calls.push_back("outline" + text(rect)); }
    void highlightRect(const ElementRect& rect) override { calls.push_back("highlight" + text(rect)); }
    void redraw(const ElementRect& rect) override { calls.push_back("redraw" + text(rect)); }

    // Gives "(x,y,width,height)", for example "(5,6,40,30)", with no spaces, so expected calls can
    // be written as plain strings.
    static std::string text(const ElementRect& r) {
        return "(" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
               std::to_string(r.height) + ")";
    }
    // The kind a drawn element sees. With 3 a bitmap is drawn through drawBitmap(), with 6 through
    // drawPictureHolder(). Tests change it between draws.
    int kind = 3;
    std::vector<std::string> calls;
};

// A window that logs what following a link asks of the program.
class LinkWindow : public TestWindow, public WindowLinks {
public:
    // Hands out the window itself, so the link calls of an element land in the overrides below.
    WindowLinks* links() override { return this; }
    LinkWindow(ByteView* view, Document* doc) : TestWindow(view, doc) {}
    // The suffix keeps the newWindow flag visible in the log: ",new" for a new window, ",here" for
    // the current one.
    bool openWorksheet(const char* path, bool newWindow) override {
        log.push_back(std::string("open(") + path + (newWindow ? ",new)" : ",here)"));
        return true;
    }
    // Reports that no open window was found, so the mouse and menu tests see openWorksheet()
    // called for the target.
    ElementWindow* bringOpenWindowForward(int, const char*) override { return nullptr; }
    void showLinkPopup(ElementPoint anchor, const char* text) override {
        log.push_back("popup(" + std::to_string(anchor.x) + "," + std::to_string(anchor.y) + "," + text + ")");
    }
    void captureElement(Element* element, ElementPoint) override { captured = element; }
    // Clears the capture only for the element that holds it. A release by another element leaves
    // `captured` set, and a test checking for null would notice.
    void releaseElement(Element* element, ElementPoint) override {
        if (captured == element) captured = nullptr;
    }
    void setPointer(int id) override { pointer = id; }

    std::vector<std::string> log;
    Element* captured = nullptr;
    int pointer = 0;
};

// Fills a 24-bit image with bytes that step by 13 and wrap at 256: seed 3 gives 3, 16, 29 and so
// on. Since 13 is odd, the pattern repeats only after 256 bytes, so shifted or swapped pixels
// change the image. A different seed gives a different picture.
Bitmap makeBitmap(int width, int height, std::uint8_t seed) {
    DeviceIndependentImage dib;
    dib.width = width;
    dib.height = height;
    dib.bitCount = 24;
    dib.rows.assign(DeviceIndependentImage::rowBytes(width, 24) * static_cast<std::size_t>(height), 0);
    for (std::size_t i = 0; i < dib.rows.size(); ++i) dib.rows[i] = static_cast<std::uint8_t>(seed + i * 13);
    Bitmap b;
    // EXPECT rather than ASSERT, because the ASSERT macros return without a value and cannot be
    // used in a function that returns one.
    EXPECT_TRUE(gui::bitmapFromDib(dib, b));
    return b;
}

// Every call returns a fresh copy, so the bytes handed to a picture can later be compared with an
// untouched set.
std::vector<std::uint8_t> tinyMetafile() {
    return {1, 0, 9, 0, 0, 3, 12, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0};
}

// Builds a worksheet link whose clickable area is w by h with its corner at x, y, in the element's
// own coordinates.
ImageLink region(int x, int y, int w, int h, const char* target) {
    ImageLink link;
    link.x = x;
    link.y = y;
    link.width = w;
    link.height = h;
    link.set(LinkTarget::KIND_WORKSHEET, target, "");
    return link;
}

// The record text without the writer's line breaks.
std::string flat(std::string text) {
    // Removes every line break, including one inside quoted text, so the result is fit for
    // comparison and not for reading back.
    std::erase(text, '\n');
    return text;
}

// The names in a folder, "." and ".." left out.
std::vector<std::string> folderEntries(const std::string& path) {
    std::vector<std::string> out;
    // A folder that cannot be opened gives an empty list, the same as an empty folder. The caller
    // must therefore know that the folder exists before it takes an empty result as proof.
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") out.push_back(name);
        }
        closedir(d);
    }
    return out;
}

// The host of the picture's document: logs the status line into the window's log.
struct StatusLogHost : DocumentHost {
    // Needs `log` to be set first, which SetUp() does before it gives the host to the document. A
    // null text is logged as "status()".
    void setStatusMessage(const char* text) override { log->push_back(std::string("status(") + (text ? text : "") + ")"); }
    std::vector<std::string>* log = nullptr;
};

class PictureElements : public ::testing::Test {
protected:
    void SetUp() override {
        gui::ensureApplication();
        registerTextReaders();
        registerParagraphReaders();
        registerPictureReaders();
        doc = new Document;
        root = new SectionElement();
        doc->setRoot(root);
        view = std::make_unique<PictureView>(doc);
        // The raw pointer is taken before the move, because the view owns the window from then on.
        // `window` is valid only as long as the view lives.
        auto w = std::make_unique<LinkWindow>(view.get(), doc);
        window = w.get();
        view->setWindow(std::move(w));
        // Status lines and link calls share one log, so a test can check their order, such as the
        // status at the press before the open at the release.
        host.log = &window->log;
        doc->setHost(&host);
    }
    // Members are destroyed in reverse order, which would end `host` before `view`. Resetting the
    // view here makes it go while the host, whose log pointer leads into the view's window, still
    // exists.
    void TearDown() override { view.reset(); }

    // A paragraph holding the element, laid out.
    ParagraphElement* place(Element* element) {
        // The tree takes the raw pointers: the element goes into the paragraph and the paragraph
        // under the root. Callers must not delete an element they have placed.
        auto* p = new ParagraphElement(0, nullptr);
        p->insertChild(element, nullptr, kInsertAfter);
        root->insertChild(p, nullptr, kInsertAfter);
        view->geometry().setViewSize(2000, 300);
        // Makes the recording view the active one, at the same width as the view size set above.
        // Layout may add calls to the view's log, so drawing tests clear it afterwards.
        doc->setActiveView(view.get(), 2000, nullptr);
        return p;
    }
    static std::string record(Element* e) {
        KWorksheetWriter writer;
        WalkControl control;
        // Both visits are asked for, before and after the children, so that a record which
        // encloses others is written with its start and its end. This also serves the root, as the
        // undo test does.
        control.flags = WALK_BEFORE | WALK_AFTER;
        control.writer = &writer;
        walkTask(*e, WalkTask::WriteRecord, control);
        return writer.getBuffer();
    }
    static std::vector<std::unique_ptr<Element>> read(const std::string& bytes) {
        KWorksheetReader reader;
        // The added brace gives the reader an end to stop at, as if the records stood inside an
        // enclosing one.
        reader.openMemory(bytes + "}");
        std::vector<std::unique_ptr<Element>> out;
        // Reading a damaged record may leave by an error jump. The depth taken here must be back
        // at the same value after the loop, or a jump target was left behind.
        const int depth = errjump_depth();
        // The limit of 100 rounds turns a reader that never reports the end into a failed check
        // instead of a hang.
        for (int guard = 0; guard < 100; ++guard) {
            Element* e = nullptr;
            if (!worksheetTagTable.readNewRep(reader, e, nullptr, false, nullptr)) break;
            // A round can succeed without giving an element, which is what a dropped record looks
            // like. Skipping null makes the size of the result the number of surviving elements.
            if (e) out.emplace_back(e);
        }
        EXPECT_EQ(errjump_depth(), depth);
        return out;
    }
    static std::unique_ptr<Element> readOne(const std::string& bytes) {
        auto all = read(bytes);
        // Continues after a wrong count, since a function with a result cannot use ASSERT. With no
        // element the caller gets null and must check it; with several it gets the first and the
        // test is already marked failed.
        EXPECT_EQ(all.size(), 1u) << bytes.substr(0, 80);
        return all.empty() ? nullptr : std::move(all[0]);
    }
    // The blob a record holds, unpacked.
    static std::string blobOf(const std::string& recordText) {
        KWorksheetReader reader;
        reader.openMemory(recordText);
        char name[32];
        // The reads must follow the order in the record: the name, three size numbers, then the
        // blob. The numbers are read only to move past them.
        reader.readName(name, sizeof name);
        int v = 0;
        for (int i = 0; i < 3; ++i) reader.readInt(v);
        std::string bytes;
        reader.readBlob(bytes);
        return bytes;
    }

    Document* doc = nullptr;
    SectionElement* root = nullptr;
    std::unique_ptr<PictureView> view;
    LinkWindow* window = nullptr;
    StatusLogHost host;
};

// ---- records ---------------------------------------------------------------------------------

TEST_F(PictureElements, BitmapRecordRoundTripKeepsSizePixelsAndMakesNoTemporaryFile) {
    // A writable array, not a pointer to a literal, because mkdtemp() replaces the X characters in
    // place.
    char folder[] = "/tmp/picture_tmp_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const char* oldTmp = std::getenv("TMPDIR");
    // Copied before setenv(), which may invalidate the pointer from getenv(). The pointer itself
    // then serves only to tell whether the variable was set, so an empty value and an unset one
    // are restored differently.
    const std::string saved = oldTmp ? oldTmp : "";
    setenv("TMPDIR", folder, 1);

    BitmapElement original(makeBitmap(7, 4, 3));
    // Three different numbers, unlike the 7 by 4 pixels, so that swapped fields or a size taken
    // from the bitmap would show.
    original.setSize(StoredSize{70, 40, 33});
    const std::string text = record(&original);
    auto back = readOne(text);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->elementKind(), KIND_BITMAP);
    auto* bitmap = static_cast<BitmapElement*>(back.get());
    EXPECT_EQ(bitmap->storedWidth(), 70);
    EXPECT_EQ(bitmap->storedHeight(), 40);
    EXPECT_EQ(bitmap->storedExtra(), 33);
    EXPECT_TRUE(bitmap->bitmap() == original.bitmap());
    // Writing the loaded element again must give the same text, which also covers what the single
    // checks above do not look at.
    EXPECT_EQ(record(bitmap), text);
    EXPECT_TRUE(folderEntries(folder).empty());

    if (oldTmp) setenv("TMPDIR", saved.c_str(), 1);
    else unsetenv("TMPDIR");
    rmdir(folder);
}

TEST_F(PictureElements, StoredSizeBelowTheMinimumsLoadsAsTenByTen) {
    BitmapElement original(makeBitmap(3, 3, 0));
    // Width and height go up to 10 here but the third number stays 5, which is why the text
    // searched for below is "10 10 5 ". Only a record edited by hand can show that the reader
    // applies the minimum too.
    original.setSize(StoredSize{5, 5, 5});
    std::string text = record(&original);
    // The element itself raises 5 to 10: write the record by hand with 5 5 5.
    const std::size_t at = text.find("10 10 5 ");
    ASSERT_NE(at, std::string::npos) << text;
    text.replace(at, 8, "5 5 5 ");
    auto back = readOne(text);
    ASSERT_TRUE(back);
    auto* bitmap = static_cast<BitmapElement*>(back.get());
    EXPECT_EQ(bitmap->storedWidth(), 10);
    EXPECT_EQ(bitmap->storedHeight(), 10);
}

TEST_F(PictureElements, MetafileWrappingAWindowsMetafileIsStoredPlaceableAndComesBackTheSame) {
    Picture picture;
    picture.setWindowsMetafile(tinyMetafile());
    picture.setPrefMapMode(MapMode(MapUnit::Inch1000th));
    // 1000 thousandths of an inch are one inch and become 96 units; 500 are half an inch and
    // become 48.
    picture.setPrefSize(Size(1000, 500));
    MetafileElement element(picture);
    element.loadPicture();
    EXPECT_EQ(element.storedWidth(), 96);
    EXPECT_EQ(element.storedHeight(), 48);
    const std::string text = record(&element);
    const std::string blob = blobOf(text);
    // The placeable header takes 22 bytes and the metafile follows it unchanged. With the 24 bytes
    // of tinyMetafile() the blob comes to 46.
    ASSERT_GE(blob.size(), 22u);
    // The cast is needed because char may be signed; 0xD7 would then be negative and never equal
    // the constant.
    EXPECT_EQ(static_cast<std::uint8_t>(blob[0]), 0xD7);
    const std::vector<std::uint8_t> bits = tinyMetafile();
    EXPECT_EQ(blob.substr(22), std::string(bits.begin(), bits.end()));
    auto back = readOne(text);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->elementKind(), KIND_METAFILE);
    auto* metafile = static_cast<MetafileElement*>(back.get());
    // The header belongs to the stored form only: after loading, the picture holds the bare
    // metafile bytes again.
    EXPECT_EQ(metafile->picture().getWindowsMetafile(), tinyMetafile());
    EXPECT_EQ(record(metafile), text);
}

// A picture that does not decode keeps its bytes: the next save writes them unchanged.
TEST_F(PictureElements, UndecodablePictureIsWrittenBackByteForByte) {
    // Each blob is built with an explicit length. Some contain zero bytes, and a string made from
    // the literal alone would end at the first one.
    const struct {
        const char* name;
        const char* tag;
        std::string blob;
    } rows[] = {
        {"bitmap of an unknown depth", "BITMAP", std::string("BM\x10\x00\x00\x00 then bytes of another kind", 33)},
        {"bitmap cut short", "BITMAP", std::string("BM", 2)},
        {"metafile of a newer version", "METAFILE", std::string("VERUV\x2A\x00\xC9\x00 more", 14)},
        {"neither picture form", "METAFILE", std::string("nothing\x01\x02\xFF", 10)},
    };
    for (const auto& row : rows) {
        KWorksheetWriter writer;
        // The record is put together by hand because an element cannot be asked to hold a broken
        // picture: tag, three sizes, blob, closing brace.
        writer.writeRaw("{").writeRaw(row.tag).writeRaw(" ");
        writer.writeInt(40).writeInt(30).writeInt(30);
        writer.writeBlob(row.blob);
        writer.writeRaw("}\n");
        const std::string text = writer.getBuffer();
        auto back = readOne(text);
        ASSERT_TRUE(back) << row.name;
        // The rows mix bitmaps and metafiles, so the cast goes to the base class they share, which
        // keeps the undecoded bytes.
        auto* element = dynamic_cast<PictureObjectElement*>(back.get());
        ASSERT_TRUE(element) << row.name;
        EXPECT_EQ(element->undecodedBytes(), row.blob) << row.name;
        EXPECT_EQ(blobOf(record(element)), row.blob) << row.name;
        EXPECT_EQ(element->storedWidth(), 40) << row.name;
    }
}

TEST_F(PictureElements, DamagedRecordsDropOnlyTheirElement) {
    BitmapElement good(makeBitmap(2, 2, 1));
    good.setSize(StoredSize{20, 20, 20});
    const std::string goodText = record(&good);
    // The damage sits at different depths: a letter where a size belongs, a string where the blob
    // belongs, and inside an image map a foreign record and a region with a letter for a number.
    const std::string rows[] = {
        "{BITMAP 12 x }\n",
        "{METAFILE 1 2 3 \"no blob marker\" }\n",
        "{IMAGEMAP 1 2 3 1 \"\" {OTHER 1 } }\n",
        "{IMAGEMAP 1 2 3 1 \"\" {IMAGELINK 1 2 x } }\n",
    };
    for (const std::string& damaged : rows) {
        // The good record in front shows that earlier elements survive; the one behind shows that
        // the reader found the end of the damaged record and went on from there.
        auto all = read(goodText + damaged + goodText);
        ASSERT_EQ(all.size(), 2u) << damaged;
        EXPECT_EQ(all[0]->elementKind(), KIND_BITMAP) << damaged;
        EXPECT_EQ(all[1]->elementKind(), KIND_BITMAP) << damaged;
    }
}

// ---- copies and the holder -------------------------------------------------------------------

TEST_F(PictureElements, CopyHasItsOwnPictureOutlivesItsSourceAndRendersAgain) {
    auto source = std::make_unique<BitmapElement>(makeBitmap(3, 2, 50));
    source->setSize(StoredSize{30, 20, 20});
    PictureColor before;
    // Reading a pixel is what renders the element. The copy must not take over that state and has
    // to render for itself on its first read.
    source->pixelColor(before, 1, 1);
    EXPECT_TRUE(source->isRendered());
    std::unique_ptr<Element> copy(source->cloneElement());
    auto* bitmap = static_cast<BitmapElement*>(copy.get());
    EXPECT_FALSE(bitmap->isRendered());
    EXPECT_EQ(bitmap->storedWidth(), 30);
    // Kept in a separate bitmap because the source is destroyed on the next line. What the copy
    // shows after that cannot come from the source.
    const Bitmap expected = source->bitmap();
    source.reset();
    EXPECT_TRUE(bitmap->bitmap() == expected);
    PictureColor after;
    bitmap->pixelColor(after, 1, 1);
    EXPECT_TRUE(bitmap->isRendered());
    EXPECT_EQ(after, before);
    const Color c = expected.getPixel(Point(1, 1));
    EXPECT_EQ(after, (PictureColor{c.red8(), c.green8(), c.blue8(), 0}));
    PictureSize size;
    bitmap->getSize(size);
    // The size is that of the bitmap, 3 by 2 pixels, and not the stored size of 30 by 20.
    EXPECT_EQ(size, (PictureSize{3, 2, 2}));
    EXPECT_TRUE(bitmap->hasOwnBitmap());
}

// ---- drawing ---------------------------------------------------------------------------------

TEST_F(PictureElements, DrawingGoesToTheViewByKindAndRepaintsAWholeMark) {
    auto* bitmap = new BitmapElement(makeBitmap(4, 4, 9));
    bitmap->setSize(StoredSize{40, 30, 30});
    place(bitmap);
    ExtentRecord piece;
    view->calls.clear();
    bitmap->draw(5, 6, ElementRect{0, 0, 100, 100}, piece, 0);
    // The corner comes from the arguments 5, 6 and the extent from the stored size 40 by 30, not
    // from the 4 by 4 pixels.
    EXPECT_EQ(view->calls, (std::vector<std::string>{"bitmap(5,6,40,30)"}));

    view->kind = 6;
    view->calls.clear();
    bitmap->draw(5, 6, ElementRect{0, 0, 100, 100}, piece, 0);
    EXPECT_EQ(view->calls, (std::vector<std::string>{"holder(5,6,40,30)"}));

    view->kind = 3;
    bitmap->mark = 1;
    view->calls.clear();
    bitmap->draw(5, 6, ElementRect{0, 0, 100, 100}, piece, 0);
    // The order matters: the highlight goes on after the picture, or the picture would cover it.
    ASSERT_EQ(view->calls.size(), 2u);
    EXPECT_EQ(view->calls[0], "bitmap(5,6,40,30)");
    // rfind() from position 0 tests for a prefix, so the rectangle of the highlight is left open.
    EXPECT_EQ(view->calls[1].rfind("highlight", 0), 0u);

    auto* metafile = new MetafileElement(Picture());
    metafile->setSize(StoredSize{20, 20, 20});
    place(metafile);
    // Unlike a bitmap, a metafile takes the same call for both kinds of view.
    for (int kind : {3, 6}) {
        view->kind = kind;
        view->calls.clear();
        metafile->draw(1, 2, ElementRect{0, 0, 100, 100}, piece, 0);
        EXPECT_EQ(view->calls, (std::vector<std::string>{"metafile(1,2,20,20)"})) << kind;
    }
}

// ---- image maps ------------------------------------------------------------------------------

PictureElement* imageMap() {
    // The first region covers 10 to 29 in both directions and the second 20 to 39, so they overlap
    // from 20 to 29. The caller owns the result until it passes it to place().
    auto* map = new PictureElement(makeBitmap(100, 50, 7));
    map->setSize(StoredSize{100, 50, 50});
    map->addLink(region(10, 10, 20, 20, "first.kws"));
    map->addLink(region(20, 20, 20, 20, "second.kws"));
    return map;
}

TEST_F(PictureElements, ImageMapHitTest) {
    std::unique_ptr<PictureElement> map(imageMap());
    const struct {
        const char* name;
        int x, y;
        const char* target;  // null: no region
    } rows[] = {
        {"top left corner", 10, 10, "first.kws"},
        {"right edge is outside", 30, 15, nullptr},
        {"bottom edge is outside", 15, 30, nullptr},
        {"last pixel inside", 29, 29, "first.kws"},
        {"overlap: the first region wins", 25, 25, "first.kws"},
        {"only the second", 35, 35, "second.kws"},
        {"outside both", 5, 45, nullptr},
    };
    for (const auto& row : rows) {
        // Left and top edges belong to a region, right and bottom edges do not: 10 + 20 = 30 is
        // already outside and 29 is the last pixel inside. In the overlap at 25, 25 the region
        // added first is found.
        const ImageLink* hit = map->linkAt(row.x, row.y);
        if (!row.target) {
            EXPECT_EQ(hit, nullptr) << row.name;
        } else {
            ASSERT_NE(hit, nullptr) << row.name;
            EXPECT_EQ(hit->target(), row.target) << row.name;
        }
    }
    // Regions from a file near the 32-bit limits: sums in 64 bits.
    ImageLink far = region(0x7FFFFFF0, 0, 0x7FFFFFF0, 10, "far.kws");
    EXPECT_FALSE(far.contains(5, 5));
    // The right edge is 2147483632 + 2147483632 = 4294967264. In 32 bits that would wrap to -32
    // and the point would count as outside.
    EXPECT_TRUE(far.contains(0x7FFFFFF5, 5));
    // Covers -10 to -6 in both directions, so it ends before 0. Negative positions are kept as
    // they are and not moved to the corner.
    ImageLink negative = region(-10, -10, 5, 5, "n.kws");
    EXPECT_FALSE(negative.contains(0, 0));
}

TEST_F(PictureElements, ImageMapRecordsWithAndWithoutRegions) {
    PictureElement plain(makeBitmap(5, 5, 1));
    plain.setSize(StoredSize{50, 50, 50});
    BitmapElement asBitmap(plain.bitmap());
    asBitmap.setSize(StoredSize{50, 50, 50});
    std::string plainText = record(&plain);
    std::string bitmapText = record(&asBitmap);
    // The same body between the two heads.
    EXPECT_EQ(flat(plainText.substr(plainText.find(' '))), flat(bitmapText.substr(bitmapText.find(' '))));
    auto back = readOne(plainText);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->elementKind(), KIND_PICTURE);
    EXPECT_EQ(static_cast<PictureElement*>(back.get())->linkCount(), 0u);

    std::unique_ptr<PictureElement> map(imageMap());
    const std::string text = record(map.get());
    EXPECT_NE(flat(text).find("{IMAGELINK 10 10 20 20 1 \"first.kws\" \"\" } "), std::string::npos) << text;
    back = readOne(text);
    ASSERT_TRUE(back);
    auto* readMap = static_cast<PictureElement*>(back.get());
    ASSERT_EQ(readMap->linkCount(), 2u);
    EXPECT_EQ(readMap->link(1).target(), "second.kws");
    EXPECT_EQ(readMap->link(1).x, 20);
    // Equal text shows that the number of regions, their order and their fields all survive the
    // round trip.
    EXPECT_EQ(record(readMap), text);

    // Another record where a region belongs: the worksheet loads on without the image map.
    std::string wrong = text;
    // Only the first region is renamed, and to a name of the same length. The second stays valid,
    // yet the whole image map is dropped and not just one region.
    wrong.replace(wrong.find("{IMAGELINK"), 10, "{IMAGELINX");
    BitmapElement after(makeBitmap(2, 2, 2));
    after.setSize(StoredSize{20, 20, 20});
    auto all = read(wrong + record(&after));
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->elementKind(), KIND_BITMAP);
}

TEST_F(PictureElements, ImageMapCopiesAndUndoKeepEveryRegion) {
    std::unique_ptr<PictureElement> map(imageMap());
    std::unique_ptr<Element> clone(map->cloneElement());
    ASSERT_EQ(clone->elementKind(), KIND_PICTURE);
    auto* copy = static_cast<PictureElement*>(clone.get());
    ASSERT_EQ(copy->linkCount(), 2u);
    // The records hold size, picture and regions, so one comparison covers all of them. The source
    // is destroyed next to show that the copy has regions of its own.
    EXPECT_EQ(record(copy), record(map.get()));
    map.reset();
    EXPECT_EQ(copy->link(0).target(), "first.kws");

    // Deleted and brought back by undo.
    ParagraphElement* p = place(imageMap());
    const std::string before = record(root);
    // The group makes the deletion a single step, so one undo() brings everything back.
    doc->undoHistory()->beginGroup("delete", nullptr, false);
    p->destroyChild(p->firstChild());
    doc->undoHistory()->endUndoGroup(nullptr);
    // Guards the check below: if the deletion changed nothing, undo would seem to work without
    // doing anything.
    EXPECT_NE(record(root), before);
    doc->undoHistory()->undo(nullptr);
    EXPECT_EQ(record(root), before);
}

TEST_F(PictureElements, ImageMapMouseFollowsTheRegionPressedAndReleased) {
    PictureElement* map = imageMap();
    place(map);
    const ElementPoint origin = absoluteOrigin(*map);
    // Through the element's one mouse operation, as the window sends them.
    Element& element = *map;

    EXPECT_TRUE(element.mouseEvent(ElementMouseAction::Move, {15, 15, 0, 0, false, false}));
    EXPECT_EQ(window->pointer, PictureElement::HAND_POINTER);
    // Reset so that the next move, outside both regions, shows whether it touches the pointer at
    // all.
    window->pointer = 0;
    EXPECT_FALSE(element.mouseEvent(ElementMouseAction::Move, {70, 25, 0, 0, false, false}));
    EXPECT_EQ(window->pointer, 0);

    EXPECT_FALSE(element.mouseEvent(ElementMouseAction::Down, {5, 5, 1, 1, false, false}));
    EXPECT_EQ(window->captured, nullptr);

    // Pressed on one region, released on the other: nothing follows.
    EXPECT_TRUE(element.mouseEvent(ElementMouseAction::Down, {12, 12, 1, 1, false, false}));
    EXPECT_EQ(window->captured, map);
    EXPECT_EQ(window->log, (std::vector<std::string>{"status(LINK: [Worksheet] first.kws)"}));
    // The release at 35, 35 lies in the second region only. It returns false, yet the capture and
    // the pressed region must still be cleared, or later mouse events would act on an old press.
    EXPECT_FALSE(element.mouseEvent(ElementMouseAction::Up, {35, 35, 1, 1, false, false}));
    EXPECT_EQ(window->captured, nullptr);
    EXPECT_EQ(map->pressedLink(), nullptr);

    // Released on the same region: followed, in a new window, or in place with Control.
    window->log.clear();
    ASSERT_TRUE(element.mouseEvent(ElementMouseAction::Down, {36, 36, 1, 1, false, false}));
    EXPECT_TRUE(element.mouseEvent(ElementMouseAction::Up, {37, 37, 1, 1, false, false}));
    ASSERT_FALSE(window->log.empty());
    // Only the last entry is compared, because the press has already logged its status line.
    EXPECT_EQ(window->log.back(), "open(second.kws,new)");
    window->log.clear();
    ASSERT_TRUE(element.mouseEvent(ElementMouseAction::Down, {36, 36, 1, 1, false, false}));
    // The last flag of the event is the Control key; it turns ",new" into ",here".
    EXPECT_TRUE(element.mouseEvent(ElementMouseAction::Up, {37, 37, 1, 1, false, true}));
    EXPECT_EQ(window->log.back(), "open(second.kws,here)");

    // A pop-up opens 20 right and 15 down of the release point.
    map->addLink(region(60, 0, 10, 10, ""));
    // link() gives only const access, so the constness is cast away to turn the third region, at
    // index 2, into a pop-up.
    const_cast<ImageLink&>(map->link(2)).set(LinkTarget::KIND_POPUP, "Pop", "");
    window->log.clear();
    ASSERT_TRUE(element.mouseEvent(ElementMouseAction::Down, {61, 1, 1, 1, false, false}));
    EXPECT_TRUE(element.mouseEvent(ElementMouseAction::Up, {62, 3, 1, 1, false, false}));
    // The event is relative to the element but the pop-up point is absolute, so the origin is
    // added. With an origin of 0, 0 the release at 62, 3 gives 82, 18.
    EXPECT_EQ(window->log.back(),
              "popup(" + std::to_string(origin.x + 62 + 20) + "," + std::to_string(origin.y + 3 + 15) + ",Pop)");
}

TEST_F(PictureElements, ImageMapContextMenuAndShowTargets) {
    PictureElement* map = imageMap();
    place(map);
    Menu menu;
    menu.insertItem(itemOf(CommandId::FollowLink), "~Follow link");
    menu.insertItem(itemOf(CommandId::OpenLink), "~Open link");
    menu.insertItem(itemOf(CommandId::ShowLinkTargets), "~Show Targets");

    // The move has to come before prepareMenu(). runMenuEntry() later gets only the item number,
    // so the region it follows must be one the map already remembers.
    map->mouseMove({5, 5, 0, 0, false, false});
    map->prepareMenu(&menu, 5);
    EXPECT_FALSE(menu.isItemEnabled(itemOf(CommandId::FollowLink)));
    EXPECT_FALSE(menu.isItemEnabled(itemOf(CommandId::OpenLink)));
    EXPECT_FALSE(menu.isItemChecked(itemOf(CommandId::ShowLinkTargets)));

    map->mouseMove({15, 15, 0, 0, false, false});
    map->prepareMenu(&menu, 15);
    EXPECT_TRUE(menu.isItemEnabled(itemOf(CommandId::FollowLink)));
    EXPECT_TRUE(menu.isItemEnabled(itemOf(CommandId::OpenLink)));
    window->log.clear();
    EXPECT_TRUE(map->runMenuEntry(itemOf(CommandId::FollowLink)));
    // From the menu the link opens in the current window, while a plain click opens a new one.
    EXPECT_EQ(window->log.back(), "open(first.kws,here)");

    view->calls.clear();
    EXPECT_TRUE(map->runMenuEntry(itemOf(CommandId::ShowLinkTargets)));
    EXPECT_TRUE(map->showsTargets());
    // Switching the frames on asks for exactly one redraw and draws nothing itself; the frames
    // appear with the next draw().
    ASSERT_EQ(view->calls.size(), 1u);
    EXPECT_EQ(view->calls[0].rfind("redraw", 0), 0u);
    map->prepareMenu(&menu, 15);
    EXPECT_TRUE(menu.isItemChecked(itemOf(CommandId::ShowLinkTargets)));

    // Each frame one pixel inside its region.
    view->calls.clear();
    ExtentRecord piece;
    // The first region at 10, 10 drawn from 100, 200 gives a frame at 100 + 10 + 1 = 111 and 200 +
    // 10 + 1 = 211, with 20 - 1 = 19 as width and height. The frames follow the bitmap so that
    // they lie on top.
    map->draw(100, 200, ElementRect{0, 0, 1000, 1000}, piece, 0);
    EXPECT_EQ(view->calls, (std::vector<std::string>{"bitmap(100,200,100,50)", "outline(111,211,19,19)",
                                                     "outline(121,221,19,19)"}));
}

}  // namespace

namespace {

// The read callback for giflib. The stream arrives through UserData, and gcount() reports a short
// read at the end of the file, which the library takes as an error.
int readGifBytes(GifFileType* gif, GifByteType* out, int n) {
    auto* in = static_cast<std::ifstream*>(gif->UserData);
    in->read(reinterpret_cast<char*>(out), n);
    return static_cast<int>(in->gcount());
}

// The colour of the first pixel of a GIF file, 0xRRGGBB; -1 when it cannot be read.
long firstGifPixel(const std::string& path) {
    // A missing file needs no check of its own: reads from the failed stream give 0 bytes,
    // DGifOpen() returns null and the result is -1.
    std::ifstream in(path, std::ios::binary);
    int error = 0;
    GifFileType* gif = DGifOpen(&in, readGifBytes, &error);
    if (!gif) return -1;
    long colour = -1;
    if (DGifSlurp(gif) == GIF_OK && gif->ImageCount > 0) {
        // A colour table belonging to the image goes before the one for the whole file. The raster
        // holds indexes into that table, not colours.
        const ColorMapObject* map = gif->SavedImages[0].ImageDesc.ColorMap ? gif->SavedImages[0].ImageDesc.ColorMap : gif->SColorMap;
        const GifColorType& c = map->Colors[gif->SavedImages[0].RasterBits[0]];
        colour = long(c.Red) << 16 | long(c.Green) << 8 | c.Blue;
    }
    // Reached also when decoding failed, so the decoder is released in both cases.
    DGifCloseFile(gif, &error);
    return colour;
}

// A metafile whose pixels were read before (for a palette match, say) exports its picture
// again, not the blank device a new reference device leaves.
TEST_F(PictureElements, MetafileExportsItsPictureAfterEarlierPixelReads) {
    PictureRecorder recorder(Size(20, 10));
    recorder.setPen(Pen(Color::fromRGB8(255, 0, 0)));
    recorder.setFillInBrush(Brush(Color::fromRGB8(255, 0, 0)));
    // The rectangle runs from 0, 0 to 19, 9 and so fills the whole 20 by 10 picture, border and
    // inside in the same red. Whichever pixel is read must be red.
    recorder.drawRect(Rectangle(0, 0, 19, 9));
    MetafileElement element(recorder.takePicture());
    element.loadPicture();
    PictureColor first;
    // This early read is the point of the test: it makes the element render before the export
    // starts.
    element.pixelColor(first, 0, 0);
    EXPECT_EQ(first, (PictureColor{255, 0, 0, 0}));

    char folder[] = "/tmp/picture_export_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    // The second round, with a new exporter, exports after both a pixel read and an earlier
    // export. The file is checked after the loop.
    for (int round = 1; round <= 2; ++round) {
        HtmlExporter exporter(FilePath(String(std::string(folder) + "/doc.html")));
        WalkControl control;
        control.htmlExporter = &exporter;
        element.exportHtmlElement(control);
    }
    std::string images = std::string(folder) + "/images/";
    for (const char* name : {"doc1.gif"}) {
        std::string path = images + name;
        // The image may lie in the images folder or next to the document; both places are
        // accepted.
        if (access(path.c_str(), R_OK) != 0) path = std::string(folder) + "/" + name;
        EXPECT_EQ(firstGifPixel(path), 0xFF0000L) << path;
    }
    // The folder now holds exported files, so rmdir() would not remove it.
    std::system((std::string("rm -rf '") + folder + "'").c_str());
}

}  // namespace

// The OLE bridge and the OLE element: loading the library from its places only, extents in
// print and screen views, drawing, verbs and messages, the "OLE" record in the three formats
// byte for byte, damaged records, objects kept without the library, the walks, the HTML image.
// Two libraries: the real OLE support library (target oleport) and a stand-in that records its
// calls (ole_fake.h, target ole_fake).
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "document/elements/object/OleBridge.h"
#include "document/elements/object/OleElement.h"
#include "document/elements/text/TextElement.h"
#include "document/export/HtmlExporter.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/WorksheetTagTable.h"
#include "platform/gui/Application.h"
#include "platform/gui/VirtualDevice.h"
#include "tests/document/elements/common/LayoutFakes.h"
#include "tests/document/elements/object/ole_fake.h"
#include "tests/document/elements/common/text_fixture.h"
#include "tests/platform/ole/cfb_writer.h"
#include "tests/support/build_paths.h"
#include "util/errjump.h"
#include "util/messages.h"

namespace {

// Every message shown, through the message hooks.
std::vector<std::string> gShown;

// The hooks capture nothing, so the texts go to a global list. It is emptied here because it
// outlives the single test; the fixture's TearDown() removes the hooks again.
void recordMessages() {
    gShown.clear();
    MessageGuiHooks hooks;
    hooks.errorBox = [](void*, int, const char* text) { gShown.emplace_back(text); };
    hooks.isRunning = [] { return true; };
    messages_set_gui_hooks(hooks);
}

// A view with a real device (for the library's pixel extents and drawing), print flags of the
// test's choice.
class DeviceView : public FixedView {
public:
    using FixedView::FixedView;
    bool isPrintView() const override { return print; }
    bool isPrintPreview() const override { return preview; }
    // A null context stands for a view without a device, where extents have to be worked out
    // without asking for its resolution.
    void* nativeContext() override { return withDevice ? device.getNativeDC() : nullptr; }
    // Returns the previous mode, as a caller needs it to restore the mode after drawing. The
    // recorded codes then show both steps: starting from mode 1, a switch to 6 and back leaves 6,
    // 1.
    int selectMapMode(int code) override {
        modes.push_back(code);
        const int previous = mode;
        mode = code;
        return previous;
    }
    bool print = false, preview = false, withDevice = true;
    int mode = 1;
    std::vector<int> modes;
    VirtualDevice device;
};

// Builds a compound file with the object's type stream and, if wanted, a presentation stream that
// carries the extent. Without the latter the library has no size to report and the default extent
// applies. The 256 bytes at the end make the record writer and reader cope with quotes,
// backslashes, zeros and line ends.
std::string objectBytes(int32_t width, int32_t height, bool presentation = true) {
    std::vector<CfbStream> streams{cfb_comp_obj("Kelvo Test Object")};
    if (presentation) streams.push_back(cfb_ole_pres(width, height));
    CfbFile file = cfb_write(streams);
    std::string bytes(file.bytes.begin(), file.bytes.end());
    // Every byte value after the compound file, which its reader never looks at.
    for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
    return bytes;
}

// Runs the write task on one element with a fresh writer, so the result is that element's record
// alone. The version numbers choose the record format. An element that cannot be saved gives an
// empty string.
std::string writeElement(Element& e, int major, int minor) {
    KWorksheetWriter writer;
    writer.majorVersion = major;
    writer.minorVersion = minor;
    WalkControl control;
    control.writer = &writer;
    control.storePass(PASS_LEAF);
    e.handleTask(WalkTask::WriteRecord, control);
    return writer.getBuffer();
}

using textfixture::readRecords;

// Length and size are written as given and not compared with the body, which lets the tests make
// contradicting records: record(3, 10, "\"abc\" ") claims 10 bytes and holds 3.
std::string record(long length, long size, const std::string& body) {
    return "{OLE " + std::to_string(length) + " " + std::to_string(size) + " " + body + "}";
}

// Gives each test an unloaded bridge, an empty message list and a view with a device. Tests name
// the library's place first; loading happens later, through loadOleBridge() or the first use of an
// object.
class OleFixture : public LayoutFixture {
protected:
    void SetUp() override {
        // The application must exist before the DeviceView below, whose virtual device is a GUI
        // object.
        gui::ensureApplication();
        LayoutFixture::SetUp();
        registerOleReaders();
        registerTextReaders();
        unloadOleBridge();
        recordMessages();
        device = new DeviceView(doc);
        // The base fixture's view pointer takes ownership; device is a second, plain pointer to
        // the same view and must not be deleted.
        view.reset(device);
    }
    void TearDown() override {
        // The document goes first, while the library is still loaded, so that its elements can let
        // go of their objects. Unloading before that would leave them with objects of a library
        // that is gone. The empty list of places then restores the default search for the next
        // test.
        LayoutFixture::TearDown();
        unloadOleBridge();
        setOleBridgePlaces({});
        messages_clear_gui_hooks();
    }
    void useLibrary(const char* path) { setOleBridgePlaces({path}); }
    // A folder that holds no library.
    void useNoLibrary() { setOleBridgePlaces({std::string(build_paths::binary_dir()) + "/nowhere/liboleport.so"}); }
    // A new element holding the bytes, laid out in a paragraph.
    OleElement* placed(const std::string& bytes, int32_t length) {
        // length is the object's own length and may be smaller than the block of bytes, but not
        // larger, or the record counts as damaged.
        auto* e = new OleElement;
        EXPECT_TRUE(e->adoptStored(bytes, length));
        paragraph(0, {e});
        layoutAt(400);
        return e;
    }
    DeviceView* device = nullptr;
};

// ---- the bridge --------------------------------------------------------------------------------

// With no places named, the last one is the library the build made, where a program run from the
// build tree (nothing beside it) finds it.
TEST_F(OleFixture, BridgeLooksLastForTheLibraryTheBuildMade) {
    // Holds because no test leaves its own places behind: TearDown() sets them back to the empty
    // list.
    const std::vector<std::string> places = oleBridgePlaces();
    ASSERT_FALSE(places.empty());
    EXPECT_EQ(places.back(), build_paths::target_file("oleport"));
}

TEST_F(OleFixture, BridgeLoadsByFullPathOnlyAndUnloadsOnce) {
    // Neither place can work: the first is a bare name, the second a full path into a folder that
    // does not exist.
    setOleBridgePlaces({"liboleport.so", std::string(build_paths::binary_dir()) + "/nowhere/liboleport.so"});
    EXPECT_FALSE(loadOleBridge()) << "a bare name is never handed to the loader's search path";
    EXPECT_FALSE(oleBridgeLoaded());
    EXPECT_EQ(OleElement().object(), 0u) << "no object without the bridge";

    useLibrary(build_paths::target_file("ole_fake"));
    EXPECT_FALSE(oleBridgeLoaded()) << "nothing loads before the first use";
    // Opening the same file twice yields the same library with a higher reference count. This
    // second handle gives access to the recorded state before the bridge loads, and keeps the
    // state readable after the bridge has unloaded.
    void* handle = dlopen(build_paths::target_file("ole_fake"), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    OleFakeState* state = reinterpret_cast<OleFakeStateFunction>(dlsym(handle, "ole_fake_state"))();
    *state = OleFakeState{};
    // The answer counts by its low byte alone: 0x100 is not zero as an int, but its low byte is 0.
    // The library then stays loaded without being ready, and a later call can start it again.
    state->initAnswer = 0x100;   // a zero low byte: the start failed
    EXPECT_FALSE(loadOleBridge());
    EXPECT_TRUE(oleBridgeLoaded());
    EXPECT_FALSE(oleBridgeReady());
    state->initAnswer = 1;
    EXPECT_TRUE(loadOleBridge()) << "the start is tried again";
    EXPECT_TRUE(loadOleBridge());
    // Three calls, two starts: the failed one, the successful one, and none for the call made when
    // the bridge was ready.
    EXPECT_EQ(state->inits, 2);
    unloadOleBridge();
    unloadOleBridge();
    EXPECT_EQ(state->uninits, 1);
    EXPECT_FALSE(oleBridgeLoaded());
    dlclose(handle);
}

// ---- extents and drawing with the real library ------------------------------------------------

TEST_F(OleFixture, ExtentsInPrintAndScreenViews) {
    useLibrary(build_paths::target_file("oleport"));
    ASSERT_TRUE(loadOleBridge());
    // One inch is 2540 HIMETRIC or 1440 twips, so 1270 becomes 720. The default extent is 5080 x
    // 2540 HIMETRIC, 2 inches by 1, hence 2880 x 1440 twips. A size of -1 means that the
    // expectation depends on the device's resolution and is computed below.
    struct Row {
        const char* name;
        bool presentation;
        int32_t w, h;
        bool print;
        int width, height;
    } rows[] = {
        {"2540 HIMETRIC is 1440 twips", true, 2540, 1270, true, 1440, 720},
        {"no presentation: the default extent in twips", false, 0, 0, true, 2880, 1440},
        {"no presentation: pixels on the screen", false, 0, 0, false, -1, -1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Set before the element is laid out, because the print flag decides between twips and
        // pixels when it is measured.
        device->print = r.print;
        const std::string bytes = objectBytes(r.w, r.h, r.presentation);
        OleElement* e = placed(bytes, static_cast<int32_t>(bytes.size()));
        ASSERT_NE(e->object(), 0u);
        const int dpiX = device->device.getDPIX(), dpiY = device->device.getDPIY();
        // Adding 1270, half the divisor, rounds to the nearest pixel. At 96 dots an inch the width
        // is (5080 * 96 + 1270) / 2540 = 192 and the height 96.
        const int width = r.width >= 0 ? r.width : (5080 * dpiX + 1270) / 2540;
        const int height = r.height >= 0 ? r.height : (2540 * dpiY + 1270) / 2540;
        EXPECT_EQ(e->width, width);
        EXPECT_EQ(e->height, height);
        EXPECT_EQ(e->ascent, height);
        if (!r.print && dpiX == 96 && dpiY == 96) {
            EXPECT_EQ(e->width, 192);
            EXPECT_EQ(e->height, 96);
        }
        dropFirst();
    }
}

TEST_F(OleFixture, PrintPreviewDrawsTheOutlineOnly) {
    useLibrary(build_paths::target_file("oleport"));
    ASSERT_TRUE(loadOleBridge());
    OleElement* e = placed(objectBytes(2540, 1270), 100);
    // Switched on after layout, so the element keeps the size it was measured with and the flag
    // affects drawing alone.
    device->preview = true;
    device->polylines.clear();
    ExtentRecord piece;
    e->draw(10, 20, ElementRect{0, 0, 400, 300}, piece, 0);
    ASSERT_EQ(device->polylines.size(), 1u);
    // Five points, because the first is repeated to close the rectangle.
    const std::vector<ElementPoint> want = {{10, 20}, {10 + e->width, 20}, {10 + e->width, 20 + e->height},
                                            {10, 20 + e->height}, {10, 20}};
    ASSERT_EQ(device->polylines[0].size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(device->polylines[0][i].x, want[i].x) << i;
        EXPECT_EQ(device->polylines[0][i].y, want[i].y) << i;
    }
    // No change of map mode: the preview does not go through the library's drawing.
    EXPECT_TRUE(device->modes.empty());
}

// ---- records --------------------------------------------------------------------------------------

TEST_F(OleFixture, RecordRoundTripsByteForByteInEachFormat) {
    useLibrary(build_paths::target_file("oleport"));
    const std::string bytes = objectBytes(2540, 1270);
    // Two different numbers in the record's head would expose a writer or reader that mixes them
    // up. The last 7 bytes lie outside the object but belong to the block and must survive as
    // well.
    const int32_t length = static_cast<int32_t>(bytes.size()) - 7;   // the object is shorter than its block
    struct Row {
        const char* name;
        int writeMajor, writeMinor, readMajor, readMinor;
        const char* afterSize;   // what follows S in the record
    } rows[] = {
        {"2.0: a quoted string", 2, 0, 2, 0, "\""},
        {"2.0 read as 2.1", 2, 0, 2, 1, "\""},
        {"3: a blob", 3, 0, 3, 0, "1 \""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(loadOleBridge());
        OleElement original;
        ASSERT_TRUE(original.adoptStored(bytes, length));
        const std::string text = writeElement(original, r.writeMajor, r.writeMinor);
        const std::string head = "{OLE " + std::to_string(length) + " " + std::to_string(bytes.size()) + " ";
        // rfind() with position 0 tests for a prefix. The row's afterSize tells the formats apart:
        // the quoted string starts right after the size, the blob has a 1 in front of it.
        ASSERT_EQ(text.rfind(head + r.afterSize, 0), 0u) << text.substr(0, 40);
        auto back = readRecords(text, r.readMajor, r.readMinor);
        ASSERT_EQ(back.size(), 1u);
        auto* e = dynamic_cast<OleElement*>(back[0].get());
        ASSERT_NE(e, nullptr);
        // A live object makes sure that the record written next goes through the library and is
        // not just the kept text of the bytes.
        ASSERT_NE(e->object(), 0u);
        // The library's own bytes, written again, are the same record.
        EXPECT_EQ(writeElement(*e, r.writeMajor, r.writeMinor), text);
        EXPECT_EQ(e->storedBytes(), bytes);
        EXPECT_EQ(e->storedLength(), length);
        // A copy keeps them too (copy and paste go through the record).
        OleElement copy(*e);
        EXPECT_EQ(writeElement(copy, r.writeMajor, r.writeMinor), text);
    }
}

TEST_F(OleFixture, WithoutTheLibraryObjectsAreKeptAndWrittenBackUnchanged) {
    const std::string bytes = objectBytes(2540, 1270);
    const int32_t length = static_cast<int32_t>(bytes.size());
    // The records as the library wrote them, in both formats.
    std::string records[2];
    useLibrary(build_paths::target_file("oleport"));
    ASSERT_TRUE(loadOleBridge());
    {
        // The inner block ends the element's life before the bridge is unloaded below.
        OleElement original;
        ASSERT_TRUE(original.adoptStored(bytes, length));
        records[0] = writeElement(original, 2, 0);
        records[1] = writeElement(original, 3, 0);
    }
    unloadOleBridge();
    useNoLibrary();
    const int formats[2][2] = {{2, 0}, {3, 0}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(formats[i][0]);
        // The text record after the object shows that the reader ends at the right place even when
        // no library can take the bytes.
        auto back = readRecords(records[i] + "{TEXT -1 2 \"hi\" }", formats[i][0], formats[i][1]);
        ASSERT_EQ(back.size(), 2u);
        auto* e = dynamic_cast<OleElement*>(back[0].get());
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->object(), 0u);
        EXPECT_TRUE(e->valid());
        EXPECT_EQ(writeElement(*e, formats[i][0], formats[i][1]), records[i]);
        EXPECT_TRUE(gShown.empty()) << gShown.front();
        // Laid out at the default extent (96 dots an inch without a device) and drawn as an
        // empty frame.
        device->withDevice = false;
        // Ownership moves from the vector to the paragraph; without release() the element would be
        // deleted twice.
        OleElement* kept = static_cast<OleElement*>(back[0].release());
        paragraph(0, {kept});
        layoutAt(400);
        EXPECT_EQ(kept->width, 192);
        EXPECT_EQ(kept->height, 96);
        device->polylines.clear();
        ExtentRecord piece;
        kept->draw(0, 0, ElementRect{0, 0, 400, 300}, piece, 0);
        EXPECT_EQ(device->polylines.size(), 1u) << "the frame";
        device->print = true;
        // Changing the print flag does not make the old measurement invalid, so the element is
        // marked for a new layout. The same default extent then gives 2880 x 1440 twips where it
        // gave 192 x 96 pixels.
        markNeedsLayout(*kept);
        layoutAt(400);
        EXPECT_EQ(kept->width, 2880);
        EXPECT_EQ(kept->height, 1440);
        device->print = false;
        dropFirst();
    }
    EXPECT_FALSE(oleBridgeLoaded());
    // An element with no bytes at all is the only one that cannot be saved.
    OleElement empty;
    // With neither an object nor kept bytes there is nothing to write: the record is left out
    // entirely and the user is told.
    EXPECT_EQ(writeElement(empty, 3, 0), "");
    ASSERT_EQ(gShown.size(), 1u);
    EXPECT_EQ(gShown[0], "Kelvo was unable to save an OLE object");
}

TEST_F(OleFixture, DamagedRecordsLoseThatElementOnly) {
    useLibrary(build_paths::target_file("oleport"));
    const std::string text = "{TEXT -1 2 \"hi\" }";
    // The rows break the order 0 <= length <= S <= bytes present, or leave the bytes out or
    // unfinished. 4294967295 would turn into -1 if it were cut to 32 bits, so the size has to be
    // checked before it is narrowed.
    struct Row {
        const char* name;
        std::string record;
        int major, minor;
    } rows[] = {
        {"S beyond the string", record(3, 10, "\"abc\" "), 2, 0},
        {"S beyond the blob", record(3, 10, "1 \"abc\" "), 3, 0},
        {"S = 0xFFFFFFFF", record(3, 4294967295L, "\"abc\" "), 2, 0},
        {"negative S", record(0, -1, "\"abc\" "), 2, 0},
        {"negative length", record(-1, 3, "\"abc\" "), 2, 0},
        {"length beyond S", record(4, 3, "\"abc\" "), 2, 0},
        {"no bytes at all", record(3, 3, ""), 3, 0},
        {"truncated blob", record(3, 3, "1 \"a"), 3, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Two intact text records follow the damaged one, which shows that reading picks up again
        // at the very next record and carries on.
        auto back = readRecords(r.record + text + text, r.major, r.minor);
        int texts = 0;
        for (const auto& e : back) {
            EXPECT_NE(e->elementKind(), KIND_OLE);
            if (auto* t = dynamic_cast<TextElement*>(e.get())) texts += std::string(t->text()) == "hi";
        }
        // A record cut off inside its string swallows what follows it; any other keeps both.
        if (std::string(r.name) != "truncated blob") {
            EXPECT_EQ(texts, 2);
        }
    }
    // The good record beside them loads.
    auto good = readRecords(record(3, 3, "\"abc\" ") + text, 2, 0);
    ASSERT_EQ(good.size(), 2u);
    EXPECT_EQ(good[0]->elementKind(), KIND_OLE);
}

TEST_F(OleFixture, LibraryLoadsWithTheFirstOleRecordOnly) {
    useLibrary(build_paths::target_file("oleport"));
    readRecords("{TEXT -1 2 \"hi\" }", 3, 0);
    EXPECT_FALSE(oleBridgeLoaded());
    // The bytes "abc" are no compound file, yet the record is enough to load and start the
    // library.
    readRecords(record(3, 3, "1 \"abc\" "), 3, 0);
    EXPECT_TRUE(oleBridgeReady());
}

TEST_F(OleFixture, HtmlExportWritesTheObjectAsAGifImage) {
    useLibrary(build_paths::target_file("oleport"));
    ASSERT_TRUE(loadOleBridge());
    OleElement* e = placed(objectBytes(2540, 1270), 100);
    // mkdtemp() replaces the six X in place, so this must be a writable array and not a pointer to
    // a literal.
    char folder[] = "/tmp/ole_export_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    {
        // The exporter is gone before the folder is examined, so whatever it finishes on
        // destruction is done by then.
        HtmlExporter exporter(FilePath(String(std::string(folder) + "/doc.html")));
        WalkControl control;
        control.htmlExporter = &exporter;
        control.storePass(PASS_LEAF);
        e->exportHtmlElement(control);
    }
    // The image may lie in the images folder or beside the page. The pattern without a match makes
    // ls complain, which is sent away.
    const std::string list = std::string("ls '") + folder + "'/images/*.gif '" + folder + "'/*.gif 2>/dev/null";
    // Decoding proves more than the file's name does: giftopnm output begins with P, so an image
    // it cannot read fails the grep. The tool must be installed where the tests run.
    const std::string decode = "for g in $(" + list + "); do giftopnm \"$g\" | head -c 2 | grep -q P; done";
    EXPECT_EQ(std::system(("test -n \"$(" + list + ")\" && " + decode).c_str()), 0);
    std::system((std::string("rm -rf '") + folder + "'").c_str());
}

// ---- the stand-in library: verbs, messages, walks -------------------------------------------------

class OleFakeFixture : public OleFixture {
protected:
    void SetUp() override {
        OleFixture::SetUp();
        useLibrary(build_paths::target_file("ole_fake"));
        // The fixture's own handle to the library the bridge will use; both see the same state.
        // The state is reset before the bridge loads, so calls recorded by an earlier test do not
        // count.
        handle_ = dlopen(build_paths::target_file("ole_fake"), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr);
        state = reinterpret_cast<OleFakeStateFunction>(dlsym(handle_, "ole_fake_state"))();
        *state = OleFakeState{};
        ASSERT_TRUE(loadOleBridge());
    }
    void TearDown() override {
        // The base class unloads the bridge first, while this handle still keeps the library in
        // memory. The handle stays null if SetUp() stopped early.
        OleFixture::TearDown();
        if (handle_) dlclose(handle_);
    }
    OleFakeState* state = nullptr;

private:
    void* handle_ = nullptr;
};

TEST_F(OleFakeFixture, VerbsRunFromTheirMenuIdsAndFailuresAreShown) {
    OleElement* e = placed("abc", 3);
    // The verb is the menu id less 1451, so 1549 gives 98. Just the low 16 bits of the id count:
    // 1451 + 0x10000 gives verb 0 again.
    struct Row {
        int id, verb;
    } rows[] = {{1451, 0}, {1549, 98}, {1451 + 0x10000, 0}};
    for (const Row& r : rows) {
        gShown.clear();
        e->runVerb(r.id);
        ASSERT_FALSE(state->verbs.empty());
        EXPECT_EQ(state->verbs.back(), r.verb) << r.id;
        ASSERT_EQ(gShown.size(), 1u);
        EXPECT_EQ(gShown[0], "Could not perform this action");
    }
    state->activateAnswer = 1;
    gShown.clear();
    // Cleared first, so that the flag found afterwards comes from the successful verb.
    doc->modified = false;
    e->runVerb(1452);
    EXPECT_TRUE(gShown.empty());
    EXPECT_TRUE(doc->modified);
}

TEST_F(OleFakeFixture, DoubleClickRunsThePrimaryVerb) {
    OleElement* e = placed("abc", 3);
    ElementMouseEvent click;
    // The primaries add up over the rows. The double click runs the verb and its failure is shown;
    // the third click is consumed, but the count stays at 1 and no second message appears.
    struct Row {
        int clicks;
        bool handled;
        int primaries;
        const char* message;
    } rows[] = {{1, false, 0, nullptr}, {2, true, 1, "Could not activate this object"}, {3, true, 1, nullptr}};
    for (const Row& r : rows) {
        gShown.clear();
        click.clicks = r.clicks;
        EXPECT_EQ(e->mouseDown(click), r.handled) << r.clicks;
        EXPECT_EQ(state->primaries, r.primaries) << r.clicks;
        EXPECT_EQ(gShown.empty(), r.message == nullptr) << r.clicks;
        if (r.message && !gShown.empty()) {
            EXPECT_EQ(gShown[0], r.message);
        }
    }
    EXPECT_FALSE(e->mouseEvent(ElementMouseAction::Up, click));
    EXPECT_FALSE(e->mouseEvent(ElementMouseAction::Drag, click));
}

TEST_F(OleFakeFixture, RenameAndCollectWalkTheObjects) {
    OleElement* a = placed("abc", 3);
    auto* b = new OleElement;
    ASSERT_TRUE(b->adoptStored("xyz", 2));
    paragraph(0, {b});
    doc->setDisplayTitle("Sheet.kws");
    doc->walks().visitLeaves();
    EXPECT_EQ(state->renames, 2);
    EXPECT_EQ(state->renamedTitle, "Sheet.kws");
    std::vector<Element*> list;
    doc->walks().collectLeafItems(list);
    EXPECT_EQ(list, (std::vector<Element*>{a, b}));
    state->linkedAnswer = 1;
    // The list still holds a and b from the first call, so an empty result also shows that
    // collecting starts by clearing it.
    doc->walks().collectLeafItems(list);
    EXPECT_TRUE(list.empty()) << "linked objects are not listed";
}

TEST_F(OleFakeFixture, PrintViewDrawsInTwipsWithYNegated) {
    device->print = true;
    OleElement* e = placed("abc", 3);
    EXPECT_EQ(e->width, 1440);
    EXPECT_EQ(e->height, 720);
    // Forgets mode changes made during layout, leaving those of the draw call.
    device->modes.clear();
    ExtentRecord piece;
    e->draw(100, 200, ElementRect{0, 0, 4000, 3000}, piece, 0);
    // The mode is switched to 6 for drawing and then put back to 1. In between, y and height are
    // both negated: a top at y and a height of 720 are passed as -y and -720.
    EXPECT_EQ(device->modes, (std::vector<int>{6, 1}));
    const ElementPoint at = device->geometry().documentToWindow16(ElementPoint{100, 200});
    EXPECT_EQ(state->lastDrawX, at.x);
    EXPECT_EQ(state->lastDrawY, -at.y);
    EXPECT_EQ(state->lastDrawW, 1440);
    EXPECT_EQ(state->lastDrawH, -720);
    device->print = false;
    device->modes.clear();
    // There is no new layout, so the object keeps its size of 1440 x 720; what changes on the
    // screen is the sign of y and height.
    e->draw(100, 200, ElementRect{0, 0, 4000, 3000}, piece, 0);
    EXPECT_TRUE(device->modes.size() <= 1u);
    EXPECT_EQ(state->lastDrawY, at.y);
    EXPECT_EQ(state->lastDrawH, 720);
}

TEST_F(OleFakeFixture, WriteFallsBackToTheStoredBytesWhenTheLibraryGivesNone) {
    OleElement* e = placed("abc\r\n", 4);
    const std::string withLibrary = writeElement(*e, 2, 0);
    // From here the library refuses to write, and the bytes kept by the element must give the
    // identical record without a message.
    state->writeFails = 1;
    EXPECT_EQ(writeElement(*e, 2, 0), withLibrary);
    EXPECT_TRUE(gShown.empty());
    // Carriage returns come back as they were in the quoted form.
    auto back = readRecords(withLibrary, 2, 1);
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(static_cast<OleElement*>(back[0].get())->storedBytes(), "abc\r\n");
}

}  // namespace

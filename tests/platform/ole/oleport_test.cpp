// Tests of the OLE support library through dlopen, as the OLE bridge uses it: handles, the byte
// round trip through global memory blocks, clones, extents, the placeholder drawing, the
// clipboard in one process, the answers of the entries that have no object servers behind them,
// and damaged compound files.
#include <gtest/gtest.h>

#include <QImage>

#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>

#include "cfb_writer.h"
#include "ole_lib.h"
#include "platform/gui/Application.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/Menu.h"
#include "platform/gui/VirtualDevice.h"
#include "platform/os/global_mem.h"
#include "tests/support/build_paths.h"

namespace {

// Loads the library on first use and shares it between the tests. The object is never deleted, so
// its pointers stay usable until the process ends. A failed load is recorded as a test failure
// here, and the fixture's SetUp then looks at the handle.
OleLib& lib()
{
    static OleLib* l = [] {
        auto* x = new OleLib;
        if (!x->load(build_paths::target_file("oleport"))) ADD_FAILURE() << x->error;
        return x;
    }();
    return *l;
}

class OleEnvironment : public ::testing::Environment {
public:
    void SetUp() override { gui::ensureApplication("oleport_test"); }
};
// Registered during static initialisation, so GoogleTest runs its SetUp before the first test;
// GoogleTest also takes ownership of the object.
const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new OleEnvironment);

// The caller owns the returned block until it passes it to createFromFile, which frees it even
// when it refuses it.
HGLOBAL blockOf(const std::vector<uint8_t>& bytes)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_NODISCARD, bytes.size());
    if (!bytes.empty()) std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

// Takes a written block back into bytes and frees it.
std::vector<uint8_t> takeBlock(HGLOBAL h)
{
    // Sized by the block itself, not by the length write reports, so bytes beyond that length are
    // compared too.
    std::vector<uint8_t> out(GlobalSize(h));
    if (const void* p = GlobalLock(h)) {
        if (!out.empty()) std::memcpy(out.data(), p, out.size());
        GlobalUnlock(h);
    }
    GlobalFree(h);
    return out;
}

// The same n and seed give the same bytes, so a test can call this again to get the expected value
// instead of keeping a copy.
std::vector<uint8_t> randomBytes(std::size_t n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

// Gives identical bytes on repeated calls, which lets a test compare against a fresh testObject().
// Without the presentation stream the extent falls back to the default of 5080 x 2540.
std::vector<uint8_t> testObject(bool withPresentation = true)
{
    std::vector<CfbStream> streams = {cfb_comp_obj("Test Object")};
    if (withPresentation) streams.push_back(cfb_ole_pres(2540, 1270));
    streams.push_back({"Contents", randomBytes(700, 1)});
    return cfb_write(streams).bytes;
}

class OleportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_NE(lib().handle, nullptr) << lib().error;
        // TearDown does not call Uninit, so after the first test this usually meets a library that
        // is already initialised, and it must still answer 1.
        ASSERT_EQ(lib().Init(nullptr), 1);
    }
    void TearDown() override
    {
        // Some tests have destroyed a handle themselves by now, so Destroy must accept a handle
        // that is already gone.
        for (OleHandle h : made_) lib().Destroy(h);
    }
    OleHandle create()
    {
        OleHandle h = lib().Create(this);
        made_.push_back(h);
        return h;
    }
    // A new object holding `bytes` with `length` (the whole block by default).
    OleHandle fromBytes(const std::vector<uint8_t>& bytes, int32_t length = -1)
    {
        // A negative length stands for the whole block here, so a test of negative lengths has to
        // call createFromFile directly.
        OleHandle h = create();
        EXPECT_EQ(lib().createFromFile(h, nullptr, blockOf(bytes), length < 0 ? static_cast<int32_t>(bytes.size()) : length), 1);
        return h;
    }
    std::vector<OleHandle> made_;
};

TEST_F(OleportTest, HandlesAreDistinctAndNonZero)
{
    std::set<OleHandle> seen;
    for (int i = 0; i < 20; ++i) {
        OleHandle h = create();
        EXPECT_NE(h, 0u);
        // insert reports false in second when the handle was seen before.
        EXPECT_TRUE(seen.insert(h).second) << h;
    }
    // A destroyed handle is not given out again.
    OleHandle gone = create();
    lib().Destroy(gone);
    for (int i = 0; i < 5; ++i) EXPECT_NE(create(), gone);
}

// bytes is the whole block handed over and length the size claimed for it, which may be smaller.
struct RoundTripCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t length;
};

// The object keeps the whole block and the claimed length separately: a 100-byte block loaded with
// length 60 comes back as 100 bytes, with 60 in length. An empty block still makes an object, so
// write must return a block for it as well.
TEST_F(OleportTest, WriteGivesBackTheBlockItRead)
{
    const std::vector<uint8_t> compound = testObject();
    const RoundTripCase cases[] = {
        {"compound file", compound, static_cast<int32_t>(compound.size())},
        {"random bytes", randomBytes(1234, 2), 1234},
        {"length shorter than the block", randomBytes(100, 3), 60},
        {"compound file one byte longer than its length", [&] { auto v = compound; v.push_back(0); return v; }(),
         static_cast<int32_t>(compound.size())},
        {"one byte", {0x42}, 1},
        {"empty", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OleHandle h = fromBytes(c.bytes, c.length);
        // Starts at a value that no case expects, so a write that leaves it untouched is noticed.
        int32_t length = -7;
        HGLOBAL out = lib().write(h, &length);
        ASSERT_NE(out, nullptr);
        // The size has to be read before takeBlock, which frees the block.
        EXPECT_EQ(GlobalSize(out), c.bytes.size());
        EXPECT_EQ(length, c.length);
        EXPECT_EQ(takeBlock(out), c.bytes);
        // A second write gives the same again.
        EXPECT_EQ(takeBlock(lib().write(h, &length)), c.bytes);
    }
}

TEST_F(OleportTest, CloneKeepsItsOwnCopyOfTheBytes)
{
    const std::vector<uint8_t> bytes = testObject();
    OleHandle source = fromBytes(bytes);
    OleHandle copy = create();
    EXPECT_EQ(lib().clone(copy, source), 1);
    // Destroying the source before the copy is read shows that the copy does not depend on the
    // source's storage.
    lib().Destroy(source);
    int32_t length = 0;
    EXPECT_EQ(takeBlock(lib().write(copy, &length)), bytes);
    EXPECT_EQ(length, static_cast<int32_t>(bytes.size()));
    int32_t w = 0, hgt = 0, d = -1;
    lib().getHimetricExtent(copy, &w, &hgt, &d);
    EXPECT_EQ(w, 2540);
    EXPECT_EQ(hgt, 1270);
    EXPECT_EQ(d, 0);
    // Cloning an object onto itself is refused; the handle is valid, so this is a rule of its own
    // and not the unknown-handle case.
    EXPECT_EQ(lib().clone(copy, copy), 0);
    EXPECT_EQ(lib().clone(copy, source), 0) << "the source is gone";
}

// createFromFile takes over the block whatever it answers, so a caller must not free it after a
// refusal. The test sees this through GlobalSize, which gives 0 for a block that has been freed.
TEST_F(OleportTest, BadBlocksAndLengthsAreRefusedAndTheBlockIsFreed)
{
    struct Case { const char* name; std::size_t size; int32_t length; };
    const Case cases[] = {
        {"length beyond the block", 10, 11},
        {"negative length", 10, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OleHandle h = create();
        HGLOBAL block = blockOf(randomBytes(c.size, 4));
        EXPECT_EQ(lib().createFromFile(h, nullptr, block, c.length), 0);
        EXPECT_EQ(GlobalSize(block), 0u) << "the block was taken over and freed";
        int32_t length = 0;
        EXPECT_EQ(lib().write(h, &length), nullptr) << "no object was made";
    }
    OleHandle h = create();
    // A null block is refused even with the matching length 0, unlike an allocated block of size
    // 0, which loads.
    EXPECT_EQ(lib().createFromFile(h, nullptr, nullptr, 0), 0);
    HGLOBAL block = blockOf(randomBytes(8, 5));
    EXPECT_EQ(lib().createFromFile(987654, nullptr, block, 8), 0);
    EXPECT_EQ(GlobalSize(block), 0u) << "freed also for an unknown handle";
}

// Shared by the tests and never reset; this works because the tests that register onChanged expect
// no call at all.
int gChangedCalls = 0;
void onChanged(void*) { ++gChangedCalls; }
void* onWindow(void*) { return nullptr; }

// Sends three kinds of bad handle through the entries: one that was destroyed, zero, and a number
// that was not given out. Entries with a result must answer 0 or null, and the others must leave
// their arguments, the menu and the device alone.
TEST_F(OleportTest, DestroyedUnknownAndZeroHandlesAreRefusedByEveryEntry)
{
    OleHandle destroyed = fromBytes(testObject());
    lib().Destroy(destroyed);
    VirtualDevice dev;
    ASSERT_TRUE(dev.setOutputSizePixel(Size(60, 40)));
    Menu menu;
    menu.insertItem(1, String("One"));
    const std::string longName(255, 'x');
    for (OleHandle h : {destroyed, OleHandle(0), OleHandle(0x7FFFFFF0)}) {
        SCOPED_TRACE(h);
        lib().SetCallbacks(h, onChanged, onWindow);
        EXPECT_EQ(lib().clone(h, h), 0);
        // A live partner makes the bad handle the only reason for clone to fail, once as the
        // source and once as the target.
        OleHandle live = create();
        EXPECT_EQ(lib().clone(live, h), 0);
        EXPECT_EQ(lib().clone(h, live), 0);
        EXPECT_EQ(lib().createFromInsert(h, nullptr, "a.kws", "a"), 0);
        EXPECT_EQ(lib().createFromPaste(h, nullptr), 0);
        EXPECT_EQ(lib().copy(h, nullptr), 0);
        // The output arguments get distinct start values, here 99 and below 5, 6 and 7, to show
        // that a refused call does not write to them.
        int32_t length = 99;
        EXPECT_EQ(lib().write(h, &length), nullptr);
        EXPECT_EQ(length, 99);
        lib().draw(h, dev.getNativeDC(), 0, 0, 60, 40, 1);
        lib().calcExtent(h);
        lib().calcPixExtent(h, dev.getNativeDC());
        int32_t w = 5, hgt = 6, d = 7;
        lib().getPixExtent(h, &w, &hgt, &d);
        lib().getHimetricExtent(h, &w, &hgt, &d);
        EXPECT_EQ(w, 5);
        EXPECT_EQ(hgt, 6);
        EXPECT_EQ(d, 7);
        EXPECT_EQ(lib().activate(h, 0, "a.kws", "a"), 0);
        EXPECT_EQ(lib().primary(h, "a.kws", "a"), 0);
        lib().notifyOfRename(h, longName.c_str(), longName.c_str());
        lib().addVerbMenu(h, &menu);
        EXPECT_EQ(lib().isLinked(h), 0);
        lib().Destroy(h);
    }
    // Nothing was drawn.
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x) ASSERT_EQ(dev.getPixel(Point(x, y)), Color(COL_WHITE)) << x << "," << y;
    EXPECT_EQ(gChangedCalls, 0);
}

TEST_F(OleportTest, UninitDestroysEverythingAndInitWorksAgain)
{
    // Created directly and not through create(), so TearDown will not destroy it; Uninit has to
    // dispose of it.
    OleHandle before = lib().Create(nullptr);
    ASSERT_NE(before, 0u);
    lib().Uninit();
    EXPECT_EQ(lib().Create(nullptr), 0u) << "no objects before OLE_Init";
    int32_t length = 0;
    EXPECT_EQ(lib().write(before, &length), nullptr);
    ASSERT_EQ(lib().Init(nullptr), 1);
    EXPECT_EQ(lib().write(before, &length), nullptr) << "objects from before do not come back";
    OleHandle after = fromBytes(randomBytes(40, 6));
    EXPECT_NE(after, 0u);
    // Handle numbers do not start over after a new Init, so an old handle cannot come to mean a
    // new object.
    EXPECT_NE(after, before);
    EXPECT_EQ(takeBlock(lib().write(after, &length)), randomBytes(40, 6));
}

struct ExtentCase {
    const char* name;
    std::vector<uint8_t> bytes;
    int32_t himetricW, himetricH, pixW, pixH;
};

// HIMETRIC counts 2540 units to the inch, so at 96 dpi 2540 becomes 96 pixels and 1270 becomes 48.
// The last case tells rounding from truncation: 100 * 96 / 2540 is 3.78 and 40 * 96 / 2540 is
// 1.51, expected as 4 and 2.
TEST_F(OleportTest, ExtentsFromThePresentationStreamOrTheDefault)
{
    const ExtentCase cases[] = {
        {"presentation 2540 x 1270", testObject(true), 2540, 1270, 96, 48},
        {"no presentation", testObject(false), 5080, 2540, 192, 96},
        {"no compound file", randomBytes(300, 7), 5080, 2540, 192, 96},
        {"rounded to the nearest pixel", cfb_write({cfb_ole_pres(100, 40)}).bytes, 100, 40, 4, 2},
    };
    VirtualDevice dev;  // 96 dpi
    // The pixel sizes in the table hold for this resolution only, so another one ends the test
    // here.
    ASSERT_EQ(dev.getDPIX(), 96);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OleHandle h = fromBytes(c.bytes);
        lib().calcExtent(h);
        int32_t w = 0, hgt = 0, d = -1;
        lib().getHimetricExtent(h, &w, &hgt, &d);
        EXPECT_EQ(w, c.himetricW);
        EXPECT_EQ(hgt, c.himetricH);
        EXPECT_EQ(d, 0);
        lib().calcPixExtent(h, dev.getNativeDC());
        // Set back to -1 so that the second getter must store the 0 itself.
        d = -1;
        lib().getPixExtent(h, &w, &hgt, &d);
        EXPECT_EQ(w, c.pixW);
        EXPECT_EQ(hgt, c.pixH);
        EXPECT_EQ(d, 0);
    }
}

// ---- drawing ----

constexpr int kImageW = 200, kImageH = 120;
// The box of the drawing tests, in pixels: left, top, width, height.
constexpr int kBoxX = 20, kBoxY = 10, kBoxW = 150, kBoxH = 80;

struct Drawn {
    std::vector<bool> dark;  // kImageW x kImageH, row by row
    bool at(int x, int y) const { return dark[static_cast<std::size_t>(y * kImageW + x)]; }
    // Compares pixel by pixel, so two drawings are equal only when the name inside matches as well
    // as the frame.
    bool operator==(const Drawn&) const = default;
};

// Draws object `h` on a fresh white device through `setUp` (which may change the map mode and
// gives the rectangle to pass) and reads the pixels back.
template <typename SetUp>
Drawn drawObject(OleHandle h, SetUp setUp, const char* saveAs = nullptr)
{
    VirtualDevice dev;
    EXPECT_TRUE(dev.setOutputSizePixel(Size(kImageW, kImageH)));
    int32_t x, y, w, hgt;
    // Runs before the draw call because it may change the map mode in which the rectangle is to be
    // read.
    setUp(dev, x, y, w, hgt);
    lib().draw(h, dev.getNativeDC(), x, y, w, hgt, 0);
    // Back to the default map mode, so that getPixel below is addressed in pixels even after a
    // twips drawing.
    dev.setMapMode(MapMode());
    Drawn out;
    for (int py = 0; py < kImageH; ++py)
        for (int px = 0; px < kImageW; ++px) {
            Color c = dev.getPixel(Point(px, py));
            // Dark means a channel sum below 480: grey 159 gives 477 and counts, grey 160 gives
            // 480 and does not, so the pale edges of smoothed text are ignored.
            out.dark.push_back(c.red8() + c.green8() + c.blue8() < 3 * 160);
        }
    if (saveAs != nullptr) {
        dev.flushDrawing();
        const std::filesystem::path dir = std::filesystem::path(build_paths::binary_dir()) / "tests" / "ole_images";
        std::filesystem::create_directories(dir);
        dev.image()->save(QString::fromStdString((dir / saveAs).string()));
    }
    return out;
}

auto inPixels(int32_t x, int32_t y, int32_t w, int32_t h)
{
    // Captures by value, since the returned function outlives the parameters.
    return [=](VirtualDevice&, int32_t& ox, int32_t& oy, int32_t& ow, int32_t& oh) {
        ox = x;
        oy = y;
        ow = w;
        oh = h;
    };
}

// Twips with y growing upwards, as a print view's twips mode: the caller negates y and height.
auto inTwipsUpwards(int32_t x, int32_t y, int32_t w, int32_t h)
{
    return [=](VirtualDevice& dev, int32_t& ox, int32_t& oy, int32_t& ow, int32_t& oh) {
        dev.setMapMode(MapMode(MapUnit::Twip, Point(0, 0), Fraction(1, 1), Fraction(-1, 1)));
        // At 96 dpi this is 15, so a box at y = 10 with height 80 is passed as -150 and -1200,
        // which the negative y scale turns back into the same pixels. The division is exact only
        // for a resolution that divides 1440.
        const int twipsPerPixel = 1440 / dev.getDPIX();
        ox = x * twipsPerPixel;
        oy = -y * twipsPerPixel;
        ow = w * twipsPerPixel;
        oh = -h * twipsPerPixel;
    };
}

// Checks the box in three zones: the one-pixel frame must be dark throughout, the outside must be
// untouched, and the inside only has to hold enough dark pixels for some text, without saying
// which.
void expectPlaceholder(const Drawn& d)
{
    // The last column and row belong to the box: 20 + 150 - 1 = 169 and 10 + 80 - 1 = 89.
    const int right = kBoxX + kBoxW - 1, bottom = kBoxY + kBoxH - 1;
    int inside = 0;
    for (int y = 0; y < kImageH; ++y)
        for (int x = 0; x < kImageW; ++x) {
            const bool onEdge = (x == kBoxX || x == right) && y >= kBoxY && y <= bottom;
            const bool onTopOrBottom = (y == kBoxY || y == bottom) && x >= kBoxX && x <= right;
            const bool within = x > kBoxX && x < right && y > kBoxY && y < bottom;
            if (onEdge || onTopOrBottom) {
                ASSERT_TRUE(d.at(x, y)) << "frame pixel missing at " << x << "," << y;
            } else if (within) {
                inside += d.at(x, y);
            } else {
                ASSERT_FALSE(d.at(x, y)) << "drawn outside the box at " << x << "," << y;
            }
        }
    EXPECT_GT(inside, 40) << "the name shows inside the frame";
}

TEST_F(OleportTest, PlaceholderIsAFrameWithTheNameInside)
{
    OleHandle named = fromBytes(testObject());
    OleHandle plain = fromBytes(randomBytes(500, 8));

    const Drawn pixels = drawObject(named, inPixels(kBoxX, kBoxY, kBoxW, kBoxH), "test_object.png");
    // Only this picture is checked in detail; the two variants that follow are compared with it
    // exactly.
    expectPlaceholder(pixels);
    // A negative height draws the same box.
    EXPECT_EQ(drawObject(named, inPixels(kBoxX, kBoxY + kBoxH, kBoxW, -kBoxH)), pixels);
    // The print view's twips with y and height negated: the same box again.
    EXPECT_EQ(drawObject(named, inTwipsUpwards(kBoxX, kBoxY, kBoxW, kBoxH), "test_object_twips.png"), pixels);

    // The box is the same as for the named object, so a difference between the two pictures can
    // only come from the text.
    const Drawn unnamed = drawObject(plain, inPixels(kBoxX, kBoxY, kBoxW, kBoxH), "ole_object.png");
    expectPlaceholder(unnamed);
    EXPECT_NE(unnamed, pixels) << "\"OLE object\" is not \"Test Object\"";
    // Whatever the show-objects flag, and for a zero size nothing at all.
    EXPECT_EQ(drawObject(plain, inPixels(kBoxX, kBoxY, 0, kBoxH)), drawObject(plain, inPixels(0, 0, 0, 0)));
}

// Damage may cost an object its name but not its bytes: write must return the damaged file
// unchanged, and the drawing must match that of plain random bytes.
TEST_F(OleportTest, DamagedCompoundFilesLoadAsOpaqueBytes)
{
    const Drawn plain = drawObject(fromBytes(randomBytes(500, 9)), inPixels(kBoxX, kBoxY, kBoxW, kBoxH));
    struct Damage { const char* name; std::function<void(CfbFile&)> apply; };
    // Offsets 44 to 76 lie in the header, where 48 holds the directory's first sector; in a
    // directory entry 64 is the name length and 120 the stream size. The size 4000 stays below the
    // 4096 cutoff, so the stream is still sought in the mini stream, where its chain has a single
    // 64-byte sector. Cutting the root's size to 64 leaves only mini sector 0 and loses the name
    // in sector 1.
    const Damage cases[] = {
        {"sector number beyond the file", [](CfbFile& f) { cfb_put32(f.bytes, 48, 0x00100000); }},
        {"FAT chain that loops", [](CfbFile& f) { cfb_put32(f.bytes, f.fatEntryOffset(f.dirStart), f.dirStart); }},
        {"stream size beyond its chain", [](CfbFile& f) { cfb_put32(f.bytes, f.entryOffset(2) + 120, 4000); }},
        {"directory name length of 200", [](CfbFile& f) { cfb_put16(f.bytes, f.entryOffset(2) + 64, 200); }},
        {"mini stream cut short", [](CfbFile& f) { cfb_put32(f.bytes, f.entryOffset(0) + 120, 64); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // "\002OlePres000" is entry 1 in mini sector 0, "\001CompObj" entry 2 in mini sector 1.
        CfbFile f = cfb_write({cfb_ole_pres(2540, 1270), cfb_comp_obj("Test Object")});
        c.apply(f);
        OleHandle h = fromBytes(f.bytes);
        int32_t length = 0;
        EXPECT_EQ(takeBlock(lib().write(h, &length)), f.bytes);
        EXPECT_EQ(length, static_cast<int32_t>(f.bytes.size()));
        EXPECT_EQ(drawObject(h, inPixels(kBoxX, kBoxY, kBoxW, kBoxH)), plain) << "drawn as \"OLE object\"";
    }
}

// ---- entries without object servers ----

TEST_F(OleportTest, VerbsAndInsertAnswerFalseAndTheMenuStaysAsItWas)
{
    OleHandle h = fromBytes(testObject());
    // Registered so that a refused verb or insert that still reported a change would be counted.
    lib().SetCallbacks(h, onChanged, onWindow);
    EXPECT_EQ(lib().activate(h, 0, "sheet.kws", "sheet"), 0);
    EXPECT_EQ(lib().activate(h, 98, "sheet.kws", "sheet"), 0);
    EXPECT_EQ(lib().primary(h, "sheet.kws", "sheet"), 0);
    EXPECT_EQ(lib().createFromInsert(h, nullptr, "sheet.kws", "sheet"), 0);
    EXPECT_EQ(lib().isLinked(h), 0);
    Menu menu;
    menu.insertItem(10, String("Cut"));
    menu.insertSeparator();
    menu.insertItem(11, String("Copy"));
    lib().addVerbMenu(h, &menu);
    lib().addVerbMenu(0, &menu);
    // Two items and the separator, as before the calls.
    EXPECT_EQ(menu.getItemCount(), 3);
    // A failed insert leaves the object's bytes alone.
    int32_t length = 0;
    EXPECT_EQ(takeBlock(lib().write(h, &length)), testObject());
    EXPECT_EQ(gChangedCalls, 0);
}

TEST_F(OleportTest, RenameReadsAtMost255Characters)
{
    // Buffers of exactly 256 bytes without a terminating zero: AddressSanitizer reports any read
    // past them.
    std::vector<char> name(256, 'n'), title(256, 't');
    // The object has no bytes, yet renaming must work on it, with null names as well.
    OleHandle h = create();
    lib().notifyOfRename(h, name.data(), title.data());
    lib().notifyOfRename(h, nullptr, nullptr);
    lib().notifyOfRename(h, "sheet.kws", "sheet");
}

// ---- the clipboard within one process ----

uint32_t le32(const std::vector<uint8_t>& b, std::size_t at)
{
    // The top byte is cast before the shift because a uint8_t promotes to int, where a value of
    // 0x80 or more would reach the sign bit. The caller makes sure that at + 3 is inside the
    // buffer.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST_F(OleportTest, CopyAndPasteMoveTheBytes)
{
    const std::vector<uint8_t> bytes = testObject();
    OleHandle source = fromBytes(bytes);
    // Clearing first means that the formats found below were put there by this copy.
    Clipboard::clear();
    ASSERT_EQ(lib().copy(source, nullptr), 1);
    // The names are written out here, so the test also holds the library to these exact format
    // names.
    const uint32_t embedded = Clipboard::registerFormat(String("Embedded Object"));
    const uint32_t descriptor = Clipboard::registerFormat(String("Object Descriptor"));
    EXPECT_TRUE(Clipboard::hasFormat(embedded));
    ASSERT_TRUE(Clipboard::hasFormat(descriptor));

    // The descriptor: its size, aspect 1, the extent, and the name in UTF-16 where it points.
    std::vector<uint8_t> about(Clipboard::getDataLength(descriptor));
    ASSERT_EQ(Clipboard::pasteData(descriptor, about.data(), about.size()), about.size());
    // Must come before the fixed fields are read; the highest of them, at 44, ends at byte 47.
    ASSERT_GE(about.size(), 52u);
    EXPECT_EQ(le32(about, 0), about.size());
    EXPECT_EQ(le32(about, 20), 1u);
    EXPECT_EQ(le32(about, 24), 2540u);
    EXPECT_EQ(le32(about, 28), 1270u);
    // Counted from the start of the descriptor, so it can be used directly as an index into about.
    const uint32_t at = le32(about, 44);
    std::string name;
    // Stops at a 16-bit zero or at the end of the data, and keeps only the low byte of a
    // character, which is enough for an ASCII name.
    for (std::size_t i = at; i + 1 < about.size() && (about[i] || about[i + 1]); i += 2) name.push_back(static_cast<char>(about[i]));
    EXPECT_EQ(name, "Test Object");

    OleHandle pasted = create();
    ASSERT_EQ(lib().createFromPaste(pasted, nullptr), 1);
    int32_t length = 0;
    EXPECT_EQ(takeBlock(lib().write(pasted, &length)), bytes);
    EXPECT_EQ(length, static_cast<int32_t>(bytes.size()));

    // Only text on the clipboard: nothing to paste, and the object keeps its bytes.
    Clipboard::clear();
    Clipboard::copyString(String("just text"));
    // A failed paste must not empty the target first, so the object pasted above still has its
    // bytes.
    EXPECT_EQ(lib().createFromPaste(pasted, nullptr), 0);
    EXPECT_EQ(takeBlock(lib().write(pasted, &length)), bytes);
    // An object without bytes has nothing to copy.
    EXPECT_EQ(lib().copy(create(), nullptr), 0);
}

}  // namespace

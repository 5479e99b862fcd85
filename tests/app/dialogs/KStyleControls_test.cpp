// The style dialogs' shared controls: what the style list box lists for each kind request, its
// select and selection rules, a box that outlives its style set, the "*" and "+" texts of the
// style field, the font-size list, the named colours and the tri-state conversions.
#include "app/dialogs/KStyleControls.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/program_resources.h"
#include "document/styles/StyleSet.h"
#include "platform/gui/Application.h"
#include "platform/gui/Resource.h"
#include "platform/gui/VirtualDevice.h"

namespace {

// Has to equal the number in the resource text of loadDialog(), where it is written out as a
// literal.
constexpr int kDialog = 8931;

void loadDialog() {
    // The resource is registered once per process, although each test's set-up calls this. The
    // flag is set only after success: a failed assertion returns from this function first, and the
    // next test tries again.
    static bool loaded = false;
    if (loaded) return;
    std::string error;
    ASSERT_TRUE(gui::loadResources("dialog 8931 \"Styles\" 200 120\n"
                                   "    ListBox 1 4 4 90 100 \"\"\n"
                                   "    ListBox 2 100 4 90 100 \"\"\n"
                                   "    MetricField 1 4 108 40 12 \"\"\n"
                                   "    FixedText 7 100 108 90 12 \"\"\n"
                                   "end\n",
                                   &error))
        << error;
    loaded = true;
}

// The box and the field both use id 1 because ids are counted per control class. The base class
// comes first in the construction order, so the dialog exists when its controls attach to it. The
// set may be null for tests that do not list styles.
class StyleDialog : public ModalDialog {
public:
    explicit StyleDialog(StyleSet* set) : ModalDialog(nullptr, ResId(kDialog)), box(this, ResId(1), set), field(this, ResId(1)) {}
    KStyleListBox box;
    KStyleField field;
};

// User styles on the default set: paragraphs "beta", "Alpha", an unnamed one (256-258),
// characters "zed", "Apple" (256, 257).
std::unique_ptr<StyleSet> userStyles() {
    auto set = std::make_unique<StyleSet>();
    const char* paras[] = {"beta", "Alpha", nullptr};
    for (int i = 0; i < 3; ++i) {
        auto s = std::make_unique<ParaStyle>();
        s->setName(paras[i]);
        // Paragraph and character styles are numbered separately, so 256 is "beta" in one kind and
        // "zed" in the other. An index identifies a style only together with its kind. The names
        // are added out of order, so a sorted list has to be the box's own work.
        set->addParaStyle(std::move(s), 256 + i);
    }
    const char* chars[] = {"zed", "Apple"};
    for (int i = 0; i < 2; ++i) {
        auto s = std::make_unique<CharStyle>();
        s->setName(chars[i]);
        set->addCharStyle(std::move(s), 256 + i);
    }
    return set;
}

std::vector<std::string> entries(const ListBox& box) {
    std::vector<std::string> out;
    for (uint16_t i = 0; i < box.getEntryCount(); ++i) out.push_back(box.getEntry(i).str());
    return out;
}

class KStyleControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application comes first, as the resources and the dialogs built from them belong to
        // the GUI layer.
        gui::ensureApplication();
        ASSERT_TRUE(loadProgramResources());   // the style images 901 and 902
        loadDialog();
    }
};

TEST_F(KStyleControlsTest, FillListsTheRequestedKinds) {
    auto plain = std::make_unique<StyleSet>();
    auto user = userStyles();
    {
        // No user styles: the user-style request lists nothing but the none entry.
        StyleDialog d(plain.get());
        d.box.fill(30, false);
        EXPECT_EQ(d.box.getEntryCount(), 0);
        d.box.fill(30, true);
        EXPECT_EQ(entries(d.box), std::vector<std::string>{"[ none ]"});
    }
    StyleDialog d(user.get());
    d.box.fill(30, false);
    EXPECT_EQ(entries(d.box), (std::vector<std::string>{"Alpha", "beta", "Apple", "zed"}))
        << "named user styles, paragraphs first, names in byte order";

    // Each request is 31 with one bit taken away, and the columns say which styles must then be
    // missing: 27 lacks 4 and lists no paragraphs, 23 lacks 8 and lists no characters, 29 lacks 2
    // and lists no user styles. The 30 used above lacks 1 and lists no built-in ones.
    struct Case {
        const char* name;
        unsigned flags;
        bool paragraphs, characters, builtIn, user;
    };
    const Case cases[] = {
        {"27 named characters", 27, false, true, true, true},
        {"23 named paragraphs", 23, true, false, true, true},
        {"31 every named style", 31, true, true, true, true},
        {"29 named built-in styles", 29, true, true, true, false},
    };
    for (const Case& c : cases) {
        d.box.fill(c.flags, false);
        const KStyleList& list = d.box.styleList();
        // The loop uses one index for the box and for its style list, so the two have to be
        // equally long before it starts.
        ASSERT_EQ(d.box.getEntryCount(), list.count()) << c.name;
        bool sawPara = false, sawChar = false, sawBuiltIn = false, sawUser = false, charSeen = false;
        std::string previous;
        for (int i = 0; i < list.count(); ++i) {
            const auto& e = list.entry(i);
            EXPECT_EQ(d.box.getEntry(uint16_t(i)).str(), e.name) << c.name;
            EXPECT_FALSE(d.box.getEntryImage(uint16_t(i)).isEmpty()) << c.name << ": " << e.name << " has no image";
            EXPECT_TRUE(e.flags & STYLE_NAMED) << c.name << ": " << e.name;
            const bool para = e.flags & STYLE_PARAGRAPH;
            if (para) {
                EXPECT_FALSE(charSeen) << c.name << ": paragraph " << e.name << " after a character style";
            } else if (!charSeen) {
                // The names are sorted within each kind, not across the list: "Apple" may follow
                // "beta" when the character styles begin. Clearing the previous name restarts the
                // comparison there.
                charSeen = true;
                previous.clear();
            }
            // Equal neighbours are allowed, so two styles with the same name do not break the
            // order.
            EXPECT_LE(previous, e.name) << c.name;
            previous = e.name;
            sawPara |= para;
            sawChar |= !para;
            sawBuiltIn |= (e.flags & STYLE_BUILTIN) != 0;
            sawUser |= (e.flags & STYLE_USER) != 0;
        }
        EXPECT_EQ(sawPara, c.paragraphs) << c.name;
        EXPECT_EQ(sawChar, c.characters) << c.name;
        EXPECT_EQ(sawBuiltIn, c.builtIn) << c.name;
        EXPECT_EQ(sawUser, c.user) << c.name;
    }
    // The two kinds show different images.
    d.box.fill(30, false);
    // In this list entry 0 is the paragraph "Alpha" and entry 2 the character style "Apple".
    EXPECT_FALSE(d.box.getEntryImage(0) == d.box.getEntryImage(2));
}

TEST_F(KStyleControlsTest, SelectAndSelection) {
    auto user = userStyles();
    StyleDialog d(user.get());
    // 99 is neither a flag set nor an index used here, so it shows whether selection() wrote to
    // its outputs.
    unsigned flags = 99;
    int index = 99;

    // Nothing selected: false, outputs untouched.
    d.box.fill(30, true);
    EXPECT_FALSE(d.box.selection(flags, index));
    EXPECT_EQ(flags, 99u);
    EXPECT_EQ(index, 99);

    // With the none entry: a style is found one further down; -1 selects "[ none ]".
    EXPECT_TRUE(d.box.select(STYLE_CHARACTER, 257, true));
    EXPECT_EQ(d.box.getSelectEntry().str(), "Apple");
    ASSERT_TRUE(d.box.selection(flags, index));
    EXPECT_EQ(index, 257);
    EXPECT_TRUE(flags & STYLE_CHARACTER);
    d.box.select(STYLE_PARAGRAPH, -1, false);
    EXPECT_EQ(d.box.getSelectEntryPos(), 0);
    ASSERT_TRUE(d.box.selection(flags, index));
    // The none entry reports 12, the two kind bits 4 and 8 together, with index -1. A caller can
    // tell it from a style by the index.
    EXPECT_EQ(flags, 12u);
    EXPECT_EQ(index, -1);

    // Without it: a missing style keeps the selection, or clears it when asked.
    d.box.fill(30, false);
    EXPECT_TRUE(d.box.select(STYLE_PARAGRAPH, 256, false));
    EXPECT_EQ(d.box.getSelectEntry().str(), "beta");
    // Index -1 can be selected only while the list has its none entry. In this list it counts as
    // missing, and the last argument false leaves "beta" selected.
    EXPECT_FALSE(d.box.select(STYLE_PARAGRAPH, -1, false));
    EXPECT_EQ(d.box.getSelectEntry().str(), "beta");
    EXPECT_FALSE(d.box.select(STYLE_CHARACTER, 256 + 50, true));
    EXPECT_EQ(d.box.getSelectEntryPos(), LISTBOX_ENTRY_NOTFOUND);
    // The kind mask must match: a paragraph index asked for as a character style is missing.
    EXPECT_FALSE(d.box.select(STYLE_CHARACTER, 257, false) && d.box.getSelectEntry().str() == "Alpha");
}

// A box that outlives its style set neither reads the freed set nor shows its names once the
// set is gone; a new set (even at the same address) is told apart by its serial number.
TEST_F(KStyleControlsTest, BoxOutlivesItsStyleSet) {
    auto first = userStyles();
    StyleDialog d(first.get());
    d.box.fill(30, false);
    ASSERT_EQ(d.box.getEntryCount(), 4);
    EXPECT_TRUE(d.box.showsStyleSet(first.get()));
    // Destroys the set while the box is still attached to it, which is the state the next fill has
    // to cope with.
    first.reset();
    d.box.fill(30, false);
    EXPECT_EQ(d.box.getEntryCount(), 0) << "a destroyed set lists nothing";

    auto second = std::make_unique<StyleSet>();
    // The new set may get the freed set's address, so comparing pointers would not be enough to
    // tell the two apart.
    EXPECT_FALSE(d.box.showsStyleSet(second.get()));
    d.box.setStyleSet(second.get());
    EXPECT_TRUE(d.box.showsStyleSet(second.get()));
    // A copy takes a serial number of its own. If it shared the original's, a box could not tell
    // the two sets apart.
    auto copy = std::make_unique<StyleSet>(*second);
    EXPECT_NE(copy->serial(), second->serial());
}

TEST_F(KStyleControlsTest, StyleFieldStarAndPlus) {
    StyleDialog d(nullptr);
    d.field.setUnit(FUNIT_POINT);
    // A value is set first, so the 0 read after "*" has to come from the undefined state and not
    // from an empty field.
    d.field.setValue(10);
    d.field.setText(String("*"));
    // Setting the text alone does not interpret it; reformat() turns "*" or a leading plus into
    // the field's state.
    d.field.reformat();
    EXPECT_TRUE(d.field.isUndefined());
    EXPECT_EQ(d.field.getValue(), 0);
    EXPECT_EQ(d.field.getText().str(), "*");

    d.field.setText(String("+12"));
    d.field.reformat();
    EXPECT_FALSE(d.field.isUndefined());
    EXPECT_TRUE(d.field.hasPlus());
    // rfind with position 0 tests the start of the text: the plus is shown with a blank after it.
    // The number is only searched for, which leaves room for the way the field formats it.
    EXPECT_EQ(d.field.getText().str().rfind("+ ", 0), 0u) << d.field.getText().str();
    EXPECT_NE(d.field.getText().str().find("12"), std::string::npos) << d.field.getText().str();

    // Leaving the undefined state by this call empties the field and does not bring back the
    // earlier "+12".
    d.field.setUndefined(false);
    EXPECT_EQ(d.field.getText().str(), "");
    d.field.setUndefined(true);
    EXPECT_EQ(d.field.getText().str(), "*");
}

// The preview takes the place of its resource control, draws the sample in the owner's font
// on white, centred, and leaves the window's own font as it was.
TEST_F(KStyleControlsTest, PreviewDrawsTheSampleCentred) {
    struct Owner : KStylePreviewSource {
        Font previewFont() const override { return Font(String("Arial"), Size(0, 10)); }
    } owner;
    StyleDialog d(nullptr);
    // A plain control made from the same resource supplies the position and size the preview has
    // to take over.
    FixedText place(&d, ResId(7));
    KStylePreview preview(&d, ResId(7), &owner);
    EXPECT_EQ(preview.getPosPixel(), place.getPosPixel());
    EXPECT_EQ(preview.getSizePixel(), place.getSizePixel());
    const Font before = preview.getFont();
    const Size size = preview.getOutputSizePixel();
    ASSERT_GT(size.width, 20);
    // Marking the window and updating it at once makes it paint now, before its font and pixels
    // are read.
    preview.invalidate();
    preview.update();
    EXPECT_EQ(preview.getFont().getName().str(), before.getName().str());
    // Ink only in the middle band: the corners stay white.
    const Color white(COL_WHITE);
    EXPECT_TRUE(preview.getPixel(Point(0, 0)) == white);
    EXPECT_TRUE(preview.getPixel(Point(size.width - 1, size.height - 1)) == white);
    // Looks for one pixel that is not white and stops there. Together with the white corners this
    // shows that something was drawn and that it does not fill the window.
    bool ink = false;
    for (long x = 0; x < size.width && !ink; ++x)
        for (long y = 0; y < size.height && !ink; ++y) ink = !(preview.getPixel(Point(x, y)) == white);
    EXPECT_TRUE(ink);
}

TEST(KStyleControls, FontSizeTexts) {
    using V = std::vector<std::string>;
    struct Case {
        const char* name;
        std::vector<Size> sizes;
        int num, den;
        bool star;
        V expected;
    };
    // A size of (0, 0) stands for a scalable font and brings in the standard sizes. Real sizes are
    // merged in order and without repeats, so 11 lands between 10 and 12 while a second 10 adds
    // nothing. The scale divides the heights: at 2/1, 20 gives 10, and 25 gives 12.5, which is
    // rounded to 13. The star comes first, even when there are no sizes.
    const Case cases[] = {
        {"scalable only, with star", {Size(0, 0)}, 1, 1, true, {"*", "8", "9", "10", "12", "14", "18", "24", "36", "48"}},
        {"scalable only, all (0, 0)", {Size(0, 0), Size(0, 0)}, 1, 1, false, {"8", "9", "10", "12", "14", "18", "24", "36", "48"}},
        {"scalable then 10, 10, 12", {Size(0, 0), Size(5, 10), Size(5, 10), Size(6, 12)}, 1, 1, false,
         {"8", "9", "10", "12", "14", "18", "24", "36", "48"}},
        {"scalable then 11", {Size(0, 0), Size(5, 11)}, 1, 1, false,
         {"8", "9", "10", "11", "12", "14", "18", "24", "36", "48"}},
        {"fixed sizes only", {Size(5, 10), Size(6, 12), Size(6, 12)}, 1, 1, false, {"10", "12"}},
        {"second scale 2/1 halves", {Size(5, 20), Size(6, 25)}, 2, 1, false, {"10", "13"}},
        {"nothing", {}, 1, 1, true, {"*"}},
    };
    for (const Case& c : cases) EXPECT_EQ(fontSizeTexts(c.sizes, c.num, c.den, c.star), c.expected) << c.name;
}

TEST_F(KStyleControlsTest, FillFontSizeListRestoresTheMapMode) {
    VirtualDevice device;
    // The device gets a map mode of its own before the call, so a mode that was changed and not
    // put back is noticed.
    const MapMode points(MapUnit::Point);
    device.setMapMode(points);
    StyleDialog d(nullptr);
    fillFontSizeList(&d.box, nullptr, device, 1, 1, "Times New Roman", true);
    EXPECT_EQ(device.getMapMode(), points);
    // More than one entry means that sizes were listed after the star.
    ASSERT_GT(d.box.getEntryCount(), 1);
    EXPECT_EQ(d.box.getEntry(0).str(), "*");
}

TEST(KStyleControls, NamedColours) {
    EXPECT_STREQ(colorName({128, 128, 128, 0}), "Dark Gray");
    EXPECT_STREQ(colorName({128, 128, 128, 3}), "Dark Gray") << "the name index plays no part";
    EXPECT_STREQ(colorName({255, 255, 255, 0}), "White");
    EXPECT_EQ(colorName({1, 2, 3, 0}), nullptr);
    // Each table row is followed both ways, from name to colour and back. The way back also
    // requires that no two rows share the same bytes, since the lookup could then return the other
    // name.
    for (const StyleColorRow& row : StyleColorTable) {
        const StyleDialogColor c = colorFromName(row.name);
        EXPECT_EQ(c.red, row.red) << row.name;
        EXPECT_EQ(c.green, row.green) << row.name;
        EXPECT_EQ(c.blue, row.blue) << row.name;
        EXPECT_EQ(c.nameIndex, 0);
        EXPECT_STREQ(colorName(c), row.name);
    }
    // The lookup is exact, including case, so "dark gray" is as unknown as "Purple". An empty or
    // null name is accepted as input, and each of these gives a colour with all fields 0.
    for (const char* unknown : {"Purple", "dark gray", "", static_cast<const char*>(nullptr)}) {
        const StyleDialogColor c = colorFromName(unknown);
        EXPECT_EQ(c.red + c.green + c.blue + c.nameIndex, 0) << (unknown ? unknown : "(null)");
    }
}

TEST(KStyleControls, TriStateConversions) {
    struct Case {
        int attribute, state;
    };
    // Attribute 0 undefined, 1 on, 2 off; box 0 unchecked, 1 checked, 2 don't know.
    for (const Case c : {Case{0, 2}, Case{1, 1}, Case{2, 0}}) {
        EXPECT_EQ(triStateOf(c.attribute), c.state) << c.attribute;
        EXPECT_EQ(attributeOf(c.state), c.attribute) << c.state;
    }
    // Numbers outside the three known ones fall back to the undecided state on either side: 2 for
    // the box and 0 for the attribute.
    EXPECT_EQ(triStateOf(7), 2);
    EXPECT_EQ(attributeOf(-1), 0);
}

}  // namespace

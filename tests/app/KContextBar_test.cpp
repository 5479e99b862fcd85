// The context bars and the floating palettes on a main frame of their own: the layout rule and
// the bars' control positions, images drawn at a bar's first showing onto the bar face, the
// commands the controls send (through a recording worksheet window), the text bar's buttons and
// style box, owners that leave, the spreadsheet bar's field as the active cell's input, and the
// palettes' items, clicks and spreadsheet mode; the text bar's font list filled at its first
// showing.
#include "app/KContextBar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/KDocWindow.h"
#include "app/KMainFrame.h"
#include "app/KPaletteWindow.h"
#include "app/KWindowFrameCalls.h"
#include "app/bar_images.h"
#include "app/dialogs/KStyleControls.h"
#include "app/program_resources.h"
#include "document/elements/sheet/KD_SpreadSheet.h"
#include "document/elements/text/TextElement.h"
#include "document/styles/StyleSet.h"
#include "platform/gui/Application.h"
#include "platform/gui/Resource.h"
#include "platform/gui/VirtualDevice.h"
#include "platform/gui/gui_test.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QWidget>

namespace {

// A worksheet window that records the commands the frame hands it.
class RecordingWindow : public KDocWindow {
public:
    RecordingWindow() : KDocWindow(nullptr) {}
    struct Sent {
        int id;
        std::string text;
        int theta = 0, phi = 0;
    };
    bool command(CommandId id, const CommandArgument& a) override {
        Sent s{itemOf(id), std::string(a.text)};
        if (a.angles) {
            s.theta = a.angles[0];
            s.phi = a.angles[1];
        }
        sent.push_back(s);
        return true;
    }
    std::vector<Sent> sent;
};

class BarsTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::ensureApplication();
        ASSERT_TRUE(loadProgramResources());
        frame = std::make_unique<KMainFrame>();
        window = std::make_unique<RecordingWindow>();
        KWindowFrameCalls::setActiveWindow(window.get());
    }
    void TearDown() override {
        KWindowFrameCalls::setActiveWindow(nullptr);
        window.reset();
        frame.reset();
    }
    template <class T>
    T& bar(int number) {
        auto* b = dynamic_cast<T*>(frame->contextBars().bar(number));
        EXPECT_NE(b, nullptr) << number;
        return *b;
    }
    std::unique_ptr<KMainFrame> frame;
    std::unique_ptr<RecordingWindow> window;
};

// Whether the image is its top-left pixel's colour alone (a blank face of the key colour).
bool isBlank(const Bitmap& b) {
    const Color key = b.getPixel(Point(0, 0));
    for (long y = 0; y < b.getSizePixel().height; ++y)
        for (long x = 0; x < b.getSizePixel().width; ++x)
            if (!(b.getPixel(Point(x, y)) == key)) return false;
    return true;
}

// ---- layout --------------------------------------------------------------------------------------

TEST(BarLayout, PlacesControlsByTheRule) {
    struct Case {
        const char* name;
        long blank;
        std::vector<BarLayoutItem> items;
        std::vector<Point> positions;
        long stretchStart;
        Size size;
    };
    const Case cases[] = {
        // Bar 0: style box, font box, size box, tool box; gap 8, tallest 24.
        {"text bar", 4, {{Size(90, 22)}, {Size(120, 22)}, {Size(40, 22)}, {Size(150, 24)}},
         {Point(8, 3), Point(106, 3), Point(234, 3), Point(282, 2)}, 282, Size(440, 28)},
        // Bar 2: bitmap and field touch, twice; then the tool box.
        {"3-D plot bar", 3, {{Size(20, 20), false}, {Size(50, 22)}, {Size(20, 20), false}, {Size(50, 22)}, {Size(200, 26)}},
         {Point(6, 4), Point(26, 3), Point(82, 4), Point(102, 3), Point(158, 1)}, 158, Size(364, 29)},
        {"empty bar", 4, {}, {}, 8, Size(8, 4)},
    };
    for (const Case& c : cases) {
        const BarLayout l = computeBarLayout(c.blank, c.items);
        EXPECT_EQ(l.positions, c.positions) << c.name;
        EXPECT_EQ(l.stretchStart, c.stretchStart) << c.name;
        EXPECT_EQ(l.size, c.size) << c.name;
    }
    // The style box: three quarters of the font box when wider, or narrower than a third.
    EXPECT_EQ(styleBoxWidth(200, 160), 120);
    EXPECT_EQ(styleBoxWidth(50, 160), 120);
    EXPECT_EQ(styleBoxWidth(100, 160), 100);
}

// The real bars 0 and 2 place their controls where the rule puts controls of their sizes.
TEST_F(BarsTest, BarsZeroAndTwoFollowTheRule) {
    auto& text = bar<KTextContextBar>(0);
    std::vector<BarLayoutItem> items = {{text.styleBox().getSizePixel()}, {text.fontBox().getSizePixel()},
                                        {text.sizeBox().getSizePixel()}, {text.tools().calcWindowSize()}};
    BarLayout l = computeBarLayout(text.blankWidth(), items);
    EXPECT_EQ(text.styleBox().getPosPixel(), l.positions[0]);
    EXPECT_EQ(text.fontBox().getPosPixel(), l.positions[1]);
    EXPECT_EQ(text.sizeBox().getPosPixel(), l.positions[2]);
    EXPECT_EQ(text.tools().getPosPixel(), l.positions[3]);
    EXPECT_EQ(text.stretchStart(), l.stretchStart);
    EXPECT_EQ(text.gap(), 2 * text.blankWidth());
    EXPECT_GT(text.blankWidth(), 0);

    auto& plot = bar<K3DPlotContextBar>(2);
    items = {{plot.thetaBitmap().getSizePixel(), false}, {plot.theta().getSizePixel()},
             {plot.phiBitmap().getSizePixel(), false}, {plot.phi().getSizePixel()}, {plot.tools().calcWindowSize()}};
    l = computeBarLayout(plot.blankWidth(), items);
    EXPECT_EQ(plot.thetaBitmap().getPosPixel(), l.positions[0]);
    EXPECT_EQ(plot.theta().getPosPixel(), l.positions[1]);
    EXPECT_EQ(plot.phiBitmap().getPosPixel(), l.positions[2]);
    EXPECT_EQ(plot.phi().getPosPixel(), l.positions[3]);
    EXPECT_EQ(plot.tools().getPosPixel(), l.positions[4]);
    // The stretching tool box reaches to a gap before the bar's right edge.
    plot.setBarWidth(900);
    EXPECT_EQ(plot.tools().getSizePixel().width, 900 - plot.stretchStart() - plot.gap());
}

// ---- bars built when first asked for ----------------------------------------------------------------

// Every bar's height told from its resources before it is built is the height building gives it.
TEST_F(BarsTest, ABarsHeightToldFromItsResourcesIsTheBuiltOnes) {
    for (int number = 0; number < KContextBar::kBarCount; ++number) {
        std::unique_ptr<KContextBar> b = makeContextBar(&frame->contextBars(), number);
        ASSERT_FALSE(b->built()) << number;
        const long told = b->resourceHeight();
        b->build();
        EXPECT_EQ(told, b->getSizePixel().height) << "bar " << number;
        EXPECT_GT(told, 0) << "bar " << number;
    }
}

namespace {

// The frame's bar whose window is or holds the widget, or -1.
int barHolding(KFrameContextBars& bars, const QWidget* w) {
    for (int i = 0; i < KContextBar::kBarCount; ++i) {
        auto* peer = static_cast<QWidget*>(bars.builtBar(i) ? bars.builtBar(i)->getNativeHandle() : nullptr);
        if (peer && peer->isAncestorOf(w)) return i;
    }
    return -1;
}

// The widgets Tab reaches in the frame, in the focus chain's order.
std::vector<QWidget*> tabOrder(KMainFrame& frame) {
    auto* top = static_cast<QWidget*>(frame.getNativeHandle())->window();
    std::vector<QWidget*> order;
    for (QWidget* w = top->nextInFocusChain(); w != top; w = w->nextInFocusChain())
        if ((w->focusPolicy() & Qt::TabFocus) && !w->focusProxy()) order.push_back(w);
    return order;
}

// Every widget's geometry in the window, in the order of the tree.
std::vector<QRect> geometries(Window& window) {
    std::vector<QRect> out;
    auto* peer = static_cast<QWidget*>(window.getNativeHandle());
    out.push_back(peer->geometry());
    for (QWidget* w : peer->findChildren<QWidget*>()) out.push_back(w->geometry());
    return out;
}

}  // namespace

// Bars built in any order after the frame was laid out and a field was made in it (as a
// worksheet window is) end up as bars built at once: the frame's client area stays, each bar
// has the geometry a new layout gives it, and the controls Tab reaches stand together in the
// bars' order, each bar's after its window (where a bar built at once has them), the frame's
// other widgets in their order.
TEST_F(BarsTest, BarsBuiltLateTakeTheGeometryAndTabPlaceOfBarsBuiltAtOnce) {
    struct Case {
        const char* name;
        std::vector<int> order;
    };
    const Case cases[] = {{"ascending", {0, 1, 2, 3, 4, 6, 7, 8}},
                          {"descending", {8, 7, 6, 4, 3, 2, 1, 0}},
                          {"mixed", {7, 0, 3, 6, 1, 8, 4, 2}}};
    for (const Case& c : cases) {
        frame.reset();
        frame = std::make_unique<KMainFrame>();
        frame->setPosSizePixel(Point(0, 0), Size(900, 600));
        frame->resize();
        KFrameContextBars& bars = frame->contextBars();
        for (int i = 0; i < KContextBar::kBarCount; ++i)
            EXPECT_EQ(bars.builtBar(i) != nullptr, i == kMathContextBar) << c.name << " bar " << i;
        Window late(frame.get(), 0);
        WindowControls lateControls(&late, ResId(2200));
        Edit lateField(&lateControls, ResId(2200));
        const Rectangle client = frame->getClientRect();
        const std::vector<QWidget*> before = tabOrder(*frame);

        for (int i : c.order) ASSERT_NE(bars.bar(i), nullptr) << c.name;
        std::vector<std::vector<QRect>> built;
        for (int i = 0; i < KContextBar::kBarCount; ++i) built.push_back(geometries(*bars.bar(i)));
        frame->resize();
        EXPECT_EQ(frame->getClientRect(), client) << c.name;
        for (int i = 0; i < KContextBar::kBarCount; ++i)
            EXPECT_EQ(geometries(*bars.bar(i)), built[static_cast<std::size_t>(i)]) << c.name << " bar " << i;

        const std::vector<QWidget*> after = tabOrder(*frame);
        std::vector<QWidget*> earlier;   // the widgets that were there before the bars were built
        std::vector<int> barsInOrder;    // the bar of each bar window and control, in Tab order
        std::size_t first = after.size(), last = 0;
        for (std::size_t k = 0; k < after.size(); ++k) {
            if (std::find(before.begin(), before.end(), after[k]) != before.end()) earlier.push_back(after[k]);
            const int b = barHolding(bars, after[k]);
            if (b < 0) continue;
            barsInOrder.push_back(b);
            first = std::min(first, k);
            last = k;
        }
        EXPECT_EQ(earlier, before) << c.name;
        EXPECT_GT(after.size(), before.size()) << c.name;
        EXPECT_TRUE(std::is_sorted(barsInOrder.begin(), barsInOrder.end())) << c.name;
        EXPECT_EQ(last - first + 1, barsInOrder.size()) << c.name << ": the bars' windows and controls stand together";
        EXPECT_EQ(std::set<int>(barsInOrder.begin(), barsInOrder.end()).size(), 9u) << c.name;
        EXPECT_NE(std::find(after.begin(), after.end(), lateField.widget()), after.end()) << c.name;
    }
}

// A bar that is current but not built (the frame no longer shows bars) keeps what it is asked
// meanwhile, the owner and whether its controls are enabled, and has them once built, as a bar
// built at once has them.
TEST_F(BarsTest, ABarBuiltLateHasTheOwnerAndEnablingAskedMeanwhile) {
    struct Case {
        const char* name;
        int number;
        bool builtFirst;
    };
    const Case cases[] = {{"text bar built at once", kTextContextBar, true},
                          {"text bar built late", kTextContextBar, false},
                          {"sheet bar built at once", kSpreadsheetContextBar, true},
                          {"sheet bar built late", kSpreadsheetContextBar, false}};
    for (const Case& c : cases) {
        frame.reset();
        frame = std::make_unique<KMainFrame>();
        KFrameContextBars& bars = frame->contextBars();
        if (c.builtFirst) bars.bar(c.number);
        bars.stopShowing();
        TextElement owner(0, "owner");
        bars.set(static_cast<ContextBar>(c.number), &owner);
        frame->menus().enableContextBar(false);
        EXPECT_EQ(bars.builtBar(c.number) != nullptr, c.builtFirst) << c.name;
        KContextBar* b = bars.bar(c.number);
        ASSERT_NE(b, nullptr) << c.name;
        EXPECT_EQ(b->owner(), &owner) << c.name;
        if (auto* text = dynamic_cast<KTextContextBar*>(b)) {
            EXPECT_FALSE(text->styleBox().isEnabled()) << c.name;
            EXPECT_FALSE(text->fontBox().isEnabled()) << c.name;
            EXPECT_FALSE(text->tools().isItemEnabled(text->tools().getItemId(0))) << c.name;
        } else {
            auto& sheet = dynamic_cast<KInputContextBar&>(*b);
            EXPECT_FALSE(sheet.isEnabled()) << c.name;
            EXPECT_FALSE(sheet.editField()->isEnabled()) << c.name;
        }
        frame->forgetContextBarOwner(&owner);
    }
}

TEST_F(BarsTest, ImagesArePreparedOnceAndLeaveNoTransparentPixel) {
    auto& plot = bar<K3DPlotContextBar>(2);
    EXPECT_EQ(plot.imagePreparations(), 0);
    frame->setContextBar(k3DPlotContextBar, nullptr);
    frame->setContextBar(kTextContextBar, nullptr);
    frame->setContextBar(k3DPlotContextBar, nullptr);
    EXPECT_EQ(plot.imagePreparations(), 1);

    // A drawn image: the key colour of its top-left pixel becomes the face everywhere.
    const Bitmap drawn = bar_images::drawnImage(bar_images::kFirstImage);
    ASSERT_FALSE(isBlank(drawn));
    ASSERT_FALSE(drawn.isEmpty());
    const Color key = drawn.getPixel(Point(0, 0));
    const Color face(COL_BUTTONFACE);
    const Bitmap on = bar_images::recolourImage(drawn);
    for (long y = 0; y < on.getSizePixel().height; ++y)
        for (long x = 0; x < on.getSizePixel().width; ++x) ASSERT_FALSE(on.getPixel(Point(x, y)) == key) << x << "," << y;

    // A made image: magenta key, black, grey, white and one other colour.
    VirtualDevice dev;
    dev.setOutputSizePixel(Size(5, 1), true);
    const Color magenta = Color::fromRGB8(255, 0, 255), other = Color::fromRGB8(10, 200, 30);
    const Color in[] = {magenta, Color::fromRGB8(0, 0, 0), Color::fromRGB8(128, 128, 128), Color::fromRGB8(255, 255, 255), other};
    for (int i = 0; i < 5; ++i) dev.drawPixel(Point(i, 0), in[i]);
    const Bitmap made = bar_images::recolourImage(dev.getBitmap(Point(0, 0), Size(5, 1)));
    const Color out[] = {face, Color(COL_BUTTONTEXT), Color(COL_SHADOW), Color(COL_HIGHLIGHT), other};
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(made.getPixel(Point(i, 0)) == out[i]) << i;

    // The tool box buttons of a shown bar carry recoloured faces: no key pixel left.
    const Bitmap button = plot.tools().getItemImage(14010);
    ASSERT_FALSE(button.isEmpty());
    const Color buttonKey = gui::findImage(bar_images::kFirstImage).getPixel(Point(0, 0));
    for (long x = 0; x < button.getSizePixel().width; ++x) EXPECT_FALSE(button.getPixel(Point(x, 0)) == buttonKey) << x;
}

// Once the frame's windows have gone for good (the program ends), a window that goes asks in
// vain for the default bar: it is neither drawn nor shown, and the shown bar stays.
TEST_F(BarsTest, NoOtherBarIsShownOnceTheWindowsHaveGone) {
    auto& text = bar<KTextContextBar>(kTextContextBar);
    frame->windows().releaseKernels();
    frame->setContextBar(kTextContextBar, nullptr);
    EXPECT_EQ(text.imagePreparations(), 0);
    EXPECT_FALSE(text.isVisible());
    EXPECT_EQ(bar<KMathInputBar>(kMathContextBar).imagePreparations(), 1);
}

// A context bar's images are measured when the bars are made but drawn when the bar is first
// shown: until then each button holds a blank face of its image's size; once shown, every face
// is its label drawn then, of the same size, on the bar face.  The math input bar is shown when
// the frame starts, so its faces are drawn from the start.  The text bar's labels may be
// measured only at its first showing (its tool box ends the bar): its blank faces are then of
// the least width, and the faces drawn may be wider but no higher, so that the bar keeps its
// height and its other controls their places.
TEST_F(BarsTest, AContextBarsImagesAreDrawnWhenItIsFirstShown) {
    struct Case {
        ContextBar number;
        int resource;
        bool shownAtStart;
        bool measuredWhenShown;
    };
    const Case cases[] = {{kTextContextBar, KTextContextBar::kToolBoxResource, false, true},
                          {k3DPlotContextBar, 2105, false, false},
                          {kSpreadsheetContextBar, 2301, false, false},
                          {kMathContextBar, 2201, true, false}};
    for (const Case& c : cases) {
        KContextBar* b = frame->contextBars().bar(c.number);
        const long barHeight = b->getSizePixel().height;
        // The text bar's controls before its tool box.
        std::vector<Point> places;
        if (auto* text = dynamic_cast<KTextContextBar*>(b))
            places = {text->styleBox().getPosPixel(), text->fontBox().getPosPixel(), text->sizeBox().getPosPixel()};
        ToolBox* box = nullptr;
        if (auto* text = dynamic_cast<KTextContextBar*>(b)) box = &text->tools();
        else if (auto* tools = dynamic_cast<KToolContextBar*>(b)) box = &tools->tools();
        else if (auto* input = dynamic_cast<KInputContextBar*>(b)) box = input->toolBox();
        ASSERT_NE(box, nullptr) << c.resource;
        const gui::ToolBoxDesc* desc = gui::findToolBox(c.resource);
        ASSERT_NE(desc, nullptr) << c.resource;
        std::vector<Size> sizes;
        for (const gui::ToolItemDesc& it : desc->items) {
            if (it.kind != gui::ToolItemDesc::Button || !it.image) continue;
            const Bitmap before = box->getItemImage(static_cast<uint16_t>(it.id));
            ASSERT_FALSE(before.isEmpty()) << c.resource << " item " << it.id;
            EXPECT_EQ(isBlank(before), !c.shownAtStart) << c.resource << " item " << it.id;
            sizes.push_back(before.getSizePixel());
        }
        ASSERT_FALSE(sizes.empty()) << c.resource;
        frame->setContextBar(c.number, nullptr);
        std::size_t next = 0;
        for (const gui::ToolItemDesc& it : desc->items) {
            if (it.kind != gui::ToolItemDesc::Button || !it.image) continue;
            const auto id = static_cast<uint16_t>(it.id);
            const Bitmap face = box->getItemImage(id), disabled = box->getItemImage2(id);
            EXPECT_EQ(disabled.getSizePixel(), face.getSizePixel()) << c.resource << " item " << it.id;
            if (c.measuredWhenShown) {
                EXPECT_EQ(face.getSizePixel().height, sizes[next].height) << c.resource << " item " << it.id;
                EXPECT_GE(face.getSizePixel().width, sizes[next].width) << c.resource << " item " << it.id;
            } else {
                EXPECT_EQ(face.getSizePixel(), sizes[next]) << c.resource << " item " << it.id;
            }
            ++next;
            EXPECT_FALSE(isBlank(face)) << c.resource << " item " << it.id;
            EXPECT_TRUE(face == bar_images::recolourImage(bar_images::drawnImage(it.image))) << c.resource << " item " << it.id;
            EXPECT_TRUE(disabled == bar_images::recolourImage(bar_images::drawnImage(it.image2))) << c.resource << " item " << it.id;
            EXPECT_FALSE(face == disabled) << c.resource << " item " << it.id;
        }
        EXPECT_EQ(b->getSizePixel().height, barHeight) << c.resource;
        if (auto* text = dynamic_cast<KTextContextBar*>(b)) {
            const std::vector<Point> now = {text->styleBox().getPosPixel(), text->fontBox().getPosPixel(),
                                            text->sizeBox().getPosPixel()};
            EXPECT_EQ(now, places);
        }
    }
}

// The text bar fills its font box when it is first shown: the bar and its controls keep their
// sizes and places, and the box ends as a box filled when the bar was made would be: the
// device's fonts in their order, the first one current, and the text given while the bar was
// hidden (or the resource's) kept.  The size box's list is the bar's own from the start.
TEST_F(BarsTest, TheTextBarsFontListIsTheEagerOneAtItsFirstShowing) {
    for (const char* given : {"", "Arial", "No Such Face"}) {
        SCOPED_TRACE(given);
        TearDown();
        SetUp();
        auto& text = bar<KTextContextBar>(kTextContextBar);
        ASSERT_EQ(text.imagePreparations(), 0);
        const long height = frame->contextBars().layOut(0, 900);
        const Size barSize = text.getSizePixel();
        const std::vector<Control*> controls = {&text.styleBox(), &text.fontBox(), &text.sizeBox()};
        std::vector<Rectangle> places;
        for (Control* c : controls) places.emplace_back(c->getPosPixel(), c->getSizePixel());
        const Point toolsPlace = text.tools().getPosPixel();
        std::vector<String> sizes;
        for (uint16_t i = 0; i < text.sizeBox().getEntryCount(); ++i) sizes.push_back(text.sizeBox().getEntry(i));
        if (*given) text.setFontName(given);

        // What the bar's font box held when it was filled as the bar was made: the same box
        // from the same resource, filled entry by entry, then given the text.
        WindowControls eagerControls(&text, ResId(2000));
        ComboBox eager(&eagerControls, ResId(2001));
        for (int i = 0; i < text.getDevFontCount(); ++i)
            if (text.getDevFont(i).kind != KTextContextBar::kExcludedFontKind) eager.insertEntry(text.getDevFont(i).name);
        if (*given) eager.setText(given);
        ASSERT_GT(eager.getEntryCount(), 1);

        frame->setContextBar(kTextContextBar, nullptr);
        ASSERT_EQ(text.imagePreparations(), 1);
        ComboBox& fonts = text.fontBox();
        ASSERT_EQ(fonts.getEntryCount(), eager.getEntryCount());
        for (uint16_t i = 0; i < eager.getEntryCount(); ++i) EXPECT_EQ(fonts.getEntry(i), eager.getEntry(i)) << i;
        EXPECT_EQ(fonts.getText(), eager.getText());
        EXPECT_EQ(static_cast<QComboBox*>(fonts.widget())->currentIndex(),
                  static_cast<QComboBox*>(eager.widget())->currentIndex());
        EXPECT_EQ(fonts.getSizePixel(), eager.getSizePixel());

        EXPECT_EQ(frame->contextBars().layOut(0, 900), height);
        EXPECT_EQ(text.getSizePixel(), barSize);
        for (std::size_t i = 0; i < controls.size(); ++i)
            EXPECT_EQ(Rectangle(controls[i]->getPosPixel(), controls[i]->getSizePixel()), places[i]) << i;
        EXPECT_EQ(text.tools().getPosPixel(), toolsPlace);
        std::vector<String> sizesNow;
        for (uint16_t i = 0; i < text.sizeBox().getEntryCount(); ++i) sizesNow.push_back(text.sizeBox().getEntry(i));
        EXPECT_EQ(sizesNow, sizes);

        // A second showing fills nothing twice.
        frame->setContextBar(kMathContextBar, nullptr);
        frame->setContextBar(kTextContextBar, nullptr);
        EXPECT_EQ(fonts.getEntryCount(), eager.getEntryCount());
    }
}

// ---- what the controls send ----------------------------------------------------------------------

TEST_F(BarsTest, AngleFieldsSendWrappedAngles) {
    auto& plot = bar<K3DPlotContextBar>(2);
    struct Case {
        int typed, sent;
    };
    for (const Case c : {Case{190, -170}, Case{-540, -180}, Case{45, 45}}) {
        window->sent.clear();
        auto* spin = static_cast<QSpinBox*>(plot.phi().widget());
        spin->setValue(c.typed);   // as typed: the field's modify handler runs
        ASSERT_FALSE(window->sent.empty()) << c.typed;
        EXPECT_EQ(window->sent.back().id, 21500);
        EXPECT_EQ(window->sent.back().phi, c.sent) << c.typed;
        EXPECT_EQ(plot.phi().getValue(), c.sent) << c.typed;
    }
}

// Keys typed into an angle field: the angle goes out once the number is finished (Return, or
// the field left), whole; the digits before it send nothing.
TEST_F(BarsTest, AngleFieldsSendTheFinishedNumber) {
    auto& plot = bar<K3DPlotContextBar>(2);
    plot.theta().setValue(5);
    plot.phi().setValue(7);
    auto type = [](QSpinBox* spin, const char* digits) {
        spin->selectAll();
        for (const char* d = digits; *d; ++d) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_0 + (*d - '0'), Qt::NoModifier, QString(QChar(*d)));
            QCoreApplication::sendEvent(spin, &press);
        }
    };
    auto returnKey = [](QSpinBox* spin) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QCoreApplication::sendEvent(spin, &press);
    };
    auto leave = [](QSpinBox* spin) {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(spin, &out);
    };
    struct Case {
        const char* name;
        NumericField& field;
        const char* digits;
        std::function<void(QSpinBox*)> finish;
        int theta, phi;   // sent and shown afterwards
    };
    const Case cases[] = {
        {"theta, Return", plot.theta(), "30", returnKey, 30, 7},
        {"phi, left", plot.phi(), "190", leave, 30, -170},
        {"theta, 3 digits, Return", plot.theta(), "120", returnKey, 120, -170},
    };
    for (const Case& c : cases) {
        window->sent.clear();
        auto* spin = static_cast<QSpinBox*>(c.field.widget());
        type(spin, c.digits);
        EXPECT_TRUE(window->sent.empty()) << c.name << ": sent while typing";
        c.finish(spin);
        ASSERT_EQ(window->sent.size(), 1u) << c.name;
        EXPECT_EQ(window->sent[0].id, 21500) << c.name;
        EXPECT_EQ(window->sent[0].theta, c.theta) << c.name;
        EXPECT_EQ(window->sent[0].phi, c.phi) << c.name;
        EXPECT_EQ(plot.theta().getValue(), c.theta) << c.name;
        EXPECT_EQ(plot.phi().getValue(), c.phi) << c.name;
    }
    // Return on a field whose value did not change sends nothing again.
    window->sent.clear();
    returnKey(static_cast<QSpinBox*>(plot.theta().widget()));
    EXPECT_TRUE(window->sent.empty());
}

TEST_F(BarsTest, FieldKeysRunTheirCommands) {
    struct Case {
        const char* name;
        int bar;
        uint16_t key;
        int command;
    };
    const Case cases[] = {
        {"Return in bar 5", 5, KEY_RETURN, 1554},
        {"Return in bar 7", 7, KEY_RETURN, 3151},
        {"Return in bar 6", 6, KEY_RETURN, 4006},
        {"Escape in bar 6", 6, KEY_ESCAPE, 4007},
    };
    for (const Case& c : cases) {
        window->sent.clear();
        auto& input = bar<KInputContextBar>(c.bar);
        EXPECT_TRUE(input.editField()->handleKey(KeyEvent(0, c.key))) << c.name;
        ASSERT_EQ(window->sent.size(), 1u) << c.name;
        EXPECT_EQ(window->sent[0].id, c.command) << c.name;
    }
    // Other keys go to the field.
    EXPECT_FALSE(bar<KInputContextBar>(5).editField()->handleKey(KeyEvent('a', KEY_A)));
    EXPECT_FALSE(bar<KInputContextBar>(7).editField()->handleKey(KeyEvent(0, KEY_TAB)));
}

TEST_F(BarsTest, ButtonsRunTheirIdsAndStylesTheirCommands) {
    // A bar button below 4051 runs its own id without a text.
    window->sent.clear();
    bar<KTextContextBar>(0).tools().click(1252);
    ASSERT_EQ(window->sent.size(), 1u);
    EXPECT_EQ(window->sent[0].id, 1252);
    EXPECT_EQ(window->sent[0].text, "");

    // A chosen style: 2510 for a paragraph style, 2511 for a character style, with its name.
    StyleSet set;
    auto para = std::make_unique<ParaStyle>();
    para->setName("Mine");
    const int paraIndex = set.addParaStyle(std::move(para), 256);
    auto character = std::make_unique<CharStyle>();
    character->setName("Loud");
    const int charIndex = set.addCharStyle(std::move(character), 256);
    auto& text = bar<KTextContextBar>(0);
    text.refreshStyleBox(&set);
    auto* list = static_cast<QListWidget*>(text.styleBox().widget());
    struct Case {
        unsigned kind;
        int index, command;
        const char* name;
    };
    for (const Case c : {Case{STYLE_PARAGRAPH, paraIndex, 2510, "Mine"}, Case{STYLE_CHARACTER, charIndex, 2511, "Loud"}}) {
        window->sent.clear();
        const int position = text.styleBox().styleList().find(c.kind, c.index);
        ASSERT_GE(position, 0) << c.name;
        list->setCurrentRow(position);   // as the user picks it
        ASSERT_EQ(window->sent.size(), 1u) << c.name;
        EXPECT_EQ(window->sent[0].id, c.command) << c.name;
        EXPECT_EQ(window->sent[0].text, c.name);
    }
}

TEST_F(BarsTest, TextBarFollowsTheStyles) {
    StyleSet set;
    auto para = std::make_unique<ParaStyle>();
    para->setName("Centred");
    para->justification = ParaStyle::JUSTIFY_CENTRE;
    const int paraIndex = set.addParaStyle(std::move(para), 256);
    auto character = std::make_unique<CharStyle>();
    character->setName("Strong");
    character->bold = 1;
    const int charIndex = set.addCharStyle(std::move(character), 256);
    frame->setContextBar(kTextContextBar, nullptr);
    frame->menus().rules().updateTextBar(&set, set.paraStyle(paraIndex), set.charStyle(charIndex));
    auto& text = bar<KTextContextBar>(0);
    EXPECT_TRUE(text.tools().isItemChecked(1252));
    EXPECT_FALSE(text.tools().isItemChecked(1251));
    EXPECT_TRUE(text.tools().isItemChecked(1260));
    EXPECT_FALSE(text.tools().isItemChecked(1258));
    EXPECT_EQ(text.styleBox().getSelectEntry().str(), "Strong");
    // Only the paragraph style known: it is selected.
    frame->contextBars().showStyles(&set, paraIndex, -1);
    EXPECT_EQ(text.styleBox().getSelectEntry().str(), "Centred");
    EXPECT_FALSE(text.tools().isItemChecked(1252));
}

// Letters typed in the style box show the first style whose name begins with them; Return
// applies the style shown (an exact name first), or names the text no style begins with.
TEST_F(BarsTest, ReturnInTheStyleBoxAppliesTheStyleShown) {
    StyleSet set;
    for (const char* name : {"Heading 1", "Heading 2", "Normal"}) {
        auto para = std::make_unique<ParaStyle>();
        para->setName(name);
        set.addParaStyle(std::move(para), 256);
    }
    auto& text = bar<KTextContextBar>(0);
    text.refreshStyleBox(&set);
    QWidget* box = text.styleBox().widget();
    auto key = [box](int code, const QString& typed) {
        QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, typed);
        QCoreApplication::sendEvent(box, &press);
    };
    struct Case {
        const char* typed;
        const char* shown;    // the entry the box shows before Return
        const char* applied;  // the style Return applies, or null
    };
    const Case cases[] = {
        {"H", "Heading 1", "Heading 1"},
        {"heading 2", "Heading 2", "Heading 2"},
        {"no", "Normal", "Normal"},
        {"Heading 1", "Heading 1", "Heading 1"},
    };
    for (const Case& c : cases) {
        window->sent.clear();
        for (const char* p = c.typed; *p; ++p) {
            const QString letter = QString(QChar(*p));
            key(letter.toUpper().at(0).unicode(), letter);   // Qt's key codes of letters, digits and space
        }
        EXPECT_EQ(text.styleBox().getSelectEntry().str(), c.shown) << c.typed;
        EXPECT_TRUE(window->sent.empty()) << c.typed << ": typing applies nothing";
        key(Qt::Key_Return, QStringLiteral("\r"));
        ASSERT_EQ(window->sent.size(), 1u) << c.typed;
        EXPECT_EQ(window->sent[0].id, 2510) << c.typed;
        EXPECT_EQ(window->sent[0].text, c.applied) << c.typed;
    }
    // Letters that begin no style's name: Return applies nothing.
    window->sent.clear();
    key(Qt::Key_Z, QStringLiteral("z"));
    key(Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_TRUE(window->sent.empty());
}

// The style box of the text bar outlives the style sets it shows: renamed and deleted styles,
// a set that goes with its document and another set (perhaps at the same address) are shown
// as they are, and the freed set is never read.
TEST_F(BarsTest, StyleBoxFollowsStyleSetsThatChangeAndGo) {
    auto& text = bar<KTextContextBar>(0);
    auto names = [&] {
        std::vector<std::string> out;
        for (uint16_t i = 0; i < text.styleBox().getEntryCount(); ++i) out.push_back(text.styleBox().getEntry(i).str());
        return out;
    };
    auto contains = [&](const std::string& name) {
        for (const std::string& n : names())
            if (n == name) return true;
        return false;
    };
    auto first = std::make_unique<StyleSet>();
    auto style = std::make_unique<ParaStyle>();
    style->setName("First Only");
    const int index = first->addParaStyle(std::move(style), 256);
    frame->contextBars().showStyles(first.get(), index, -1);
    EXPECT_TRUE(contains("First Only"));
    first->paraStyle(index)->setName("Renamed");
    frame->contextBars().showStyles(first.get(), 0, -1);
    EXPECT_TRUE(contains("Renamed"));
    EXPECT_FALSE(contains("First Only"));
    first->removeParaStyle(index);
    frame->contextBars().showStyles(first.get(), 0, -1);
    EXPECT_FALSE(contains("Renamed"));

    // The set goes with its document; the box repaints and another document's set comes.
    first.reset();
    text.styleBox().fill(KTextContextBar::kStyleKinds, false);
    EXPECT_TRUE(names().empty());
    auto second = std::make_unique<StyleSet>();
    auto own = std::make_unique<ParaStyle>();
    own->setName("Second Only");
    second->addParaStyle(std::move(own), 256);
    frame->contextBars().showStyles(second.get(), 0, -1);
    EXPECT_TRUE(contains("Second Only"));
    EXPECT_FALSE(contains("Renamed"));
    text.invalidate();
    text.update();
}

// A bar whose owner left its views tells it nothing.
TEST_F(BarsTest, OwnersThatLeaveAreForgotten) {
    TextElement owner(0, "owner");
    frame->setContextBar(kExprEditContextBar, &owner);
    EXPECT_EQ(frame->contextBars().bar(6)->owner(), &owner);
    frame->forgetContextBarOwner(&owner);
    EXPECT_EQ(frame->contextBars().bar(6)->owner(), nullptr);
    EXPECT_EQ(frame->contextBars().owner(6), nullptr);
    frame->setContextBar(kMathContextBar, &owner);
    frame->forgetContextBarOwner(&owner);
    EXPECT_EQ(frame->contextBars().inputBar().owner, nullptr);
    // An edit of the field and a lost focus reach nobody.
    auto& input = bar<KInputContextBar>(5);
    static_cast<QLineEdit*>(input.editField()->widget())->setText("x+1;");
    EXPECT_EQ(frame->contextBars().inputBar().fieldText, "x+1;");
}

// What the user types into the spreadsheet bar's field is the owner sheet's active cell's input,
// marked changed; a text the program shows there is not.
TEST_F(BarsTest, TheSpreadsheetBarsFieldEditsTheActiveCell) {
    KD_SpreadSheet sheet;
    sheet.standIn().setState({2, 3, false, {}});
    frame->setContextBar(kSpreadsheetContextBar, &sheet);
    auto& input = bar<KInputContextBar>(7);
    static_cast<QLineEdit*>(input.editField()->widget())->setText("~A1+1;");
    SheetCell* c = sheet.model().cell(2, 3);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->inputText(), "~A1+1;");
    EXPECT_TRUE(c->testFlags(SheetCell::kChanged));
    sheet.standIn().setState({4, 4, false, {}});
    input.showFieldText("7;");
    EXPECT_EQ(input.editField()->getText().str(), "7;");
    EXPECT_EQ(sheet.model().cell(4, 4), nullptr) << "the program's text made a cell";
    EXPECT_EQ(c->inputText(), "~A1+1;");
    frame->forgetContextBarOwner(static_cast<Element*>(&sheet));
}

TEST_F(BarsTest, EnablingAndFieldFocus) {
    frame->setContextBar(kMathContextBar, nullptr);
    frame->menus().enableContextBar(false);
    auto& input = bar<KMathInputBar>(5);
    EXPECT_FALSE(input.isEnabled());
    EXPECT_FALSE(input.editField()->isEnabled());
    EXPECT_FALSE(input.toolBox()->isItemEnabled(1553));
    frame->menus().enableContextBar(true);
    EXPECT_TRUE(input.toolBox()->isItemEnabled(1553));

    frame->show();
    EXPECT_FALSE(frame->contextBars().fieldHasFocus());
    input.setEditCaret(0);
    for (int i = 0; i < 50 && !frame->contextBars().fieldHasFocus(); ++i) QCoreApplication::processEvents();
    EXPECT_TRUE(frame->contextBars().fieldHasFocus());
    EXPECT_EQ(frame->contextBars().focusedField(), input.editField());
}

// ---- palettes ------------------------------------------------------------------------------------

struct PaletteItem {
    int id;
    const char* text;
    const char* help;
};

// A palette's buttons carry faces recoloured onto the bar face once it is shown: the top-left
// pixel of every image (the key colour it was drawn on) is the face.
TEST_F(BarsTest, AShownPalettesImagesAreOnTheBarFace) {
    for (int resource : {KPaletteWindow::kSymbolPalette, KPaletteWindow::kExpressionPalette, KPaletteWindow::kMatrixPalette}) {
        KPaletteWindow palette(frame.get(), resource, resource, true);
        frame->bars().adoptToolBox(palette.tools());
        palette.showPalette(true);
        EXPECT_TRUE(palette.isVisible()) << resource;
        int checked = 0;
        for (uint16_t pos = 0; pos < palette.tools().getItemCount(); ++pos) {
            if (palette.tools().getItemType(pos) != TOOLBOXITEM_BUTTON) continue;
            const uint16_t id = palette.tools().getItemId(pos);
            for (const Bitmap& image : {palette.tools().getItemImage(id), palette.tools().getItemImage2(id)}) {
                if (image.isEmpty()) continue;
                EXPECT_TRUE(image.getPixel(Point(0, 0)) == Color(COL_BUTTONFACE)) << resource << " item " << id;
                ++checked;
            }
        }
        EXPECT_GT(checked, 10) << resource;
        palette.showPalette(false);
        EXPECT_FALSE(palette.isVisible()) << resource;
    }
}

// A palette's images are measured when it is made but drawn when it is first shown: until then
// each button holds a blank face (the key colour alone) of its image's size; once shown, every
// face is the label drawn then, of the same size; a palette made later starts blank too.  The palettes'
// image ids are theirs alone (the context bars' come before kFirstPaletteImage).
TEST_F(BarsTest, APalettesImagesAreDrawnWhenItIsFirstShown) {
    for (int resource : {KPaletteWindow::kSymbolPalette, KPaletteWindow::kExpressionPalette, KPaletteWindow::kMatrixPalette}) {
        const gui::FloatingDesc* desc = gui::findFloating(resource);
        ASSERT_NE(desc, nullptr) << resource;
        KPaletteWindow palette(frame.get(), resource, resource, true);
        frame->bars().adoptToolBox(palette.tools());
        ToolBox& box = palette.tools();
        std::vector<Size> sizes;
        int images = 0;
        for (const gui::ToolItemDesc& it : desc->tools.items) {
            if (it.kind != gui::ToolItemDesc::Button || !it.image) continue;
            ++images;
            EXPECT_GE(it.image, bar_images::kFirstPaletteImage) << it.id;
            EXPECT_EQ(it.image2, it.image + 1) << it.id;
            const Bitmap hidden = box.getItemImage(static_cast<uint16_t>(it.id));
            ASSERT_FALSE(hidden.isEmpty()) << it.id;
            EXPECT_TRUE(isBlank(hidden)) << resource << " item " << it.id;
            sizes.push_back(hidden.getSizePixel());
        }
        EXPECT_GT(images, 5) << resource;
        palette.showPalette(true);
        std::size_t next = 0;
        for (const gui::ToolItemDesc& it : desc->tools.items) {
            if (it.kind != gui::ToolItemDesc::Button || !it.image) continue;
            const auto id = static_cast<uint16_t>(it.id);
            const Bitmap face = box.getItemImage(id), disabled = box.getItemImage2(id);
            EXPECT_EQ(face.getSizePixel(), sizes[next]) << it.id;
            EXPECT_EQ(disabled.getSizePixel(), sizes[next]) << it.id;
            ++next;
            EXPECT_FALSE(isBlank(face)) << resource << " item " << it.id;
            EXPECT_FALSE(isBlank(disabled)) << resource << " item " << it.id;
            EXPECT_TRUE(face == bar_images::recolourImage(bar_images::drawnImage(it.image))) << it.id;
            EXPECT_TRUE(disabled == bar_images::recolourImage(bar_images::drawnImage(it.image2))) << it.id;
            EXPECT_FALSE(face == disabled) << it.id;
        }
    }
    // The context bars' tool boxes name only the images before the palettes'.
    for (int resource : {2003, 2104, 2105, 2106, 2107, 2201, 2301, 2401}) {
        const gui::ToolBoxDesc* desc = gui::findToolBox(resource);
        ASSERT_NE(desc, nullptr) << resource;
        for (const gui::ToolItemDesc& it : desc->items) {
            if (!it.image) continue;
            EXPECT_LT(std::max(it.image, it.image2), bar_images::kFirstPaletteImage) << resource;
        }
    }
}

TEST_F(BarsTest, PaletteItemsAreThoseOfTheirTables) {
    KPaletteWindow symbol(frame.get(), 1001, 1001, true);
    frame->bars().adoptToolBox(symbol.tools());
    KPaletteWindow expression(frame.get(), 1000, 1000, true);
    frame->bars().adoptToolBox(expression.tools());
    KPaletteWindow matrix(frame.get(), 1002, 1002, true);
    frame->bars().adoptToolBox(matrix.tools());
    EXPECT_EQ(symbol.getText().str(), "Symbol");
    EXPECT_EQ(expression.getText().str(), "Expression");
    EXPECT_EQ(matrix.getText().str(), "Matrix");
    const PaletteItem samples[] = {
        {4101, "matrix([[%s]])", "Create a 1 by 1 matrix"},
        {4106, "matrix([[%s, %c], [%?, %?]])", "Create a 2 by 2 matrix"},
        {4109, "matrix([[%s], [%c], [%?]])", "Create a 3 by 1 matrix"},
        {4116, "matrix([[%s, %c, %?, %?], [%?, %?, %?, %?], [%?, %?, %?, %?], [%?, %?, %?, %?]])", "Create a 4 by 4 matrix"},
    };
    for (const PaletteItem& s : samples) {
        EXPECT_EQ(matrix.tools().getItemText(uint16_t(s.id)).str(), s.text) << s.id;
        EXPECT_EQ(matrix.tools().getHelpText(uint16_t(s.id)).str(), s.help) << s.id;
    }
    const PaletteItem symbols[] = {
        {4181, "Pi", "Insert a lowercase pi"}, {4201, "Pi", "Insert pi"}, {4152, "alpha", "Insert a lowercase alpha"},
        {4198, "ZETA", "Insert a capital zeta"}, {4156, "CHI", "Insert a capital chi"}, {4182, "PI", "Insert a capital pi"},
        {4200, "exp(1)", "Insert e=exp(1)"}, {4058, "infinity", "Insert infinity"}, {4199, "I", "Insert i, such that i^2=-1"},
    };
    for (const PaletteItem& s : symbols) {
        EXPECT_EQ(symbol.tools().getItemText(uint16_t(s.id)).str(), s.text) << s.id;
        EXPECT_EQ(symbol.tools().getHelpText(uint16_t(s.id)).str(), s.help) << s.id;
    }
    const PaletteItem templates[] = {
        {4059, "int(%s, %c)", "Indefinite integral"}, {4052, "int(%s, %c=%?..%?)", "Definite integral"},
        {4068, "%s:=%c", "Assign a value"}, {4079, "log[10](%s)", "Base 10 logarithm"}, {4072, "tan(%s)", "Tangent"},
    };
    for (const PaletteItem& s : templates) {
        EXPECT_EQ(expression.tools().getItemText(uint16_t(s.id)).str(), s.text) << s.id;
        EXPECT_EQ(expression.tools().getHelpText(uint16_t(s.id)).str(), s.help) << s.id;
    }
    // Counts of buttons: 52 symbols, 24 templates, 16 matrices; 4181 and 4201 share images.
    auto buttons = [](ToolBox& t) {
        int n = 0;
        for (uint16_t p = 0; p < t.getItemCount(); ++p) n += t.getItemType(p) == TOOLBOXITEM_BUTTON;
        return n;
    };
    EXPECT_EQ(buttons(symbol.tools()), 52);
    EXPECT_EQ(buttons(expression.tools()), 24);
    EXPECT_EQ(buttons(matrix.tools()), 16);
    EXPECT_TRUE(symbol.tools().getItemImage(4181) == symbol.tools().getItemImage(4201));
    // The window is as large as its tool box.
    EXPECT_EQ(symbol.getSizePixel(), symbol.tools().calcWindowSize());
}

TEST_F(BarsTest, PaletteClicksInsertTheirTexts) {
    KPaletteWindow symbol(frame.get(), 1001, 1001, true);
    frame->bars().adoptToolBox(symbol.tools());
    window->sent.clear();
    symbol.tools().click(4181);
    symbol.tools().click(4201);
    ASSERT_EQ(window->sent.size(), 2u);
    for (const auto& s : window->sent) {
        EXPECT_EQ(s.id, 4014);
        EXPECT_EQ(s.text, "Pi");
    }
    EXPECT_EQ(window->sent[0].text, window->sent[1].text);
}

TEST_F(BarsTest, SpreadsheetModeDisablesEveryPaletteButton) {
    KPaletteWindow matrix(frame.get(), 1002, 1002, true);
    frame->bars().adoptToolBox(matrix.tools());
    matrix.toolWindowSheetOn();
    for (int id = 4101; id <= 4116; ++id) EXPECT_FALSE(matrix.tools().isItemEnabled(uint16_t(id))) << id;
    matrix.toolWindowSheetOff();
    for (int id = 4101; id <= 4116; ++id) EXPECT_TRUE(matrix.tools().isItemEnabled(uint16_t(id))) << id;
}

}  // namespace

// Print, Print Preview and the printer set-up of the worksheet window.  The window's side runs
// against a recording print view (what it was built with, the mode and owner it was given, the
// caret's state while it ran); the print view itself prints onto a printer that records each
// page as a picture, so that the pages' texts can be read back.  A plot window prints its plot
// document the same way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/KDocFrame.h"
#include "app/KAppOptionsHost.h"
#include "app/KPlotWindow.h"
#include "app/PrintView.h"
#include "document/elements/plot/GLPlotRegion.h"
#include "document/elements/plot/SmartPlotRegion.h"
#include "tests/app/gl_plot_regions.h"
#include "tests/app/print_view_hooks.h"
#include "options/KOptions.h"
#include "document/tree/DocumentHost.h"
#include "document/views/PageList.h"
#include "platform/gui/Picture.h"
#include "platform/gui/Printer.h"
#include "platform/gui/base/Config.h"
#include "tests/app/worksheet_window_fixture.h"

namespace {

using worksheet_window_test::WorksheetWindowFixture;

// What the recording print view saw.
struct PrintRecord {
    int built = 0;
    bool preview = false;
    int mode = -1;
    Window* owner = nullptr;
    bool marksClearedBefore = false;
    bool caretBusyWhileRunning = false;
    int ranPrint = 0, ranPreview = 0;
};
PrintRecord gRecord;

// Records the run and takes a printer font, as a real run does, so that the test can see it
// dropped afterwards.
class RecordingPrintView : public PrintView {
public:
    using PrintView::PrintView;
    void printPages(int mode, Window* owner) override {
        ++gRecord.ranPrint;
        gRecord.mode = mode;
        gRecord.owner = owner;
        takeAFont();
    }
    void previewPages() override {
        ++gRecord.ranPreview;
        ViewCaret* caret = window() && window()->view() ? window()->view()->viewCaret() : nullptr;
        gRecord.caretBusyWhileRunning = caret && caret->busy;
        takeAFont();
    }

private:
    void takeAFont() {
        setOutputDevice(printer());
        selectStyle(StyleKey{-1, 0, -1}, false);
    }
};

// The maker of recording views a test's host answers.
struct RecordingViews final : PrintViewMaker {
    std::unique_ptr<PrintView> makePrintView(WorksheetDocument* document, KPrintWindow* window, bool preview) override {
        ++gRecord.built;
        gRecord.preview = preview;
        Element* root = document ? document->root() : nullptr;
        gRecord.marksClearedBefore = root && root->mark == 0;
        return std::make_unique<RecordingPrintView>(document, window, preview);
    }
};
RecordingViews gRecordingViews;

// The texts a recorded page draws, in order.
std::vector<std::string> textsOf(const Picture& page) {
    std::vector<std::string> out;
    for (const PictureAction& a : page.actions())
        if (a.type == PA_TEXT || a.type == PA_TEXTARRAY)
            out.push_back(a.text.str().substr(static_cast<std::size_t>(a.textIndex)));
    return out;
}
bool pageShows(const Picture& page, const std::string& text) {
    for (const std::string& t : textsOf(page))
        if (t.find(text) != std::string::npos) return true;
    return false;
}

gui::test::Step choosePrinter(int first, int last) {
    gui::test::Step step;
    step.kind = gui::test::Step::ChoosePrinter;
    step.text = Printer::kPdfName;
    step.copies = 1;
    step.firstPage = first;
    step.lastPage = last;
    return step;
}

class PrintTest : public WorksheetWindowFixture {
protected:
    void SetUp() override {
        WorksheetWindowFixture::SetUp();
        printer_ = std::make_unique<Printer>(String(Printer::kPdfName));
        printer_->setRecordPages(true);
        host_.givenPrinter = printer_.get();
        gRecord = PrintRecord{};
        // Message boxes are recorded (the fixture's hooks ask no questions here).
        MessageGuiHooks hooks;
        hooks.errorBox = [](void*, int, const char* text) { gui::test::recordMessage(text ? text : ""); };
        hooks.isRunning = [] { return true; };
        messages_set_gui_hooks(hooks);
    }
    void TearDown() override {
        host_.givenPrintViews = nullptr;
        host_.givenPrinter = nullptr;
        WorksheetWindowFixture::TearDown();
        printer_.reset();
    }
    int printerFonts() const {
        int n = 0;
        for (const FontEntry* e : fonts_.entries()) n += e->deviceKey() == 4;
        return n;
    }
    // A worksheet long enough for several pages.
    static std::unique_ptr<WorksheetDocument> longWorksheet(int groups) {
        std::vector<std::string> texts;
        for (int i = 0; i < groups; ++i) texts.push_back("line" + std::to_string(i) + ":=" + std::to_string(i));
        std::vector<const char*> pointers;
        for (const std::string& t : texts) pointers.push_back(t.c_str());
        return worksheetOf(pointers, "long.kws");
    }

    // A plot window of its own frame over a GL plot region of the plot text (its region
    // borrowed: the window owns it); closeFrame ends both.
    struct GLPlotInFrame {
        KMDIFrame* frame = nullptr;
        KPlotWindow* window = nullptr;
        GLPlotRegion* region = nullptr;
        void closeFrame() { frame->closeFrame(); }
    };
    GLPlotInFrame glPlotInFrame(const char* text, int dimension) {
        GLPlotInFrame p;
        p.frame = KMDIFrame::create();
        p.frame->frameWindow()->setPosSizePixel(Point(10, 10), Size(360, 260));
        p.frame->showFrame(true);
        std::unique_ptr<GLPlotRegion> owned = glPlotRegionOf(text, dimension);
        p.region = owned.get();
        p.window = new KPlotWindow(owned.release(), p.frame, nullptr, nullptr,
                                   kMenuBarWorksheet, kWindowContextBar, &host_);
        p.window->open(nullptr);
        return p;
    }
    // Prints the plot window's document (File > Print on the first printer): the one page's
    // scaled bitmap, or null when the page has none.
    const PictureAction* printedBitmap(KPlotWindow* window) {
        printer_->setRecordPages(true);
        gui::test::setScript({choosePrinter(0, 0)});
        EXPECT_TRUE(window->commands().dispatch(commandOfItem(1106)));
        const std::vector<Picture>& pages = printer_->getRecordedPages();
        EXPECT_EQ(pages.size(), 1u);
        const PictureAction* drawn = nullptr;
        for (const Picture& page : pages)
            for (const PictureAction& a : page.actions())
                if (a.type == PA_BITMAPSCALE) drawn = &a;
        return drawn;
    }

    std::unique_ptr<Printer> printer_;
};

// The options object of a test, the program's while it lives; `documentHost` answers it to the
// documents it is given, with the services of the fixture's host.
struct OwnOptions {
    struct OptionsHost : docwin_test::ViewHost {
        const KOptions* options() override { return theOptions; }
    };
    KAppOptionsHost host;
    Config config;
    const char* words[1] = {"wkelvo"};
    KOptions options{1, words, host, config};
    KOptions* const saved = theOptions;
    OptionsHost documentHost;
    OwnOptions() { theOptions = &options; }
    ~OwnOptions() { theOptions = saved; }
};

TEST_F(PrintTest, CommandsBuildTheViewWithMarksClearedAndDropThePrinterFontsAfterwards) {
    host_.givenPrintViews = &gRecordingViews;
    reopen(worksheetOf({"a:=1", "b:=2"}));
    struct Row {
        const char* name;
        int command;
        std::uint16_t printMode;
        bool preview;
        int mode;   // -1: no print run
    } rows[] = {
        {"Print without an argument runs mode 0", 1106, 0, false, 0},
        {"Print with its 16-bit argument", 1106, 2, false, 2},
        {"Print Preview", 1107, 0, true, -1},
    };
    for (const Row& r : rows) {
        gRecord = PrintRecord{};
        ASSERT_TRUE(window->executeAction(EditAction::SelectAll)) << r.name;
        ASSERT_NE(window->document()->root()->mark, 0) << r.name;
        CommandArgument argument;
        argument.printMode = r.printMode;
        EXPECT_TRUE(window->commands().dispatch(commandOfItem(r.command), argument)) << r.name;
        EXPECT_EQ(gRecord.built, 1) << r.name;
        EXPECT_EQ(gRecord.preview, r.preview) << r.name;
        EXPECT_TRUE(gRecord.marksClearedBefore) << r.name;
        EXPECT_EQ(gRecord.ranPrint, r.mode >= 0 ? 1 : 0) << r.name;
        EXPECT_EQ(gRecord.ranPreview, r.preview ? 1 : 0) << r.name;
        if (r.mode >= 0) {
            EXPECT_EQ(gRecord.mode, r.mode) << r.name;
            EXPECT_EQ(gRecord.owner, window) << r.name << ": the window owns the print dialog";
        } else {
            EXPECT_TRUE(gRecord.caretBusyWhileRunning) << r.name;
            EXPECT_FALSE(window->caret()->busy) << r.name << ": the busy flag is put back";
        }
        EXPECT_EQ(printerFonts(), 0) << r.name << ": the printer's font entries are dropped";
        // The window's own view is the document's again and lays it out for the screen.
        EXPECT_EQ(window->document()->activeView(), window->view()) << r.name;
        EXPECT_EQ(window->view()->geometry().unitsPerPointNumerator(), 1) << r.name;
    }
    EXPECT_TRUE(gui::test::messages().empty());
}

TEST_F(PrintTest, WithoutAPrinterTheCommandsSaySoAndDoNothing) {
    host_.givenPrintViews = &gRecordingViews;
    host_.givenPrinter = nullptr;
    for (int command : {1106, 1107, 1108}) {
        gui::test::clearRecords();
        EXPECT_FALSE(window->commands().dispatch(commandOfItem(command))) << command;
        EXPECT_EQ(gui::test::messages(), std::vector<std::string>{"This system has no printers"}) << command;
    }
    EXPECT_EQ(gRecord.built, 0);
}

TEST_F(PrintTest, PrintedPagesCarryTheWorksheetAndTheirNumbers) {
    reopen(longWorksheet(120));
    gui::test::setScript({choosePrinter(0, 0)});
    ASSERT_TRUE(window->commands().dispatch(commandOfItem(1106)));
    EXPECT_EQ(gui::test::stepsLeft(), 0u) << "the print dialog was asked";
    const std::vector<Picture>& pages = printer_->getRecordedPages();
    ASSERT_GE(pages.size(), 2u) << "120 groups do not fit on one page";
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const std::vector<std::string> texts = textsOf(pages[i]);
        ASSERT_FALSE(texts.empty()) << "page " << i + 1;
        EXPECT_EQ(texts.back(), "Page " + std::to_string(i + 1)) << "the footer comes last";
    }
    EXPECT_TRUE(pageShows(pages.front(), "line0:=0"));
    EXPECT_TRUE(pageShows(pages.back(), "line119:=119"));
    // Every group is printed once, and no group is cut between two pages.
    for (int g = 0; g < 120; ++g) {
        int shown = 0;
        for (const Picture& page : pages) shown += pageShows(page, "line" + std::to_string(g) + ":=") ? 1 : 0;
        EXPECT_EQ(shown, 1) << "group " << g;
    }
    EXPECT_EQ(printerFonts(), 0);
    EXPECT_EQ(window->document()->activeView(), window->view());
    EXPECT_TRUE(gui::test::messages().empty());
}

TEST_F(PrintTest, ThePageRangeIsCutToTheDocumentAndCancelPrintsNothing) {
    reopen(longWorksheet(120));
    gui::test::setScript({choosePrinter(0, 0)});
    ASSERT_TRUE(window->commands().dispatch(commandOfItem(1106)));
    const std::size_t all = printer_->getRecordedPages().size();
    ASSERT_GE(all, 2u);

    gui::test::setScript({choosePrinter(2, 9999)});
    ASSERT_TRUE(window->commands().dispatch(commandOfItem(1106)));
    const std::vector<Picture>& pages = printer_->getRecordedPages();
    ASSERT_EQ(pages.size(), all - 1);
    EXPECT_EQ(textsOf(pages.front()).back(), "Page 2");

    gui::test::Step cancel;
    cancel.kind = gui::test::Step::CancelDialog;
    gui::test::setScript({cancel});
    EXPECT_TRUE(window->commands().dispatch(commandOfItem(1106)));
    EXPECT_EQ(printer_->getRecordedPages().size(), all - 1) << "no job was started";
    EXPECT_FALSE(printer_->isJobActive());
    EXPECT_TRUE(gui::test::messages().empty());
}

// Printing and the preview lay out at the printer's scale: the same pages at every window zoom.
TEST_F(PrintTest, TheWindowsZoomLeavesThePrintedPagesAlone) {
    reopen(longWorksheet(120));
    static int previewedPages;
    PrintViewHooks hooks(host_.givenPrintViews, {}, [](PrintView& view) { previewedPages = view.pageList() ? view.pageList()->count() : 0; });
    std::vector<std::vector<std::string>> atFullSize;
    int previewedAtFullSize = 0;
    const int zoom100 = itemOf(CommandId::Zoom100);
    for (int zoom : {zoom100, zoom100 + 2, int(itemOf(CommandId::ZoomFirst))}) {   // 100 %, 200 %, 50 %
        ASSERT_TRUE(window->commands().dispatch(commandOfItem(zoom))) << zoom;
        gui::test::setScript({choosePrinter(0, 0)});
        ASSERT_TRUE(window->commands().dispatch(CommandId::Print)) << zoom;
        std::vector<std::vector<std::string>> texts;
        for (const Picture& page : printer_->getRecordedPages()) texts.push_back(textsOf(page));
        previewedPages = 0;
        EXPECT_TRUE(window->commands().dispatch(CommandId::PrintPreview)) << zoom;
        if (zoom == zoom100) {
            atFullSize = texts;
            previewedAtFullSize = previewedPages;
            ASSERT_GE(atFullSize.size(), 2u);
            continue;
        }
        EXPECT_EQ(texts, atFullSize) << zoom;
        EXPECT_EQ(previewedPages, previewedAtFullSize) << zoom;
    }
}

TEST_F(PrintTest, PreviewFormatsThePagesForTheHandlerAndGivesTheWindowItsLayoutBack) {
    reopen(longWorksheet(60));
    const int widthBefore = window->view()->geometry().documentExtent().width;
    static int previewedPages;
    previewedPages = 0;
    {
        PrintViewHooks hooks(host_.givenPrintViews, {}, [](PrintView& view) {
            EXPECT_TRUE(view.isPrintPreview());
            EXPECT_EQ(view.document()->activeView(), &view);
            previewedPages = view.pageList() ? view.pageList()->count() : 0;
        });
        EXPECT_TRUE(window->commands().dispatch(commandOfItem(1107)));
    }
    EXPECT_GE(previewedPages, 1);
    EXPECT_TRUE(printer_->getRecordedPages().empty()) << "a preview prints nothing";
    EXPECT_EQ(window->document()->activeView(), window->view());
    EXPECT_EQ(window->view()->geometry().documentExtent().width, widthBefore);
}

TEST_F(PrintTest, PrinterSetupTakesTheChosenPrinter) {
    gui::test::setScript({choosePrinter(0, 0)});
    EXPECT_TRUE(window->commands().dispatch(commandOfItem(1108)));
    EXPECT_EQ(gui::test::stepsLeft(), 0u);
    gui::test::Step cancel;
    cancel.kind = gui::test::Step::CancelDialog;
    gui::test::setScript({cancel});
    EXPECT_FALSE(window->commands().dispatch(commandOfItem(1108)));
}

TEST_F(PrintTest, APlotWindowPrintsItsPlotDocument) {
    KMDIFrame* frame = KMDIFrame::create();
    frame->frameWindow()->setPosSizePixel(Point(10, 10), Size(360, 260));
    frame->showFrame(true);
    auto* plot = new KPlotWindow(new PlotRegion2D(nullptr, nullptr), frame, nullptr, nullptr,
                                 kMenuBarWorksheet, kWindowContextBar, &host_);
    plot->open(nullptr);
    gui::test::setScript({choosePrinter(0, 0)});
    EXPECT_TRUE(plot->commands().dispatch(commandOfItem(1106)));
    const std::vector<Picture>& pages = printer_->getRecordedPages();
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_EQ(textsOf(pages[0]).back(), "Page 1");
    EXPECT_EQ(plot->document()->activeView(), plot->view());
    frame->closeFrame();
}

// A GL plot region prints frame 0 rendered at the plot printer resolution, from its size in
// twips (20 per point), drawn scaled into its rectangle.
TEST_F(PrintTest, AGLPlotRegionPrintsItsFirstFrameAtThePlotPrinterResolution) {
    OwnOptions own;
    KOptions& options = own.options;
    GLPlotInFrame p = glPlotInFrame(kThreeFrameAnimation, 3);
    KPlotWindow* plot = p.window;
    own.documentHost.fonts = &fonts_;
    own.documentHost.givenPrinter = printer_.get();
    plot->document()->setHost(&own.documentHost);
    const int width = p.region->plotWidth(), height = p.region->plotHeight();
    ASSERT_GT(width, 100);
    for (int dpi : {100, 300}) {
        options.plotPrinterDpi = dpi;
        const PictureAction* drawn = printedBitmap(plot);
        ASSERT_NE(drawn, nullptr) << dpi;
        const Size expected = GLPlotRegion::printPixelSize(width * 20, height * 20, dpi);
        EXPECT_EQ(drawn->bitmap.getSizePixel(), expected) << dpi;
        EXPECT_EQ(expected.width, static_cast<long>(width) * 20 * dpi / 1440) << dpi;
        int other = 0;
        const Color first = drawn->bitmap.getPixel(Point(0, 0));
        for (long y = 0; y < expected.height; y += 3)
            for (long x = 0; x < expected.width; x += 3) other += drawn->bitmap.getPixel(Point(x, y)) != first;
        EXPECT_GT(other, 50) << "the plot is drawn, not only its background";
    }
    // The print preview renders at 75 dots per inch whatever the printer option says.
    static Size previewed;
    static int previewedOther;
    previewed = Size();
    previewedOther = 0;
    {
        PrintViewHooks hooks(own.documentHost.givenPrintViews, {}, [](PrintView& view) {
            PictureRecorder recorder(Size(12240, 15840));
            view.drawPage(recorder, 1);
            for (const PictureAction& a : recorder.getPicture().actions()) {
                if (a.type != PA_BITMAPSCALE) continue;
                previewed = a.bitmap.getSizePixel();
                const Color first = a.bitmap.getPixel(Point(0, 0));
                for (long y = 0; y < previewed.height; y += 2)
                    for (long x = 0; x < previewed.width; x += 2) previewedOther += a.bitmap.getPixel(Point(x, y)) != first;
            }
        });
        EXPECT_TRUE(plot->commands().dispatch(commandOfItem(1107)));
    }
    EXPECT_EQ(previewed, GLPlotRegion::printPixelSize(width * 20, height * 20, GLPlotRegion::kPreviewDpi));
    EXPECT_EQ(previewed.width, static_cast<long>(width) * 20 * 75 / 1440);
    EXPECT_GT(previewedOther, 20) << "the preview shows the plot";
    EXPECT_EQ(plot->document()->activeView(), plot->view());
    p.closeFrame();
}

// A printed 2-D GL plot region is antialiased: the red sine's edges blend into the white
// background (pixels between the two), where at the plot printer resolution itself a curve
// drawn one pixel wide shows stair steps and a flat run at its peak.  The bitmap keeps the size
// the resolution gives.
TEST_F(PrintTest, APrintedGLPlotIsAntialiased) {
    OwnOptions own;
    own.options.plotPrinterDpi = 200;
    std::string sine = "PLOT(CURVES([";
    for (int i = 0; i <= 200; ++i) {
        const double x = 6.283185307179586 * i / 200;
        sine += (i ? ",[" : "[") + std::to_string(x) + "," + std::to_string(std::sin(x)) + "]";
    }
    sine += "], COLOUR(RGB, 1, 0, 0)), AXESSTYLE(NONE));";
    GLPlotInFrame p = glPlotInFrame(sine.c_str(), 2);
    const PictureAction* drawn = printedBitmap(p.window);
    ASSERT_NE(drawn, nullptr);
    const Size size = drawn->bitmap.getSizePixel();
    EXPECT_EQ(size, GLPlotRegion::printPixelSize(p.region->plotWidth() * 20, p.region->plotHeight() * 20, 200));
    int red = 0, blended = 0;
    for (long y = 0; y < size.height; ++y)
        for (long x = 0; x < size.width; ++x) {
            const Color c = drawn->bitmap.getPixel(Point(x, y));
            const int r = c.red8(), g = c.green8(), b = c.blue8();
            if (r < 200 || std::abs(g - b) > 24 || g > 240) continue;   // not red, nor red on white
            ++red;
            blended += g > 24;
        }
    EXPECT_GT(red, 400) << "the curve is drawn";
    EXPECT_GT(blended, red / 3) << "its edges blend into the background";
    p.closeFrame();
}

}  // namespace


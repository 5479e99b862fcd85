// Printing a worksheet to real PDF files through the "PDF" printer, with the print dialog
// answered by the test script, read back with poppler's pdfinfo, pdftotext and pdftoppm: the
// page list's pages on the printer's paper, the text in order with one footer per page where
// the page geometry puts it, the page range, a help page's copyright line; the progress dialog,
// its Cancel and a refused file; mode 1 after mode 2 and on its own; a close and an Exit that
// come while a job runs; the preview's page window beside the printed page.
#include "app/PrintView.h"

#include <QAbstractButton>
#include <QImage>
#include <QWidget>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/KMainFrame.h"
#include "app/KWorksheetApp.h"
#include "app/PrintPreviewDialog.h"
#include "document/views/PageList.h"
#include "platform/gui/PreviewPage.h"
#include "platform/gui/Printer.h"
#include "tests/app/program_loop.h"
#include "tests/app/print_view_hooks.h"
#include "tests/app/program_test_setup.h"
#include "tests/app/worksheet_window_fixture.h"
#include "tests/platform/gui/command_output.h"
#include "tests/support/unprivileged.h"

namespace {

namespace fs = std::filesystem;
using worksheet_window_test::WorksheetWindowFixture;

std::string run(const std::string& cmd) { return gui_test_tools::commandOutput(cmd); }

std::string readBytes(const fs::path& file) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(file.c_str(), "rb"), std::fclose);
    if (!f) return out;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f.get())) > 0) out.append(buf.data(), n);
    return out;
}

int pdfPages(const fs::path& file) {
    const std::string info = run("pdfinfo '" + file.string() + "' 2>/dev/null");
    const std::size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// The value of attribute `name` in the tag text, as a number.
double attribute(const std::string& tag, const char* name) {
    const std::size_t at = tag.find(std::string(name) + "=\"");
    return at == std::string::npos ? -1 : std::atof(tag.c_str() + at + std::strlen(name) + 2);
}

// A word of `pdftotext -bbox`, in points from the paper's top left.
struct Word {
    std::string text;
    double xMin, yMin, xMax, yMax;
};
// The words of each page.
std::vector<std::vector<Word>> pdfWords(const fs::path& file) {
    std::vector<std::vector<Word>> pages;
    const std::string html = run("pdftotext -bbox '" + file.string() + "' - 2>/dev/null");
    std::size_t at = 0;
    for (;;) {
        const std::size_t page = html.find("<page ", at), word = html.find("<word ", at);
        if (page == std::string::npos && word == std::string::npos) break;
        if (page != std::string::npos && (word == std::string::npos || page < word)) {
            pages.emplace_back();
            at = page + 6;
            continue;
        }
        const std::size_t close = html.find('>', word), end = html.find("</word>", word);
        if (close == std::string::npos || end == std::string::npos || pages.empty()) break;
        const std::string tag = html.substr(word, close - word);
        pages.back().push_back({html.substr(close + 1, end - close - 1), attribute(tag, "xMin"), attribute(tag, "yMin"),
                                attribute(tag, "xMax"), attribute(tag, "yMax")});
        at = end;
    }
    return pages;
}

// The footer "Page n" of a page: the word "Page" followed by the number, as one box.
bool footerOf(const std::vector<Word>& words, int n, Word& out) {
    for (std::size_t i = 0; i + 1 < words.size(); ++i)
        if (words[i].text == "Page" && words[i + 1].text == std::to_string(n)) {
            out = {"Page " + std::to_string(n), words[i].xMin, std::min(words[i].yMin, words[i + 1].yMin),
                   words[i + 1].xMax, std::max(words[i].yMax, words[i + 1].yMax)};
            return true;
        }
    return false;
}
int footerCount(const std::vector<Word>& words) {
    int n = 0;
    for (const Word& w : words) n += w.text == "Page";
    return n;
}

gui::test::Step choosePrinter(const fs::path& file, int first = 0, int last = 0) {
    gui::test::Step step;
    step.kind = gui::test::Step::ChoosePrinter;
    step.text = Printer::kPdfName;
    step.copies = 1;
    step.firstPage = first;
    step.lastPage = last;
    step.path = file.string();
    return step;
}

// A worksheet of n groups "lineK:=K"; with the program's host, it has the program's kernel.
std::unique_ptr<WorksheetDocument> lines(int n, const char* title = "pdf.kws", DocumentHost* host = nullptr) {
    std::vector<std::string> texts;
    for (int i = 0; i < n; ++i) texts.push_back("line" + std::to_string(i) + ":=" + std::to_string(i));
    std::vector<const char*> pointers;
    for (const std::string& t : texts) pointers.push_back(t.c_str());
    return WorksheetWindowFixture::worksheetOf(pointers, title, host);
}

// What a job's page hook saw.
struct JobRecord {
    int pageCount = 0;              // the page list's count
    int left = 0, right = 0, bottom = 0, width = 0, height = 0;   // the view's geometry
    std::vector<std::string> captions, texts;
    std::vector<bool> inputEnabled;
    std::function<void(PrintView&, int)> also;   // what the test does at a page
};
JobRecord gJob;

void recordPage(PrintView& view, int page) {
    gJob.pageCount = view.pageList() ? view.pageList()->count() : 0;
    gJob.left = view.geometry().leftMargin();
    gJob.right = view.geometry().rightMargin();
    gJob.bottom = view.geometry().bottomMargin();
    gJob.width = view.geometry().viewWidth();
    gJob.height = view.geometry().viewHeight();
    if (PrintView::ProgressDialog* d = view.progressDialog()) {
        gJob.captions.push_back(d->getText().str());
        gJob.texts.push_back(d->progress().str());
    }
    gJob.inputEnabled.push_back(view.window() && view.window()->docWindow().isInputEnabled());
    if (gJob.also) gJob.also(view, page);
}

// A one-shot timer that runs a function from the event loop and deletes itself.
void post(std::function<void()> f) {
    class Once : public Timer {
    public:
        explicit Once(std::function<void()> f) : f_(std::move(f)) {}
        void Timeout() override {
            f_();
            delete this;
        }

    private:
        std::function<void()> f_;
    };
    auto* t = new Once(std::move(f));
    t->setTimeout(0);
    t->start();
}

// Clicks the progress dialog's Cancel as a person does (through its widget).
void clickCancel(PrintView& view) {
    ASSERT_NE(view.progressDialog(), nullptr);
    auto* button = static_cast<QAbstractButton*>(view.progressDialog()->findControl("CancelButton", PrintView::ProgressDialog::kCancel));
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isEnabled()) << "the dialog takes input while the window does not";
    button->click();
}

class PrintPdfTest : public WorksheetWindowFixture {
protected:
    void SetUp() override {
        WorksheetWindowFixture::SetUp();
        char name[] = "/tmp/kelvo_printpdf_XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir_ = name;
        printer_ = std::make_unique<Printer>(String(Printer::kPdfName));
        host_.givenPrinter = printer_.get();
        gJob = JobRecord{};
        pageHooks_ = std::make_unique<PrintViewHooks>(host_.givenPrintViews, &recordPage);
        gui::test::takeFailures();
        MessageGuiHooks hooks;
        hooks.errorBox = [](void*, int, const char* text) { gui::test::recordMessage(text ? text : ""); };
        hooks.isRunning = [] { return true; };
        messages_set_gui_hooks(hooks);
    }
    void TearDown() override {
        pageHooks_.reset();
        host_.givenPrinter = nullptr;
        EXPECT_EQ(gui::test::takeFailures(), std::vector<std::string>{});
        WorksheetWindowFixture::TearDown();
        printer_.reset();
        std::error_code ignored;
        fs::permissions(dir_, fs::perms::owner_all, ignored);
        fs::remove_all(dir_, ignored);
    }
    // Prints the window's worksheet with the dialog answered.
    void print(const gui::test::Step& answer, int mode = 0) {
        gui::test::setScript({answer});
        ASSERT_TRUE(window->commands().printing().print(mode, nullptr));
        EXPECT_EQ(gui::test::stepsLeft(), 0u) << "the print dialog was asked";
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir_)) out.push_back(e.path().filename().string());
        return out;
    }
    // The worksheet of exactly `pages` pages (the fewest groups that make them).
    std::unique_ptr<WorksheetDocument> worksheetOfPages(int pages) {
        auto countFor = [&](int groups) {
            reopen(lines(groups));
            PrintView view(window->document(), window, true);
            view.formatForPrinter();
            return view.pageList() ? view.pageList()->count() : 0;
        };
        int low = 1, high = 64;
        while (countFor(high) < pages) high *= 2;
        while (low < high) {
            const int mid = (low + high) / 2;
            if (countFor(mid) < pages) low = mid + 1;
            else high = mid;
        }
        return lines(low);
    }

    fs::path dir_;
    std::unique_ptr<Printer> printer_;
    std::unique_ptr<PrintViewHooks> pageHooks_;
};

TEST_F(PrintPdfTest, AWorksheetPrintsItsPagesWithTheTextInOrderAndOneFooterEach) {
    constexpr int kGroups = 150;
    reopen(lines(kGroups));
    const fs::path file = dir_ / "sheet.pdf";
    print(choosePrinter(file));
    ASSERT_TRUE(fs::exists(file));
    ASSERT_GE(gJob.pageCount, 3);
    EXPECT_EQ(pdfPages(file), gJob.pageCount) << "the page list's count";

    // The paper the printer reports: A4 under the tests' locale.
    const Size paper = printer_->getPaperSizeTwips();
    const std::string info = run("pdfinfo '" + file.string() + "'");
    char size[128];
    std::snprintf(size, sizeof size, "Page size:       %g x %g pts (A4)", paper.width / 20.0, paper.height / 20.0);
    EXPECT_NE(info.find(size), std::string::npos) << info << "expected: " << size;

    // The groups in order, each once.
    const std::string text = run("pdftotext '" + file.string() + "' -");
    std::size_t at = 0;
    for (int g = 0; g < kGroups; ++g) {
        const std::string group = "line" + std::to_string(g) + ":=" + std::to_string(g) + "\n";
        const std::size_t found = text.find(group, at);
        ASSERT_NE(found, std::string::npos) << "group " << g << " after offset " << at;
        EXPECT_EQ(text.find(group, found + 1), std::string::npos) << "group " << g << " once";
        at = found;
    }

    // One footer a page, where the page geometry puts it: its bottom on the bottom margin (from
    // the printable area's top), centred between the margins.
    const Rectangle area = printer_->getPrintableAreaTwips();
    const double footerBottom = (area.top + gJob.height - gJob.bottom) / 20.0;
    const double centre = ((gJob.width - gJob.left - gJob.right) / 2.0 + gJob.left) / 20.0;
    if (area.left == 0 && area.top == 0) {
        EXPECT_DOUBLE_EQ(footerBottom, paper.height / 20.0 - 72);
        EXPECT_DOUBLE_EQ(centre, paper.width / 40.0);
    }
    const auto pages = pdfWords(file);
    ASSERT_EQ(static_cast<int>(pages.size()), gJob.pageCount);
    for (int p = 0; p < gJob.pageCount; ++p) {
        SCOPED_TRACE("page " + std::to_string(p + 1));
        EXPECT_EQ(footerCount(pages[p]), 1);
        Word footer;
        ASSERT_TRUE(footerOf(pages[p], p + 1, footer));
        EXPECT_NEAR(footer.yMax, footerBottom, 2.0);
        EXPECT_NEAR((footer.xMin + footer.xMax) / 2, centre, 2.0);
        ASSERT_FALSE(pages[p].empty());
        EXPECT_GE(pages[p].front().yMin, 54.0 - 0.5) << "the first line three quarters of an inch down";
        EXPECT_LT(pages[p].front().yMin, 80.0) << "and no further";
    }
    EXPECT_EQ(pages[0].front().text, "line0:=0");
    EXPECT_EQ(names(), std::vector<std::string>{"sheet.pdf"}) << "no temporary is left";
    EXPECT_TRUE(gui::test::messages().empty());
}

TEST_F(PrintPdfTest, PagesThreeToTenOfAFivePageDocumentAreItsPagesThreeToFive) {
    auto document = worksheetOfPages(5);
    reopen(std::move(document));
    const fs::path file = dir_ / "range.pdf";
    print(choosePrinter(file, 3, 10));
    ASSERT_EQ(gJob.pageCount, 5);
    ASSERT_EQ(pdfPages(file), 3);
    const auto pages = pdfWords(file);
    for (int p = 0; p < 3; ++p) {
        Word footer;
        EXPECT_TRUE(footerOf(pages[p], p + 3, footer)) << "sheet " << p + 1 << " is page " << p + 3;
    }
}

// The fixture's services with a help system whose databases all carry one copyright line.
struct CopyrightHost : docwin_test::ViewHost {
    CopyrightHost(const docwin_test::ViewHost& services, std::string text) : ViewHost(services.fonts), line(std::move(text)) {
        givenPrinter = services.givenPrinter;
        givenPrintViews = services.givenPrintViews;
    }
    std::string helpCopyright(const char*) override { return line; }
    std::string line;
};

TEST_F(PrintPdfTest, AHelpPagePrintsItsCopyrightLineAtTheLeftMarginOfEveryPage) {
    CopyrightHost host(host_, "Copyright (c) Kelvo Test");
    struct Row {
        const char* name;
        const char* title;
        bool copyright;
    } rows[] = {
        {"a help page", "Kelvo Library Help: test", true},
        {"a worksheet", "plain.kws", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reopen(lines(120, r.title));
        window->document()->setHost(&host);
        ASSERT_EQ(window->document()->documentKind(), r.copyright ? 2 : 1);
        const fs::path file = dir_ / (std::string(r.name) + ".pdf");
        print(choosePrinter(file));
        const auto pages = pdfWords(file);
        ASSERT_GE(pages.size(), 2u);
        const Rectangle area = printer_->getPrintableAreaTwips();
        const double centre = ((gJob.width - gJob.left - gJob.right) / 2.0 + gJob.left) / 20.0;
        for (std::size_t p = 0; p < pages.size(); ++p) {
            SCOPED_TRACE("page " + std::to_string(p + 1));
            const std::vector<Word>& words = pages[p];
            Word footer;
            ASSERT_TRUE(footerOf(words, static_cast<int>(p) + 1, footer));
            const Word* first = nullptr;
            for (const Word& w : words)
                if (w.text == "Copyright") first = &w;
            if (!r.copyright) {
                EXPECT_EQ(first, nullptr);
                continue;
            }
            ASSERT_NE(first, nullptr);
            EXPECT_NEAR(first->xMin, gJob.left / 20.0, 1.0) << "at the left margin";
            EXPECT_NEAR(first->yMax, footer.yMax, 1.0) << "on the footer's row";
            (void)area;
            double lineEnd = first->xMax;
            for (const Word& w : words)
                if (w.yMin == first->yMin && w.text != "Page" && w.text != std::to_string(p + 1)) lineEnd = std::max(lineEnd, w.xMax);
            EXPECT_GT(footer.xMin, lineEnd) << "the number right of the line";
            EXPECT_NEAR((footer.xMin + footer.xMax) / 2, centre, 2.0) << "still centred: there is room";
        }
    }
}

// A copyright line wider than half the page pushes the number right of it.
TEST_F(PrintPdfTest, ALongCopyrightLinePushesThePageNumberRightOfIt) {
    CopyrightHost host(host_, "Copyright (c) Kelvo Test, a line long enough to pass the middle of the page by far");
    reopen(lines(10, "Kelvo Library Help: long"));
    window->document()->setHost(&host);
    const fs::path file = dir_ / "long.pdf";
    print(choosePrinter(file));
    const auto pages = pdfWords(file);
    ASSERT_EQ(pages.size(), 1u);
    Word footer;
    ASSERT_TRUE(footerOf(pages[0], 1, footer));
    double lineEnd = 0;
    for (const Word& w : pages[0])
        if (w.text == "far") lineEnd = w.xMax;
    ASSERT_GT(lineEnd, gJob.width / 40.0) << "the line passes the middle";
    EXPECT_GE(footer.xMin, lineEnd + 1) << "a blank apart";
    EXPECT_LT(footer.xMin, lineEnd + 6) << "right after the line, not centred";
}

TEST_F(PrintPdfTest, TheProgressDialogShowsEachPageWhileTheWindowTakesNoInput) {
    reopen(lines(150));
    const fs::path file = dir_ / "progress.pdf";
    EXPECT_TRUE(window->isInputEnabled());
    print(choosePrinter(file));
    ASSERT_GE(gJob.pageCount, 3);
    ASSERT_EQ(static_cast<int>(gJob.texts.size()), gJob.pageCount);
    for (int p = 0; p < gJob.pageCount; ++p) {
        EXPECT_EQ(gJob.captions[p], "PDF file") << "the printer's description";
        EXPECT_EQ(gJob.texts[p], "Printing page " + std::to_string(p + 1));
        EXPECT_FALSE(gJob.inputEnabled[p]) << "page " << p + 1;
    }
    EXPECT_TRUE(window->isInputEnabled()) << "after the job";
    EXPECT_EQ(pdfPages(file), gJob.pageCount);
    EXPECT_TRUE(gui::test::messages().empty());

    // Print and Print Preview chosen from the frame's menus during a job do nothing.
    static bool refused[2];
    refused[0] = refused[1] = false;
    gJob = JobRecord{};
    gJob.also = [this](PrintView&, int page) {
        if (page != 2) return;
        refused[0] = !window->commands().printing().print(0, nullptr);
        refused[1] = !window->commands().printing().printPreview();
    };
    print(choosePrinter(file));
    EXPECT_TRUE(refused[0]) << "Print";
    EXPECT_TRUE(refused[1]) << "Print Preview";
    EXPECT_EQ(pdfPages(file), gJob.pageCount) << "the job went on";
    EXPECT_TRUE(gui::test::messages().empty());
}

TEST_F(PrintPdfTest, CancelAfterPageOneAbortsAndLeavesTheFileAsItWas) {
    struct Row {
        const char* name;
        bool existing;
    } rows[] = {{"no file before", false}, {"a file before", true}};
    const std::string old = "%PDF- the user's own file\n";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reopen(lines(150));
        const fs::path file = dir_ / "cancel.pdf";
        fs::remove(file);
        if (r.existing) {
            std::FILE* f = std::fopen(file.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs(old.c_str(), f);
            std::fclose(f);
        }
        gui::test::clearRecords();
        gJob = JobRecord{};
        // Clicked once page 1 is printed, while the dialog shows page 2.
        gJob.also = [](PrintView& view, int page) {
            if (page == 2) clickCancel(view);
        };
        print(choosePrinter(file));
        EXPECT_EQ(gJob.texts, (std::vector<std::string>{"Printing page 1", "Printing page 2"})) << "no page after the Cancel";
        EXPECT_EQ(gui::test::messages(), std::vector<std::string>{"Print job aborted."});
        EXPECT_FALSE(printer_->isJobActive());
        EXPECT_TRUE(window->isInputEnabled());
        if (r.existing) {
            EXPECT_TRUE(readBytes(file) == old) << "byte for byte";
            EXPECT_EQ(names(), std::vector<std::string>{"cancel.pdf"});
        } else {
            EXPECT_FALSE(fs::exists(file));
            EXPECT_TRUE(names().empty()) << "no temporary";
        }
    }
}

TEST_F(PrintPdfTest, AFolderThatTakesNoFileIsAnErrorNamingTheDocument) {
    const fs::path readOnly = dir_ / "read-only";
    fs::create_directory(readOnly);
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
    struct Row {
        const char* name;
        fs::path file;
    } rows[] = {
        {"a folder without write permission", readOnly / "x.pdf"},
        {"a missing folder", dir_ / "missing" / "x.pdf"},
    };
    // The print runs as "nobody" when the test runs as root, who writes into any folder; the
    // test's folder is open to it.
    ASSERT_EQ(::chmod(dir_.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(readOnly.c_str(), 0555), 0);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        reopen(lines(20, "refused.kws"));
        gui::test::clearRecords();
        gJob = JobRecord{};
        {
            kelvo_test::AsUnprivileged drop;
            ASSERT_NE(::eaccess(readOnly.c_str(), W_OK), 0) << "the folder takes files";
            print(choosePrinter(r.file));
        }
        EXPECT_EQ(gui::test::messages(), std::vector<std::string>{std::string("Error printing ") + window->document()->title()});
        EXPECT_TRUE(gJob.texts.empty()) << "no page, no progress dialog";
        EXPECT_FALSE(fs::exists(r.file));
        EXPECT_TRUE(window->isInputEnabled());
    }
    EXPECT_EQ(names(), std::vector<std::string>{"read-only"});
}

TEST_F(PrintPdfTest, ModeOneUsesTheKeptChoiceAndAsksOnlyWhenNothingIsKept) {
    reopen(lines(150));
    const fs::path first = dir_ / "first.pdf", second = dir_ / "second.pdf";
    gui::test::Step cancel;
    cancel.kind = gui::test::Step::CancelDialog;
    // Mode 2 cancelled: nothing is kept.
    print(cancel, 2);
    EXPECT_FALSE(fs::exists(first));
    struct Row {
        const char* name;
        int mode;
        bool asks;
        fs::path answer;       // the dialog's file when it asks
        fs::path written;      // where the pages go
        int firstPage, lastPage;
    } rows[] = {
        {"mode 1 with nothing kept asks and keeps the answer", 1, true, first, first, 2, 3},
        {"the next mode 1 asks nothing", 1, false, {}, first, 2, 3},
        {"mode 2 asks and keeps", 2, true, second, second, 1, 1},
        {"mode 1 takes what mode 2 kept", 1, false, {}, second, 1, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        fs::remove(r.written);
        gJob = JobRecord{};
        if (r.asks) {
            print(choosePrinter(r.answer, r.firstPage, r.lastPage), r.mode);
        } else {
            gui::test::setScript({});
            ASSERT_TRUE(window->commands().printing().print(r.mode, nullptr));
        }
        EXPECT_EQ(pdfPages(r.written), r.lastPage - r.firstPage + 1);
        ASSERT_FALSE(gJob.texts.empty());
        EXPECT_EQ(gJob.texts.front(), "Printing page " + std::to_string(r.firstPage));
        // An unexpected dialog would be a recorded failure (checked at the end).
    }
}

TEST_F(PrintPdfTest, ACloseDuringTheJobWaitsForItsEnd) {
    auto document = worksheetOfPages(5);
    reopen(std::move(document));
    const fs::path file = dir_ / "closed.pdf";
    KWorksheetWindow* printed = window;
    gJob.also = [this](PrintView&, int page) {
        if (page == 2) post([this] { EXPECT_FALSE(adaptor.closeFrame()) << "the close waits"; });
    };
    print(choosePrinter(file));
    EXPECT_EQ(gJob.texts.size(), 5u);
    EXPECT_EQ(adaptor.closeCalls, 1) << "the close came during the job";
    EXPECT_EQ(adaptor.window, printed) << "and did not close the window";
    EXPECT_FALSE(printed->commands().printing().closeAfterPrint()) << "handed to the posted close";
    EXPECT_TRUE(printed->closing().closePending());
    // Carried out from the event loop once the job is over.
    for (int i = 0; i < 100 && adaptor.window; ++i) Application::reschedule();
    EXPECT_EQ(adaptor.window, nullptr) << "closed after the job";
    window = nullptr;
    EXPECT_EQ(pdfPages(file), 5);
}

// The preview's page window paints what the printer prints: page 2 as pdftoppm renders it and
// as the page window shows it, at the same size, both reduced to 100 x 141 and made black and
// white, differ in at most 2 % of their pixels.
TEST_F(PrintPdfTest, ThePreviewPaintsWhatThePrinterPrints) {
    reopen(lines(150));
    const fs::path file = dir_ / "preview.pdf";
    print(choosePrinter(file));
    ASSERT_GE(pdfPages(file), 2);

    gui::test::fixScreenSize(Size(1000, 1400));
    std::unique_ptr<PrintView> view = PrintView::create(window->document(), window, true);
    view->formatForPrinter();
    auto dialog = std::make_unique<PrintPreviewDialog>(window, printer_->getJobSetup(), *view);
    dialog->show();
    dialog->nextPage();
    PreviewPage& page = dialog->firstPageWindow();
    ASSERT_EQ(page.getPageNumber(), 2);
    const QImage shown = gui::test::grabWindow(page);
    const Size pixels = page.getSizePixel();
    // The window shows the paper with a frame of a pixel or two: the printed page at its size.
    run("pdftoppm -f 2 -l 2 -png -scale-to-x " + std::to_string(pixels.width) + " -scale-to-y " +
        std::to_string(pixels.height) + " '" + file.string() + "' '" + (dir_ / "page").string() + "'");
    QImage printed;
    for (const auto& e : fs::directory_iterator(dir_))
        if (e.path().extension() == ".png") printed.load(QString::fromStdString(e.path().string()));
    ASSERT_FALSE(printed.isNull()) << "pdftoppm wrote the page";
    gui::test::saveShot(shown, "preview_page2");
    gui::test::saveShot(printed, "printed_page2");
    auto reduce = [](const QImage& image) {
        return image.convertToFormat(QImage::Format_Grayscale8)
            .scaled(100, 141, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    const QImage a = reduce(shown), b = reduce(printed);
    int differ = 0, ink = 0;
    for (int y = 0; y < 141; ++y)
        for (int x = 0; x < 100; ++x) {
            const bool inkA = qGray(a.pixel(x, y)) < 200, inkB = qGray(b.pixel(x, y)) < 200;
            differ += inkA != inkB;
            ink += inkB;
        }
    EXPECT_GT(ink, 100) << "the printed page has text";
    EXPECT_LE(differ, 100 * 141 * 2 / 100) << differ << " pixels differ";
    dialog.reset();
    view.reset();
    gui::test::unfixScreenSize();
}

// ---- Exit during a job, in the running program ----------------------------------------------

class PrintExitTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/kelvo_printexit_XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        dir_ = name;
        fs::create_directories(dir_ / "config");
        prepareProgramTest(dir_ / "config");
        gJob = JobRecord{};
    }
    void TearDown() override {
        gui::test::unfixScreenSize();
        gui::test::deactivate();
        ::unsetenv("KELVO_KERNEL");
        fs::remove_all(dir_);
    }
    // Runs the program; the body runs inside its event loop, with the program's print views
    // recording their pages.
    void inLoop(const std::function<void(KWorksheetApp&)>& body) {
        app_test::runInLoopChecked({"wkelvo"}, [&](KWorksheetApp& app) {
            PrintViewHooks hooks(app.printViews, &recordPage);
            body(app);
        });
    }
    fs::path dir_;
};

// Exit and Close All come while page 2 prints; each waits for the job's end and is then
// carried out: Exit closes the frame and every window, Close All every window.
TEST_F(PrintExitTest, AnExitOrCloseAllDuringTheJobIsCarriedOutAfterIt) {
    struct Row {
        const char* name;
        CommandId command;
        bool frameCloses;
    } rows[] = {
        {"Exit", CommandId::Exit, true},
        {"Close All", CommandId::CloseAll, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::path file = dir_ / "during.pdf";
        fs::remove(file);
        gJob = JobRecord{};
        bool carriedOutDuringJob = true;
        inLoop([&](KWorksheetApp& app) {
            // The fewest groups that make five pages, counted on help pages (no kernel session).
            int groups = 40;
            for (;; groups += 4) {
                // The document goes with its last view; the program's host gives its printer and fonts.
                PrintView view(lines(groups, "Kelvo Library Help: count", app.documentHost()).release(), nullptr, true);
                view.formatForPrinter();
                ASSERT_NE(view.pageList(), nullptr);
                if (view.pageList()->count() >= 5) break;
            }
            app.frame->frame_command(CommandId::New);
            auto* window = activeWorksheetWindow();
            ASSERT_NE(window, nullptr);
            ASSERT_TRUE(window->commands().files().replaceDocument(lines(groups, "pdf.kws", app.documentHost()), nullptr, nullptr));
            // The session's start-up runs first: a computation would ask before closing.
            WorksheetDocument* document = window->document();
            int idlePasses = 0;
            for (int i = 0; i < 40000 && idlePasses < 200; ++i) {
                Application::reschedule();
                ::usleep(500);
                const bool idle = document->hasIdleSession() && !window->computing() && !document->computing();
                idlePasses = idle ? idlePasses + 1 : 0;
            }
            ASSERT_EQ(idlePasses, 200) << "the session became idle";
            const int command = itemOf(r.command);
            gJob.also = [&app, command](PrintView&, int page) {
                if (page == 2) post([&app, command] { app.frame->frame_command(commandOfItem(command)); });
            };
            gui::test::setScript({choosePrinter(file)});
            ASSERT_TRUE(window->commands().printing().print(0, nullptr));
            carriedOutDuringJob = KWorksheetWindow::all().empty() || !app.frame->isVisible();
            // The request came during the job and waited; it runs from the loop now.
            for (int i = 0; i < 200 && !KWorksheetWindow::all().empty(); ++i) Application::reschedule();
            EXPECT_TRUE(KWorksheetWindow::all().empty()) << "every window closed";
            EXPECT_EQ(app.frame->isVisible(), !r.frameCloses);
        });
        EXPECT_FALSE(carriedOutDuringJob);
        EXPECT_GE(gJob.pageCount, 5);
        EXPECT_EQ(static_cast<int>(gJob.texts.size()), gJob.pageCount) << "every page printed";
        EXPECT_EQ(pdfPages(file), gJob.pageCount);
    }
}

}  // namespace

// Printing to the PDF printer: two pages, page size as reported, the text of each page, and the
// job errors.
#include "platform/gui/Printer.h"

#include "platform/gui/Picture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include "tests/platform/gui/command_output.h"
#include "tests/support/unprivileged.h"

namespace {

// Takes the PDF printer through jobs of startJob, startPage, drawing, endPage and then endJob or
// abortJob, and judges them by what is left on disk. run passes on a shell command line and
// returns its output; the tests call pdfinfo and pdftotext with it, so both tools must be
// installed. ScratchFolder gives a test a folder of its own whose listing shows stray temporaries,
// and readBytes fetches a file's exact contents. The recording test keeps pages in memory as
// Pictures instead, and textsOf reads the drawn text back from their actions.
std::string run(const std::string& cmd) { return gui_test_tools::commandOutput(cmd); }

TEST(Printer, PdfPrinterIsAlwaysThere) {
    EXPECT_GE(Printer::getPrinterCount(), 1);
    // PDF is the last entry of the list, however many printers come before it.
    EXPECT_EQ(Printer::getPrinterName(Printer::getPrinterCount() - 1), String("PDF"));
    Printer p(String("PDF"));
    EXPECT_TRUE(p.isPdf());
    EXPECT_EQ(p.getDescription(), String("PDF file"));
    EXPECT_EQ(p.getOutDevType(), OUTDEV_PRINTER);
    // An unknown name gives a PDF printer instead of an error.
    Printer unknown(String("no such printer"));
    EXPECT_TRUE(unknown.isPdf());
    EXPECT_FALSE(unknown.startJob("x")) << "a PDF job without a file";
}

TEST(Printer, TwoPagesToPdf) {
    // The process id keeps test runs at the same time from writing to one file.
    std::string file = std::filesystem::temp_directory_path() / ("kelvo_print_" + std::to_string(getpid()) + ".pdf");
    Printer p(String("PDF"));
    // Has to come before startJob, which refuses a PDF job that has no file.
    p.setPrintFile(file);
    Size paper = p.getPaperSizeTwips();
    ASSERT_GT(paper.width, 0);
    Rectangle area = p.getPrintableAreaTwips();
    EXPECT_FALSE(area.isEmpty());
    EXPECT_LE(area.getWidth(), paper.width);
    int errors = 0;
    p.setErrorHdl(LinkOf<long>([&](long) { ++errors; return 0L; }));
    ASSERT_TRUE(p.startJob("test document"));
    p.setMapMode(MapMode(MapUnit::Twip));
    Font f("Times New Roman", Size(0, 240));  // 12 points
    f.setColor(Color(COL_BLACK));
    ASSERT_TRUE(p.startPage());
    p.setFont(f);
    p.setRasterOp(ROP_XOR);  // printers ignore it
    // The bytes are Windows-1252: E9 is an accented e and 80 the euro sign. The space after E9
    // also ends the hex escape, which would otherwise take in further hex digits.
    p.drawText(Point(1440, 1440), "Caf\xE9 \x80");
    p.setPen(Pen(Color(COL_BLACK), 20));
    p.drawLine(Point(1440, 2000), Point(5000, 2000));
    ASSERT_TRUE(p.endPage());
    ASSERT_TRUE(p.startPage());
    p.drawText(Point(1440, 1440), "Page 2");
    ASSERT_TRUE(p.endPage());
    ASSERT_TRUE(p.endJob());
    EXPECT_EQ(errors, 0);
    ASSERT_TRUE(std::filesystem::exists(file));

    std::string info = run("pdfinfo '" + file + "'");
    // The run of spaces is pdfinfo's own column layout, so the search depends on its output
    // format.
    EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
    char size[128];
    // A point is 20 twips, so Letter paper of 12240 x 15840 twips reads 612 x 792. %g drops
    // trailing zeros.
    std::snprintf(size, sizeof size, "Page size:       %g x %g pts", paper.width / 20.0, paper.height / 20.0);
    EXPECT_NE(info.find(size), std::string::npos) << info << "\nexpected: " << size;
    // -f and -l limit the output to one page, which ties the text to that page. The match is in
    // UTF-8, so it also proves that the bytes were converted to the right characters.
    EXPECT_NE(run("pdftotext -f 1 -l 1 '" + file + "' -").find("Café €"), std::string::npos);
    EXPECT_NE(run("pdftotext -f 2 -l 2 '" + file + "' -").find("Page 2"), std::string::npos);
    std::filesystem::remove(file);
    std::vector<uint8_t> setup = p.getJobSetup();
    EXPECT_EQ(setup.size(), p.getJobSetupSize());
    EXPECT_EQ(setup[0], 3);  // "PDF"
}

// A scratch folder for PDF files, removed with what is left in it.
struct ScratchFolder {
    // Stays empty when mkdtemp fails.
    std::filesystem::path path;
    ScratchFolder() {
        // mkdtemp fills in the X's in place, so this must be a writable array and not a pointer to
        // a literal.
        char name[] = "/tmp/kelvo_pdf_XXXXXX";
        if (::mkdtemp(name)) path = name;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        // Removing entries needs write access to the folder, so that is restored first. The
        // error_code overloads keep a filesystem error from being thrown out of the destructor.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path, ignored);
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        // Lists direct entries without descending into subfolders, and in no fixed order.
        for (const auto& e : std::filesystem::directory_iterator(path)) out.push_back(e.path().filename().string());
        return out;
    }
};

// Reads in binary, 4096 bytes at a time. A file that can't be opened gives an empty string, just
// like an empty file, so compare with contents that aren't empty.
std::string readBytes(const std::filesystem::path& file) {
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(file.c_str(), "rb"), std::fclose);
    if (!f) return out;
    std::array<char, 4096> buf;
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), f.get())) > 0) out.append(buf.data(), n);
    return out;
}

// A folder that takes no file refuses the job at its start, before any page.
TEST(Printer, AFileThatCannotBeMadeRefusesTheJob) {
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::filesystem::path readOnly = scratch.path / "read-only";
    std::filesystem::create_directory(readOnly);
    std::filesystem::permissions(readOnly, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    { std::FILE* f = std::fopen((scratch.path / "plain").c_str(), "w"); if (f) std::fclose(f); }
    struct Row {
        const char* name;
        std::filesystem::path file;
    } rows[] = {
        {"a missing folder", scratch.path / "missing" / "x.pdf"},
        {"a file in place of the folder", scratch.path / "plain" / "x.pdf"},
        {"a folder without write permission", readOnly / "x.pdf"},
    };
    // The jobs run as "nobody" when the test runs as root, who writes into any folder; the
    // scratch folder is open to it.
    ASSERT_EQ(::chmod(scratch.path.c_str(), 0755), 0);
    // Opens the folder to other users for reading and entering, so that an unprivileged job is
    // turned away for the missing write permission and nothing else.
    ASSERT_EQ(::chmod(readOnly.c_str(), 0555), 0);
    for (const Row& r : rows) {
        // Declared before the printer, so it is destroyed after it and covers the printer's whole
        // life.
        kelvo_test::AsUnprivileged drop;
        // eaccess checks the effective user, where access would check the real one.
        ASSERT_NE(::eaccess(readOnly.c_str(), W_OK), 0) << "the folder takes files";
        Printer p(String("PDF"));
        p.setPrintFile(r.file.string());
        int errors = 0;
        p.setErrorHdl(LinkOf<long>([&](long) { ++errors; return 0L; }));
        EXPECT_FALSE(p.startJob("doc")) << r.name;
        EXPECT_FALSE(p.isJobActive()) << r.name;
        EXPECT_FALSE(p.startPage()) << r.name << ": no page outside a job";
        p.drawLine(Point(0, 0), Point(10, 10));  // outside a page: nothing, no crash
        // For a path that runs through a plain file, exists gives false and doesn't throw.
        EXPECT_FALSE(std::filesystem::exists(r.file)) << r.name;
        // The refusal shows in startJob's result alone; the error handler isn't called.
        EXPECT_EQ(errors, 0) << r.name;
    }
    // The fixtures are read-only and plain; the missing folder must not have been created along
    // the way.
    EXPECT_EQ(scratch.names().size(), 2u) << "nothing but the two fixtures";
}

// The chosen file changes only when the job ends well: an aborted job (after one page, or
// before any) and a job without pages leave an existing file byte for byte, or no file, and
// no temporary; a finished job replaces it.
TEST(Printer, OnlyAFinishedJobReplacesTheFile) {
    ScratchFolder scratch;
    ASSERT_FALSE(scratch.path.empty());
    const std::filesystem::path file = scratch.path / "out.pdf";
    const std::string old = "not a PDF, the user's own bytes\n";
    enum End { kAbortAfterPage, kAbortAtOnce, kNoPages, kFinish };
    struct Row {
        const char* name;
        End end;
        bool existing;
    } rows[] = {
        {"aborted after page 1, no file before", kAbortAfterPage, false},
        {"aborted after page 1, a file before", kAbortAfterPage, true},
        {"aborted before a page, a file before", kAbortAtOnce, true},
        {"ended without pages, a file before", kNoPages, true},
        {"finished, a file before", kFinish, true},
        {"finished, no file before", kFinish, false},
    };
    for (const Row& r : rows) {
        // Clears what the previous row left, so a row without an existing file really starts
        // without one.
        std::filesystem::remove(file);
        if (r.existing) {
            std::FILE* f = std::fopen(file.c_str(), "wb");
            ASSERT_NE(f, nullptr);
            std::fputs(old.c_str(), f);
            std::fclose(f);
        }
        // Lives until the end of the loop body, so the folder is listed while the printer still
        // exists: the end of the job must remove the temporary, not the destructor.
        Printer p(String("PDF"));
        p.setPrintFile(file.string());
        ASSERT_TRUE(p.startJob("doc")) << r.name;
        p.setMapMode(MapMode(MapUnit::Twip));
        if (r.end == kAbortAfterPage || r.end == kFinish) {
            ASSERT_TRUE(p.startPage()) << r.name;
            p.drawText(Point(1440, 1440), "first page");
            ASSERT_TRUE(p.endPage()) << r.name;
            // An aborted row stops with this second page still open, so abortJob is also tried in
            // the middle of a page.
            ASSERT_TRUE(p.startPage()) << r.name;
            p.drawText(Point(1440, 1440), "second page");
        }
        if (r.end == kFinish) {
            ASSERT_TRUE(p.endPage());
            EXPECT_TRUE(p.endJob()) << r.name;
        } else if (r.end == kNoPages) {
            // Ending a job without pages counts as success, yet it must not touch the file.
            EXPECT_TRUE(p.endJob()) << r.name;
        } else {
            EXPECT_TRUE(p.abortJob()) << r.name;
        }
        EXPECT_FALSE(p.isJobActive()) << r.name;
        // Tested before r.existing, because a finished row may have had a file too and must then
        // show the new contents.
        if (r.end == kFinish) {
            EXPECT_NE(run("pdfinfo '" + file.string() + "'").find("Pages:           2"), std::string::npos) << r.name;
            EXPECT_NE(run("pdftotext '" + file.string() + "' -").find("second page"), std::string::npos) << r.name;
        } else if (r.existing) {
            EXPECT_EQ(readBytes(file), old) << r.name;
        } else {
            EXPECT_FALSE(std::filesystem::exists(file)) << r.name;
        }
        // One entry if the old file stays or a new one was written, none for an aborted job that
        // had no file before.
        const std::size_t expected = (r.existing || r.end == kFinish) ? 1u : 0u;
        EXPECT_EQ(scratch.names().size(), expected) << r.name << ": no temporary is left";
    }
}

// A printer deleted in the middle of a job leaves no temporary and the old file.
TEST(Printer, APrinterDeletedDuringAJobLeavesTheFile) {
    ScratchFolder scratch;
    const std::filesystem::path file = scratch.path / "kept.pdf";
    { std::FILE* f = std::fopen(file.c_str(), "wb"); ASSERT_NE(f, nullptr); std::fputs("old", f); std::fclose(f); }
    {
        // The inner block destroys the printer with a job and a page open, before the file is
        // checked.
        Printer p(String("PDF"));
        p.setPrintFile(file.string());
        ASSERT_TRUE(p.startJob("doc"));
        ASSERT_TRUE(p.startPage());
        p.drawText(Point(0, 0), "lost");
    }
    EXPECT_EQ(readBytes(file), "old");
    // Compares the whole listing, so a leftover temporary under any name fails the test.
    EXPECT_EQ(scratch.names(), std::vector<std::string>{"kept.pdf"});
}

// The texts a recorded page draws, in order.
std::vector<std::string> textsOf(const Picture& page) {
    std::vector<std::string> out;
    // Text can be recorded as either of two action types, so both are collected; lines and other
    // actions are skipped.
    for (const PictureAction& a : page.actions())
        if (a.type == PA_TEXT || a.type == PA_TEXTARRAY) out.push_back(a.text.str());
    return out;
}

TEST(Printer, RecordedJobKeepsEachPageAsAPictureAndWritesNothing) {
    Printer p(String("PDF"));   // no print file: a real job would be refused
    // Set before startJob, which then accepts the job although there is no print file.
    p.setRecordPages(true);
    ASSERT_TRUE(p.startJob("recorded"));
    EXPECT_TRUE(p.isJobActive());
    EXPECT_FALSE(p.startJob("second")) << "one job at a time";
    p.setMapMode(MapMode(MapUnit::Twip));
    p.setFont(Font("Times New Roman", Size(0, 240)));
    ASSERT_TRUE(p.startPage());
    // The refused call must not add a page either: the list below has exactly two.
    EXPECT_FALSE(p.startPage()) << "a page is open";
    p.drawText(Point(1440, 1440), "first");
    p.drawLine(Point(1440, 2000), Point(5000, 2000));
    ASSERT_TRUE(p.endPage());
    // Would show up in one of the exact text lists below if it were attached to a page.
    p.drawText(Point(0, 0), "between pages");   // outside a page: not on any page
    ASSERT_TRUE(p.startPage());
    p.drawText(Point(1440, 1440), "second");
    ASSERT_TRUE(p.endPage());
    ASSERT_TRUE(p.endJob());
    EXPECT_FALSE(p.isJobActive());

    const std::vector<Picture>& pages = p.getRecordedPages();
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(textsOf(pages[0]), std::vector<std::string>{"first"});
    EXPECT_EQ(textsOf(pages[1]), std::vector<std::string>{"second"});
    // A page is as large as the whole paper, not just its printable area.
    EXPECT_EQ(pages[0].getPrefSize(), p.getPaperSizeTwips());
    EXPECT_EQ(pages[0].getPrefMapMode().unit, MapUnit::Twip);
    bool line = false;
    // The comparison is evaluated before |=, so one matching action is enough. Only the line's
    // starting point is compared.
    for (const PictureAction& a : pages[0].actions()) line |= a.type == PA_LINE && a.point == Point(1440, 2000);
    EXPECT_TRUE(line) << "drawing calls are kept in the page's twips";

    // A new job starts an empty list; an aborted one keeps the pages it finished.
    ASSERT_TRUE(p.startJob("aborted"));
    ASSERT_TRUE(p.startPage());
    p.drawText(Point(0, 0), "lost");
    EXPECT_TRUE(p.abortJob());
    // The page was still open at the abort, so it doesn't count as finished, and the two pages of
    // the earlier job went when this one started.
    EXPECT_TRUE(p.getRecordedPages().empty());
    EXPECT_FALSE(p.isJobActive());
}

}  // namespace

// Exporting a worksheet of 2,000 sections (half of them collapsed, each on a page of its own)
// with 500 pictures of 400 x 300 from a test source, without frames, to a folder in /tmp.
// Counter ms_per_picture: the whole export's time over the pictures.  KELVO_BENCH_SECTIONS
// replaces the 2,000 sections (a picture in every fourth, as at full size;
// bench/support/bench_env.h).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "bench/support/bench_env.h"
#include "document/edit/Document.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/text/TextElement.h"
#include "document/export/HtmlExporter.h"
#include "tovu/dag.h"

namespace {

// Builds a document tree once, then times repeated exports of it through Document::exportHtml. The
// export reaches the leaves as an ExportHtml task, which BenchText and BenchPicture answer
// themselves by calling the exporter, while other tasks go on to TextElement. Gradient computes
// its pixels from the coordinates alone, so it stores no image and every picture has the same
// content.
class Gradient : public HtmlPictureSource {
public:
    int pixelWidth() const override { return 400; }
    int pixelHeight() const override { return 300; }
    std::uint32_t pixelColor(int x, int y) const override {
        // Red follows x and green follows y, over a constant low byte. The pixel (200, 150) gives
        // 127 and 127 after integer division, so 0x7F7F40; the last column and row reach 254.
        return (std::uint32_t(x * 255 / 400) << 16) | (std::uint32_t(y * 255 / 300) << 8) | 0x40;
    }
};

class BenchText : public TextElement {
public:
    explicit BenchText(const char* text) : TextElement(0, text) {}
    // A copy must be a BenchText again, or it would lose the export handling below.
    Element* cloneElement() const override { return new BenchText(text()); }
    void handleTask(WalkTask task, WalkControl& control) override {
        if (task != WalkTask::ExportHtml) {
            TextElement::handleTask(task, control);
            return;
        }
        // Writing only in the leaf pass keeps the text from being written more than once if the
        // walk visits the element in several passes.
        if (control.pass() == PASS_LEAF && control.htmlExporter) control.htmlExporter->writeText(text());
    }
};

class BenchPicture : public TextElement {
public:
    BenchPicture() : TextElement(0, "") {}
    Element* cloneElement() const override { return new BenchPicture(); }
    void handleTask(WalkTask task, WalkControl& control) override {
        if (task != WalkTask::ExportHtml) {
            TextElement::handleTask(task, control);
            return;
        }
        if (control.pass() == PASS_LEAF && control.htmlExporter) control.htmlExporter->writeImage(picture_, nullptr, false, 0);
    }

private:
    Gradient picture_;
};

void BM_export_html_2000_sections_500_pictures(benchmark::State& state) {
    tovu_start();
    documentOptions.htmlFrames = false;
    Document doc;
    auto* root = new SectionElement();
    doc.setRoot(root);
    const int sections = static_cast<int>(bench_env::number("KELVO_BENCH_SECTIONS", 2000));
    int pictures = 0;
    for (int i = 0; i < sections; ++i) {
        auto* s = new SectionElement(1);
        s->firstChild()->insertChild(new BenchText(("Section " + std::to_string(i)).c_str()), nullptr, 2);
        auto* p = new ParagraphElement(0, nullptr);
        p->insertChild(new BenchText("Some text of the section, with <markup> & entities to escape."), nullptr, 2);
        // Sections 0, 4, 8 and so on get a picture, 500 of 2,000. The collapsed ones are the odd
        // sections, so no picture lies in a collapsed section.
        if (i % 4 == 0) {
            p->insertChild(new BenchPicture(), nullptr, 2);
            ++pictures;
        }
        s->insertChild(p, nullptr, 2);
        s->setCollapsedFlag(i % 2 == 1);
        root->insertChild(s, nullptr, 2);
    }
    // The process id keeps runs going on at the same time out of each other's folder.
    std::string folder = "/tmp/kelvo_bench_html_" + std::to_string(::getpid());
    std::filesystem::create_directories(folder);
    for (auto _ : state) {
        KString error;
        if (!doc.exportHtml(FilePath::fromNative(folder + "/doc.html"), error)) state.SkipWithError(error.text());
    }
    // The rate divides the pictures of all iterations by the time, and the inversion turns that
    // into time per picture: 3 iterations of 500 pictures taking 3 s give 2 ms.
    state.counters["ms_per_picture"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * pictures, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_export_html_2000_sections_500_pictures)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// The worksheet program as it starts for a user, with one addition for the test that drives it
// over X11 (worksheet_window_xvfb.sh): while the file named by KELVO_WRITE_REQUEST exists, the
// program writes the active worksheet with Document::writeWorksheet to the path the file holds,
// and beside it (path + ".tree") the element tree, one line per paragraph and inline element:
//   PARA <style>, INPUT <text>, TEXT <text>, MATH <text>   (indented by depth)
// and (path + ".sizes") the sizes of inputs and results, then removes the request.  The program has no Save of its own yet.
// A path ending in ".html" exports the worksheet as HTML there instead (Document::exportHtml),
// one ending in ".tex" as LaTeX 2e (Document::exportLatex, its plots as EPS files beside it).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <memory>
#include <string>

#include "app/KMainFrame.h"
#include "app/KWorksheetApp.h"
#include "app/KWorksheetWindow.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/TextElement.h"
#include "document/exec/WorksheetDocument.h"
#include "document/records/KExportWriter.h"
#include "document/records/KWorksheetWriter.h"
#include "platform/gui/Application.h"
#include "platform/gui/base/FilePath.h"
#include "plot/plot_device.h"
#include "tests/support/build_paths.h"
#include "typeset/typeset.h"
#include "util/KString.h"

namespace {

// The drawn sizes of inputs and results, one line each: "INPUT <height>" and
// "MATH <height> <typeset lines>", then the width and height of each typeset line as
// "<width>x<height>" (what the window shows).
void dumpSizes(std::FILE* out, Element* e) {
    if (!e) return;
    if (auto* i = dynamic_cast<InputTextElement*>(e)) {
        std::fprintf(out, "INPUT %d\n", i->height);
    } else if (auto* m = dynamic_cast<MathElement*>(e)) {
        std::fprintf(out, "MATH %d %d", m->height, m->mathLayout().lineCount());
        for (int n = 0; n < m->mathLayout().lineCount(); ++n) std::fprintf(out, " %dx%d", m->mathLayout().lineExtent(n).width, m->mathLayout().lineExtent(n).height);
        std::fprintf(out, "\n");
    }
    for (int k = 0, n = e->childCount(); k < n; ++k) dumpSizes(out, e->childAt(k));
}

void dumpTree(std::FILE* out, Element* e, int depth) {
    if (!e) return;
    std::string line(static_cast<std::size_t>(depth) * 2, ' ');
    if (auto* p = dynamic_cast<ParagraphElement*>(e)) line += "PARA " + std::to_string(p->styleIndex);
    else if (auto* i = dynamic_cast<InputTextElement*>(e)) line += std::string("INPUT ") + i->text();
    else if (auto* t = dynamic_cast<TextElement*>(e)) line += std::string("TEXT ") + t->text();
    else if (auto* m = dynamic_cast<MathElement*>(e)) line += "MATH " + m->text();
    else line += "KIND " + std::to_string(e->elementKind());
    std::fprintf(out, "%s\n", line.c_str());
    for (int k = 0, n = e->childCount(); k < n; ++k) dumpTree(out, e->childAt(k), depth + 1);
}

class RequestTimer : public Timer {
public:
    void Timeout() override {
        const char* request = std::getenv("KELVO_WRITE_REQUEST");
        if (!request) return;
        std::ifstream in(request);
        std::string path;
        if (!in || !std::getline(in, path) || path.empty()) return;
        in.close();
        auto* window = activeWorksheetWindow();
        bool ok = false;
        if (window && window->document() && path.size() > 5 && path.compare(path.size() - 5, 5, ".html") == 0) {
            KString error;
            ok = window->document()->exportHtml(FilePath::fromNative(path), error);
        } else if (window && window->document() && path.size() > 4 && path.compare(path.size() - 4, 4, ".tex") == 0) {
            std::ostringstream text;
            KLatexExportWriter writer(&text, 70);
            std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
            base.resize(base.size() - 4);
            ok = window->document()->exportLatex(writer, 0, true, path, base) && !writer.streamFailed();
            std::ofstream out(path, std::ios::binary);
            out << text.str();
            ok = ok && out.good();
        } else if (window && window->document()) {
            KWorksheetWriter writer;
            ok = writer.open(path) && window->document()->writeWorksheet(writer, nullptr, nullptr, true);
            if (std::FILE* tree = std::fopen((path + ".tree").c_str(), "w")) {
                dumpTree(tree, window->document()->root(), 0);
                std::fclose(tree);
            }
            if (std::FILE* sizes = std::fopen((path + ".sizes").c_str(), "w")) {
                dumpSizes(sizes, window->document()->root());
                std::fclose(sizes);
            }
        }
        std::remove(request);
        std::printf("WROTE %s %d\n", path.c_str(), ok ? 1 : 0);
        std::fflush(stdout);
    }
};

class DemoApp : public KWorksheetApp {
public:
    DemoApp() {
        onLoopRunning = [this](KWorksheetApp&) {
            // The program finds its data folders two levels above its file, which for this test
            // program is not the build tree: the LaTeX export's font metrics and the plot
            // drivers come from the build's data folder.
            const std::string data = build_paths::data_dir();
            set_afm_directory((data + "/afm").c_str());
            plot_set_driver_folder((data + "/drivers").c_str());
            timer_ = std::make_unique<RequestTimer>();
            timer_->setRepeat(true);
            timer_->setTimeout(100);
            timer_->start();
            std::printf("READY\n");
            std::fflush(stdout);
        };
    }
    ~DemoApp() override { timer_.reset(); }

private:
    std::unique_ptr<RequestTimer> timer_;
};

DemoApp application;

}  // namespace

int main(int argc, char** argv) { return gui::runProgram(argc, argv); }

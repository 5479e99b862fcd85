// The kernel-built context menu of a math result, in ms per right click:
//   BM_menu_1000_script_in_process   a reply of 1,000 entries from the scripted stand-in kernel
//                                    loaded in this process: the request, the reply read into
//                                    the menu, then one entry run (its command's request; the
//                                    command answers nothing, so that the worksheet stays as it is)
//   BM_menu_1000_script_kernsrv      the same behind the kernel server (pipes)
//   BM_polynomial_real_in_process    the real kernel library's menu for a 1,000-term polynomial:
//                                    request, reply, menu
//   BM_polynomial_real_kernsrv       the same behind the kernel server
// The worksheet, its kernel and the scripted replies are made before the timed loop.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "document/elements/math/MathElement.h"
#include "document/tree/CommandId.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/tree/OutputSink.h"
#include "document/exec/ReplyStreams.h"
#include "document/exec/WorksheetDocument.h"
#include "bench/document/bench_kernel_host.h"
#include "document/tree/ContainerElement.h"
#include "platform/gui/Menu.h"
#include "tests/support/build_paths.h"
#include "tovu/dag.h"
#include "tovu/encode.h"
#include "tovu/parse_driver.h"
#include "tovu/storage.h"

namespace {

constexpr int kEntries = 1000;
constexpr int kTerms = 1000;

enum class Link { ScriptDirect, ScriptServer, RealDirect, RealServer };

class Root : public ContainerElement {
public:
    Element* cloneElement() const override { return new Root; }
    int elementKind() const override { return KIND_SECTION; }
};

// Takes the first execution's output and keeps nothing.
class QuietSink : public OutputSink {
public:
    void beginOutput() override {}
    void endOutput() override {}
    void resetOutput() override {}
    bool output(Dag, int) override { return true; }
    bool newTextInputRegion() override { return false; }
};

// The scripted kernel's dagtext(): the DAG text in hex digits.
std::string scriptedAnswer(const DagWord* d) {
    std::string hex;
    for (unsigned char ch : dag_to_text(d)) {
        hex += "0123456789abcdef"[ch >> 4];
        hex += "0123456789abcdef"[ch & 15];
    }
    return "dagtext(\"" + hex + "\")";
}

// CONTEXTMENU("t", "h", [[E1, "", f], ...]) of kEntries entries.
std::string menuScript() {
    Dag entries = dag_new(kEntries + 1, DAG_EXPSEQ);
    for (int i = 0; i < kEntries; ++i) {
        Dag triple = dag_new(4, DAG_EXPSEQ);
        dag_set_op(triple, 1, dag_name(("E" + std::to_string(i)).c_str()));
        dag_set_op(triple, 2, dag_intern("", DAG_STRING));
        dag_set_op(triple, 3, dag_name("f"));
        dag_set_op(entries, i + 1, dag_new1(DAG_LIST, triple));
    }
    Dag args = dag_new(4, DAG_EXPSEQ);
    dag_set_op(args, 1, dag_intern("t", DAG_STRING));
    dag_set_op(args, 2, dag_intern("h", DAG_STRING));
    dag_set_op(args, 3, dag_new1(DAG_LIST, entries));
    return "script(ContextMenu, " + scriptedAnswer(dag_new2(DAG_FUNCTION, dag_name("CONTEXTMENU"), args)) + ");";
}

std::string polynomial() {
    std::string t = "1";
    for (int i = 1; i < kTerms; ++i) t += "+" + std::to_string(i + 1) + "*x^" + std::to_string(i);
    return t + ";";
}

bool connectTo(benchmark::State& state, bench_kernel::KernelHost& into, Link link) {
    WorksheetHost& host = into.worksheets;
    host = WorksheetHost();
    host.kernelMode = 1;
    host.lowMemoryCheck = [] { return false; };
    const bool real = link == Link::RealDirect || link == Link::RealServer;
#ifdef KL_HAVE_REAL_KERNEL
    const char* library = real ? build_paths::target_file("platform_kernel") : build_paths::target_file("kl_script_kernel");
#else
    if (real) {
        state.SkipWithError("the kernel library is not built");
        return false;
    }
    const char* library = build_paths::target_file("kl_script_kernel");
#endif
    if (link == Link::ScriptServer || link == Link::RealServer) {
#ifdef KL_HAVE_KERNSRV
        host.linkKind = kLinkServer;
        host.serverCommand = build_paths::target_file("kernsrv");
        ::setenv("KELVO_KERNEL", library, 1);
#else
        state.SkipWithError("the kernel server is not built");
        return false;
#endif
    } else {
        host.linkKind = kLinkInProcess;
        host.kernelLibrary = library;
    }
    return true;
}

void rightClick(benchmark::State& state, Link link) {
    static const bool started = [] {
        tovu_start();
        registerReplyStreams();
        return true;
    }();
    (void)started;
    bench_kernel::KernelHost kernelHost;
    if (!connectTo(state, kernelHost, link)) return;
    const bool real = link == Link::RealDirect || link == Link::RealServer;
    auto* root = new Root;
    auto doc = std::make_unique<WorksheetDocument>(nullptr, root, &kernelHost);
    auto* math = new MathElement(parse_text(real ? polynomial().c_str() : "x;"), MathElement::kResultStyleIndex);
    auto* paragraph = new ParagraphElement(0, nullptr);
    paragraph->insertChild(math, nullptr, kInsertAfter);
    root->insertChild(paragraph, nullptr, kInsertAfter);
    // The kernel's session starts with the worksheet's first execution.
    QuietSink sink;
    doc->executeInput(&sink, KString("1;\n"));
    doc->runExecutionToEnd(4);
    if (!real && (!doc->evaluateString(menuScript().c_str()) || !doc->evaluateString("script(f, nothing);"))) {
        state.SkipWithError("the scripted kernel did not answer");
        return;
    }
    auto* menu = new PopupMenu;
    menu->insertItem(itemOf(CommandId::CopyPlot), String("~Copy"));
    math->contextMenus().keepMenu(*math, menu);
    for (auto _ : state) {
        math->contextMenus().drop(true);   // asked again on every click
        math->contextMenus().prepareMenu(menu, 0);
        if (!real && menu->getItemCount() != kEntries + 2) {
            state.SkipWithError(("the menu holds " + std::to_string(menu->getItemCount()) + " items").c_str());
            break;
        }
        if (real && menu->getItemCount() < 3) {
            state.SkipWithError("the kernel added no entries");
            break;
        }
        if (!real) benchmark::DoNotOptimize(math->contextMenus().runMenuEntry(MathContextMenu::kFirstKernelEntry + kEntries / 2));
    }
    state.counters["items"] = menu->getItemCount();
    doc.reset();
}

void BM_menu_1000_script_in_process(benchmark::State& state) { rightClick(state, Link::ScriptDirect); }
void BM_menu_1000_script_kernsrv(benchmark::State& state) { rightClick(state, Link::ScriptServer); }
void BM_polynomial_real_in_process(benchmark::State& state) { rightClick(state, Link::RealDirect); }
void BM_polynomial_real_kernsrv(benchmark::State& state) { rightClick(state, Link::RealServer); }

BENCHMARK(BM_menu_1000_script_in_process)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_menu_1000_script_kernsrv)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_polynomial_real_in_process)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_polynomial_real_kernsrv)->Unit(benchmark::kMillisecond);

}  // namespace

// Copy and paste of 10,000 text paragraphs through the worksheet clipboard format, on the
// offscreen platform: the copy of the whole marked worksheet (style table and records written
// in memory, handed to the clipboard), and the paste of it into an empty worksheet (the bytes
// read back and checked, the fragment inserted at the caret), each in ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/KWorksheetWindow.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/text/TextElement.h"
#include "document/exec/PlaceholderElement.h"
#include "document/exec/WorksheetDocument.h"
#include "document/exec/WorksheetFile.h"
#include "document/tree/ElementMarks.h"
#include "document/tree/ViewCaret.h"
#include "document/views/FontCache.h"
#include "platform/gui/Application.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/gui_test.h"
#include "tests/app/doc_window_support.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kParagraphs = 10000;

struct OffscreenApplication {
    OffscreenApplication() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        gui::ensureApplication();
        gui::test::activate();
        registerWorksheetReaders();   // the program's start-up does it
    }
};

// Two windows: the source of kParagraphs paragraphs ("line 1", ...) wholly marked, and an
// empty worksheet with its caret on the placeholder.
struct TransferScene {
    TransferScene() {
        auto document = std::make_unique<WorksheetDocument>(nullptr);
        auto* root = new SectionElement();
        for (int i = 1; i <= kParagraphs; ++i) {
            const std::string text = "line " + std::to_string(i) + " of the copied worksheet";
            auto* paragraph = new ParagraphElement(0, nullptr);
            paragraph->insertChild(new TextElement(-1, text.c_str()), nullptr, kInsertAfter);
            root->insertChild(paragraph, nullptr, kInsertAfter);
        }
        document->setRoot(root);
        source = open(std::move(document), sourceAdaptor);
        markSubtree(*root, 1);
        root->mark = 2;
        auto empty = std::make_unique<WorksheetDocument>(nullptr);
        auto* emptyRoot = new SectionElement();
        emptyRoot->insertChild(new PlaceholderElement(), nullptr, kInsertAfter);
        empty->setRoot(emptyRoot);
        target = open(std::move(empty), targetAdaptor);
        target->caret()->setPosition(emptyRoot->firstChild(), 0);
    }
    ~TransferScene() {
        delete target;
        delete source;
    }
    KWorksheetWindow* open(std::unique_ptr<WorksheetDocument> document, docwin_test::HoldingAdaptor& adaptor) {
        document->setHost(&host);
        auto* w = new KWorksheetWindow(&adaptor, std::move(document), nullptr);
        w->setSizePixel(Size(800, 600));
        w->open(nullptr);
        return w;
    }
    OffscreenApplication platform;   // first: the members below need the application
    docwin_test::AppWindowScope app;
    docwin_test::RecordingFrame frame;
    docwin_test::HoldingAdaptor sourceAdaptor;
    docwin_test::HoldingAdaptor targetAdaptor;
    FontCache fonts;
    docwin_test::ViewHost host{&fonts};   // the windows' documents take their fonts from it
    KWorksheetWindow* source = nullptr;
    KWorksheetWindow* target = nullptr;
};

void BM_copy_10000_paragraphs_to_the_clipboard(benchmark::State& state) {
    TransferScene scene;
    for (auto _ : state) {
        Clipboard::clear();
        const auto start = Clock::now();
        const bool copied = scene.source->transfer().copyFragment(nullptr, true, false);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (!copied) state.SkipWithError("nothing was copied");
    }
}
BENCHMARK(BM_copy_10000_paragraphs_to_the_clipboard)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_paste_10000_paragraphs_from_the_clipboard(benchmark::State& state) {
    for (auto _ : state) {
        TransferScene scene;   // not timed: a fresh empty target for each paste
        Clipboard::clear();
        if (!scene.source->transfer().copyFragment(nullptr, true, false)) state.SkipWithError("nothing was copied");
        const auto start = Clock::now();
        const bool pasted = scene.target->executeAction(EditAction::Paste);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        // Every paragraph arrived (before the placeholder), or the figure means nothing.
        if (!pasted || scene.target->document()->root()->childCount() != kParagraphs + 1)
            state.SkipWithError("the paragraphs did not all arrive");
    }
}
BENCHMARK(BM_paste_10000_paragraphs_from_the_clipboard)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

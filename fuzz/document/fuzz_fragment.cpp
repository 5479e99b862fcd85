// Fuzz target of worksheet fragments: arbitrary bytes read the way fetched clipboard or drag
// data is read (a reader over memory, the fragment read with its styles), the fragment's
// styles merged into a document, every kind search run, and every element written back.
// Checked: no crash, no leak, the error-jump depth and the tag table's read state as before,
// and rows and slots that agree with what the searches answer.
//
// The fragment read from the same bytes is then pasted into a worksheet window (offscreen)
// with KWindowTransfer::insertFragment at three carets: inside a text run, inside an input
// and on the placeholder, each in one undo group that is undone at once.  After the undo the
// document's element records must be byte for byte what they were before the paste.
//
// Spreadsheet records in the bytes become the program's own spreadsheet elements (the factory
// the program installs), so sheets are read, searched, written and pasted like any element.
//
// The fragment is also pasted into a spreadsheet's active cell (the sheet's paste dispatch,
// recorded as one in-place change of the sheet in an undo group) and undone: the sheet's cells
// must be what they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <stdlib.h>
#include <string>

#include "app/KWorksheetWindow.h"
#include "document/edit/UndoHistory.h"
#include "document/exec/PlaceholderElement.h"
#include "document/exec/WorksheetDocument.h"
#include "document/exec/WorksheetFile.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/sheet/KD_SpreadSheet.h"
#include "document/tree/ViewCaret.h"
#include "document/views/FontCache.h"
#include "platform/gui/Application.h"
#include "platform/gui/gui_test.h"
#include "document/elements/math/MathElement.h"
#include "document/edit/Document.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/text/TextElement.h"
#include "document/elements/WorksheetFragment.h"
#include "document/edit/EditBracket.h"
#include "tests/document/elements/sheet/sheet_fakes.h"
#include "tovu/print.h"
#include "document/exec/ExecutionGroup.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/StyleSet.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/Element.h"
#include "tovu/dag.h"
#include "util/errjump.h"
// After the document headers: Qt's keyword macros (emit) must not reach them.
#include "tests/app/doc_window_support.h"

namespace {

bool initialise() {
    tovu_start();
    registerWorksheetReaders();
    worksheetTagTable.registerSpreadsheetMaker(&makeSpreadsheetElement);
    return true;
}

void checkRow(int row, bool found, int rowCount) {
    if (found != (row >= 0) || row >= rowCount) std::abort();
}

// A worksheet window over: a paragraph with the text run "abcd", a group with the input
// "efgh", the placeholder.  Made once; every paste is undone, so the tree stays as it is.
// The offscreen platform and the application, before any window exists.
struct OffscreenApplication {
    OffscreenApplication() {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        gui::ensureApplication();
        gui::test::activate();
    }
};

struct PasteScene {
    PasteScene() {
        auto document = std::make_unique<WorksheetDocument>(nullptr, nullptr, &host);
        auto* root = new SectionElement();
        auto* paragraph = new ParagraphElement(0, nullptr);
        text = new TextElement(-1, "abcd");
        paragraph->insertChild(text, nullptr, kInsertAfter);
        root->insertChild(paragraph, nullptr, kInsertAfter);
        auto* group = new ExecutionGroup(ExecutionGroup::WithInput{});
        root->insertChild(group, nullptr, kInsertAfter);
        root->insertChild(new PlaceholderElement(), nullptr, kInsertAfter);
        document->setRoot(root);
        window = new KWorksheetWindow(&adaptor, std::move(document), nullptr);
        window->setSizePixel(Size(400, 300));
        window->open(nullptr);
        input = dynamic_cast<InputTextElement*>(group->firstChild()->firstChild());
        if (!input) std::abort();
        input->setText("efgh");
    }
    // The element records of the whole tree.
    std::string records() {
        KWorksheetWriter writer;
        WalkControl control;
        control.flags = WALK_BEFORE | WALK_AFTER;
        control.writer = &writer;
        walkTask(*window->document()->root(), WalkTask::WriteRecord, control);
        writer.flush();
        return writer.getBuffer();
    }
    OffscreenApplication platform;   // first: the members below need the application
    docwin_test::AppWindowScope app;
    docwin_test::RecordingFrame frame;
    docwin_test::HoldingAdaptor adaptor;
    FontCache fonts;
    docwin_test::ViewHost host{&fonts};   // the window's document takes its fonts from it
    KWorksheetWindow* window = nullptr;   // lives as long as the process
    TextElement* text = nullptr;
    InputTextElement* input = nullptr;
};

// A document holding one spreadsheet (A1 = 1, A2 = A1 + 1, B1 = x^2), its active cell B2.
struct SheetScene {
    SheetScene() {
        document.setRoot(root);
        auto* paragraph = new ParagraphElement(0, nullptr);
        auto* sheet = new sheetfakes::TestSheet;
        paragraph->insertChild(sheet, nullptr, kInsertAfter);
        root->insertChild(paragraph, nullptr, kInsertAfter);
        sheet->put(1, 1, "1;");
        sheet->put(2, 1, "~A1+1;");
        sheet->put(1, 2, "x^2;");
        sheet->standIn().setState(SheetGridStandIn::State{2, 2, false, CellBlock{}});
    }
    // The sheet in the tree (an undo puts a copy in its place).
    sheetfakes::TestSheet* sheet() {
        auto* s = dynamic_cast<sheetfakes::TestSheet*>(root->firstChild()->firstChild());
        if (!s) std::abort();
        return s;
    }
    // Every stored cell: position, input text and shown expression, in store order.
    std::string cells() {
        std::string out;
        sheet()->model().forEachCell([&](const SheetRegion::CellSlot& slot) {
            out += std::to_string(slot.row) + "," + std::to_string(slot.column) + ":" + slot.cell->inputText();
            NamedMathElement* content = slot.cell->content();
            if (content && content->expression()) out += "=" + print_to_text(content->expression());
            out += "\n";
        });
        return out;
    }
    Document document;
    SectionElement* root = new SectionElement();
};

void pasteIntoSheetAndUndo(const std::uint8_t* data, std::size_t size) {
    static SheetScene* scene = new SheetScene();
    std::unique_ptr<WorksheetFragment> fragment =
        WorksheetFragment::readFragmentFromText(reinterpret_cast<const char*>(data), size);
    if (!fragment) return;
    const std::string before = scene->cells();
    UndoHistory* history = scene->document.undoHistory();
    const int depth = errjump_depth();
    history->beginGroup("Paste", nullptr, false);
    sheetfakes::TestSheet* sheet = scene->sheet();
    try {
        ErrorGuard guard;
        recordInPlaceChange(sheet, [&] { sheet->editing().pasteDispatch(*fragment); });
    } catch (const ErrorJump&) {
    }
    history->endUndoGroup(nullptr);
    if (errjump_depth() != depth) std::abort();
    if (history->canUndo()) history->undo(nullptr);
    if (scene->cells() != before) std::abort();
    charStyleIndexMap.clear();
    paraStyleIndexMap.clear();
}

void pasteAndUndo(const std::uint8_t* data, std::size_t size) {
    static PasteScene* scene = new PasteScene();
    KWorksheetWindow* w = scene->window;
    Element* root = w->document()->root();
    const std::string before = scene->records();
    for (int where = 0; where < 3; ++where) {
        std::unique_ptr<WorksheetFragment> fragment =
            WorksheetFragment::readFragmentFromText(reinterpret_cast<const char*>(data), size);
        if (!fragment) return;
        ViewCaret* caret = w->caret();
        // The tree is as it was: the text run, the input and the placeholder are the same
        // elements again after every undo.
        Element* paragraph = root->childAt(0);
        Element* group = root->childAt(1);
        Element* placeholder = root->childAt(2);
        if (!paragraph || !group || !placeholder) std::abort();
        if (where == 0) caret->setPosition(paragraph->firstChild(), 2);
        if (where == 1) caret->setPosition(group->firstChild()->firstChild(), 2);
        if (where == 2) caret->setPosition(placeholder, 0);
        UndoHistory* history = w->document()->undoHistory();
        const int depth = errjump_depth();
        history->beginGroup("Paste", caret, false);
        try {
            ErrorGuard guard;
            w->transfer().insertFragment(*fragment);
        } catch (const ErrorJump&) {
        }
        history->endUndoGroup(caret);
        if (errjump_depth() != depth) std::abort();
        if (history->canUndo()) history->undo(caret);
        w->document()->relayout();
        if (scene->records() != before) std::abort();
    }
    charStyleIndexMap.clear();
    paraStyleIndexMap.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = initialise();
    (void)ready;
    int depth = errjump_depth();
    std::unique_ptr<WorksheetFragment> fragment =
        WorksheetFragment::readFragmentFromText(reinterpret_cast<const char*>(data), size);
    if (errjump_depth() != depth) std::abort();
    if (!fragment) return 0;
    const int rows = fragment->rowCount();
    struct Search {
        bool found;
        int row;
    };
    auto run = [](auto search) {
        Search s{false, -2};
        s.found = search(s.row);
        return s;
    };
    WorksheetFragment& f = *fragment;
    const Search searches[] = {
        run([&](int& row) { return f.findMathRow(row); }),
        run([&](int& row) { return f.findSpreadsheetRow(row); }),
        run([&](int& row) { return f.findMathElementRow(row); }),
        run([&](int& row) { return f.findGroupRow(row); }),
        run([&](int& row) { return f.findRowOfKindsFromStart(row, KIND_PARAGRAPH, KIND_SECTION, KIND_GROUP); }),
    };
    for (const Search& s : searches) checkRow(s.row, s.found, rows);
    {
        Document document;
        fragment->remapStyles(&document);
    }
    charStyleIndexMap.clear();
    paraStyleIndexMap.clear();
    KWorksheetWriter writer;
    for (int r = 0; r < rows; ++r) {
        for (int i = 0; i < fragment->rowLength(r); ++i) {
            Element* e = fragment->elementAt(r, i);
            if (!e) continue;
            WalkControl control;
            control.flags = WALK_BEFORE | WALK_AFTER;
            control.writer = &writer;
            walkTask(*e, WalkTask::WriteRecord, control);
        }
    }
    if (errjump_depth() != depth) std::abort();
    fragment.reset();
    pasteAndUndo(data, size);
    pasteIntoSheetAndUndo(data, size);
    return 0;
}

// Fuzz target of positions and selection inside math elements: arbitrary bytes read as
// "XPPMATH" records (the bytes after the first eight follow "{XPPMATH "), each element that
// comes back laid out in a paragraph of a document on a view of fixed metrics with a worksheet
// window, then the first eight bytes drive clicks, drags, Control-clicks, Shift-extensions and
// caret moves (0, 2, 14, 15) through the window's caret and selection, with and without an
// editing session, and the help text and marked-part record asked for.
// Checked: no crash, no leak, no use of a freed typeset path; the error-jump depth and the
// storage stack as before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document/edit/Document.h"
#include "fuzz/document/math_fuzz_view.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/ContainerElement.h"
#include "document/tree/Selection.h"
#include "document/tree/ViewCaret.h"
#include "tovu/storage.h"
#include "typeset/typeset.h"
#include "util/KString.h"
#include "util/errjump.h"

namespace {

// Run at the first input, not as this file's static initializer: the tag table is a global of
// the document library, and constructed after that initializer it would drop the readers.
bool start() {
    tovu_start();
    IdentifierStyleTable::loadBuiltin();
    registerMathReaders();
    return true;
}

class QuietCursor : public TextCursor {
public:
    void setSize(int, int) override {}
    void setPos(int, int) override {}
    void show() override {}
    void hide() override {}
};

class FuzzWindow : public ElementWindow {
public:
    FuzzWindow(Document* doc, DocumentView* v) : view_(v), caret_(doc, this), selection_(doc, this) {}
    DocumentView* view() override { return view_; }
    TextCursor* createCursor() override { return new QuietCursor; }
    bool isRectVisible(const ElementRect&) override { return true; }
    void scrollIntoView(const ElementRect&) override {}
    void invert(const ElementRect&) override {}
    ViewCaret* caret() override { return &caret_; }
    Selection* selection() override { return &selection_; }

private:
    DocumentView* view_;
    ViewCaret caret_;
    Selection selection_;
};

class Root : public ContainerElement {
public:
    Element* cloneElement() const override { return new Root; }
    int elementKind() const override { return KIND_SECTION; }
};

std::vector<std::unique_ptr<Element>> readMath(const std::string& bytes) {
    KWorksheetReader reader;
    reader.openMemory("{XPPMATH " + bytes + "}");
    reader.majorVersion = 3;
    std::vector<std::unique_ptr<Element>> out;
    try {
        ErrorGuard guard;   // a malformed record raises the file-format error
        for (int n = 0; n < 4; ++n) {
            Element* e = nullptr;
            if (!worksheetTagTable.readNewRep(reader, e, nullptr, false, nullptr)) break;
            if (e) out.emplace_back(e);
        }
    } catch (const ErrorJump&) {
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool started = start();
    (void)started;
    if (size < 8) return 0;
    storage_reset();
    const int depth = errjump_depth();
    const int stack = storage_stack_top();
    std::vector<std::unique_ptr<Element>> read = readMath(std::string(reinterpret_cast<const char*>(data) + 8, size - 8));
    {
        auto* doc = new Document;
        auto* root = new Root;
        doc->setRoot(root);
        auto view = std::make_unique<FixedMetricView>(doc);
        auto window = std::make_unique<FuzzWindow>(doc, view.get());
        view->window = window.get();
        std::vector<MathElement*> maths;
        for (auto& e : read) {
            auto* math = dynamic_cast<MathElement*>(e.get());
            if (!math) continue;
            e.release();
            auto* paragraph = new ParagraphElement(0, nullptr);
            paragraph->insertChild(math, nullptr, 2);
            root->insertChild(paragraph, nullptr, 2);
            maths.push_back(math);
        }
        const int width = 40 + data[0] * 2;
        view->geometry().setViewSize(width, 300);
        doc->setActiveView(view.get(), width, nullptr);
        ViewCaret& caret = *window->caret();
        Selection& selection = *window->selection();
        for (MathElement* math : maths) {
            if (data[1] & 1) math->mathEditing().ensureSession();
            ElementRect r = math->mathLayout().pieceRect(0);
            int w = r.width > 0 ? r.width : 1, h = r.height > 0 ? r.height : 1;
            for (int step = 0; step < 6; ++step) {
                const std::uint8_t b = data[2 + step];
                const int x = r.x + (b * 7) % (w + 20) - 10, y = r.y + (b * 13) % (h + 10) - 5;
                switch (b % 6) {
                case 0:   // a click
                case 1:   // a Control-click
                    caret.moveToPoint(x, y);
                    if (caret.heldElement() == math) math->mouseDown(ElementMouseEvent{x - r.x, y - r.y, 1, 1, false, b % 6 == 1});
                    break;
                case 2:   // a drag or Shift-click to here
                    caret.moveToPoint(x, y);
                    selection.extendTo(caret);
                    break;
                case 3:
                    math->movePosition(caret, (b >> 3) & 1 ? 2 : 0, nullptr, -1);
                    break;
                case 4:
                    math->movePosition(caret, (b >> 3) & 1 ? 15 : 14, nullptr, -1);
                    break;
                default: {
                    // A new layout frees every anchor; the positions stay on the element.
                    math->handleNotice(ElementNotice::StylesChanged, *std::make_unique<WalkControl>());
                    markNeedsLayout(*math->paragraph());
                    doc->setActiveView(view.get(), width + (b & 7), nullptr);
                    break;
                }
                }
                if (caret.heldElement() == math) {
                    math->locatePosition(caret);
                    math->isPositionSelected(caret);
                    math->lineAtPosition(caret);
                }
                math->mathEditing().anchorInSecondHalf(caret.offset());
            }
            KString word;
            math->helpWordAt(word, 0);
            KWorksheetWriter writer;
            WalkControl control;
            control.writer = &writer;
            control.flags = WALK_MARKED_ONLY;
            math->writeElement(control);
            ExtentRecord piece;
            math->draw(0, 0, ElementRect{}, piece, 0);
        }
        selection.clear();
        caret.detach(true);
        window.reset();
        view.reset();   // the document goes with its last view
    }
    if (errjump_depth() != depth || storage_stack_top() != stack) std::abort();
    return 0;
}

// Undo history timings: typing into one text element (one merged group), inserting many
// paragraphs in one group, and undoing and redoing both; prints the history's memory.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <string>

#include "document/tree/ContainerElement.h"
#include "document/edit/Document.h"
#include "document/edit/EditBracket.h"
#include "document/edit/EditRecord.h"
#include "document/edit/UndoHistory.h"

namespace {

bool textOf(const Element* e, std::string& out);

class Run : public Element {
public:
    explicit Run(std::string t = "") : text(std::move(t)) {}
    // The copy carries the text but no parent.
    Element* cloneElement() const override { return new Run(text); }
    int elementKind() const override { return KIND_TEXT; }
    ElementTraits traits() const override { return {.flowsInline = true, .text = true}; }
    Element* parent() const override { return parent_; }
    void setParent(Element* p) override { parent_ = p; }
    void locatePosition(TextPosition&) override {}
    // The undo record is given the element before the character is appended and the redo record
    // after it, so each is filled while the text is in the state it stands for. When nothing is
    // recording, the character is still appended.
    void type(char c) {
        EditBracket bracket(document());
        bool recording = bracket.isRecording();
        if (recording) {
            bracket.open();
            bracket.setUndoRecord(new ModifyRecord(document()));
            bracket.addUndoElement(this);
        }
        text.push_back(c);
        if (recording) {
            bracket.setRedoRecord(new ModifyRecord(document()));
            bracket.addRedoElement(this);
        }
    }
    std::string text;

private:
    Element* parent_ = nullptr;
};

// One class serves as section and paragraph, told apart by the kind passed in.
class Box : public ContainerElement {
public:
    explicit Box(int k) : kind_(k) {}
    Element* cloneElement() const override {
        auto* c = new Box(kind_);
        // Children are cloned recursively, so the copy shares no element with this tree.
        for (int i = 0; i < childCount(); ++i) c->insertChild(childAt(i)->cloneElement(), nullptr, kInsertAfter);
        return c;
    }
    int elementKind() const override { return kind_; }

private:
    int kind_;
};

// Returns false and leaves out untouched for a null pointer or an element that is not a Run.
bool textOf(const Element* e, std::string& out) {
    auto* r = dynamic_cast<const Run*>(e);
    if (!r) return false;
    out = r->text;
    return true;
}

// Covers the whole process, so a difference of two readings counts every block still held, the
// document's own included.
std::size_t heapInUse() { return mallinfo2().uordblks; }

void BM_undo_typing_10000_chars(benchmark::State& state) {
    // A global hook that stays set after this benchmark ends.
    textOfElement = &textOf;
    for (auto _ : state) {
        Document doc;
        auto* root = new Box(KIND_SECTION);
        doc.setRoot(root);
        auto* para = new Box(KIND_PARAGRAPH);
        root->insertChild(para, nullptr, kInsertAfter);
        auto* run = new Run;
        para->insertChild(run, nullptr, kInsertAfter);
        UndoHistory& h = *doc.undoHistory();
        std::size_t before = heapInUse();
        for (int i = 0; i < 10000; ++i) {
            // Each keystroke opens and closes its own group; the "groups" counter shows how many
            // remain, 1 when all have merged.
            h.beginGroup("Typing", nullptr, true);
            // The run is fetched from the tree each time, so the loop does not rely on the same
            // object staying there. Letters cycle: i = 27 types 'b'.
            static_cast<Run*>(para->childAt(0))->type(char('a' + i % 26));
            h.endUndoGroup(nullptr);
        }
        state.counters["groups"] = h.groupCount();
        // Read before undo and redo, so their allocations stay out of the figure.
        state.counters["history_bytes"] = double(heapInUse() - before);
        // One step takes back all the typing only if it merged into a single group.
        h.undo(nullptr);
        h.redo(nullptr);
        benchmark::DoNotOptimize(para->childAt(0));
    }
}
BENCHMARK(BM_undo_typing_10000_chars)->Unit(benchmark::kMillisecond);

void BM_undo_insert_10000_paragraphs(benchmark::State& state) {
    for (auto _ : state) {
        Document doc;
        auto* root = new Box(KIND_SECTION);
        doc.setRoot(root);
        UndoHistory& h = *doc.undoHistory();
        std::size_t before = heapInUse();
        // One group spans the whole loop, so a single undo covers all 10,000 paragraphs.
        h.beginGroup("Paste", nullptr, false);
        for (int i = 0; i < 10000; ++i) {
            auto* para = new Box(KIND_PARAGRAPH);
            // The run goes in while the paragraph is still detached, so the insertion into the
            // root brings in a complete paragraph.
            para->insertChild(new Run("p"), nullptr, kInsertAfter);
            root->insertChild(para, nullptr, kInsertAfter);
        }
        // The group must be closed before the undo below.
        h.endUndoGroup(nullptr);
        state.counters["history_bytes"] = double(heapInUse() - before);
        h.undo(nullptr);
        h.redo(nullptr);
        benchmark::DoNotOptimize(root->childCount());
    }
}
BENCHMARK(BM_undo_insert_10000_paragraphs)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

// Fuzz target of the "{MARK " record reader: arbitrary bytes read as records against a fixed
// tree (sections, groups, paragraphs, text and math runs).  A record that is accepted must put
// the position on an element of the tree with an offset that element accepts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "document/tree/ContainerElement.h"
#include "document/tree/ElementInputText.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/ElementTree.h"
#include "document/records/KWorksheetReader.h"

namespace {

// Serves as the root and as the section nested inside it. It adds only its kind and a clone that
// starts without children; child handling is left to ContainerElement.
class Section : public ContainerElement {
public:
    Element* cloneElement() const override { return new Section; }
    int elementKind() const override { return KIND_SECTION; }
};

class Group : public ContainerElement {
public:
    Element* cloneElement() const override { return new Group; }
    int elementKind() const override { return KIND_GROUP; }
};

class Paragraph : public CompositeElement {
public:
    Element* cloneElement() const override { return new Paragraph; }
    int elementKind() const override { return KIND_PARAGRAPH; }
};

// A leaf that is its own input text: inputText() hands back the same object, and the length is
// fixed at construction, so the valid offsets of each run are known in advance.
class Run : public Element, public ElementInputText {
public:
    Run(int kind, int length) : kind_(kind), length_(length) {}
    // The copy takes kind and length but not the parent, so it starts detached.
    Element* cloneElement() const override { return new Run(kind_, length_); }
    int elementKind() const override { return kind_; }
    ElementTraits traits() const override { return {.flowsInline = true}; }
    Element* parent() const override { return parent_; }
    void setParent(Element* p) override { parent_ = p; }
    ElementInputText* inputText() override { return this; }
    int inputTextLength() const override { return length_; }
    void locatePosition(TextPosition&) override {}

private:
    Element* parent_ = nullptr;
    int kind_;
    int length_;
};

// Builds four groups of three paragraphs, then a nested section holding an empty group, so that a
// path can also end in a container without children.
Element* buildTree() {
    auto* root = new Section;
    for (int g = 0; g < 4; ++g) {
        auto* group = new Group;
        root->insertChild(group, nullptr, kInsertAfter);
        for (int p = 0; p < 3; ++p) {
            auto* para = new Paragraph;
            group->insertChild(para, nullptr, kInsertAfter);
            // Text lengths are 5, 6 and 7 within a group, so an offset of 6 fits the second
            // paragraph's text but not the first's.
            para->insertChild(new Run(KIND_TEXT, 5 + p), nullptr, kInsertAfter);
            para->insertChild(new Run(KIND_MATH, 3), nullptr, kInsertAfter);
            // With length 0, the only offset this run accepts is 0.
            para->insertChild(new Run(KIND_INPUT_TEXT, 0), nullptr, kInsertAfter);
        }
    }
    auto* nested = new Section;
    root->insertChild(nested, nullptr, kInsertAfter);
    nested->insertChild(new Group, nullptr, kInsertAfter);
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built once and shared by all inputs, so reading a record must leave the tree unchanged. The
    // static pointer keeps it reachable for the leak check.
    static Element* root = buildTree();
    KWorksheetReader reader;
    reader.openMemory(reinterpret_cast<const char*>(data), size);
    // The position outlives each record: a later one starts from whatever the earlier ones left in
    // it.
    ElementPosition position(static_cast<ElementDocument*>(nullptr));
    for (int records = 0; records < 8 && !reader.atEnd(); ++records) {
        // A refused record still counts towards the eight, so the loop ends even if the reader
        // makes no progress.
        if (!readMark(reader, position, root)) continue;
        Element* e = position.heldElement();
        if (!e || !contains(*root, e)) std::abort();
        int kind = e->elementKind();
        int off = position.offset();
        int length = inputTextLength(*e);
        // The end offset is valid: a text of length 5 accepts 0 to 5.
        if ((kind == KIND_TEXT || kind == KIND_INPUT_TEXT) && (off < 0 || off > length)) std::abort();
        // Math also accepts -1, so the run of length 3 takes -1 to 3.
        if (kind == KIND_MATH && (off < -1 || off > length)) std::abort();
        if (kind != KIND_TEXT && kind != KIND_INPUT_TEXT && kind != KIND_MATH && off != 0) std::abort();
    }
    return 0;
}

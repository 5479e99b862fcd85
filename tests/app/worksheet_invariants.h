#pragma once
// What the editing tests of the worksheet window read off a worksheet: an outline of its tree
// and the faults of its structure (groups, inputs, outputs, the caret).
#include <string>

#include "document/elements/math/MathElement.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/TextElement.h"
#include "document/tree/Element.h"
#include "document/tree/ElementTree.h"
#include "document/tree/ViewCaret.h"

namespace worksheet_window_test {

// An outline of a tree: S[...] section, G[...] group, P[...] paragraph (P>[...] with a prompt,
// O[...] an output), I:text input, T:text run, M math, X math input, _ placeholder; children
// separated by blanks.
inline std::string treeOutline(const Element* e) {
    if (!e) return "";
    std::string children;
    for (int i = 0, n = e->childCount(); i < n; ++i) {
        if (i) children += " ";
        children += treeOutline(e->childAt(i));
    }
    switch (e->elementKind()) {
    case KIND_SECTION: return "S[" + children + "]";
    case KIND_GROUP: return "G[" + children + "]";
    case KIND_PARAGRAPH: {
        auto* p = static_cast<const ParagraphElement*>(e);
        const char* head = p->isOutput() ? "O" : p->prompt() ? "P>" : "P";
        return head + ("[" + children + "]");
    }
    case KIND_INPUT_TEXT: return std::string("I:") + static_cast<const InputTextElement*>(e)->text();
    case KIND_TEXT: {
        auto* t = static_cast<const TextElement*>(e);
        return "T:" + std::string(t->text(), static_cast<std::size_t>(t->textLength()));
    }
    case KIND_MATH: return "M";
    case KIND_EXPRESSION_EDIT: return "X";
    case KIND_PLACEHOLDER: return "_";
    default: return "?" + std::to_string(e->elementKind());
    }
}

// The first fault of a group: its first child is the input paragraph (with its prompt, not an
// output); outputs come only after the input.  Empty when there is none.
inline std::string groupFault(const Element* group) {
    const Element* first = group->firstChild();
    if (!first) return "an empty group";
    auto* input = dynamic_cast<const ParagraphElement*>(first);
    if (!input) return "a group that starts with no paragraph";
    if (input->isOutput()) return "a group that starts with an output";
    if (!input->prompt()) return "a group whose first paragraph has no prompt";
    if (input->childCount() == 0) return "a group whose input paragraph is empty";
    for (int i = 0; i < input->childCount(); ++i)
        if (input->childAt(i)->elementKind() == KIND_MATH) return "a result inside an input paragraph";
    return "";
}

// The first fault of a worksheet: a group fault, or a caret outside the tree.  Empty when there
// is none.
inline std::string worksheetFault(Element* root, ViewCaret* caret) {
    std::string fault;
    auto visit = [&](auto&& self, Element* e) -> void {
        for (int i = 0; fault.empty() && i < e->childCount(); ++i) {
            Element* c = e->childAt(i);
            if (c->elementKind() == KIND_GROUP) fault = groupFault(c);
            else if (c->elementKind() == KIND_SECTION) self(self, c);
        }
    };
    visit(visit, root);
    if (!fault.empty()) return fault;
    if (caret) {
        Element* at = caret->element();
        if (!at) return "no caret";
        if (at != root && !contains(*root, at)) return "a caret outside the worksheet";
    }
    return "";
}

}  // namespace worksheet_window_test

// ParagraphEditing: the paragraph's editing commands, offered by the caret after the child at
// the caret has refused them.  Everything that reaches the caret is here.
#include <cstring>
#include <memory>

#include "document/edit/Document.h"
#include "document/edit/EditBracket.h"
#include "document/edit/EditRecord.h"
#include "document/elements/text/FormatCommand.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/text/ParagraphEditing.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/text/TextElement.h"
#include "document/styles/StyleSet.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/ElementTree.h"
#include "document/tree/ViewCaret.h"

namespace {


// Carries out Enter, section insertion, formats, styles, typing and deletion on a paragraph.
// command() picks the branch by action; false passes the command on, while true means it is taken,
// even when the only effect is a beep or nothing changes. Enter, new sections and joins change the
// tree under a LayoutHoldScope, and the first two place the caret once that scope has ended. Style
// changes go through recordParagraph, then notify the document and lay the paragraph out. New
// paragraphs and sections stay owned here until insertChild accepts them.
StyleSet* stylesOf(Element* e) {
    ElementDocument* doc = e->document();
    return doc ? doc->styleSet() : nullptr;
}

// Records the paragraph before and after `change` as a modify pair.
template <typename Change>
void recordParagraph(ParagraphElement* p, Change change) {
    EditBracket bracket(p->document());
    // Asked once, so the undo and redo halves are either both filled or both left out; the change
    // itself runs in either case. The undo half has to be filled first, while the paragraph still
    // has its old state.
    bool recording = bracket.isRecording();
    if (recording) {
        bracket.open();
        bracket.setUndoRecord(new ModifyRecord(p->document()));
        bracket.addUndoElement(p);
    }
    change();
    if (recording) {
        bracket.setRedoRecord(new ModifyRecord(p->document()));
        bracket.addRedoElement(p);
    }
}

}  // namespace

// Children already there are left alone. enter() passes the edited paragraph as model, so that
// Enter in an input line yields another input line. A prompt already set is kept; otherwise the
// model's is used, then the document's input prompt.
void ParagraphEditing::fillIfEmpty(ParagraphElement& self, const ParagraphElement& model) {
    if (self.childCount() > 0) return;
    Element* first = model.firstChild();
    if (first && first->isActiveInput()) {
        self.insertChild(new InputTextElement(1, ""), nullptr, kInsertAfter);
        if (!self.prompt()) self.setPrompt(model.prompt() ? model.prompt() : ParagraphElement::inputPrompt(self.document()));
    } else {
        self.insertChild(new TextElement(-1, ""), nullptr, kInsertAfter);
    }
}

// Finds the place where the paragraph breaks and handles it in one of three ways: a new paragraph
// after it, an empty one before it, or a split. The caret ends at the start of `target`, which for
// the second way is the new paragraph above.
bool ParagraphEditing::enter() {
    ParagraphElement& self = paragraph_;
    ViewCaret* caret = activeCaretOf(self);
    Element* p = self.parent();
    if (!caret || !p) return false;
    Element* at = caret->heldElement();
    // At the prompt the caret stands at the start of the line's first element.
    if (at == &self && caret->offset() == 0 && self.prompt() && self.firstChild()) at = self.firstChild();
    // Enter in an active input runs its group: the paragraph leaves it to the group above.
    if (at && at->isActiveInput()) return false;
    // Outputs are not edited by typing: Enter there is the group's Enter, as elsewhere in it.
    if (self.isOutput() && enclosingGroup(self)) return false;
    int count = self.childCount();
    Element* last = self.lastChild();
    auto* lastRun = at && at == last ? dynamic_cast<TextElement*>(at) : nullptr;
    // At the end means the paragraph holds the caret past its last child, or the last child is a
    // text run with the caret at its length: offset 3 of 3 children, or offset 5 in a 5-character
    // last run. An empty paragraph counts too, since 0 >= 0.
    bool atEnd = (at == &self && caret->offset() >= count) || (lastRun && caret->offset() >= lastRun->textLength());
    ParagraphElement* target = nullptr;
    {
        LayoutHoldScope hold(self.document());
        if (atEnd) {
            int next = -1;
            if (const ParaStyle* style = self.paraStyle()) next = style->nextStyle;
            auto made = std::make_unique<ParagraphElement>(next >= 0 ? next : self.styleForSplit(), nullptr);
            made->insertChild(new TextElement(-1, ""), nullptr, kInsertAfter);
            if (!p->insertChild(made.get(), &self, kInsertAfter)) return false;
            target = made.release();
        } else {
            int index = at == &self ? caret->offset() : self.indexOfChild(at);
            if (at != &self && at) {
                Element* second = at->splitAt(*caret);
                // The break falls before the second half. With children a, b, c and the caret
                // inside b, the split gives a, b, b2, c and index 2. No second half is treated as
                // a break after the last child.
                index = second ? self.indexOfChild(second) : self.childCount();
                if (index < 0) index = self.childCount();
            }
            if (index <= 0) {
                // At the very start: an empty paragraph of the same style above this one; above
                // a group's first line it becomes that line and takes the prompt along.
                const bool groupLine = p->elementKind() == KIND_GROUP && p->firstChild() == &self;
                auto made = std::make_unique<ParagraphElement>(self.styleIndex, groupLine ? self.prompt() : nullptr);
                fillIfEmpty(*made, self);
                if (!p->insertChild(made.get(), &self, kInsertBefore)) return false;
                target = made.release();
            } else {
                target = dynamic_cast<ParagraphElement*>(self.splitAtIndex(index));
                if (!target || target == &self) return false;
                fillIfEmpty(*target, self);
            }
        }
    }
    if (Element* first = target->firstChild()) caret->setPosition(first, 0);
    else caret->setPosition(target, 0);
    return true;
}

bool ParagraphEditing::insertSection(bool subsection) {
    ParagraphElement& self = paragraph_;
    Element* child = nullptr;
    Element* section = enclosingSection(self, &child);
    if (!section || !child) return false;
    Element* where = section;
    Element* after = child;
    // The depth gives the new level. From a section at depth 2, a subsection gets level 3 inside
    // it, after `child`; a plain section gets level 2 beside it, in its parent. At depth 0 both go
    // inside at level 1.
    int depth = ancestorCount(*section);
    int level = depth + 1;
    if (!subsection && depth != 0 && section->parent()) {
        where = section->parent();
        after = section;
        level = depth;
    }
    auto made = std::make_unique<SectionElement>(level);
    SectionElement* raw = made.get();
    {
        LayoutHoldScope hold(self.document());
        if (!where->insertChild(raw, after, kInsertAfter)) return false;
        made.release();
    }
    if (ViewCaret* caret = activeCaretOf(self))
        if (Element* stop = firstCaretStop(*raw)) caret->setPosition(stop, 0);
    return true;
}

bool ParagraphEditing::setFormat(const FormatCommand& format) {
    ParagraphElement& self = paragraph_;
    if (self.mark == 2 && format.isCharacterFormat()) return false;   // the runs apply it
    StyleSet* set = stylesOf(&self);
    if (!set) return false;
    // The request carries just the attributes to change; toggles read their present value from the
    // resolved style. The reference is used only before changeParaStyle, which works on the same
    // set.
    const ParaStyle& current = set->resolvedParaStyle(self.styleIndex);
    ParaStyle request(-1);
    // 1 becomes 2; any other value, 0 as well as 2, becomes 1.
    auto toggled = [](int value) { return value == 1 ? 2 : 1; };
    switch (format.id) {
    case CommandId::Italic: request.charPart.italic = toggled(current.charPart.italic); break;
    case CommandId::Bold: request.charPart.bold = toggled(current.charPart.bold); break;
    case CommandId::Underline: request.charPart.underline = toggled(current.charPart.underline); break;
    case CommandId::ParagraphFormat:
        if (!format.paraStyle) return false;
        request = *format.paraStyle;
        break;
    case CommandId::LeftJustify: request.justification = ParaStyle::JUSTIFY_LEFT; break;
    case CommandId::RightJustify: request.justification = ParaStyle::JUSTIFY_RIGHT; break;
    case CommandId::Center: request.justification = ParaStyle::JUSTIFY_CENTRE; break;
    case CommandId::Bullet: request.listKind = current.listKind == 2 ? 1 : 2; break;
    case CommandId::FontName:
        if (!format.text) return false;
        request.charPart.setFontName(format.text);
        break;
    case CommandId::FontSize:
        request.charPart.sizeMode = 1;
        // Clamped before the narrowing to 16 bits, so 40000 becomes 32767 instead of wrapping to a
        // negative size, and 0 becomes 1.
        request.charPart.size = std::int16_t(format.size < 1 ? 1 : format.size > 32767 ? 32767 : format.size);
        break;
    default:
        return false;
    }
    int index = self.styleIndex;
    // The style to use is read back from `index` after the call. When the call returns false
    // nothing is recorded or laid out, yet the command counts as taken.
    if (set->changeParaStyle(index, request)) {
        recordParagraph(&self, [&] { self.styleIndex = std::int16_t(index); });
        if (ElementDocument* doc = self.document()) doc->notifyStylesChanged(&self);
        markNeedsLayout(self);
        ElementExtent ignored;
        self.layout(ignored);
        if (ViewCaret* caret = activeCaretOf(self)) caret->refreshWindow();
    }
    return true;
}

bool ParagraphEditing::deleteWithBuffer(bool backward, Element* child) {
    ParagraphElement& self = paragraph_;
    Element* p = self.parent();
    int index = self.indexOfChild(child);
    if (index < 0) return false;
    if ((backward && index == 0) || (!backward && index == self.childCount() - 1)) {
        // At the paragraph's edge: the paragraph before (Backspace) or after (Delete) joins
        // when it may; the first of the two keeps its prompt and style, the second goes.
        auto* other = dynamic_cast<ParagraphElement*>(p ? (backward ? p->previousChild(&self) : p->nextChild(&self)) : nullptr);
        // joinsWith also refuses null, which covers a missing sibling and one that is no
        // paragraph. The beep is the answer then, and true keeps the command from going further.
        if (!self.joinsWith(other)) {
            if (ElementDocument* doc = self.document()) doc->beep();
            return true;
        }
        LayoutHoldScope hold(self.document());
        ParagraphElement* first = backward ? other : &self;
        // From here on only `first` is touched: for Backspace the paragraph being edited is the
        // second one, which goes in the join.
        first->joinWithSibling(2);
        markNeedsLayout(*first);
        return true;
    }
    LayoutHoldScope hold(self.document());
    // Backspace goes on at the end of the child before, Delete at the start of the one after;
    // the caret stands there for the call and comes back afterwards.
    Element* neighbour = backward ? self.childAt(index - 1) : self.childAt(index + 1);
    ViewCaret* caret = activeCaretOf(self);
    if (!neighbour || !caret) return false;
    Element* home = caret->heldElement();
    int homeOffset = caret->offset();
    TextPosition end(neighbour, 0);
    if (backward) neighbour->movePosition(end, MOVE_TEXT_END_OR_OBJECT_START, nullptr, -1);
    caret->setPosition(neighbour, backward ? end.offset() : 0);
    // An object before the caret goes whole, as Delete takes it.
    DeleteRequest passed;
    // A text of 4 characters before the caret gets the caret at 4 and a backward request; an
    // object gets it at its start and a forward one.
    passed.backward = backward && neighbour->traits().text;
    bool handled = neighbour->command(EditCommand::deleting(passed));
    if (home && home->parent()) caret->setPosition(home, homeOffset);
    markNeedsLayout(self);
    return handled;
}

bool ParagraphEditing::command(const EditCommand& command) {
    ParagraphElement& self = paragraph_;
    ViewCaret* caret = activeCaretOf(self);
    const std::string_view text = command.text;
    switch (command.action) {
    case EditAction::Enter:
        return enter();
    case EditAction::InsertSubsection:
    case EditAction::InsertSection:
        return insertSection(command.action == EditAction::InsertSubsection);
    case EditAction::SetFormat:
        return command.format() && setFormat(*command.format());
    case EditAction::SetParagraphStyle: {
        // The style by name (the style box of the context bar) or by index.
        int index = -1;
        if (!text.empty()) {
            const StyleSet* styles = stylesOf(&self);
            index = styles ? styles->findParaStyle(std::string(text)) : -1;
            if (index < 0) return false;
        } else if (const StyleChoice* choice = command.get<StyleChoice>()) {
            index = choice->index;
        }
        // An unknown name was refused above; a missing choice, an index out of range or the style
        // already in use is taken without a record or a layout.
        if (index == self.styleIndex || index < 0 || index >= StyleSet::INDEX_LIMIT) return true;
        recordParagraph(&self, [&] { self.styleIndex = std::int16_t(index); });
        if (ElementDocument* doc = self.document()) doc->notifyStylesChanged(&self);
        markNeedsLayout(self);
        ElementExtent ignored;
        self.layout(ignored);
        return true;
    }
    case EditAction::TypeText:
    case EditAction::TypeChar: {
        // Typing is taken here only while the paragraph itself holds the caret, between children;
        // with the caret in a child this returns false.
        if (!caret || caret->heldElement() != &self || text.empty()) return false;
        // Outputs are not edited by typing.
        if (self.isOutput() && enclosingGroup(self)) {
            if (ElementDocument* doc = self.document()) doc->beep();
            return true;
        }
        // The string copy supplies the terminating zero that a string_view need not have.
        auto* run = new TextElement(-1, std::string(text).c_str());
        if (!self.insertChild(run, self.childAt(caret->offset()), kInsertBefore)) {
            delete run;
            return false;
        }
        caret->setPosition(run, run->textLength());
        return true;
    }
    case EditAction::Delete: {
        if (self.mark == 1) break;
        const DeleteAtEdge* edge = command.get<DeleteAtEdge>();
        if (!edge || !edge->child) return false;
        return deleteWithBuffer(edge->backward, edge->child);
    }
    case EditAction::DeleteParagraph:
        break;
    default:
        return false;
    }
    // Delete Paragraph (and Delete on a wholly marked paragraph).
    Element* p = self.parent();
    if (!p) return false;
    // The caret may be held inside the paragraph, so this has to come before the paragraph is
    // destroyed; nothing after destroyChild may use self.
    if (caret) caret->holdAsPoint();
    p->destroyChild(&self);
    return true;
}

bool ParagraphElement::command(const EditCommand& command) { return ParagraphEditing(*this).command(command); }

// Symmetric in the two paragraphs. Outside a group two sibling paragraphs may join unless one is
// an output; within a group both must also hold an input as a direct child, so an input line does
// not merge with a line of plain text.
bool ParagraphElement::joinsWith(const ParagraphElement* other) const {
    if (!other || other == this || other->parent() != parent() || isOutput() || other->isOutput()) return false;
    if (!parent() || parent()->elementKind() != KIND_GROUP) return true;
    auto holdsInput = [](const ParagraphElement* p) {
        for (int i = 0; i < p->childCount(); ++i)
            if (Element* c = p->childAt(i); c->elementKind() == KIND_INPUT_TEXT || c->elementKind() == KIND_EXPRESSION_EDIT)
                return true;
        return false;
    };
    return holdsInput(this) && holdsInput(other);
}

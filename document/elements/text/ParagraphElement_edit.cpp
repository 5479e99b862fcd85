// ParagraphElement's editing commands, offered by the caret after the child at the caret has
// refused them: Enter, section insertion, paragraph formats and styles, typing at paragraph
// level and deletion across children and paragraphs.  Everything that reaches the caret is
// here.
#include <cstring>
#include <memory>

#include "document/edit/Document.h"
#include "document/edit/EditBracket.h"
#include "document/edit/EditRecord.h"
#include "document/elements/text/FormatCommand.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/elements/text/TextElement.h"
#include "document/styles/StyleSet.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/ViewCaret.h"

namespace {


StyleSet* stylesOf(Element* e) {
    ElementDocument* doc = e->document();
    return doc ? doc->styleSet() : nullptr;
}

// Records the paragraph before and after `change` as a modify pair.
template <typename Change>
void recordParagraph(ParagraphElement* p, Change change) {
    EditBracket bracket(p->document());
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

void ParagraphElement::fillIfEmpty(const ParagraphElement& model) {
    if (childCount() > 0) return;
    Element* first = model.firstChild();
    if (first && first->isActiveInput()) {
        insertChild(new InputTextElement(1, ""), nullptr, kInsertAfter);
        if (!prompt_) setPrompt(model.prompt() ? model.prompt() : inputPrompt(document()));
    } else {
        insertChild(new TextElement(-1, ""), nullptr, kInsertAfter);
    }
}

bool ParagraphElement::enter() {
    ViewCaret* caret = activeCaret();
    Element* p = parent();
    if (!caret || !p) return false;
    Element* at = caret->heldElement();
    // At the prompt the caret stands at the start of the line's first element.
    if (at == this && caret->offset() == 0 && prompt_ && firstChild()) at = firstChild();
    // Enter in an active input runs its group: the paragraph leaves it to the group above.
    if (at && at->isActiveInput()) return false;
    // Outputs are not edited by typing: Enter there is the group's Enter, as elsewhere in it.
    if (isOutput() && enclosingGroup()) return false;
    int count = childCount();
    Element* last = lastChild();
    auto* lastRun = at && at == last ? dynamic_cast<TextElement*>(at) : nullptr;
    bool atEnd = (at == this && caret->offset() >= count) || (lastRun && caret->offset() >= lastRun->textLength());
    ParagraphElement* target = nullptr;
    {
        LayoutHoldScope hold(document());
        if (atEnd) {
            int next = -1;
            if (const ParaStyle* style = paraStyle()) next = style->nextStyle;
            auto made = std::make_unique<ParagraphElement>(next >= 0 ? next : styleForSplit(), nullptr);
            made->insertChild(new TextElement(-1, ""), nullptr, kInsertAfter);
            if (!p->insertChild(made.get(), this, kInsertAfter)) return false;
            target = made.release();
        } else {
            int index = at == this ? caret->offset() : indexOfChild(at);
            if (at != this && at) {
                Element* second = at->splitAt(*caret);
                index = second ? indexOfChild(second) : childCount();
                if (index < 0) index = childCount();
            }
            if (index <= 0) {
                // At the very start: an empty paragraph of the same style above this one; above
                // a group's first line it becomes that line and takes the prompt along.
                const bool groupLine = p->elementKind() == KIND_GROUP && p->firstChild() == this;
                auto made = std::make_unique<ParagraphElement>(styleIndex, groupLine ? prompt_.get() : nullptr);
                made->fillIfEmpty(*this);
                if (!p->insertChild(made.get(), this, kInsertBefore)) return false;
                target = made.release();
            } else {
                target = dynamic_cast<ParagraphElement*>(splitAtIndex(index));
                if (!target || target == this) return false;
                target->fillIfEmpty(*this);
            }
        }
    }
    if (Element* first = target->firstChild()) caret->setPosition(first, 0);
    else caret->setPosition(target, 0);
    return true;
}

bool ParagraphElement::insertSection(bool subsection) {
    Element* child = nullptr;
    Element* section = enclosingSection(&child);
    if (!section || !child) return false;
    Element* where = section;
    Element* after = child;
    int depth = section->ancestorCount();
    int level = depth + 1;
    if (!subsection && depth != 0 && section->parent()) {
        where = section->parent();
        after = section;
        level = depth;
    }
    auto made = std::make_unique<SectionElement>(level);
    SectionElement* raw = made.get();
    {
        LayoutHoldScope hold(document());
        if (!where->insertChild(raw, after, kInsertAfter)) return false;
        made.release();
    }
    if (ViewCaret* caret = activeCaret())
        if (Element* stop = raw->firstCaretStop()) caret->setPosition(stop, 0);
    return true;
}

bool ParagraphElement::setFormat(const FormatCommand& format) {
    if (mark == 2 && format.isCharacterFormat()) return false;   // the runs apply it
    StyleSet* set = stylesOf(this);
    if (!set) return false;
    const ParaStyle& current = set->resolvedParaStyle(styleIndex);
    ParaStyle request(-1);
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
        request.charPart.size = std::int16_t(format.size < 1 ? 1 : format.size > 32767 ? 32767 : format.size);
        break;
    default:
        return false;
    }
    int index = styleIndex;
    if (set->changeParaStyle(index, request)) {
        recordParagraph(this, [&] { styleIndex = std::int16_t(index); });
        if (ElementDocument* doc = document()) doc->notifyStylesChanged(this);
        markNeedsLayout();
        ElementExtent ignored;
        layout(ignored);
        if (ViewCaret* caret = activeCaret()) caret->refreshWindow();
    }
    return true;
}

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

bool ParagraphElement::deleteWithBuffer(bool backward, Element* child) {
    Element* p = parent();
    int index = indexOfChild(child);
    if (index < 0) return false;
    if ((backward && index == 0) || (!backward && index == childCount() - 1)) {
        // At the paragraph's edge: the paragraph before (Backspace) or after (Delete) joins
        // when it may; the first of the two keeps its prompt and style, the second goes.
        auto* other = dynamic_cast<ParagraphElement*>(p ? (backward ? p->previousChild(this) : p->nextChild(this)) : nullptr);
        if (!joinsWith(other)) {
            if (ElementDocument* doc = document()) doc->beep();
            return true;
        }
        LayoutHoldScope hold(document());
        ParagraphElement* first = backward ? other : this;
        first->joinWithSibling(2);
        first->markNeedsLayout();
        return true;
    }
    LayoutHoldScope hold(document());
    // Backspace goes on at the end of the child before, Delete at the start of the one after;
    // the caret stands there for the call and comes back afterwards.
    Element* neighbour = backward ? childAt(index - 1) : childAt(index + 1);
    ViewCaret* caret = activeCaret();
    if (!neighbour || !caret) return false;
    Element* home = caret->heldElement();
    int homeOffset = caret->offset();
    TextPosition end(neighbour, 0);
    if (backward) neighbour->movePosition(end, MOVE_TEXT_END_OR_OBJECT_START, nullptr, -1);
    caret->setPosition(neighbour, backward ? end.offset() : 0);
    // An object before the caret goes whole, as Delete takes it.
    DeleteRequest passed;
    passed.backward = backward && neighbour->isText();
    bool handled = neighbour->command(EditCommand::deleting(passed));
    if (home && home->parent()) caret->setPosition(home, homeOffset);
    markNeedsLayout();
    return handled;
}

bool ParagraphElement::command(const EditCommand& command) {
    ViewCaret* caret = activeCaret();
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
            const StyleSet* styles = stylesOf(this);
            index = styles ? styles->findParaStyle(std::string(text)) : -1;
            if (index < 0) return false;
        } else if (const StyleChoice* choice = command.get<StyleChoice>()) {
            index = choice->index;
        }
        if (index == styleIndex || index < 0 || index >= StyleSet::INDEX_LIMIT) return true;
        recordParagraph(this, [&] { styleIndex = std::int16_t(index); });
        if (ElementDocument* doc = document()) doc->notifyStylesChanged(this);
        markNeedsLayout();
        ElementExtent ignored;
        layout(ignored);
        return true;
    }
    case EditAction::TypeText:
    case EditAction::TypeChar: {
        if (!caret || caret->heldElement() != this || text.empty()) return false;
        // Outputs are not edited by typing.
        if (isOutput() && enclosingGroup()) {
            if (ElementDocument* doc = document()) doc->beep();
            return true;
        }
        auto* run = new TextElement(-1, std::string(text).c_str());
        if (!insertChild(run, childAt(caret->offset()), kInsertBefore)) {
            delete run;
            return false;
        }
        caret->setPosition(run, run->textLength());
        return true;
    }
    case EditAction::Delete: {
        if (mark == 1) break;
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
    Element* p = parent();
    if (!p) return false;
    if (caret) caret->holdAsPoint();
    p->destroyChild(this);
    return true;
}

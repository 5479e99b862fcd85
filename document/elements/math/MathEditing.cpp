// MathEditing: a math element's editing session, the anchors of the positions inside its
// expression, selection, and the expression-editing bar (MathEditing.h).
#include "document/elements/math/MathEditing.h"

#include <string>

#include "document/edit/Document.h"
#include "document/edit/EditBracket.h"
#include "document/elements/DocumentSession.h"
#include "document/elements/math/ExpressionEditElement.h"
#include "document/elements/math/KAlgeb.h"
#include "document/elements/math/MathCommands.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/math/ViewTypesetDevice.h"
#include "document/tree/ElementMarks.h"
#include "document/tree/ElementPosition.h"
#include "document/tree/ElementTree.h"
#include "document/tree/Selection.h"
#include "document/tree/ViewCaret.h"
#include "help/hwords.h"
#include "typeset/mathedit/selection.h"
#include "util/KString.h"
#include "util/messages.h"

namespace {

// The one-line print of an expression through a KAlgeb ("" for none).
std::string oneLine(const DagWord* d) {
    KString text;
    KAlgeb(d).toText(text);
    return text.text() ? std::string(text.text()) : std::string();
}

}  // namespace

void MathEditing::startFrom(const MathEditSession& other, int n) {
    session_ = std::make_unique<MathEditSession>(this, other, n);
}

// ---- what the session asks of its element ------------------------------------------------------------

void MathEditing::relayout() { element_.mathLayout().relayout(); }

void MathEditing::setExpression(const DagWord* dag) { element_.setExpression(dag); }

void MathEditing::newExpression(const DagWord* dag) { element_.refreshLabelText(dag); }

bool MathEditing::canShowVersionInPlace(int n) {
    (void)n;
    return element_.isEditableInput();
}

DagHolder* MathEditing::dagHolder() { return element_.dagHolder(); }

bool MathEditing::worksheetComputing() {
    DocumentSession* session = sessionOf(element_.document());
    return session && session->computing();
}

// ---- anchors ---------------------------------------------------------------------------------------

void MathEditing::clearAnchor(int slot) {
    Anchor& a = anchors_[slot];
    if (a.node) {
        // A path belongs to the context it was found in; without one it was already dropped
        // with the holder (never the case: holders are freed after the anchors).
        if (TypesetContext* ctx = element_.mathLayout().typesetContext()) typeset_path_free(ctx, a.node);
    }
    a = Anchor{};
}

void MathEditing::freeAnchors() {
    for (int i = 0; i < kAnchorCount; ++i) clearAnchor(i);
}

int MathEditing::anchorSlotFor(const ElementPosition* position) const {
    for (int i = 0; i < kAnchorCount; ++i)
        if (anchors_[i].position == position) return i;
    for (int i = 0; i < kAnchorCount; ++i)
        if (!anchors_[i].position) return i;
    return 0;
}

bool MathEditing::anchorHolds(int slot, const ElementPosition* position) const {
    return slot >= 0 && slot < kAnchorCount && position && anchors_[slot].position == position;
}

const TypesetPath* MathEditing::anchorNode(int slot) const {
    return slot >= 0 && slot < kAnchorCount ? anchors_[slot].node : nullptr;
}

int MathEditing::anchorLine(int slot) const { return slot >= 0 && slot < kAnchorCount ? anchors_[slot].line : 0; }

const TypesetPath* MathEditing::nodeOf(const ElementPosition& position) const {
    for (const Anchor& a : anchors_)
        if (a.position == &position) return a.node;
    return anchorNode(position.offset());
}

bool MathEditing::anchorInSecondHalf(int slot) const {
    if (slot < 0) return true;
    if (slot >= kAnchorCount) return false;
    const Anchor& a = anchors_[slot];
    int lines = element_.mathLayout().lineCount();
    if (lines > 1) return lines / 2 < a.line;
    TypesetContext* ctx = element_.mathLayout().typesetContext();
    if (!a.node || !ctx || lines == 0) return false;
    int x = 0, y = 0, kind = 0, value = 0;
    typeset_node_offset(ctx, a.node, a.line, &x, &y, &kind, &value);
    return element_.width / 2 < x - element_.mathLayout().selectionShift(a.line);
}

void MathEditing::adoptPosition(TextPosition& to, const TextPosition& from) {
    Element* e = const_cast<TextPosition&>(from).heldElement();
    int fromSlot = from.offset();
    if (e != &element_ || fromSlot < 0 || fromSlot >= kAnchorCount || &to == &from) {
        if (&to != &from) to.setPosition(e, fromSlot);
    } else {
        const Anchor copy = anchors_[fromSlot];
        // A slot of its own, never the one of the position copied: the one it holds, else an
        // empty one, else the first other one.
        int slot = -1;
        for (int i = 0; i < kAnchorCount && slot < 0; ++i)
            if (i != fromSlot && anchors_[i].position == &to) slot = i;
        for (int i = 0; i < kAnchorCount && slot < 0; ++i)
            if (i != fromSlot && !anchors_[i].position) slot = i;
        for (int i = 0; i < kAnchorCount && slot < 0; ++i)
            if (i != fromSlot) slot = i;
        to.setPosition(&element_, slot);
        clearAnchor(slot);
        Anchor& a = anchors_[slot];
        a = copy;
        a.position = &to;
        a.told = true;
        TypesetContext* ctx = element_.mathLayout().typesetContext();
        a.node = copy.node && ctx ? typeset_path_copy(ctx, copy.node) : nullptr;
    }
    to.rect = from.rect;
    to.valid = from.valid;
    to.ownCaret = from.ownCaret;
    to.hintA = from.hintA;
    to.hintB = from.hintB;
    to.column = from.column;
}

// ---- selection -----------------------------------------------------------------------------------

void MathEditing::markPartly() {
    element_.mark = 2;
    setAncestorsMark(element_, 2);
    element_.selectionMarkChanged(2);
}

void MathEditing::selectNodes(const TypesetPath* first, const TypesetPath* last, bool notify) {
    TypesetContext* ctx = element_.mathLayout().typesetContext();
    if (!ctx || !ctx->lines) return;
    if (session_) {
        session_->setSelection(first, last);
        session_->showSelection();
        if (notify) element_.caretArrived();
        return;
    }
    typeset_select_range(ctx, first, last, nullptr);
}

void MathEditing::selectAtCaret() {
    ViewCaret* caret = activeCaretOf(element_);
    if (caret) caret->hide();
    markPartly();
    ElementWindow* window = worksheetWindowOf(element_);
    if (Selection* selection = window ? window->selection() : nullptr; selection && caret) {
        adoptPosition(selection->anchor, *caret);
        adoptPosition(selection->current, *caret);
    }
    if (caret) {
        caret->refreshWindow();
        caret->show();
    }
}

void MathEditing::resetSubSelection() {
    if (session_) session_->setSelection(nullptr, nullptr);
    if (TypesetContext* ctx = element_.mathLayout().typesetContext()) typeset_clear_selection(ctx);
    markPartly();
}

// ---- the session -------------------------------------------------------------------------------------

bool MathEditing::ensureSession() {
    if (!session_ && element_.dagHolder()) session_ = std::make_unique<MathEditSession>(this);
    return session_ != nullptr;
}

// ---- the expression-editing bar ------------------------------------------------------------------

bool MathEditing::runEditorCommand(int id, const EditorArgument& argument, bool fromField) {
    if (!ensureSession()) return false;
    textPending_ = false;
    bool ok = false;
    recordInPlaceChange(&element_, [&] { ok = session_->editor_command(id, argument); });
    ElementWindow* window = worksheetWindowOf(element_);
    if (!ok) {
        showMessage(session_->errorMessage() ? session_->errorMessage() : "unknown edit error");
    } else if (session_->errorMessage()) {
        showInfo(session_->errorMessage());
    }
    if (fromField) clearEditField();
    if (ok)
        if (Element* p = element_.parent()) p->childNeedsLayout(&element_);
    if (ViewCaret* caret = activeCaretOf(element_)) caret->refreshWindow();
    if (ok && window) {
        // The bottom-right corner of the selection's line in view.
        TypesetContext* ctx = element_.mathLayout().typesetContext();
        int line = ctx && ctx->selectionShown ? typeset_line_at_x(ctx, ctx->selLeft + ctx->selWidth) : -1;
        int k = line >= 0 ? element_.mathLayout().pieceOfLine(line) : element_.mathLayout().pieceCount() - 1;
        if (k >= 0) {
            ElementRect r = element_.mathLayout().pieceRect(k);
            window->scrollIntoView({r.x + r.width - 1, r.y + r.height - 1, 1, 1});
        }
    }
    return ok;
}

void MathEditing::clearEditField() {
    WindowBars* bars = barsOf(worksheetWindowOf(element_));
    if (!bars) return;
    ExpressionBarState state;
    state.owner = &element_;
    state.setText = true;
    state.fieldEnabled = session_ && session_->hasSelection();
    state.replaceAllEnabled = nameSelected();
    bars->showExpressionBar(state);
}

void MathEditing::leaveEditField() {
    textPending_ = false;
    clearEditField();
    if (ViewCaret* caret = activeCaretOf(element_)) caret->refreshWindow();
    if (WindowBars* bars = barsOf(worksheetWindowOf(element_))) bars->focusApplicationWindow();
}

bool MathEditing::editorCommand(int id, const char* text) {
    if (!ensureSession()) return false;
    ElementWindow* window = worksheetWindowOf(element_);
    if (id == EDIT_REPLACE_TEXT2) {
        if (!textPending_ || session_->hasError()) return true;
        id = EDIT_REPLACE_TEXT;
    }
    bool fromField = false;
    std::string fieldText;
    if (id == EDIT_REPLACE_TEXT || id == EDIT_GLOBAL_REPLACE) {
        if (!text) {
            if (WindowBars* bars = barsOf(window)) bars->expressionBarText(fieldText);
            text = fieldText.c_str();
            fromField = true;
        }
        if (*text == '\0') {
            id = EDIT_DELETE;
        } else if (*text == '?') {
            // Help on the topic the text names instead of an edit.
            leaveEditField();
            const char* section = nullptr;
            const char* topic = help_query_normalise(text, &section);
            if (DocumentHost* host = hostOf(&element_); host && topic) host->showHelpTopic(topic, section, nullptr);
            return true;
        }
    }
    if (id == EDIT_NOTHING) {
        leaveEditField();
        return true;
    }
    if (id == EDIT_DELETE && element_.mark == 0) selectAtCaret();
    if (id == EDIT_TEMPLATE && element_.isEditableInput() && !session_->hasSelection()) {
        // No node selected (the caret before a new input's placeholder): the template takes
        // the whole expression, as typed text does.
        if (element_.mark == 0) selectAtCaret();
        session_->setSelection(nullptr, nullptr);
    }
    EditorArgument argument;
    argument.text = text;
    return runEditorCommand(id, argument, fromField);
}

bool MathEditing::nameSelected() const {
    return session_ && session_->selectionIsName() && !session_->selectionIsPlaceholder();
}

bool MathEditing::setEditFieldText(const std::string& text) {
    ElementWindow* window = worksheetWindowOf(element_);
    WindowBars* bars = barsOf(window);
    std::string field;
    // A new element has no session until it is first edited: the first key typed makes it,
    // so that the key is not lost.
    if (!window || !ensureSession() || !bars || !bars->expressionBarText(field)) return false;
    if (element_.mark == 0) selectAtCaret();
    // With no node selected (the caret just before a new input's placeholder) the typing is
    // for the whole expression, so that Return applies it instead of dropping it.
    if (!session_->hasSelection()) session_->setSelection(nullptr, nullptr);
    ExpressionBarState state;
    state.owner = &element_;
    state.setText = true;
    state.text = (field + text).substr(0, kEditFieldLimit);
    state.fieldEnabled = true;
    state.replaceAllEnabled = nameSelected();
    bars->showExpressionBar(state);
    skipRefresh_ = true;
    textPending_ = true;
    return true;
}

void MathEditing::showBar() {
    ElementWindow* window = worksheetWindowOf(element_);
    if (!window) return;
    WindowBars* bars = window->bars();
    if (bars) bars->showContextBar(kExprEditContextBar, &element_);
    // A layout that keeps the subexpression paths can be edited: the session comes now, so
    // that a click selects through it.  Without them a session could only select the whole.
    if (TypesetContext* ctx = element_.mathLayout().typesetContext(); ctx && ctx->keepPaths) ensureSession();
    ExpressionBarState state;
    state.owner = &element_;
    state.typePressed = element_.isActiveInput();
    // The field always shows this element's selection (empty for none or a placeholder), never
    // the text another element left in it.
    state.setText = !skipRefresh_;
    if (session_) {
        state.replaceAllEnabled = nameSelected();
        if (skipRefresh_) {
            // The field holds what was just typed for this element: it stays, still pending.
            skipRefresh_ = false;
        } else {
            if (session_->hasSelection() && !session_->selectionIsPlaceholder()) {
                state.text = oneLine(session_->selectedExpression());
                if (endsWithColon_ && session_->wholeSelected()) state.text += ':';
                if (state.text.size() > kEditFieldLimit) state.text.resize(kEditFieldLimit);
            }
            textPending_ = false;
        }
        state.fieldEnabled = session_->hasSelection();
    }
    if (bars) bars->showExpressionBar(state);
}

// ---- an edited output as a new input ----------------------------------------------------------------

void MathEditing::replaceByInput(int n) {
    const EditSelection* entry = session_ ? session_->entry(n) : nullptr;
    if (!entry) return;
    Element* group = enclosingGroup(element_);
    if (!group) group = element_.parent();
    DocumentHost* host = hostOf(&element_);
    const bool typeset = host && host->typesetInput();
    if (!typeset) {
        MathCommands(element_).insertInputGroup(oneLine(entry->expression) + ";", group, false, false);
        return;
    }
    // The edited version, its session starting there.  It is finished after the command: the
    // caret in it, its selection cleared, the bar on it.
    auto* edit = new ExpressionEditElement(*session_, n, 1);
    converted_ = MathCommands(element_).insertInputGroup(edit, group, false, false);
}

void MathEditing::finishConverted() {
    Element* made = converted_;
    converted_ = nullptr;
    if (!made) return;
    ViewCaret* caret = activeCaretOf(element_);
    if (caret) {
        caret->refreshWindow();
        caret->setPosition(made, 0);
    }
    if (auto* math = dynamic_cast<MathElement*>(made)) {
        if (!math->mathLayout().valid()) math->mathLayout().relayout();
        if (math->mathEditing().ensureSession()) math->mathEditing().session()->setSelection(nullptr, nullptr);
        if (TypesetContext* ctx = math->mathLayout().typesetContext()) ctx->selectionShown = true;
    }
    made->caretArrived();
}

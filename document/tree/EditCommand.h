#pragma once
// EditCommand: one editing action on its way from the worksheet window to the elements
// (Element::command, ViewCaret::dispatchCommand, commandToMarked,
// ElementWindow::executeAction): the action, its text and what else the action needs, typed.
//
// | payload          | actions                                   | meaning                               |
// |------------------|-------------------------------------------|---------------------------------------|
// | (none)           | most                                      |                                       |
// | DeleteRequest&   | Delete                                    | how to delete; answers come back in it|
// | DeleteAtEdge     | Delete, from a child to its paragraph     | the child at whose edge the caret is  |
// | FormatCommand    | SetFormat                                 | the format to apply                   |
// | StyleChoice      | SetParagraphStyle, SetCharacterStyle      | a style index (the text names a style)|
// | MenuCommand      | EditMathObject, Convert, EditPlot,        | the command id of the menu, context   |
// |                  | MathEditorOperation                       | menu or palette entry chosen          |
// | ViewAngles       | EditPlot (the 3-D plot bar's typed angles)| the two view angles in degrees        |
// | ActionFlag       | InsertParagraph, InsertGroup (before),    | the variant of the action             |
// |                  | Execute, RemoveOutput (selection only)    |                                       |
// | ElementTarget    | Indent, Outdent of a section              | the child the action concerns         |
// | GroupRun         | Enter on an execution group               | asked by the group's own input        |
// | PastedFragment   | Paste offered to the caret's elements     | the fragment being pasted or dropped  |
//
// Everything is borrowed for one call: the text, the records the payload points to and the
// request an answer is written into belong to the caller.

#include <string_view>
#include <variant>

#include "document/tree/CommandId.h"
#include "document/tree/EditAction.h"

class Element;
class TextPosition;
class WorksheetFragment;
struct FormatCommand;

// The delete request of Delete.  The window fills the first two fields; the others are answers.
struct DeleteRequest {
    bool backward = false;        // Backspace, Ctrl+H: deletes before the caret
    bool beforeTyping = false;    // replaces a marked selection before typing
    bool movedByElement = false;  // answer: the element moved the dragged material itself
    bool marked = false;          // answer: the delete was applied to a marked selection
    TextPosition* position = nullptr;   // where a drop deletes (null: at the caret)
};

// A text element asks its paragraph to delete across its edge: `child` is the text element,
// `backward` whether the caret is at its start (Backspace) rather than at its end.
struct DeleteAtEdge {
    Element* child = nullptr;
    bool backward = false;
};
struct StyleChoice {
    int index = -1;
};
struct MenuCommand {
    CommandId id = CommandId::None;
};
// The view angles typed into the 3-D plot bar (the command PlotAngles), in degrees.
struct ViewAngles {
    int first = 0;
    int second = 0;
};
struct ActionFlag {
    bool on = false;
};
struct ElementTarget {
    Element* element = nullptr;
};
struct GroupRun {};
// An element that takes the whole fragment (a math editor) takes its elements out of it.
struct PastedFragment {
    WorksheetFragment* fragment = nullptr;
};

using EditPayload = std::variant<std::monostate, DeleteRequest*, DeleteAtEdge, const FormatCommand*, StyleChoice,
                                 MenuCommand, ViewAngles, ActionFlag, ElementTarget, GroupRun, PastedFragment>;

struct EditCommand {
    EditAction action = EditAction::Enter;
    std::string_view text;
    EditPayload payload;

    EditCommand() = default;
    explicit EditCommand(EditAction a, std::string_view t = {}) : action(a), text(t) {}
    EditCommand(EditAction a, std::string_view t, EditPayload p) : action(a), text(t), payload(p) {}

    // Delete with a request the elements answer into.
    static EditCommand deleting(DeleteRequest& request) {
        return EditCommand(EditAction::Delete, {}, EditPayload(&request));
    }

    // The payload of one type, or null.
    template <class T>
    const T* get() const { return std::get_if<T>(&payload); }
    // The delete request, or null.
    DeleteRequest* deleteRequest() const {
        auto* p = std::get_if<DeleteRequest*>(&payload);
        return p ? *p : nullptr;
    }
    const FormatCommand* format() const {
        auto* p = std::get_if<const FormatCommand*>(&payload);
        return p ? *p : nullptr;
    }
    // The menu command id, or None.
    CommandId menuCommand() const {
        auto* p = std::get_if<MenuCommand>(&payload);
        return p ? p->id : CommandId::None;
    }
    // The action's flag (false without one).
    bool flag() const {
        auto* p = std::get_if<ActionFlag>(&payload);
        return p && p->on;
    }
    // The element the action concerns, or null.
    Element* target() const {
        auto* p = std::get_if<ElementTarget>(&payload);
        return p ? p->element : nullptr;
    }
};

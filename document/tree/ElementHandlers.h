#pragma once
// Hands an element's record and export tasks and its mouse actions to the handlers its class
// names.  A class that writes a record or takes part in an export declares the handlers by name
// (writeElement, exportText, exportLatexElement, exportHtmlElement); one that takes the mouse
// declares mouseDown, mouseUp, mouseDrag or mouseMove.  Its handleTask and mouseEvent overrides
// call these functions with *this: they find the handlers the class declares or inherits, as a
// virtual call on an object of the class would, and leave what it has none for to the caller
// (the base class).  The handlers are public: a handler these functions cannot reach counts
// as absent.

#include <optional>

#include "document/tree/Element.h"

// True when the task is a record or an export and the element's class has its handler, which
// has then run.
template <class T>
bool takeRecordTask(T& element, WalkTask task, WalkControl& control) {
    switch (task) {
    case WalkTask::WriteRecord:
        if constexpr (requires { element.writeElement(control); }) {
            element.writeElement(control);
            return true;
        }
        break;
    case WalkTask::ExportText:
        if constexpr (requires { element.exportText(control); }) {
            element.exportText(control);
            return true;
        }
        break;
    case WalkTask::ExportLatex:
        if constexpr (requires { element.exportLatexElement(control); }) {
            element.exportLatexElement(control);
            return true;
        }
        break;
    case WalkTask::ExportHtml:
        if constexpr (requires { element.exportHtmlElement(control); }) {
            element.exportHtmlElement(control);
            return true;
        }
        break;
    default:
        break;
    }
    return false;
}

// The answer of the element's handler of the action; empty when its class has none.
template <class T>
std::optional<bool> takeMouseAction(T& element, ElementMouseAction action, const ElementMouseEvent& event) {
    switch (action) {
    case ElementMouseAction::Down:
        if constexpr (requires { element.mouseDown(event); }) return element.mouseDown(event);
        break;
    case ElementMouseAction::Up:
        if constexpr (requires { element.mouseUp(event); }) return element.mouseUp(event);
        break;
    case ElementMouseAction::Drag:
        if constexpr (requires { element.mouseDrag(event); }) return element.mouseDrag(event);
        break;
    case ElementMouseAction::Move:
        if constexpr (requires { element.mouseMove(event); }) return element.mouseMove(event);
        break;
    }
    return std::nullopt;
}

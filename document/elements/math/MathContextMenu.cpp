// MathContextMenu: building the kernel's context menu for a math element and running its
// entries (MathContextMenu.h).
#include <algorithm>
#include <cstring>
#include <string>

#include "document/edit/Document.h"
#include "document/elements/DocumentSession.h"
#include "document/elements/math/MathCommands.h"
#include "document/elements/math/MathContextMenu.h"
#include "document/elements/math/MathEditing.h"
#include "document/elements/math/MathElement.h"
#include "document/tree/DocumentHost.h"
#include "document/tree/ElementTree.h"
#include "platform/gui/Menu.h"
#include "tovu/errors.h"
#include "tovu/print.h"
#include "typeset/typeset.h"
#include "util/errjump.h"

namespace {

constexpr const char* kSeparatorName = "<SeparatorLine>";

// Operand i of d when it is a DAG (null past the end or for an immediate).
const DagWord* operand(const DagWord* d, std::size_t i) {
    if (!d || i == 0 || i >= dag_length(d) || !dag_operand_is_dag(d, i)) return nullptr;
    return dag_op(d, i);
}

bool isTextDag(const DagWord* d) { return d && (dag_type(d) == DAG_NAME || dag_type(d) == DAG_STRING); }

// The arguments of a call (its expression sequence), or null.
const DagWord* callArguments(const DagWord* d) {
    if (!d || dag_type(d) != DAG_FUNCTION) return nullptr;
    const DagWord* args = operand(d, 2);
    return args && dag_type(args) == DAG_EXPSEQ ? args : nullptr;
}

std::size_t argumentCount(const DagWord* args) { return args ? dag_length(args) - 1 : 0; }

// The one-line print of an expression ("" when printing fails).
std::string printed(const DagWord* d) {
    if (!d) return "";
    try {
        TovuHandlerGuard guard;
        return print_to_text(d);
    } catch (const TovuError&) {
        return "";
    }
}

// A label's text: a name's or string's text, else the printed expression; one pair of
// enclosing backquotes removed (a label of the backquote alone stays as it is).
std::string labelText(const DagWord* d) {
    std::string s = isTextDag(d) ? std::string(dag_text(d)) : printed(d);
    if (s.size() >= 2 && s.front() == '`') s = s.substr(1, s.size() - 2);
    return s;
}

std::string helpText(const DagWord* d) { return isTextDag(d) ? std::string(dag_text(d)) : std::string(); }

// An assignment to a name gives its right-hand side, anything else itself.
const DagWord* valueOf(const DagWord* d) {
    if (d && dag_type(d) == DAG_ASSIGN) {
        const DagWord* name = operand(d, 1);
        const DagWord* value = operand(d, 2);
        if (name && value && dag_type(name) == DAG_NAME) return value;
    }
    return d;
}

// The first element of an expression sequence (the expression itself when it is none).
const DagWord* firstOf(const DagWord* d) {
    if (d && dag_type(d) == DAG_EXPSEQ) return operand(d, 1);
    return d;
}

// Whether the element is still in the tree under root (a participant may have gone since the
// menu was built).
bool inTree(const Element* root, const Element* element) {
    if (!root) return false;
    if (root == element) return true;
    for (Element* c = root->firstChild(); c; c = root->nextChild(c))
        if (inTree(c, element)) return true;
    return false;
}

}  // namespace

// ---- building --------------------------------------------------------------------------------------

MathContextMenu::~MathContextMenu() { drop(false); }

void MathContextMenu::strip(Menu* menu) {
    if (menu && menu->getItemCount() != 2) {
        // From the last item down to the third.
        menu->truncate(2);
        if (menu->getItemCount() == 1) menu->insertSeparator();
    }
    // The submenus the kernel's entries opened, at any depth (each unlinks itself).
    for (auto it = submenus_.rbegin(); it != submenus_.rend(); ++it) delete *it;
    submenus_.clear();
}

std::string MathContextMenu::requestArguments() {
    MathEditSession* session = element_.mathEditSession();
    if (element_.mark == 2 && session) return printed(valueOf(session->selectedExpression()));
    if (element_.mark == 1) {
        // Every wholly marked result of the document, in document order.
        std::vector<Element*> marked;
        Element* root = element_.document() ? element_.document()->root() : nullptr;
        if (root) {
            WalkControl control;
            control.flags = WALK_BEFORE | WALK_MARKED_ONLY;
            control.collected = &marked;
            walkTask(*root, WalkTask::CollectMarkedMath, control);
        }
        for (Element* e : marked)
            if (e->mark == 1) participants_.push_back(static_cast<MathElement*>(e));
    }
    if (participants_.empty()) participants_.push_back(&element_);
    std::string args;
    for (MathElement* p : participants_) {
        const DagWord* seq = p->dagHolder() ? p->dagHolder()->expression : nullptr;
        const DagWord* first = firstOf(seq);
        if (!args.empty()) args += ", ";
        args += printed(first && valueOf(first) != first ? valueOf(first) : seq);
    }
    return args;
}

void MathContextMenu::prepareMenu(Menu* menu, int value) {
    (void)value;
    if (!menu) return;
    // Unmarked, the menu is asked for once; marking or a new expression asks again.
    if (element_.mark == 0 && builtUnmarked_) return;
    builtUnmarked_ = element_.mark == 0;
    DocumentHost* host = hostOf(&element_);
    if (host) host->showBusy(true, "Building popup menu");
    strip(menu);
    commands_.clear();
    participants_.clear();
    DocumentSession* session = sessionOf(element_.document());
    if (session && session->hasIdleSession()) {
        const DagWord* answer = MathCommands(element_).evaluateQuietly("print(ContextMenu(" + requestArguments() + "));");
        if (answer && dag_type(answer) == DAG_EXPSEQ && dag_length(answer) > 1) {
            try {
                TovuHandlerGuard guard;
                ErrorGuard memory;
                readDescription(menu, operand(answer, 1), 0);
            } catch (const TovuError&) {
            } catch (const ErrorJump&) {
            }
        }
    }
    // Nothing added: the separator goes again.
    if (menu->getItemCount() == 2 && menu->getItemId(1) == 0) menu->removeItem(1);
    if (host) host->showBusy(false, nullptr);
}

void MathContextMenu::readDescription(Menu* menu, const DagWord* description, int depth) {
    const DagWord* args = callArguments(description);
    const DagWord* name = description ? operand(description, 1) : nullptr;
    if (!args || argumentCount(args) != 3 || !name || dag_type(name) != DAG_NAME ||
        std::strcmp(dag_text(name), "CONTEXTMENU") != 0)
        return;
    const DagWord* list = operand(args, 3);
    if (!list || dag_type(list) != DAG_LIST) return;
    const DagWord* entries = operand(list, 1);
    if (!entries || dag_type(entries) != DAG_EXPSEQ) return;
    for (std::size_t i = 1; i < dag_length(entries); ++i) {
        const DagWord* e = operand(entries, i);
        if (!e) continue;
        const int id = kFirstKernelEntry + int(commands_.size());
        const DagWord* triple = dag_type(e) == DAG_LIST ? operand(e, 1) : nullptr;
        const DagWord* call = callArguments(e);
        if (triple && dag_type(triple) == DAG_EXPSEQ && dag_length(triple) == 4) {
            if (id > kLastMenuId) continue;
            menu->appendItem(uint16_t(id), String(labelText(operand(triple, 1))), String(helpText(operand(triple, 2))));
            commands_.push_back(printed(operand(triple, 3)));
        } else if (isTextDag(e) && std::strcmp(dag_text(e), kSeparatorName) == 0) {
            menu->insertSeparator();
        } else if (call && argumentCount(call) == 3) {
            if (id > kLastMenuId) continue;
            commands_.emplace_back();
            // Deeper submenus are not read: the item stays without one.
            PopupMenu* sub = nullptr;
            if (depth < kMenuDepthLimit) {
                sub = new PopupMenu;
                submenus_.push_back(sub);
            }
            menu->appendItem(uint16_t(id), String(labelText(operand(call, 1))), String(helpText(operand(call, 2))), sub);
            if (sub) readDescription(sub, e, depth + 1);
        }
    }
}

void MathContextMenu::drop(bool keepStripped) {
    builtUnmarked_ = false;
    commands_.clear();
    participants_.clear();
    if (!menu_) {
        strip(nullptr);
        return;
    }
    strip(keepStripped ? menu_ : nullptr);
    if (keepStripped) return;
    delete menu_;
    menu_ = nullptr;
}

// ---- running an entry ------------------------------------------------------------------------------

Element* MathContextMenu::commandGroup() {
    Element* last = participants_.empty() ? &element_ : participants_.back();
    Element* group = enclosingGroup(*last);
    return group ? group : last->parent();
}

bool MathContextMenu::runMenuEntry(int id) {
    const int index = id - kFirstKernelEntry;
    if (index < 0 || index >= int(commands_.size())) return false;
    const std::string command = commands_[std::size_t(index)];
    // A submenu's own item.
    if (command.empty()) return true;
    // Participants that left the document since the build are left out.
    Element* root = element_.document() ? element_.document()->root() : nullptr;
    participants_.erase(std::remove_if(participants_.begin(), participants_.end(),
                                       [&](MathElement* p) { return p != &element_ && !inTree(root, p); }),
                        participants_.end());
    MathEditSession* session = element_.mathEditSession();
    if (participants_.empty() && element_.mark != 2) return true;
    if (participants_.empty() && !session) return true;
    DocumentHost* host = hostOf(&element_);
    if (host) host->showBusy(true, nullptr);
    bool answered = true;
    if (!participants_.empty()) {
        std::string request = "print(" + command + "(";
        bool firstArgument = true;
        for (MathElement* p : participants_) {
            if (p->elementKind() != KIND_MATH) continue;
            const DagWord* seq = p->dagHolder() ? p->dagHolder()->expression : nullptr;
            const DagWord* first = firstOf(seq);
            const DagWord* used = seq;
            std::string who = "none";
            if (first && valueOf(first) != first) {
                who = std::string("\"") + dag_text(operand(first, 1)) + "\"";
                used = valueOf(first);
            }
            if (!firstArgument) request += ", ";
            firstArgument = false;
            request += "[ " + who + ", " + printed(used) + " ]";
        }
        request += "));";
        answered = MathCommands(element_).runCommand(request, commandGroup());
    } else {
        // The selected part: in place when the kernel can, else as a new input.
        const std::string start = "print(" + command + "([ none, " + printed(session->selectedExpression());
        if (!MathCommands(element_).replaceSelectionByAnswer(start + " ], \"autoassign\"=false, \"parse\"=true));"))
            answered = MathCommands(element_).runCommand(start + " ]));", commandGroup());
    }
    if (host) host->showBusy(false, nullptr);
    return answered;
}

// ---- the kept menu ---------------------------------------------------------------------------------

Menu* MathContextMenu::keptMenu(const Element&) const { return menu_; }

void MathContextMenu::keepMenu(const Element&, Menu* menu) {
    // The element owns its menu and the kernel's submenus in it.
    if (menu_ != menu) drop(false);
    menu_ = menu;
}

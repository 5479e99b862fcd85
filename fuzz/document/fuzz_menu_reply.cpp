// Fuzz target of the kernel-built context menu: arbitrary bytes read by the DAG text reader and
// handed to a math result as the kernel's answer to its menu request, read into a pop-up menu
// (offscreen).
// Checked: no crash, no leak, no hang; every identifier in the menu and its submenus is Copy's,
// a separator's or one of the kernel's (3052 to 65535, each once); submenus nested at most as
// deep as the element reads them; one command text per identifier handed out; the menu back to
// Copy and a separator after the element drops it; the storage stack and the error-jump depth
// as before.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string_view>

#include "document/edit/Document.h"
#include "document/elements/DocumentSession.h"
#include "document/elements/math/MathElement.h"
#include "document/tree/CommandId.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/tree/ContainerElement.h"
#include "platform/gui/Menu.h"
#include "tovu/dag.h"
#include "tovu/encode.h"
#include "tovu/parse_driver.h"
#include "tovu/storage.h"
#include "util/errjump.h"

namespace {

const bool started = [] {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);   // the pop-up menus need a GUI application
    tovu_start();
    return true;
}();

// A document whose kernel answers every quiet evaluation with the fuzzed DAG.
class ReplyDocument : public Document, public DocumentSession {
public:
    DocumentSession* kernelSession() override { return this; }
    bool hasIdleSession() const override { return true; }
    DagWord* evaluateString(const char*) override { return answer; }
    Dag answer = nullptr;
};

class Root : public ContainerElement {
public:
    Element* cloneElement() const override { return new Root; }
    int elementKind() const override { return KIND_SECTION; }
};

// The identifiers of a menu and its submenus; false when one is out of place or too deep.
bool checkMenu(Menu& menu, int depth, std::set<int>& seen) {
    if (depth > MathContextMenu::kMenuDepthLimit) return false;
    for (uint16_t pos = 0; pos < menu.getItemCount(); ++pos) {
        const int id = menu.getItemId(pos);
        if (id == 0 || (depth == 0 && id == itemOf(CommandId::CopyPlot))) continue;
        if (id < MathContextMenu::kFirstKernelEntry || id > MathContextMenu::kLastMenuId || !seen.insert(id).second) return false;
        if (Menu* sub = menu.getPopupMenu(uint16_t(id)))
            if (!checkMenu(*sub, depth + 1, seen)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)started;
    storage_reset();
    const int depth = errjump_depth();
    const int stack = storage_stack_top();
    Dag reply = dag_from_text(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!reply) return 0;
    {
        auto* doc = new ReplyDocument;
        auto* root = new Root;
        doc->setRoot(root);
        // The answer is a sequence of the printed values, as the kernel's PRINT gives it.
        doc->answer = dag_type(reply) == DAG_EXPSEQ ? reply : dag_new1(DAG_EXPSEQ, reply);
        auto* math = new MathElement(parse_text("x;"), MathElement::kResultStyleIndex);
        auto* paragraph = new ParagraphElement(0, nullptr);
        paragraph->insertChild(math, nullptr, kInsertAfter);
        root->insertChild(paragraph, nullptr, kInsertAfter);

        // The element owns the menu from the window's hand-over on.
        auto* menu = new PopupMenu;
        menu->insertItem(itemOf(CommandId::CopyPlot), String("~Copy"));
        math->contextMenus().keepMenu(*math, menu);
        math->contextMenus().prepareMenu(menu, 0);
        std::set<int> seen;
        if (menu->getItemCount() == 0 || menu->getItemId(0) != itemOf(CommandId::CopyPlot)) std::abort();
        if (!checkMenu(*menu, 0, seen)) std::abort();
        if (math->contextMenus().commands().size() != seen.size()) std::abort();
        math->contextMenus().drop(true);
        if (menu->getItemCount() > 2 || menu->getItemId(0) != itemOf(CommandId::CopyPlot)) std::abort();
        delete doc;
    }
    if (errjump_depth() != depth || storage_stack_top() != stack) std::abort();
    storage_reset();
    return 0;
}

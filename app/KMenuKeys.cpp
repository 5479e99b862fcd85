// The standard keys of the menu commands (rules in KMenuKeys.h).
#include "app/KMenuKeys.h"

#include <iterator>
#include <string>

#include "app/CommandArgument.h"
#include "app/KFrameParts.h"
#include "app/KProgramServices.h"
#include "app/KWorksheetWindow.h"
#include "platform/gui/Menu.h"
#include "platform/gui/base/input_events.h"

namespace {

// Ties each key function to a command in one table, read in both directions of use. showMenuKeys
// walks it to label menu items, and runMenuKey looks a pressed key up in it and hands the command
// to the frame. Zoom and repeated searches need more than the lookup and are treated separately.
struct MenuKey {
    int keyFunction;
    CommandId command;
};

// Every key function with its command.
constexpr MenuKey kMenuKeys[] = {
    {KEYFUNC_CUT, CommandId::Cut},
    {KEYFUNC_COPY, CommandId::Copy},
    {KEYFUNC_PASTE, CommandId::Paste},
    {KEYFUNC_UNDO, CommandId::Undo},
    {KEYFUNC_REDO, CommandId::Redo},
    {KEYFUNC_NEW, CommandId::New},
    {KEYFUNC_OPEN, CommandId::Open},
    {KEYFUNC_SAVE, CommandId::Save},
    {KEYFUNC_PRINT, CommandId::Print},
    {KEYFUNC_CLOSE, CommandId::Close},
    {KEYFUNC_QUIT, CommandId::Exit},
    {KEYFUNC_FIND, CommandId::Find},
    {KEYFUNC_SAVEAS, CommandId::SaveAs},
    {KEYFUNC_SELECTALL, CommandId::SelectAll},
    {KEYFUNC_FINDNEXT, CommandId::FindNext},
    {KEYFUNC_FINDPREVIOUS, CommandId::FindPrevious},
    // F1 is help on the word at the caret.
    {KEYFUNC_HELPCONTENTS, CommandId::HelpOnContext},
    {KEYFUNC_ZOOMIN, CommandId::None},
    {KEYFUNC_ZOOMOUT, CommandId::None},
};
// A key function added to the enumeration without a row here stops the build; only the number of
// rows is checked.
static_assert(std::size(kMenuKeys) == KEYFUNC_LAST);

}  // namespace

CommandId commandOfKeyFunction(int keyFunction) {
    for (const MenuKey& key : kMenuKeys)
        if (key.keyFunction == keyFunction) return key.command;
    return CommandId::None;
}

void showMenuKeys(Menu& menu) {
    // The zoom rows carry None and have no single item to label.
    for (const MenuKey& key : kMenuKeys)
        if (key.command != CommandId::None) menu.setItemKey(itemOf(key.command), key.keyFunction);
}

namespace {

// The Find dialog's text, empty before its first use and without a running program.
std::string lastFindText() {
    const KProgramServices* program = programServices();
    return program ? program->findText() : std::string();
}

}  // namespace

bool runMenuKey(KFrameParts& frame, int keyFunction) {
    auto* worksheet = activeWorksheetWindow();
    // Zoom is handled before the lookup, whose None would end in false below. Zoom In steps by 1,
    // Zoom Out by -1, and without a worksheet window nothing runs.
    if (keyFunction == KEYFUNC_ZOOMIN || keyFunction == KEYFUNC_ZOOMOUT)
        return worksheet && worksheet->viewSettings().zoomStep(keyFunction == KEYFUNC_ZOOMIN ? 1 : -1);
    const CommandId command = commandOfKeyFunction(keyFunction);
    if (command == CommandId::None) return false;
    if (command == CommandId::FindNext || command == CommandId::FindPrevious) {
        const std::string text = lastFindText();
        // With no text to search for, both keys open Find; otherwise the text travels with the
        // command as its argument, so the search needs no dialog.
        if (text.empty()) return frame.frame_command(CommandId::Find);
        return frame.frame_command(command, CommandArgument(text));
    }
    return frame.frame_command(command);
}

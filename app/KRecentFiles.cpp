/*
 * Keeps paths and their file names in two parallel arrays ordered by last use, and mirrors them
 * into a menu. Adding changes only the arrays; the menu follows when it is next rebuilt. A rebuild
 * finds its earlier items by their id range, removes them and inserts the current list.
 */
#include "app/KRecentFiles.h"

#include <cstdint>
#include <string>

#include "platform/gui/Menu.h"
#include "platform/os/mbtext.h"

void KRecentFiles::add(const char* path) {
    if (!path) return;
    const String entry(path);
    int at = 0;
    while (at < count_ && !(paths_[at] == entry)) ++at;
    if (at == count_) {
        if (count_ == kMax) at = kMax - 1;   // the oldest goes
        else ++count_;
    }
    // Entries above the found slot move down over it: with A B C D, adding C gives at = 2, so D
    // stays.
    for (int k = at; k > 0; --k) {
        paths_[k] = paths_[k - 1];
        names_[k] = names_[k - 1];
    }
    paths_[0] = entry;
    names_[0] = String(path_file_name(path));
}

void KRecentFiles::rebuildMenu(Menu* fileMenu) const {
    if (!fileMenu) return;
    // The recent items that follow the first one go.
    bool hadRecent = false;
    uint16_t first = fileMenu->getItemPos(kFirstItem);
    if (first != ITEM_NOTFOUND) {
        hadRecent = true;
        while (first < fileMenu->getItemCount()) {
            const uint16_t id = fileMenu->getItemId(first);
            if (id < kFirstItem || id >= kFirstItem + kMax) break;
            fileMenu->removeItem(first);
        }
    }
    const uint16_t exitPos = fileMenu->getItemPos(itemOf(CommandId::Exit));
    if (exitPos == ITEM_NOTFOUND || exitPos == 0) return;
    const uint16_t at = static_cast<uint16_t>(exitPos - 1);   // before the item preceding Exit
    // Each insertion pushes the earlier ones down, so going backwards leaves entry 0 on top.
    for (int k = count_ - 1; k >= 0; --k) {
        const uint16_t id = static_cast<uint16_t>(kFirstItem + k);
        const std::string text = "~" + std::to_string(k + 1) + " " + names_[k].str();
        fileMenu->insertItem(id, String(text.c_str()), 0, at);
        fileMenu->enableItem(id, true);
        fileMenu->setHelpText(id, String(("Open " + paths_[k].str()).c_str()));
    }
    // The removal above spares the old separator, so another is needed only the first time.
    if (!hadRecent && count_ > 0) fileMenu->insertSeparator(at);
}

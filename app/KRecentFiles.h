#pragma once
// KRecentFiles: the frame's list of recently opened and saved worksheets, most recent first.
// Invariants:
//   1. Each path is in the list once (paths compare as written, byte for byte).
//   2. At most kMax entries; a new path on a full list drops the oldest.
//   3. name(i) is the file name of path(i) (the text the File menu shows).
// The list lives in memory; the application writes it to the options at exit.  The File menu's
// items kFirstItem.. show it.

#include "document/tree/CommandId.h"
#include "platform/gui/base/String.h"

class Menu;

class KRecentFiles {
public:
    static constexpr int kMax = 4;
    static constexpr int kFirstItem = itemOf(CommandId::RecentFileFirst);

    // Puts the path first; a path already in the list moves to the front.  Null is ignored.
    void add(const char* path);
    int count() const { return count_; }
    const String& path(int index) const { return paths_[index]; }
    const String& name(int index) const { return names_[index]; }

    // Puts the items kFirstItem.. of the list into the File menu, before the item preceding
    // "Exit" and after one separator, replacing the recent items it held.
    void rebuildMenu(Menu* fileMenu) const;

private:
    String paths_[kMax];
    String names_[kMax];
    int count_ = 0;
};

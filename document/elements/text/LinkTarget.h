#pragma once
// LinkTarget: where a link leads, shared by hyperlinks and the regions of image maps.  It
// describes itself for the status area, writes and reads its three record fields, resolves a
// worksheet target against the worksheet that holds the link and follows itself through the
// window that was clicked.
//
// Fields, in order:
//   kind      0 no target, 1 worksheet ("Worksheet"), 2 help topic ("Help Topic"), 3 help
//             pop-up ("Help Popup"); other values read from a file are kept and followed as 0
//   target    the worksheet's file name (1), the topic name (2) or the text to show (3)
//   bookmark  the bookmark to go to after opening (1 and 2); may be empty
//
// Record fields (inside the owner's record): kind (integer), target (quoted string),
// bookmark (quoted string).  A worksheet target read from a file written on another platform
// is converted from that platform's path syntax (see read).
//
// Following reaches the program only through ElementWindow (status text, open windows, the
// help system, opening worksheets, bookmarks and the pop-up), so this layer holds nothing of
// the application.  Opening a worksheet in place replaces the document that holds the link:
// follow copies what it still needs before it opens and touches the link no more afterwards.

#include <optional>
#include <string>

#include "document/tree/ElementEnvironment.h"

class DocumentHost;
class ElementWindow;
class KWorksheetReader;
class KWorksheetWriter;

class LinkTarget {
public:
    enum Kind : int { KIND_NONE = 0, KIND_WORKSHEET = 1, KIND_HELP_TOPIC = 2, KIND_POPUP = 3 };

    LinkTarget() = default;
    LinkTarget(const LinkTarget& other) { set(other.kind_, other.target_.c_str(), other.bookmark_.c_str()); }
    LinkTarget& operator=(const LinkTarget& other) = default;
    virtual ~LinkTarget() = default;

    // A null string stores an empty one.
    void set(int kind, const char* target, const char* bookmark);
    int linkKind() const { return kind_; }
    const std::string& target() const { return target_; }
    const std::string& bookmark() const { return bookmark_; }

    void write(KWorksheetWriter& writer) const;
    // Reads kind, target and bookmark.  A worksheet target is parsed in the path syntax of the
    // platform named by the file's "{VERSION" record when that is not this program's own ("IBM
    // INTEL DOS", "IBM INTEL NT", "IBM INTEL WIN": DOS paths; "APPLE...": classic Macintosh;
    // anything else: Unix), and as a DOS path whenever it holds a "\" outside a Macintosh file
    // (Windows writes the same platform string as this program).  A target that cannot be
    // converted stays as read.
    void read(KWorksheetReader& reader);

    // The file a worksheet link opens, for the document that holds the link: the document's own
    // file for an empty target (none when unsaved); a relative target against the document's
    // folder, or as it stands when the document has no file.
    std::optional<std::string> targetPath(const ElementDocument* document) const;

    // "LINK: no target defined", or "LINK: [Worksheet] intro.kws :: start", shown in and cleared
    // from the host's status line (a null host shows nothing).
    std::string describe() const;
    void showDescription(DocumentHost* host) const;
    void clearDescription(DocumentHost* host) const;

    // Follows the link from the window showing `document`: kind 0 nothing; kind 3 the pop-up
    // at the anchor (document pixels); otherwise an open window showing the target comes to the
    // front, or the target opens (a worksheet in a new window or in place, a topic in a help
    // page), and then the bookmark is shown.  An empty target only goes to the bookmark in the
    // active worksheet window.  A target that cannot be opened goes to no bookmark.
    void follow(bool newWindow, ElementDocument* document, ElementWindow* window, ElementPoint anchor) const;

private:
    int kind_ = KIND_NONE;
    std::string target_;
    std::string bookmark_;
};

// Geometry of a link's pop-up window, in screen pixels.
// The width the pop-up is first laid out at: the clicking window's width, at least a 25th and
// at most three quarters of the screen's width.
int linkPopupLayoutWidth(int windowWidth, int screenWidth);
// The final place of a pop-up whose text laid out to textWidth x textHeight at layoutWidth:
// width min(layoutWidth, textWidth + 25), height textHeight + 5, centred under the anchor,
// kept 5 pixels inside the screen's right and bottom edges and off its left and top edges.
ElementRect linkPopupRect(ElementPoint anchor, int layoutWidth, int textWidth, int textHeight, int screenWidth,
                          int screenHeight);

#pragma once
// KWindowDialogs: the dialogs one worksheet window opens and the commands they carry: style
// management, the paragraph and character styles with the Set Format they apply, the bookmark,
// the Find dialog with the search it sends, the fit-window command and the math editor's editing
// action.
//
// Style management runs inside one undo group, "format style": a style edit record copies the
// style set before the dialog and again after it, so that Undo gives back the whole set as it
// was.  The paragraph and character dialogs start from an empty record (nothing defined) and
// apply only what the user defined, as the editing action Set Format.
//
// Ownership: the window's command part owns its dialog part, which holds nothing but the window's
// reference (KCommandWindow) and that of its sibling, the insert commands.

#include <string_view>

#include "document/tree/CommandId.h"

class CharStyle;
class KCommandWindow;
class KInsertCommands;
class ParaStyle;

class KWindowDialogs {
public:
    KWindowDialogs(KCommandWindow& window, KInsertCommands& inserts) : w_(window), inserts_(inserts) {}
    KWindowDialogs(const KWindowDialogs&) = delete;
    KWindowDialogs& operator=(const KWindowDialogs&) = delete;

    // The style management dialog on the document's style set, inside the undo group
    // "format style" that records the style set before and after it.
    bool styleManager();
    // The paragraph (ParagraphFormat) or character (CharacterFormat) style dialog; OK applies
    // the chosen record as the editing action Set Format.
    bool formatDialog(CommandId id);
    // Set Format for a format command id (the Format menu's Italic..Bullet, the format bar's
    // FontName and FontSize with the face name or size in `text`, the style dialogs'
    // ParagraphFormat and CharacterFormat with their record).
    bool setFormat(CommandId id, std::string_view text, const CharStyle* charStyle, const ParaStyle* paraStyle);
    // The bookmark dialog on the caret's paragraph; an empty name removes the bookmark.
    bool editBookmark();
    // Shows the program's one Find dialog, built on first use.
    bool showFindDialog();
    // Finds the text from the caret, forwards (FindNext) or backwards (FindPrevious): a match
    // is marked and the caret put on it; none beeps.  Always true.
    bool search(CommandId id, const char* text);
    // Places the window's frame over the main frame's client area, less its bars.
    bool fitWindow();
    // The editing action Math Editor Operation: a math editor command id with its text.
    bool mathEditorOperation(CommandId id, std::string_view text);

private:
    // The window the part works for.
    KCommandWindow& w() const;

    KCommandWindow& w_;
    KInsertCommands& inserts_;
};

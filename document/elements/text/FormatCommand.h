#pragma once
// FormatCommand: the format request of the editing action Set Format, which the worksheet
// window hands down the caret's elements as the command's payload.  `id` is the menu command:
// Italic, Bold, Underline (toggles), ParagraphFormat (`paraStyle`), CharacterFormat
// (`charStyle`), LeftJustify, RightJustify, Center, Bullet (a toggle), FontName (`text`),
// FontSize (the size in points in `size`).
//
// Borrowed for one call; the records and the text belong to the caller.

#include "document/tree/CommandId.h"

class CharStyle;
class ParaStyle;

struct FormatCommand {
    CommandId id = CommandId::None;
    const char* text = nullptr;
    int size = 0;
    const CharStyle* charStyle = nullptr;
    const ParaStyle* paraStyle = nullptr;

    // The ids that change character attributes.
    bool isCharacterFormat() const {
        return id == CommandId::Italic || id == CommandId::Bold || id == CommandId::Underline ||
               id == CommandId::FontName || id == CommandId::FontSize || id == CommandId::CharacterFormat;
    }
};

// The character attributes a character-format command asks for, over the element's current
// style `current` (may be null): Italic and Bold toggle, Underline toggles when `toggleUnderline`
// (math has no underline and leaves it undefined), CharacterFormat copies its record, FontName
// and FontSize set the face and the absolute size.  False for any other id or a missing record.
bool characterFormatRequest(const FormatCommand& format, const CharStyle* current, bool toggleUnderline,
                            CharStyle& request);

// The character-format request shared by the text and math elements (FormatCommand.h).
#include "document/elements/text/FormatCommand.h"

#include <algorithm>
#include <cstdint>

#include "document/styles/CharStyle.h"

// Translates one format command into the attributes to set in the caller's request, leaving the
// others as they were. True means the command was recognised, even if underline was left unset.
bool characterFormatRequest(const FormatCommand& format, const CharStyle* current, bool toggleUnderline,
                            CharStyle& request) {
    // Only 1 counts as on: 1 becomes 2, while 0 (also used without a current style) and 2 become
    // 1.
    auto toggled = [](int value) { return value == 1 ? 2 : 1; };
    switch (format.id) {
    case CommandId::Italic: request.italic = toggled(current ? current->italic : 0); return true;
    case CommandId::Bold: request.bold = toggled(current ? current->bold : 0); return true;
    case CommandId::Underline:
        if (toggleUnderline) request.underline = toggled(current ? current->underline : 0);
        return true;
    case CommandId::CharacterFormat:
        if (!format.charStyle) return false;
        request = *format.charStyle;
        return true;
    case CommandId::FontName:
        if (!format.text) return false;
        request.setFontName(format.text);
        return true;
    case CommandId::FontSize:
        request.sizeMode = 1;
        // Clamping before the narrowing keeps the size positive: 40000 becomes 32767.
        request.size = std::int16_t(std::clamp(format.size, 1, 32767));
        return true;
    default:
        return false;
    }
}

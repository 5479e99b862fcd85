// The Japanese interface fonts on dialog controls (japanese_font.h).
#include "app/dialogs/japanese_font.h"

#include "platform/gui/Dialog.h"
#include "platform/os/sysprobe.h"

namespace {
constexpr int kShiftJisCharSet = 11;
constexpr int kInterfaceFontHeight = 12;
}  // namespace

// The face changes only the name; character set, height and transparency are the same for both.
// The name is given as raw Shift-JIS bytes, in line with the character set chosen above it.
Font japaneseInterfaceFont(JapaneseFont face) {
    Font font;
    font.setCharSet(kShiftJisCharSet);
    font.setSize(Size(0, kInterfaceFontHeight));
    font.setTransparent(true);
    // "MS P Mincho" and "MS Gothic" in Shift-JIS.
    font.setName(String(face == JapaneseFont::Mincho ? "\x82\x6c\x82\x72 \x82\x6f\x96\xbe\x92\xa9"
                                                     : "\x82\x6c\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4e"));
    return font;
}

// Each pointer is used without a test, so callers must leave null controls out of the list.
void useJapaneseFont(std::initializer_list<Control*> controls) {
    if (!sys_is_japanese()) return;
    const Font font = japaneseInterfaceFont(JapaneseFont::Mincho);
    for (Control* c : controls) c->setControlFont(font);
}

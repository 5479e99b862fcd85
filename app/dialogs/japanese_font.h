#pragma once
// The Japanese interface fonts: on a system whose user language is Japanese (sys_is_japanese),
// the controls that show user text (names, paths, search texts) take the program's Japanese
// interface font (Mincho); elsewhere they keep the dialog's font.  The program's frame keeps
// both fonts for its own controls (KWorksheetApp::japaneseFont1 and 2).

#include <initializer_list>

#include "platform/gui/base/Font.h"

class Control;

enum class JapaneseFont { Mincho, Gothic };

// The font of that face: Shift-JIS character set, 12 pixels high, transparent.
Font japaneseInterfaceFont(JapaneseFont face);
void useJapaneseFont(std::initializer_list<Control*> controls);

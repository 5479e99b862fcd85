#pragma once
// The Japanese interface font on dialog controls: on a system whose user language is Japanese
// (KWorksheetApp::isJapanese), the controls that show user text (names, paths, search texts)
// take the program's Japanese interface font (KWorksheetApp::japaneseFont1); elsewhere they
// keep the dialog's font.

#include <initializer_list>

class Control;

void useJapaneseFont(std::initializer_list<Control*> controls);

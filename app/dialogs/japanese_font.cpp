// The Japanese interface font on dialog controls (japanese_font.h).
#include "app/dialogs/japanese_font.h"

#include "app/KWorksheetApp.h"
#include "platform/gui/Dialog.h"

void useJapaneseFont(std::initializer_list<Control*> controls) {
    KWorksheetApp* app = worksheetApp();
    if (!app || !app->isJapanese) return;
    for (Control* c : controls) c->setControlFont(app->japaneseFont1);
}

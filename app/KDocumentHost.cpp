#include "app/KDocumentHost.h"

#include "app/KHelpPages.h"
#include "app/KMainFrame.h"
#include "app/KWorksheetApp.h"
#include "app/dialogs/KAxisRangeDialog.h"
#include "app/help/KHelpManager.h"

bool KDocumentHost::showHelpTopic(const char* topic, const char* section) {
    return topic && ::showHelpTopic(topic, false, true, section, nullptr, nullptr);
}

void KDocumentHost::showIntroductionOnce() { showHelpIntroductionOnce(); }

void KDocumentHost::helpReply(WorksheetDocument* document, Dag request) {
    KHelpManager::instance().helpStream(request, document, helpPageDisplay());
}

void KDocumentHost::interruptCommand() {
    if (app_.frame) app_.frame->frame_command(CommandId::Interrupt);
}

void KDocumentHost::showBusy(bool on, const char* text) { app_.showBusy(on, text); }

void KDocumentHost::setStatusMessage(const char* text) {
    if (app_.frame) app_.frame->setStatusMessage(String(text));
}

Menu* KDocumentHost::menuBar(MenuBarId id) { return app_.frame ? app_.frame->menuBar(id) : nullptr; }

bool KDocumentHost::smartPlotRangeDialog(int dimension, SmartPlotRange* ranges) {
    return runSmartPlotRangeDialog(dimension, ranges);
}

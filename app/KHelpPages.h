#pragma once
// The help pages on screen.  showHelpTopic turns a topic into a help page in a window (a choice
// page when the name is ambiguous or unknown), showHelpPage reads a stored page into a help
// document and shows it, and the browse commands walk the topics.  The help manager
// (app/help/KHelpManager.h) keeps the files, the path and the history these use; its HELP
// stream and its dialogs show pages through helpPageDisplay().

#include <cstddef>
#include <memory>

#include "app/help/KHelpManager.h"

class DocumentHost;
class KWindowRegistry;
class KWorksheetWindow;
class WorksheetDocument;

// What showHelpTopic hands through the engine to showHelpPage.
struct HelpDisplayContext {
    bool addToHistory = false;
    bool sameWindow = false;
    const char* section = nullptr;        // a section to expand, or null
    KWorksheetWindow* target = nullptr;   // a window whose document the page replaces, or null
};

// The program's display of help topics and pages: the functions below.
HelpPageDisplay& helpPageDisplay();
// The registry help windows are looked up in and registered with: the help manager's when
// tests gave it one, else the main frame's.
KWindowRegistry* helpWindowRegistry();
// The host of the documents the help pages make: the running program's (null outside it).
DocumentHost* helpDocumentHost();

bool showHelpTopic(const char* topic, bool sameWindow, bool addToHistory, const char* section,
                   KWorksheetWindow* target, HdbErrorCallback error);
void showHelpPage(HelpDisplayContext* context, const char* title, const char* text, std::size_t length, bool active);
void showHelpChoice(const char* message, const char* prefix, const HdbTopicEntry* topics);
// A new help browser (KHelpBrowser.h) on the document (or a new empty help document), captioned
// by the title when there is one; its worksheet window is answered.
KWorksheetWindow* openHelpBrowser(std::unique_ptr<WorksheetDocument> document, const char* title);

// ---- browse commands ----------------------------------------------------------------------------
// The next, previous or parent topic of the active help window's (else the history's current)
// topic; a beep when there is none.
void showNextHelpTopic(bool sameWindow);
void showPreviousHelpTopic(bool sameWindow);
void showParentHelpTopic(bool sameWindow);
// One step back or forward in the help history, shown in the same window; a beep at its end.
void helpHistoryBack();
void helpHistoryForward();
// The "introduction" topic on the first start of this release (the options remember it).
void showHelpIntroductionOnce();

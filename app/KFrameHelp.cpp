// The main frame's help topics, history and Help menu commands (rules in KFrameHelp.h).
#include "app/KFrameHelp.h"

#include "app/KDocFrame.h"
#include "app/KFrameBars.h"
#include "app/KFrameParts.h"
#include "app/KFrameWindows.h"
#include "app/KHelpPages.h"
#include "app/KWindowFrameCalls.h"
#include "app/KWindowRegistry.h"
#include "app/KWorksheetWindow.h"
#include "app/dialogs/KAboutDialog.h"
#include "app/help/KHelpManager.h"
#include "app/help/KHelpSaveDialogs.h"
#include "document/exec/WorksheetDocument.h"
#include "document/tree/DocumentHost.h"
#include "help/hhistory.h"
#include "options/KOptions.h"
#include "platform/gui/Application.h"
#include "platform/gui/Menu.h"
#include "util/KString.h"
#include "util/messages.h"


// Turns help commands into calls on the document host, the shared help manager and the worksheet
// windows. Fixed topics and the word at the caret both go through showTopic, which needs
// setDocumentHost to have supplied a host first. Searches and history dialogs go to the help
// manager, while closing help walks the window registry. A true from command means that the id was
// recognised, not that a page appeared, because showTopic's result is dropped there.
bool KFrameHelp::showTopic(const char* topic) {
    // Without the program's host (a frame without start-up) no topic has a page.
    if (!documentHost_ || !topic) return false;
    documentHost_->showHelpTopic(topic, nullptr, nullptr);
    return true;
}

void KFrameHelp::addToHistory(const char* title) {
    if (!title) return;
    // The history pointer can be null; the title is then dropped silently.
    if (HelpHistory* history = *KHelpManager::instance().history()) HelpHistory::add(history, title, nullptr);
}

// Picks its windows by the document they show, so ordinary worksheets stay open. A sheet with an
// adaptor is closed through it, and one without is closed directly.
void KFrameHelp::closeAllHelp() {
    KWindowRegistry* registry = frame_.windows().registry();
    if (!registry) return;
    // The visit survives windows whose destructors leave the registry.
    registry->visit([](Window* w) {
        auto* sheet = dynamic_cast<KWorksheetWindow*>(w);
        if (!sheet || !sheet->document() || !sheet->document()->isHelpDocument()) return;
        if (sheet->adaptor) sheet->adaptor->closeFrame();
        else sheet->close();
    });
}

bool KFrameHelp::command(CommandId id) {
    switch (id) {
    case CommandId::CloseAllHelp: closeAllHelp(); break;
    case CommandId::Introduction:
    case CommandId::IntroductionItem: showTopic("introduction"); break;
    case CommandId::UsingHelp:
    case CommandId::UsingHelpItem: showTopic("HelpGuide"); break;
    case CommandId::About: showAboutBox(&frame_.frameWindow()); break;
    case CommandId::BalloonHelp:
        // The option, the balloon switch and the menu's check mark change together so that they
        // agree. Without options nothing is toggled, yet the command still counts as handled.
        if (theOptions) {
            theOptions->balloonHelp = !theOptions->balloonHelp;
            Help::enableBalloons(theOptions->balloonHelp);
            if (Menu* m = frame_.bars().frameMenu(itemOf(CommandId::HelpMenu))) m->checkItem(itemOf(id), theOptions->balloonHelp);
        }
        break;
    case CommandId::SaveToDatabase: {
        auto* w = activeWorksheetWindow();
        // A help page is refused as a source just like a missing window or document: the user gets
        // the message and no dialog opens.
        if (!w || !w->document() || w->document()->isHelpDocument()) {
            showMessage("This command saves the currently active non-help worksheet.\nThere is no such "
                        "worksheet active.\n");
            break;
        }
        KSaveHelpPageDialog(&frame_.frameWindow(), w->document()).execute();
        break;
    }
    case CommandId::RemoveTopic: KRemoveTopicDialog(&frame_.frameWindow()).execute(); break;
    case CommandId::HelpOnContext:
        if (KDocWindow* w = KWindowFrameCalls::activeWindow()) {
            KString topic;
            CommandArgument query;
            // The window writes its answer through this pointer, so topic must outlive the call.
            // If it stays empty, no topic is requested.
            query.word = &topic;
            w->command(CommandId::QueryWordAtCaret, query);
            if (topic.length() > 0) showTopic(topic.text());
        }
        break;
    case CommandId::WhatsNew: showTopic("updates,R5"); break;
    case CommandId::NewUserTour: showTopic("newuser"); break;
    case CommandId::TopicSearch: KHelpManager::instance().openSearchDialogs(KHelpManager::kTopicSearchDialog, helpPageDisplay()); break;
    case CommandId::FullTextSearch: KHelpManager::instance().openSearchDialogs(KHelpManager::kFullTextDialog, helpPageDisplay()); break;
    case CommandId::History: KHelpManager::instance().openSearchDialogs(KHelpManager::kHistoryDialog, helpPageDisplay()); break;
    case CommandId::PreviousTopic: showPreviousHelpTopic(true); break;
    case CommandId::NextTopic: showNextHelpTopic(true); break;
    case CommandId::ParentTopic: showParentHelpTopic(true); break;
    case CommandId::HistoryBack: helpHistoryBack(); break;
    case CommandId::HistoryForward: helpHistoryForward(); break;
    // Only an id without a case here gives false, so a caller can tell it from a help command that
    // had nothing to do.
    default: return false;
    }
    return true;
}

#pragma once
// KFrameHelp: the main frame's help: a topic shown through the program's services
// (DocumentHost), a page title added to the help history, and the Help menu's commands (the
// topics it names, the searches, the history steps, the help pages saved to and removed from the
// help database, the About box, balloon help, closing every help window).
//
// Ownership: the frame owns its help part, which holds the frame's reference and borrows the
// document host (null in a frame without start-up: no topic has a page then).

#include "document/tree/CommandId.h"

class DocumentHost;
class KFrameParts;

class KFrameHelp {
public:
    explicit KFrameHelp(KFrameParts& frame) : frame_(frame) {}
    KFrameHelp(const KFrameHelp&) = delete;
    KFrameHelp& operator=(const KFrameHelp&) = delete;

    void setDocumentHost(DocumentHost* host) { documentHost_ = host; }
    DocumentHost* documentHost() const { return documentHost_; }
    // Shows the topic; false without a document host or a topic.
    bool showTopic(const char* topic);
    // Adds the page title to the help history (null: nothing).
    void addToHistory(const char* title);
    // Runs a help command; false for a command that is not one.
    bool command(CommandId id);

private:
    // Closes every window that shows a help document.
    void closeAllHelp();

    KFrameParts& frame_;
    DocumentHost* documentHost_ = nullptr;
};

#pragma once
// KDocumentHost: the program's side of DocumentHost, the services the worksheet documents and
// their elements ask for.  The application owns one for its life and hands it to each document
// its windows show; each service goes to the piece of the program that provides it.

#include "document/tree/DocumentHost.h"

class KWorksheetApp;

class KDocumentHost : public DocumentHost {
public:
    explicit KDocumentHost(KWorksheetApp& app) : app_(app) {}

    bool showHelpTopic(const char* topic, const char* section) override;
    void showIntroductionOnce() override;
    void helpReply(WorksheetDocument* document, Dag request) override;
    void interruptCommand() override;
    void showBusy(bool on, const char* text) override;
    void setStatusMessage(const char* text) override;
    Menu* menuBar(MenuBarId id) override;
    bool smartPlotRangeDialog(int dimension, SmartPlotRange* ranges) override;

private:
    KWorksheetApp& app_;
};

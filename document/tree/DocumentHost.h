#pragma once
// DocumentHost: the services of the program that a document and its elements ask for (showing
// a help topic, the busy indication and the status line, the frame's menu bars, the dialogs,
// the Interrupt command), one interface grouped by facet.  The program implements it once and
// hands it to each document its windows show; a document without a host (tests, tools, a
// document whose host went first) asks nothing: every service answers "not done" and shows
// nothing.
//
// A document holds its host through a HostLink.  The host keeps its links and clears them when
// it goes, so a document that outlives its host sees none; a link that goes first leaves the
// host's list.

#include <cstddef>
#include <vector>

#include "document/tree/MenuBarId.h"
#include "tovu/dag.h"

class Element;
class Menu;
class WorksheetDocument;
struct SmartPlotRange;

class HostLink;

class DocumentHost {
public:
    DocumentHost() = default;
    DocumentHost(const DocumentHost&) = delete;
    DocumentHost& operator=(const DocumentHost&) = delete;
    // Every document still linked loses its host.
    virtual ~DocumentHost();

    // ---- help ----------------------------------------------------------------------------------
    // Shows the help topic in a help window, at its section ("usage", "examples"; null: the
    // page's top), and adds it to the help history; false when nothing was shown.
    virtual bool showHelpTopic(const char* topic, const char* section) {
        (void)topic, (void)section;
        return false;
    }
    // The introduction topic, shown once in the program's life (the first session's start).
    virtual void showIntroductionOnce() {}
    // A HELP reply of the document's kernel (the help system's request).
    virtual void helpReply(WorksheetDocument* document, Dag request) { (void)document, (void)request; }

    // ---- busy and status -----------------------------------------------------------------------
    // The busy indication on with its text (null: none), and off again.
    virtual void showBusy(bool on, const char* text) { (void)on, (void)text; }
    // The main frame's status line.
    virtual void setStatusMessage(const char* text) { (void)text; }

    // ---- the frame -----------------------------------------------------------------------------
    // The main frame's menu bar of the id (the context bars' menus), or null.
    virtual Menu* menuBar(MenuBarId id) {
        (void)id;
        return nullptr;
    }
    // The frame's Interrupt command (a plot ran out of memory).
    virtual void interruptCommand() {}

    // ---- dialogs -------------------------------------------------------------------------------
    // The axis range dialog of a smart plot of the dimension over `ranges` (2 or 3 of them),
    // leaving the user's choice in them; false on Cancel or without a dialog.
    virtual bool smartPlotRangeDialog(int dimension, SmartPlotRange* ranges) {
        (void)dimension, (void)ranges;
        return false;
    }

    // How many documents are linked to this host now.
    std::size_t linkCount() const { return links_.size(); }

private:
    friend class HostLink;
    std::vector<HostLink*> links_;
};

// The host of the element's document; null without a document or host.
DocumentHost* hostOf(Element* element);

// A document's hold on its host: null, or the host until either goes.
class HostLink {
public:
    HostLink() = default;
    ~HostLink() { reset(nullptr); }
    HostLink(const HostLink&) = delete;
    HostLink& operator=(const HostLink&) = delete;

    DocumentHost* get() const { return host_; }
    void reset(DocumentHost* host);

private:
    friend class DocumentHost;
    DocumentHost* host_ = nullptr;
};

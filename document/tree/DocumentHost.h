#pragma once
// DocumentHost: the services of the program that a document and its elements ask for (showing
// a help topic, the busy indication and the status line, the frame's menu bars, the dialogs,
// the Interrupt command), one interface grouped by facet.  It is the one road up for help
// topics, the busy indication and the status line: the window facets carry none of them.  The program implements it once and
// hands it to each document its windows show; a document without a host (tests, tools, a
// document whose host went first) asks nothing: every service answers "not done" and shows
// nothing.
//
// A document holds its host through a HostLink.  The host keeps its links and clears them when
// it goes, so a document that outlives its host sees none; a link that goes first leaves the
// host's list.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "document/tree/ElementGeometry.h"
#include "document/tree/MenuBarId.h"
#include "tovu/dag.h"

class DocumentView;
class Element;
class ElementWindow;
class FontCache;
class Menu;
class PlotWindowMaker;
class PrintViewMaker;
class Printer;
class SheetDialogs;
class SpreadsheetCellAccess;
class WorksheetDocument;
class WorksheetFragment;
struct SheetPropertyValues;
struct WorksheetHost;
struct SmartPlotRange;

class HostLink;
class KOptions;

// The two expressions a math element may show in place of its own.
enum class MathPlaceholder { Empty, LayoutFailure };

class DocumentHost {
public:
    DocumentHost() = default;
    DocumentHost(const DocumentHost&) = delete;
    DocumentHost& operator=(const DocumentHost&) = delete;
    // Every document still linked loses its host.
    virtual ~DocumentHost();

    // ---- help ----------------------------------------------------------------------------------
    // Shows the help topic at its section ("usage", "examples"; null: the page's top) and adds
    // it to the help history: in place of the document of `inPlaceOf` (a help page's link), or
    // with null in a help window; false when nothing was shown.
    virtual bool showHelpTopic(const char* topic, const char* section, ElementWindow* inPlaceOf) {
        (void)topic, (void)section, (void)inPlaceOf;
        return false;
    }
    // A link's help pop-up: the text as a help page of its own in a small frame below the anchor
    // (screen pixels), laid out `layoutWidth` pixels wide and then shrunk to its text, kept on
    // the screen; it goes with the next click, key or loss of focus.  False when nothing was
    // shown.
    virtual bool showLinkPopup(const char* text, ElementPoint screenAnchor, int layoutWidth) {
        (void)text, (void)screenAnchor, (void)layoutWidth;
        return false;
    }
    // The introduction topic, shown once in the program's life (the first session's start).
    virtual void showIntroductionOnce() {}
    // The copyright line of the help database that holds the topic ("" for none, or without a
    // help system): a printed help page's footer shows it.
    virtual std::string helpCopyright(const char* topic) {
        (void)topic;
        return std::string();
    }
    // A HELP reply of the document's kernel (the help system's request).
    virtual void helpReply(WorksheetDocument* document, Dag request) { (void)document, (void)request; }

    // ---- the kernel session --------------------------------------------------------------------
    // The options and the shared sessions of the worksheets made with this host, read by such a
    // worksheet document for its whole life; null: a worksheet without a kernel.
    virtual WorksheetHost* worksheetHost() { return nullptr; }
    // Processes the program's pending events: on every fifth kernel poll, and over and over while
    // a READLINE request waits for the user's line.  False when the host has no events to
    // process, which ends such a wait at once with what is stored.
    virtual bool processEvents() { return false; }
    // The memory and time figures of the document's session, shown in the status bar while the
    // document's window is the active one.
    virtual void showKernelStatus(WorksheetDocument* document, const char* memory, const char* time) {
        (void)document, (void)memory, (void)time;
    }
    // A TEXT reply's help document, with its paragraphs (each the text of one paragraph), for a
    // help window, which takes the document out of `document`; what is left there goes with the
    // caller.
    virtual void showHelpDocument(std::unique_ptr<WorksheetDocument>& document, const std::vector<std::string>& paragraphs) {
        (void)document, (void)paragraphs;
    }

    // ---- busy and status -----------------------------------------------------------------------
    // The busy indication (the wait pointer, counted) on with its text in the status line (null:
    // the pointer alone), and off again, which also clears the status line.
    virtual void showBusy(bool on, const char* text) { (void)on, (void)text; }
    // The main frame's status line shows the text (null: nothing).
    virtual void setStatusMessage(const char* text) { (void)text; }

    // ---- loading worksheets --------------------------------------------------------------------
    // The text import dialog for a file that is not a worksheet, with the entries of its list;
    // answers the chosen entry's index (0 when nothing was selected), or -1 for Cancel.
    virtual int chooseTextImport(const char* path, const char* const* entries, int count) {
        (void)path, (void)entries, (void)count;
        return -1;
    }
    // A non-quiet load's progress: asked after each chunk of the file read, with the bytes read
    // and the file's size, and told the end with bytesRead -1.  Answering false cancels the load:
    // no document, no message (the caller asked for it).
    virtual bool loadProgress(const char* path, long long bytesRead, long long fileBytes) {
        (void)path, (void)bytesRead, (void)fileBytes;
        return true;
    }

    // ---- options -------------------------------------------------------------------------------
    // The program's options the elements read as they lay out, draw and export (the prompts, the
    // OLE objects shown, the size that keeps one math font, the plot printer's resolution, the
    // HTML live help); null: the defaults each element keeps.
    virtual const KOptions* options() { return nullptr; }

    // ---- views ---------------------------------------------------------------------------------
    // The width of "M" and the line height, in view pixels, of the font of a paragraph style
    // (its index in the document's style set) as the view shows it; false when the view cannot
    // tell (text output then keeps the session's screen size).
    virtual bool styleFontMetrics(DocumentView* view, int paraStyle, int& widthOfM, int& lineHeight) {
        (void)view, (void)paraStyle, (void)widthOfM, (void)lineHeight;
        return false;
    }
    // The font cache (FontCache.h) that the document's window and print views take their fonts
    // from, shared by every view of the program; null: none (a view made without a cache of its
    // own then measures and draws no text).
    virtual FontCache* fontCache() { return nullptr; }
    // The program's current printer, which the document's print views lay pages out for and
    // print on; null: none.
    virtual Printer* printer() { return nullptr; }
    // What makes the print views of the document's windows (app/PrintView.h); null (the
    // default): the ordinary print view.
    virtual PrintViewMaker* printViews() { return nullptr; }

    // ---- math ----------------------------------------------------------------------------------
    // Whether a new input the math elements make is two-dimensional (the option "Typeset
    // Input"); false: one line.
    virtual bool typesetInput() { return false; }
    // The expression a math element shows for none, or for an expression the typesetter cannot
    // lay out; null: the element's own.  It must always lay out.
    virtual const DagWord* mathPlaceholder(MathPlaceholder which) {
        (void)which;
        return nullptr;
    }

    // ---- the clipboard -----------------------------------------------------------------------------
    // A new fragment of the worksheet text on the clipboard (a sheet's Paste), owned by the
    // caller; null when the clipboard holds none.
    virtual WorksheetFragment* clipboardFragment() { return nullptr; }

    // ---- the frame -----------------------------------------------------------------------------
    // The main frame's menu bar of the id (the context bars' menus), or null.
    virtual Menu* menuBar(MenuBarId id) {
        (void)id;
        return nullptr;
    }
    // The frame's Interrupt command (a plot ran out of memory).
    virtual void interruptCommand() {}

    // ---- plots ---------------------------------------------------------------------------------
    // What makes the GL plot regions' child windows (PlotWindowMaker.h); null (the default):
    // none, and the regions then draw nothing.
    virtual PlotWindowMaker* plotWindows() { return nullptr; }

    // ---- plots drawn in the worksheet ----------------------------------------------------------
    // Whether the display shows two colours or fewer: the plots the program draws itself are
    // then built in black.
    virtual bool monochromeDisplay() { return false; }
    // Whether 3-D plots are built off-screen only: nothing of a build reaches the view.
    virtual bool drawPlotsOffscreen() { return false; }
    // A plot build of the worksheet's own begins (true) and ends (false); builds may nest.
    virtual void plotBuild(bool begins) { (void)begins; }

    // ---- dialogs -------------------------------------------------------------------------------
    // The axis range dialog of a smart plot of the dimension over `ranges` (2 or 3 of them),
    // leaving the user's choice in them; false on Cancel or without a dialog.
    virtual bool smartPlotRangeDialog(int dimension, SmartPlotRange* ranges) {
        (void)dimension, (void)ranges;
        return false;
    }

    // ---- spreadsheets --------------------------------------------------------------------------
    // The dialogs of the sheets' Row Height, Column Width and Fill Detailed commands; null: none
    // (the commands ask nothing and change nothing).
    virtual SheetDialogs* sheetDialogs() { return nullptr; }
    // The properties dialog for a sheet's selected block, opened with the values; true on OK with
    // the values read back.  The dialog's Apply button reaches the sheet through `access`.
    virtual bool sheetPropertiesDialog(SpreadsheetCellAccess& access, SheetPropertyValues& values) {
        (void)access, (void)values;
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
// The options of the element's host; null without a document, host or options.
const KOptions* optionsOf(Element* element);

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

#pragma once
// KWorksheetWindow: the document window that shows one worksheet and takes the user's keys,
// clicks, drops and editing actions for it.  Three parts:
//   the window        a scrolled document window (KScrolledDocWindow) in a frame adaptor;
//   the view part     a WindowView drawing into the window's back buffer, answering the
//                     window as the document's worksheet window;
//   the editor part   a KEditorPart (caret and selection) whose requests the window answers,
//                     with the ElementWindow the caret and the selection talk to.
// Two collaborators the window owns do the editing: the action executor (KActionExecutor)
// and the insert commands (KInsertCommands).
//
// Every change to the document from this window runs as one editing action through
// executeAction (the executor, KActionExecutor.cpp), under an error guard, inside one undo group
// named after the action (undo_action_name).  Keys, mouse and drops are in
// KWorksheetWindow_input.cpp.
//
// Invariants:
//   1. Every path through executeAction and the input handlers leaves the caret's hide count
//      and busy flag as it found them, and closes every undo group it opened.
//   2. No handler lets an error escape: each reports it (reportOutOfMemory with its operation
//      word) and the program goes on.
//   3. The window is never destroyed from inside its own executeAction: a close the kernel's
//      STOP asks for is posted and runs once, after the handler returned, through the ordinary
//      close question.
//   4. The drag record, the application's drag-scroll window and the undo groups linked to the
//      window never name a destroyed window: the destructor clears them.
//
// Ownership: the view keeps the document alive (the document deletes itself with its last
// view), so the document goes with the window.  The editor part (caret, selection) goes first,
// then the view, then the element-window part the view answered.

#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "app/KActionExecutor.h"
#include "app/KMainFrameInterface.h"
#include "app/KInsertCommands.h"
#include "app/KScrolledDocWindow.h"
#include "document/elements/WorksheetFragment.h"
#include "document/styles/KViewOptions.h"
#include "app/CommandArgument.h"
#include "document/tree/CommandId.h"
#include "document/tree/EditCommand.h"
#include "util/KString.h"
#include "util/errjump.h"
#include "util/messages.h"
#include "document/tree/MenuBarId.h"

class CharStyle;
class Element;
class ElementPosition;
class HtmlPictureSource;
class HyperlinkElement;
class KEditorPart;
struct KHyperlinkContext;
class ParaStyle;
class KFrameAdaptor;
class KWindowRegistry;
class Selection;
class Timer;
class ViewCaret;
class WorksheetDocument;
class ElementWindow;
class WindowView;

class KWorksheetWindow : public KScrolledDocWindow {
public:
    // The drag record every worksheet window shares.
    struct DragRecord {
        KWorksheetWindow* source = nullptr;
        KWorksheetWindow* target = nullptr;
        std::unique_ptr<WorksheetFragment> fragment;   // the dragged material, read back from the drag data
    };

    // Question boxes: styles, answers.
    static constexpr int kStyleYesNo = 4160;
    static constexpr int kStyleYesNoCancel = 4224;
    static constexpr int kAnswerYes = 2;
    static constexpr int kAnswerNo = 3;
    // Context bars.
    static constexpr int kNoContextBar = -2;
    // The auto-scroll step of a selection drag.
    static constexpr unsigned kDragScrollMs = 100;

    // Builds the three parts over the document (owned from now on through the view), registers
    // the window (a worksheet under its file path, or its title; a plot document under its
    // title).  viewOptions may be null.
    KWorksheetWindow(KFrameAdaptor* adaptor, std::unique_ptr<WorksheetDocument> document, KWindowRegistry* registry,
                     const KViewOptions* viewOptions = nullptr, int menuBar = kMenuBarWorksheet,
                     int contextBar = KMainFrameInterface::kWindowContextBar);
    ~KWorksheetWindow() override;

    // Shows the window with the caret at the element's first caret stop (the root's when null).
    void open(Element* element);

    WorksheetDocument* document() const { return document_; }
    // The registry of open windows this window is entered in (null for none).
    KWindowRegistry* registry() const { return registry_; }
    WindowView* view() const;
    ViewCaret* caret() const;
    Selection* selection() const;
    KEditorPart* editorPart() const;
    ElementWindow* elementWindow() const;
    const KViewOptions& viewOptions() const { return viewOptions_; }
    int zoomCommand() const { return zoomCommand_; }

    // ---- the editor part ------------------------------------------------------------------
    // Runs one editing action through the executor; true when it did something.
    bool executeAction(const EditCommand& command) { return actions_.executeAction(command); }
    bool executeAction(EditAction action, std::string_view text = {}) {
        return executeAction(EditCommand(action, text));
    }
    // The insert operations (input, text, the input toggle, math, an element at the caret).
    KInsertCommands& inserts() { return inserts_; }
    void setComputing(bool on);
    bool computing() const { return computing_; }
    // Hides or shows the caret when the root's mark state changed from or to nothing marked;
    // with refresh the frame's menus and bars follow the new caret and selection.
    void updateCaretState(bool refresh);
    // The frame's refresh pass (menus, tool box, context bar, palettes) while this window is
    // the active worksheet window.
    void refreshFrameMenus();
    // Clears the selection's marks and zones.
    void clearMarks();
    // The read-only rule: a help document without a kernel session.
    bool isReadOnly() const;
    bool isHelpDocument() const;
    // Selects a context bar for its owner element; an input's bar shows the input's text and
    // state in its field and tools.
    void showContextBarFor(int index, Element* owner);
    // Shows the context bar when the options hide it, makes bar 5 the current bar (owned by the
    // caret's element) and puts the keyboard caret into its field at the caret's offset (null:
    // the end of the field's text).  Nothing when this is not the active worksheet window.
    void editInContextBar(const TextPosition* caret);
    // The document area made visible (document pixels).
    void makeVisible(const ElementRect& documentRect);
    // Lays the whole document out again ("Formatting document").
    virtual void relayoutAll();
    // Lays the document out again when a layout stopped short because the program was ending
    // (a SIGTERM or SIGINT) or a load was cancelled, and the window stays after all.
    void relayoutIfStopped();
    // Closes the window (through its close question) from the event loop, once.
    void postClose();

    // ---- window events ----------------------------------------------------------------------
    void mouseMove(const MouseEvent& e) override;
    void mouseButtonDown(const MouseEvent& e) override;
    void mouseButtonUp(const MouseEvent& e) override;
    void keyInput(const KeyEvent& e) override;
    // The wheel scrolls by lines (KScrolledDocWindow); with Ctrl it zooms.
    void mouseWheel(const WheelEvent& e) override;
    // F1: help on the word at the caret.
    void requestHelp() override;
    void paint(const Rectangle& r) override;
    void resize() override;
    void getFocus() override;
    void loseFocus() override;
    bool drop(const MouseEvent& e) override;
    bool queryDrop(const MouseEvent& e) override;
    void activate() override;
    bool command(CommandId commandId, const CommandArgument& argument = {}) override;
    bool closeQuery() override;
    void afterScroll() override;

    // ---- save and export (KWorksheetWindow_save.cpp) -----------------------------------------
    // Save types: 1 worksheet, 2 LaTeX, 3 Kelvo text (wrapped at 70), 4 plain text, 5 HTML.
    enum SaveType : int { kSaveWorksheet = 1, kSaveLatex = 2, kSaveKelvoText = 3, kSaveText = 4, kSaveHtml = 5 };
    // Writes a worksheet with a file name back to it; asks for a name otherwise (and for a help
    // document, which then becomes an ordinary worksheet).
    bool save();
    // Asks for a file name and a type (the chosen filter decides) and writes the file; false
    // when cancelled or when writing failed.
    bool saveAs(int type);
    // The type of a save dialog's filter name; a name of no type says "Unknown file type:
    // saving as text" and gives plain text.
    static int saveTypeOfFilter(const std::string& filter);
    // Writes the document to the path as that type.  Worksheets, text and LaTeX replace the
    // file through a temporary, so that a failure leaves the old file as it was.
    bool writeFile(const std::string& path, int type);

    // ---- print, preview, printer set-up (KWorksheetWindow_print.cpp) ----------------------------
    // Prints the document through a print view (PrintView.h) in print mode `mode` (0 asks with
    // the print dialog) with the dialogs parented to `owner`; false without a printer.
    bool print(int mode, Window* owner);
    // Shows the pages as they would print; false without a printer.
    bool printPreview();
    // Chooses the program's printer, which the options remember.
    bool printerSetup();

    // ---- window commands (KWorksheetWindow_commands.cpp) -------------------------------------
    // Carries out a menu, tool-bar or palette command with its argument (a text, a query's
    // answer cell, the typed view angles).  False for an id it does not know and when the
    // command did nothing.
    bool window_command(CommandId id, const CommandArgument& argument = {});
    // Copies the six view settings into the window and its view (null: switches off, 100 %);
    // a zoom id that is not one of ZoomFirst..ZoomLast stands for Zoom100.
    void setViewOptions(const KViewOptions* options);
    void getViewOptions(KViewOptions& out) const;
    // The zoom ratio of a command id ZoomFirst..ZoomLast (true), or 1/1 (false).
    static bool zoomOfCommand(CommandId command, int& numerator, int& denominator);
    bool zoom(CommandId command);
    // Zooms by `steps` Zoom Factor items (positive: larger), within 50 % to 400 %; false when
    // the zoom stays.
    bool zoomStep(int steps);
    // The frame's check marks and tool-bar states from this window.
    void refreshCommands();
    bool undo();
    bool redo();
    // Asks every execution group (or the marked ones) to execute; only with an idle kernel
    // session.
    bool execute(bool selectionOnly);
    bool gotoBookmark(const char* name);
    bool gotoBookmarkNumber(int number);
    // The answers of the queries QueryFirst (the word at the caret into `word`) to QueryLast.
    int query(CommandId id, KString* word);

    // ---- clipboard and drag transfer (KWorksheetWindow_transfer.cpp) --------------------------
    // The clipboard formats are tried in this order: the worksheet format ("WREZURU5", a
    // fragment in worksheet records), the OLE formats, picture, bitmap, text.  Worksheet bytes
    // reach the document only through WorksheetFragment::readTransferFragment, which checks
    // them as it checks a worksheet file.  Everything is written in memory; no file is made.
    //
    // Copies (cut: delete afterwards; asText: Kelvo text only; forDrag: into the drag data) the
    // marked material, or with nothing marked the element at the caret.  A cut deletes only
    // after its fragment or text reached the clipboard; otherwise nothing changes and the
    // answer is false.
    bool copy(bool cut, bool asText, bool forDrag);
    // Help documents: the examples section ("Examples:" or "examples") as a fragment and as Kelvo text.
    bool copyExamples();
    // Pastes the clipboard at the caret (asText: its text as Kelvo text), replacing a marked
    // selection; true when something was pasted.
    bool paste(bool asText);
    // Puts the fragment's elements in at the caret (the fragment keeps what was not taken).
    bool insertFragment(WorksheetFragment& fragment);
    // The clipboard's worksheet fragment inserted at the caret.
    bool pasteFragment();
    // The element's subtree (null: the marked elements) in worksheet records with the style
    // table, to the clipboard or into the drag data.  isCopy false: written for a cut.
    bool copyFragment(Element* element, bool isCopy, bool forDrag);
    // The same elements as text (Kelvo text: wrapped at 70 with "# " and "> " prefixes).
    bool copyText(Element* element, bool asKelvoText);
    // That text into `out`, at most maxLength bytes when maxLength >= 0; its length.
    int textOf(KString& out, int maxLength, Element* element, bool asKelvoText);
    // The first OLE object (null: of the document) onto the clipboard.
    bool copyOleObject(Element* element);
    // A picture of a math or expression-edit element (null: the document's first), its size
    // plus 10 in width, each side at most kMaxPictureSide.
    bool copyMathPicture(Element* element);
    static constexpr int kMaxPictureSide = 1121;
    // The plot element (null: the document's first) copies itself.
    bool copyPlot(Element* element);
    // Nothing else copies itself yet.
    bool copyOther(Element* element) { (void)element; return false; }
    bool canPaste(bool asText);
    // Something is marked that can be copied.
    bool canCopy();
    // Nothing is marked and the caret stands on an element.
    bool caretWithNothingMarked();
    // A press on the marked selection: copies it for a drag and runs the drag; true when a
    // target copied or moved the material.  False (nothing happened) when the copy failed.
    bool startDrag(const MouseEvent& e);
    // Whether an OLE object is on the clipboard (either of its two formats).
    static bool clipboardHasOleObject();

    // ---- inserts, bookmarks, context menu (KInsertCommands.cpp, KWorksheetWindow_menu.cpp) --
    // Inserts a math result group at the caret (the insert commands do it).
    bool insertMath() { return inserts_.insertMath(); }
    bool editBookmark();
    // Runs the element's context menu at the mouse; the chosen item in one undo group.
    bool contextMenu(const MouseEvent& e, Element* element, ElementPoint point);
    bool inPopup() const { return inPopup_; }

    // ---- dialogs, find and the shown document (KWorksheetWindow_dialogs.cpp) ---------------
    // The style management dialog on the document's style set, inside the undo group
    // "format style" that records the style set before and after it.
    bool styleManager();
    // The paragraph (ParagraphFormat) or character (CharacterFormat) style dialog; OK applies
    // the chosen record as the editing action Set Format.
    bool formatDialog(CommandId id);
    // Set Format for a format command id (the Format menu's Italic..Bullet, the format bar's
    // FontName and FontSize with the face name or size in `text`, the style dialogs'
    // ParagraphFormat and CharacterFormat with their record).
    bool setFormat(CommandId id, std::string_view text, const CharStyle* charStyle, const ParaStyle* paraStyle);
    // Shows the program's one Find dialog, built on first use.
    bool showFindDialog();
    // Finds the text from the caret, forwards (FindNext) or backwards (FindPrevious): a match
    // is marked and the caret put on it; none beeps.  Always true.
    bool search(CommandId id, const char* text);
    // Places the window's frame over the main frame's client area, less its bars.
    bool fitWindow();
    // The editing action Math Editor Operation: a math editor command id with its text.
    bool mathEditorOperation(CommandId id, std::string_view text);
    // Shows another document in this window (a link that opens a worksheet in place): the old
    // one's save question (Cancel keeps it), then the new document with the caret at the
    // position (the start when null) and the view options (switches off, 100 % when null).
    // False, with "Unable to locate document", without a document; what is not taken is freed.
    bool replaceDocument(std::unique_ptr<WorksheetDocument> document, std::unique_ptr<ElementPosition> position,
                         const KViewOptions* options);
    // Loads the worksheet file and shows it in this window.
    bool openInWindow(const char* path);

    // ---- links (KWorksheetWindow_links.cpp) --------------------------------------------------
    // What following a hyperlink asks of the program, answered for the window's ElementWindow:
    // an open window showing the file (mode 1) or topic (mode 2) brought forward (null: none),
    // a worksheet opened in a new window or in place, a help topic shown (false while the help
    // system has not filled the frame's hook), a help page's title added to the help history.
    KWorksheetWindow* bringLinkedWindowForward(int mode, const char* name);
    bool openLinkedWorksheet(const char* path, bool newWindow);
    bool showLinkedHelpTopic(const char* topic, bool inPlace);
    void addToHelpHistory(const char* title);
    // A help pop-up with the text below the anchor (document pixels), built with undo recording
    // suspended; its width follows this window's and the text's, and it stays on the screen.
    KWorksheetWindow* showLinkPopup(ElementPoint anchor, const char* text);
    // Runs the hyperlink properties dialog on the link; true when confirmed (the link then holds
    // the entries), false when cancelled (the link is untouched).
    bool hyperlinkDialog(HyperlinkElement& link);

    // The element captured by the mouse; the selecting and tracking flags.
    Element* capturedElement() const { return captured_; }
    bool selecting() const { return selecting_; }
    bool tracking() const { return tracking_; }

    // The auto-scroll step (the drag-scroll timer calls it).
    void dragScrollStep();
    // The window the drag-scroll timer works for (null when none).
    static KWorksheetWindow* dragWindow();
    static DragRecord& dragRecord();
    // Drops the dragged fragment at the window point; the test and the drop event both use it.
    bool dropAt(Point windowPoint, bool copy);

    // Every worksheet window alive, oldest first.
    static const std::vector<KWorksheetWindow*>& all();
    // Whether a close was posted and not yet run (the kernel's STOP).
    bool closePending() const { return closePending_; }
    // Runs a posted close now (the event loop's idle call does it otherwise).
    void runPendingClose();
    // Whether a close that came during a print run waits for the run's end.
    bool closeAfterPrint() const { return closeAfterPrint_; }

    // Test hook: an error raised by the next action's operation (0: none; 1 out of memory,
    // 2 an ordinary raise).
    static int injectedActionError;
    // Test hook: an error raised while a drop inserts its fragment.
    static int injectedDropError;

    // The commands the window was given and did not handle, in order (what tests read).
    const std::vector<CommandId>& receivedCommands() const { return received_; }

    class View;
    class Target;
    class Editor;
    class FunctionTimer;

protected:
    // Whether the window shows a worksheet (its view's showsWorksheet); a window showing a
    // single plot answers false.
    virtual bool showsWorksheet() const { return true; }

private:
    friend class View;
    friend class Target;
    friend class Editor;
    // The executor sets the selecting flag, lays out the extent and posts the kernel's close.
    friend class KActionExecutor;

    void updateExtent();
    // What a full layout depends on besides the document: the view's width, zoom and range
    // marks.  open() lays the document out again only when the last full layout was made for
    // another key, so that a window sized before it opens lays its document out once.
    struct LayoutKey {
        long width = -1;
        int zoomNumerator = 0, zoomDenominator = 0;
        bool sectionRanges = false, groupRanges = false, invisibles = false;
        bool operator==(const LayoutKey&) const = default;
    };
    LayoutKey currentLayoutKey() const;
    void layOutForOpen();
    void moveCaretByKey(int movement, bool shift, bool tab);
    void startSelectionTracking();
    void stopTracking();
    // Posts the close that waited for the print runs of this window, once none is left.
    void closeAfterPrintRun();
    ElementPoint documentPoint(Point windowPoint) const;
    // A move with no button tracking: the element under the pointer may set its pointer.
    void hoverAt(const MouseEvent& e);
    // Runs f under a guard; an error is reported with the word and the handler ends.
    template <class F>
    static void guardedHandler(const char* word, F&& f) {
        try {
            ErrorGuard guard;
            f();
        } catch (const ErrorJump&) {
            reportOutOfMemory(word);
        } catch (const std::bad_alloc&) {
            reportOutOfMemory(word);
        }
    }
    bool saveDocument();
    // The modified worksheet's save question: true to go on (saved, or No), false for Cancel or
    // a failed save.
    bool askToSave();
    // Rebuilds the view and editor parts over another document; the old one goes with its view.
    void swapDocument(std::unique_ptr<WorksheetDocument> document);
    bool runCommand(CommandId id, const CommandArgument& argument);
    // Puts the elements in at the caret in order (typed into an input, or as blocks where an
    // ancestor takes them); takes them all.  True when one went in.
    bool insertElements(std::vector<Element*>& elements, bool refresh);
    bool gotoBookmarkElement(Element* element);
    // The off-screen drawing of the ElementWindow (KWorksheetWindow_offscreen.cpp).
    std::unique_ptr<HtmlPictureSource> drawOffscreen(int width, int height, const std::uint32_t* colour,
                                                     const std::function<void()>& draw);

    WorksheetDocument* document_;
    KWindowRegistry* registry_;
    std::unique_ptr<Target> target_;
    std::unique_ptr<View> view_;
    std::unique_ptr<Editor> editor_;
    KViewOptions viewOptions_;
    int zoomCommand_ = itemOf(CommandId::Zoom100);   // as the view options store it
    int zoomTurn_ = 0;   // the Ctrl+wheel turn not yet a whole notch
    Element* captured_ = nullptr;
    bool tracking_ = false;
    bool selecting_ = false;
    bool paintingOff_ = false;   // the view draws off screen
    LayoutKey laidOutFor_;       // the key of the last full layout that ran to its end
    bool computing_ = false;
    Point lastMouse_{0, 0};
    Point lastOverflow_{0, 0};
    bool nothingMarked_ = true;
    bool closePending_ = false;
    bool closeAfterPrint_ = false;   // a close came while a print run of this window went on
    std::unique_ptr<FunctionTimer> closeTimer_;
    std::vector<CommandId> received_;
    bool inPopup_ = false;
    bool elementPointer_ = false;   // an element's pointer is shown over the window
    bool pointerAsked_ = false;     // an element asked for its pointer during this move
    KActionExecutor actions_{*this};
    KInsertCommands inserts_{*this};
};

// What the hyperlink dialog over a window (or none) is lent: the active worksheet's document, the
// documents of the windows the window's registry (else the program's) knows, and the
// program's folders while it runs.
KHyperlinkContext hyperlinkDialogContext(KWorksheetWindow* window);

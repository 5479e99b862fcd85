#pragma once
// Element: the base of every node of a worksheet tree, with the one virtual interface through
// which the document, the walk, the record writers, search, marks, caret placement, context
// menus and the mouse reach every element class.
//
// The interface by facet; each facet is one section of the class below, in this order.
//
// | facet                 | operations                                   | called by                       |
// |-----------------------|----------------------------------------------|---------------------------------|
// | kind and queries      | cloneElement, elementKind, traits, is*,      | tag table and readers, paste,   |
// |                       | setOutput                                    | editing actions, groups         |
// | tree structure and    | parent, child access by index and neighbour, | the walk, navigation, tree      |
// | children              | insert/remove/replace/destroy children,      | edits and their undo records,   |
// |                       | split, join                                  | paste, the readers              |
// | walks                 | walk; handleTask, with the work (WalkTask):  | Document's walks, the bookmark  |
// |                       | commands, styles, words, bookmarks, groups,  | index, search, execution,       |
// |                       | execution, find, counts, OLE and math lists, | printing, the math context menu,|
// |                       | input syntax, pagination, HTML names and     | the HTML export, the worksheet  |
// |                       | contents, the record, text/LaTeX/HTML export | writer, the exporters           |
// | records and export    | takeFragment, copyAsBitmap,                  | clipboard, the execution group  |
// |                       | input text for the kernel (its part,         | (input of a group)              |
// |                       | ElementInputText)                            |                                 |
// | positions, caret and  | edges, selected tests, carets and ranges,    | positions and carets, the       |
// | selection             | locate/move/release, caret arrival, help     | selection and marks, editing    |
// |                       | word, marks                                  | actions, context help           |
// | layout and drawing    | layout,                                      | document and views, the parent  |
// |                       | childOffset, elementAtPoint                  | paragraph, hit tests            |
// | mouse, keys and       | command, mouse events, context menu and its  | the worksheet window; commands  |
// | commands              | part (ElementContextMenu)                    | go from the caret upwards       |
// | notices               | handleNotice, with the notice (ElementNotice)| Document's broadcasts, sections,|
// |                       | styles, rename, child windows, session,      | the session, the document's     |
// |                       | collapse/expand, shown/closing, caret left,  | windows, the caret              |
// |                       | fit to contents                              |                                 |
//
// The work of a walk (the record, the exports, the collecting and counting walks) shares one
// operation, `handleTask`, which takes the task and the record; `walkTask` sends one through a
// subtree, and the task's input and answer travel in the record.  The notices work
// the same way: `handleNotice` takes the notice and the record, `walkNotice` sends one, and a
// notice's data travels in the record (`showFlag`, `viewScale`, `zoom`).  A class overrides
// `handleTask` or `handleNotice`, switches on the task or the notice and hands every other one
// to its base.
//
// What reads only the public tree lives beside the class, as free functions: the record head
// and tail and the kind count (beside the walk record), the origin in document coordinates
// (below the class), the tree algorithms (ancestors, enclosing elements, navigation, moving and
// copying children) in ElementTree.h and the selection marks in ElementMarks.h; the menus that
// elements of a kind share are kept by ElementMenuCache.h.  Editing a text run's bytes is the
// text run's own (TextElement.h).
//
// An operation a class does not handle answers false, null, 0 or -1 (as given at each one);
// callers take that answer as "not handled" or "none".  Subclasses override by name; the block
// line adds its own operations in BlockElement.h.
//
// Fields (in order): `mark` (0 not, 1 wholly, 2 partly selected), the cached document (null
// until first asked; only the root's is set by its owner), `flags`:
//
// | bit | meaning                                                                        |
// |-----|--------------------------------------------------------------------------------|
// | 0   | needs layout (set by the constructor)                                          |
// | 1   | a descendant needs layout                                                      |
// | 2   | a collapsed section (set by the section class; read by enclosingCollapsedSection) |
// | 3   | folded: the children wait in a compact form until first asked for (CompositeElement.h) |
//
// Ownership: an element is owned by its parent (the root by its document); a detached element
// by whoever holds it.  Deletion goes through the virtual destructor, or `destroyElement`,
// which postpones the deletion while a walk or a tree operation is running (see
// ElementWalk.cpp): no element is freed while one of its own operations or a walk over it is
// still on the stack.  A destroyed element takes every position off itself first
// (ElementPosition.h), so no caret, selection end or held position keeps a dangling pointer.
//
// Kinds run 0..28; tables indexed by kind have ELEMENT_KIND_COUNT entries.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "document/styles/ElementKind.h"
#include "document/tree/DocumentView.h"
#include "document/tree/EditCommand.h"
#include "document/tree/ElementContextMenu.h"
#include "document/tree/ElementEnvironment.h"

class Element;
class ElementInputText;
class ElementPosition;
class TextPosition;
class Selection;
class KString;
class KWorksheetWriter;
class WorksheetFragment;
class CaretHandle;
class CaretRange;
class SingleCaret;
class ParagraphLine;
class Menu;
class KExportWriter;
class HtmlExporter;
class StyleSet;
struct WordScanner;
struct GroupListRecord;
struct StyleIndexChange;

// One counter per element kind (countKind, DocumentWalks::countKinds).
using ElementKindCounts = std::array<int, ELEMENT_KIND_COUNT>;
// One counter per byte value (WalkTask::CountCharacters, DocumentWalks::countCharacters).
using CharacterCounts = std::array<int, 256>;

// The views' scale changed (ElementNotice::ViewScaleChanged, DocumentWalks::broadcastViewScale): a
// length L in view units becomes L * newScale / oldScale * zoomNumerator / zoomDenominator, in
// integer arithmetic and in that order.
struct ViewScaleChange {
    int oldScale = 1;
    int newScale = 1;
    int zoomNumerator = 1;
    int zoomDenominator = 1;
};

// A view's zoom changed (ElementNotice::ZoomChanged, Document::zoomChanged): the old and the new ratio.
struct ZoomChange {
    int oldNumerator = 1;
    int oldDenominator = 1;
    int newNumerator = 1;
    int newDenominator = 1;
};

enum ElementFlagBits : std::uint32_t {
    ELEMENT_NEEDS_LAYOUT = 1u << 0,
    ELEMENT_CHILD_NEEDS_LAYOUT = 1u << 1,
    ELEMENT_COLLAPSED_SECTION = 1u << 2,
    ELEMENT_FOLDED = 1u << 3,
};

// The search record of WalkTask::FindText: the pattern, the direction, the start offset inside
// the walk's `searchStart` element, and the answer.  A backward search answers the last match
// before the start; a forward one the first match after it.
struct TextSearch {
    static constexpr unsigned FOUND = 0x200;
    const char* pattern = nullptr;
    bool backward = false;
    int startOffset = 0;
    Element* foundElement = nullptr;
    int foundOffset = -1;
    unsigned flags = 0;   // FOUND once the search is answered
};

// The notices an element hears through `Element::handleNotice`.  Each is sent by its own walk
// (or directly to one element) with its own flags and data.
enum class ElementNotice : std::uint8_t {
    StylesChanged,          // styles changed (post-order)
    WorksheetRenamed,       // the worksheet got a new name
    PlaceChildWindow,       // window regions: move the child window to the element's place
    ViewScaleChanged,       // the views' scale changed (`viewScale`)
    ZoomChanged,            // a view's zoom changed (`zoom`: the old and the new ratio)
    ShowChildWindow,        // show or hide the child window by `showFlag`
    RepaintChildWindow,     // repaint the child window
    RepositionChildWindow,  // the child window follows a scroll
    SessionRestarted,       // the kernel session was restarted
    SectionCollapsed,       // an enclosing section was collapsed
    SectionExpanded,        // an enclosing section was expanded
    DocumentShown,          // a window of the document was shown
    DocumentClosing,        // a window of the document is closing
    CaretLeft,              // the caret left the element (plot regions stop capturing the mouse)
    FitToContents,          // spreadsheets fit their rows and columns to the cells' contents
};

// The work a walk asks of every element it visits, through `Element::handleTask`.  Each task
// reads its input from the walk control record and leaves its answer there (the field named).
enum class WalkTask : std::uint8_t {
    Command,             // offer `command` (Element::command); set `handled` when it was taken
    MarkUsedStyles,      // mark the styles the element uses in `styleSet`
    CollectWords,        // the element's text into `wordScanner`
    CollectBookmarks,    // paragraphs with a bookmark call bookmarkVisit (BookmarkIndex.h)
    ExecuteGroup,        // the execute-all walk: execution and session groups run their input
    RemoveOutput,        // execution groups remove their output
    CollectGroups,       // execution groups join `groupList`
    FindText,            // text runs search for `search`; `passedStart` set at `searchStart`
    CountCharacters,     // the element's bytes counted into `characterCounts`
    ReplaceStyleIndex,   // the style index change `styleChange`
    RemapStyleIndex,     // pasted elements map their style indices through the reader's maps
    CollectOleObjects,   // embedded objects that are not linked add themselves to `collected`
    CollectMarkedMath,   // math elements of the math context menu's request join `collected`
    UpdateInputSyntax,   // every input region changes to the current input language
    Paginate,            // printing: paragraphs place their lines on the pages of `pages`
    AssignHtmlNames,     // HTML export: sections take their anchor and page names
    ExportHtmlContents,  // HTML export: sections write their entry of the table of contents
    WriteRecord,         // the element's record through `writer` (writeRecordHead and
                         // writeRecordTail write its frame)
    ExportText,          // the element as plain text into `exportWriter`
    ExportLatex,         // the element as LaTeX into `exportWriter`
    ExportHtml,          // the element as HTML into `exportWriter`
};

// ---- walk control record --------------------------------------------------------------------
using WalkVisitor = void (*)(Element* element, struct WalkControl& control);

enum WalkFlagBits : std::uint8_t {
    WALK_BEFORE = 1u << 0,       // visit before the children (pass 1)
    WALK_AFTER = 1u << 1,        // visit after the children (pass 2)
    WALK_LEND_FOLDED = 1u << 2,  // a folded element's children made for the walk, folded back after
    WALK_LINKED = 1u << 4,       // iterate with firstChild/nextChild
    WALK_SKIP_FOLDED = 1u << 5,  // leave the children of a folded element unmade and unvisited
    WALK_MARKED_ONLY = 1u << 7,  // enter only elements whose mark is not 0
};
enum WalkPass : std::uint32_t { PASS_DESCEND = 0, PASS_BEFORE = 1, PASS_AFTER = 2, PASS_LEAF = 4 };
enum WalkStopBits : std::uint32_t { STOP_CHILDREN = 1u << 0, STOP_WALK = 1u << 1 };

// Shared by the walk and its visitor.  `pass` and `stop` share one word: pass in the low byte,
// stop in the next; the walk stores a pass as the whole word, which clears every stop bit, so
// a stop request is seen only by the check that directly follows the visitor call.
struct WalkControl {
    std::uint8_t flags = 0;
    std::uint32_t passWord = 0;

    std::uint32_t pass() const { return passWord & 0xFFu; }
    std::uint32_t stop() const { return (passWord >> 8) & 0xFFu; }
    void storePass(std::uint32_t p) { passWord = p; }
    void requestStop(std::uint32_t bits) { passWord |= (bits & 0xFFu) << 8; }

    // Visitor-specific fields.
    KWorksheetWriter* writer = nullptr;          // WalkTask::WriteRecord
    // What a writer walk writes for: 2 a worksheet file (also every walk that sets nothing),
    // 0 a copy to the clipboard, 1 the data of a drag; 3 a spreadsheet's own cells.
    std::uint8_t writeMode = 2;
    // 1 while a cut writes its material (it leaves the document afterwards), else 0.
    std::uint8_t cutFlag = 0;
    KExportWriter* exportWriter = nullptr;       // WalkTask::ExportText, ExportLatex, ExportHtml
    HtmlExporter* htmlExporter = nullptr;        // the HTML export's walks
    WordScanner* wordScanner = nullptr;          // WalkTask::CollectWords
    StyleSet* styleSet = nullptr;                // WalkTask::MarkUsedStyles
    GroupListRecord* groupList = nullptr;        // WalkTask::CollectGroups
    const StyleIndexChange* styleChange = nullptr;  // WalkTask::ReplaceStyleIndex
    CharacterCounts* characterCounts = nullptr;  // WalkTask::CountCharacters
    const ViewScaleChange* viewScale = nullptr;  // ElementNotice::ViewScaleChanged
    const ZoomChange* zoom = nullptr;            // ElementNotice::ZoomChanged
    ElementKindCounts counts = {};               // countKind
    const EditCommand* command = nullptr;        // WalkTask::Command
    bool handled = false;                        // WalkTask::Command: some element handled it
    const Element* searchStart = nullptr;        // WalkTask::FindText
    bool passedStart = false;
    TextSearch* search = nullptr;                // WalkTask::FindText
    std::vector<Element*>* collected = nullptr;  // WalkTask::CollectOleObjects, CollectMarkedMath
    bool showFlag = false;                       // ElementNotice::ShowChildWindow
    ElementNotice notice = ElementNotice::StylesChanged;  // what walkNotice sends
    WalkTask task = WalkTask::Command;           // what walkTask sends
    void* context = nullptr;                     // what a walk of one class hands its own visitors
    class PageSink* pages = nullptr;             // WalkTask::Paginate
};

// "{", the element kind's tag and a blank, and "}", through the record's `writer` (nothing
// without one; no head for a kind without a tag).
void writeRecordHead(const Element& element, WalkControl& control);
void writeRecordTail(WalkControl& control);
// Walk callbacks that write an element's contents as a "{NEWREP " record.
void writeNewRepHeader(Element* element, WalkControl& control);
void writeRecordTail(Element* element, WalkControl& control);
// A walk visitor: adds 1 to the record's `counts` at the element's kind.
void countKind(Element* element, WalkControl& control);

// ---- Element ---------------------------------------------------------------------------------

// Where insertChild, insertSibling and moveChildrenTo put new children relative to the
// reference (no reference appends).
enum InsertMode : int {
    kInsertBefore = 0,
    kInsertAfter = 2,
};

// The families of content an element belongs to, for code that treats a family alike
// (Element::traits).
struct ElementTraits {
    bool flowsInline = false;   // lies in a paragraph's lines: text, math, objects, plots
    bool text = false;          // a run of editable text
    bool math = false;          // typeset math
    bool plot = false;          // a 2-D or 3-D plot, inline or in a region of its own
};

class Element {
public:
    Element();
    Element(const Element& other);   // copies nothing of the tree: mark 0, no document, flags 1
    Element& operator=(const Element&) = delete;

    // Fields.
    std::int32_t mark = 0;
    std::uint32_t flags = ELEMENT_NEEDS_LAYOUT;

    virtual ~Element();

    // ---- kind and queries ------------------------------------------------------------------
    // A deep copy of the element and its subtree (pure: every concrete class answers).
    virtual Element* cloneElement() const = 0;
    // The kind (ElementKindCode; 0 for the bases without a kind of their own).
    virtual int elementKind() const { return 0; }
    // The families the element belongs to (ElementTraits).
    virtual ElementTraits traits() const { return {}; }
    // An input the kernel executes (one-line input, expression edit).
    virtual bool isActiveInput() const { return false; }
    // A paragraph the execution group inserted for kernel output.
    virtual bool isOutput() const { return false; }
    virtual void setOutput(bool output) { (void)output; }
    // True when childCount is 0: a leaf (-1) is not empty.
    virtual bool isEmpty() const { return childCount() == 0; }
    // The element-kind deletion reached this element while it still has children: a section
    // gets its heading paragraph back instead of going.  True when something changed.
    virtual bool deleteKeepingChildren() { return false; }

    // ---- tree structure and children -------------------------------------------------------
    virtual Element* parent() const { return nullptr; }
    virtual void setParent(Element* parent) { (void)parent; }
    // -1 for a leaf.
    virtual int childCount() const { return -1; }
    virtual Element* firstChild() const { return nullptr; }
    virtual Element* lastChild() const { return nullptr; }
    virtual Element* nextChild(const Element* child) const { (void)child; return nullptr; }
    virtual Element* previousChild(const Element* child) const { (void)child; return nullptr; }
    virtual Element* childAt(int index) const { (void)index; return nullptr; }
    virtual int indexOfChild(const Element* child) const { (void)child; return -1; }
    // mode: an InsertMode.
    virtual bool insertChild(Element* child, Element* reference, int mode) {
        (void)child, (void)reference, (void)mode;
        return false;
    }
    // Ownership of a child that leaves: destroyChild destroys it (the caller must not delete
    // it: inside an ElementOperationScope the deletion waits until the outermost scope ends);
    // removeChildAt and takeChild (below the class) hand it to the caller, who owns it from then
    // on.
    //
    // Takes the child out and destroys it; a composite emptied by this may take itself out
    // of its parent the same way.
    virtual void destroyChild(Element* child) { (void)child; }
    // Answers true when the child was taken out (the caller then owns it); a child that
    // refuses removal (the placeholder) stays and the answer is false.
    virtual bool removeChildAt(int index) { (void)index; return false; }
    // True when the old child was replaced (the caller then owns it).
    virtual bool replaceChild(Element* oldChild, Element* newChild) {
        (void)oldChild, (void)newChild;
        return false;
    }
    // Splits the element before the child at the index (or the child, or the position); the
    // second part, or the element itself when nothing was split.
    virtual Element* splitAtIndex(int index) { (void)index; return this; }
    virtual Element* splitAtChild(Element* child) { return splitAtIndex(indexOfChild(child)); }
    virtual Element* splitAt(ElementPosition& position) { (void)position; return this; }
    virtual Element* joinWithSibling(int direction) { (void)direction; return this; }

    // ---- walks -----------------------------------------------------------------------------
    // The tree walk of ElementWalk.cpp: calls the visitor on the element and its descendants
    // as the control's flags ask.
    void walk(WalkVisitor visitor, WalkControl& control);
    // The task's work on this element (WalkTask), called by walkTask on every element it
    // visits, or directly.  The base offers the command (WalkTask::Command) and notes the
    // search's start (WalkTask::FindText); every other task does nothing here.
    virtual void handleTask(WalkTask task, WalkControl& control);

    // ---- records and export ----------------------------------------------------------------
    // A pasted or dropped fragment: true when the element takes it as it is.
    virtual bool takeFragment(WorksheetFragment* fragment) { (void)fragment; return true; }
    // Plots draw themselves into a bitmap on the clipboard, pictures put their picture there;
    // true when one was put there.
    virtual bool copyAsBitmap() { return false; }
    // The element's own input text and the caret in it (ElementInputText.h), null for an
    // element without: its input text is its children's.
    virtual ElementInputText* inputText() { return nullptr; }

    // ---- positions, caret and selection ----------------------------------------------------
    // Puts the position at the start or the end of the element (of its marked part).
    virtual bool placePositionAtEdge(ElementPosition& position, bool atStart);
    virtual bool isPositionSelected(const ElementPosition& position) const;
    virtual bool isPositionUnselected(const ElementPosition& position) const {
        return !isPositionSelected(position);
    }
    // A new caret position of the element's family into the handle, at the element's start,
    // held by path when asked (CaretPosition.h).  The base makes element-kind positions.
    virtual void createCaretPosition(CaretHandle& handle, bool byPath);
    // A new caret range over the whole element.  With markedOnly: an unmarked element gives
    // the handle a holder with no position, and a partly marked one a range over its marked
    // part (the base: from the first to the last marked child).
    virtual void createCaretRange(CaretHandle& handle, bool markedOnly, bool byPath);
    // The position's rectangle (pure: every concrete class answers).
    virtual void locatePosition(TextPosition& position) = 0;
    // Moves the position by an editing-action code; `child` and `index` say where it comes
    // from.  False when the element does not move it.
    virtual bool movePosition(TextPosition& position, int code, Element* child, int index) {
        (void)position, (void)code, (void)child, (void)index;
        return false;
    }
    // A position left the element (it was at `offset`).
    virtual void positionReleased(ElementPosition& position, int offset) { (void)position, (void)offset; }
    // `to` (a selection end) was just copied from `from` (the caret), both on this element.
    virtual void positionCopied(TextPosition& to, const TextPosition& from) { (void)to, (void)from; }
    virtual ParagraphLine* lineAtPosition(TextPosition& position) { (void)position; return nullptr; }
    virtual void drawCaret(TextPosition& position, int mode) { (void)position, (void)mode; }
    // The element now holds the active window's caret.
    virtual void caretArrived();
    // Splits the element at the caret: null at its end, the element itself at its start,
    // else the second part (the base splits before the child after the caret's gap).
    virtual Element* splitAtCaret(const SingleCaret& caret);
    // The word for context help at the offset (appended to `word`).
    virtual void helpWordAt(KString& word, int offset) const { (void)word, (void)offset; }
    virtual void selectionMarkChanged(int newMark) { (void)newMark; }
    // The mark the selection gives the element (0 none, 1 wholly, 2 partly).
    virtual int markFromSelection(Selection& selection) { (void)selection; return 0; }

    // ---- layout and drawing ----------------------------------------------------------------
    // Lays the element out (lazily: only flagged subtrees) and answers its size.
    virtual void layout(ElementExtent& area) { (void)area; }
    // A descendant under `child` was marked for layout: this element has a child to lay out.
    virtual void childNeedsLayout(Element* child) {
        (void)child;
        flags |= ELEMENT_CHILD_NEEDS_LAYOUT;
    }
    // The child's offset inside this element.
    virtual int childOffset(const Element* child, ElementPoint& out) const;
    // The deepest element under the point, adding its offset to origin; null when none.
    virtual Element* elementAtPoint(int x, int y, ElementPoint& origin) {
        (void)x, (void)y, (void)origin;
        return nullptr;
    }

    // ---- mouse, keys and commands ----------------------------------------------------------
    // An editing action (EditCommand.h); false when not handled, and the caller offers it to
    // the parent.
    virtual bool command(const EditCommand& command) {
        (void)command;
        return false;
    }
    // A press, release, drag or move over the element, in its coordinates; false when not
    // handled (a move: the window shows its default pointer).  Classes override this one
    // operation and switch on the action, handing the ones they leave to their base class.
    virtual bool mouseEvent(ElementMouseAction action, const ElementMouseEvent& event) {
        (void)action, (void)event;
        return false;
    }
    // The context menu the element shows on a right click (ElementContextMenu.h); null: none.
    virtual ElementContextMenu* contextMenu() { return nullptr; }

    // ---- notices ---------------------------------------------------------------------------
    // A notice sent through a walk of the tree (walkNotice) or to one element; its data
    // travels in the record (`viewScale`, `zoom`, `showFlag`).  Classes override this one
    // operation and switch on the notice, handing the ones they leave to their base class.
    virtual void handleNotice(ElementNotice notice, WalkControl& control) { (void)notice, (void)control; }

    // ---- non-virtual operations -----------------------------------------------------------
    // The cached document; found through the root (a section) and cached on first use.
    ElementDocument* document();
    // Set by the document on its root element.
    void setDocument(ElementDocument* document) { documentCache_ = document; }

private:
    ElementDocument* documentCache_ = nullptr;
};

// Sends the notice to the element and its descendants (Element::handleNotice), in the order
// and on the passes the control's flags ask, as Element::walk does.
void walkNotice(Element& element, ElementNotice notice, WalkControl& control);
// Hands the task to the element and its descendants (Element::handleTask) the same way.
void walkTask(Element& element, WalkTask task, WalkControl& control);

// Deletes the element now, or, while a walk or a tree operation runs, once the outermost of
// them has returned.  Positions leave the element (and its subtree) at once.
void destroyElement(Element* element);

// The child taken out of the parent and handed to the caller as its owner; null when it is not
// a child of the parent or refuses removal.
std::unique_ptr<Element> takeChild(Element& parent, Element* child);

// The view, window and caret the element's document has active; null without a document or
// when it has none.
DocumentView* activeViewOf(Element& element);
ElementWindow* worksheetWindowOf(Element& element);
ViewCaret* activeCaretOf(Element& element);

// Flags the element for layout and each ancestor for a child's layout; every ancestor hears
// which of its children lies on the path (childNeedsLayout).
void markNeedsLayout(Element& element);

// The element's origin in document coordinates: the sum of the offsets of it and each
// ancestor inside its parent (childOffset).
ElementPoint absoluteOrigin(const Element& element);

// Holds deletions through destroyElement until the outermost scope ends.
class ElementOperationScope {
public:
    ElementOperationScope();
    ~ElementOperationScope();
    ElementOperationScope(const ElementOperationScope&) = delete;
    ElementOperationScope& operator=(const ElementOperationScope&) = delete;
    static bool active();
};

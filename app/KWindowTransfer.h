#pragma once
// KWindowTransfer: the clipboard and drag transfer of one worksheet window: copy, cut, paste, the
// fragment insertion that paste and drop share, the copies of single objects and the queries the
// menu rules ask.
//
// The clipboard formats are tried in this order: the worksheet format ("WREZURU5", a fragment in
// worksheet records), the OLE formats, picture, bitmap, text.  Worksheet bytes reach the document
// only through WorksheetFragment::readTransferFragment, which checks them as it checks a
// worksheet file.  Everything is written in memory; no file is made.
//
// Ownership: the window owns its transfer part, which holds nothing but the window's reference (as
// the KWindowHost every part reaches it through) and reaches the document, caret and editing
// actions through it.

#include <memory>
#include <vector>

#include "document/elements/WorksheetFragment.h"
#include "platform/gui/base/geometry.h"

class Element;
class KString;
class KWindowHost;
class MouseEvent;

class KWindowTransfer {
public:
    // The drag record every worksheet window shares.
    struct DragRecord {
        KWindowHost* source = nullptr;
        KWindowHost* target = nullptr;
        std::unique_ptr<WorksheetFragment> fragment;   // the dragged material, read back from the drag data
    };
    static DragRecord& dragRecord();
    // Test hook: an error raised while a drop inserts its fragment.
    static int injectedDropError;

    explicit KWindowTransfer(KWindowHost& window) : w_(window) {}
    KWindowTransfer(const KWindowTransfer&) = delete;
    KWindowTransfer& operator=(const KWindowTransfer&) = delete;

    // Copies (cut: delete afterwards; asText: Kelvo text only; forDrag: into the drag data) the
    // marked material, or with nothing marked the element at the caret.  A cut deletes only
    // after its fragment or text reached the clipboard; otherwise nothing changes and the
    // answer is false.
    bool copy(bool cut, bool asText, bool forDrag);
    // Help documents: the examples section ("Examples:" or "examples") as a fragment and as Kelvo text.
    bool copyExamples();
    // The section that copyExamples copies, or null (no help document, no such section).
    Element* examplesSection();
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
    // The single objects a copy puts beside the fragment for other programs.  Given no element,
    // each takes the first of its kind in the marked selection, or with nothing marked the
    // document's first.
    // The OLE object onto the clipboard.
    bool copyOleObject(Element* element);
    // A picture of a math or expression-edit element, its size plus 10 in width, each side at
    // most kMaxPictureSide; of an element with a selected part, the part as it is shown.
    bool copyMathPicture(Element* element);
    static constexpr int kMaxPictureSide = 1121;
    // The plot element copies itself.
    bool copyPlot(Element* element);
    // The picture element (bitmap, recorded picture, image map) puts its picture there.
    bool copyPicture(Element* element);
    bool canPaste(bool asText);
    // Something is marked that can be copied.
    bool canCopy();
    // Nothing is marked and the caret stands on an element.
    bool caretWithNothingMarked();
    // A press on the marked selection: copies it for a drag and runs the drag; true when a
    // target copied or moved the material.  False (nothing happened) when the copy failed.
    bool startDrag(const MouseEvent& e);
    // Drops the dragged fragment (the drag record's) at the window point: a move deletes it
    // from the source window first, a copy leaves the source as it is; both windows' changes
    // form one undo group each, taken back together when the drop fails.  The drop event and
    // the tests use it.
    bool dropAt(Point windowPoint, bool copy);
    // Whether an OLE object is on the clipboard (either of its two formats).
    static bool clipboardHasOleObject();

private:
    // Puts the elements in at the caret in order (typed into an input, or as blocks where an
    // ancestor takes them); takes them all.  True when one went in.
    bool insertElements(std::vector<Element*>& elements);
    // Puts the fragment's blocks (groups and sections) in behind the block, in their order,
    // with the styles they bring; the caret at the end of the last.  True when one went in.
    bool insertBlocksBehind(WorksheetFragment& fragment, Element* block);

    KWindowHost& w_;
};

#pragma once
// DocumentWalks: the walks over a document's element tree that call one element operation on
// every element (or on a subtree, or on the marked part) and the searches over the tree's
// marks and sections.  Part of Document (Document::walks); it keeps no state of its own and
// reaches the tree, the style set and the caret through its document.
//
// Invariants:
//   1. Every walk does nothing (and every count answers zero) while the document has no root.
//   2. A walk "from the subtree, or over the marked part" walks the subtree when one is given,
//      else the whole tree with only the marked elements visited.

#include <cstdint>
#include <vector>

#include "document/tree/Element.h"

class Document;
class KExportWriter;
struct WordScanner;

class DocumentWalks {
public:
    explicit DocumentWalks(Document& document) : document_(document) {}
    DocumentWalks(const DocumentWalks&) = delete;
    DocumentWalks& operator=(const DocumentWalks&) = delete;

    // A walk from the subtree, or with markedFlags over the marked part of the whole tree.
    void walkSubtreeOrMarked(Element* subtree, std::uint8_t flags, std::uint8_t markedFlags,
                             WalkTask task, WalkControl& control);

    // ---- notices to every element ---------------------------------------------------------
    // The worksheet was renamed (saved under another name).
    void visitLeaves();
    void notifyShown();
    void notifyClosing();
    void broadcastViewScale(const ViewScaleChange& change);
    void showChildWindows(bool flag);
    void repaintChildWindows();
    // Every input region changes to the current input language (after an old worksheet).
    void updateInputSyntax();

    // ---- collections and counts -------------------------------------------------------------
    // The embedded objects that are not linked, in tree order (the list is emptied first).
    void collectLeafItems(std::vector<Element*>& list);
    void collectWords(WordScanner& scanner);
    // The first execution group (of the marked part with markedOnly) in `first`.
    void collectGroups(bool markedOnly, Element** first);
    // The style set's used marks, cleared first, set by the subtree or the marked part.
    void markUsedStyles(Element* subtree);
    void countKinds(ElementKindCounts& counts, Element* subtree);
    void countCharacters(CharacterCounts& counts);
    // Marked inline elements of the subtree, or of the marked part.
    int countMarkedInline(Element* subtree);
    // Every use of a style index (kind 1 character, 2 paragraph styles) in the subtree or the
    // marked part moves to another.
    void replaceStyleIndex(int oldIndex, int newIndex, int kind, Element* subtree);

    // ---- searches ---------------------------------------------------------------------------
    // The first top-level section whose heading, or one of its own text runs, holds the
    // pattern (in `section`).
    bool findTextInSections(const char* pattern, Element** section);
    // Joins the marked sections (kind KIND_SECTION) or groups (KIND_GROUP) that follow each
    // other, or, with nothing marked, sends the join to the caret; false when nothing joined.
    bool joinOfKind(int kind);

private:
    // Where a walk "from the subtree, or over the marked part" starts (null without a root),
    // with the control's flags set to flags or markedFlags.
    Element* subtreeOrMarkedStart(Element* subtree, std::uint8_t flags, std::uint8_t markedFlags,
                                  WalkControl& control);

    Document& document_;
};

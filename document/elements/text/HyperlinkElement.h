#pragma once
// HyperlinkElement (kind 7, record "HYPERLNK"): a run of text in a paragraph that leads to a
// worksheet (optionally a bookmark in it), a help topic or a small pop-up showing a text.  It is
// a TextElement whose text is the label, and a LinkTarget.
//
// Style: the label shows in character style 17 ("Hyperlink"), a pop-up link read from a file in
// style 31; the style index a record stores is not used.
//
// Mouse protocol: a press on the link takes the mouse and shows the description in the status
// area (the press is always handled, so the caret never goes into a link); the release over the
// link follows it, in a new window from an ordinary worksheet and in place from a help page,
// Control inverting the choice; a release elsewhere clears the description.  Over the link the
// pointer is the pointing hand.
//
// Record: "{HYPERLNK " style index, quoted label, kind, quoted target, quoted bookmark "}"; the
// whole label is always written.  A file of format 2.0 may carry a trailing value (2 followed by
// two more integers).
//
// Context menu 1850: 1852 properties (editing action Edit Hyperlink on this link), 1853 follow
// in place, 1854 follow in a new window.

#include "document/elements/text/LinkTarget.h"
#include "document/elements/text/TextElement.h"
#include "document/tree/CommandId.h"

class HyperlinkElement : public LinkTarget, public TextElement {
public:
    static constexpr int LINK_STYLE = 17;    // "Hyperlink"
    static constexpr int POPUP_STYLE = 31;   // the pop-up link style
    static constexpr int HAND_POINTER = 1006;

    // An empty label and no target.
    HyperlinkElement();
    // The same target and label, in style 17.
    HyperlinkElement(const HyperlinkElement& other);

    Element* cloneElement() const override { return new HyperlinkElement(*this); }
    int elementKind() const override { return KIND_HYPERLINK; }
    bool acceptsInnerCaret() const override { return false; }
    int menuResource() const override { return itemOf(CommandId::HyperlinkContextMenu); }

    // The label becomes the text (no undo record, no layout).
    void setLabel(const char* text);

    // ---- records and export ----------------------------------------------------------------
    void handleTask(WalkTask task, WalkControl& control) override;
    void writeElement(WalkControl& control);
    // Kind 0 as plain text; a help topic without "HTML Live Help" as the label between two
    // comments; everything else as an anchor.
    void exportHtmlElement(WalkControl& control);

    // ---- editing -----------------------------------------------------------------------------
    // A hyperlink is never split by its paragraph.
    Element* splitAt(ElementPosition& position) override { (void)position; return this; }
    // The label from the caret on goes to a new link with the same target, inserted after this.
    Element* splitAtCaret(const SingleCaret& caret) override;
    // Enter follows the link in a new window; Set Format is refused; the rest as a run.
    bool command(const EditCommand& command) override;
    bool runMenuEntry(int id) override;

    // ---- mouse -------------------------------------------------------------------------------
    bool mouseEvent(ElementMouseAction action, const ElementMouseEvent& event) override;
    bool mouseDown(const ElementMouseEvent& event);
    bool mouseUp(const ElementMouseEvent& event);
    bool mouseMove(const ElementMouseEvent& event);

    // The bottom centre of the label's last piece (document pixels): where a pop-up opens.
    ElementPoint anchorPoint() const;
    // Whether the document point lies on one of the label's pieces (edges included).
    bool coversPoint(ElementPoint point) const;

private:
    // Follows the link from this element's document and window.
    void followFrom(bool newWindow);
};

// The "HYPERLNK" record's reader (the tag table calls it inside a guard).
bool readHyperlinkRecord(KWorksheetReader& reader, Element*& out, Element* parent);
void registerHyperlinkReaders();
// A help topic as written into the comment around a help link's label in HTML: "%", "<", ">"
// and every "-" next to another "-" or at the end are percent-encoded, so that the comment can
// neither end early nor hold "--" (ordinary topics are written unchanged).
std::string htmlCommentSafeTopic(const std::string& topic);

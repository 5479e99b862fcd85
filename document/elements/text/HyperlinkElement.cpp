// HyperlinkElement: the "HYPERLNK" record, the HTML export, splitting, the commands, the
// context menu and the mouse protocol.
#include "document/elements/text/HyperlinkElement.h"

#include <memory>
#include <string>

#include "document/edit/BookmarkIndex.h"
#include "document/edit/Document.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/SectionElement.h"
#include "document/export/HtmlExporter.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/CaretPosition.h"
#include "document/tree/DocumentHost.h"
#include "document/tree/EditCommand.h"
#include "document/tree/ElementHandlers.h"
#include "options/KOptions.h"
#include "platform/gui/base/FilePath.h"

namespace {

// The page the HTML export gave to the section that holds the element: the nearest enclosing
// section that starts a page of its own, or the root's.
const KString* htmlPageOf(Element* element) {
    // The search begins at the parent, so an element that is itself a section doesn't count as its
    // own container. A null element gives null.
    for (Element* up = element ? element->parent() : nullptr; up; up = up->parent()) {
        if (up->elementKind() != KIND_SECTION) continue;
        auto* section = static_cast<SectionElement*>(up);
        // The root section, at depth 0, is accepted even when it starts no page. The returned name
        // still belongs to the section.
        if (section->startsHtmlPage() || section->depth() == 0) return &section->pageName;
    }
    return nullptr;
}

}  // namespace

HyperlinkElement::HyperlinkElement() : TextElement(LINK_STYLE, nullptr) {}

HyperlinkElement::HyperlinkElement(const HyperlinkElement& other) : LinkTarget(other), TextElement(other) {
    setStyleIndex(LINK_STYLE);
}

void HyperlinkElement::setLabel(const char* text) {
    text_.assign(text ? text : "");
    // The new label may be shorter than the old one, so the marks are brought back within its
    // length.
    marks_.clamp();
}

// ---- the "HYPERLNK" record ----------------------------------------------------------------------

void HyperlinkElement::handleTask(WalkTask task, WalkControl& control) {
    if (!takeRecordTask(*this, task, control)) TextElement::handleTask(task, control);
}

void HyperlinkElement::writeElement(WalkControl& control) {
    // The walk can visit the element again after its content; skipping that pass keeps the record
    // from being written twice.
    if (control.pass() == PASS_AFTER || !control.writer) return;
    writeRecordHead(*this, control);
    // The order of style, label and link target must match readHyperlinkRecord, which reads the
    // fields by position.
    control.writer->writeInt(charStyle_);
    control.writer->writeQuoted(text_.text(), text_.length());
    LinkTarget::write(*control.writer);
    writeRecordTail(control);
}

bool readHyperlinkRecord(KWorksheetReader& reader, Element*& out, Element* parent) {
    (void)parent;
    out = nullptr;
    auto link = std::make_unique<HyperlinkElement>();
    long unusedStyle = 0;
    std::string label;
    // The stored style is read only to get past it to the label; the link's kind decides the style
    // below.
    reader.readLong(unusedStyle);
    reader.readStringDefault(label);
    link->setLabel(label.c_str());
    link->LinkTarget::read(reader);
    if (link->linkKind() == LinkTarget::KIND_POPUP) link->setStyleIndex(HyperlinkElement::POPUP_STYLE);
    skipFormat20Trailer(reader);
    reader.skipRecord();
    link->mark = 0;
    // Ownership passes to the caller through the raw pointer.
    out = link.release();
    return true;
}

void registerHyperlinkReaders() { worksheetTagTable.registerReader("HYPERLNK", readHyperlinkRecord); }

// ---- HTML --------------------------------------------------------------------------------------

std::string htmlCommentSafeTopic(const std::string& topic) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(topic.size());
    const std::size_t n = topic.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = topic[i];
        bool escape = c == '%' || c == '<' || c == '>';
        // A hyphen is escaped when it comes last or touches another, because "--" may not appear
        // inside an HTML comment. "a-b" stays as it is, while "a--b" becomes "a%2D%2Db". The
        // percent sign is escaped as well, so that a literal "%2D" in a topic becomes "%252D" and
        // stays distinct from an escaped hyphen.
        if (c == '-') escape = i + 1 == n || topic[i + 1] == '-' || (i > 0 && topic[i - 1] == '-');
        if (!escape) {
            out += c;
            continue;
        }
        const auto byte = static_cast<unsigned char>(c);
        out += '%';
        out += hex[byte >> 4];
        out += hex[byte & 15];
    }
    return out;
}

void HyperlinkElement::exportHtmlElement(WalkControl& control) {
    HtmlExporter* exporter = control.htmlExporter;
    if (!exporter || control.pass() == PASS_AFTER || text_.length() == 0) return;
    const int kind = linkKind();
    if (kind == KIND_NONE) {
        TextElement::exportHtmlElement(control);
        return;
    }
    const KOptions* options = optionsOf(this);
    const bool liveHelp = options && options->htmlLiveHelp;
    // Without live help the topic can't be a working link, so the label is exported as ordinary
    // text between two comments that keep the topic name.
    if (kind == KIND_HELP_TOPIC && !liveHelp) {
        exporter->beginComment();
        exporter->writeRaw("HelpHyperlink topic=");
        exporter->writeRaw(htmlCommentSafeTopic(target()).c_str());
        exporter->endComment();
        TextElement::exportHtmlElement(control);
        exporter->beginComment();
        exporter->writeRaw("/HelpHyperlink");
        exporter->endComment();
        return;
    }
    // The reference goes to beginLink raw: it escapes attribute values itself, once.
    std::string href;
    // A help topic gets this far only when live help is on, which also means options is not null.
    if (kind == KIND_HELP_TOPIC) {
        href = std::string(options->htmlLiveHelpPrefix.text()) + target() + options->htmlLiveHelpSuffix.text();
    } else if (!target().empty()) {
        // The path in this system's own form ("/" separators): beginLink does the escaping,
        // where the URL form would have been escaped a second time.
        FilePath path{String(target()), FilePath::STYLE_HOST};
        path.setExtension(String("html"), '.');
        if (path.isAbsolute()) href = "file://";
        href += path.getFull(FilePath::FORM_HOST).str();
    } else {
        // With no target the link points into this document, so the bookmark is looked up to find
        // the page its section was exported to. If nothing is found, href stays empty and the link
        // becomes just "#" and the bookmark, a reference within the current page.
        ElementDocument* doc = document();
        BookmarkIndex* index = doc ? doc->bookmarks() : nullptr;
        Element* marked = index && !bookmark().empty() ? index->find(bookmark().c_str()) : nullptr;
        if (const KString* page = marked ? htmlPageOf(marked) : nullptr) href = page->text();
    }
    if (!bookmark().empty()) href += "#" + bookmark();
    // A link within the same worksheet names no frame and so stays in its own; the others use
    // "_top" to replace the whole frameset.
    const bool sameWorksheet = kind == KIND_WORKSHEET && target().empty();
    exporter->beginLink(href.c_str(), sameWorksheet ? nullptr : "_top");
    exporter->writeText(text_.text(), std::size_t(text_.length()));
    exporter->endLink();
}

// ---- editing ------------------------------------------------------------------------------------

Element* HyperlinkElement::splitAtCaret(const SingleCaret& caret) {
    if (!characterStyle() || styleFacts().readOnly) return this;
    // When no split takes place, the method returns this element itself, so callers can't take the
    // result as proof of a new one.
    const int o = aligned(caret.offset(), true);
    Element* p = parent();
    auto tail = std::make_unique<HyperlinkElement>();
    tail->set(linkKind(), target().c_str(), bookmark().c_str());
    // The tail copies its text before the erase below shortens this label.
    tail->setLabel(text_.text() + o);
    HyperlinkElement* made = tail.get();
    if (!p || !p->insertChild(made, this, kInsertAfter)) return this;
    // The tail is let go only after the insertion succeeded; on the failure path above, the
    // unique_ptr still deletes it.
    tail.release();
    // The end of the range is inclusive: splitting a 10-character label at 4 erases 4 to 9. At the
    // very end there is nothing to erase, and the tail starts with an empty label.
    if (o < text_.length()) editRun([&](TextRunState&) { text_.eraseRange(o, text_.length() - 1); });
    ElementExtent ignored;
    layout(ignored);
    return made;
}

bool HyperlinkElement::command(const EditCommand& command) {
    switch (command.action) {
    case EditAction::Enter:
        followFrom(true);
        return true;
    case EditAction::SetFormat:
        // Format commands are refused here and never reach TextElement, so they can't restyle the
        // link.
        return false;
    default: break;
    }
    const bool handled = TextElement::command(command);
    // This runs whether or not the base class handled the command, but is skipped for Delete and
    // Convert.
    if (command.action != EditAction::Delete && command.action != EditAction::Convert) caretArrived();
    return handled;
}

bool HyperlinkElement::runMenuEntry(int id) {
    switch (commandOfItem(id)) {
    case CommandId::LinkProperties:
        if (ElementWindow* window = worksheetWindowOf(*this))
            window->executeAction(EditCommand(EditAction::EditHyperlink, {}, ElementTarget{this}));
        // The entry counts as handled even when there is no worksheet window to run the action.
        return true;
    case CommandId::FollowLink: followFrom(false); return true;
    case CommandId::OpenLink: followFrom(true); return true;
    default: return false;
    }
}

void HyperlinkElement::followFrom(bool newWindow) {
    // Since this element may be gone afterwards, the callers (Enter, the menu entries and the
    // mouse release) return at once without using any member.
    ElementWindow* window = worksheetWindowOf(*this);
    // Nothing of this element is touched after follow: opening in place destroys it.
    follow(newWindow, document(), window, anchorPoint());
}

// ---- mouse ----------------------------------------------------------------------------------------

ElementPoint HyperlinkElement::anchorPoint() const {
    ParagraphElement* p = paragraph();
    ElementPoint origin = p ? absoluteOrigin(*p) : absoluteOrigin(*this);
    int line = lineIndex, slot = pieceIndex;
    // A label broken over several lines is anchored at its last piece.
    if (!pieces_.empty()) {
        line = pieces_.back().lineIndex;
        slot = pieces_.back().pieceIndex;
    }
    ElementRect r{0, 0, width, height};
    if (!p || !p->lines().pieceRectAt(line, slot, r)) return {origin.x + width / 2, origin.y + height};
    // The anchor is the middle of the piece's bottom edge: with the origin at (100, 50) and a
    // piece at (20, 10) sized 60 by 15, it is (150, 75).
    return {origin.x + r.x + r.width / 2, origin.y + r.y + r.height};
}

bool HyperlinkElement::coversPoint(ElementPoint point) const {
    ParagraphElement* p = paragraph();
    if (!p) return false;
    const ElementPoint origin = absoluteOrigin(*p);
    // The point is absolute while piece rectangles are relative to the paragraph, hence the
    // subtraction. Edges count as inside.
    auto covers = [&](int line, int slot) {
        ElementRect r;
        if (!p->lines().pieceRectAt(line, slot, r)) return false;
        const int x = point.x - origin.x, y = point.y - origin.y;
        return x >= r.x && x <= r.x + r.width && y >= r.y && y <= r.y + r.height;
    };
    if (pieces_.empty()) return covers(lineIndex, pieceIndex);
    // Each piece is tested separately, so the blank space beside a wrapped label does not count as
    // part of the link.
    for (const TextPiece& piece : pieces_.list())
        if (covers(piece.lineIndex, piece.pieceIndex)) return true;
    return false;
}

bool HyperlinkElement::mouseEvent(ElementMouseAction action, const ElementMouseEvent& event) {
    // An empty optional means the action was not dispatched to one of this element's handlers, so
    // the base class gets it.
    if (std::optional<bool> taken = takeMouseAction(*this, action, event)) return *taken;
    return TextElement::mouseEvent(action, event);
}

bool HyperlinkElement::mouseDown(const ElementMouseEvent& event) {
    const bool inside = event.x >= 0 && event.y >= 0 && event.x <= width && event.y <= height;
    if (inside) {
        if (ElementWindow* window = worksheetWindowOf(*this)) {
            // Capturing the mouse lets the release reach this element even if the pointer has left
            // it, so that mouseUp can undo the capture.
            window->captureElement(this, absoluteOrigin(*this));
            showDescription(hostOf(this));
        }
    }
    return true;
}

bool HyperlinkElement::mouseUp(const ElementMouseEvent& event) {
    ElementWindow* window = worksheetWindowOf(*this);
    const ElementPoint origin = absoluteOrigin(*this);
    // The capture must be released before the link is followed, because following may destroy this
    // element.
    if (window) window->releaseElement(this, origin);
    // Event positions are relative to the element, so the origin is added. Letting go off the
    // label cancels the click: the description is cleared and nothing is followed.
    if (!coversPoint({origin.x + event.x, origin.y + event.y})) {
        clearDescription(hostOf(this));
        return true;
    }
    WindowLinks* links = linksOf(window);
    bool newWindow = links && links->hasKernelConnection();
    // Control reverses the default: with a kernel connection a plain click opens a new window and
    // a Control click opens in place; without one it is the other way round.
    if (event.control) newWindow = !newWindow;
    followFrom(newWindow);
    return true;
}

bool HyperlinkElement::mouseMove(const ElementMouseEvent& event) {
    if (event.x < 0 || event.y < 0 || event.x > width || event.y > height) return false;
    if (ElementWindow* window = worksheetWindowOf(*this)) window->setPointer(HAND_POINTER);
    return true;
}

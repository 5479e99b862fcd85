// KWindowTransfer: the worksheet window's clipboard and drag transfer: copy, cut, paste, the fragment insertion
// that paste and drop share, the copies of single objects (OLE objects, math pictures, plots)
// and the queries the menu rules ask.
//
// Everything a copy writes is built in memory (the worksheet writer's memory sink, the export
// writer over a string) and handed to the clipboard or the drag data in one call, so a failed
// copy leaves nothing behind, and a cut deletes only once its material is on the clipboard.
#include "app/KWindowTransfer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/KScrolledDocWindow.h"
#include "app/KTransferHooks.h"
#include "app/KWindowFrameCalls.h"
#include "app/KWindowHost.h"
#include "app/KWindowLayout.h"
#include "app/KWorksheetApp.h"
#include "document/edit/EditBracket.h"
#include "document/edit/UndoHistory.h"
#include "document/elements/WorksheetFragment.h"
#include "document/elements/math/ExpressionEditElement.h"
#include "document/elements/math/MathElement.h"
#include "document/elements/math/ViewTypesetDevice.h"
#include "document/elements/object/OleBridge.h"
#include "document/elements/object/OleElement.h"
#include "document/elements/object/PictureElements.h"
#include "document/elements/text/InputTextElement.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/elements/text/TextElement.h"
#include "document/exec/ExecutionGroup.h"
#include "document/exec/WorksheetDocument.h"
#include "document/records/KExportWriter.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/StyleSet.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/EditCommand.h"
#include "document/tree/Element.h"
#include "document/tree/ElementEnvironment.h"
#include "document/tree/ElementTree.h"
#include "document/tree/Selection.h"
#include "document/tree/ViewCaret.h"
#include "document/views/WindowView.h"
#include "platform/gui/Application.h"
#include "platform/gui/Clipboard.h"
#include "platform/gui/DragServer.h"
#include "platform/gui/Picture.h"
#include "util/errjump.h"
#include "util/messages.h"

namespace {

// The worksheet clipboard format, registered on first use when start-up has not done it (tests
// and tools run without the application's start-up).
uint32_t worksheetFormat() {
    if (worksheetClipboardFormat == 0) {
        worksheetClipboardFormat = Clipboard::registerFormat(String("WREZURU5"));
        setTransferFormat(worksheetClipboardFormat);
    }
    return worksheetClipboardFormat;
}

// The caret stands at the very start of the block: offset 0 on the block itself or on an
// element of the path down to the block's first caret stop.
bool caretAtStartOf(Element* block, ViewCaret& c) {
    Element* at = c.element();
    if (!at || c.offset() != 0) return false;
    if (at == block) return true;
    for (Element* e = firstCaretStop(*block); e && e != block; e = e->parent())
        if (e == at) return true;
    return false;
}

// Whether the fragment is made of whole blocks that a section takes as they are (execution
// groups and sections), one group at least.
bool holdsWholeGroups(WorksheetFragment& fragment) {
    bool group = false;
    for (int row = 0; row < fragment.rowCount(); ++row)
        for (int i = 0, n = fragment.rowLength(row); i < n; ++i) {
            const Element* e = fragment.elementAt(row, i);
            if (!e) continue;
            const int kind = e->elementKind();
            if (kind == KIND_GROUP) group = true;
            else if (kind != KIND_SECTION) return false;
        }
    return group;
}

// The group that dropped or pasted groups go behind when the caret stands in it where no input
// of it follows (on an output, at the end of its last input): a split there would leave its
// outputs in a group without input.  Null when the caret is at the group's start (they go in front of
// it) or inside an input's text (the group is split there), or in no group.
Element* groupToDropBehind(ViewCaret& c) {
    Element* at = c.element();
    Element* group = at;
    while (group && group->elementKind() != KIND_GROUP) group = group->parent();
    if (!group || caretAtStartOf(group, c)) return nullptr;
    if (at->isActiveInput()) {
        auto* input = dynamic_cast<InputTextElement*>(at);
        if (!input || c.offset() < static_cast<int>(std::strlen(input->text()))) return nullptr;
    }
    Element* next = nextActiveInput(*at, false);
    return next && contains(*group, next) ? nullptr : group;
}

// The text a text run, an input or a math element types into an input.
std::string typedTextOf(Element* e) {
    switch (e->elementKind()) {
    case KIND_TEXT:
    case KIND_INPUT_TEXT:
        if (auto* t = dynamic_cast<TextElement*>(e)) return t->text();
        return {};
    case KIND_MATH:
        if (auto* m = dynamic_cast<MathElement*>(e)) return m->text();
        return {};
    case KIND_EXPRESSION_EDIT:
        if (auto* x = dynamic_cast<ExpressionEditElement*>(e)) return x->text();
        return {};
    default: return {};
    }
}

// Whether the fragment element x is typed into the element e at the caret rather than
// inserted as a block.
bool typedInto(int kx, int ke) {
    const bool intoInput = ke == KIND_INPUT_TEXT || ke == KIND_PLACEHOLDER;
    if (kx == KIND_TEXT) return intoInput;
    if (kx == KIND_INPUT_TEXT) return intoInput || ke == KIND_TEXT;
    if (kx == KIND_MATH || kx == KIND_EXPRESSION_EDIT) return intoInput;
    return false;
}

// The first element of a kind under e; with markedOnly, among the marked elements only.
Element* firstOfKind(Element* e, bool (*test)(int kind), bool markedOnly = false) {
    if (!e || (markedOnly && e->mark == 0)) return nullptr;
    if (test(e->elementKind())) return e;
    for (int i = 0, n = e->childCount(); i < n; ++i)
        if (Element* found = firstOfKind(e->childAt(i), test, markedOnly)) return found;
    return nullptr;
}

// The object of a kind a copy takes when it is given none: with a marked selection the first
// one marked (an object outside the selection is not copied), else the document's first.
Element* firstCopied(Element* root, bool (*test)(int kind)) {
    return firstOfKind(root, test, root && root->mark != 0);
}

bool isPictureKind(int kind) { return kind == KIND_BITMAP || kind == KIND_METAFILE || kind == KIND_PICTURE; }

// An output is no place for what is pasted: with the caret in a group's output, the caret moves
// on to the next input: the start of the next group's input, the worksheet's placeholder, or a
// new input group after the caret's group.
void caretToNextInput(ViewCaret& c, WorksheetDocument* doc) {
    Element* output = c.element();
    while (output && !output->isOutput()) output = output->parent();
    Element* group = output ? enclosingGroup(*output) : nullptr;
    Element* parent = group ? group->parent() : nullptr;
    if (!parent) return;
    Element* next = parent->nextChild(group);
    if (next && (next->elementKind() == KIND_GROUP || next->elementKind() == KIND_PLACEHOLDER)) {
        Element* stop = firstCaretStop(*next);
        c.setPosition(stop ? stop : next, 0);
        return;
    }
    auto made = std::make_unique<ExecutionGroup>(ExecutionGroup::WithInput{ExecutionGroup::sessionPrompt(doc)});
    if (!parent->insertChild(made.get(), group, kInsertAfter)) return;
    Element* input = firstCaretStop(*made.release());
    if (input) c.setPosition(input, 0);
}

// Paste as Kelvo: the imported groups, collected to be put in at the caret afterwards.
class GroupCollector : public TextImportSink {
public:
    ~GroupCollector() override {
        delete group_;
        for (Element* e : groups) delete e;
    }
    void text(const std::string& line) override { append(new TextElement(-1, line.c_str(), int(line.size()))); }
    void input(const std::string& line) override { append(new InputTextElement(1, line.c_str())); }
    bool groupComplete() override { return group_ && group_->inputIsComplete(); }
    void endGroup() override {
        if (group_) groups.push_back(group_);
        group_ = nullptr;
    }
    std::vector<Element*> groups;   // owned until taken

private:
    void append(Element* run) {
        if (!group_) group_ = new ExecutionGroup();
        ParagraphElement* paragraph = ParagraphElement::makeInput(run, nullptr);
        if (!group_->insertChild(paragraph, nullptr, kInsertAfter)) delete paragraph;
    }
    ExecutionGroup* group_ = nullptr;
};

}  // namespace

int KWindowTransfer::injectedDropError = 0;

KWindowTransfer::DragRecord& KWindowTransfer::dragRecord() {
    static DragRecord record;
    return record;
}

// ---- queries ---------------------------------------------------------------------------------------

bool KWindowTransfer::canCopy() {
    return w_.document() && w_.document()->selection().hasCopyableSelection();
}

bool KWindowTransfer::caretWithNothingMarked() {
    Element* root = w_.document() ? w_.document()->root() : nullptr;
    ViewCaret* c = w_.caret();
    return root && root->mark == 0 && c && c->element();
}

bool KWindowTransfer::canPaste(bool asText) {
    if (w_.isReadOnly()) return false;
    if (asText) return Clipboard::hasFormat(FORMAT_STRING);
    return Clipboard::hasFormat(worksheetFormat()) || Clipboard::hasFormat(FORMAT_PICTURE) ||
           Clipboard::hasFormat(FORMAT_BITMAP) || Clipboard::hasFormat(FORMAT_STRING) || clipboardHasOleObject();
}

// ---- copy -------------------------------------------------------------------------------------------

bool KWindowTransfer::copy(bool cut, bool asText, bool forDrag) {
    if (!w_.document()) return false;
    if (!asText && !forDrag && w_.frameCalls().contextFieldHasFocus()) {
        // The focused field of a context bar cuts or copies its own text.
        w_.frameCalls().contextFieldClipboard(cut ? CommandId::Cut : CommandId::Copy);
        w_.frameCalls().refreshPasteCommand();
        return true;
    }
    Element* root = w_.document()->root();
    Element* element = nullptr;
    if (!root || root->mark == 0) {
        // Nothing marked: the element at the caret is copied whole.
        ViewCaret* c = w_.caret();
        element = c ? c->element() : nullptr;
        if (!element) return false;
        // A cut takes only what it can remove: the marked material, or a spreadsheet's selected
        // cells; a whole element copied from under the caret would stay where it is.
        if (cut && !forDrag && element->elementKind() != KIND_SPREADSHEET) return false;
    }
    bool placed = false;
    if (!forDrag) {
        Clipboard::clear();
        if (!asText) {
            placed = copyOleObject(element) || placed;
            placed = copyFragment(element, !cut, false) || placed;
            placed = copyMathPicture(element) || placed;
            placed = copyPlot(element) || placed;
            placed = copyPicture(element) || placed;
        }
        placed = copyText(element, asText) || placed;
    } else {
        DragServer::clear();
        placed = copyFragment(element, !cut, true);
    }
    if (!placed) return false;
    // The cut deletes the marked selection; with nothing marked there is none, and a delete
    // would take the character after the caret, which was not what the copy took.  A
    // spreadsheet at the caret copied its selected cells, and those it clears.
    const bool sheetCells = element && element->elementKind() == KIND_SPREADSHEET;
    if (cut && !forDrag && !w_.isReadOnly() && (!element || sheetCells)) {
        DeleteRequest request;
        request.beforeTyping = sheetCells;   // the sheet's marked cells, wherever the keyboard is
        w_.executeAction(EditCommand::deleting(request));
    }
    w_.frameCalls().refreshPasteCommand();
    return true;
}

Element* KWindowTransfer::examplesSection() {
    WorksheetDocument* doc = w_.document();
    if (!doc || !w_.isHelpDocument()) return nullptr;
    // Stored help pages title their section "Examples:"; the pages the program's build makes
    // from its own sources head it "examples".
    Element* section = nullptr;
    if (!doc->walks().findTextInSections("Examples:", &section) && !doc->walks().findTextInSections("examples", &section))
        return nullptr;
    return section;
}

bool KWindowTransfer::copyExamples() {
    Element* section = examplesSection();
    if (!section) return false;
    Clipboard::clear();
    const bool fragment = copyFragment(section, true, false);
    const bool text = copyText(section, true);
    w_.frameCalls().refreshPasteCommand();
    return fragment || text;
}

bool KWindowTransfer::copyFragment(Element* element, bool isCopy, bool forDrag) {
    WorksheetDocument* doc = w_.document();
    if (!doc || !doc->root()) return false;
    KWorksheetWriter writer;   // memory sink
    try {
        ErrorGuard guard;
        if (StyleSet* styles = doc->styleSet()) {
            doc->walks().markUsedStyles(element);
            styles->writeStyleTable(writer, true, false);
        }
        const std::size_t tableLength = writer.getBuffer().size();
        WalkControl control;
        control.writer = &writer;
        control.writeMode = forDrag ? 1 : 0;
        control.cutFlag = isCopy ? 0 : 1;
        doc->walks().walkSubtreeOrMarked(element, WALK_BEFORE | WALK_AFTER,
                                         WALK_MARKED_ONLY | WALK_BEFORE | WALK_AFTER, WalkTask::WriteRecord,
                                         control);
        writer.flush();
        // Only a style table: no element wrote itself, there is nothing to paste.
        if (writer.getBuffer().size() == tableLength) return false;
    } catch (const ErrorJump&) {
        return false;
    }
    const std::string bytes = writer.getBuffer();
    if (forDrag) return DragServer::copyData(worksheetFormat(), bytes.data(), bytes.size());
    return Clipboard::copyData(worksheetFormat(), bytes.data(), bytes.size());
}

int KWindowTransfer::textOf(KString& out, int maxLength, Element* element, bool asKelvoText) {
    WorksheetDocument* doc = w_.document();
    out.assign("");
    if (!doc || !doc->root()) return 0;
    std::ostringstream text;
    KExportWriter writer(&text, asKelvoText ? 70 : 0);
    // The text goes to other programs, whose text has LF line ends on this system.
    writer.lineFeedOnly = true;
    if (!asKelvoText) {
        writer.prefixes[0] = "";
        writer.prefixes[1] = "> ";
        writer.prefixes[2] = "";
    }
    try {
        ErrorGuard guard;
        WalkControl control;
        control.exportWriter = &writer;
        // The text other programs take is written for a copy (writer mode 0): a spreadsheet
        // then writes its copied cells as table text.
        if (!asKelvoText) control.writeMode = 0;
        doc->walks().walkSubtreeOrMarked(element, WALK_BEFORE | WALK_AFTER,
                                         WALK_MARKED_ONLY | WALK_BEFORE | WALK_AFTER, WalkTask::ExportText,
                                         control);
    } catch (const ErrorJump&) {
        return 0;
    }
    if (writer.streamFailed()) return 0;
    std::string s = text.str();
    if (maxLength >= 0 && s.size() > static_cast<std::size_t>(maxLength)) s.resize(static_cast<std::size_t>(maxLength));
    out.assign(s.c_str());
    return static_cast<int>(s.size());
}

bool KWindowTransfer::copyText(Element* element, bool asKelvoText) {
    KString text;
    if (textOf(text, -1, element, asKelvoText) <= 0) return false;
    return Clipboard::copyString(String(text.text()));
}

bool KWindowTransfer::copyOleObject(Element* element) {
    if (!w_.document()) return false;
    if (!element) element = firstCopied(w_.document()->root(), [](int k) { return k == KIND_OLE; });
    auto* object = element && element->elementKind() == KIND_OLE ? static_cast<OleElement*>(element) : nullptr;
    return object && object->copyToClipboard();
}

bool KWindowTransfer::clipboardHasOleObject() { return ::clipboardHasOleObject(); }

bool KWindowTransfer::copyMathPicture(Element* element) {
    WorksheetDocument* doc = w_.document();
    if (!doc) return false;
    if (!element) element = firstCopied(doc->root(), [](int k) { return k == KIND_MATH || k == KIND_EXPRESSION_EDIT; });
    if (!element) return false;
    const int kind = element->elementKind();
    if (kind != KIND_MATH && kind != KIND_EXPRESSION_EDIT) return false;
    // Both kinds are math elements (an expression edit is one too).
    auto* math = dynamic_cast<MathElement*>(element);
    if (!math) return false;
    TypesetContext* ctx = math->mathLayout().typesetContext();
    const bool laidOut = ctx && math->mathLayout().valid() && math->mathLayout().linesBroken();
    // What is drawn of each typeset line: the whole line, or of a partly marked element the
    // part of the line its selection shows (the part the copy's records and text hold).
    struct Piece {
        int line, x, y, width, height;
    };
    std::vector<Piece> pieces;
    if (laidOut && math->mark == 2 && ctx->selectionShown) {
        for (int n = 0, lines = math->mathLayout().lineCount(); n < lines; ++n)
            if (ElementRect r; ::selectionRectOfLine(ctx, n, 0, 0, r)) pieces.push_back({n, r.x, r.y, r.width, r.height});
    }
    long w = 0, h = 0;
    if (pieces.empty()) {
        w = std::min<long>(static_cast<long>(math->width) + 10, kMaxPictureSide);
        h = std::min<long>(math->height, kMaxPictureSide);
        for (int n = 0, lines = laidOut ? math->mathLayout().lineCount() : 0; n < lines; ++n)
            pieces.push_back({n, 0, 0, 0, math->mathLayout().lineExtent(n).height});
    } else {
        for (const Piece& p : pieces) w = std::max<long>(w, p.width), h += p.height;
        w = std::min<long>(w, kMaxPictureSide);
        h = std::min<long>(h, kMaxPictureSide);
    }
    if (w <= 0 || h <= 0) return false;
    PictureRecorder recorder{Size(w, h)};
    bool drawn = false;
    try {
        ErrorGuard guard;
        WindowView picture(doc, &recorder);
        // The lines' pieces, one below the other, drawn by the screen typesetting device on the
        // picture's view; the element goes back to its window's view afterwards.
        if (laidOut) {
            ::setDeviceView(ctx, &picture);
            int top = 0;
            for (const Piece& p : pieces) {
                if (top >= h) break;
                ::drawLine(ctx, p.line, -p.x, top - p.y);
                top += p.height;
            }
            ::setDeviceView(ctx, activeViewOf(*math));
        }
        drawn = true;
    } catch (const ErrorJump&) {
        drawn = false;
    }
    return drawn && Clipboard::copyPicture(recorder.getPicture());
}

bool KWindowTransfer::copyPlot(Element* element) {
    if (!w_.document()) return false;
    if (!element) element = firstCopied(w_.document()->root(), [](int k) { return isPlotKind(k) || k == KIND_INLINE_PLOT; });
    if (!element) return false;
    const int kind = element->elementKind();
    if (!isPlotKind(kind) && kind != KIND_INLINE_PLOT) return false;
    return element->copyAsBitmap();
}

bool KWindowTransfer::copyPicture(Element* element) {
    if (!w_.document()) return false;
    if (!element) element = firstCopied(w_.document()->root(), isPictureKind);
    return element && isPictureKind(element->elementKind()) && element->copyAsBitmap();
}

// ---- paste ------------------------------------------------------------------------------------------

bool KWindowTransfer::paste(bool asText) {
    WorksheetDocument* doc = w_.document();
    if (!doc || w_.isReadOnly()) return false;
    if (w_.frameCalls().contextFieldHasFocus() && Clipboard::hasFormat(FORMAT_STRING)) {
        w_.frameCalls().contextFieldClipboard(CommandId::Paste);
        return true;
    }
    ViewCaret* c = w_.caret();
    if (!c) return false;
    Element* root = doc->root();
    if (onlyOutputsMarked(root)) w_.clearMarks();   // a marked result stays; the paste goes on below
    if (root && root->mark != 0) {
        DeleteRequest request;
        request.beforeTyping = true;
        w_.executeAction(EditCommand::deleting(request));
        c->invalidate();
    }
    // An output is no insertion point, also where the caret stands once what was marked is gone
    // (the marked part need not hold the caret): the paste lands at the next input.
    caretToNextInput(*c, doc);
    bool pasted = false;
    {
        LayoutHoldScope hold(doc);
        if (asText) {
            if (Clipboard::hasFormat(FORMAT_STRING)) {
                std::istringstream in(Clipboard::pasteString().str());
                GroupCollector sink;
                importText(in, sink);
                std::vector<Element*> groups;
                groups.swap(sink.groups);
                pasted = insertElements(groups);
            }
        } else if (Clipboard::hasFormat(worksheetFormat())) {
            pasted = pasteFragment();
        } else if (Clipboard::hasFormat(FORMAT_STRING)) {
            std::string text = Clipboard::pasteString().str();
            text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
            pasted = !text.empty() && c->dispatchCommand(EditCommand(EditAction::TypeText, text));
        } else if (clipboardHasOleObject()) {
            if (!loadOleBridge(w_.document() ? w_.document()->host() : nullptr)) {
                showMessage("Error.  Could not find OLEPORT.DLL");
            } else {
                auto object = std::make_unique<OleElement>();
                if (object->createFromPaste()) {
                    std::vector<Element*> pastedObject{object.release()};
                    pasted = insertElements(pastedObject);
                }
            }
        } else if (Clipboard::hasFormat(FORMAT_PICTURE)) {
            std::vector<Element*> picture{new MetafileElement(Clipboard::pastePicture())};
            pasted = insertElements(picture);
        } else if (Clipboard::hasFormat(FORMAT_BITMAP)) {
            std::vector<Element*> bitmap{new BitmapElement(Clipboard::pasteBitmap())};
            pasted = insertElements(bitmap);
        }
    }
    c->invalidate();
    c->holdAsPoint();
    return pasted;
}

bool KWindowTransfer::pasteFragment() {
    std::unique_ptr<WorksheetFragment> fragment = transferFragment(WorksheetFragment::SOURCE_CLIPBOARD);
    if (!fragment) return false;
    // Pasted groups land as dropped ones do: at the end of a group's last input they go behind
    // the whole group, so that its outputs stay behind its input.
    ViewCaret* c = w_.caret();
    if (Element* behind = c && holdsWholeGroups(*fragment) ? groupToDropBehind(*c) : nullptr)
        return insertBlocksBehind(*fragment, behind);
    return insertFragment(*fragment);
}

bool KWindowTransfer::insertFragment(WorksheetFragment& fragment) {
    WorksheetDocument* doc = w_.document();
    ViewCaret* c = w_.caret();
    if (!doc || !c) return false;
    // An element that takes the whole fragment (a math editor) ends the insertion.
    const EditCommand offer(EditAction::Paste, {}, PastedFragment{&fragment});
    for (Element* e = c->element(); e; e = e->parent())
        if (e->command(offer)) return true;
    // The styles the fragment brings are merged into the worksheet's set in the paste's undo
    // step, so that undoing the paste takes them out again.
    recordStyleSetChange(doc, [&] { fragment.remapStyles(doc); });
    std::vector<Element*> elements;
    for (int row = 0; row < fragment.rowCount(); ++row)
        for (int i = 0, n = fragment.rowLength(row); i < n; ++i)
            if (Element* e = fragment.takeElement(row, i)) elements.push_back(e);
    return insertElements(elements);
}

// Puts the elements in at the caret, in order; takes them all (those that could not be put in
// are deleted).  True when at least one went in.
bool KWindowTransfer::insertElements(std::vector<Element*>& elements) {
    ViewCaret* c = w_.caret();
    Element* e = c ? c->element() : nullptr;
    bool any = false;
    bool after = false;   // an earlier element went in after E: the rest follow it
    Element* beforePart = nullptr;   // the part the earlier elements went in front of
    Element* frontBlock = nullptr;   // the last block put in front of a whole group
    for (std::size_t index = 0; index < elements.size(); ++index) {
        Element* x = elements[index];
        elements[index] = nullptr;
        if (!e) {
            delete x;
            continue;
        }
        const int kx = x->elementKind();
        const int ke = e->elementKind();
        if (typedInto(kx, ke)) {
            const std::string text = typedTextOf(x);
            delete x;
            if (!text.empty() && e->command(EditCommand(EditAction::TypeText, text))) any = true;
            if (ke == KIND_PLACEHOLDER) e = c->element();
            continue;
        }
        // A block: into the nearest ancestor that takes it.
        if (ke == KIND_SECTION && e->firstChild()) {
            e = e->firstChild();
            c->setPosition(e, 0);
        }
        bool needsParagraph = false;
        while (e->parent() && !acceptsChild(*e->parent(), x, needsParagraph)) e = e->parent();
        // At the very start of a group's first line (its prompt, its first character) a block
        // goes in front of the group: no line is put before a group's input line.
        if (Element* group = e->parent(); group && group->elementKind() == KIND_GROUP &&
                                          group->firstChild() == e && (beforePart == group || caretAtStartOf(e, *c)))
            e = group;
        // At the very start of a section's heading (the first paragraph of a section inside
        // the worksheet) a block goes in front of the section: the heading stays the section's
        // first line, as the section is written and read back headed by its first paragraph.
        if (Element* section = e->parent(); section && section->parent() && section->elementKind() == KIND_SECTION &&
                                            e->elementKind() == KIND_PARAGRAPH && section->firstChild() == e &&
                                            (beforePart == section || caretAtStartOf(e, *c)))
            e = section;
        Element* parent = e->parent();
        if (!parent) {
            delete x;
            continue;
        }
        if (kx == KIND_MATH && e->elementKind() == KIND_TEXT) {
            // Math beside a text run becomes math input holding the same expression.
            auto* math = static_cast<MathElement*>(x);
            Element* input = new ExpressionEditElement(math->expression(), 1);
            delete x;
            x = input;
        }
        Element* block = x;
        if (needsParagraph) {
            auto* paragraph = new ParagraphElement(0, nullptr);
            if (!paragraph->insertChild(x, nullptr, kInsertAfter)) {
                delete paragraph;
                delete x;
                continue;
            }
            block = paragraph;
        }
        // A line of a group that starts with result math is one of the group's outputs, as the
        // worksheet reads such a line back: so it is made here, or the saved worksheet would
        // read back different from the one on the screen.
        if (parent->elementKind() == KIND_GROUP && block->elementKind() == KIND_PARAGRAPH && block->firstChild() &&
            block->firstChild()->elementKind() == KIND_MATH)
            block->setOutput(true);
        Element* reference = e;
        int mode = kInsertAfter;
        bool inFront = false;
        if (!after && (e->elementKind() == KIND_GROUP || e->elementKind() == KIND_SECTION) &&
            (beforePart == e || caretAtStartOf(e, *c))) {
            // At the very start of a group (its prompt, its first input's first character) or
            // of a section's heading the block goes in front of the whole group or section:
            // splitting there would leave an empty group behind or a section not headed by its
            // heading.
            mode = kInsertBefore;
            beforePart = e;
            inFront = true;
        } else if (!after) {
            if (beforePart && beforePart->parent() == parent) {
                // The elements before went in front of this part already: keep their order.
                reference = beforePart;
                mode = kInsertBefore;
            } else {
                // The part split off at the caret: the block goes in front of it.  A caret on a
                // paragraph behind its last element (as Right leaves it) is at the paragraph's
                // end, where nothing splits off: the block goes behind the paragraph (the split
                // moves the caret to the part's start, which would read as the paragraph's start).
                const bool behindLine = c->element() == e && e->elementKind() == KIND_PARAGRAPH &&
                                        e->childCount() > 0 && c->offset() >= e->childCount();
                Element* part = splitAtCaretUpTo(*e, *c, e->elementKind());
                if (part && part->parent() == parent && (part != e || (c->offset() == 0 && !behindLine))) {
                    reference = part;
                    mode = kInsertBefore;
                    beforePart = part;
                }
            }
        }
        if (!parent->insertChild(block, reference, mode)) {
            delete block;
            continue;
        }
        any = true;
        if (inFront) frontBlock = block;
        if (mode == kInsertAfter) {
            after = true;
            e = block;
            if (Element* stop = firstCaretStop(*block)) c->setPosition(stop, 0);
            else c->setPosition(block, 0);
        }
    }
    if (frontBlock) {
        // As after any paste or drop, the caret ends behind what came in: at the end of the
        // last caret stop of the last block put in front of the group (so Return runs it).
        Element* last = nullptr;
        for (Element* s = firstCaretStop(*frontBlock); s && contains(*frontBlock, s);
             s = nextCaretStop(*s, false))
            last = s;
        if (last) {
            c->setPosition(last, 0);
            last->movePosition(*c, last->traits().text ? MOVE_TEXT_END_OR_OBJECT_START : MOVE_TEXT_START_OR_OBJECT_END,
                               nullptr, -1);
        }
    }
    return any;
}

bool KWindowTransfer::insertBlocksBehind(WorksheetFragment& fragment, Element* block) {
    WorksheetDocument* doc = w_.document();
    ViewCaret* c = w_.caret();
    Element* parent = block ? block->parent() : nullptr;
    if (!doc || !c || !parent) return false;
    recordStyleSetChange(doc, [&] { fragment.remapStyles(doc); });
    bool any = false;
    Element* reference = block;
    for (int row = 0; row < fragment.rowCount(); ++row)
        for (int i = 0, n = fragment.rowLength(row); i < n; ++i) {
            Element* e = fragment.takeElement(row, i);
            if (!e) continue;
            if (!parent->insertChild(e, reference, kInsertAfter)) {
                delete e;
                continue;
            }
            any = true;
            reference = e;
        }
    if (!any) return false;
    // As after any drop, the caret ends behind what came in: at the end of the last block's
    // last caret stop.
    Element* last = nullptr;
    for (Element* s = firstCaretStop(*reference); s && contains(*reference, s); s = nextCaretStop(*s, false))
        last = s;
    if (last) {
        c->setPosition(last, 0);
        last->movePosition(*c, last->traits().text ? MOVE_TEXT_END_OR_OBJECT_START : MOVE_TEXT_START_OR_OBJECT_END, nullptr, -1);
    }
    return true;
}

// ---- drag --------------------------------------------------------------------------------------------

bool KWindowTransfer::startDrag(const MouseEvent& e) {
    const bool asCopy = e.isMod1();
    if (!copy(!asCopy, false, true)) return false;
    DragRecord& drag = dragRecord();
    drag.fragment = transferFragment(WorksheetFragment::SOURCE_DRAG);
    if (!drag.fragment) return false;
    drag.source = &w_;
    int result = 0;
    try {
        ErrorGuard guard;
        result = w_.docWindow().Window::startDrag(Pointer(1000), Pointer(1001), DRAG_ALL);
    } catch (const ErrorJump&) {
        result = 0;
    } catch (const std::bad_alloc&) {
        result = 0;
    }
    drag.fragment.reset();
    drag.source = drag.target = nullptr;
    return result == DRAG_COPY || result == DRAG_MOVE;
}

// ---- drop ------------------------------------------------------------------------------------------

bool KWindowTransfer::dropAt(Point windowPoint, bool copy) {
    DragRecord& drag = dragRecord();
    WorksheetDocument* document = w_.document();
    if (!drag.fragment || !document) return false;
    const ElementPoint dp = w_.layout().documentPoint(windowPoint);
    const int x = dp.x, y = dp.y;
    if (!document->selection().isPointOutsideSelection(x, y)) return true;
    drag.target = &w_;
    KWindowHost* source = drag.source ? drag.source : &w_;
    UndoHistory* sourceHistory = source->document()->undoHistory();
    UndoHistory* targetHistory = document->undoHistory();
    const bool twoDocuments = source->document() != document;
    const int sourceBefore = sourceHistory->cursor();
    const int targetBefore = targetHistory->cursor();
    sourceHistory->beginGroup("Drag and Drop", source->caret(), false);
    if (twoDocuments) {
        targetHistory->beginGroup("Drag and Drop", w_.caret(), false);
        sourceHistory->linkGroups(source->elementWindow(), w_.elementWindow(), targetHistory);
    }
    bool ok = false;
    try {
        ErrorGuard guard;
        TextPosition at(document);
        at.setFromPoint(x, y, false);
        DeleteRequest request;
        request.position = &at;
        if (!copy) source->executeAction(EditCommand::deleting(request));
        else source->clearMarks();
        ViewCaret* c = w_.caret();
        if (Element* e = at.element()) c->setPosition(e, at.offset());
        // Groups dropped on a group's outputs or behind its input land behind the whole group.
        Element* behind = holdsWholeGroups(*drag.fragment) ? groupToDropBehind(*c) : nullptr;
        if (!request.movedByElement) {
            if (injectedDropError != 0) {
                const int which = injectedDropError;
                injectedDropError = 0;
                if (which == 1) raiseRecord(&outOfMemoryRecord);
                raiseError(nullptr);
            }
            if (behind) insertBlocksBehind(*drag.fragment, behind);
            else insertFragment(*drag.fragment);
            w_.docWindow().invalidate();
        }
        ok = true;
    } catch (const ErrorJump&) {
        reportOutOfMemory("drop");
    } catch (const std::bad_alloc&) {
        reportOutOfMemory("drop");
    }
    if (twoDocuments) targetHistory->endUndoGroup(w_.caret());
    sourceHistory->endUndoGroup(source->caret());
    if (!ok) {
        // What the move already did is taken back: both documents are as before.
        if (twoDocuments && targetHistory->cursor() != targetBefore) targetHistory->undo(w_.caret());
        if (sourceHistory->cursor() != sourceBefore) sourceHistory->undo(source->caret());
    }
    document->relayout();
    w_.layout().updateExtent();
    w_.docWindow().invalidate();
    if (twoDocuments) {
        source->document()->relayout();
        source->layout().updateExtent();
        source->docWindow().invalidate();
    }
    return ok;
}

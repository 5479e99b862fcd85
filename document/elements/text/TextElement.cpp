// TextElement: construction, style access, the "TEXT" record, the exports, search, counts,
// words, marks and the undo recording of changes.
#include "document/elements/text/TextElement.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <string>

#include "document/edit/Document.h"
#include "document/edit/EditBracket.h"
#include "document/edit/EditRecord.h"
#include "document/elements/LatexWalk.h"
#include "document/elements/text/ParagraphElement.h"
#include "document/export/HtmlExporter.h"
#include "document/records/KExportWriter.h"
#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/CharStyle.h"
#include "document/styles/StyleSet.h"
#include "document/styles/WorksheetReadState.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/ElementHandlers.h"
#include "document/tree/ElementPosition.h"
#include "help/hwords.h"
#include "platform/os/mbtext.h"
#include "platform/os/sysprobe.h"

namespace {

// Keeps a run of text in one character style and answers the tree's walks for it: records,
// exports, search, counts and style changes. insertTextAt and replaceStyleIndex change the run
// through editRun, which records the change, and then lay it out again. readTextRecord rebuilds a
// run from the fields in the order writeTextRecord puts them out, once registerTextReaders has
// entered it in the tag table. The mark field decides how much of the run is meant: 1 is the whole
// run, 2 the part between the offsets in marks_.
StyleSet* styleSetOf(Element* element) {
    ElementDocument* doc = element->document();
    return doc ? doc->styleSet() : nullptr;
}

// A run whose parent is no paragraph counts as having paragraph style 0.
int paragraphStyleOf(const Element* element) {
    auto* p = dynamic_cast<const ParagraphElement*>(element->parent());
    return p ? p->styleIndex : 0;
}

// -1 stands for no character style. The check takes a long so that a value can be tested before it
// is narrowed to the 16-bit charStyle_.
bool fitsStyleIndex(long index) { return index >= -1 && index < StyleSet::INDEX_LIMIT; }

bool textOfRun(const Element* element, std::string& out) {
    auto* run = dynamic_cast<const TextElement*>(element);
    if (!run) return false;
    out.assign(run->text(), std::size_t(run->textLength()));
    return true;
}


bool startsName(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool inName(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The start of the name nearest to the offset (0 when the offset is inside or at an edge of it;
// between two names at the same distance the one before), or -1 when the text holds no name.
int nearestNameStart(const char* text, int length, int offset) {
    int best = -1, bestDistance = INT_MAX;
    for (int i = 0; i < length;) {
        // A letter that follows a name character starts nothing, so "9ab" holds no name: the 9
        // cannot begin one, and the a comes after it.
        if (!startsName(text[i]) || (i > 0 && inName(text[i - 1]))) {
            ++i;
            continue;
        }
        int end = i + 1;
        while (end < length && inName(text[end])) ++end;
        // end is one past the name, so an offset directly behind it still has distance 0. In "foo
        // + bar", offset 4 is 1 from foo and 2 from bar, so foo wins.
        const int distance = offset < i ? i - offset : (offset > end ? offset - end : 0);
        if (distance < bestDistance) best = i, bestDistance = distance;
        i = end;
    }
    return best;
}

}  // namespace

TextElement::TextElement(int charStyle, const char* text, int length)
    : text_(text, length), charStyle_(fitsStyleIndex(charStyle) ? std::int16_t(charStyle) : std::int16_t(-1)) {}

// The marks are not taken over from the other run; text and style are.
TextElement::TextElement(const TextElement& other)
    : StyledInlineElement(other), text_(other.text_), charStyle_(other.charStyle_) {}

// ---- style -----------------------------------------------------------------------------------

const CharStyle* TextElement::characterStyle() {
    StyleSet* set = styleSetOf(this);
    return set ? &set->effectiveCharStyle(charStyle_, paragraphStyleOf(this), -1) : nullptr;
}

// Without a document or style set the facts keep their defaults. A lineBreak of 0 in the style is
// handed on as 1.
TextStyleFacts TextElement::styleFacts() {
    TextStyleFacts facts;
    if (const CharStyle* s = characterStyle()) {
        facts.readOnly = s->readOnly == 1;
        facts.lineBreak = s->lineBreak == 0 ? 1 : s->lineBreak;
        facts.doubleByte = s->doubleByteFont && sys_is_japanese();
    }
    return facts;
}

// ---- changes ---------------------------------------------------------------------------------

void TextElement::editRun(const std::function<void(TextRunState&)>& change) {
    // The change has to happen inside recordInPlaceChange to be recorded; writing the fields
    // directly leaves no undo entry. The marks are clamped afterwards because the change may have
    // shortened the text under them.
    recordInPlaceChange(this, [&] {
        TextRunState state{text_, charStyle_, marks_};
        change(state);
        marks_.clamp();
    });
}

int TextElement::aligned(int offset, bool toStart) const {
    offset = std::clamp(offset, 0, text_.length());
    text_.alignToChar(offset, toStart);
    return offset;
}

void TextElement::insertTextAt(const char* text, int offset) {
    // Empty text leaves before editRun, so it makes no undo entry.
    if (!text || !*text) return;
    offset = aligned(offset, true);
    editRun([&](TextRunState& run) { run.text.insert(offset, text); });
    ElementExtent ignored;
    layout(ignored);
}

// ---- the "TEXT" record -------------------------------------------------------------------------

const char* walkedText(TextElement& run, const WalkControl& control, int& length) {
    // Clamping first keeps the two mark offsets inside the text before they are used for the
    // pointer and the length. The result points into the run's own buffer and does not end with a
    // zero at length: for "hello" marked 1 to 3 it is "el" with "lo" still behind it. Callers must
    // use the length and must not change the text meanwhile.
    run.marks().clamp();
    if ((control.flags & WALK_MARKED_ONLY) && run.mark == 2) {
        length = run.marks().end() - run.marks().start();
        return run.text() + run.marks().start();
    }
    length = run.textLength();
    return run.text();
}

// The leading values go before the style index, so a record that carries extra integers can share
// this body. The plain "TEXT" record passes none, and readTextRecord depends on the order style,
// length, quoted text.
void writeTextRecord(TextElement& run, WalkControl& control, std::initializer_list<int> leading) {
    int length = 0;
    const char* bytes = walkedText(run, control, length);
    writeRecordHead(run, control);
    for (int value : leading) control.writer->writeInt(value);
    control.writer->writeInt(run.styleIndex());
    control.writer->writeInt(length);
    control.writer->writeQuoted(bytes, length);
    writeRecordTail(control);
}

void TextElement::writeElement(WalkControl& control) {
    // A walk can call this before and after the children; skipping the second pass keeps the
    // record from being written twice.
    if (control.pass() == PASS_AFTER || !control.writer) return;
    writeTextRecord(*this, control, {});
}

bool readTextRecord(KWorksheetReader& reader, Element*& out, Element* parent) {
    (void)parent;
    out = nullptr;
    long style = -1;
    // Read to step over the field; the run's length comes from the string itself.
    int unusedLength = 0;
    std::string text;
    reader.readLong(style);
    reader.readInt(unusedLength);
    reader.readStringDefault(text);
    if (reader.majorVersion >= 2) {
        // An index beyond every map stays unmapped; one that does not fit 16 bits names no
        // style.  No map grows on lookup, so a damaged index costs nothing.
        if (fitsStyleIndex(style) && style > 255) style = WorksheetReadState::of(reader).mapCharStyle(int(style));
        // Checked again after the mapping, since the map's answer may also be out of range. An
        // index the style set does not hold is dropped to -1 next.
        if (!fitsStyleIndex(style)) style = -1;
        if (StyleSet* set = WorksheetReadState::of(reader).styleSet; set && style >= 0 && !set->charStyle(int(style)))
            style = -1;
    } else if (!fitsStyleIndex(style)) {
        style = -1;
    }
    // The constructor takes an int length, so the size is capped before the cast.
    auto run = std::make_unique<TextElement>(int(style), text.c_str(), int(std::min<std::size_t>(text.size(), INT_MAX)));
    skipFormat20Trailer(reader);
    reader.skipRecord();
    // The caller takes ownership of the run; out stays null up to this point.
    out = run.release();
    return true;
}

// Format 2.0 records may carry one more integer, and two further ones when it is 2. The values are
// read and dropped. The test for the record's end comes first so that a record without the trailer
// is left alone.
void skipFormat20Trailer(KWorksheetReader& reader) {
    if (reader.majorVersion != 2 || reader.minorVersion != 0 || reader.atRecordEnd()) return;
    int trailing = 0;
    reader.readInt(trailing);
    if (trailing == 2) {
        int dropped = 0;
        reader.readInt(dropped);
        reader.readInt(dropped);
    }
}

// Besides the reader this sets the textOfElement hook, through which code holding just an Element
// can get a run's text.
void registerTextReaders() {
    worksheetTagTable.registerReader("TEXT", readTextRecord);
    textOfElement = &textOfRun;
}

// ---- exports -----------------------------------------------------------------------------------

void TextElement::exportText(WalkControl& control) {
    KExportWriter* writer = control.exportWriter;
    if (!writer || control.pass() == PASS_AFTER) return;
    writer->emitPendingPrefix(false);
    int length = 0;
    const char* bytes = walkedText(*this, control, length);
    writer->writeChars(bytes, std::size_t(length));
}

void TextElement::exportLatexElement(WalkControl& control) {
    KLatexExportWriter* writer = latexWriterOf(control);
    if (!writer || control.pass() == PASS_AFTER) return;
    StyleSet* set = styleSetOf(this);
    // The run's own style is used here, not the effective one, so attributes the run leaves to its
    // paragraph are not written out as font changes.
    const CharStyle* own = set ? set->charStyle(charStyle_) : nullptr;
    std::string text(text_.text(), std::size_t(text_.length()));
    auto closeFaces = [&] {
        for (int group = 0; group <= 4; ++group) writer->setFontStyle(group, false);
    };
    // Text in the style named "LaTeX" is already markup: it goes out unescaped, with font groups 0
    // to 4 switched off first.
    if (own && own->name && *own->name == "LaTeX") {
        closeFaces();
        writer->writeString(text);
        return;
    }
    bool named = own && own->name.has_value();
    if (!own || named) {
        closeFaces();
        if (named) writer->setFontStyle(5, true, *own->name);
    } else {
        Element* p = parent();
        Element* section = p ? p->parent() : nullptr;
        // A heading is the first child of a section that itself has a parent. Its own faces and
        // sizes are skipped; the first paragraph of the root section does not count as one.
        bool heading = section && section->elementKind() == KIND_SECTION && section->firstChild() == p &&
                       section->parent();
        if (!heading) {
            const int attributes[3] = {own->italic, own->bold, own->underline};
            // 1 switches the face on and 2 switches it off; another value leaves the writer's
            // state as it was.
            for (int group = 0; group < 3; ++group) {
                if (attributes[group] == 1) writer->setFontStyle(group, true);
                else if (attributes[group] == 2) writer->setFontStyle(group, false);
            }
            if (own->sizeMode == 1 && set) {
                const CharStyle& para = set->resolvedParaStyle(paragraphStyleOf(this)).charPart;
                // Size is written as larger or smaller than the paragraph's: 14 against 12 turns
                // on group 3, 10 turns on group 4, and equal sizes turn on neither.
                if (own->size > para.size) writer->setFontStyle(3, true);
                else if (own->size < para.size) writer->setFontStyle(4, true);
            }
        }
    }
    if (paragraphStyleOf(this) == ParagraphElement::STYLE_DIAGNOSTIC) writer->writeString(text);
    else writer->writeEscapedText(text);
    // Just the named style is closed here. Groups 0 to 4 keep their state, and a later run
    // switches them as it needs.
    if (named) writer->setFontStyle(5, false);
}

void TextElement::exportHtmlElement(WalkControl& control) {
    HtmlExporter* exporter = control.htmlExporter;
    if (!exporter || control.pass() == PASS_AFTER || text_.length() == 0) return;
    const CharStyle* style = characterStyle();
    exporter->beginCharStyle(style);
    exporter->writeText(text_.text(), std::size_t(text_.length()));
    exporter->endCharStyle(style);
}

// ---- walks ---------------------------------------------------------------------------------------

void TextElement::handleTask(WalkTask task, WalkControl& control) {
    // Record tasks are taken first; the switch sees what is left. Cases that return keep the task
    // from the base class, while those that break pass it on.
    if (takeRecordTask(*this, task, control)) return;
    switch (task) {
    case WalkTask::MarkUsedStyles:
        if (control.styleSet && charStyle_ >= 0) control.styleSet->markCharStyleChainUsed(charStyle_);
        return;
    case WalkTask::CollectWords:
        if (control.wordScanner) wordscanner_add_text(control.wordScanner, text_.text());
        return;
    case WalkTask::FindText:
        findText(control);
        break;   // the base notes the search's start
    case WalkTask::CountCharacters:
        countCharacters(control);
        return;
    case WalkTask::ReplaceStyleIndex:
        replaceStyleIndex(control);
        return;
    case WalkTask::RemapStyleIndex:
        // Indexes up to 255, and -1, stay as they are. The field is set directly, without editRun,
        // so a remap leaves no undo entry.
        if (charStyle_ > 255) {
            int mapped = charStyleIndexMap.map(charStyle_);
            charStyle_ = fitsStyleIndex(mapped) ? std::int16_t(mapped) : std::int16_t(-1);
        }
        return;
    default:
        break;
    }
    StyledInlineElement::handleTask(task, control);
}

void TextElement::findText(WalkControl& control) {
    TextSearch* search = control.search;
    bool isStart = control.searchStart == this;
    // The search state is shared by the runs of one walk. Forward, the first match beyond the
    // start sets FOUND and stops the walk. Backward, each match overwrites the one before, so when
    // the walk reaches the start run the nearest earlier match is left.
    if (search && search->pattern && *search->pattern && !(search->flags & TextSearch::FOUND)) {
        if (search->backward && control.passedStart) {
            // Everything before the start has been seen: the last match remembered stands.
            control.requestStop(STOP_WALK);
        } else {
            const char* base = text_.text();
            // Every match, overlapping ones included: the next search starts one byte after the
            // start of the last match.
            for (const char* at = std::strstr(base, search->pattern); at; at = std::strstr(at + 1, search->pattern)) {
                int offset = int(at - base);
                if (search->backward) {
                    // A match at the start offset itself does not count in either direction. For
                    // "aa" in "aaa", a forward search from 0 takes 1, and a backward search from 1
                    // takes 0.
                    if (isStart && offset >= search->startOffset) break;
                    search->foundElement = this;
                    search->foundOffset = offset;
                } else if (control.passedStart || (isStart && offset > search->startOffset)) {
                    control.passedStart = true;
                    search->foundElement = this;
                    search->foundOffset = offset;
                    search->flags |= TextSearch::FOUND;
                    control.requestStop(STOP_WALK);
                    break;
                }
            }
            // The start run ends a backward search with or without a match, so it does not wrap
            // round to the text behind the start.
            if (search->backward && isStart) {
                if (search->foundElement) search->flags |= TextSearch::FOUND;
                control.requestStop(STOP_WALK);
            }
        }
    }
}

void TextElement::countCharacters(WalkControl& control) {
    CharacterCounts* counts = control.characterCounts;
    if (!counts) return;
    marks_.clamp();
    int from = 0, to = text_.length();
    if ((control.flags & WALK_MARKED_ONLY) && mark == 2) from = marks_.start(), to = marks_.end();
    // Counts bytes, so a two-byte character adds to two entries. The unsigned cast keeps bytes of
    // 128 and above from becoming negative indexes where char is signed.
    for (int i = from; i < to; ++i) ++(*counts)[static_cast<unsigned char>(text_.text()[i])];
}

void TextElement::replaceStyleIndex(WalkControl& control) {
    const StyleIndexChange* change = control.styleChange;
    // A run answers to changes of kind 1 that name its present style. A new index out of range
    // becomes -1.
    if (!change || change->kind != 1 || change->oldIndex != charStyle_) return;
    int newIndex = fitsStyleIndex(change->newIndex) ? change->newIndex : -1;
    editRun([&](TextRunState& run) { run.charStyle = std::int16_t(newIndex); });
    ElementExtent ignored;
    layout(ignored);
}

// ---- positions and marks ---------------------------------------------------------------------------

bool TextElement::placePositionAtEdge(ElementPosition& position, bool atStart) {
    marks_.clamp();
    // For "hello" marked 1 to 3 the edges are 1 and 3; with mark 1 they are 0 and 5, whatever
    // marks_ holds.
    int offset = mark == 1 ? (atStart ? 0 : text_.length()) : (atStart ? marks_.start() : marks_.end());
    position.setPosition(this, offset);
    return true;
}

bool TextElement::isPositionSelected(const ElementPosition& position) const {
    if (position.heldElement() != this) return false;
    if (mark == 1) return true;
    if (mark != 2) return false;
    // Both ends are included, so a position directly behind the last marked byte counts as
    // selected.
    return marks_.start() <= position.offset() && position.offset() <= marks_.end();
}

void TextElement::helpWordAt(KString& word, int offset) const {
    int at = aligned(offset, true);
    auto* self = const_cast<TextElement*>(this);
    if (self->styleFacts().doubleByte) {
        // In a double-byte font the single character at the offset is the word; at the end of the
        // text nothing is added.
        if (at < text_.length()) word.appendN(text_.text() + at, mb_char_length(text_.text(), at));
        return;
    }
    KString found;
    wordAtCursor(text_.text(), at, false, found);
    // Help is asked for a name: after punctuation (");" at the end of a statement) the nearest
    // name is taken; a text without one gives none.
    if (found.length() == 0 || !startsName(found.text()[0])) {
        const int start = nearestNameStart(text_.text(), text_.length(), at);
        found.clear();
        if (start >= 0) wordAtCursor(text_.text(), start, true, found);
    }
    // The name is appended, so anything the caller already has in word stays in front of it.
    word.append(found.text());
}

bool TextElement::mouseMove(const ElementMouseEvent& event) {
    (void)event;
    // The move counts as handled even when there is no window to show the pointer.
    if (ElementWindow* window = worksheetWindowOf(*this)) window->showTextPointer();
    return true;
}

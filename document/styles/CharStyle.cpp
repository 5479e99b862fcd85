// Character and paragraph styles: merging, defaults, description and their records.
#include "document/styles/CharStyle.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/records/WorksheetFileError.h"
#include "platform/os/sysprobe.h"

// Governs both directions of the face mapping: faceForFile() when a record is written and
// faceFromFile() when one is read.
bool translateTypefaces = true;

namespace {

constexpr int SIZE_FLOOR = 4;
// The largest 16-bit signed value, so a result of relativeSize() fits the size field without loss.
constexpr int SIZE_CEILING = 32767;

// Null and empty text both mean "not set". Records write an unset name or face as an empty string,
// so it comes back as unset and can still be inherited.
std::optional<std::string> optionalText(const char* text) {
    if (!text || !*text) return std::nullopt;
    return std::string(text);
}

// Pairs of (face in the program, face written when translating).
const char* const kFaceTranslations[][2] = {
    {"Courier New", "Courier"},
    {"Times New Roman", "Times"},
    {"Arial", "Helvetica"},
};

// Upper and lower case are ignored here, so "arial" is written as "Helvetica" and comes back as
// "Arial". Faces outside the table pass through unchanged.
std::string faceForFile(const std::string& face) {
    if (!translateTypefaces) return face;
    for (auto& pair : kFaceTranslations)
        if (strcasecmp(face.c_str(), pair[0]) == 0) return pair[1];
    return face;
}

// The match is exact, unlike the one for writing.
std::string faceFromFile(const std::string& face) {
    if (!translateTypefaces) return face;
    for (auto& pair : kFaceTranslations)
        if (face == pair[1]) return pair[0];
    return face;
}

// Puts the separator only between words, giving text such as "Arial + 12 pt + italic". Text that
// the caller already has in out is continued in the same way.
void appendWord(std::string& out, const std::string& word) {
    if (!out.empty()) out += " + ";
    out += word;
}

// The format has to take exactly one int. A result over 63 characters would be cut, not overrun
// the buffer.
std::string formatted(const char* format, int value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// An integer field that must fit a 16-bit index or size.
std::int16_t readShort(KWorksheetReader& reader, int low) {
    int v;
    reader.readInt(v);
    // Checked before the narrowing cast, which would otherwise turn 40000 into a negative number.
    // Callers pass -1 as low for indices, where -1 means none, and -32768 for sizes. The raise is
    // caught by the function that reads the record.
    if (v < low || v > 32767) raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
    return std::int16_t(v);
}

int readField(KWorksheetReader& reader) {
    int v;
    reader.readInt(v);
    return v;
}

// Fills the style's fields from a "{CSTYLE" record body; raises on a syntax fault.
void readCharFields(KWorksheetReader& reader, CharStyle& s) {
    // Takes the fields in the order in which writeRecord() puts them. Each is stored as soon as it
    // is read, so after a fault the earlier fields keep their values and the rest stay as
    // constructed.
    std::string text;
    reader.readString(text, false);
    s.name = optionalText(text.c_str());
    s.basedOn = readShort(reader, -1);
    s.index = readShort(reader, -1);
    reader.readString(text, false);
    s.fontName = optionalText(faceFromFile(text).c_str());
    int mode = readField(reader);
    // The mode is stored only after the size has been read and checked too, so a fault between
    // them cannot leave a mode without its size.
    if (mode < 0 || mode > 2) raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
    std::int16_t size = readShort(reader, -32768);
    s.sizeMode = mode;
    s.size = size;
    // Declarators in one declaration are evaluated from left to right, so red, green and blue are
    // read in file order. As arguments of a single call their order would not be fixed.
    int r = readField(reader), g = readField(reader), b = readField(reader);
    // Only the low 8 bits are kept: 256 becomes 0.
    s.color = {std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
    // The kind is not part of the record, so a colour that was read gets kind 0, for which
    // equals() compares the components.
    s.colourKind = 0;
    s.colourDefined = readField(reader) != 0 ? 1 : 0;
    s.italic = readField(reader);
    s.bold = readField(reader);
    s.underline = readField(reader);
    s.spareAttribute = readField(reader);
    s.inputAttribute = readField(reader);
    s.readOnly = readField(reader);
    s.lineBreak = readField(reader);
    s.charsetCode = readField(reader);
    // The record has no field for this flag; it is recovered from the character-set code.
    s.doubleByteFont = s.charsetCode == CharStyle::kDoubleByteCharset;
    // The pitch field is read from version 2.3 on. For older files it is left alone, and reading
    // it would take whatever follows in the record.
    if ((reader.majorVersion == 2 && reader.minorVersion > 2) || reader.majorVersion > 2)
        s.pitch = readField(reader);
}

}  // namespace

// Turns a relative size into points. A positive count divides by one and a half times the steps:
// 12 points and 1 step give 24 / 3 = 8, and 3 steps give 24 / 9 = 2, raised to the floor of 4. A
// negative count multiplies by 4/3 for each step, rounding down: 12 and -2 give 16, then 21.
int relativeSize(int points, int steps) {
    long p = points;
    if (steps > 0) {
        p = p * 2 / (3L * steps);
    } else {
        // Stopping once the ceiling is passed keeps p from overflowing when the step count is
        // large; the clamp below then brings it back to the ceiling.
        for (int i = 0; i < -steps && p <= SIZE_CEILING; ++i) p = p * 4 / 3;
    }
    if (p < SIZE_FLOOR) p = SIZE_FLOOR;
    if (p > SIZE_CEILING) p = SIZE_CEILING;
    return int(p);
}

// ---- CharStyle ---------------------------------------------------------------------------------

CharStyle::CharStyle(int based) : basedOn(std::int16_t(based)) {}

void CharStyle::setName(const char* text) { name = optionalText(text); }

// Only a Japanese system has double-byte faces.  The character-set code follows the flag, so
// that the flag comes back from the code when the style is written and read again.
void CharStyle::setFontName(const char* text) {
    fontName = optionalText(text);
    // Saved before the flag is overwritten, because the last branch has to know whether the old
    // face was double-byte.
    const bool wasDoubleByte = doubleByteFont;
    // The null test comes first, so the system is not asked about a missing face.
    doubleByteFont = text && sys_is_japanese() && sys_font_charset_is_11(text);
    if (doubleByteFont) charsetCode = kDoubleByteCharset;
    else if (wasDoubleByte && charsetCode == kDoubleByteCharset) charsetCode = kDefaultCharset;
}

// The face is asked again at write time: a style read from a file or built field by field has
// not been through setFontName, and the system's mode may differ from the one it was made under.
int CharStyle::charsetForFile() const {
    // The system's answer wins over the stored code, but the style itself is not changed. Without
    // a face, the stored code is used.
    if (fontName && sys_is_japanese() && sys_font_charset_is_11(fontName->c_str())) return kDoubleByteCharset;
    return charsetCode;
}

bool CharStyle::isEmpty() const {
    // Looks at whether attributes are set, not at values that depend on them: size means nothing
    // while sizeMode is 0, nor color while colourDefined is 0. basedOn and index do not count as
    // content.
    return !name && !fontName && sizeMode == 0 && !colourDefined && italic == 0 && bold == 0 &&
           underline == 0 && spareAttribute == 0 && inputAttribute == 0 && readOnly == 0 &&
           lineBreak == 0 && charsetCode == 0 && pitch == 0;
}

// Compares appearance and name; index and basedOn are left out, so two entries at different places
// in a style list can be equal.
bool CharStyle::equals(const CharStyle& o) const {
    if (name != o.name || fontName != o.fontName) return false;
    if (sizeMode != o.sizeMode || size != o.size) return false;
    if (colourDefined != o.colourDefined) return false;
    // An unset colour may hold leftover components, so they are compared only when the colour is
    // defined and of kind 0.
    if (colourDefined && colourKind == 0 &&
        (color.red != o.color.red || color.green != o.color.green || color.blue != o.color.blue))
        return false;
    return italic == o.italic && bold == o.bold && underline == o.underline &&
           spareAttribute == o.spareAttribute && inputAttribute == o.inputAttribute &&
           readOnly == o.readOnly && lineBreak == o.lineBreak && charsetCode == o.charsetCode &&
           pitch == o.pitch;
}

// For the integer attributes 0 means "not set". A relative size (mode 2) is not complete either,
// because it still needs an absolute size from a parent style.
bool CharStyle::isComplete() const {
    return name && fontName && sizeMode == 1 && colourDefined && italic && bold && underline &&
           spareAttribute && inputAttribute && readOnly && lineBreak && charsetCode && pitch;
}

// Fills the gaps of this style from o, the style it is based on; values already set here win. A
// true answer means that nothing is left to inherit, so a caller can stop climbing.
bool CharStyle::mergeFrom(const CharStyle& o) {
    if (!name) name = o.name;
    if (!fontName) {
        fontName = o.fontName;
        // The flag describes the face, so it is inherited only along with it.
        doubleByteFont = o.doubleByteFont;
    }
    if (sizeMode == 0) {
        sizeMode = o.sizeMode;
        size = o.size;
    } else if (sizeMode == 2 && o.sizeMode == 1) {
        // The parent's points settle the relative size: 1 step on a 12 point parent becomes 8
        // points, absolute from now on.
        size = std::int16_t(relativeSize(o.size, size));
        sizeMode = 1;
    } else if (sizeMode == 2 && o.sizeMode == 2) {
        // Neither size is absolute yet, so the steps add up and wait for the next parent. The sum
        // is formed as int and clamped, since 30000 + 10000 would not fit 16 bits.
        int steps = int(size) + int(o.size);
        if (steps > 32767) steps = 32767;
        if (steps < -32768) steps = -32768;
        size = std::int16_t(steps);
    }
    if (!colourDefined) {
        // The three colour fields move together; the components mean nothing without their kind
        // and flag.
        color = o.color;
        colourKind = o.colourKind;
        colourDefined = o.colourDefined;
    }
    auto take = [](int& mine, int theirs) {
        if (mine == 0) mine = theirs;
    };
    take(italic, o.italic);
    take(bold, o.bold);
    take(underline, o.underline);
    take(spareAttribute, o.spareAttribute);
    take(inputAttribute, o.inputAttribute);
    take(readOnly, o.readOnly);
    take(lineBreak, o.lineBreak);
    take(charsetCode, o.charsetCode);
    take(pitch, o.pitch);
    // Points to the parent's own parent, so the next merge continues one level further up.
    basedOn = o.basedOn;
    return isComplete();
}

// Ends the inheritance by giving a value to everything still unset, except the name. isComplete()
// can therefore stay false for a style without one.
void CharStyle::completeWithDefaults() {
    const bool japanese = sys_is_japanese();
    if (!fontName) {
        fontName = japanese ? kJapaneseDefaultFace : kDefaultFace;
        doubleByteFont = japanese && sys_font_charset_is_11(kJapaneseDefaultFace);
    }
    if (sizeMode == 0) {
        sizeMode = 1;
        size = 12;
    } else if (sizeMode == 2) {
        // With no parent left to supply points, the steps are taken from the default of 12.
        size = std::int16_t(relativeSize(12, size));
        sizeMode = 1;
    }
    if (!colourDefined) {
        color = {0, 0, 0};
        // Differs from the 0 given to colours read from records, so equals() on this style does
        // not compare the black components. The kind is lost once the style is written and read
        // again.
        colourKind = 5;
        colourDefined = 1;
    }
    auto fill = [](int& v, int d) {
        if (v == 0) v = d;
    };
    // For italic, bold, underline and readOnly, 2 is an explicit "off", as the words in describe()
    // show; 0 would still mean "not set".
    fill(italic, 2);
    fill(bold, 2);
    fill(underline, 2);
    fill(spareAttribute, 2);
    fill(inputAttribute, 2);
    fill(readOnly, 2);
    fill(lineBreak, 1);
    fill(charsetCode, japanese ? kDoubleByteCharset : kDefaultCharset);
    fill(pitch, 1);
}

// Mentions only attributes that are set, so a style based on another one reads as its list of
// differences. The name, the spare and input attributes and the character set are not mentioned.
void CharStyle::describe(std::string& out) const {
    if (fontName) appendWord(out, *fontName);
    if (sizeMode == 1) {
        appendWord(out, formatted("%d pt", size));
    } else if (sizeMode == 2) {
        // Widened to int before the sign change, because the negative of -32768 does not fit 16
        // bits.
        int steps = size < 0 ? -int(size) : int(size);
        std::string word = size > 0 ? "up " : "down ";
        word += formatted("%d step", steps);
        if (steps > 1) word += "s";
        appendWord(out, word);
    }
    static const char* const italicWords[] = {"italic", "non-italic"};
    static const char* const boldWords[] = {"bold", "non-bold"};
    static const char* const underlineWords[] = {"underlined", "non-underlined"};
    // These attributes are read from records without a range check, so the test also guards the
    // array index. The same holds for the tables below.
    if (italic == 1 || italic == 2) appendWord(out, italicWords[italic - 1]);
    if (bold == 1 || bold == 2) appendWord(out, boldWords[bold - 1]);
    if (underline == 1 || underline == 2) appendWord(out, underlineWords[underline - 1]);
    if (colourDefined) appendWord(out, "colored");
    if (readOnly == 1) appendWord(out, "read-only");
    else if (readOnly == 2) appendWord(out, "writable");
    static const char* const breakWords[] = {"lines break at spaces", "lines break anywhere",
                                             "lines break at carriage returns"};
    if (lineBreak >= 1 && lineBreak <= 3) appendWord(out, breakWords[lineBreak - 1]);
    static const char* const pitchWords[] = {"any pitch", "variable width characters",
                                             "fixed width characters"};
    if (pitch >= 1 && pitch <= 3) appendWord(out, pitchWords[pitch - 1]);
}

// The field order is the contract with readCharFields(): a change here needs the same change
// there, or older files are misread. An unset name or face is written as an empty string to keep
// its place.
void CharStyle::writeRecord(KWorksheetWriter& w) const {
    w.writeRaw("{CSTYLE ");
    w.writeQuotedString(name ? *name : std::string());
    w.writeInt(basedOn).writeInt(index);
    w.writeQuotedString(fontName ? faceForFile(*fontName) : std::string());
    w.writeInt(sizeMode).writeInt(size);
    w.writeInt(color.red).writeInt(color.green).writeInt(color.blue).writeInt(colourDefined);
    w.writeInt(italic).writeInt(bold).writeInt(underline).writeInt(spareAttribute);
    w.writeInt(inputAttribute).writeInt(readOnly).writeInt(lineBreak).writeInt(charsetForFile());
    w.writeInt(pitch);
    w.writeRaw("}");
}

// Expects the head "{CSTYLE" to be consumed already. A fault of the file-format kind does not
// reach the caller: the style comes back with the fields read before it, and the answer is not
// null.
std::unique_ptr<CharStyle> CharStyle::readCharStyle(KWorksheetReader& reader) {
    auto style = std::make_unique<CharStyle>(-1);
    try {
        ErrorGuard guard;
        readCharFields(reader, *style);
    } catch (const ErrorJump& jump) {
        // Told apart by the record's address; a jump with another record is not about the file's
        // format and goes on to the outer guard.
        if (jump.record != &worksheetFileError) throw;
    }
    // Needed on both paths: after success the closing brace is still unread, and after a fault so
    // are the remaining fields. The caller then continues behind this record.
    reader.skipRecord();
    return style;
}

// ---- ParaStyle ---------------------------------------------------------------------------------

ParaStyle::ParaStyle(int based) : basedOn(std::int16_t(based)), charPart(-1) {}

void ParaStyle::setName(const char* text) { name = optionalText(text); }

// Two marks for "not set" are in use: 0 for modes and kinds, -1 for the indent, the leadings and
// nextStyle. An indent of 0 is therefore a real setting.
bool ParaStyle::isEmpty() const {
    return !name && charPart.isEmpty() && justification == 0 && spacing == 0 &&
           firstIndent == -1 && preleading == -1 && postleading == -1 && leftMarginMode == 0 &&
           rightMarginMode == 0 && newPage == 0 && extraMode == 0 && nextStyle == -1 &&
           listKind == 0;
}

// Margin values are compared whatever their modes are, so two styles can differ in a number that
// their mode does not use.
bool ParaStyle::equals(const ParaStyle& o) const {
    return name == o.name && charPart.equals(o.charPart) && justification == o.justification &&
           spacing == o.spacing && extraValue == o.extraValue && firstIndent == o.firstIndent &&
           preleading == o.preleading && postleading == o.postleading &&
           leftMarginMode == o.leftMarginMode && leftMargin == o.leftMargin &&
           rightMarginMode == o.rightMarginMode && rightMargin == o.rightMargin &&
           newPage == o.newPage && extraMode == o.extraMode && nextStyle == o.nextStyle &&
           listKind == o.listKind;
}

bool ParaStyle::isComplete() const {
    return name && charPart.isComplete() && justification && spacing && firstIndent != -1 &&
           preleading != -1 && postleading != -1 && leftMarginMode && rightMarginMode &&
           newPage && extraMode && nextStyle != -1 && listKind;
}

// Null stands for the end of the chain of parents: the remaining gaps get defaults. Otherwise this
// style's own values win over those of o, as in CharStyle::mergeFrom().
bool ParaStyle::mergeFrom(const ParaStyle* o) {
    if (!o) {
        completeWithDefaults();
        // Answers true without asking isComplete(), because the defaults leave the name of
        // charPart alone and that test could still fail. A caller that merges until it gets true
        // stops here.
        return true;
    }
    if (!name) name = o->name;
    // Its answer is not needed, since isComplete() at the end tests charPart again.
    charPart.mergeFrom(o->charPart);
    auto take = [](int& mine, int theirs) {
        if (mine == 0) mine = theirs;
    };
    // For fields where 0 is a valid value and -1 means "not set".
    auto takeIndex = [](int& mine, int theirs) {
        if (mine == -1) mine = theirs;
    };
    take(justification, o->justification);
    take(spacing, o->spacing);
    takeIndex(firstIndent, o->firstIndent);
    takeIndex(preleading, o->preleading);
    takeIndex(postleading, o->postleading);
    // Mode and value are taken as a pair; a mode of its own keeps the style's own margin.
    if (leftMarginMode == 0) {
        leftMarginMode = o->leftMarginMode;
        leftMargin = o->leftMargin;
    }
    if (rightMarginMode == 0) {
        rightMarginMode = o->rightMarginMode;
        rightMargin = o->rightMargin;
    }
    take(newPage, o->newPage);
    take(extraMode, o->extraMode);
    if (nextStyle == -1) nextStyle = o->nextStyle;
    take(listKind, o->listKind);
    basedOn = o->basedOn;
    return isComplete();
}

void ParaStyle::completeWithDefaults() {
    if (!name) name = "No Name";
    // Nothing is inherited any more, so the link to a parent is cut.
    basedOn = -1;
    charPart.completeWithDefaults();
    if (justification == 0) justification = 1;
    if (spacing == 0) spacing = 1;
    if (firstIndent == -1) firstIndent = 0;
    if (preleading == -1) preleading = 0;
    if (postleading == -1) postleading = 0;
    // Mode 1 stands for a margin of 0, whatever leftMargin holds; describe() reads it the same
    // way.
    if (leftMarginMode == 0) leftMarginMode = 1;
    if (rightMarginMode == 0) rightMarginMode = 1;
    // 2 is the explicit "no new page"; 0 would still count as unset.
    if (newPage == 0) newPage = 2;
    if (extraMode == 0) extraMode = 2;
    if (listKind == 0) listKind = 1;
    if (nextStyle == -1) nextStyle = 0;
}

void ParaStyle::describe(std::string& out) const {
    charPart.describe(out);
    static const char* const justWords[] = {"left justified", "right justified", "centered",
                                            "fully justified"};
    if (justification >= 1 && justification <= 4) appendWord(out, justWords[justification - 1]);
    static const char* const spacingWords[] = {"single spaced", "double spaced", "1.5 spaced"};
    if (spacing >= 1 && spacing <= 3) appendWord(out, spacingWords[spacing - 1]);
    if (firstIndent == 0) appendWord(out, "no special indentation");
    else if (firstIndent > 0) appendWord(out, formatted("indent first line by %d pts", firstIndent));
    else if (firstIndent < -1) appendWord(out, formatted("hanging indent of %d pts", -firstIndent));
    if (preleading == 0) appendWord(out, "no preleading");
    else if (preleading > 0) appendWord(out, formatted("prelead by %d pts", preleading));
    if (postleading == 0) appendWord(out, "no postleading");
    else if (postleading > 0) appendWord(out, formatted("postlead by %d pts", postleading));
    if (leftMarginMode != 0)
        appendWord(out, formatted("left margin: %d pts", leftMarginMode == 1 ? 0 : leftMargin));
    if (rightMarginMode != 0)
        appendWord(out, formatted("right margin: %d pts", rightMarginMode == 1 ? 0 : rightMargin));
    if (newPage == 1) appendWord(out, "starts on new page");
    else if (newPage == 2) appendWord(out, "no new page");
    static const char* const listWords[] = {"normal paragraph", "bullet list item",
                                            "dashed list item", "numbered list item",
                                            "undecorated list item"};
    if (listKind >= 1 && listKind <= 5) appendWord(out, listWords[listKind - 1]);
}

// The character part is a complete "{CSTYLE ...}" record nested between the constant 1 and the
// justification. readParaStyle() depends on that place and on the field order.
void ParaStyle::writeRecord(KWorksheetWriter& w) const {
    w.writeRaw("{PSTYLE ");
    w.writeQuotedString(name ? *name : std::string());
    w.writeInt(basedOn).writeInt(index).writeInt(1);
    charPart.writeRecord(w);
    w.writeInt(justification).writeInt(spacing).writeInt(extraValue).writeInt(firstIndent);
    w.writeInt(preleading).writeInt(postleading).writeInt(leftMarginMode).writeInt(leftMargin);
    w.writeInt(rightMarginMode).writeInt(rightMargin).writeInt(newPage).writeInt(extraMode);
    w.writeInt(nextStyle).writeInt(listKind);
    w.writeRaw("}");
}

// Works like readCharStyle(): the head is already consumed, a format fault leaves the later fields
// at their initial values, and the answer is not null.
std::unique_ptr<ParaStyle> ParaStyle::readParaStyle(KWorksheetReader& reader) {
    auto style = std::make_unique<ParaStyle>(-1);
    try {
        ErrorGuard guard;
        ParaStyle& s = *style;
        std::string text;
        reader.readString(text, false);
        s.name = optionalText(text.c_str());
        s.basedOn = readShort(reader, -1);
        s.index = readShort(reader, -1);
        readField(reader);   // always 1
        reader.readToken(text);
        if (text != "{CSTYLE") {
            // Another nested record is consumed whole, so the skip below ends this one.
            if (!text.empty() && text[0] == '{' && text.back() != '}') reader.skipRecord();
            // Caught below in this same function, so the style is returned with just its name and
            // indices.
            raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
        }
        // A fault inside the nested record is handled there, and that record is skipped to its
        // end, so the paragraph fields still start at the right place.
        s.charPart = *CharStyle::readCharStyle(reader);
        // The character part is no entry of its own in a style list, so any indices the file gives
        // it are dropped.
        s.charPart.basedOn = -1;
        s.charPart.index = -1;
        s.justification = readField(reader);
        s.spacing = readField(reader);
        s.extraValue = readField(reader);
        s.firstIndent = readField(reader);
        s.preleading = readField(reader);
        s.postleading = readField(reader);
        s.leftMarginMode = readField(reader);
        s.leftMargin = readField(reader);
        s.rightMarginMode = readField(reader);
        s.rightMargin = readField(reader);
        s.newPage = readField(reader);
        s.extraMode = readField(reader);
        s.nextStyle = readShort(reader, -1);
        s.listKind = readField(reader);
    } catch (const ErrorJump& jump) {
        if (jump.record != &worksheetFileError) throw;
    }
    reader.skipRecord();
    return style;
}

// Turns a font record into a paragraph style whose character part holds the font. Unlike the two
// readers above it keeps no partial result: after a format fault the answer is null and fontNumber
// is -1.
std::unique_ptr<ParaStyle> ParaStyle::readR3Font(KWorksheetReader& reader, int& fontNumber) {
    auto style = std::make_unique<ParaStyle>(-1);
    fontNumber = -1;
    // True once the record's own closing brace was read as a token. Skipping again at the end
    // would then eat into whatever encloses it.
    bool nestedClosed = false;
    // True while the nested colour record is open, so a fault inside it needs two skips: one for
    // the colour, one for the font.
    bool inColor = false;
    try {
        ErrorGuard guard;
        int number = readField(reader);
        if (number < 0 || number >= FONT_NUMBER_LIMIT) raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
        std::string ntFace, face, unused;
        reader.readString(ntFace, false);
        reader.readString(face, false);
        reader.readString(unused, false);
        int weight = readField(reader);
        int size = readField(reader);
        int flags = readField(reader);
        reader.readString(unused, false);
        readField(reader);
        CharStyle& c = style->charPart;
        // The record carries two faces, and the platform mark of the file chooses between them.
        // Both go through setFontName(), so the double-byte flag and the character-set code are
        // settled as well.
        if (reader.platformIsNt) {
            c.setFontName(ntFace.c_str());
        } else {
            // Capitalizes the first letter, so "courier" becomes "Courier". The cast is needed
            // because toupper() is undefined for negative values.
            if (!face.empty()) face[0] = char(std::toupper(static_cast<unsigned char>(face[0])));
            c.setFontName(face.c_str());
        }
        c.bold = weight < 5 ? 2 : 1;
        if (size < 1 || size > 32767) raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
        c.sizeMode = 1;
        c.size = std::int16_t(size);
        // The flags are single bits: a value of 33 is 32 + 1 and sets both italic and underline.
        // Cleared bits become an explicit 2, not "unset".
        c.underline = (flags & 1) ? 1 : 2;
        c.italic = (flags & 32) ? 1 : 2;
        std::string token;
        reader.readToken(token);
        if (token == "{COLOR") {
            inColor = true;
            std::string hex;
            reader.readString(hex, false);
            unsigned short r, g, b;
            // Two hexadecimal digits per component: "FF8000" gives 255, 128 and 0. Text that does
            // not yield three numbers is no fault; the colour just stays unset.
            if (std::sscanf(hex.c_str(), "%02hx%02hx%02hx", &r, &g, &b) == 3) c.setColor(r & 0xFF, g & 0xFF, b & 0xFF);
            // Cleared before the skip, so a fault raised by the skip itself does not cause a
            // second skip for the colour record.
            inColor = false;
            reader.skipRecord();    // the rest of "{COLOR"
        } else if (token == "}") {
            nestedClosed = true;    // the font record ended here
        } else {
            // A foreign nested record is consumed whole first, so the skip at the end applies to
            // the font record.
            if (!token.empty() && token[0] == '{' && token.back() != '}') reader.skipRecord();
            raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
        }
        // Handed out only now, when every field has been accepted.
        fontNumber = number;
        // Font 1 becomes "Normal"; font 2 becomes "R3 Font 2".
        if (number == 1) {
            style->setName("Normal");
        } else {
            char name[32];
            std::snprintf(name, sizeof name, "R3 Font %d", number);
            style->setName(name);
        }
    } catch (const ErrorJump& jump) {
        if (jump.record != &worksheetFileError) throw;
        fontNumber = -1;
        style.reset();
        if (inColor) reader.skipRecord();
    }
    if (!nestedClosed) reader.skipRecord();
    return style;
}

// Export line writer and the LaTeX writer with its group stack.
#include "document/records/KExportWriter.h"

#include <cctype>
#include <ostream>

namespace {
// Turns characters into wrapped, prefixed lines and, for LaTeX, into escaped text with balanced
// groups. Text goes through export_line_write, which hands it straight to putChar or gathers it in
// lineBuffer until breakLine cuts a line; putChar passes it to the sink or the stream. The LaTeX
// methods send their markup the same way and record open groups on a stack, so ending a font
// style, environment or block first closes whatever was opened inside it. With wrapping on, an
// unfinished last line stays in lineBuffer until a line feed or a flushing write: neither the
// destructor nor streamFailed emits it.
bool isPrintable(char c) { return std::isprint(static_cast<unsigned char>(c)) != 0; }
// The cast matters because isspace is undefined for negative values, which bytes above 127 can be
// as plain char. A line feed counts as white, so breakLine finds it as a break too.
bool isWhite(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
}  // namespace

KExportWriter::KExportWriter(std::ostream* s, int width) : lineWidth(width), stream(s) {}

KExportWriter::~KExportWriter() = default;

// A sink takes precedence over the stream. Prefixes and line ends come through here as well, so
// charCount includes them, with CR LF counting as two.
void KExportWriter::putChar(char c) {
    ++charCount;
    if (sinkCallback) sinkCallback(sinkContext, c);
    else if (stream) stream->put(c);
}

void KExportWriter::newLine() {
    // Lets the next unwrapped character know that it starts a line and needs the prefix.
    lastChar = '\n';
    if (!lineFeedOnly) putChar('\r');
    putChar('\n');
}

void KExportWriter::writePrefix(int index) {
    if (index < 0 || index > 2) return;
    for (char p : prefixes[index]) putChar(p);
}

void KExportWriter::emitPendingPrefix(bool suppress) {
    if (prefixMode == 1 && !suppress) {
        writePrefix(0);
        prefixMode = 0;
    }
}

void KExportWriter::export_line_write(char c, bool flush, bool breakAtBackslash) {
    // Counts line feeds handed in, not lines put out, so startLine and ensureBlankLine also see
    // text still in the buffer; a line end made by wrapping does not count.
    newlineRun = c == '\n' ? newlineRun + 1 : 0;
    if (lineWidth <= 0 || flush) {
        // Buffered text must go out before this character, or the output would change order.
        if (flush && !lineBuffer.empty()) {
            for (char b : lineBuffer) putChar(b);
            lineBuffer.clear();
        }
        // The prefix waits for the first character of the next line, so a final line feed leaves
        // no stray prefix behind it.
        if (lastChar == '\n' && !suppressPrefix) writePrefix(prefixMode);
        // The suppression works once: this character uses it up.
        suppressPrefix = false;
        lastChar = c;
        if (c == '\n') newLine();
        else putChar(c);
        return;
    }
    // A line of exactly lineWidth characters stays in the buffer, since the next character may be
    // a blank at which the full line can end.
    lineBuffer.push_back(c);
    while (!lineBuffer.empty() &&
           (lineBuffer.size() > std::size_t(lineWidth) || lineBuffer.back() == '\n')) {
        breakLine(breakAtBackslash);
    }
}

void KExportWriter::breakLine(bool breakAtBackslash) {
    std::size_t fill = lineBuffer.size();
    std::size_t at = std::string::npos;
    for (std::size_t i = fill; i-- > 0;) {
        if (isWhite(lineBuffer[i])) {
            at = i;
            break;
        }
    }
    if (at == std::string::npos && breakAtBackslash) {
        std::size_t b = lineBuffer.rfind('\\');
        // A backslash at position 0 is no use as a break, because it would put out an empty line
        // and shorten nothing.
        if (b != std::string::npos && b > 0) at = b;
    }
    if (at == std::string::npos) at = fill - 1;
    // A line feed ending a short line is a break of its own, not a wrap.
    if (lineBuffer.back() == '\n' && fill <= std::size_t(lineWidth) + 1) at = fill - 1;
    // Prefixes bypass lineBuffer and so do not count towards lineWidth: with "> " a line can be
    // two characters longer.
    if (!suppressPrefix) writePrefix(pendingPrefix);
    suppressPrefix = false;
    // A changed prefixMode reaches wrapped output one line late, because the line just started
    // still used the old pendingPrefix.
    pendingPrefix = prefixMode;
    for (std::size_t i = 0; i < at; ++i) putChar(lineBuffer[i]);
    newLine();
    std::size_t rest = at;
    // With width 5, "ab cde" breaks at index 2: "ab" goes out, the blank is dropped and "cde"
    // stays. With "abcdef" the break is at index 5, nothing is dropped and "f" stays. A tab at the
    // break is kept and starts the next line.
    if (rest < fill && (lineBuffer[rest] == '\n' || lineBuffer[rest] == ' ')) ++rest;
    lineBuffer.erase(0, rest);
    // A break at the very start that drops nothing would not shorten the buffer.
    if (at == 0 && rest == 0 && !lineBuffer.empty()) {
        // This happens with a tab at index 0 as the only white space; without putting it out, the
        // loop in export_line_write would never end.
        putChar(lineBuffer[0]);
        lineBuffer.erase(0, 1);
    }
}

void KExportWriter::writeChars(const char* data, std::size_t n, bool flush, bool breakAtBackslash) {
    for (std::size_t i = 0; i < n; ++i) export_line_write(data[i], flush, breakAtBackslash);
}

void KExportWriter::writeString(const std::string& text, bool flush, bool breakAtBackslash) {
    writeChars(text.data(), text.size(), flush, breakAtBackslash);
}

void KExportWriter::ensureBlankLine() {
    while (newlineRun < 2) export_line_write('\n', false, false);
}

void KExportWriter::startLine(const std::string& text) {
    // newlineRun starts at 1, so nothing is added at the very start of the output or right after a
    // line feed.
    if (newlineRun == 0) export_line_write('\n', false, false);
    writeString(text);
}

// The stream is flushed here, once, so that a failing last write is seen too.
bool KExportWriter::streamFailed() const {
    if (sinkCallback || !stream) return false;
    stream->flush();
    return stream->fail();
}

// ---- LaTeX -------------------------------------------------------------------------------------

KLatexExportWriter::KLatexExportWriter(std::ostream* s, int width) : KExportWriter(s, width) {
    prefixes[0] = prefixes[1] = prefixes[2] = "";
}

bool KLatexExportWriter::isUsableName(const std::string& name) {
    if (name.empty()) return false;
    for (char c : name) {
        unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u > 0x7E) return false;
        switch (c) {
        case '{': case '}': case '\\': case '%': case '#': case '~': case '^':
            return false;
        default:
            break;
        }
    }
    return true;
}

namespace {

// The line that ends line-printed output.  Inside that output its backslash is followed by the
// character DEL (which the text never holds: only printable characters are written there); the
// style files read DEL there as nothing, so the line shows as it stands and closes nothing.
const std::string kTtyEnd = "\\end{kelvottyout}";
constexpr char kTtyEndBreak = '\x7f';

// A style name that could be one of LaTeX's own environments or the export's (lower-case
// letters and stars only): its paragraphs go into the environment kelvostyle, which takes the
// name as its argument.  Other names stay environments of their own, as files always had them.
bool needsStyleEnvironment(const std::string& name) {
    for (char c : name)
        if ((c < 'a' || c > 'z') && c != '*') return false;
    return !name.empty();
}

std::string beginStyle(const std::string& name) {
    return needsStyleEnvironment(name) ? "\\begin{kelvostyle}{" + name + "}\n" : "\\begin{" + name + "}\n";
}

// Must apply the same test as beginStyle, or the environments would not match: "itemize" opens as
// \begin{kelvostyle}{itemize} and closes as \end{kelvostyle}.
std::string endStyle(const std::string& name) {
    return needsStyleEnvironment(name) ? std::string("\\end{kelvostyle}\n") : "\\end{" + name + "}\n";
}

}  // namespace

// Only the innermost group counts, so a font group or block opened inside the output turns normal
// escaping back on. A reused entry of the same name counts as well.
bool KLatexExportWriter::inTtyOutput() const {
    return !groups.empty() && groups.back().kind == ENVIRONMENT &&
           groups.back().name == "kelvottyout";
}

void KLatexExportWriter::writeEscapedText(const std::string& text) {
    bool tty = inTtyOutput();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (tty || rawText) {
            // Control characters other than the line feed are dropped, as are bytes the locale
            // calls unprintable.
            if (isPrintable(c) || c == '\n') export_line_write(c, false, true);
            // The backslash has already been written, so DEL lands between it and "end".
            if (tty && c == '\\' && text.compare(i, kTtyEnd.size(), kTtyEnd) == 0)
                export_line_write(kTtyEndBreak, false, true);
            continue;
        }
        switch (c) {
        case '#': case '$': case '%': case '&': case '_': case '{': case '}':
            export_line_write('\\', false, true);
            export_line_write(c, false, true);
            break;
        case '<': case '>':
            writeString("\\TEXTsymbol{", false, true);
            export_line_write(c, false, true);
            export_line_write('}', false, true);
            break;
        case '\\':
            writeString("\\TEXTsymbol{\\backslash}", false, true);
            break;
        case '^':
            writeString("\\kelvocaret{}", false, true);
            break;
        case '~':
            writeString("\\kelvotilde{}", false, true);
            break;
        default:
            if (isPrintable(c) || c == '\n') export_line_write(c, false, true);
            break;
        }
    }
}

// Escapes just the backslash and braces, so a{b becomes a\{b while $, % and & stay as they are.
void KLatexExportWriter::writeBraceEscaped(const std::string& text) {
    for (char c : text) {
        if (c == '\\' || c == '{' || c == '}') export_line_write('\\', false, false);
        if (isPrintable(c) || c == '\n') export_line_write(c, false, false);
    }
}

void KLatexExportWriter::closeGroup(const Group& g) {
    switch (g.kind) {
    case MACRO:
        export_line_write('}', false, false);
        break;
    case ENVIRONMENT:
        // A reused entry wrote no \begin, so it writes no \end; the outer entry of that name does.
        if (!g.reused) {
            startLine("\\end{" + g.name + "}\n");
        }
        break;
    case BLOCK:
        if (!g.name.empty()) startLine(endStyle(g.name));
        break;
    }
}

void KLatexExportWriter::closeDownTo(std::size_t index) {
    while (groups.size() > index + 1) {
        // Copied because pop_back destroys the element that closeGroup still needs.
        Group g = groups.back();
        groups.pop_back();
        closeGroup(g);
    }
}

bool KLatexExportWriter::setFontStyle(int type, bool on, const std::string& name) {
    static const char* const words[] = {"textit", "textbf", "underline", "large ", "small "};
    if (type < 0 || type > FONT_NAMED) return false;
    std::size_t open = std::string::npos;
    for (std::size_t i = groups.size(); i-- > 0;) {
        // Named macros carry the value 6, beyond the last font type, so a font search never
        // matches them.
        if (groups[i].kind == MACRO && groups[i].value == type) {
            open = i;
            break;
        }
    }
    // Nothing to do when the style is already in the state asked for. This also guarantees that
    // open is a real index when a style is switched off below.
    if (on == (open != std::string::npos)) return false;
    if (on && type == FONT_NAMED && !isUsableName(name)) return false;
    if (!on) {
        // Styles opened later are closed too and not reopened: with italic then bold open,
        // switching italic off writes "}}" and bold is off as well.
        closeDownTo(open);
        Group g = groups.back();
        groups.pop_back();
        closeGroup(g);
        return true;
    }
    if (type <= FONT_UNDERLINE) {
        writeString(std::string("\\") + words[type] + "{");
    } else if (type <= FONT_SMALL) {
        // \large and \small are switches without an argument, so the brace comes first to limit
        // them. Every form thus opens one brace, matching the single "}" of closeGroup.
        writeString(std::string("{\\") + words[type]);
    } else {
        writeString("\\QTR{" + name + "}{");
    }
    groups.push_back({MACRO, false, name, type});
    return true;
}

void KLatexExportWriter::beginEnvironment(const std::string& name, const std::string& text) {
    for (const Group& g : groups) {
        if (g.kind == ENVIRONMENT && g.name == name) {
            // The environment is already open at some level, so only a marker goes on the stack
            // and text is ignored. Two begins and two ends of one name give one \begin and one
            // \end.
            groups.push_back({ENVIRONMENT, true, name, 0});
            return;
        }
    }
    startLine("\\begin{" + name + "}" + text + "\n");
    groups.push_back({ENVIRONMENT, false, name, 0});
}

void KLatexExportWriter::endEnvironment(const std::string& name) {
    for (std::size_t i = groups.size(); i-- > 0;) {
        if (groups[i].kind == ENVIRONMENT && groups[i].name == name) {
            closeDownTo(i);
            Group g = groups.back();
            groups.pop_back();
            closeGroup(g);
            return;
        }
    }
}

void KLatexExportWriter::beginBlock(const std::string& given) {
    const std::string name = isUsableName(given) ? given : std::string();
    blockName = name;
    // An unnamed block is pushed as well, so that each endBlock finds its own beginBlock.
    groups.push_back({BLOCK, false, name, 0});
    if (!name.empty()) startLine(beginStyle(name));
}

void KLatexExportWriter::endBlock() {
    for (std::size_t i = groups.size(); i-- > 0;) {
        if (groups[i].kind == BLOCK) {
            closeDownTo(i);
            Group g = groups.back();
            groups.pop_back();
            closeGroup(g);
            blockName.clear();
            // blockName goes back to the nearest block still open; it stays empty when that one is
            // unnamed or there is none.
            for (std::size_t j = groups.size(); j-- > 0;) {
                if (groups[j].kind == BLOCK) {
                    blockName = groups[j].name;
                    break;
                }
            }
            ensureBlankLine();
            return;
        }
    }
}

void KLatexExportWriter::beginMacro(const std::string& name, const std::string& text) {
    groups.push_back({MACRO, false, name, 6});
    startLine("\\" + name + text + "{");
}

// Unlike the other end methods this one does not search: it pops the innermost group whatever its
// kind, so groups opened inside the macro must be closed first.
void KLatexExportWriter::endMacro() {
    export_line_write('}', false, false);
    if (!groups.empty()) groups.pop_back();
}

// The LaTeX writer: walks the lines laid out on the LaTeX device and writes LaTeX text.
//
// Every piece of output goes through LatexWriter::emit, which keeps the output column and
// breaks lines before a piece that would pass column 65 (never at column 0, never before a
// piece that starts with a newline).  Inside the text of an \mbox a break ends its line with
// "%", so that it does not show as a blank; the "%" counts in the 65 columns.
//
// Brackets.  A stretchy bracket and its linked partner written on the same line become one
// \left ... \right pair around the content.  A bracket whose partner is not written on the line
// (the line break falls between them), or that has no partner, becomes a group of its own sized
// by a strut and closed by the null delimiter of the other side.  Which brackets pair up is
// found by a dry pass over each line that records the brackets in the order they are written.

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "glyphtext.h"
#include "latex.h"
#include "typeset/typeset_layout.h"

namespace {

// Node types of the special layouts that the writer knows.
enum : int {
    T_INTEGRAL = 55, T_SUMBOX = 56, T_PRODBOX = 57, T_LIMIT = 58, T_DERIVATIVE = 59,
    T_EXPONENTIAL = 60, T_COMPOSITION = 61, T_CONJUGATE = 66, T_SQRT = 72, T_EVALBAR = 73,
};

constexpr int kColumns = 65;
constexpr std::size_t kPlainRun = 128;   // plain characters collected before they are written

// Thrown by put and caught in run, so one stop request unwinds the whole tree walk and the context
// is still freed.
struct LatexStop {};   // the callback asked to stop

struct SymbolLetter {
    unsigned char code;
    const char* command;
};

// LaTeX commands of Symbol-font characters, sorted by code.
const SymbolLetter kSymbolLetters[] = {
    {0x43, "X"},          {0x44, "\\Delta"},   {0x46, "\\Phi"},     {0x47, "\\Gamma"},
    {0x4A, "\\vartheta"}, {0x4C, "\\Lambda"},  {0x50, "\\Pi"},      {0x51, "\\Theta"},
    {0x52, "P"},          {0x53, "\\Sigma"},   {0x55, "Y"},         {0x56, "\\varsigma"},
    {0x57, "\\Omega"},    {0x58, "\\Xi"},      {0x59, "\\Psi"},     {0x61, "\\alpha"},
    {0x62, "\\beta"},     {0x63, "\\chi"},     {0x64, "\\delta"},   {0x65, "\\varepsilon"},
    {0x66, "\\phi"},      {0x67, "\\gamma"},   {0x68, "\\eta"},     {0x69, "\\iota"},
    {0x6A, "\\varphi"},   {0x6B, "\\kappa"},   {0x6C, "\\lambda"},  {0x6D, "\\mu"},
    {0x6E, "\\nu"},       {0x70, "\\pi"},      {0x71, "\\theta"},   {0x72, "\\rho"},
    {0x73, "\\sigma"},    {0x74, "\\tau"},     {0x75, "\\upsilon"}, {0x76, "\\varpi"},
    {0x77, "\\omega"},    {0x78, "\\xi"},      {0x79, "\\psi"},     {0x7A, "\\zeta"},
    {0xA5, "\\infty"},    {0xB4, "\\times"},   {0xB6, "\\partial"}, {0xBD, "\\mid"},
    {0xC0, "\\aleph"},    {0xC1, "\\Im"},      {0xC2, "\\Re"},      {0xC3, "\\wp"},
};

// Binary search, so a new table entry must go in at its place by code. Null means that there is no
// command, and writeStyledText then passes the character itself to writeText.
const char* symbol_letter(unsigned char c) {
    auto it = std::lower_bound(std::begin(kSymbolLetters), std::end(kSymbolLetters), c,
                               [](const SymbolLetter& s, unsigned char v) { return s.code < v; });
    return it != std::end(kSymbolLetters) && it->code == c ? it->command : nullptr;
}

// Used both by writeLine, to decide which brackets may open a pair, and by writeDelimiter, to
// decide on which side of the delimiter the strut goes; the two must agree on what counts as left.
bool is_left_delimiter(int type) {
    return type == G_SLPAREN || type == G_SLBRACE || type == G_SLBRACK || type == TS_SLASH || type == 207;
}

// Writes one laid-out expression. For a line, the window left_ to right_ is set and the tree is
// walked from the line's start node, with x positions counted from there; the checks on the way
// skip or cut what lies outside the window, so a node that spans a line break is visited for both
// lines and contributes a part to each. The walk must take the same path in the dry and the real
// pass, which holds because no decision in it depends on column_ or on what has been written.
class LatexWriter {
public:
    LatexWriter(LatexCharCallback cb, void* user, TypesetContext* ctx, bool inlineForm)
        : cb_(cb), user_(user), inline_(inlineForm), ctx_(ctx) {}

    // The window covers the full width of the root, so nothing is cut and the expression comes out
    // as one line. Without a root the two dollar signs are still written.
    void writeInline() {
        const LineTable* lt = ctx_->lines;
        const TypesetNode* root = lt->root ? lt->root->node : nullptr;
        left_ = 0;
        right_ = root ? root->width : 0;
        emit("$");
        if (root) writeLine([&] { writeChecked(root, 0); });
        emit("$");
    }

    // One line becomes a displayed formula, several become an eqnarray* whose first line stands
    // inside \lefteqn. Lines after the first leave the two left columns empty and put their
    // content in the third.
    void writeDisplay() {
        const LineTable* lt = ctx_->lines;
        int n = lt->count;
        int extra = 0;
        if (n > 1) {
            int best = 0, widest = INT_MIN;
            for (int i = 0; i < n; ++i) {
                int w = lt->lines[i].width + lt->lines[i].x;
                if (w > widest) {
                    widest = w;
                    best = i;
                }
            }
            const TypesetLine& last = lt->lines[n - 1];
            // \lefteqn gives its content no width, so LaTeX would centre the array without regard
            // to a first line that is the widest. The difference is added to the last line as
            // blank space: with a first line of 30000 and a last line of 12000, extra is 18000 and
            // \hspace{180pt} follows the last line. On equal widths the earliest line counts as
            // the widest.
            if (best == 0) extra = widest - (last.width + last.x);
        }
        emit(n > 1 ? "\\begin{eqnarray*}\n\\lefteqn{" : "\\[\n");
        for (int i = 0; i < n; ++i) {
            const TypesetLine& line = lt->lines[i];
            left_ = line.left;
            right_ = line.right;
            if (i > 0) {
                emit("\n & & ");
                // No definition of this macro is written along with the output, so the document
                // that receives the text has to supply it.
                if (line.depth != 0) emitf("\\kelvoIndent{%d} ", line.depth);
            }
            if (line.start && line.start->node) writeLine([&] { writeChecked(line.start->node, 0); });
            if (i == 0 && n > 1) emit("}");
            if (i < n - 1)
                emit(" \\\\");
            else if (extra != 0)
                emitf("\\mbox{\\hspace{%dpt}}", extra / 100);
        }
        emit(n > 1 ? "\n\\end{eqnarray*}\n" : "\n\\]\n");
    }

private:
    LatexCharCallback cb_;
    void* user_;
    int column_ = 0;
    // Number of exponents around the current node. Above zero, openDisplayStyle refuses, so
    // fractions and operators in an exponent keep their small form.
    int superDepth_ = 0;
    // Tells that a \displaystyle group has been opened, not that one is open now: closing the
    // group leaves it set. writeMatrix depends on this when it looks at the flag after a row is
    // finished.
    bool displayStyle_ = false;
    bool inline_;
    // Horizontal window of the current line in device units, compared with the x positions handed
    // down the walk.
    int left_ = 0, right_ = 0;
    TypesetContext* ctx_;
    bool textMode_ = false;
    // Bracket pairing of the current line: the dry pass records the brackets in write order,
    // the real pass looks each one up by its position in that order.
    bool dry_ = false;
    std::vector<const TypesetNode*> brackets_;
    std::vector<bool> paired_;
    std::size_t bracketIndex_ = 0;

    // ---- output ---------------------------------------------------------------------------------

    void put(unsigned char c) {
        // Control characters other than line ends, and codes above 127, go out as TeX character
        // numbers, for example \char"E9 for code 233. TeX accepts hexadecimal digits in capitals
        // only, hence the %02X.
        if ((c < 32 && c != '\n' && c != '\r') || c > 127) {
            char buf[12];
            std::snprintf(buf, sizeof buf, "\\char\"%02X", unsigned(c));
            for (const char* p = buf; *p; ++p)
                if (cb_(user_, *p)) throw LatexStop{};
            return;
        }
        if (cb_(user_, c)) throw LatexStop{};
    }

    // A piece is written whole, so callers hand over a command in one call to keep a line break
    // out of its middle. The dry pass ends here before column_ or the callback is touched.
    void emit(const char* s, std::size_t n) {
        if (n == 0 || dry_) return;
        // A "%" closing a line inside text must fit the columns too.
        int limit = textMode_ ? kColumns - 1 : kColumns;
        // With column_ at 60, a piece of 5 characters still fits outside text, since 65 is
        // allowed, but inside text the limit is 64 and a "%" and a line end go out first.
        if (column_ > 0 && column_ + long(n) > limit && s[0] != '\n') {
            if (textMode_) put('%');
            put('\n');
            column_ = 0;
        }
        for (std::size_t i = 0; i < n; ++i) put(static_cast<unsigned char>(s[i]));
        // After a piece with newlines the column is the number of characters behind the last one:
        // "\n & & " leaves it at 5.
        const void* nl = memrchr(s, '\n', n);
        if (nl)
            column_ = int(s + n - static_cast<const char*>(nl) - 1);
        else
            column_ += int(n);
    }
    void emit(const char* s) { emit(s, std::strlen(s)); }
    void emit(const std::string& s) { emit(s.data(), s.size()); }

    template <typename... Args>
    void emitf(const char* format, Args... args) {
        char buf[64];
        // snprintf returns the length the full text would have had, so the count is cut to the 63
        // characters that the buffer can hold.
        int n = std::snprintf(buf, sizeof buf, format, args...);
        if (n > 0) emit(buf, std::min(std::size_t(n), sizeof buf - 1));
    }

    // ---- lines and bracket pairing ----------------------------------------------------------------

    template <typename Body>
    void writeLine(Body body) {
        // Dry pass: which brackets are written, in order.
        dry_ = true;
        brackets_.clear();
        bracketIndex_ = 0;
        int depth = superDepth_;
        bool ds = displayStyle_;
        body();
        superDepth_ = depth;
        displayStyle_ = ds;
        // Pair each right bracket with the innermost open left bracket when they are partners.
        paired_.assign(brackets_.size(), false);
        std::vector<std::size_t> open;
        for (std::size_t i = 0; i < brackets_.size(); ++i) {
            const TypesetNode* b = brackets_[i];
            if (is_left_delimiter(b->type)) {
                // A left bracket without a partner is not pushed, as it would stay on top of the
                // stack and keep the brackets around it from pairing.
                if (b->partner) open.push_back(i);
            } else if (!open.empty() && brackets_[open.back()] == b->partner) {
                paired_[open.back()] = paired_[i] = true;
                open.pop_back();
            }
        }
        dry_ = false;
        // Counting starts again from zero, so that the n-th bracket of the real pass finds the
        // n-th entry of paired_.
        bracketIndex_ = 0;
        body();
    }

    // ---- slots and nodes ----------------------------------------------------------------------------

    bool visible(const TypesetNode* n, int x) const {
        return !n || (x < right_ && x + n->width > left_);
    }

    void writeChecked(const TypesetNode* n, int x) {
        if (!n) return;
        if (x < left_ || x + n->width > right_)
            writePartial(n, x);
        else
            writeNode(n, x);
    }

    // Text is cut between characters. Other nodes cannot be cut as such, so they go through
    // writeNode and the window checks are left to their children.
    void writePartial(const TypesetNode* n, int x) {
        if (typeset_is_text_type(n->type))
            writeTextClipped(n, x);
        else
            writeNode(n, x);
    }

    // An index past the end gives null here and in second, so callers may probe for optional
    // children.
    static const TypesetNode* first(const TypesetNode* n, int i) {
        return i < n->firstCount ? n->firstArray[i].node : nullptr;
    }
    static const TypesetNode* second(const TypesetNode* n, int i) {
        return i < n->secondCount ? n->secondArray[i].node : nullptr;
    }
    // Unlike first and second, these two do not check the index. That is why callers test the
    // child or the count before asking for its position.
    static int firstX(const TypesetNode* n, int i, int x) { return x + n->firstArray[i].x; }
    static int secondX(const TypesetNode* n, int i, int x) { return x + n->secondArray[i].x; }

    // Text leaves and glyphs are settled first, then the types with a LaTeX form of their own.
    // What leaves the switch, such as a TS_MATRIX without TSF_ATOMIC, is written as a plain row.
    void writeNode(const TypesetNode* n, int x) {
        if (!n) return;
        int t = n->type;
        if (typeset_is_text_type(t)) {
            writeTextLeaf(n);
            return;
        }
        if (typeset_is_glyph_type(t)) {
            writeGlyph(n);
            return;
        }
        switch (t) {
        case DAG_RATIONAL:
        case DAG_PROD:
            writeFraction(n, x);
            return;
        case DAG_TABLEREF: {
            emit("{");
            bool base = first(n, 0) && visible(first(n, 0), firstX(n, 0, x));
            if (base) writeChecked(first(n, 0), firstX(n, 0, x));
            if (first(n, 1) && visible(first(n, 1), firstX(n, 1, x))) {
                // With the base on another line, the subscript needs something to attach to, and
                // an empty box provides it.
                if (!base) emit("\\mbox{}");
                emit("_{");
                writeChecked(first(n, 1), firstX(n, 1, x));
                emit("}");
            }
            emit("}");
            return;
        }
        case DAG_POWER:
        case T_COMPOSITION:
        case T_SQRT:
            writePower(n, x);
            return;
        case TS_MATRIX:
            if (n->flags & TSF_ATOMIC) {
                writeMatrix(n, x);
                return;
            }
            break;
        case T_INTEGRAL:
        case T_SUMBOX:
        case T_PRODBOX:
        case T_LIMIT:
            writeBigOperator(n, x);
            return;
        case T_DERIVATIVE:
            emit("{\\frac {");
            writeNode(first(n, 0), n->firstCount > 0 ? firstX(n, 0, x) : x);
            emit("}{");
            // Child 0 is the numerator and the rest form the denominator, where the second-array
            // child of the same index goes in front of its first-array child. With three children
            // the result is numerator over S1 F1 \, S2 F2.
            for (int i = 1; i < n->firstCount; ++i) {
                if (i > 1) emit("\\,");
                if (second(n, i)) writeNode(second(n, i), secondX(n, i, x));
                writeNode(first(n, i), firstX(n, i, x));
            }
            emit("}}");
            return;
        case T_EXPONENTIAL: {
            // The "e" and the exponent: the "e" is the second-array child when there is one,
            // else the first child before the exponent.
            int e = 0, exponent = 1;
            const TypesetNode* eNode = nullptr;
            int eX = x;
            if (second(n, 0)) {
                eNode = second(n, 0);
                eX = secondX(n, 0, x);
                // With the "e" taken from the second array, the first array starts with the
                // exponent.
                exponent = 0;
            } else if (first(n, 0)) {
                eNode = first(n, 0);
                eX = firstX(n, e, x);
            }
            if (eNode && visible(eNode, eX)) writeChecked(eNode, eX);
            const TypesetNode* ex = first(n, exponent);
            if (ex && visible(ex, firstX(n, exponent, x))) {
                emit("^{");
                ++superDepth_;
                writeChecked(ex, firstX(n, exponent, x));
                --superDepth_;
                emit("}");
            }
            return;
        }
        case TS_PIECEWISE:
            emit("\\cases{");
            for (int i = 0; i < n->firstCount; ++i) {
                const TypesetNode* piece = first(n, i);
                if (!piece || !visible(piece, firstX(n, i, x))) continue;
                int px = firstX(n, i, x);
                writeNode(first(piece, 0), piece->firstCount > 0 ? firstX(piece, 0, px) : px);
                // \cases sets its second column as text, so the condition needs dollar signs of
                // its own, while the value before the "&" is already in math mode.
                emit("&$");
                writeNode(first(piece, 1), piece->firstCount > 1 ? firstX(piece, 1, px) : px);
                emit("$\\cr ");
            }
            emit("}");
            return;
        case T_CONJUGATE:
            emit("\\overline{");
            writeNode(first(n, 0), n->firstCount > 0 ? firstX(n, 0, x) : x);
            emit("}");
            return;
        case T_EVALBAR:
            emit("{");
            writeNode(first(n, 0), n->firstCount > 0 ? firstX(n, 0, x) : x);
            if (second(n, 0)) writeNode(second(n, 0), secondX(n, 0, x));
            // The \hbox must follow the second-array child directly: for a G_EVAL_BAR glyph,
            // writeGlyph ends its output with \lower and a length, and TeX expects a box right
            // after that.
            emit("\\hbox{$\\displaystyle \\, ");
            writeNode(first(n, 1), n->firstCount > 1 ? firstX(n, 1, x) : x);
            emit("$}}");
            return;
        default:
            break;
        }
        writeRow(n, x);
    }

    // Children of both arrays in x order (a second-array child first at equal x), stopping at
    // the right limit.
    void writeRow(const TypesetNode* n, int x) {
        struct Item {
            int x;
            bool isFirst;
            int index;
        };
        std::vector<Item> items;
        items.reserve(std::size_t(n->firstCount + n->secondCount));
        // Second-array children are collected first, and the stable sort keeps them first where
        // positions are equal.
        for (int i = 0; i < n->secondCount; ++i)
            if (n->secondArray[i].node) items.push_back({secondX(n, i, x), false, i});
        for (int i = 0; i < n->firstCount; ++i)
            if (n->firstArray[i].node) items.push_back({firstX(n, i, x), true, i});
        std::stable_sort(items.begin(), items.end(),
                         [](const Item& a, const Item& b) { return a.x < b.x; });
        bool any = false;
        int prevEnd = 0;
        for (const Item& it : items) {
            const TypesetNode* c = it.isFirst ? n->firstArray[it.index].node : n->secondArray[it.index].node;
            int cx = it.x, end = cx + c->width;
            // Items are in x order, so the remaining ones lie beyond the window too.
            if (cx >= right_) break;
            if (cx >= left_ && end <= right_) {
                if (!any) {
                    // A sum continued on a new line can start with its plus or minus. The empty
                    // box gives TeX a left operand, so the sign is spaced as a binary operator and
                    // not as a sign of the term.
                    if (n->type == DAG_SUM && !it.isFirst && it.index != 0 &&
                        (c->type == G_PLUS || c->type == G_MINUS))
                        emit("\\mbox{}");
                } else if (prevEnd < cx) {
                    emit("\\,");
                }
                writeNode(c, cx);
            } else if (end > left_) {
                writePartial(c, cx);
            } else {
                continue;
            }
            any = true;
            prevEnd = end;
        }
    }

    // A true result obliges the caller to close the group with "} " once its content is written.
    bool openDisplayStyle() {
        if (inline_ || superDepth_ != 0) return false;
        emit("{\\displaystyle ");
        displayStyle_ = true;
        return true;
    }

    void writeFraction(const TypesetNode* n, int x) {
        // Without a single TS_RULE in the second array there is no fraction bar, and a product of
        // this kind is an ordinary row.
        if (!(n->secondCount == 1 && n->secondArray[0].node && n->secondArray[0].node->type == TS_RULE)) {
            writeRow(n, x);
            return;
        }
        bool opened = openDisplayStyle();
        emit("\\frac {");
        bool any = false;
        int prevEnd = 0;
        for (int i = 0; i < n->firstCount; ++i) {
            const TypesetNode* c = n->firstArray[i].node;
            if (!c) continue;
            int cx = firstX(n, i, x);
            if (any) {
                // Numerator and denominator lie in the same array and are told apart by position.
                // Children at 0 to 500 and 600 to 900, followed by one at 200, give a thin space
                // before the second and "}{" before the third, since 200 is left of 900. This
                // needs the array in layout order, numerator first and each part from left to
                // right.
                if (cx < prevEnd)
                    emit("}{");
                else if (cx > prevEnd)
                    emit("\\,");
            }
            writeNode(c, cx);
            any = true;
            prevEnd = cx + c->width;
        }
        emit("}");
        if (opened) emit("} ");
    }

    void writePower(const TypesetNode* n, int x) {
        // A power laid out with a radical sign is written as a root of its first child, the same
        // way as T_SQRT; the sign itself is left to \sqrt.
        bool radical = n->secondCount == 1 && n->secondArray[0].node && n->secondArray[0].node->type == TS_RADICAL;
        if (n->type == T_SQRT || radical) {
            emit("\\sqrt{");
            writeNode(first(n, 0), n->firstCount > 0 ? firstX(n, 0, x) : x);
            emit("}");
            return;
        }
        // Base and exponent are tested separately, because a line break may fall between them or
        // inside either one.
        if (first(n, 0) && visible(first(n, 0), firstX(n, 0, x))) writePartial(first(n, 0), firstX(n, 0, x));
        const TypesetNode* ex = first(n, 1);
        if (ex && visible(ex, firstX(n, 1, x))) {
            emit("^{");
            ++superDepth_;
            writeChecked(ex, firstX(n, 1, x));
            --superDepth_;
            emit("}");
        }
    }

    // Writes the operator with what stands below and above it. The display group closes right
    // after the limits and so does not reach the operand.
    void writeBigOperator(const TypesetNode* n, int x) {
        bool opened = openDisplayStyle();
        switch (n->type) {
        case T_INTEGRAL: emit("\\int "); break;
        case T_SUMBOX: emit("\\sum "); break;
        case T_PRODBOX: emit("\\prod "); break;
        default: emit("\\lim "); break;
        }
        if (n->type == T_LIMIT) {
            // Everything under a limit goes into one subscript, with the children of the two
            // arrays taken alternately: first 0, second 1, first 1, second 2.
            emit("_{");
            if (first(n, 0)) writeNode(first(n, 0), firstX(n, 0, x));
            if (second(n, 1)) writeNode(second(n, 1), secondX(n, 1, x));
            if (first(n, 1)) writeNode(first(n, 1), firstX(n, 1, x));
            if (second(n, 2)) writeNode(second(n, 2), secondX(n, 2, x));
            emit("}");
        } else {
            if (first(n, 0)) {
                emit("_{");
                writeNode(first(n, 0), firstX(n, 0, x));
                emit("}");
            }
            if (first(n, 1)) {
                emit("^{");
                writeNode(first(n, 1), firstX(n, 1, x));
                emit("}");
            }
        }
        if (opened) emit("} ");
    }

    static bool is_integer(const TypesetNode* n) {
        return n && (n->type == DAG_INTPOS || n->type == DAG_INTNEG);
    }

    void writeMatrix(const TypesetNode* n, int x) {
        bool saved = displayStyle_;
        const TypesetNode* open = second(n, 0);
        const TypesetNode* close = second(n, 1);
        // These brackets are written directly and not through writeDelimiter, so they do not enter
        // brackets_ and need no pairing.
        if (n->secondCount == 2 && open && open->type == G_SLBRACK) emit(" \\left[ ");
        emit("\n{\\begin{array}");
        const TypesetNode* row0 = first(n, 0);
        // A first row with second-array children is treated as a list: its rows are written whole
        // into a single centred column.
        bool listRows = row0 && row0->secondCount > 0;
        if (listRows || !row0) {
            emit("{c}\n");
        } else {
            std::string spec = "{";
            for (int j = 0; j < row0->firstCount; ++j) {
                bool integers = true;
                // A column is right-aligned if it holds an integer in each row, otherwise centred:
                // rows (1, x) and (-2, 3) give {rc}. A missing row or entry counts as no integer.
                // The number of columns comes from the first row.
                for (int i = 0; i < n->firstCount && integers; ++i) {
                    const TypesetNode* row = first(n, i);
                    integers = row && is_integer(first(row, j));
                }
                spec += integers ? 'r' : 'c';
            }
            spec += "}\n";
            emit(spec);
        }
        for (int i = 0; i < n->firstCount; ++i) {
            const TypesetNode* row = first(n, i);
            if (!row) continue;
            int rx = firstX(n, i, x);
            // Cleared per row, so that after the row the flag tells whether a display-style
            // fraction or operator was opened in it; such a row gets 2ex of extra space below.
            displayStyle_ = false;
            if (listRows) {
                writeNode(row, rx);
            } else {
                for (int j = 0; j < row->firstCount; ++j) {
                    if (j > 0) emit(" & ");
                    if (first(row, j)) writeNode(first(row, j), firstX(row, j, rx));
                }
            }
            if (i < n->firstCount - 1) {
                emit(" \\\\");
                if (displayStyle_) emit(" [2ex]");
                emit("\n");
            }
        }
        emit("\n\\end{array}}\n");
        if (n->secondCount == 2 && close && close->type == G_SRBRACK) emit(" \\right] ");
        // Restoring the flag also keeps an inner matrix from marking the row of an outer one as
        // tall.
        displayStyle_ = saved;
    }

    // ---- text ---------------------------------------------------------------------------------------

    // The opening of a text leaf's wrapper, or null.  `clipped`: the form of a cut leaf, which
    // also wraps single italic letters and other non-roman names in a plain group.
    const char* wrapperOf(const TypesetNode* n, bool clipped) const {
        int font = node_style(n);
        std::size_t len = n->text ? std::strlen(n->text) : 0;
        if (n->type == DAG_STRING) return "\\mbox{";
        bool named = n->type == DAG_NAME || n->type == TS_TEXT_LEAF;
        if (clipped && !named) return nullptr;
        if (font == STYLE_ITALIC && len > 1) return "\\mathit{";
        if (font == STYLE_ROMAN) return "\\mathrm{";
        return clipped ? "{" : nullptr;
    }

    static bool wrapped_text_type(int t) {
        return t == DAG_NAME || t == DAG_STRING || t == DAG_LOCAL || t == DAG_PARAM || t == DAG_LEXICAL ||
               t == TS_TEXT_LEAF;
    }

    void writeTextLeaf(const TypesetNode* n) {
        const char* text = n->text ? n->text : "";
        if (!wrapped_text_type(n->type)) {
            emit(text);   // numbers and made-up texts are written as they are
            return;
        }
        const char* wrapper = wrapperOf(n, false);
        openWrapper(n, wrapper);
        writeStyledText(n, text, std::strlen(text));
        closeWrapper(wrapper);
    }

    void openWrapper(const TypesetNode* n, const char* wrapper) {
        if (!wrapper) return;
        emit(wrapper);
        // Set after the wrapper has been written, so a line break in front of \mbox{ is still an
        // ordinary one without "%".
        if (n->type == DAG_STRING) textMode_ = true;
    }
    void closeWrapper(const char* wrapper) {
        if (!wrapper) return;
        // The brace goes out while textMode_ is still on: a line break just before it is inside
        // the \mbox and needs its "%".
        emit("}");
        textMode_ = false;
    }

    void writeStyledText(const TypesetNode* n, const char* text, std::size_t len) {
        if (node_style(n) != STYLE_SYMBOL) {
            writeText(text, len);
            return;
        }
        for (std::size_t i = 0; i < len; ++i) {
            const char* cmd = symbol_letter(static_cast<unsigned char>(text[i]));
            if (cmd) {
                emit(cmd);
                // The blank ends the command name, so that a letter after it is not read as part
                // of it; in math mode it does not show.
                emit(" ");
            } else {
                writeText(text + i, 1);
            }
        }
    }

    // Escapes and writes text; plain characters are collected and written in runs.
    void writeText(const char* text, std::size_t len) {
        std::string run;
        auto flush = [&] {
            emit(run);
            run.clear();
        };
        for (std::size_t i = 0; i < len; ++i) {
            char c = text[i];
            const char* special = nullptr;
            char escaped[3] = {'\\', c, '\0'};
            switch (c) {
            // Math mode ignores plain blanks and text mode merges several into one, so both get a
            // form that keeps each blank.
            case ' ': special = textMode_ ? "~" : "\\ "; break;
            case '\'': special = textMode_ ? "'" : "^{\\prime }"; break;
            case '\\': special = textMode_ ? "$\\backslash$" : "\\backslash "; break;
            case '^': special = "\\symbol{94}"; break;
            case '~': special = "\\symbol{126}"; break;
            // A quotation mark is taken as closing at the end of the text and as opening
            // elsewhere, so "ab" in quotes becomes ``ab''.
            case '"': special = i + 1 == len ? "''" : "``"; break;
            case '#': case '$': case '%': case '&': case '_': case '{': case '}':
                special = escaped;
                break;
            default:
                run.push_back(c);
                if (run.size() == kPlainRun) flush();
                continue;
            }
            // Collected plain characters must go out before the escape, or the order of the text
            // would change.
            flush();
            emit(special);
        }
        flush();
    }

    void writeTextClipped(const TypesetNode* n, int x) {
        if (x >= left_ && x + n->width <= right_) {
            writeTextLeaf(n);
            return;
        }
        const char* text = n->text ? n->text : "";
        std::size_t len = std::strlen(text);
        const char* wrapper = wrapperOf(n, true);
        openWrapper(n, wrapper);
        int font = node_style(n), level = node_level(n);
        std::size_t start = 0, count = 0;
        int xx = x;
        // Skips characters that end at or before left_. One that crosses the left limit belongs to
        // this line.
        while (start < len) {
            int w = ctx_->device->charWidth(ctx_, static_cast<unsigned char>(text[start]), font, level);
            if (xx + w > left_) break;
            xx += w;
            ++start;
        }
        // Takes characters that end at or before right_. With 600 per character from x 0 and a
        // limit of 2000, three fit, as the fourth would end at 2400; a next line starting at 2000
        // skips the same three and begins with the fourth, so no character is lost or doubled.
        while (start + count < len) {
            int w = ctx_->device->charWidth(ctx_, static_cast<unsigned char>(text[start + count]), font, level);
            if (xx + w > right_) break;
            xx += w;
            ++count;
        }
        writeStyledText(n, text + start, count);
        // A backslash shows the reader that the text goes on in the next line. It is not covered
        // by the width measured above.
        if (start + count < len) emit(textMode_ ? "$\\backslash$" : "\\backslash ");
        closeWrapper(wrapper);
    }

    // ---- glyphs and delimiters ------------------------------------------------------------------------

    void writeGlyph(const TypesetNode* n) {
        int code = n->type;
        static const char* const kFixed[] = {
            " + ", " - ", "(", ")", "=", "\\neq ", " < ", "\\leq ",                      // 129-136
            "\\ \\textbf{and}\\ ", "\\ \\textbf{not}\\ ", "\\ \\textbf{or}\\ ",          // 137-139
            ", ", " .. ", " := ", "\\ldots ", "/", "\\{", "\\}", "[", "]",               // 140-148
            " - ", ";", "\\rightarrow ", "\\langle ", "\\rangle ", "\\hbox{'}", ".",     // 149-155
            "\\hbox{::}", "\\partial ",                                                  // 156-157
        };
        // The table is indexed by code minus 129, so its entries must stay in code order without
        // gaps.
        if (code >= 129 && code <= 157) {
            emit(kFixed[code - 129]);
        } else if ((code >= 158 && code <= 176) || (code >= 180 && code <= 182)) {
            emit("\\textbf{");
            emit(glyph_text(code)->text);
            emit("} ");
        } else if (code == G_CARET || code == G_HIDDEN_CARET) {
            emit("**");
        } else if (code == G_HASH) {
            emit("\\#");
        } else if (code == G_TIMES) {
            emit(" \\times ");
        } else if ((code >= G_SLPAREN && code <= G_SRBRACK) || code == TS_SLASH || code == G_LEFT_BAR || code == G_RIGHT_BAR) {
            writeDelimiter(n);
        } else if (code == TS_TEXT_LEAF) {
            writeTextLeaf(n);
        } else if (code == G_EVAL_BAR) {
            // Ends in the middle of a TeX construct: \lower still needs a box, which the T_EVALBAR
            // case writes next. The size is reduced from hundredths to whole points.
            emitf("\\vrule \\lower %dpt ", n->size / 100);
        } else {
            emit(" ? ");
        }
    }

    void writeDelimiter(const TypesetNode* n) {
        bool paired = false;
        if (dry_)
            brackets_.push_back(n);
        else if (bracketIndex_ < paired_.size())
            paired = paired_[bracketIndex_];
        // Counts in both passes, which keeps the index in step with the order recorded in
        // brackets_.
        ++bracketIndex_;
        const char* text = nullptr;
        switch (n->type) {
        case G_SLPAREN: text = " \\left( "; break;
        case G_SLBRACE: text = " \\left\\{ "; break;
        case G_SLBRACK: text = " \\left[ "; break;
        case TS_SLASH: text = " \\left/ "; break;
        case G_LEFT_BAR: text = " \\left| "; break;
        case G_SRPAREN: text = " \\right) "; break;
        case G_SRBRACE: text = " \\right\\} "; break;
        case G_SRBRACK: text = " \\right] "; break;
        default: text = " \\right| "; break;
        }
        std::string strut;
        // The strut gives a lone delimiter something to stretch around. Its total is half the node
        // height, measured in widths of "M" and split evenly above and below: height 2400 with an
        // "M" of 1000 gives s = 1.2 and 0.60em each way. A zero "M" width gives an empty strut and
        // avoids the division.
        if (!paired) {
            int level = node_level(n);
            int m = ctx_->device->charWidth(ctx_, 'M', STYLE_ROMAN, level);
            float s = m > 0 ? float(n->height) * 0.5f / float(m) : 0.0f;
            char buf[80];
            std::snprintf(buf, sizeof buf, "{\\vrule height%.2fem width0em depth%.2fem}", double(s / 2),
                          double(s / 2));
            strut = buf;
        }
        if (is_left_delimiter(n->type)) {
            emit(text);
            // TeX demands that \left and \right balance within a formula or array cell, so a lone
            // bracket is completed on the spot by the null delimiter; the negative space takes
            // back some of the room this adds.
            if (!paired) {
                emit(strut);
                emit(" \\right. \\! ");
            }
            emit(" \\! ");
        } else {
            emit(" \\! ");
            if (!paired) {
                emit("\\! \\left. ");
                emit(strut);
            }
            emit(text);
        }
    }

public:
    // Lays out, breaks lines, then writes. The result is 0 on success, 1 without a callback, 3
    // without a context, 6 when the callback stopped the output, and otherwise the context's error
    // code, or 5 if none was set. Output already delivered before a stop is not taken back.
    static int run(const DagWord* dag, const LayoutOptions* options, bool inlineForm,
                   LatexCharCallback callback, void* user) {
        if (!callback) return 1;
        TypesetContext* ctx = typeset_context_new(&LatexDevice);
        if (!ctx) return 3;
        int rc = typeset_run(ctx, dag, options);
        if (rc == 0 && ctx->lines) rc = typeset_break_lines(ctx);
        if (rc != 0 || !ctx->lines) {
            int code = ctx->errorCode ? ctx->errorCode : 5;
            typeset_context_free(ctx);
            return code;
        }
        LatexWriter w(callback, user, ctx, inlineForm);
        ctx->deviceData = &w;
        int result = 0;
        try {
            if (inlineForm)
                w.writeInline();
            else
                w.writeDisplay();
        } catch (const LatexStop&) {
            result = 6;
        }
        // The writer is a local object, so the context must not keep a pointer to it while it is
        // being freed.
        ctx->deviceData = nullptr;
        typeset_context_free(ctx);
        return result;
    }
};

}  // namespace

int latex_write_expression(const DagWord* dag, const LayoutOptions* options, bool inlineForm,
                           LatexCharCallback callback, void* user) {
    return LatexWriter::run(dag, options, inlineForm, callback, user);
}

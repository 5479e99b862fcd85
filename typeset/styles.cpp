// Identifier styles: how a name is shown (font style and text), filled once from built-in lines,
// and the folder of the AFM font-metric files.
//
// Line format: name[,fn|,function|,var|,variable] <style word> <text>; the style word is compared
// in lower case by its first letters (sym, var, ital, num, norm, bold); in the text "\\" is one
// backslash and "\ooo" (up to three octal digits) a character code; an empty text shows the name.

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "typeset_layout.h"
#include "util/build_tree.h"

namespace {

// Both the length of the chain array and the modulus of every index into it; find_entry and
// add_entry must reduce the hash in the same way.
constexpr int kBuckets = 229;

// One name with two independent sides, for its use as a function and as a variable. A style of -1
// means that side was never set, and a lookup for it fails even though the entry exists. A cleared
// text flag means the name itself is shown.
struct StyleEntry {
    std::string name;
    unsigned hash = 0;
    bool hasFnText = false, hasVarText = false;
    std::string fnText, varText;
    int fnStyle = -1, varStyle = -1;
    StyleEntry* next = nullptr;
};

StyleEntry* g_buckets[kBuckets] = {};
bool g_builtinLoaded = false;
// The AFM folder, at most 511 bytes: the build tree's until start-up names the installation's.
std::string& afm_folder() {
    // 507 bytes of the build path plus the four of "/afm" give the 511-byte limit. The string is
    // built on the first call, so it needs no start-up order.
    static std::string folder = std::string(util_build_data()).substr(0, 507) + "/afm";
    return folder;
}

// Doubles the running value and XORs in the next byte, wrapping as unsigned. For "ab": 97, then 98
// ^ 194 = 160, so chain 160 % 229 = 160. Different names can collide, hence the full name
// comparison in find_entry.
unsigned style_hash(const char* name) {
    unsigned h = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) h = *p ^ (h * 2u);
    return h;
}

// Compares the stored full hash first, so strings are compared only for likely matches on the
// chain. Returns null for an unknown name.
StyleEntry* find_entry(const char* name) {
    unsigned h = style_hash(name);
    for (StyleEntry* e = g_buckets[h % kBuckets]; e; e = e->next)
        if (e->hash == h && e->name == name) return e;
    return nullptr;
}

// Appends without looking for a duplicate, so the caller must have tried find_entry first. A
// second entry for the same name would sit behind the first and never be found.
StyleEntry* add_entry(const char* name) {
    auto* e = new StyleEntry;
    e->name = name;
    e->hash = style_hash(name);
    StyleEntry** link = &g_buckets[e->hash % kBuckets];
    while (*link) link = &(*link)->next;
    *link = e;
    return e;
}

const char* const kGreek =
    "# Greek letters in the Symbol font\n"
    "alpha sym a\nbeta sym b\nchi sym c\ndelta sym d\nepsilon sym e\nphi sym f\ngamma sym g\n"
    "eta sym h\niota sym i\nkappa sym k\nlambda sym l\nmu sym m\nnu sym n\nomicron sym o\n"
    "pi sym p\ntheta sym q\nrho sym r\nsigma sym s\ntau sym t\nupsilon sym u\nomega sym w\n"
    "xi sym x\npsi sym y\nzeta sym z\n"
    "Alpha sym A\nBeta sym B\nDelta sym D\nEpsilon sym E\nPhi sym F\nGamma sym G\nEta sym H\n"
    "Iota sym I\nKappa sym K\nLambda sym L\nMu sym M\nNu sym N\nOmicron sym O\nTheta sym Q\n"
    "Rho sym R\nSigma sym S\nTau sym T\nUpsilon sym U\nOmega sym W\nXi sym X\nPsi sym Y\n"
    "Pi sym p\nCHI sym C\nPI sym P\nZeta sym z\nZETA sym Z\naleph sym \\300\ninfinity sym \\245\n";

const char* const kFunctions =
    "# Functions shown upright\n"
    "abs num\nAi num\nbernoulli num\nBesselI num\nBesselJ num\nBesselK num\nBesselY num\nBi num\n"
    "binomial num\nCi num\nChi num\nD num\ndilog num\nEi num\nerf num\nerfc num\neuler num\n"
    "exp num\nfactorial num\nFresnelC num\nFresnelf num\nFresnelg num\nFresnelS num\n"
    "harmonic num\nLegendreF num\nLegendreE num\nLegendrePi num\nLegendreKc num\n"
    "LegendreEc num\nLegendrePic num\nLegendreKc1 num\nLegendrePic1 num\nln num\nlnGAMMA num\n"
    "log num\nlog10 num\nMeijerG num\nO num\nRootOf num\nsignum num\nShi num\nSi num\nsqrt num\n"
    "W num\nsin num\ncos num\ntan num\nsec num\ncsc num\ncot num\nsinh num\ncosh num\ntanh num\n"
    "sech num\ncsch num\ncoth num\narcsin num\narccos num\narctan num\narcsec num\narccsc num\n"
    "arccot num\narcsinh num\narccosh num\narctanh num\narcsech num\narccsch num\narccoth num\n"
    "arctan num\n";

const char* const kSymbolFunctions =
    "# Functions with a symbol\n"
    "GAMMA sym G\nPsi sym Y\nIm sym \\301\nRe sym \\302\n";

const char* const kUnknown = "# The unknown\nUNKNOWN bold ?\n";

// Matches prefixes, so "symbol" and "Italic" are accepted, while "sy" is too short to match.
// Returns -1 for an unknown word, which makes the whole line an error.
int style_word(const std::string& w) {
    std::string s;
    for (char c : w) s.push_back(char(std::tolower(static_cast<unsigned char>(c))));
    auto starts = [&](const char* p) { return s.compare(0, std::strlen(p), p) == 0; };
    if (starts("sym")) return STYLE_SYMBOL;
    if (starts("var") || starts("ital")) return STYLE_ITALIC;
    if (starts("num") || starts("norm")) return STYLE_ROMAN;
    if (starts("bold")) return STYLE_BOLD;
    return -1;
}

// Decodes in one pass: \300 gives 3*64 = 192 as one byte. A backslash followed by neither a
// backslash nor an octal digit is dropped, and the character after it is kept.
std::string unescape(const std::string& t) {
    std::string out;
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '\\') {
            out.push_back(t[i]);
            continue;
        }
        if (i + 1 < t.size() && t[i + 1] == '\\') {
            out.push_back('\\');
            ++i;
            continue;
        }
        int v = 0, n = 0;
        while (n < 3 && i + 1 < t.size() && t[i + 1] >= '0' && t[i + 1] <= '7') {
            v = v * 8 + (t[i + 1] - '0');
            ++i;
            ++n;
        }
        // Three digits can exceed a byte (\777 is 511); the cast then keeps the low bits.
        if (n > 0) out.push_back(char(v));
    }
    return out;
}

// Goes on after a bad line, so one error does not lose the remaining lines; the result is 1 if
// anything failed. A last line without its newline is not parsed.
int parse_block(const char* block) {
    int err = 0;
    const char* p = block;
    while (*p) {
        const char* nl = std::strchr(p, '\n');
        if (!nl) return 1;   // a block must end with a newline
        std::string line(p, std::size_t(nl - p));
        if (style_line_parse(line.c_str()) != 0) err = 1;
        p = nl + 1;
    }
    return err;
}

}  // namespace

// Returns 0 for a stored, blank or comment line and -1 for a malformed one. All checks come before
// the table is touched, so a rejected line changes nothing.
int style_line_parse(const char* line) {
    const char* p = line;
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p || *p == '#') return 0;
    const char* nameEnd = p;
    while (*nameEnd && *nameEnd != ' ' && *nameEnd != '\t' && *nameEnd != ',') ++nameEnd;
    std::string name(p, std::size_t(nameEnd - p));
    // A bit mask: without a qualifier both bits stay set and one line fills both sides.
    int sides = 3;   // 1 function, 2 variable
    const char* q = nameEnd;
    // The qualifier must follow the comma directly; a space there gives an empty qualifier and an
    // error.
    if (*q == ',') {
        const char* qe = ++q;
        while (*qe && *qe != ' ' && *qe != '\t') ++qe;
        std::string qual(q, std::size_t(qe - q));
        if (qual == "fn" || qual == "function") sides = 1;
        else if (qual == "var" || qual == "variable") sides = 2;
        else return -1;
        q = qe;
    }
    while (*q == ' ' || *q == '\t') ++q;
    const char* we = q;
    while (*we && *we != ' ' && *we != '\t') ++we;
    if (we == q) return -1;
    int style = style_word(std::string(q, std::size_t(we - q)));
    if (style < 0) return -1;
    const char* t = we;
    while (*t == ' ' || *t == '\t') ++t;
    // Trailing white space goes before the escapes are decoded, so a final space written as \040
    // survives.
    std::string text(t);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    text = unescape(text);
    // A repeated name updates its existing entry, so the last line wins. A line with a qualifier
    // leaves the other side as it was.
    StyleEntry* e = find_entry(name.c_str());
    if (!e) e = add_entry(name.c_str());
    if (sides & 1) {
        e->fnStyle = style;
        e->hasFnText = !text.empty();
        e->fnText = text;
    }
    if (sides & 2) {
        e->varStyle = style;
        e->hasVarText = !text.empty();
        e->varText = text;
    }
    return 0;
}

int IdentifierStyleTable::loadBuiltin() {
    int err = 0;
    if (!g_builtinLoaded) {
        g_builtinLoaded = true;
        for (const char* block : {kGreek, kFunctions, kSymbolFunctions, kUnknown}) err |= parse_block(block);
    }
    char line[64];
    // The name is passed as an argument because its percent sign would be read as a conversion
    // inside the format.
    std::snprintf(line, sizeof line, "%s BOLD ?", "%??");
    err |= style_line_parse(line) != 0;
    std::snprintf(line, sizeof line, "%s NORM ?", "%?");
    err |= style_line_parse(line) != 0;
    return err;
}

// Texts returned by identifier_style_lookup for table entries point into these strings and dangle
// after this call. Clearing the flag lets loadBuiltin fill the table again.
void IdentifierStyleTable::free() {
    for (auto& head : g_buckets) {
        while (head) {
            StyleEntry* next = head->next;
            delete head;
            head = next;
        }
    }
    g_builtinLoaded = false;
}

int identifier_style_lookup(TypesetContext* ctx, const char* name, int which, const char** text,
                            int* style) {
    // Handled before the device check, so both names also work on a character-cell device. Index
    // 14 is the character after "INTERFACE_PLOT": '3' or the terminator.
    if (std::strcmp(name, "INTERFACE_PLOT3D") == 0 || std::strcmp(name, "INTERFACE_PLOT") == 0) {
        *text = name[14] == '3' ? "PLOT3D" : "PLOT";
        *style = STYLE_ROMAN;
        return 0;
    }
    std::size_t len = std::strlen(name);
    // A character-cell device and names over 64 bytes get no style; the caller sees the same -1 as
    // for an unknown name.
    if (len > 64 || (ctx && ctx->device && ctx->device->kind == TYPESET_CHARACTER_CELL)) return -1;
    // Picks the function side for which == 1 and the variable side for any other value. The
    // pointer it stores belongs to the entry.
    auto side = [&](const StyleEntry* e, const char** t, int* s) -> int {
        int st = which == 1 ? e->fnStyle : e->varStyle;
        if (st < 0) return -1;
        bool has = which == 1 ? e->hasFnText : e->hasVarText;
        *t = has ? (which == 1 ? e->fnText.c_str() : e->varText.c_str()) : e->name.c_str();
        *s = st;
        return 0;
    };
    // The whole name goes first, so "log10" finds its own entry and is not split into "log" and
    // "10". An entry whose requested side is unset ends the search here.
    if (const StyleEntry* e = find_entry(name)) return side(e, text, style);
    // Decomposed form: [_] base [digits] [~]
    std::string s(name);
    // "_alpha12~" splits into "_", "alpha", "12" and "~"; with the built-in text "a" it becomes
    // "_a12~", all in the symbol style.
    bool under = !s.empty() && s[0] == '_';
    if (under) s.erase(0, 1);
    bool tilde = !s.empty() && s.back() == '~';
    if (tilde) s.pop_back();
    std::size_t d = s.size();
    while (d > 0 && std::isdigit(static_cast<unsigned char>(s[d - 1]))) --d;
    std::string digits = s.substr(d);
    s.resize(d);
    // Nothing but marks and digits, such as "_12", has no base to look up.
    if (s.empty()) return -1;
    const StyleEntry* e = find_entry(s.c_str());
    if (!e) return -1;
    const char* baseText = nullptr;
    if (side(e, &baseText, style) != 0) return -1;
    std::string out = (under ? "_" : "") + std::string(baseText) + digits + (tilde ? "~" : "");
    // Without a context only whole-name matches can succeed. The style has already been written
    // here, so a caller must not use it after -1.
    if (!ctx) return -1;   // the composed text lives in a run's node arena
    *text = typeset_arena_text(ctx, out.data(), out.size());
    return 0;
}

void set_afm_directory(const char* path) {
    // A null path gives an empty folder, and a longer path is cut to 511 bytes. Pointers obtained
    // earlier from afm_directory must not be used afterwards.
    afm_folder().assign(path ? path : "", 0, 511);
}

const char* afm_directory() { return afm_folder().c_str(); }

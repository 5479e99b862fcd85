// Word parser, word scanner, page words and query normalisation (see hwords.h).

#include "help/hwords.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "tovu/storage.h"
#include "util/KString.h"

// Breaks help text into folded, lower-case words and reads help queries. The parser folds bytes,
// drops stop words, strips at most one suffix and hands each remaining word to a callback; the
// word scanner supplies a callback that counts words and lists them in order of first appearance.
// hdb_page_words feeds the scanner a page's quoted strings. A scanner is created, fed and then
// finished, which frees it but leaves the list in the caller's area. help_query_normalise and
// wordAtCursor work apart from the parser, on a typed query and on the text around a cursor.
const char* const wparse_default_stop_words[] = {
    "the", "then", "that", "there", "this", "than", "who", "what", "where", "when", "which",
    "should", "could", "would", "are", "been", "being", "has", "was", "and", "or", "not", "see",
    "call", "one", "two", "three", "for", "from", "is", "be", "as", "to", "if", "so", "of", "or",
    "in", "an", "it", "its", "by", "on", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k",
    "l", "m", "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", nullptr};

// Each row gives an ending and the text put in its place; null and an empty text both just remove
// it. The null row ends the list.
const WParseSuffix wparse_default_suffixes[] = {
    {"s", nullptr},      {"y", nullptr},      {"e", nullptr},      {"ed", nullptr},
    {"er", nullptr},     {"es", nullptr},     {"ly", nullptr},     {"ion", nullptr},
    {"ing", nullptr},    {"ent", nullptr},    {"ive", nullptr},    {"ies", nullptr},
    {"ized", nullptr},   {"ised", nullptr},   {"ions", nullptr},   {"ives", nullptr},
    {"ived", nullptr},   {"ings", nullptr},   {"izer", nullptr},   {"iser", nullptr},
    {"ization", nullptr}, {"nning", "n"},     {"lling", "l"},      {"tting", "t"},
    {"mming", "m"},      {"gging", "g"},      {"ssing", ""},       {"nnings", "n"},
    {"llings", "l"},     {"ttings", "t"},     {"mmings", "m"},     {"ggings", "g"},
    {"ssings", ""},      {"nn", "n"},         {"ll", "l"},         {"tt", "t"},
    {nullptr, nullptr}};

namespace {

// The text that stands for a byte in a word, or null for a separator.
const char* foldOf(unsigned char c) {
    // Entries that are never filled stay null, and that is what makes digits, spaces, underscores
    // and punctuation separators.
    static const char* table[256];
    static bool ready = false;
    static char single[256][2];
    if (!ready) {
        for (int i = 0; i < 256; ++i) {
            single[i][0] = char(i);
            single[i][1] = 0;
        }
        for (int c2 = 'a'; c2 <= 'z'; ++c2) {
            table[c2] = single[c2];
            table[c2 - 'a' + 'A'] = single[c2];
        }
        auto range = [](int from, int to, const char* s) {
            for (int i = from; i <= to; ++i) table[i] = s;
        };
        // The codes are Latin-1, where the two cases of a letter lie 32 apart. Accents are dropped
        // and some letters become two, so byte 223 adds "ss". The signs at 215 and 247 are left
        // out and so separate words.
        range(192, 197, "a");
        range(224, 229, "a");
        range(198, 198, "ae");
        range(230, 230, "ae");
        range(199, 199, "c");
        range(231, 231, "c");
        range(200, 203, "e");
        range(232, 235, "e");
        range(204, 207, "i");
        range(236, 239, "i");
        // This letter has no plain equivalent here, so both cases share the lower-case byte
        // itself; 222 and 254 below are treated the same way.
        range(208, 208, single[240]);
        range(240, 240, single[240]);
        range(209, 209, "n");
        range(241, 241, "n");
        range(210, 214, "o");
        range(216, 216, "o");
        range(242, 246, "o");
        range(248, 248, "o");
        range(217, 220, "u");
        range(249, 252, "u");
        range(221, 221, "y");
        range(253, 253, "y");
        range(255, 255, "y");
        range(222, 222, single[254]);
        range(254, 254, single[254]);
        range(223, 223, "ss");
        ready = true;
    }
    return table[c];
}

}  // namespace

namespace {

// Looked up by string_view, so that a word's tail is looked up without a copy.
struct ViewHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The stop words and suffix texts are copied, but the replacements are kept as bare pointers, so a
// caller's replacement strings must outlive the tables.
struct WParseTables {
    std::unordered_set<std::string, ViewHash, std::equal_to<>> stopWords;               // "stopwords"
    std::unordered_map<std::string, const char*, ViewHash, std::equal_to<>> suffixes;   // "suffixes"; null = remove
    // Every word of a page meets both tables, so the common answers are found without
    // hashing: a word longer than every stop word is none, and a tail length with few
    // suffixes is compared against them directly (the first one given wins, as in the map).
    static constexpr std::size_t kMaxTail = 5;      // tails longer than this are never tried
    static constexpr std::size_t kDirectMax = 12;   // more suffixes of one length: the map
    std::size_t longestStop = 0;
    std::vector<std::pair<std::string, const char*>> byLength[kMaxTail + 1];
    bool direct[kMaxTail + 1] = {};

    WParseTables(const char* const* stop, const WParseSuffix* suffix) {
        for (; *stop; ++stop) {
            stopWords.insert(*stop);
            // In the default list the longest stop word is "should", so a word of seven or more
            // letters is passed by isStop without hashing.
            longestStop = std::max(longestStop, std::strlen(*stop));
        }
        for (; suffix->suffix; ++suffix) {
            suffixes.emplace(suffix->suffix, suffix->replacement);
            const std::size_t k = std::strlen(suffix->suffix);
            if (k <= kMaxTail) byLength[k].emplace_back(suffix->suffix, suffix->replacement);
        }
        // In the default list the fullest tried length is four, with eight suffixes, so all
        // lengths are compared directly and the map is left for larger lists.
        for (std::size_t k = 0; k <= kMaxTail; ++k) direct[k] = byLength[k].size() <= kDirectMax;
    }

    bool isStop(std::string_view w) const { return w.size() <= longestStop && stopWords.count(w) != 0; }

    // The suffix entry for a tail of length k (1..kMaxTail): found, and its replacement.
    bool suffixOf(std::string_view tail, const char** replacement) const {
        // The length indexes arrays of kMaxTail + 1 entries unchecked, so a longer tail must not
        // be passed in. In the direct case it also guarantees that both texts have k bytes to
        // compare.
        const std::size_t k = tail.size();
        if (direct[k]) {
            for (const auto& [text, repl] : byLength[k])
                if (std::memcmp(text.data(), tail.data(), k) == 0) {
                    *replacement = repl;
                    return true;
                }
            return false;
        }
        auto it = suffixes.find(tail);
        if (it == suffixes.end()) return false;
        *replacement = it->second;
        return true;
    }
};

// The default tables, built once: every page of a help database build makes a parser.
const WParseTables& defaultTables() {
    static const WParseTables tables(wparse_default_stop_words, wparse_default_suffixes);
    return tables;
}

}  // namespace

struct WParse {
    std::unique_ptr<WParseTables> own;   // null: the default tables
    const WParseTables* tables = nullptr;
    WParseCallback callback = nullptr;
    void* user = nullptr;

    // Tries the longest tail first and stops after one change. "programming" has 11 letters, so
    // "mming" becomes "m" and gives "program". "running" has 7, too few for the longer tails, so
    // it only loses "ing" and gives "runn".
    void strip(std::string& word) const {
        // These limits leave at least four letters before a tail of one to three, and six before a
        // tail of four or five. They also keep n - k from wrapping on short words.
        static const std::size_t minLength[6] = {0, 5, 6, 7, 10, 11};   // n >= this for length k
        const std::size_t n = word.size();
        for (std::size_t k = WParseTables::kMaxTail; k >= 1; --k) {
            if (n < minLength[k]) continue;
            const char* replacement = nullptr;
            if (!tables->suffixOf(std::string_view(word).substr(n - k), &replacement)) continue;
            word.erase(n - k);
            if (replacement) word += replacement;
            return;
        }
    }

    // Stop words are tested before stripping only, so "beings" becomes "being" and is still
    // reported, although "being" is a stop word.
    void word(std::string& w) const {
        if (w.empty() || tables->isStop(w)) return;
        strip(w);
        // The pointer is into the reused word buffer and holds only during the call, so the
        // callback has to copy the text it keeps.
        callback(user, w.c_str());
    }

    std::string w;   // the word being built, kept between calls so that its memory is reused

    // The end of the input also ends a word, and nothing carries over: a word split across two
    // calls is reported as two words.
    void bytes(const char* text, std::size_t length) {
        std::size_t i = 0;
        while (i < length) {
            while (i < length && !foldOf(static_cast<unsigned char>(text[i]))) ++i;
            w.clear();
            while (i < length) {
                const char* f = foldOf(static_cast<unsigned char>(text[i]));
                if (!f) break;
                // Letters beyond the limit are dropped but still consumed, so the rest of an
                // overlong word does not come out as a second word.
                for (; *f && w.size() < WPARSE_MAX_WORD; ++f) w += *f;
                ++i;
            }
            word(w);
        }
    }
};

// A null list means the default one. Only when both are null are the shared tables used; otherwise
// the parser builds and owns its own.
WParse* wparse_create(const char* const* stopWords, const WParseSuffix* suffixes,
                      WParseCallback callback, void* user) {
    auto* p = new WParse;
    p->callback = callback;
    p->user = user;
    if (!stopWords && !suffixes) {
        p->tables = &defaultTables();
    } else {
        p->own = std::make_unique<WParseTables>(stopWords ? stopWords : wparse_default_stop_words,
                                                suffixes ? suffixes : wparse_default_suffixes);
        p->tables = p->own.get();
    }
    return p;
}

void wparse_delete(WParse* parser) { delete parser; }

void wparse_text(WParse* parser, const char* text) {
    if (text) parser->bytes(text, std::strlen(text));
}

void wparse_bytes(WParse* parser, const char* text, std::size_t length) {
    if (text) parser->bytes(text, length);
}

struct WordScanner {
    StorageArea* area = nullptr;
    WParse* parser = nullptr;
    HWord* head = nullptr;
    HWord* tail = nullptr;
    // "wordscanner": the records by word, open addressing with linear probing over a power of
    // two of slots, at most half full.  A scanner lives for one page or one query, so a table
    // that starts large enough for a page's words and hashes with a few operations per byte
    // costs far less than a node-based map growing from one bucket.
    std::vector<HWord*> slots = std::vector<HWord*>(kFirstSlots, nullptr);
    std::size_t used = 0;
    static constexpr std::size_t kFirstSlots = 1024;

    static std::size_t hashOf(const char* word, std::size_t len) {
        std::uint64_t h = 14695981039346656037ull;   // FNV-1a
        for (std::size_t i = 0; i < len; ++i) h = (h ^ static_cast<unsigned char>(word[i])) * 1099511628211ull;
        return std::size_t(h ^ (h >> 29));
    }

    // The slot holding `word`, or the empty slot where it belongs.
    HWord** slotOf(const char* word, std::size_t len) {
        // The mask replaces a remainder only because the slot count is a power of two, 1024 at
        // first and then doubled. The probe ends because at least half the slots are empty.
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = hashOf(word, len) & mask;; i = (i + 1) & mask) {
            HWord* r = slots[i];
            // The first len characters must match and the stored word must end there, so "map"
            // does not match a stored "maple".
            if (!r || (std::strncmp(r->word, word, len) == 0 && r->word[len] == 0)) return &slots[i];
        }
    }

    // After the swap, old holds the filled slots, and each record is placed again under the new
    // mask. The records themselves do not move, so the list links stay valid.
    void grow() {
        std::vector<HWord*> old(slots.size() * 2, nullptr);
        old.swap(slots);
        for (HWord* r : old)
            if (r) *slotOf(r->word, std::strlen(r->word)) = r;
    }

    static void add(void* user, const char* word) {
        auto* s = static_cast<WordScanner*>(user);
        const std::size_t len = std::strlen(word);
        HWord** slot = s->slotOf(word, len);
        if (*slot) {
            ++(*slot)->count;
            return;
        }
        auto* rec = reinterpret_cast<HWord*>(
            dag_alloc(s->area, (sizeof(HWord) + sizeof(DagWord) - 1) / sizeof(DagWord)));
        rec->count = 1;
        rec->next = nullptr;
        // The extra word always leaves room for the terminator: with 8-byte words, 7 letters take
        // one word and 8 letters take two.
        rec->word = reinterpret_cast<char*>(dag_alloc(s->area, len / sizeof(DagWord) + 1));
        std::memcpy(rec->word, word, len + 1);
        if (s->tail) s->tail->next = rec;
        else s->head = rec;
        s->tail = rec;
        *slot = rec;
        // Growing replaces the slot array and leaves slot dangling, so the record is stored first.
        // The first growth comes with word 513, as 1026 exceeds 1024.
        if (2 * ++s->used > s->slots.size()) s->grow();
    }
};

// Mode 1 passes empty lists, not null ones, since null would select the defaults. Words are then
// folded and counted without stop words or stripping.
WordScanner* wordscanner_create(StorageArea* area, int mode) {
    static const char* const none[] = {nullptr};
    static const WParseSuffix noSuffix[] = {{nullptr, nullptr}};
    auto* s = new WordScanner;
    s->area = area;
    s->parser = mode == 1 ? wparse_create(none, noSuffix, WordScanner::add, s)
                          : wparse_create(nullptr, nullptr, WordScanner::add, s);
    return s;
}

void wordscanner_add_text(WordScanner* scanner, const char* text) {
    wparse_text(scanner->parser, text);
}

// The head is read before the scanner is deleted. The records were allocated in the area, so the
// list outlives the scanner.
HWord* wordscanner_finish(WordScanner* scanner) {
    HWord* list = scanner->head;
    wparse_delete(scanner->parser);
    delete scanner;
    return list;
}

HWord* hdb_page_words(StorageArea* area, const char* text, std::size_t length) {
    WordScanner* s = wordscanner_create(area, 0);
    // Frees the scanner and its parser if an exception leaves the function early. The pointer is
    // cleared before the normal finish so that they are not freed twice.
    struct Finish {
        WordScanner* s;
        HWord* list = nullptr;
        ~Finish() {
            if (s) wordscanner_finish(s);
        }
    } finish{s};
    std::size_t i = (length >= 5 && std::memcmp(text, "{SECT", 5) == 0) ? 1 : 0;
    std::string str;
    while (i < length) {
        if (text[i] != '"') {
            ++i;
            continue;
        }
        ++i;
        str.clear();
        bool closed = false;
        while (i < length) {
            char c = text[i++];
            // The character after a backslash is taken as it is, so an escaped quote does not end
            // the string.
            if (c == '\\' && i < length) {
                str += text[i++];
                continue;
            }
            if (c == '"') {
                closed = true;
                break;
            }
            str += c;
        }
        // A string still open at the end of the page is dropped, and none of its words are
        // counted.
        if (!closed) break;
        wparse_bytes(s->parser, str.data(), str.size());
    }
    finish.s = nullptr;
    return wordscanner_finish(s);
}

// The result is either a literal or the static buffer, which the next built answer overwrites, so
// a caller copies what it wants to keep.
const char* help_query_normalise(const char* query, const char** section) {
    static std::string buffer;
    const char* sec = nullptr;
    std::string q = query ? query : "";
    auto printable = [&](std::size_t i) {
        return i < q.size() && std::isprint(static_cast<unsigned char>(q[i]));
    };
    std::size_t start = 0;
    if (q.size() > 1 && q[1] == '?') {
        if (q.size() > 2 && q[2] == '?' && printable(3)) {
            sec = "examples";
            start = 2;
        } else if (printable(2)) {
            sec = "usage";
            start = 1;
        }
    }
    if (section) *section = sec;
    std::string s;
    for (std::size_t i = start; i < q.size(); ++i)
        if (!std::isspace(static_cast<unsigned char>(q[i]))) s += q[i];

    // Fixed answers are returned as they are (they live as long as the program); only a built
    // answer goes through the buffer.
    if (s == "?;" || s == "?:") return ";";
    // Has to come before the cut below, which removes one closing ";" or ":" and would turn "?::"
    // into "?:".
    if (s == "?::") return "procedure,paramtype";
    if (!s.empty() && (s.back() == ';' || s.back() == ':')) s.pop_back();
    // Tested while the backquote is still there; once backquotes are removed, the query would be
    // "?" and give "help".
    if (s == "?`") return "symbol";
    std::string t;
    for (char c : s)
        if (c != '`') t += c;
    static const struct {
        const char* query;
        const char* topic;
    } special[] = {{"?", "help"},       {"?'", "uneval"},     {"?\"", "string"},
                   {"?,", "comma"},     {"?:=", "assignment"}, {"?%", "ditto"},
                   {"?$", "dollar"},    {"?-", "arithop"},    {"?+", "arithop"},
                   {"?*", "arithop"},   {"?/", "arithop"},    {"?**", "arithop"},
                   {"?^", "arithop"}};
    for (const auto& sp : special)
        if (t == sp.query) return sp.topic;
    buffer.clear();
    // Drops one leading "?" and writes subtopics with commas: "?stats[describe]" becomes
    // "stats,describe".
    for (std::size_t i = (!t.empty() && t[0] == '?') ? 1 : 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == ',' || c == '[' || c == '/') buffer += ',';
        else if (c == ']' || c == '.' || c == '\'') continue;
        else buffer += c;
    }
    return buffer.c_str();
}

// ---- the word at the cursor ------------------------------------------------------------------

namespace {

bool isContextDelimiter(char c) {
    static const char delimiters[] = ",;+-!@#$%^&*():'`\"<>.?= ";
    // strchr also finds the terminating zero, so without the first test the end of the text would
    // count as a delimiter.
    return c != '\0' && std::strchr(delimiters, c) != nullptr;
}

bool isContextLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

}  // namespace

void wordAtCursor(const char* text, int offset, bool atWordStart, KString& out) {
    out.clear();
    if (text == nullptr) return;
    const int length = int(std::strlen(text));
    offset = std::clamp(offset, 0, length);
    const char* p = text + offset;
    if (!atWordStart) {
        // A cursor just after a word still means that word: at offset 4 of "plot" p steps back to
        // the "t". After two spaces there is no word to take.
        if (offset > 0 && (*p == ' ' || *p == '\0')) {
            if (p[-1] == ' ') return;
            --p;
        }
        // The character at the cursor sets the kind of run. In "x:=plot", offset 2 gives ":=" and
        // offset 4 gives "plot". A run begun on a letter goes on to the next delimiter, so digits
        // and underscores stay in it.
        const bool letter = isContextLetter(*p);
        // Back over the run the character at p belongs to, never before the text's start.
        while (p > text && isContextDelimiter(p[-1]) != letter) --p;
        if (*p == ' ') return;
    }
    if (*p == '\0') return;
    // Judged afresh, because p may now stand on another character than the one at the cursor.
    const bool letter = isContextLetter(*p);
    const char* e = p + 1;
    while (*e != '\0' && isContextDelimiter(*e) != letter) ++e;
    out.appendN(p, int(std::min<std::ptrdiff_t>(e - p, HELP_CONTEXT_WORD_MAX)));
}

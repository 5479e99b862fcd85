// Font descriptions, font entries, the font cache and the style font tables.
#include "document/views/FontCache.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "document/styles/CharStyle.h"
#include "platform/gui/VirtualDevice.h"

// ---- FontDescription ------------------------------------------------------------------------

FontDescription FontDescription::of(const CharStyle& style, const DocumentView& view) {
    FontDescription d;
    const bool symbol = style.charsetCode == 2;
    d.face = symbol ? "Symbol" : style.fontName.value_or("");
    d.height = view.fontHeightFor(style.size);
    d.weight = style.bold == 1 ? WEIGHT_BOLD : WEIGHT_NORMAL;
    d.italic = !symbol && style.italic == 1;
    d.underline = style.underline == 1;
    // The style's character-set codes 2..6; any other keeps the font's own default.
    constexpr int kCharSets[] = {CHARSET_SYMBOL, CHARSET_ANSI, CHARSET_IBMPC, CHARSET_MAC, CHARSET_SHIFTJIS};
    constexpr int kFirstCharSetCode = 2;
    const int charSet = style.charsetCode - kFirstCharSetCode;
    if (charSet >= 0 && charSet < int(std::size(kCharSets))) d.charSet = kCharSets[charSet];
    d.pitch = style.pitch == 2 ? PITCH_VARIABLE : (style.pitch == 3 ? PITCH_FIXED : PITCH_DONTKNOW);
    return d;
}

Font FontDescription::toFont() const {
    Font f(String(face), Size(0, height));
    f.setWeight(weight);
    f.setItalic(italic);
    f.setUnderline(underline);
    f.setCharSet(charSet);
    f.setPitch(pitch);
    f.setTransparent(true);
    return f;
}

std::uint32_t FontDescription::hash() const {
    std::uint32_t h = 0;
    for (char c : face) h = std::uint32_t(std::int32_t(static_cast<signed char>(c))) ^ (h << 3);
    h ^= std::uint32_t(std::int32_t(std::int16_t(height))) << 11;
    h ^= std::uint32_t(weight) << 7;
    std::uint8_t flags = std::uint8_t((italic ? 1 : 0) | (underline ? 2 : 0));
    h ^= std::uint32_t(flags) << 5;
    h ^= (std::uint32_t(charSet) | std::uint32_t(pitch) << 8) << 3;
    return h;
}

// ---- FontEntry ------------------------------------------------------------------------------

FontEntry::FontEntry(const FontDescription& description, int deviceKey, OutputDevice& device, bool widthTable)
    : font_(description.toFont()), device_(&device), description_(description), deviceKey_(deviceKey),
      hash_(description.hash()) {
    codeWidths_.fill(-1);
    kernBefore_.fill(kUnknownKern);
    kernAfter_.fill(kUnknownKern);
    device.setFont(font_);
    fontMetric_ = device.getFontMetric();
    metrics_.ascent = std::int32_t(fontMetric_.ascent);
    metrics_.descent = std::int32_t(fontMetric_.descent);
    metrics_.height = metrics_.ascent + metrics_.descent;
    metrics_.lineSpacing = std::int32_t(fontMetric_.leading) + metrics_.height;
    metrics_.averageWidth = std::int32_t(fontMetric_.averageWidth);
    metrics_.scalable = fontMetric_.kind == 2 || fontMetric_.kind == 3;
    // The entry is shared by every view of its device key and outlives the view that made it
    // (a worksheet window closed while another shows its fonts), and a printer's own device is
    // busy with a page: a scratch device of the same resolution measures instead.
    scratch_ = std::make_unique<VirtualDevice>(device);
    scratch_->setFont(font_);
    if (widthTable) {
        auto table = std::make_unique<std::array<std::int32_t, WIDTH_TABLE_SIZE>>();
        (*table)[0] = 0;   // code 0 is the empty text
        for (int i = 1; i < WIDTH_TABLE_SIZE; ++i) {
            char c = char(i);
            (*table)[std::size_t(i)] = measureOnDevice(std::string_view(&c, 1));
        }
        widthTable_ = std::move(table);
    }
    int x = measureOnDevice("x");
    longTextLimit_ = 32767 / (x > 0 ? x : 1);
}

FontEntry::~FontEntry() = default;

int FontEntry::measureOnDevice(std::string_view text) {
    if (text.empty()) return 0;
    OutputDevice& d = scratch_ ? *scratch_ : *device_;
    d.setFont(font_);
    ++deviceMeasures_;
    return int(d.getTextWidth(String(text)));
}

std::int64_t FontEntry::advanceOnDevice(std::string_view text) {
    if (text.empty()) return 0;
    OutputDevice& d = scratch_ ? *scratch_ : *device_;
    d.setFont(font_);
    ++deviceMeasures_;
    return d.getTextAdvance64(String(text));
}

int FontEntry::charWidth(int character) {
    unsigned code = unsigned(character) & 0xFFu;
    if (widthTable_ && code < unsigned(WIDTH_TABLE_SIZE)) return (*widthTable_)[code];
    if (code == 0) return 0;
    std::int32_t& known = codeWidths_[code];
    if (known < 0) {
        char c = char(code);
        known = measureOnDevice(std::string_view(&c, 1));
    }
    return known;
}

int FontEntry::measureString(std::string_view text) {
    if (text.empty()) return 0;
    if (text.size() > std::size_t(longTextLimit_)) {
        // One device call of a text this long could pass the 16-bit widths of the GUI layer.
        std::int64_t sum = 0;
        for (char c : text) sum += charWidth(static_cast<unsigned char>(c));
        return int(std::min<std::int64_t>(sum, INT32_MAX));
    }
    if (text.size() == 1 && text[0] != '\0') return charWidth(static_cast<unsigned char>(text[0]));
    if (text.size() > kCachedTextBytes) return measureLong(text);
    auto found = textWidths_.find(text);
    if (found != textWidths_.end()) return found->second;
    if (textWidths_.size() >= kTextCacheSize) textWidths_.clear();
    const int w = measureOnDevice(text);
    textWidths_.emplace(std::string(text), w);
    return w;
}

// ---- measuring by words ----
//
// A paragraph's layout measures each of its lines once, and a line is seldom measured again,
// so the widths of whole texts are of no use there; the font shaping each line anew was most
// of the time a long paragraph took to open.  Its words come back again and again, so a line
// of printable ASCII is measured as the sum of its words' advances, in the font's unrounded
// units (64ths of a pixel), rounded once at the end as the device rounds a whole text:
//
//   width = round(sum of the words' advances
//                 + per run of n blanks: n * blank + (n - 1) * kernBefore(' ')
//                   + kernBefore(last character before it) + kernAfter(first character after it))
//
// Why this is the device's answer: the font's shaping of such a text is the advances of its
// glyphs plus the kerning of neighbouring pairs; inside a word both are the word's own, and
// across a blank they are the blank's advance and the two pairs it stands in, which kernBefore
// and kernAfter measure once per character.  Two things would still differ, and the split
// keeps them out:
//   1. A word without a letter (digits, signs) on its own is shaped as text of no script,
//      where the font may kern differently (Liberation Sans kerns "11" only as Latin); in a
//      line it is Latin text like its neighbours.  Such a word is kept together with the word
//      before it (with the blanks between), or the one after it at the start of the line, so
//      that every piece measured holds a letter, and the kerning corrections are measured
//      next to a letter for the same reason.  A text without any letter goes to the device.
//   2. Tabs, other control bytes and the bytes above 127 (other scripts, a symbol font's own
//      codes) send the text to the device whole; so does a symbol or Shift-JIS font.
// Measured on 20,000 lines of 110 to 116 random printable characters and words each, at 13, 16
// and 21 pixels, upright, italic and bold, in Liberation Serif, Sans and Mono, DejaVu Sans and
// Serif and Noto Sans: every width equal to the device's (a plain sum of the words' advances
// differed in up to 29 % of the lines).  A font that answers otherwise is caught by the checks:
// the first kWordChecks texts are measured whole as well, and one difference turns measuring by
// words off for the entry.

namespace {

bool isAsciiLetter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A character placed beside the one whose kerning with a blank is measured, so that the
// measured text holds a letter (and so is shaped as Latin text, as in a line).
constexpr char kLetterBeside = 'n';

}  // namespace

std::int64_t FontEntry::kernBefore(unsigned char c) {
    std::int64_t& known = kernBefore_[c & 0x7Fu];
    if (known == kUnknownKern) {
        const char pair[3] = {kLetterBeside, char(c), ' '};
        known = advanceOnDevice(std::string_view(pair, 3)) - advanceOnDevice(std::string_view(pair, 2)) - blankAdvance_;
    }
    return known;
}

std::int64_t FontEntry::kernAfter(unsigned char c) {
    std::int64_t& known = kernAfter_[c & 0x7Fu];
    if (known == kUnknownKern) {
        const char pair[3] = {' ', char(c), kLetterBeside};
        known = advanceOnDevice(std::string_view(pair, 3)) - advanceOnDevice(std::string_view(pair + 1, 2)) - blankAdvance_;
    }
    return known;
}

bool FontEntry::measureByWords(std::string_view text, int& width) {
    if (byWords_ == ByWords::Unknown) {
        const bool ownCodes = fontMetric_.charSet == CHARSET_SYMBOL || fontMetric_.charSet == CHARSET_SHIFTJIS;
        byWords_ = ownCodes ? ByWords::Off : ByWords::On;
        if (byWords_ == ByWords::On) blankAdvance_ = advanceOnDevice(" ");
    }
    if (byWords_ != ByWords::On) return false;
    bool letter = false;
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c > 0x7E) return false;
        letter = letter || isAsciiLetter(c);
    }
    if (!letter) return false;

    // The pieces: runs without blanks, a run without a letter joined to the piece before it
    // (or, at the start, the pieces after it up to one with a letter).
    struct Piece {
        std::size_t start, end;
    };
    Piece pieces[64];
    std::vector<Piece> more;   // a text of more than 64 pieces
    std::size_t count = 0;
    auto at = [&](std::size_t k) -> Piece& { return k < std::size(pieces) ? pieces[k] : more[k - std::size(pieces)]; };
    bool lastHasLetter = true;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        std::size_t j = i;
        bool hasLetter = false;
        for (; j < n && text[j] != ' '; ++j) hasLetter = hasLetter || isAsciiLetter(static_cast<unsigned char>(text[j]));
        if (count > 0 && (!hasLetter || !lastHasLetter)) {
            at(count - 1).end = j;
            lastHasLetter = lastHasLetter || hasLetter;
        } else {
            if (count >= std::size(pieces)) more.push_back({i, j});
            else pieces[count] = {i, j};
            ++count;
            lastHasLetter = hasLetter;
        }
        i = j;
    }

    // Their advances: known ones from the cache, at most kWordsLearnedPerText measured.
    std::int64_t sum = 0;
    int learned = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const Piece p = at(k);
        const std::string_view word = text.substr(p.start, p.end - p.start);
        auto found = wordAdvances_.find(word);
        if (found != wordAdvances_.end()) {
            sum += found->second;
            continue;
        }
        if (++learned > kWordsLearnedPerText) return false;
        if (wordAdvances_.size() >= kWordCacheSize) wordAdvances_.clear();
        const std::int64_t advance = advanceOnDevice(word);
        wordAdvances_.emplace(std::string(word), advance);
        sum += advance;
    }
    // The runs of blanks: before the first piece, between pieces and after the last.
    std::size_t previousEnd = 0;
    for (std::size_t k = 0; k <= count; ++k) {
        const std::size_t next = k < count ? at(k).start : n;
        const std::size_t blanks = next - previousEnd;
        if (blanks > 0) {
            sum += std::int64_t(blanks) * blankAdvance_ + std::int64_t(blanks - 1) * kernBefore(' ');
            if (k > 0) sum += kernBefore(static_cast<unsigned char>(text[previousEnd - 1]));
            if (k < count) sum += kernAfter(static_cast<unsigned char>(text[next]));
        }
        if (k < count) previousEnd = at(k).end;
    }
    OutputDevice& d = scratch_ ? *scratch_ : *device_;
    width = int(d.textWidthOfAdvance64(long(sum)));
    return true;
}

int FontEntry::measureLong(std::string_view text) {
    int width = 0;
    if (byWords_ == ByWords::Off || !measureByWords(text, width)) return measureOnDevice(text);
    if (wordChecksLeft_ > 0) {
        --wordChecksLeft_;
        const int whole = measureOnDevice(text);
        if (whole != width) {
            byWords_ = ByWords::Off;
            wordAdvances_.clear();
            return whole;
        }
    }
    return width;
}

int FontEntry::textWidth(const char* text, int length) {
    if (!text) return 0;
    std::size_t n = length < 0 ? std::strlen(text) : std::size_t(length);
    std::string_view all(text, n);
    if (n < 65536) return measureString(all);
    // In pieces; the pair across each cut is measured together and its single widths taken
    // off, so that what the device adds between two characters is counted once.  The text is
    // only read: each piece is a view of it.
    std::int64_t sum = 0;
    std::size_t at = 0;
    while (n - at > std::size_t(LONG_TEXT_PIECE)) {
        sum += measureString(all.substr(at, LONG_TEXT_PIECE));
        at += LONG_TEXT_PIECE;
        if (n - at >= 2) {
            std::string_view pair = all.substr(at, 2);
            sum += measureString(pair) - charWidth(static_cast<unsigned char>(pair[0])) -
                   charWidth(static_cast<unsigned char>(pair[1]));
        }
    }
    sum += measureString(all.substr(at));
    return int(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
}

void FontEntry::textExtent(ExtentRecord& out, const char* text, int length) {
    out.width = textWidth(text, length);
    out.height = metrics_.lineSpacing;
    out.ascent = metrics_.ascent;
}

void FontEntry::stringHeightExtent(ExtentRecord& out, std::string_view text) {
    stringExtent(out, text);
    out.height = metrics_.height;
}

int FontEntry::oneCharWidth(std::string_view text) {
    return text.empty() ? 0 : charWidth(static_cast<unsigned char>(text[0]));
}

int FontEntry::stringWidth(std::string_view text) { return measureString(text); }

void FontEntry::stringExtent(ExtentRecord& out, std::string_view text) {
    out.width = measureString(text);
    out.height = metrics_.lineSpacing;
    out.ascent = metrics_.ascent;
}

// ---- FontCache --------------------------------------------------------------------------------

FontCache::~FontCache() {
    purge(0);
    for (auto& chain : chains_)
        for (Node& n : chain) delete n.entry;
}

FontEntry* FontCache::acquire(const CharStyle& style, const DocumentView& view, OutputDevice* device, int deviceKey) {
    if (!device) return nullptr;
    FontDescription d = FontDescription::of(style, view);
    std::uint32_t h = d.hash();
    auto& chain = chains_[h % CHAINS];
    for (Node& n : chain)
        if (n.hash == h && n.entry->deviceKey_ == deviceKey && n.entry->description_ == d) {
            ++n.entry->referenceCount_;
            return n.entry;
        }
    // Only an explicitly upright style measures its characters once into a table.
    auto* entry = new FontEntry(d, deviceKey, *device, style.italic == 2);
    chain.push_back({h, entry});
    ++count_;
    ++entry->referenceCount_;
    if (count_ > PURGE_ABOVE) purge(0);
    return entry;
}

void FontCache::release(FontEntry* entry) {
    if (!entry) return;
    auto& chain = chains_[entry->hash_ % CHAINS];
    auto it = std::find_if(chain.begin(), chain.end(), [entry](const Node& n) { return n.entry == entry; });
    if (it == chain.end()) {
        delete entry;   // never an entry of this cache: nobody else owns it
        return;
    }
    if (--entry->referenceCount_ <= 0) {
        entry->referenceCount_ = 0;
        if (count_ > KEEP_UP_TO) {
            chain.erase(it);
            --count_;
            delete entry;
        }
    }
}

void FontCache::purge(int deviceKey) {
    for (auto& chain : chains_) {
        for (auto it = chain.begin(); it != chain.end();) {
            if (it->entry->referenceCount_ <= 0 && (deviceKey == 0 || it->entry->deviceKey_ == deviceKey)) {
                delete it->entry;
                it = chain.erase(it);
                --count_;
            } else {
                ++it;
            }
        }
    }
}

int FontCache::nodesInChains() const {
    int n = 0;
    for (const auto& chain : chains_) n += int(chain.size());
    return n;
}

std::vector<const FontEntry*> FontCache::entries() const {
    std::vector<const FontEntry*> out;
    for (const auto& chain : chains_)
        for (const Node& n : chain) out.push_back(n.entry);
    return out;
}

// ---- StyleFontTable ---------------------------------------------------------------------------

StyleFontTable::~StyleFontTable() { dropAll(-1); }

FontEntry* StyleFontTable::find(const StyleKey& key) const {
    for (const Node& n : chains_[bucketOf(key)])
        if (n.key == key) return n.entry;
    return nullptr;
}

void StyleFontTable::insert(const StyleKey& key, FontEntry* entry) { chains_[bucketOf(key)].push_back({key, entry}); }

void StyleFontTable::releaseEntry(FontEntry* entry) {
    if (cache_ && view_) cache_->release(entry);
    else delete entry;
}

FontEntry* StyleFontTable::drop(const StyleKey& key) {
    auto& chain = chains_[bucketOf(key)];
    auto it = std::find_if(chain.begin(), chain.end(), [&key](const Node& n) { return n.key == key; });
    if (it == chain.end()) return nullptr;
    FontEntry* entry = it->entry;
    chain.erase(it);
    releaseEntry(entry);
    return entry;
}

void StyleFontTable::dropAll(int paraStyle, std::vector<FontEntry*>* released) {
    for (auto& chain : chains_) {
        for (auto it = chain.begin(); it != chain.end();) {
            if (paraStyle == -1 || it->key.paraStyle == paraStyle) {
                FontEntry* entry = it->entry;
                it = chain.erase(it);
                if (released) released->push_back(entry);
                releaseEntry(entry);
            } else {
                ++it;
            }
        }
    }
}

int StyleFontTable::size() const {
    int n = 0;
    for (const auto& chain : chains_) n += int(chain.size());
    return n;
}

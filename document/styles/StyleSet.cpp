// Style sets: storage, resolution with its cache, used marks, loops, the style table record,
// the fragment merge and style edits.
#include "document/styles/StyleSet.h"

#include <algorithm>
#include <atomic>

#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/records/WorksheetFileError.h"
#include "document/styles/WorksheetReadState.h"
#include "document/styles/WorksheetTagTable.h"

// Stores character and paragraph styles in two tables addressed by index and works out the look of
// text by following basedOn links. Resolved paragraph styles are kept per index, and character
// combinations in a hashed cache that draws on them, so a change to a stored style has to drop the
// forms built from it. The add and remove methods do this themselves; code that writes to a stored
// style directly must do it afterwards. Edits compare a request with the effective style and put
// the differences into unnamed user styles.
IndexMap charStyleIndexMap;
// Both maps are global and are cleared at the start of mergeStyles, so they describe the latest
// merge only, whichever style set ran it.
IndexMap paraStyleIndexMap;

namespace {
constexpr std::size_t GROWTH = 32;

// Makes slot index exist, rounding up to a multiple of 32: index 31 gives 32 slots, index 32 gives
// 64. The new slots are null, and a table that is large enough is left alone.
template <typename T>
void growTo(std::vector<std::unique_ptr<T>>& table, std::size_t index) {
    if (index < table.size()) return;
    table.resize((index / GROWTH + 1) * GROWTH);
}

// An index outside the table and an empty slot both answer null, so callers need one test for "no
// such style" and may pass -1.
template <typename T>
T* slot(const std::vector<std::unique_ptr<T>>& table, int index) {
    if (index < 0 || std::size_t(index) >= table.size()) return nullptr;
    return table[std::size_t(index)].get();
}

// The index a style added by name takes: the user style of that name when there is one, else
// one past the last user style, else the first free user index.
template <typename T>
int indexForName(const std::vector<std::unique_ptr<T>>& table, const T& style) {
    // The loop runs on after a match, so among several user styles of the same name the one with
    // the highest index is taken.
    int index = -1;
    for (std::size_t i = StyleSet::FIRST_USER_INDEX; i < table.size(); ++i)
        if (table[i] && table[i]->name == style.name) index = int(i);
    if (index < 0) {
        index = StyleSet::FIRST_USER_INDEX;
        for (std::size_t i = table.size(); i-- > StyleSet::FIRST_USER_INDEX;)
            if (table[i]) {
                index = int(i) + 1;
                break;
            }
    }
    // One past the last style can reach the limit while gaps remain lower down, so the table is
    // searched for a gap; -1 is left only when every user slot is taken.
    if (index >= StyleSet::INDEX_LIMIT) {
        index = -1;
        for (int i = StyleSet::FIRST_USER_INDEX; i < StyleSet::INDEX_LIMIT; ++i)
            if (!slot(table, i)) {
                index = i;
                break;
            }
    }
    return index;
}

// Each index is cut to 16 bits and sign-extended, so -1 becomes all ones. For c 1, p 2, o 3 the
// result is 8192 ^ 256 ^ 3 = 8451. Different combinations can share a hash, which is why the
// lookup compares the indexes too.
std::size_t cacheHash(int c, int p, int o) {
    auto s = [](int v) { return std::uint32_t(std::int32_t(std::int16_t(v))); };
    return std::size_t((s(c) << 13) ^ (s(p) << 7) ^ s(o));
}

// Follows based-on links from `start`, at most once per style, and answers whether `target`
// is met (the chain would be circular through it) or the chain loops by itself.
template <typename T>
bool chainMeets(const std::vector<std::unique_ptr<T>>& table, int target, int start) {
    // With style 7 based on 5, asking whether 5 may be based on 7 starts at 7, moves to 5, meets
    // the target and answers true. A start of -1 answers false at once. The range test comes
    // before seen is used, so a link beyond the table ends the walk.
    std::vector<bool> seen(table.size() + 1, false);
    int i = start;
    while (i >= 0) {
        if (i == target) return true;
        if (std::size_t(i) >= table.size()) return false;
        if (seen[std::size_t(i)]) return true;
        seen[std::size_t(i)] = true;
        T* s = table[std::size_t(i)].get();
        if (!s) return false;
        i = s->basedOn;
    }
    return false;
}
}  // namespace

namespace {
// The atomic increment gives every set its own number, starting at 1, even when sets are created
// on several threads.
std::uint64_t nextStyleSetSerial() {
    static std::atomic<std::uint64_t> last{0};
    return ++last;
}
}  // namespace

StyleSet::StyleSet(StyleSetOwner* owner)
    : owner_(owner), serial_(nextStyleSetSerial()), life_(std::make_shared<char>(0)) {
    buildDefaultStyles();
}

// Each style is copied into an object of its own, so an edit in one set does not reach the other.
// The owner pointer is shared, while the serial is new and the resolved forms start empty and are
// built again on demand.
StyleSet::StyleSet(const StyleSet& other)
    : owner_(other.owner_), serial_(nextStyleSetSerial()), life_(std::make_shared<char>(0)) {
    charStyles_.resize(other.charStyles_.size());
    for (std::size_t i = 0; i < other.charStyles_.size(); ++i)
        if (other.charStyles_[i]) charStyles_[i] = std::make_unique<CharStyle>(*other.charStyles_[i]);
    paraStyles_.resize(other.paraStyles_.size());
    for (std::size_t i = 0; i < other.paraStyles_.size(); ++i)
        if (other.paraStyles_[i]) paraStyles_[i] = std::make_unique<ParaStyle>(*other.paraStyles_[i]);
}

StyleSet::~StyleSet() = default;

CharStyle* StyleSet::charStyle(int index) const { return slot(charStyles_, index); }
ParaStyle* StyleSet::paraStyle(int index) const { return slot(paraStyles_, index); }

// The index returned may lie beyond the present table, since slots not yet allocated count as
// free; addCharStyle grows the table to fit.
int StyleSet::firstFreeUserChar() const {
    for (int i = FIRST_USER_INDEX; i < INDEX_LIMIT; ++i)
        if (!charStyle(i)) return i;
    return -1;
}

int StyleSet::firstFreeUserPara() const {
    for (int i = FIRST_USER_INDEX; i < INDEX_LIMIT; ++i)
        if (!paraStyle(i)) return i;
    return -1;
}

// Destroys the objects that resolvedParaStyle and effectiveCharStyle return references to, so such
// a reference must not be held across a call that ends here. The owner is not told;
// invalidateResolved does both.
void StyleSet::dropAllResolved() {
    resolvedParaStyles_.clear();
    resolvedNone_.reset();
    for (auto& chain : cache_) chain.clear();
}

// ---- storing and removing ------------------------------------------------------------------------

int StyleSet::addCharStyle(std::unique_ptr<CharStyle> style, int index) {
    if (!style || index >= INDEX_LIMIT || index < -1) return -1;
    // Index -1 asks for a slot to be chosen. A named style that equals a stored user style is
    // discarded and the existing index returned; an unnamed one takes a new slot even if its
    // contents are already there. An explicit index replaces whatever that slot holds.
    if (index == -1) {
        if (style->name) {
            for (std::size_t i = FIRST_USER_INDEX; i < charStyles_.size(); ++i)
                if (charStyles_[i] && charStyles_[i]->equals(*style)) return int(i);
        }
        index = firstFreeUserChar();
        if (index < 0) return -1;
    }
    growTo(charStyles_, std::size_t(index));
    style->index = std::int16_t(index);
    charStyles_[std::size_t(index)] = std::move(style);
    // Cached combinations may run through the replaced style's chain.
    for (auto& chain : cache_) chain.clear();
    resolvedNone_.reset();
    return index;
}

int StyleSet::addParaStyle(std::unique_ptr<ParaStyle> style, int index) {
    if (!style || index >= INDEX_LIMIT || index < -1) return -1;
    // Slots are chosen as in addCharStyle: a named duplicate gives back the index already there,
    // before anything is dropped or the owner told.
    if (index == -1) {
        if (style->name) {
            for (std::size_t i = FIRST_USER_INDEX; i < paraStyles_.size(); ++i)
                if (paraStyles_[i] && paraStyles_[i]->equals(*style)) return int(i);
        }
        index = firstFreeUserPara();
        if (index < 0) return -1;
    }
    growTo(paraStyles_, std::size_t(index));
    style->index = std::int16_t(index);
    paraStyles_[std::size_t(index)] = std::move(style);
    // Styles based on this one resolve through it: drop every resolved form.
    dropAllResolved();
    // Told only after the old forms are gone, so an owner that asks for the style during this call
    // gets the new one.
    if (owner_) owner_->paraStyleChanged(index);
    return index;
}

// A user style of the same name is replaced in its own slot, so whatever refers to it by index
// picks up the new contents. A style without a name is refused, since the name is what selects the
// slot.
int StyleSet::addCharStyleByName(std::unique_ptr<CharStyle> style) {
    if (!style || !style->name) return -1;
    int index = indexForName(charStyles_, *style);
    return index < 0 ? -1 : addCharStyle(std::move(style), index);
}

int StyleSet::addParaStyleByName(std::unique_ptr<ParaStyle> style) {
    if (!style || !style->name) return -1;
    int index = indexForName(paraStyles_, *style);
    return index < 0 ? -1 : addParaStyle(std::move(style), index);
}

// Gives an index whose style can be edited without changing a named one. An unnamed style is
// returned as it is unless force is set. The original index also comes back when no slot is free,
// so a caller must not assume that a copy was made.
int StyleSet::copyCharStyleForEdit(int index, bool force) {
    CharStyle* s = charStyle(index);
    if (!s || (!s->name && !force)) return index;
    auto copy = std::make_unique<CharStyle>(*s);
    copy->name.reset();
    int at = firstFreeUserChar();
    return at < 0 ? index : addCharStyle(std::move(copy), at);
}

int StyleSet::copyParaStyleForEdit(int index, bool force) {
    ParaStyle* s = paraStyle(index);
    if (!s || (!s->name && !force)) return index;
    auto copy = std::make_unique<ParaStyle>(*s);
    copy->name.reset();
    int at = firstFreeUserPara();
    return at < 0 ? index : addParaStyle(std::move(copy), at);
}

bool StyleSet::removeCharStyle(int index) {
    CharStyle* s = charStyle(index);
    if (!s) return true;
    // Styles built on the removed one move to its base: with 9 based on 7 and 7 on 5, removing 7
    // leaves 9 based on 5. The owner is told while the style still exists, before its slot is
    // emptied.
    int base = s->basedOn;
    if (owner_) owner_->replaceStyleIndex(true, index, base);
    for (auto& other : charStyles_)
        if (other && other->basedOn == index) other->basedOn = std::int16_t(base);
    charStyles_[std::size_t(index)].reset();
    invalidateResolved();
    return true;
}

bool StyleSet::removeParaStyle(int index) {
    ParaStyle* s = paraStyle(index);
    if (!s) return true;
    int base = s->basedOn;
    // The owner gets 0 in place of a missing base, while styles based on the removed one take over
    // the -1 and end their chain there.
    if (owner_) owner_->replaceStyleIndex(false, index, base < 0 ? 0 : base);
    for (auto& other : paraStyles_)
        if (other && other->basedOn == index) other->basedOn = std::int16_t(base);
    paraStyles_[std::size_t(index)].reset();
    invalidateResolved();
    return true;
}

// The search starts at slot 0, so built-in styles are found as well and the lowest index wins.
// Unnamed styles match no name, not even an empty one.
int StyleSet::findCharStyle(const std::string& name) const {
    for (std::size_t i = 0; i < charStyles_.size(); ++i)
        if (charStyles_[i] && charStyles_[i]->name == name) return int(i);
    return -1;
}

int StyleSet::findParaStyle(const std::string& name) const {
    for (std::size_t i = 0; i < paraStyles_.size(); ++i)
        if (paraStyles_[i] && paraStyles_[i]->name == name) return int(i);
    return -1;
}

// ---- resolution ------------------------------------------------------------------------------

void StyleSet::mergeChain(CharStyle& target, int start, bool& complete) const {
    // Each slot is visited at most once: a cycle ends the walk like the end of the chain.
    std::vector<bool> seen(charStyles_.size(), false);
    int i = start;
    while (!complete && i >= 0 && std::size_t(i) < charStyles_.size() && !seen[std::size_t(i)]) {
        seen[std::size_t(i)] = true;
        const CharStyle* s = charStyles_[std::size_t(i)].get();
        if (!s) break;
        complete = target.mergeFrom(*s);
        // The next link is read from target, not from s, so the walk depends on what mergeFrom
        // leaves in target.basedOn. The callers put their own basedOn back afterwards.
        i = target.basedOn;
    }
}

const ParaStyle& StyleSet::resolvedParaStyle(int index) {
    // An index outside the table's limits has no chain to follow. The object made by
    // mergeFrom(nullptr) alone is kept apart from the table and reused until it is dropped.
    if (index < 0 || index >= INDEX_LIMIT) {
        if (!resolvedNone_) {
            resolvedNone_ = std::make_unique<ParaStyle>(index);
            resolvedNone_->mergeFrom(nullptr);
            resolvedNone_->index = std::int16_t(index < 0 ? -1 : index);
        }
        return *resolvedNone_;
    }
    // The table holds pointers, so growing it here leaves references returned by earlier calls
    // valid.
    growTo(resolvedParaStyles_, std::size_t(index));
    auto& held = resolvedParaStyles_[std::size_t(index)];
    if (held) return *held;
    auto r = std::make_unique<ParaStyle>(index);
    std::vector<bool> seen(paraStyles_.size(), false);
    bool complete = false;
    int i = index;
    // The walk starts at the style itself and goes on to its bases, so the nearest style is merged
    // first. It stops as soon as mergeFrom reports the result complete.
    while (!complete && i >= 0 && std::size_t(i) < paraStyles_.size() && !seen[std::size_t(i)]) {
        seen[std::size_t(i)] = true;
        const ParaStyle* s = paraStyles_[std::size_t(i)].get();
        if (!s) break;
        complete = r->mergeFrom(s);
        i = r->basedOn;
    }
    if (!complete) r->mergeFrom(nullptr);
    r->extraValue = 0;
    // Set after the merging, so that the result carries the index asked for wherever the walk
    // ended.
    r->index = std::int16_t(index);
    held = std::move(r);
    return *held;
}

const CharStyle& StyleSet::effectiveCharStyle(int c, int p, int o) {
    // Without a character style or an override the paragraph's own character part is the answer.
    // It is held with the resolved paragraph style and never enters cache_.
    if (c == -1 && o == -1) return resolvedParaStyle(p).charPart;
    std::size_t hash = cacheHash(c, p, o);
    auto& chain = cache_[hash % CACHE_CHAINS];
    for (const CacheEntry& e : chain)
        if (e.hash == hash && e.charIndex == c && e.paraIndex == p && e.overrideIndex == o)
            return *e.style;
    // The layers are merged from strongest to weakest: the override's chain, the character style's
    // chain, the paragraph's character part, then the defaults. Each further layer is consulted
    // only while the style is still incomplete.
    auto style = std::make_unique<CharStyle>(c);
    bool complete = false;
    if (o != -1) mergeChain(*style, o, complete);
    // Replaces the link left behind by the override's walk before the chain of c is merged.
    style->basedOn = std::int16_t(c);
    if (!complete) mergeChain(*style, c, complete);
    if (!complete && p != -1) complete = style->mergeFrom(resolvedParaStyle(p).charPart);
    if (!complete) style->completeWithDefaults();
    style->basedOn = std::int16_t(c);
    style->index = std::int16_t(c);
    chain.push_back({hash, c, p, o, std::move(style)});
    // The entry holds the style by pointer, so the reference survives growth of the chain and ends
    // when the entry is dropped. Nothing here limits the number of entries; they leave only
    // through invalidation.
    return *chain.back().style;
}

// Completes a style that need not be stored in the set. The style itself stands where
// effectiveCharStyle has the character style c, between the override and its own bases, and the
// result is not cached. Name, basedOn and index are saved first because the result replaces the
// whole style at the end.
void StyleSet::completeCharStyle(CharStyle& style, int p, int o) {
    const auto name = style.name;
    const std::int16_t basedOn = style.basedOn;
    const std::int16_t index = style.index;
    CharStyle result(basedOn);
    bool complete = false;
    if (o != -1) mergeChain(result, o, complete);
    if (!complete) complete = result.mergeFrom(style);
    if (!complete) mergeChain(result, basedOn, complete);
    if (!complete && p != -1) complete = result.mergeFrom(resolvedParaStyle(p).charPart);
    if (!complete) result.completeWithDefaults();
    result.name = name;
    result.basedOn = basedOn;
    result.index = index;
    style = result;
}

// The owner gets -1 instead of an index because the change is not tied to one paragraph style.
void StyleSet::invalidateResolved() {
    dropAllResolved();
    if (owner_) owner_->paraStyleChanged(-1);
}

// Drops the resolved form of this one style and the combinations that name it. Styles based on it
// keep their resolved forms, so after a change of contents dropAllResolved is needed as well, as
// in changeParaStyle.
void StyleSet::invalidateResolvedParaStyle(int index) {
    if (owner_) owner_->paraStyleChanged(index);
    for (auto& chain : cache_)
        chain.erase(std::remove_if(chain.begin(), chain.end(),
                                   [&](const CacheEntry& e) { return e.paraIndex == index; }),
                    chain.end());
    if (index >= 0 && std::size_t(index) < resolvedParaStyles_.size())
        resolvedParaStyles_[std::size_t(index)].reset();
}

void StyleSet::invalidateCharCombination(int c, int p, int o) {
    std::size_t hash = cacheHash(c, p, o);
    auto& chain = cache_[hash % CACHE_CHAINS];
    chain.erase(std::remove_if(chain.begin(), chain.end(),
                               [&](const CacheEntry& e) {
                                   return e.charIndex == c && e.paraIndex == p &&
                                          e.overrideIndex == o;
                               }),
                chain.end());
    // The owner is told even if the combination was not in the cache.
    if (owner_) owner_->charStyleChanged(c, p, o);
}

// ---- used marks and loops ------------------------------------------------------------------------

unsigned StyleSet::charDisplayFlags(int index) const {
    const CharStyle* s = charStyle(index);
    if (!s) return 0;
    // Takes one flag from each pair, so a stored style has exactly four terms and 0 can only mean
    // an empty slot.
    return (index < FIRST_USER_INDEX ? STYLE_BUILTIN : STYLE_USER) | STYLE_CHARACTER |
           (s->name ? STYLE_NAMED : STYLE_UNNAMED) | (s->used ? STYLE_USED : STYLE_UNUSED);
}

unsigned StyleSet::paraDisplayFlags(int index) const {
    const ParaStyle* s = paraStyle(index);
    if (!s) return 0;
    return (index < FIRST_USER_INDEX ? STYLE_BUILTIN : STYLE_USER) | STYLE_PARAGRAPH |
           (s->name ? STYLE_NAMED : STYLE_UNNAMED) | (s->used ? STYLE_USED : STYLE_UNUSED);
}

void StyleSet::clearUsedMarks() {
    for (auto& s : charStyles_)
        if (s) s->used = false;
    for (auto& s : paraStyles_)
        if (s) s->used = false;
}

// A style is marked when the mask covers all its flags apart from used and unused. A mask of
// STYLE_USER | STYLE_CHARACTER | STYLE_NAMED reaches the named user character styles; an unnamed
// one has STYLE_UNNAMED left over and stays as it was.
void StyleSet::setUsedMarks(unsigned mask, bool value) {
    const unsigned ignore = STYLE_USED | STYLE_UNUSED;
    for (std::size_t i = 0; i < charStyles_.size(); ++i) {
        unsigned f = charDisplayFlags(int(i)) & ~ignore;
        if (charStyles_[i] && (f & ~mask) == 0) charStyles_[i]->used = value;
    }
    for (std::size_t i = 0; i < paraStyles_.size(); ++i) {
        unsigned f = paraDisplayFlags(int(i)) & ~ignore;
        if (paraStyles_[i] && (f & ~mask) == 0) paraStyles_[i]->used = value;
    }
}

// Marks the bases too, so that a table written with usedOnly contains what the used styles are
// built on. The seen list ends the walk on a circular chain.
void StyleSet::markCharStyleChainUsed(int index) {
    std::vector<bool> seen(charStyles_.size(), false);
    for (int i = index; i >= 0 && std::size_t(i) < charStyles_.size() && !seen[std::size_t(i)];) {
        seen[std::size_t(i)] = true;
        CharStyle* s = charStyles_[std::size_t(i)].get();
        if (!s) break;
        s->used = true;
        i = s->basedOn;
    }
}

void StyleSet::markParaStyleChainUsed(int index) {
    std::vector<bool> seen(paraStyles_.size(), false);
    for (int i = index; i >= 0 && std::size_t(i) < paraStyles_.size() && !seen[std::size_t(i)];) {
        seen[std::size_t(i)] = true;
        ParaStyle* s = paraStyles_[std::size_t(i)].get();
        if (!s) break;
        s->used = true;
        i = s->basedOn;
    }
}

void StyleSet::setCharStyleUsed(int index, bool used) {
    if (CharStyle* s = charStyle(index)) s->used = used;
}

void StyleSet::setParaStyleUsed(int index, bool used) {
    if (ParaStyle* s = paraStyle(index)) s->used = used;
}

// The proposed base is where the walk starts: a base equal to index loops at once, and -1 never
// does.
bool StyleSet::wouldCharBaseLoop(int index, int newBase) const {
    return chainMeets(charStyles_, index, newBase);
}

bool StyleSet::wouldParaBaseLoop(int index, int newBase) const {
    return chainMeets(paraStyles_, index, newBase);
}

// ---- style table -------------------------------------------------------------------------------

void StyleSet::writeStyleTable(KWorksheetWriter& w, bool usedOnly, bool withBuiltIns) const {
    // Built-in styles lie below FIRST_USER_INDEX, so starting there leaves them out. Empty slots
    // write nothing.
    std::size_t first = withBuiltIns ? 0 : FIRST_USER_INDEX;
    w.writeRaw("{USTYLETAB ");
    for (std::size_t i = first; i < charStyles_.size(); ++i)
        if (charStyles_[i] && (!usedOnly || charStyles_[i]->used)) charStyles_[i]->writeRecord(w);
    for (std::size_t i = first; i < paraStyles_.size(); ++i)
        if (paraStyles_[i] && (!usedOnly || paraStyles_[i]->used)) paraStyles_[i]->writeRecord(w);
    w.writeRaw("}\n");
}

bool StyleSet::readUserStyleTable(KWorksheetReader& reader) {
    std::string token;
    reader.readToken(token);
    // False means that there is no further record here, at the end of input or at the closing
    // brace of the enclosing one. A skipped foreign record and a damaged table both answer true,
    // so a caller can go on reading.
    if (token.empty() || token == "}") return false;
    if (token == "{USTYLETAB") {
        readUserStyleTableFields(reader);
    } else if (token[0] == '{' && token.back() != '}') {
        // Only a record still open is skipped; after a "{NAME}" token, which has closed itself,
        // the skip would run into what follows.
        reader.skipRecord();
    }
    return true;
}

void StyleSet::readUserStyleTableFields(KWorksheetReader& reader) {
    try {
        ErrorGuard guard;
        while (WorksheetReadState::of(reader).readStyleTableRecord(reader, *this)) {
        }
    } catch (const ErrorJump& jump) {
        // A damaged table ends here; what was read stays.  Running out of memory is not
        // the table's to swallow.
        if (jump.record != &worksheetFileError) throw;
        reader.skipRecord();
    }
}

bool StyleSet::readStyleTable(KWorksheetReader& reader) {
    std::string token;
    reader.readToken(token);
    if (token.empty() || token == "}") return false;
    if (token == "{USTYLETAB" || token == "{STYLETAB") {
        invalidateResolved();
        try {
            ErrorGuard guard;
            while (WorksheetReadState::readStyleTableEntry(reader, *this)) {
            }
        } catch (const ErrorJump& jump) {
            // Damage in the file ends the table and keeps the entries stored so far; any other
            // error goes on to the caller, as in readUserStyleTableFields.
            if (jump.record != &worksheetFileError) throw;
            reader.skipRecord();
        }
    } else if (token[0] == '{' && token.back() != '}') {
        reader.skipRecord();
    }
    return true;
}

void StyleSet::mergeStyles(const StyleSet& other) {
    charStyleIndexMap.clear();
    paraStyleIndexMap.clear();
    for (std::size_t i = FIRST_USER_INDEX; i < other.charStyles_.size(); ++i) {
        if (!other.charStyles_[i]) continue;
        auto copy = std::make_unique<CharStyle>(*other.charStyles_[i]);
        // Kept to see whether addCharStyle stored this copy or discarded it for an equal style. In
        // the second case the copy is already destroyed, so the pointer may only be compared.
        CharStyle* stored = copy.get();
        int at = addCharStyle(std::move(copy), -1);
        if (at < 0) continue;
        charStyleIndexMap.set(int(i), at);
        if (charStyle(at) != stored) continue;   // an equal style was there already
        // The copied basedOn still counts in the other set's slots. If slot 40 there was stored in
        // slot 52 here, a style based on 40 becomes based on 52. Bases below FIRST_USER_INDEX are
        // built-in and keep their number.
        if (stored->basedOn >= FIRST_USER_INDEX && charStyleIndexMap.contains(stored->basedOn)) {
            int mapped = charStyleIndexMap.map(stored->basedOn);
            if (mapped != 0) stored->basedOn = std::int16_t(mapped);
        }
        // The link may now run into styles this set already had, so a base that would close a
        // circle is cut off.
        if (wouldCharBaseLoop(at, stored->basedOn)) stored->basedOn = -1;
    }
    for (std::size_t i = FIRST_USER_INDEX; i < other.paraStyles_.size(); ++i) {
        if (!other.paraStyles_[i]) continue;
        auto copy = std::make_unique<ParaStyle>(*other.paraStyles_[i]);
        ParaStyle* stored = copy.get();
        int at = addParaStyle(std::move(copy), -1);
        if (at < 0) continue;
        // Set for reused styles as well as for new ones, so either kind can be looked up as a base
        // by the styles that follow.
        paraStyleIndexMap.set(int(i), at);
        if (paraStyle(at) != stored) continue;
        if (stored->basedOn >= FIRST_USER_INDEX && paraStyleIndexMap.contains(stored->basedOn)) {
            int mapped = paraStyleIndexMap.map(stored->basedOn);
            if (mapped != 0) stored->basedOn = std::int16_t(mapped);
        }
        if (wouldParaBaseLoop(at, stored->basedOn)) stored->basedOn = -1;
    }
    // The basedOn links were changed after addParaStyle had dropped the resolved forms, so
    // whatever was resolved in between has to go too.
    dropAllResolved();
}

// ---- describing ----------------------------------------------------------------------------------

void StyleSet::describeCharStyleText(int index, std::string& out) const {
    out.clear();
    const CharStyle* s = charStyle(index);
    if (!s) {
        out = "No defined attributes.";
        return;
    }
    // A basedOn of -1 gives null here, so a style without a base, or with an unnamed one, starts
    // with no words.
    const CharStyle* base = charStyle(s->basedOn);
    std::string words;
    if (base && base->name) words = "Style \"" + *base->name + "\"";
    s->describe(words);
    out = words.empty() ? "No defined attributes." : words + ".";
}

void StyleSet::describeParaStyleText(int index, std::string& out) const {
    out.clear();
    const ParaStyle* s = paraStyle(index);
    if (!s) {
        out = "No defined attributes.";
        return;
    }
    const ParaStyle* base = paraStyle(s->basedOn);
    std::string words;
    // Only the direct base is named; bases further up the chain do not appear.
    if (base && base->name) words = "Style \"" + *base->name + "\"";
    s->describe(words);
    out = words.empty() ? "No defined attributes." : words + ".";
}

// ---- edits -----------------------------------------------------------------------------------------

namespace {
// The character rule of style edits: set what is requested and differs from the effective
// style; clear it again when the base gives the same value.  Answers whether target changed.
bool applyCharRule(CharStyle& t, const CharStyle& req, const CharStyle& eff, const CharStyle& base) {
    // The effective style decides whether a request changes anything, and the base decides how it
    // is stored: as a value, or as "not set" when the base supplies it already.
    bool changed = false;
    if (req.fontName && req.fontName != eff.fontName) {
        t.fontName = req.fontName == base.fontName ? std::nullopt : req.fontName;
        changed = true;
    }
    if (req.sizeMode != 0 && (req.sizeMode != eff.sizeMode || req.size != eff.size)) {
        // Only sizes of mode 1 can be left to the base. Mode 1 with size 12 over a base of mode 1
        // and size 12 stores 0 and 0; in another mode the size is stored even if the base has the
        // same.
        bool same = req.sizeMode == 1 && base.sizeMode == 1 && req.size == base.size;
        t.sizeMode = same ? 0 : req.sizeMode;
        t.size = same ? 0 : req.size;
        changed = true;
    }
    if (req.colourDefined &&
        (!eff.colourDefined || req.color.red != eff.color.red || req.color.green != eff.color.green ||
         req.color.blue != eff.color.blue || req.colourKind != eff.colourKind)) {
        bool same = base.colourDefined && req.color.red == base.color.red &&
                    req.color.green == base.color.green && req.color.blue == base.color.blue &&
                    req.colourKind == base.colourKind;
        if (same) {
            t.colourDefined = 0;
        } else {
            t.color = req.color;
            t.colourKind = req.colourKind;
            t.colourDefined = 1;
        }
        changed = true;
    }
    // 0 means no request. A request of 2 over an effective 1 is stored as 2, or as 0 when the base
    // already has 2, so that the base shows through again.
    auto triState = [&](int CharStyle::*field) {
        if (req.*field != 0 && req.*field != eff.*field) {
            t.*field = req.*field == base.*field ? 0 : req.*field;
            changed = true;
        }
    };
    triState(&CharStyle::italic);
    triState(&CharStyle::bold);
    triState(&CharStyle::underline);
    // These fields are not compared with the base, so a value equal to it is stored all the same.
    auto plain = [&](int CharStyle::*field) {
        if (req.*field != 0 && req.*field != eff.*field) {
            t.*field = req.*field;
            changed = true;
        }
    };
    plain(&CharStyle::spareAttribute);
    plain(&CharStyle::inputAttribute);
    plain(&CharStyle::readOnly);
    plain(&CharStyle::lineBreak);
    plain(&CharStyle::charsetCode);
    return changed;
}
}  // namespace

bool StyleSet::changeCharStyle(int& index, int paraIndex, const CharStyle& requested,
                               int overrideIndex) {
    // With an override the edited index is passed as the strongest layer and the override takes
    // the place of the character style. The base below is the same combination without the edited
    // style. Both are copies, because the cache entries they come from are dropped during the
    // edit.
    CharStyle effective = overrideIndex == -1 ? effectiveCharStyle(index, paraIndex, -1)
                                              : effectiveCharStyle(overrideIndex, paraIndex, index);
    CharStyle base = overrideIndex == -1 ? effectiveCharStyle(-1, paraIndex, -1)
                                         : effectiveCharStyle(overrideIndex, paraIndex, -1);
    CharStyle* current = charStyle(index);
    // Only an unnamed user style is changed in place. For a named or built-in style, or none, the
    // edit goes into a new style, so other text using the old index keeps its look.
    bool privateStyle = current && index >= FIRST_USER_INDEX && !current->name;
    CharStyle target = privateStyle ? *current : CharStyle(index);
    if (!applyCharRule(target, requested, effective, base)) return false;
    int oldIndex = index;
    if (privateStyle) {
        *current = target;
        current->index = std::int16_t(index);
    } else {
        // With no slot free the index passed is -1; addCharStyle then searches once more and
        // answers -1, so the edit fails and index is unchanged.
        int at = addCharStyle(std::make_unique<CharStyle>(target), firstFreeUserChar());
        if (at < 0) return false;
        index = at;
    }
    // The assignment in place bypasses addCharStyle, so the cached combinations are cleared here.
    // The owner is then told about the index the text had before the edit.
    for (auto& chain : cache_) chain.clear();
    invalidateCharCombination(oldIndex, paraIndex, -1);
    CharStyle* stored = charStyle(index);
    // An edit that takes back the last difference leaves an empty style. It is removed and the
    // caller gets its base, which can be -1. The base is read first because the removal destroys
    // the style.
    if (stored && stored->isEmpty()) {
        int base = stored->basedOn;
        removeCharStyle(index);
        index = base;
    }
    return true;
}

bool StyleSet::changeParaStyle(int& index, const ParaStyle& requested) {
    ParaStyle effective = resolvedParaStyle(index);
    ParaStyle* current = paraStyle(index);
    bool privateStyle = current && index >= FIRST_USER_INDEX && !current->name;
    // Only a private style is compared with a base; a new one stores each requested difference
    // outright.
    ParaStyle base = privateStyle ? resolvedParaStyle(current->basedOn) : ParaStyle(-1);
    ParaStyle target = privateStyle ? *current : ParaStyle(index);
    bool changed = false;
    // For these fields 0 means no request; in a private style, a value equal to the base's is
    // stored as 0.
    auto mode = [&](int ParaStyle::*field) {
        if (requested.*field != 0 && requested.*field != effective.*field) {
            target.*field = privateStyle && requested.*field == base.*field ? 0 : requested.*field;
            changed = true;
        }
    };
    mode(&ParaStyle::justification);
    mode(&ParaStyle::spacing);
    mode(&ParaStyle::newPage);
    mode(&ParaStyle::extraMode);
    mode(&ParaStyle::listKind);
    // Here -1 means no request, so 0 can be asked for as a real value. The base is not consulted.
    auto value = [&](int ParaStyle::*field) {
        if (requested.*field != -1 && requested.*field != effective.*field) {
            target.*field = requested.*field;
            changed = true;
        }
    };
    value(&ParaStyle::firstIndent);
    value(&ParaStyle::preleading);
    value(&ParaStyle::postleading);
    if (requested.nextStyle != -1 && requested.nextStyle != effective.nextStyle) {
        target.nextStyle = requested.nextStyle;
        changed = true;
    }
    if (requested.leftMarginMode != 0 && requested.leftMarginMode != effective.leftMarginMode &&
        requested.leftMargin != effective.leftMargin) {
        target.leftMarginMode = requested.leftMarginMode;
        target.leftMargin = requested.leftMargin;
        changed = true;
    }
    if (requested.rightMarginMode != 0 && requested.rightMarginMode != effective.rightMarginMode &&
        requested.rightMargin != effective.rightMargin) {
        target.rightMarginMode = requested.rightMarginMode;
        target.rightMargin = requested.rightMargin;
        changed = true;
    }
    // The conditional yields a temporary copy, which the const reference keeps alive to the end of
    // the function.
    const CharStyle& charBase = privateStyle ? base.charPart : CharStyle(-1);
    if (applyCharRule(target.charPart, requested.charPart, effective.charPart, charBase))
        changed = true;
    if (!changed) return false;
    if (privateStyle) {
        *current = target;
        current->index = std::int16_t(index);
        // Tells the owner which style changed; the full drop that follows also reaches styles
        // based on it, whose resolved forms contain its old values.
        invalidateResolvedParaStyle(index);
        dropAllResolved();
    } else {
        int at = addParaStyle(std::make_unique<ParaStyle>(target), firstFreeUserPara());
        if (at < 0) return false;
        index = at;
    }
    ParaStyle* stored = paraStyle(index);
    if (stored && stored->isEmpty()) {
        // Read before the removal, which destroys the stored style; index then falls back to this
        // base.
        int base = stored->basedOn;
        removeParaStyle(index);
        index = base;
    }
    return true;
}

// Requests the complete character look of sourcePara on top of targetPara, so the new unnamed
// style holds just the differences. When both paragraphs look the same nothing changes and the
// answer is -1, as it is when the table is full. The look is copied first, so that its name can be
// cleared without touching the resolved style.
int StyleSet::charStyleForParaAndChar(int sourcePara, int targetPara) {
    int index = -1;
    CharStyle requested = resolvedParaStyle(sourcePara).charPart;
    requested.name.reset();
    changeCharStyle(index, targetPara, requested, -1);
    return index;
}

// The state of one read of worksheet records: style records with their renumbering.
#include "document/styles/WorksheetReadState.h"

#include "document/records/WorksheetFileError.h"
#include "document/styles/StyleSet.h"

namespace {
constexpr std::size_t GROWTH = 32;

// Grows a renumbering array to hold `index` (new slots 0), in steps of 32.
void growRenumber(std::vector<int>& table, int index) {
    // The sign is tested before the cast, which would turn a negative index into a huge size.
    if (index < 0 || std::size_t(index) < table.size()) return;
    // Index 300 gives 300 / 32 + 1 = 10 steps, so 320 slots. Entries already recorded keep their
    // values.
    table.resize((std::size_t(index) / GROWTH + 1) * GROWTH, 0);
}

bool isRecordToken(const std::string& token) { return !token.empty() && token[0] == '{'; }
// Needs a token that is not empty; callers test isRecordToken first.
bool closesItself(const std::string& token) { return token.back() == '}'; }

// Built-in indices are the same in file and set and pass straight through. A 0 can stand for "not
// mapped" because user styles are stored at 256 or above, so no recorded target is 0.
int mapUserStyle(int index, const std::vector<int>& renumber) {
    if (index < StyleSet::FIRST_USER_INDEX) return index;
    int mapped = WorksheetReadState::renumbered(renumber, index);
    return mapped != 0 ? mapped : index;
}

// Stores a character or paragraph style read from the file: a built-in one at its own index,
// a user one wherever the set has room, remembered in `renumber` and with its based-on link
// renumbered too.  A based-on link that would close a cycle is refused.
template <typename Style, typename Add, typename Lookup, typename Loops>
void storeStyle(std::unique_ptr<Style> style, std::vector<int>& renumber, Add add, Lookup lookup,
                Loops loops) {
    // Index, base and address are taken now because the style is moved into the set below.
    int own = style->index;
    int based = style->basedOn;
    Style* stored = style.get();
    int at;
    if (own >= 0 && own < StyleSet::FIRST_USER_INDEX) {
        at = add(std::move(style), own);
    } else {
        at = add(std::move(style), -1);
        // A style without a user index of its own is still stored, but nothing in the file can
        // refer to it, so no mapping is kept.
        if (at >= 0 && own >= StyleSet::FIRST_USER_INDEX) {
            growRenumber(renumber, own);
            // Recorded even when the set dropped the style and answered the index of an equal one,
            // so references in the file still lead to a matching style.
            renumber[std::size_t(own)] = at;
        }
        // The set may have dropped the new style, leaving `stored` dangling. It is only compared
        // until the slot proves to hold that very object; otherwise the link of an existing style
        // would be changed.
        if (at >= 0 && lookup(at) == stored && based >= StyleSet::FIRST_USER_INDEX) {
            int mapped = WorksheetReadState::renumbered(renumber, based);
            if (mapped != 0) stored->basedOn = std::int16_t(mapped);
        }
    }
    // Checked last, because the walk follows links by slot and needs both the final index and the
    // renumbered base.
    if (at >= 0 && lookup(at) == stored && loops(at, stored->basedOn)) stored->basedOn = -1;
}
}  // namespace

WorksheetReadState& WorksheetReadState::of(KWorksheetReader& reader) {
    if (!reader.readState) reader.readState = std::make_unique<WorksheetReadState>();
    // Only this class derives from the reader's state.
    return static_cast<WorksheetReadState&>(*reader.readState);
}

int WorksheetReadState::renumbered(const std::vector<int>& table, int index) {
    return index >= 0 && std::size_t(index) < table.size() ? table[std::size_t(index)] : 0;
}

int WorksheetReadState::mapCharStyle(int index) const { return mapUserStyle(index, charStyleRenumber); }

int WorksheetReadState::mapParaStyle(int index) const { return mapUserStyle(index, paraStyleRenumber); }

// The caller has already read the record's token, so each branch reads only the fields. On false
// nothing has been consumed, and the caller must deal with the rest of the record. True means the
// record was read, even if its style found no slot.
bool WorksheetReadState::readStyleTable(KWorksheetReader& reader, StyleSet& set,
                                        const std::string& recordName) {
    if (recordName == "{CSTYLE") {
        storeStyle(
            CharStyle::readCharStyle(reader), charStyleRenumber,
            [&](std::unique_ptr<CharStyle> s, int at) { return set.addCharStyle(std::move(s), at); },
            [&](int at) { return set.charStyle(at); },
            [&](int at, int based) { return set.wouldCharBaseLoop(at, based); });
        return true;
    }
    if (recordName == "{PSTYLE") {
        storeStyle(
            ParaStyle::readParaStyle(reader), paraStyleRenumber,
            [&](std::unique_ptr<ParaStyle> s, int at) { return set.addParaStyle(std::move(s), at); },
            [&](int at) { return set.paraStyle(at); },
            [&](int at, int based) { return set.wouldParaBaseLoop(at, based); });
        return true;
    }
    if (recordName == "{FONT") {
        int number = -1;
        auto style = ParaStyle::readR3Font(reader, number);
        // Without a style there is nothing to store, but the record still counts as handled.
        if (!style) return true;
        // Font 1 replaces paragraph style 0; other fonts get a user index.
        int at = set.addParaStyle(std::move(style), number == 1 ? 0 : -1);
        // Remembers where the font went, so that oldRegions can later find its style by font
        // number.
        if (at >= 0) oldRegions.setFontStyle(number, at);
        return true;
    }
    return false;
}

bool WorksheetReadState::readStyleTableRecord(KWorksheetReader& reader, StyleSet& set) {
    std::string token;
    reader.readToken(token);
    if (token.empty() || token == "}") return false;
    if (!isRecordToken(token)) raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
    if (!readStyleTable(reader, set, token)) {
        // Moves past the faulty record before raising. A token such as "{NAME}" is already
        // complete, and skipping after it would run into the enclosing table.
        if (!closesItself(token)) reader.skipRecord();
        raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
    }
    return true;
}

// Unlike readStyleTableRecord it keeps no renumbering, which is why it can be static: user styles
// replace their namesakes through the ByName calls.
bool WorksheetReadState::readStyleTableEntry(KWorksheetReader& reader, StyleSet& set) {
    std::string token;
    reader.readToken(token);
    if (token.empty() || token == "}") return false;
    if (!isRecordToken(token)) raiseWorksheetError(WORKSHEET_ERROR_SYNTAX);
    if (token == "{CSTYLE") {
        auto style = CharStyle::readCharStyle(reader);
        int own = style->index;
        CharStyle* stored = style.get();
        int at = own >= 0 && own < StyleSet::FIRST_USER_INDEX
                     ? set.addCharStyle(std::move(style), own)
                     : set.addCharStyleByName(std::move(style));
        // An unnamed user style is not stored and gives -1, so the index test must come before
        // `stored` is used.
        if (at >= 0 && set.charStyle(at) == stored && set.wouldCharBaseLoop(at, stored->basedOn))
            stored->basedOn = -1;
    } else if (token == "{PSTYLE") {
        auto style = ParaStyle::readParaStyle(reader);
        int own = style->index;
        ParaStyle* stored = style.get();
        int at = own >= 0 && own < StyleSet::FIRST_USER_INDEX
                     ? set.addParaStyle(std::move(style), own)
                     : set.addParaStyleByName(std::move(style));
        if (at >= 0 && set.paraStyle(at) == stored && set.wouldParaBaseLoop(at, stored->basedOn))
            stored->basedOn = -1;
    } else if (!closesItself(token)) {
        // Records of other kinds are tolerated here, where readStyleTableRecord raises a syntax
        // error.
        reader.skipRecord();
    }
    // Tells the caller to go on to the next record, whether or not this one was stored.
    return true;
}

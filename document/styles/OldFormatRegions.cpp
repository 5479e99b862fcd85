// The oldest format's loose regions gathered into execution groups, and its font numbers.
#include "document/styles/OldFormatRegions.h"

#include "document/styles/StyleSet.h"
#include "document/styles/CharStyle.h"

namespace {
// Gathers loose region records into groups and maps font numbers to paragraph styles. Input and
// comment regions go through addRegion, which opens a group when none is open, appends the region
// and records the group under the region's number. An output region looks its number up there and
// reaches its group even after that group was closed, so it has to come after its input. Both
// tables grow in steps of GROWTH slots.
constexpr std::size_t GROWTH = 32;
}

void OldFormatRegions::setFontStyle(int fontNumber, int styleIndex) {
    if (fontNumber < 0 || fontNumber >= ParaStyle::FONT_NUMBER_LIMIT) return;
    // Rounds the size up to a multiple of 32, so font 40 gives 64 slots. New slots hold -1 for "no
    // style", which paragraphStyle answers as 0.
    std::size_t need = (std::size_t(fontNumber) / GROWTH + 1) * GROWTH;
    if (fontStyleMap.size() < need) fontStyleMap.resize(need, -1);
    fontStyleMap[std::size_t(fontNumber)] = std::int16_t(styleIndex);
    if (fontNumber > fontStyleMapLast) fontStyleMapLast = fontNumber;
}

int OldFormatRegions::paragraphStyle(int n) const {
    if (n < 0 || n > fontStyleMapLast || std::size_t(n) >= fontStyleMap.size()) return 0;
    int style = fontStyleMap[std::size_t(n)];
    return style < 0 ? 0 : style;
}

int OldFormatRegions::charStyle(StyleSet* set, int first, int second) const {
    if (!set) return -1;
    return set->charStyleForParaAndChar(paragraphStyle(first), paragraphStyle(second));
}

void OldFormatRegions::rememberGroup(int regionNumber, Element* group) {
    // Region numbers come from the file: only a bounded range is remembered.
    if (regionNumber < 0 || regionNumber >= REGION_LIMIT) return;
    if (std::size_t(regionNumber) >= groupsByRegion.size())
        groupsByRegion.resize((std::size_t(regionNumber) / GROWTH + 1) * GROWTH, nullptr);
    groupsByRegion[std::size_t(regionNumber)] = group;
}

void OldFormatRegions::addRegion(OldRegionGroups* groups, Element*& element, int regionNumber,
                                 bool testComplete) {
    if (!groups) return;   // no execution groups available: the element stays as it is
    Element* region = element;
    if (!region) {
        // A region that could not be read still opens its group, so that its output region
        // finds the group under its number.
        if (!currentGroup) {
            currentGroup = groups->newGroup();
            element = currentGroup;
        }
        if (regionNumber != -1) rememberGroup(regionNumber, currentGroup);
        return;
    }
    if (!currentGroup) {
        currentGroup = groups->newGroup();
        element = currentGroup;
    } else {
        // The open group was handed out for insertion when it was created; null keeps the caller
        // from inserting it twice.
        element = nullptr;
    }
    groups->append(currentGroup, region);
    if (regionNumber != -1) rememberGroup(regionNumber, currentGroup);
    // Only a complete input closes the group; after a comment it stays open for the next region.
    if (testComplete && groups->inputComplete(currentGroup)) currentGroup = nullptr;
}

void OldFormatRegions::addInputRegion(OldRegionGroups* groups, Element*& element, int regionNumber) {
    addRegion(groups, element, regionNumber, true);
}

void OldFormatRegions::addCommentRegion(OldRegionGroups* groups, Element*& element, int regionNumber) {
    addRegion(groups, element, regionNumber, false);
}

void OldFormatRegions::addOutputRegion(OldRegionGroups* groups, Element*& element, int regionNumber) {
    if (!groups) return;
    Element* group = nullptr;
    if (regionNumber >= 0 && std::size_t(regionNumber) < groupsByRegion.size())
        group = groupsByRegion[std::size_t(regionNumber)];
    if (group) {
        groups->attachOutput(group, element);
        element = nullptr;
        return;
    }
    // Without a remembered group the output joins the open group or opens one, and -1 keeps its
    // number from being recorded.
    addRegion(groups, element, -1, false);
}

#pragma once
// OldFormatRegions: the reader's side of the oldest worksheet format, whose input, comment and
// output regions stand loose in the file and are gathered into execution groups as they are
// read: an input region opens a group (or joins the open one until its statements are
// complete), an output region joins the group its region number names.  It also keeps the
// format's "{FONT" numbers, which stand for paragraph styles.  One lives in each read's state
// (WorksheetReadState), so two reads never share groups or fonts.

#include <cstdint>
#include <vector>

class Element;
class StyleSet;

// What the oldest format's region records need from execution groups; the execution group
// layer supplies it once at start-up (WorksheetTagTable::setOldRegionGroups).
class OldRegionGroups {
public:
    virtual ~OldRegionGroups() = default;
    virtual Element* newGroup() = 0;                                 // an empty group
    virtual void append(Element* group, Element* region) = 0;
    virtual void attachOutput(Element* group, Element* region) = 0;
    virtual bool inputComplete(Element* group) = 0;                 // statements complete
};

class OldFormatRegions {
public:
    // Highest region number remembered for the output regions.
    static constexpr int REGION_LIMIT = 1 << 16;

    // A region record read into `element` (null when it could not be read).  On return
    // `element` is the group to insert where the record stood, or null when the region went
    // into a group inserted before.  Without `groups` the element stays as it is.
    void addInputRegion(OldRegionGroups* groups, Element*& element, int regionNumber);
    void addCommentRegion(OldRegionGroups* groups, Element*& element, int regionNumber);
    void addOutputRegion(OldRegionGroups* groups, Element*& element, int regionNumber);

    // "{FONT" number n was stored as paragraph style `styleIndex`.
    void setFontStyle(int fontNumber, int styleIndex);
    // The paragraph style font number n stands for (0 when none).
    int paragraphStyle(int fontNumber) const;
    // The character style of a run in font `first` inside a paragraph of font `second`; -1
    // without a style set.
    int charStyle(StyleSet* set, int first, int second) const;

    std::vector<std::int16_t> fontStyleMap;
    int fontStyleMapLast = -1;
    Element* currentGroup = nullptr;
    std::vector<Element*> groupsByRegion;

private:
    void addRegion(OldRegionGroups* groups, Element*& element, int regionNumber, bool testComplete);
    void rememberGroup(int regionNumber, Element* group);
};

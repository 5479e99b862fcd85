#pragma once
// What the record fuzz targets share: one element written as its record, and one record read
// through the tag table.
#include <cstdlib>
#include <memory>
#include <string>

#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/WorksheetTagTable.h"
#include "document/tree/Element.h"
#include "util/errjump.h"

inline std::string writtenRecord(Element* e) {
    KWorksheetWriter writer;
    WalkControl control;
    control.flags = WALK_BEFORE | WALK_AFTER;
    control.writer = &writer;
    walkTask(*e, WalkTask::WriteRecord, control);
    return writer.getBuffer();
}

// One record; a stream that is no record at all (a token without "{") raises the reader's
// format error, which ends the run as the worksheet reader's own guard does.
inline Element* readOneRecord(KWorksheetReader& reader, bool& more) {
    Element* e = nullptr;
    try {
        ErrorGuard guard;
        more = worksheetTagTable.readNewRep(reader, e, nullptr, false, nullptr);
    } catch (const ErrorJump&) {
        more = false;
        delete e;
        e = nullptr;
    }
    return e;
}

// Ends the run as a finding when a property does not hold.
inline void fuzzCheck(bool ok) {
    if (!ok) std::abort();
}

// A plot region has no size yet (it holds 0 0 0 and gets the default size when first
// measured), or a stored size within the element's bounds.
template <typename Region>
void checkRegionSize(const Region& region) {
    if (!region.isSized()) {
        fuzzCheck(region.storedWidth() == 0 && region.storedHeight() == 0 && region.storedExtra() == 0);
        return;
    }
    fuzzCheck(region.plotWidth() >= region.minWidth() && region.plotWidth() <= Region::kMaxStoredSize);
    fuzzCheck(region.plotHeight() >= region.minHeight() && region.plotHeight() <= Region::kMaxStoredSize);
}

// The element written, read back and written again gives the same text.
inline void checkRecordRoundTrip(Element* e) {
    const std::string first = writtenRecord(e);
    KWorksheetReader back;
    back.openMemory(first + "}");
    back.majorVersion = 3;
    bool again = true;
    std::unique_ptr<Element> second(readOneRecord(back, again));
    fuzzCheck(second != nullptr);
    fuzzCheck(writtenRecord(second.get()) == first);
}

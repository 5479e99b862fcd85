#pragma once
// What the record fuzz targets share: one element written as its record, and one record read
// through the tag table.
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
    e->walkMethod(&Element::writeElement, control);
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

// KViewOptions: the "{VIEWOPTS " record.
#include "document/styles/KViewOptions.h"

#include <string>

#include "document/records/KWorksheetReader.h"
#include "document/records/KWorksheetWriter.h"
#include "util/errjump.h"

// Stores the six settings as one record of six integers and reads them back so that a failed read
// changes no member. read fetches the first token and passes it to readRecord, which a caller
// already holding a token can enter directly. isZoomRow checks the command's range before using it
// as an offset into the zoom table: 1803 looks at row 2.
bool KViewOptions::isZoomRow(int numerator, int denominator, int command) {
    if (command < ZOOM_50 || command > ZOOM_400) return false;
    const ZoomRatio& ratio = kZoomRatios[command - ZOOM_50];
    return ratio.numerator == numerator && ratio.denominator == denominator;
}

bool KViewOptions::write(KWorksheetWriter& writer) const {
    writer.writeRaw("{VIEWOPTS ");
    writer.writeInt(showSectionRanges).writeInt(showGroupRanges).writeInt(showInvisibles);
    writer.writeInt(zoomNumerator).writeInt(zoomDenominator).writeInt(zoomCommand);
    writer.writeRaw("}");
    return true;
}

bool KViewOptions::read(KWorksheetReader& reader) {
    // Taken before the token, whose brace raises the nesting; a depth taken afterwards would let
    // the skip in readRecord stop inside the record.
    const long depth = reader.braceDepth();
    std::string token;
    reader.readToken(token);
    if (token.empty()) return false;
    return readRecord(reader, token, depth);
}

bool KViewOptions::readRecord(KWorksheetReader& reader, const std::string& token, long depth) {
    bool good = false;
    if (token == "{VIEWOPTS") {
        // Values are collected here first, so a record that breaks off at the fourth number leaves
        // the members as they were.
        int values[6] = {};
        try {
            ErrorGuard guard;
            for (int& v : values) reader.readInt(v);
            good = true;
        } catch (const ErrorJump&) {
            good = false;
        }
        if (good) {
            showSectionRanges = values[0] != 0 ? 1 : 0;
            showGroupRanges = values[1] != 0 ? 1 : 0;
            showInvisibles = values[2] != 0 ? 1 : 0;
            // A zoom is taken only as one row of the zoom table; anything else (a denominator
            // of 0 among it) reads as 100 %.
            if (isZoomRow(values[3], values[4], values[5])) {
                zoomNumerator = values[3];
                zoomDenominator = values[4];
                zoomCommand = values[5];
            } else {
                zoomNumerator = zoomDenominator = 1;
                zoomCommand = ZOOM_100;
            }
        }
    }
    // The rest of the record, whatever it was (a "{NAME}" token has closed itself).
    if (reader.braceDepth() > depth) reader.skipToDepth(depth);
    return good;
}

// Document::writeWorksheet: the document as a worksheet file or a style set file.
#include "document/edit/Document.h"

#include <cstdio>

#include "document/edit/WorksheetFormat.h"
#include "document/records/KWorksheetWriter.h"
#include "document/styles/KViewOptions.h"
#include "document/styles/StyleSet.h"
#include "document/tree/Element.h"
#include "document/tree/ElementPosition.h"
#include "util/errjump.h"

namespace {
// Style flags (StyleSet.h) of the styles a worksheet keeps besides those its elements use,
// and of those a style set file keeps.
constexpr unsigned WORKSHEET_STYLE_MASK = 30;
// 31 is binary 11111 and WORKSHEET_STYLE_MASK, 30, is 11110, so the two masks differ only in the
// lowest bit.
constexpr unsigned STYLE_FILE_MASK = 31;
}  // namespace

// With `whole` false only the version header and the style table are written; the mark and the
// view options are then ignored even if given. A false result can come after part of the output
// has been written.
bool Document::writeWorksheet(KWorksheetWriter& writer, ElementPosition* mark, const KViewOptions* viewOptions,
                              bool whole) {
    try {
        // Declared inside the try block, so it is destroyed before the handler below runs.
        ErrorGuard guard;
        writer.majorVersion = kWorksheetFormatMajor;
        writer.minorVersion = kWorksheetFormatMinor;
        char version[32];
        // The version goes out twice, as two integers and as one string: numbers 3 and 1 would
        // give "3.1".
        std::snprintf(version, sizeof version, "%d.%d", kWorksheetFormatMajor, kWorksheetFormatMinor);
        writer.writeRaw("{VERSION ");
        writer.writeInt(kWorksheetFormatMajor).writeInt(kWorksheetFormatMinor);
        writer.writeQuotedCStr(kWorksheetPlatformNt).writeQuotedCStr(version);
        writer.writeRaw("}\n");
        if (StyleSet* styles = styleSet()) {
            if (whole) {
                // Must come before setUsedMarks, since this walk clears the used marks first; in
                // the other order the styles kept by the mask would lose theirs.
                walks_.markUsedStyles(root());
                styles->setUsedMarks(WORKSHEET_STYLE_MASK, true);
            } else {
                styles->setUsedMarks(STYLE_FILE_MASK, true);
            }
            styles->writeStyleTable(writer, true, true);
        }
        if (whole) {
            if (Element* top = root()) {
                WalkControl control;
                control.flags = WALK_BEFORE | WALK_AFTER;
                control.writer = &writer;
                control.writeMode = 2;
                walkTask(*top, WalkTask::WriteRecord, control);
            }
            if (mark) writeMark(writer, *mark);
            if (viewOptions) viewOptions->write(writer);
        }
        writer.writeRaw("\n");
        // Flushed inside the try block, so an ErrorJump raised at this point also turns into a
        // false result.
        writer.flush();
    } catch (const ErrorJump&) {
        return false;
    }
    return true;
}

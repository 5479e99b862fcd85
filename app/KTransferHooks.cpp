// The fragment reader's way to the clipboard and the drag data, both in the format given at
// start-up.
#include "app/KTransferHooks.h"

#include "platform/gui/Clipboard.h"
#include "platform/gui/DragServer.h"

namespace {
std::uint32_t transferFormat = 0;
}  // namespace

void setTransferFormat(std::uint32_t worksheetFormat) { transferFormat = worksheetFormat; }

std::unique_ptr<WorksheetFragment> transferFragment(WorksheetFragment::Source source) {
    // The callbacks capture this local copy, so one transfer keeps to one format even if
    // setTransferFormat is called meanwhile.
    const std::uint32_t format = transferFormat;
    WorksheetFragment::TransferSource from;
    // Only SOURCE_DRAG reads the drag data; a different source value falls to the clipboard. The
    // three callbacks are set together, so that length and bytes come from the same place that was
    // asked for the format.
    if (source == WorksheetFragment::SOURCE_DRAG) {
        from.hasFormat = [format] { return DragServer::hasFormat(format); };
        from.dataLength = [format] { return DragServer::getDataLength(format); };
        from.fetch = [format](char* buffer, std::size_t length) { return DragServer::pasteData(format, buffer, length); };
    } else {
        from.hasFormat = [format] { return Clipboard::hasFormat(format); };
        from.dataLength = [format] { return Clipboard::getDataLength(format); };
        from.fetch = [format](char* buffer, std::size_t length) { return Clipboard::pasteData(format, buffer, length); };
    }
    return WorksheetFragment::readTransferFragment(from);
}

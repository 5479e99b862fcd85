#pragma once
// The clipboard and the drag data of the GUI layer as worksheet fragments, in the worksheet
// clipboard format.
#include <cstdint>
#include <memory>

#include "document/elements/WorksheetFragment.h"

// The format the transfers read (0: none, so nothing is read).
void setTransferFormat(std::uint32_t worksheetFormat);
// A new fragment of the worksheet text on the clipboard or in the drag data; null when the
// source holds none in the format (WorksheetFragment::readTransferFragment).
std::unique_ptr<WorksheetFragment> transferFragment(WorksheetFragment::Source source);

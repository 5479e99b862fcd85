#pragma once
// storage_reserve_exact: the first small block of an area sized to what the caller is about to
// put there, for a copy that is then kept for long (a math element's expression).

#include <cstddef>

#include "tovu/storage.h"

// Gives an area that has no small block yet a first one of exactly `words` words.  The blocks
// an area opens by itself grow 14, 30, 62, ... words, and a small copy kept for long would hold
// the unused rest of the last one, often more than the copy itself.  Nothing for an area that
// already has a small block or for more than a full block; once the block is used up the area
// opens blocks of its own again.
void storage_reserve_exact(StorageArea* area, std::size_t words);

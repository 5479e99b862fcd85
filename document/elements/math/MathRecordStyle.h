#pragma once
// The character style index of a math element's record, shared by the readers of the math
// element kinds.

class KWorksheetReader;

// Reads the index: a user style (above 255) goes through the file's style map, an unmapped one
// is kept; an index the element cannot hold gives `fallback`.
int readMathStyleIndex(KWorksheetReader& reader, int fallback);

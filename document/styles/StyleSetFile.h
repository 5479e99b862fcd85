#pragma once
// Reading a style set file: a worksheet file whose first record is the "{VERSION" header and
// whose next record is a style table ("{USTYLETAB " or "{STYLETAB ").  Any worksheet file
// can be read this way; only its style table is taken.  The styles are merged into the set as
// StyleSet::readStyleTable merges them (built-in styles replaced at their index, named user
// styles by name).  Reader errors are caught here: what was merged before a damaged record
// stays.  No window is involved.

#include <string>

class StyleSet;

enum class StyleFileResult {
    NotOpened,   // the file could not be opened
    NotMerged,   // no header, the file ended, or the table was damaged
    Merged,      // a style table was read, or the record after the header is another record
};

StyleFileResult readStyleSetFile(const std::string& path, StyleSet& styles);
// The same on bytes in memory (the file's content).
StyleFileResult readStyleSetBytes(const std::string& bytes, StyleSet& styles);

#pragma once
// The word split of the program path that ddesend starts when no worksheet program answers.
//
// The path is a command line of at most 259 bytes in a 260-byte buffer.  It is split into words
// at blanks (space and tab), without a shell:
//  1. A run of blanks between words gives no empty word; blanks at either end give none.
//  2. A part in double quotes belongs to the word it stands in, blanks and all; the quotes
//     themselves are dropped ("" alone makes an empty word).
//  3. A quote that is never closed takes the rest of the path into the word.
// Nothing else is special: backslashes are kept as they are.
//
// The split reads at most `size` bytes and stops earlier at a NUL, so a buffer that holds no
// NUL is never read past its end.

#include <cstddef>
#include <string>
#include <vector>

std::vector<std::string> ddesend_split_words(const char* path, std::size_t size);

/*
 * Splits a line in one pass, copying words and unescaped quoted texts into two lists that grow in
 * step, so both must start equally long. A false return leaves in them what came before the open
 * quote.
 */
#include "platform/gui/line_words.h"

namespace gui {

bool splitLineWords(std::string_view line, std::vector<std::string>& words, std::vector<bool>& quoted) {
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') { ++i; continue; }
        if (c == '"') {
            std::string t;
            bool closed = false;
            for (++i; i < line.size();) {
                // The run up to the next backslash or quote goes in at once.
                const std::size_t stop = line.find_first_of("\\\"", i);
                if (stop == std::string_view::npos) {
                    i = line.size();
                    break;
                }
                t.append(line.substr(i, stop - i));
                i = stop + 1;
                if (line[stop] == '"') {
                    closed = true;
                    break;
                }
                // The character after a backslash is taken unseen, so \" adds a quote without
                // closing the text. A backslash ending the line adds nothing and leaves the text
                // unclosed.
                if (i < line.size()) t += line[i++];
            }
            if (!closed) return false;
            words.push_back(std::move(t));
            quoted.push_back(true);
            continue;
        }
        std::size_t b = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '"') ++i;
        words.emplace_back(line.substr(b, i - b));
        quoted.push_back(false);
    }
    return true;
}

}  // namespace gui

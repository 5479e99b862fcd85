// The word split of the program path (rules in ddesend_words.h).
#include "bridges/ddesend/ddesend_words.h"

std::vector<std::string> ddesend_split_words(const char* path, std::size_t size) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;   // a word has begun (a quote alone begins one)
    bool quoted = false;   // inside a double-quoted part
    for (std::size_t i = 0; i < size && path[i] != '\0'; ++i) {
        char c = path[i];
        if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord) words.push_back(std::move(word));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

/*
 * Splits a line at white space, so runs of blanks collapse and no word is ever empty, and lowers
 * each byte's case.
 */
#include "uci/words.h"

#include <cctype>

namespace brevola::uci {

std::vector<std::string> wordsOf(const std::string &line) {
    std::vector<std::string> words;
    std::string word;
    for (char c : line) {
        // isspace and tolower need an unsigned char value, because a negative char is outside
        // their range.
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty()) words.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(word);
    return words;
}

std::string lowerCase(std::string text) {
    for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

} // namespace brevola::uci

// Splitting a protocol line into words.
#pragma once

#include <string>
#include <vector>

namespace brevola::uci {

// The words of `line`, split at any white space.
std::vector<std::string> wordsOf(const std::string &line);

// `text` in lower case (ASCII).
std::string lowerCase(std::string text);

} // namespace brevola::uci

// The option table of README.md against the options the engine announces on
// "uci": every announced option has a row with the same type, default and
// range, and the table has no row for an option the engine does not know.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/uci_session.h"

using namespace brevola::testing;
using namespace std::chrono_literals;

namespace {

const char *const ReadmePath = BREVOLA_TEST_DATA "/../../README.md";

// What the table says of an option, in the README's words: the range of a
// spin is "MIN to MAX"; default and range are empty where there is none.
struct OptionRow {
    std::string type;
    std::string defaultValue;
    std::string range;

    bool operator==(const OptionRow &) const = default;
};

std::string trimmed(const std::string &text) {
    std::size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// A table cell without its spaces and code quotes.
std::string cellText(const std::string &cell) {
    std::string text;
    for (char c : cell)
        if (c != '`') text.push_back(c);
    return trimmed(text);
}

std::vector<std::string> cellsOf(const std::string &line) {
    std::vector<std::string> cells;
    std::string inner = trimmed(line);
    if (inner.size() < 2 || inner.front() != '|' || inner.back() != '|') return cells;
    std::stringstream stream(inner.substr(1, inner.size() - 2));
    std::string cell;
    while (std::getline(stream, cell, '|')) cells.push_back(cellText(cell));
    return cells;
}

// The rows of the README's table headed "name | type | default | range |
// meaning"; `headerFound` tells whether the table was there at all.
std::map<std::string, OptionRow> readmeOptions(const std::string &path, bool &headerFound) {
    const std::vector<std::string> Header{"name", "type", "default", "range", "meaning"};
    std::map<std::string, OptionRow> rows;
    std::ifstream file(path);
    std::string line;
    headerFound = false;
    while (std::getline(file, line))
        if (cellsOf(line) == Header) {
            headerFound = true;
            break;
        }
    if (!headerFound) return rows;
    std::getline(file, line); // the |---| line
    while (std::getline(file, line)) {
        std::vector<std::string> cells = cellsOf(line);
        if (cells.empty()) break;
        if (cells.size() != Header.size()) {
            ADD_FAILURE() << "README option row with " << cells.size() << " cells, not "
                          << Header.size() << ": " << line;
            continue;
        }
        if (rows.count(cells[0]))
            ADD_FAILURE() << "README lists option \"" << cells[0] << "\" twice";
        rows[cells[0]] = {cells[1], cells[2], cells[3]};
    }
    return rows;
}

// "option name N type T [default D] [min A] [max B]" as a table row; the name
// and the default may have several words.
std::pair<std::string, OptionRow> announcedOption(const std::string &line) {
    std::stringstream stream(line);
    std::map<std::string, std::string> fields;
    std::string word, key;
    while (stream >> word) {
        if (word == "option" && key.empty()) continue;
        if (word == "name" || word == "type" || word == "default" || word == "min" ||
            word == "max" || word == "var") {
            key = word;
            fields[key];
            continue;
        }
        std::string &value = fields[key];
        if (!value.empty()) value.push_back(' ');
        value += word;
    }
    OptionRow row{fields["type"], fields["default"], ""};
    if (fields.count("min") || fields.count("max"))
        row.range = fields["min"] + " to " + fields["max"];
    return {fields["name"], row};
}

std::string describe(const OptionRow &row) {
    return "type \"" + row.type + "\", default \"" + row.defaultValue + "\", range \"" + row.range +
           "\"";
}

} // namespace

TEST(ReadmeOptions, TableListsExactlyTheAnnouncedOptions) {
    bool headerFound = false;
    std::map<std::string, OptionRow> documented = readmeOptions(ReadmePath, headerFound);
    ASSERT_TRUE(headerFound) << ReadmePath
                             << " has no table headed | name | type | default | range | meaning |";

    UciSession session;
    session.send("uci");
    ASSERT_TRUE(session.waitFor("uciok", 10s));
    std::map<std::string, OptionRow> announced;
    for (const std::string &line : session.linesStartingWith("option ")) {
        auto [name, row] = announcedOption(line);
        announced[name] = row;
    }
    session.send("quit");
    EXPECT_EQ(session.finish(), 0);
    ASSERT_FALSE(announced.empty());

    for (const auto &[name, row] : announced) {
        auto found = documented.find(name);
        if (found == documented.end())
            ADD_FAILURE() << "option \"" << name << "\" (" << describe(row)
                          << ") is announced but missing from README.md's option table";
        else if (!(found->second == row))
            ADD_FAILURE() << "option \"" << name << "\": README.md says " << describe(found->second)
                          << ", the engine announces " << describe(row);
    }
    for (const auto &[name, row] : documented)
        if (!announced.count(name))
            ADD_FAILURE()
                << "option \"" << name
                << "\" is in README.md's option table but the engine does not announce it";
}

#include "console/console.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "classic/console_table.h"
#include "console/console_state.h"
#include "console/driver.h"
#include "console/move_entry.h"
#include "core/output.h"
#include "core/settings.h"
#include "core/system.h"
#include "diag/board_display.h"
#include "position/setup.h"

namespace brevola {
namespace {

constexpr const char *HelpText =
    "\n ?: help\n S: Show chessboard\n T: Think\n P: Perfect level\n X: Exit\n F: set from "
    "FEN\n M: time in seconds/Move\n G: time in seconds/Game\n e2e4: move\n e1g1: castling\n "
    "e7e8Q: promotion\n";

// The buffers behind the console's lines; they live for the whole run.
char promptLine[PromptLineSize];
char answerBuffer[FenBufferSize];

// Reads one line of at most size - 1 characters; false at the end of input.
bool readLine(char *buffer, int size) {
    std::fflush(consoleOut);
    return std::fgets(buffer, size, consoleIn) != nullptr;
}

// Reads the answer to a question as a line read does: at most
// AnswerReadSize - 1 characters, up to and including the newline. What a
// longer line holds beyond that is dropped, up to and including its newline
// (or to the end of input), so that it is never read at the prompt as
// commands and moves nobody typed. False at the end of input.
bool readAnswer(char *buffer) {
    std::fflush(consoleOut);
    int length = 0, c = EOF;
    while (length < AnswerReadSize - 1 && (c = std::getc(consoleIn)) != EOF) {
        buffer[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    if (length == 0) return false;
    buffer[length] = '\0';
    if (length == AnswerReadSize - 1 && c != '\n')
        while (c != '\n' && c != EOF) c = std::getc(consoleIn);
    return true;
}

uint32_t secondsToMs(int32_t seconds) { return static_cast<uint32_t>(seconds) * 1000u; }

// One command; false when the program is to end.
bool runCommand(char command) {
    switch (command) {
    case '?':
        outText(HelpText);
        return true;
    case 'S':
        showBoard();
        return true;
    case 'T':
        runThinkOrPerft(0);
        return true;
    case 'P': {
        outText(" Insert depth: ");
        if (!readAnswer(answerBuffer)) return false;
        int32_t depth = parseNumber(answerBuffer, 4);
        if (depth > 63) {
            outText("\n> depth must be 1 to 63\n");
            return true;
        }
        if (depth < 0) depth = 1;
        runThinkOrPerft(depth);
        return true;
    }
    case 'F':
        outText("\nInsert FEN string: ");
        if (!readAnswer(answerBuffer)) return false;
        if (answerBuffer[0] != '\n' && answerBuffer[0] != '\r') {
            movesPlayed = 0;
            newGameFromFen(answerBuffer);
            clearTranspositionTable();
        }
        appendPositionLog();
        return true;
    case 'M':
        outText(" Insert seconds/move: ");
        if (!readAnswer(answerBuffer)) return false;
        gameTimeMs = 0;
        moveTimeMs = secondsToMs(parseNumber(answerBuffer, 0));
        return true;
    case 'G':
        outText(" Insert seconds/game: ");
        if (!readAnswer(answerBuffer)) return false;
        gameTimeMs = secondsToMs(parseNumber(answerBuffer, 0));
        moveTimeMs = 0;
        return true;
    case 'X':
        return !askYesNo("Do you want to exit?");
    default:
        return true;
    }
}

} // namespace

int32_t parseNumber(const char *text, int32_t fallback) {
    char *end = nullptr;
    long long value = std::strtoll(text, &end, 10);
    if (end == text) return fallback;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(value);
}

bool askYesNo(const char *question) {
    std::fprintf(consoleOut, "%s (Y/N)", question);
    std::fflush(consoleOut);
    int key = readTerminalKey(consoleIn);
    if (key == NotATerminal) key = readAnswer(answerBuffer) ? answerBuffer[0] : EOF;
    if (key == EOF) return true;
    return std::toupper(static_cast<unsigned char>(key)) == 'Y';
}

int runConsole() {
    outText("Brevola chess engine - type ? for help\n");
    std::strcpy(fenOutputBuffer, StartPositionFen);
    if (!reserveTranspositionTable()) {
        std::fflush(consoleOut);
        std::fprintf(stderr, "brevola: cannot reserve the 512 MiB transposition table\n");
        return 1;
    }
    fenInputText = fenInputBuffer;
    fenOutputText = fenOutputBuffer;
    movesPlayed = 0;
    moveTimeMs = 0;
    gameTimeMs = 0;
    depthLimit = 0;
    fenLogCounter = 0;
    runningScore = 0;
    newGameFromFen(StartPositionFen);
    clearTranspositionTable();

    for (;;) {
        outChar('>');
        if (!readLine(promptLine, PromptLineSize)) break;
        typedLine = promptLine;
        if (promptLine[1] != '\n') {
            enterTypedMove();
            appendPositionLog();
            continue;
        }
        char command = static_cast<char>(std::toupper(static_cast<unsigned char>(promptLine[0])));
        if (!runCommand(command)) break;
    }
    outText("\n\n");
    std::fflush(consoleOut);
    return 0;
}

} // namespace brevola

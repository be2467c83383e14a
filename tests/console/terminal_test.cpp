// The exit question on a terminal: one key, read without Enter and without
// echo, on a pseudo-terminal; the terminal's settings as they were
// afterwards. Input that is not a terminal is left to the line reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <termios.h>
#include <unistd.h>

#include "console/console.h"
#include "console/console_state.h"
#include "core/output.h"
#include "core/system.h"

using namespace brevola;

namespace {

// A pseudo-terminal: the test types on `master`, the program reads `in`.
struct PseudoTerminal {
    int master = -1;
    std::FILE *in = nullptr;

    PseudoTerminal() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
        int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
        if (slave >= 0) in = fdopen(slave, "r");
    }
    ~PseudoTerminal() {
        if (in) std::fclose(in);
        if (master >= 0) close(master);
    }
    void type(const std::string &keys) const {
        ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    }
    tcflag_t localModes() const {
        termios settings{};
        tcgetattr(fileno(in), &settings);
        return settings.c_lflag;
    }
};

} // namespace

TEST(Terminal, OneKeyWithoutEnter) {
    PseudoTerminal terminal;
    ASSERT_NE(terminal.in, nullptr) << "no pseudo-terminal";
    tcflag_t before = terminal.localModes();
    ASSERT_TRUE(before & ICANON);
    // The line is not finished: a line read would wait for Enter.
    terminal.type("yn");
    EXPECT_EQ(readTerminalKey(terminal.in), 'y');
    EXPECT_EQ(readTerminalKey(terminal.in), 'n');
    EXPECT_EQ(terminal.localModes(), before);
}

TEST(Terminal, ExitQuestionTakesOneKey) {
    struct Case {
        const char *key;
        bool exits;
    };
    for (const Case &c : {Case{"y", true}, Case{"Y", true}, Case{"n", false}, Case{"\n", false},
                          Case{"x", false}}) {
        PseudoTerminal terminal;
        ASSERT_NE(terminal.in, nullptr) << "no pseudo-terminal";
        tcflag_t before = terminal.localModes();
        std::FILE *out = std::tmpfile();
        consoleIn = terminal.in;
        consoleOut = out;
        terminal.type(c.key);
        EXPECT_EQ(askYesNo("Do you want to exit?"), c.exits) << c.key;
        consoleIn = stdin;
        consoleOut = stdout;
        std::fclose(out);
        EXPECT_EQ(terminal.localModes(), before) << c.key;
    }
}

// A pipe is no terminal: nothing is read, the line stays for the line reader.
TEST(Terminal, NotATerminalReadsNothing) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], "y\n", 2), 2);
    close(ends[1]);
    std::FILE *in = fdopen(ends[0], "r");
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(readTerminalKey(in), NotATerminal);
    char line[8] = {};
    ASSERT_NE(std::fgets(line, sizeof line, in), nullptr);
    EXPECT_STREQ(line, "y\n");
    std::fclose(in);
}

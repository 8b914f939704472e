// Console output: bytes and buffering, line ends, conversion, the terminal mode on the way out.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host_console.h"
#include "support/child.h"
#include "support/pty.h"

namespace {

TEST(Console, LinesEndCrLfAndExitKeepsLowByte) {
    auto o = child::run([]() -> int {
        dosInit(0, nullptr);
        dosWrite("a");
        dosWriteLine("b");
        dosWriteLine();
        dosWrite("tail without end");
        dosExit(300);
    }, {}, {"LC_ALL=C"});
    EXPECT_EQ(o.out, "ab\r\n\r\ntail without end");
    EXPECT_EQ(o.status, 300 & 0xFF);
}

TEST(Console, RuntimeErrorLine) {
    auto o = child::run([]() -> int {
        dosInit(0, nullptr);
        dosWrite("partial ");
        dosRuntimeError(5, "datafile append");
    }, {}, {"LC_ALL=C"});
    EXPECT_EQ(o.out, "partial Runtime error 005 at datafile append.\r\n");
    EXPECT_EQ(o.status, 5);
}

TEST(Console, PipeOutputPassesEveryByte) {
    // Not a terminal and not a UTF-8 locale: control bytes and Shift_JIS unchanged.
    auto o = child::run([]() -> int {
        dosInit(0, nullptr);
        dosWrite(std::string("\x1b[2J\x07\x93\xfa\x00\x7f", 8));
        dosExit(0);
    }, {}, {"LC_ALL=C"});
    EXPECT_EQ(o.out, std::string("\x1b[2J\x07\x93\xfa\x00\x7f", 8));
}

TEST(Console, Utf8LocaleConvertsOutputAcrossWrites) {
    auto o = child::run([]() -> int {
        dosInit(0, nullptr);
        dosWrite("\x93\xfa\x96");         // the lead byte of the second character ends this write
        dosWrite("\x7b.TXT \x82\xa0");    // ...and its trail byte starts this one
        dosWriteLine(" \xb1");            // half-width katakana
        dosExit(0);
    }, {}, {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(o.out, "日本.TXT あ ｱ\n");   // and the host's line end on a pipe
}

TEST(Console, TerminalShowsControlBytesAsQuestionMarks) {
    std::string in = std::string("a\tb\x1b[31m\x07\x7f\x0c\x00z", 13) + "\r\n";
    EXPECT_EQ(hostConsoleBytes(in, true, false, nullptr), "a\tb?[31m????z\r\n");
    EXPECT_EQ(hostConsoleBytes(in, false, false, nullptr), in);
    // Trail bytes are never taken for control bytes: 0x5C and 0x7B stay.
    EXPECT_EQ(hostConsoleBytes("\x95\x5c\x93\xfa\x96\x7b", true, false, nullptr), "\x95\x5c\x93\xfa\x96\x7b");
}

// Output is appended to the buffer in place; on a UTF-8 locale plain ASCII
// takes no conversion, unless a lead byte is left over from the text before.
TEST(Console, BytesAppendedAsConverted) {
    struct Case {
        std::string text;
        bool terminal;
        unsigned char lead;   // left over from the text before
        std::string shown;
        unsigned char leadAfter;
    };
    const std::vector<Case> cases = {
        {"plain text\r\n", false, 0, "plain text\r\n", 0},
        {"bell\x07 on a pipe", false, 0, "bell\x07 on a pipe", 0},
        {"bell\x07 on a terminal", true, 0, "bell? on a terminal", 0},
        {"\r\n", false, 0x93, "?\r\n", 0},              // a lead byte before a line end
        {"\xfa!", true, 0x93, "日!", 0},
        {"AB", false, 0x93, "鄭B", 0},                   // 'A' is a trail byte
        {"\x93\xfa\x1b\x93", true, 0, "日?", 0x93},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string out = "before|";
        unsigned char lead = c.lead;
        hostAppendConsoleBytes(out, c.text, c.terminal, true, &lead);
        EXPECT_EQ(out, "before|" + c.shown);
        EXPECT_EQ(lead, c.leadAfter);
        out = "before|";
        hostAppendConsoleBytes(out, c.text, c.terminal, false, nullptr);   // the C locale: bytes as they are
        std::string safe = c.terminal ? hostConsoleBytes(c.text, true, false, nullptr) : c.text;
        EXPECT_EQ(out, "before|" + safe);
    }
}

// On a terminal a line is out as soon as it ends, long before the run does.
TEST(Terminal, LineIsOutAtItsEnd) {
    int hold[2];
    ASSERT_EQ(pipe(hold), 0);
    pty::Child c = pty::runFunction([&hold]() -> int {
        close(hold[1]);
        dosInit(0, nullptr);
        dosWriteLine("first line");
        dosWrite("no end yet");
        char b;
        (void)!read(hold[0], &b, 1);   // waits until the test lets go
        dosExit(0);
    }, {{"LC_ALL=C"}});
    close(hold[0]);
    ASSERT_GT(c.pid, 0);
    EXPECT_EQ(pty::readUntil(c, "first line\r\r\n", std::chrono::milliseconds(3000)), "first line\r\r\n");
    EXPECT_TRUE(pty::running(c));
    close(hold[1]);
    EXPECT_EQ(pty::wait(c), 0);
    EXPECT_EQ(pty::readAvailable(c), "no end yet");   // the rest at the exit
}

// Output to a pipe whose reader has gone: the output written out at the key
// wait (the prompt itself is shown on the terminal alone) ends the run by
// SIGPIPE, and the terminal the key comes from is put back all the same.
TEST(Terminal, ModeRestoredWhenOutputPipeIsGone) {
    pty::Child c = pty::runFunction([]() -> int {
        int p[2];
        if (pipe(p) != 0) return 120;
        close(p[0]);
        dup2(p[1], 1);
        close(p[1]);
        dosInit(0, nullptr);
        dosWriteLine("listed");
        dosWrite("key? ");
        dosReadKey();
        return 0;
    }, {{"LC_ALL=C"}});
    ASSERT_GT(c.pid, 0);
    EXPECT_EQ(pty::wait(c), 128 + SIGPIPE);
    EXPECT_TRUE(pty::sameMode(pty::terminalMode(c), c.initialMode));
}

}  // namespace

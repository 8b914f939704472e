// Console, environment, exit and memory of the platform layer: output bytes
// and buffering, keys and typed lines from a pipe, the break, and one
// pseudo-terminal run for raw key input and the terminal mode.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/child.h"
#include "support/text.h"
#include "platform/dos.h"
#include "platform/host.h"
#include "support/pty.h"

namespace {

std::string hex(int b) {
    char s[8];
    std::snprintf(s, sizeof s, "%d", b);
    return s;
}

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

TEST(Console, Utf8LocaleConvertsCommandLineAndEnvironment) {
    auto o = child::run([]() -> int {
        char prog[] = "noxel", a1[] = "日本.txt", a2[] = "-€→";   // no CP932 form for the euro sign: '_' (no wildcard)
        char* argv[] = {prog, a1, a2, nullptr};
        dosInit(3, argv);
        std::string line = dosCommandLine();
        Text env = dosGetEnv("MAN");
        return line == "\x93\xfa\x96\x7b.txt -_\x81\xa8" && view(env) == "\x82\xa0?" ? 0 : 1;
    }, {}, {"LC_ALL=C.UTF-8", "MAN=あ\xf0\x9f\x98\x80"});
    EXPECT_EQ(o.status, 0);
}

TEST(Console, Utf8LocaleConvertsTypedLines) {
    auto o = child::run([]() -> int {
        dosInit(0, nullptr);
        Text line;
        dosReadConsoleLine(line);
        bool first = view(line) == "\x93\xfa\x96\x7b \x95\x5c?";
        dosReadConsoleLine(line);
        return first && view(line) == "?x" ? 0 : 1;
    }, "日本 表€\r\n\xffx\n", {"LC_ALL=C.UTF-8"});
    EXPECT_EQ(o.status, 0);
}

TEST(Console, CLocaleKeepsCommandLineBytes) {
    auto o = child::run([]() -> int {
        char prog[] = "noxel", a1[] = "-v", a2[] = "\xe6\x97\xa5";
        char* argv[] = {prog, a1, a2, nullptr};
        dosInit(3, argv);
        return dosCommandLine() == "-v \xe6\x97\xa5" ? 0 : 1;
    }, {}, {"LC_ALL=C"});
    EXPECT_EQ(o.status, 0);
}

TEST(Console, KeysFromPipeThenEndOfInput) {
    auto o = child::run([]() -> int {
        dosInit(0, nullptr);
        dosWrite("prompt");   // must be out before the key is read
        std::string got;
        for (int i = 0; i < 4; ++i) got += txt::cat({" ", hex(dosReadKey())});
        dosWriteLine(got);
        dosExit(0);
    }, std::string("y\0", 2), {"LC_ALL=C"});
    EXPECT_EQ(o.out, "prompt 121 0 -1 -1\r\n");
}

TEST(Console, BreakByteEndsRunWith255AndNoMessage) {
    auto o = child::run([]() -> int {
        dosInit(0, nullptr);
        dosWrite("Create? ");
        dosReadKey();
        dosWriteLine("not reached");
        dosExit(0);
    }, "\x03y", {});
    EXPECT_EQ(o.out, "Create? ");
    EXPECT_EQ(o.status, 255);
}

TEST(Console, TypedLines) {
    std::string longLine(300, 'x');
    auto o = child::run([]() -> int {
        dosInit(0, nullptr);
        Text line;
        for (int i = 0; i < 7; ++i) {
            dosReadConsoleLine(line);
            dosWriteLine(txt::cat({"[", std::to_string(line.length), ":", view(line).substr(0, 10), "]"}));
        }
        dosExit(0);
    }, "crlf\r\nlf\ncr\rnext\n\n" + longLine + "\nlast", {"LC_ALL=C"});
    EXPECT_EQ(o.out, "[4:crlf]\r\n[2:lf]\r\n[2:cr]\r\n[4:next]\r\n[0:]\r\n[255:xxxxxxxxxx]\r\n[4:last]\r\n");
    // End of input gives the empty line, every time.
    auto e = child::run([]() -> int {
        dosInit(0, nullptr);
        Text line = bounded<255>("stale");
        dosReadConsoleLine(line);
        int first = line.length;
        dosReadConsoleLine(line);
        return first + line.length;
    }, "", {});
    EXPECT_EQ(e.status, 0);
}

TEST(Console, TerminalShowsControlBytesAsQuestionMarks) {
    std::string in = std::string("a\tb\x1b[31m\x07\x7f\x0c\x00z", 13) + "\r\n";
    EXPECT_EQ(consoleBytes(in, true, false, nullptr), "a\tb?[31m????z\r\n");
    EXPECT_EQ(consoleBytes(in, false, false, nullptr), in);
    // Trail bytes are never taken for control bytes: 0x5C and 0x7B stay.
    EXPECT_EQ(consoleBytes("\x95\x5c\x93\xfa\x96\x7b", true, false, nullptr), "\x95\x5c\x93\xfa\x96\x7b");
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
        appendConsoleBytes(out, c.text, c.terminal, true, &lead);
        EXPECT_EQ(out, "before|" + c.shown);
        EXPECT_EQ(lead, c.leadAfter);
        out = "before|";
        appendConsoleBytes(out, c.text, c.terminal, false, nullptr);   // the C locale: bytes as they are
        std::string safe = c.terminal ? consoleBytes(c.text, true, false, nullptr) : c.text;
        EXPECT_EQ(out, "before|" + safe);
    }
}

TEST(Environment, ExactUpperCaseName) {
    setenv("NOXEL", "data.dat", 1);
    setenv("NOXEL-", "-v -x", 1);
    setenv("noxelx", "lower", 1);
    unsetenv("NOXELX");
    EXPECT_EQ(view(dosGetEnv("noxel")), "data.dat");
    EXPECT_EQ(view(dosGetEnv("NOXEL-")), "-v -x");
    EXPECT_EQ(view(dosGetEnv("noxelx")), "");   // upper-cased first: NOXELX is not set
    unsetenv("NOXEL-");
    EXPECT_EQ(view(dosGetEnv("NOXEL-")), "");
    EXPECT_EQ(view(dosGetEnv("NOXEL")), "data.dat");
    setenv("NOXEL", std::string(300, 'v').c_str(), 1);
    EXPECT_EQ(dosGetEnv("NOXEL").length, 255);
    unsetenv("NOXEL");
    unsetenv("noxelx");
}

TEST(Memory, AllocationLimitSeam) {
    dosSetAllocationLimit(2);
    void* a = dosAllocate(81);
    void* b = dosAllocate(81);
    void* c = dosAllocate(81);
    EXPECT_NE(a, nullptr);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(c, nullptr);
    EXPECT_EQ(dosAllocate(1), nullptr);
    dosSetAllocationLimit(-1);
    void* d = dosAllocate(81);
    EXPECT_NE(d, nullptr);
    std::free(d);
    std::free(a);
    std::free(b);
}

// Key input on a terminal: raw while waiting (no echo, no line collection),
// the mode back afterwards, on a normal end, on Ctrl-C and on SIGINT.
TEST(Terminal, RawKeysAndModeRestored) {
    auto body = []() -> int {
        dosInit(0, nullptr);
        dosWrite("key? ");
        int k = dosReadKey();
        dosWriteLine("got " + hex(k));
        dosWrite("again? ");
        k = dosReadKey();
        dosWriteLine("got " + hex(k));
        dosExit(7);
    };
    auto rawWait = [](const termios& m) { return (m.c_lflag & (ECHO | ICANON)) == 0; };
    {
        pty::Child c = pty::runFunction(body, {{"LC_ALL=C"}});
        ASSERT_GT(c.pid, 0);
        EXPECT_NE(pty::readUntil(c, "key? ").find("key? "), std::string::npos);
        // Raw as soon as the prompt shows: a key typed at once is not echoed.
        EXPECT_TRUE(rawWait(pty::terminalMode(c)));
        EXPECT_EQ(pty::terminalMode(c).c_lflag & ISIG, 0u);
        pty::writeKeys(c, "x");                       // no Enter: it must arrive alone
        std::string out = pty::readUntil(c, "again? ");
        EXPECT_EQ(out, "got 120\r\r\nagain? ");       // no echoed x (the pty adds a CR to LF)
        pty::writeKeys(c, "\r");
        out = pty::readAvailable(c);
        EXPECT_EQ(out, "got 13\r\r\n");               // Enter is CR, as on DOS
        EXPECT_EQ(pty::wait(c), 7);
        EXPECT_TRUE(pty::sameMode(pty::terminalMode(c), c.initialMode));
    }
    {
        pty::Child c = pty::runFunction(body, {{"LC_ALL=C"}});
        pty::readUntil(c, "key? ");
        ASSERT_TRUE(pty::waitForMode(c, rawWait));
        pty::writeKeys(c, "\x03");
        EXPECT_EQ(pty::wait(c), 255);
        EXPECT_EQ(pty::readAvailable(c), "\r\r\n");   // the prompt's line ended, nothing else
        EXPECT_TRUE(pty::sameMode(pty::terminalMode(c), c.initialMode));
    }
    {
        pty::Child c = pty::runFunction(body, {{"LC_ALL=C"}});
        pty::readUntil(c, "key? ");
        ASSERT_TRUE(pty::waitForMode(c, rawWait));
        kill(c.pid, SIGINT);
        EXPECT_EQ(pty::wait(c), 255);
        EXPECT_TRUE(pty::sameMode(pty::terminalMode(c), c.initialMode));
    }
    for (int sig : {SIGTERM, SIGHUP, SIGQUIT}) {   // the signal's own end, the mode back first
        pty::Child c = pty::runFunction([&body]() -> int {
            rlimit noCore{0, 0};
            setrlimit(RLIMIT_CORE, &noCore);   // SIGQUIT would leave a core file
            return body();
        }, {{"LC_ALL=C"}});
        pty::readUntil(c, "key? ");
        ASSERT_TRUE(pty::waitForMode(c, rawWait));
        kill(c.pid, sig);
        EXPECT_EQ(pty::wait(c), 128 + sig);
        EXPECT_TRUE(pty::sameMode(pty::terminalMode(c), c.initialMode)) << sig;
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

// Output to a pipe whose reader has gone: the prompt written out at the key
// wait ends the run by SIGPIPE, and the terminal the key comes from is put
// back all the same.
TEST(Terminal, ModeRestoredWhenOutputPipeIsGone) {
    pty::Child c = pty::runFunction([]() -> int {
        int p[2];
        if (pipe(p) != 0) return 120;
        close(p[0]);
        dup2(p[1], 1);
        close(p[1]);
        dosInit(0, nullptr);
        dosWrite("key? ");
        dosReadKey();
        return 0;
    }, {{"LC_ALL=C"}});
    ASSERT_GT(c.pid, 0);
    EXPECT_EQ(pty::wait(c), 128 + SIGPIPE);
    EXPECT_TRUE(pty::sameMode(pty::terminalMode(c), c.initialMode));
}

}  // namespace

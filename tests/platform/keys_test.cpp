// Console input: keys and typed lines from a pipe and a terminal, the break.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "support/child.h"
#include "support/pty.h"
#include "support/text.h"
#include "text/dbcs.h"

namespace {

std::string hex(int b) {
    char s[8];
    std::snprintf(s, sizeof s, "%d", b);
    return s;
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
        EXPECT_EQ(pty::wait(c), 128 + SIGINT);   // the end an interrupt gives, for the shell to see
        EXPECT_EQ(pty::readAvailable(c), "\r\r\n");   // the prompt's line ended, nothing else
        EXPECT_TRUE(pty::sameMode(pty::terminalMode(c), c.initialMode));
    }
    {
        pty::Child c = pty::runFunction(body, {{"LC_ALL=C"}});
        pty::readUntil(c, "key? ");
        ASSERT_TRUE(pty::waitForMode(c, rawWait));
        kill(c.pid, SIGINT);
        EXPECT_EQ(pty::wait(c), 128 + SIGINT);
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

}  // namespace

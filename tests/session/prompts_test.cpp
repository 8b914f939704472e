// The yes/no question and the page prompt, on a terminal and on a pipe.
#include "session/prompts.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/dos.h"
#include "session/options.h"
#include "support/child.h"
#include "support/e2e.h"
#include "support/pty.h"

namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;

// A terminal may add a CR before every LF it is given; what the program wrote
// is what matters here.
std::string written(std::string shown) {
    std::string::size_type p;
    while ((p = shown.find("\r\r\n")) != std::string::npos) shown.erase(p, 1);
    return shown;
}

// askYesNo(prompt) in a child on a terminal; it reports the answer after it
// and ends with 10 for yes, 20 for no.
pty::Child askOnTerminal(const std::string& prompt) {
    return pty::runFunction(
        [prompt]() -> int {
        dosInit(0, nullptr);
        setDefaultOptions(runOptions);
        bool yes = askYesNo(prompt);
        dosWriteLine(yes ? "=yes" : "=no");
        dosExit(yes ? 10 : 20);
    },
        {{"LC_ALL=C", "TZ=UTC", "PATH=/usr/bin:/bin"}, true}, "/");
}

TEST(Prompts, YesNoOnTerminal) {
    struct Case {
        std::string prompt;
        std::string swallowed;    // keys typed first, each ignored
        std::string answer;
        std::string shownPrompt;
        std::string tail;
        int status;
    };
    const std::string prompt81 = std::string(76, 'q') + "<Y/N>";
    const Case cases[] = {
        {"Create? <Y/N>", "", "y", "Create? <Y/N>", "Y\r\n=yes\r\n", 10},
        {"Create? <Y/N>", "", "n", "Create? <Y/N>", "N\r\n=no\r\n", 20},
        {"Sure? <Y/N>:", "", "Y", "Sure? <Y/N>:", "Y\r\n=yes\r\n", 10},
        {"Sure? <Y/N>:", "", "N", "Sure? <Y/N>:", "N\r\n=no\r\n", 20},
        {"Sure? <Y/N>:", "\r\x1b  abzqAZ1\t.\x7f\x00"s, "y", "Sure? <Y/N>:", "Y\r\n=yes\r\n", 10},
        {"Sure? <Y/N>:", "x\r", "yn", "Sure? <Y/N>:", "Y\r\n=yes\r\n", 10},   // the first Y answers
        // 81 bytes: the last byte, '>', is never shown.
        {prompt81, "", "n", prompt81.substr(0, 80), "N\r\n=no\r\n", 20},
    };
    for (const Case& k : cases) {
        pty::Child child = askOnTerminal(k.prompt);
        ASSERT_GT(child.pid, 0);
        // The prompt is on the screen before any key is typed.
        std::string shown = pty::readUntil(child, k.shownPrompt);
        ASSERT_EQ(written(shown), k.shownPrompt) << k.prompt;
        if (!k.swallowed.empty()) {
            pty::writeKeys(child, k.swallowed);
            shown += pty::readAvailable(child);
            EXPECT_EQ(written(shown), k.shownPrompt) << "keys echoed or answered: " << k.swallowed;
        }
        EXPECT_TRUE(pty::running(child)) << "answered without Y or N";
        pty::writeKeys(child, k.answer);
        shown += pty::readUntil(child, k.status == 10 ? "=yes" : "=no");
        EXPECT_EQ(pty::wait(child), k.status) << k.prompt;
        shown += pty::readAvailable(child, 50ms);
        EXPECT_EQ(written(shown), k.shownPrompt + k.tail) << k.prompt;
    }
}

// On a pipe the keys are the bytes of the input; its end answers N.
TEST(Prompts, YesNoOnPipe) {
    struct Case {
        std::string input;
        std::string out;
        bool yes;
    };
    const Case cases[] = {
        {"", "Go? N\r\n", false},
        {"x \r\n", "Go? N\r\n", false},
        {"abcy", "Go? Y\r\n", true},
        {"\x1bnY", "Go? N\r\n", false},
    };
    for (const Case& k : cases) {
        child::Outcome r = child::run({}, [] {
            setDefaultOptions(runOptions);
            dosExit(askYesNo("Go? ") ? 10 : 20);
        }, k.input);
        EXPECT_EQ(r.out, k.out) << k.input;
        EXPECT_EQ(r.status, k.yes ? 10 : 20) << k.input;
    }
}

TEST(Prompts, MorePromptAndUsageLines) {
    // The page prompt: any key (or the end of input) continues, then a line end.
    child::Outcome r = child::run({}, [] {
        setDefaultOptions(runOptions);
        morePrompt(9, 20);
        morePrompt(0, 65535);
        morePrompt(2048, 2048);
        dosWrite("after");
    }, "N");
    EXPECT_EQ(r.out, "--More(9/20)--\r\n--More(0/65535)--\r\n--More(2048/2048)--\r\nafter");
    EXPECT_EQ(r.status, 0);

    // The line counter: cut to 80 bytes, wraps at 256, pauses only with P on a
    // full page.
    r = child::run({}, [] {
        setDefaultOptions(runOptions);
        std::uint8_t count = 254;
        printUsageLine(std::string(81, 'L') + "!", count);
        printUsageLine("wraps", count);
        dosWrite(std::to_string(count) + "|");
        runOptions.pauseLines = 9;   // as option 1 sets it
        runOptions.pauseFromWindow = false;
        count = 8;
        printUsageLine("no pause without P", count);
        runOptions.optPause = true;
        count = 8;
        printUsageLine("ninth", count);
        printUsageLine("tenth", count);
    });
    EXPECT_EQ(r.out, std::string(80, 'L') + "\r\nwraps\r\n0|no pause without P\r\nninth\r\n--More(9/20)--\r\ntenth\r\n");
}

// The real program on a terminal: -P1? waits at each page prompt until a key
// is typed, and any key goes on.
TEST(Prompts, UsageScreenWaitsAtPagePrompt) {
    e2e::Tree tree;
    pty::Child child = pty::runProgram(
        {NOXEL_BINARY, "-P1?"},
        {{"LC_ALL=C", "TZ=UTC", "PATH=/usr/bin:/bin", "NOXEL_DRIVES=C=" + tree.root}, true}, tree.root);
    ASSERT_GT(child.pid, 0);
    std::string shown = pty::readUntil(child, "--More(9/20)--");
    ASSERT_NE(shown.find("--More(9/20)--"), std::string::npos) << shown;
    shown += pty::readAvailable(child);
    EXPECT_EQ(shown.find("-F\t= display"), std::string::npos) << "line 10 came before a key";
    EXPECT_TRUE(pty::running(child));
    pty::writeKeys(child, "y");
    shown += pty::readUntil(child, "--More(18/20)--");
    shown += pty::readAvailable(child);
    EXPECT_NE(shown.find("-F\t= display"), std::string::npos);
    EXPECT_EQ(shown.find("SET NOXEL ="), std::string::npos) << "line 19 came before a key";
    pty::writeKeys(child, "\r");
    shown += pty::readUntil(child, "(your default options)");
    EXPECT_EQ(pty::wait(child), 1);
    shown += pty::readAvailable(child, 50ms);
    // The keys typed at the page prompts are not echoed.
    EXPECT_EQ(written(shown).find("--More(9/20)--y"), std::string::npos);
    EXPECT_NE(written(shown).find("--More(9/20)--\r\n  -F\t= display"), std::string::npos);
    EXPECT_NE(written(shown).find("--More(18/20)--\r\n  SET NOXEL ="), std::string::npos);
}

// A break byte typed at a prompt ends the run at once: status 255, nothing
// more written, nothing created.
TEST(Prompts, BreakAtAPromptEndsTheRun) {
    const std::string firstNineLines = [] {
        e2e::Result help = e2e::runInFreshTree({.args = {"-?"}});
        std::size_t at = 0;
        for (int line = 0; line < 9; ++line) at = help.out.find("\r\n", at) + 2;
        return help.out.substr(0, at);
    }();
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string input;
        std::string out;
    } cases[] = {
        {"page prompt of the usage screen", {"-P1?"}, "\x03y", firstNineLines + "--More(9/20)--"},
        {"creation question", {"-S"}, "x\x03y", "NOXEL.DAT not found. Create? <Y/N>"},
        {"page prompt of the listing", {"-SPN1"}, "\x03", e2e::numberedShortLines(1, 9) + "--More(9/10)--"},
    };
    for (const auto& c : cases) {
        e2e::Tree tree;
        e2e::Run run;
        run.files = e2e::numberedFiles(10);
        run.args = c.args;
        run.input = c.input;
        e2e::Result r = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(r.out, c.out) << c.what;
        EXPECT_EQ(r.status, 255) << c.what;
        EXPECT_FALSE(e2e::exists(tree.path("NOXEL.DAT"))) << c.what;
    }
}

// Read from a pipe, a break byte is a break only where a key is read: in a
// typed remark it is a control byte of the line, written as '?', and the run
// goes on.
TEST(Prompts, ABreakByteInARemarkFromAPipeIsAControlByte) {
    const std::string header = "NOXEL    DAT  (comment file)\r\n";
    // clang-format off
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string data;
        std::string input;
        std::string dataAfter;
    } cases[] = {
        {"typed remark", {"-SI", "F101.TXT"}, header, "ab\x03" "cd\n", header + "F101     TXT  ab?cd\r\n"},
        {"replacement", {"-SR", "F101.TXT"}, header + "F101     TXT  old\r\n", "\x03new\n", header + "F101     TXT  ?new\r\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        e2e::Tree tree;
        e2e::Run run;
        run.files = e2e::numberedFiles(10);
        run.files.push_back({"NOXEL.DAT", c.data});
        run.args = c.args;
        run.input = c.input;
        e2e::Result r = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(r.status, 0) << c.what << ": " << r.out;
        EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), c.dataAfter) << c.what;
    }
}

}  // namespace

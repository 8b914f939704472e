// Whole runs at a terminal and on pipes: prompts seen when standard output
// is piped, the host's line ends, pages that fit the window, breaks at each
// prompt, typed lines edited with cursor keys, the end of typing at remark
// prompts, and the report of drive-map entries that are not used.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>

#include <string>
#include <vector>

#include "platform/host_names.h"
#include "platform/host_text.h"
#include "support/e2e.h"
#include "support/pty.h"

namespace {

using namespace std::chrono_literals;
using txt::crlf;

// How a run meets the terminal.
struct Setting {
    std::vector<std::string> args;
    std::vector<std::string> env;   // NAME=value on top of the base environment
    bool stdoutPipe = false;        // standard output a pipe, standard input and error the pty
    unsigned short rows = 25;
    bool outputProcessing = true;   // false: the terminal's OPOST is off (CR LF not made from LF)
};

struct Session {
    pty::Child child;
    int outPipe = -1;
    std::string screen;             // everything the terminal has shown
    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    ~Session() {
        if (outPipe >= 0) close(outPipe);
    }
};

// Starts the program in the tree on a fresh pty of the given height.
void start(Session& s, const e2e::Tree& tree, const Setting& setting) {
    int p[2] = {-1, -1};
    if (setting.stdoutPipe && pipe(p) != 0) std::abort();
    std::vector<std::string> argv = {NOXEL_BINARY};
    argv.insert(argv.end(), setting.args.begin(), setting.args.end());
    pty::Environment env{{"PATH=/usr/bin:/bin", "HOME=" + tree.root, "LC_ALL=C", "TZ=UTC",
                          "NOXEL_DRIVES=C=" + tree.root},
                         true};
    env.variables.insert(env.variables.end(), setting.env.begin(), setting.env.end());
    unsigned short rows = setting.rows;
    bool opost = setting.outputProcessing;
    s.child = pty::runFunction(
        [argv, p, rows, opost]() -> int {
        winsize size{};
        size.ws_row = rows;
        size.ws_col = 80;
        ioctl(0, TIOCSWINSZ, &size);
        if (!opost) {
            termios mode{};
            tcgetattr(0, &mode);
            mode.c_oflag &= static_cast<tcflag_t>(~OPOST);
            tcsetattr(0, TCSANOW, &mode);
        }
        if (p[1] >= 0) {
            dup2(p[1], 1);
            close(p[0]);
            close(p[1]);
        }
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execv(args[0], args.data());
        return 127;
    },
        env, tree.root);
    if (p[1] >= 0) close(p[1]);
    s.outPipe = p[0];
}

// Waits until the terminal shows `needle` (after what it has shown so far).
bool showsNext(Session& s, const std::string& needle) {
    std::size_t from = s.screen.size();
    s.screen += pty::readUntil(s.child, needle);
    return s.screen.find(needle, from) != std::string::npos;
}

// The run's end: its status; the rest of the screen and of the pipe are read.
int finish(Session& s, std::string* piped = nullptr) {
    int status = pty::wait(s.child);
    s.screen += pty::readAvailable(s.child, 50ms);
    if (piped != nullptr && s.outPipe >= 0) *piped = capture::readAll(s.outPipe);
    return status;
}

// The pty turns every LF it is given into CR LF; what the program wrote is
// what matters.
std::string written(std::string shown) {
    std::string::size_type p;
    while ((p = shown.find("\r\r\n")) != std::string::npos) shown.erase(p, 1);
    return shown;
}

// What a terminal shows for these bytes: the rows of text, each ended by
// "\n", without trailing blanks. Backspace moves left, CR to the start of the
// row, LF to the next row. Every other byte is one column (a Shift_JIS
// double-byte character is two bytes and so two columns), or with `utf8` a
// UTF-8 character is one column, two from U+3000 on.
std::string screenOf(const std::string& bytes, bool utf8 = false) {
    std::vector<std::vector<std::string>> rows(1);
    std::size_t row = 0, col = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        if (b == '\b') {
            if (col > 0) --col;
        } else if (b == '\r') {
            col = 0;
        } else if (b == '\n') {
            ++row;
            if (rows.size() <= row) rows.resize(row + 1);
        } else {
            std::size_t n = !utf8       ? 1
                            : b >= 0xF0 ? 4
                            : b >= 0xE0 ? 3
                            : b >= 0xC0 ? 2
                                        : 1;
            std::string ch = bytes.substr(i, n);
            i += n - 1;
            std::size_t width = n == 3 && b >= 0xE3 ? 2 : 1;
            auto& cells = rows[row];
            if (cells.size() < col + width) cells.resize(col + width, " ");
            cells[col] = ch;
            if (width == 2) cells[col + 1] = "";
            col += width;
        }
    }
    std::string out;
    for (const auto& cells : rows) {
        std::string line;
        for (const auto& c : cells) line += c;
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + "\n";
    }
    return out;
}

const std::string header = "NOXEL    DAT  (comment file)\r\n";

using e2e::numberedFiles;
using e2e::numberedShortLines;

// Standard output a pipe, the keys and standard error the terminal: each
// prompt is seen on the terminal with its answer and what is typed, and
// neither reaches the pipe, which carries the output alone.
TEST(TerminalRun, PromptsAreSeenWhenOutputIsPiped) {
    // clang-format off
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::vector<e2e::File> files;
        std::vector<std::pair<std::string, std::string>> steps;   // what shows, then the keys typed
        std::string screen;                                        // as written to the terminal
        std::string piped;
        std::string dataFile;                                      // "" when none is made
    } cases[] = {
        {"creation question", {"-S"}, {{"B.TXT", "b"}},
         {{"Create? <Y/N>", "xy"}},
         "NOXEL.DAT not found. Create? <Y/N>Y\r\n",
         "B        TXT  *\r\n", header},
        {"page prompt", {"-SPN1"}, numberedFiles(10),
         {{"--More(9/10)--", " "}},
         "--More(9/10)--\r\n",
         numberedShortLines(1, 10),
         ""},
        {"remark prompt", {"-SI", "B.TXT"}, {{"NOXEL.DAT", header}, {"B.TXT", "b"}},
         {{"for[B        TXT]:", "hi there\r"}},
         "Input new Noxel for[B        TXT]:hi there\r\n",
         "B        TXT  *\r\n1 file(s) added.\r\n",
         header + "B        TXT  hi there\r\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        e2e::Tree tree;
        e2e::createFiles(tree.root, c.files);
        Session s;
        start(s, tree, {.args = c.args, .stdoutPipe = true});
        ASSERT_GT(s.child.pid, 0);
        for (const auto& [shows, keys] : c.steps) {
            ASSERT_TRUE(showsNext(s, shows)) << c.what << ": " << s.screen;
            pty::writeKeys(s.child, keys);
        }
        std::string piped;
        EXPECT_EQ(finish(s, &piped), 0) << c.what;
        EXPECT_EQ(screenOf(s.screen), screenOf(c.screen)) << c.what;
        EXPECT_EQ(piped, c.piped) << c.what;
        if (!c.dataFile.empty()) {
            EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), c.dataFile) << c.what;
        }
    }
    // The prompt and its answer reach the terminal as plain text and line
    // ends; keys typed are not echoed.
    e2e::Tree tree;
    e2e::createFiles(tree.root, {{"B.TXT", "b"}});
    Session s;
    start(s, tree, {.args = {"-S"}, .stdoutPipe = true});
    ASSERT_TRUE(showsNext(s, "<Y/N>"));
    pty::writeKeys(s.child, "qn");
    std::string piped;
    EXPECT_EQ(finish(s, &piped), 0);
    EXPECT_EQ(written(s.screen), "NOXEL.DAT not found. Create? <Y/N>N\r\n");
}

// The line end: LF on a pipe under a UTF-8 locale (and the text in UTF-8),
// CR LF under the C locale; a terminal gets CR LF in every mode, also with
// its output processing off. The data file keeps CR LF and Shift_JIS.
TEST(TerminalRun, LineEndsOfTheHost) {
    const std::vector<e2e::File> files = {{"NOXEL.DAT", header + "B        TXT  \x93\xfa\x96\x7b notes\r\n"},
                                          {"B.TXT", "b"},
                                          {"C.TXT", "c"}};
    const struct {
        const char* locale;
        std::string out;
    } pipes[] = {
        {"LC_ALL=C", "B        TXT  \x93\xfa\x96\x7b notes\r\nC        TXT  *\r\n1 file(s) added.\r\n"},
        {"LC_ALL=C.UTF-8", "B        TXT  日本 notes\nC        TXT  *\n1 file(s) added.\n"},
    };
    for (const auto& c : pipes) {
        e2e::Tree tree;
        e2e::Run run;
        run.files = files;
        run.args = {"-S", "-A", "*.TXT"};
        run.env = {{"LC_ALL", std::string(c.locale).substr(7)}};
        e2e::Result r = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(r.out, c.out) << c.locale;
        EXPECT_EQ(r.status, 0) << c.locale;
        EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")),
                  header + "B        TXT  \x93\xfa\x96\x7b notes\r\nC        TXT  \r\n")
            << c.locale;
    }
    const struct {
        const char* locale;
        bool outputProcessing;
        std::string shown;   // the bytes as they arrive from the terminal
    } terminals[] = {
        {"LC_ALL=C.UTF-8", false, "B        TXT  日本 notes\r\nC        TXT  *\r\n"},
        {"LC_ALL=C.UTF-8", true, "B        TXT  日本 notes\r\r\nC        TXT  *\r\r\n"},
        {"LC_ALL=C", false, "B        TXT  \x93\xfa\x96\x7b notes\r\nC        TXT  *\r\n"},
    };
    for (const auto& c : terminals) {
        e2e::Tree tree;
        e2e::createFiles(tree.root, files);
        Session s;
        start(s, tree, {.args = {"-S", "*.TXT"}, .env = {c.locale}, .outputProcessing = c.outputProcessing});
        EXPECT_EQ(finish(s), 0);
        EXPECT_EQ(s.screen, c.shown) << c.locale << " OPOST " << c.outputProcessing;
    }
}

// Without a page-length option a page on a terminal is its height less the
// prompt line and one line of context; the options keep their lengths, and
// on a pipe a page is 23 lines.
TEST(TerminalRun, PagesFitTheWindow) {
    const struct {
        unsigned short rows;
        std::vector<std::string> args;
        bool stdoutPipe;
        int page;
    } cases[] = {
        {12, {"-SPN"}, false, 10},
        {50, {"-SPN"}, false, 48},
        {25, {"-SPN"}, false, 23},
        {50, {"-SPN1"}, false, 9},
        {12, {"-SPN5"}, false, 49},
        {12, {"-SPN4!SPN"}, false, 10},   // "!" puts the fitted length back
        {12, {"-SPN"}, true, 23},
    };
    const int count = 60;
    for (const auto& c : cases) {
        e2e::Tree tree;
        e2e::createFiles(tree.root, numberedFiles(count));
        Session s;
        start(s, tree, {.args = c.args, .stdoutPipe = c.stdoutPipe, .rows = c.rows});
        std::string what = std::to_string(c.rows) + " rows " + c.args[0] + (c.stdoutPipe ? " piped" : "");
        for (int at = c.page; at <= count; at += c.page) {
            std::string prompt = "--More(" + std::to_string(at) + "/" + std::to_string(count) + ")--";
            ASSERT_TRUE(showsNext(s, prompt)) << what << ": " << s.screen;
            pty::writeKeys(s.child, " ");
        }
        std::string piped;
        EXPECT_EQ(finish(s, &piped), 0) << what;
        std::string expected;   // N: no data file, and no question
        for (int from = 1; from <= count; from += c.page) {
            int to = std::min(from + c.page - 1, count);
            expected += numberedShortLines(from, to);
            if (to == from + c.page - 1 && !c.stdoutPipe) {   // a pipe gets no prompt
                expected += "--More(" + std::to_string(to) + "/" + std::to_string(count) + ")--\r\n";
            }
        }
        EXPECT_EQ(c.stdoutPipe ? piped : written(s.screen), expected) << what;
    }
}

// A window resized while a page prompt waits sets the length of the next
// page (its rows less two); the lengths of options 1, 2, 4 and 5 stay.
TEST(TerminalRun, PagesFollowTheWindow) {
    const struct {
        std::vector<std::string> args;
        unsigned short rows;
        std::vector<std::pair<unsigned short, int>> resizes;   // rows set at a prompt, the line of the next prompt
    } cases[] = {
        {{"-SPN"}, 40, {{12, 48}, {25, 71}, {50, 119}}},
        {{"-SPN"}, 12, {{40, 48}, {40, 86}}},
        {{"-SPN4"}, 12, {{25, 76}, {12, 114}}},
        {{"-SPN1"}, 40, {{12, 18}}},
    };
    const int count = 150;
    for (const auto& c : cases) {
        e2e::Tree tree;
        e2e::createFiles(tree.root, numberedFiles(count));
        Session s;
        start(s, tree, {.args = c.args, .rows = c.rows});
        std::string what = c.args[0] + " from " + std::to_string(c.rows) + " rows";
        int first = c.args[0] == "-SPN4"   ? 38
                    : c.args[0] == "-SPN1" ? 9
                                           : c.rows - 2;
        std::string prompt = "--More(" + std::to_string(first) + "/150)--";
        ASSERT_TRUE(showsNext(s, prompt)) << what << ": " << s.screen;
        for (const auto& [rows, next] : c.resizes) {
            winsize size{};
            size.ws_row = rows;
            size.ws_col = 80;
            ioctl(s.child.master, TIOCSWINSZ, &size);
            pty::writeKeys(s.child, " ");
            std::string nextPrompt = "--More(" + std::to_string(next) + "/150)--";
            ASSERT_TRUE(showsNext(s, nextPrompt)) << what << " resized to " << rows << ": " << s.screen;
            // No prompt before it: the page had its full new length.
            std::string page = s.screen.substr(s.screen.find(prompt) + prompt.size());
            EXPECT_EQ(page.find("--More("), page.find(nextPrompt)) << what << ": " << page;
            prompt = nextPrompt;
        }
        kill(s.child.pid, SIGTERM);
        finish(s);
    }
}

// A break at any prompt ends the prompt's line on the terminal and the run
// by the interrupt signal; a pipe gets no more than it had. Nothing is
// created or added.
TEST(TerminalRun, BreakAtEachPromptEndsTheLine) {
    const std::string pageAt9 = numberedShortLines(1, 9) + "--More(9/10)--";
    // clang-format off
    const struct {
        const char* what;
        std::vector<std::string> args;
        bool withDataFile;
        bool stdoutPipe;
        std::string prompt;
        std::string keys;
        std::string screen;   // as written
        std::string piped;
    } cases[] = {
        {"yes/no question", {"-S"}, false, false, "<Y/N>", "x\x03", "NOXEL.DAT not found. Create? <Y/N>\r\n", ""},
        {"yes/no question, piped", {"-S"}, false, true, "<Y/N>", "\x03", "NOXEL.DAT not found. Create? <Y/N>\r\n",
         ""},
        {"page prompt", {"-SP1", "F*.TXT"}, true, false, "--More(9/10)--", "\x03", pageAt9 + "\r\n", ""},
        {"page prompt, piped", {"-SP1", "F*.TXT"}, true, true, "--More(9/10)--", "\x03", "--More(9/10)--\r\n", numberedShortLines(1, 9)},
        {"remark prompt", {"-SI", "F*.TXT"}, true, false, "for[F101     TXT]:", "abc\x03",
         numberedShortLines(1, 10) + "Input new Noxel for[F101     TXT]:abc\r\n", ""},
        {"remark prompt, piped", {"-SI", "F*.TXT"}, true, true, "for[F101     TXT]:", "abc\x03",
         "Input new Noxel for[F101     TXT]:abc\r\n", numberedShortLines(1, 10)},
        {"replace prompt", {"-SR"}, true, false, "Input new Noxel  :", "x\x1b[D\x03",
         "Enter=No change @@=Delete this entry\r\n[NOXEL    DAT]--Current Noxel is :(comment file)\r\n"
         "[NOXEL    DAT]--Input new Noxel  :x\r\n", ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        e2e::Tree tree;
        e2e::createFiles(tree.root, numberedFiles(10));
        if (c.withDataFile) e2e::writeFile(tree.path("NOXEL.DAT"), header);
        Session s;
        start(s, tree, {.args = c.args, .stdoutPipe = c.stdoutPipe});
        ASSERT_TRUE(showsNext(s, c.prompt)) << c.what << ": " << s.screen;
        pty::writeKeys(s.child, c.keys);
        std::string piped;
        EXPECT_EQ(finish(s, &piped), 128 + SIGINT) << c.what;
        std::string screen = screenOf(s.screen), expected = screenOf(c.screen);
        EXPECT_EQ(screen.substr(screen.size() > expected.size() ? screen.size() - expected.size() : 0), expected)
            << c.what << ": " << s.screen;
        // The last thing on the terminal is a line end: the shell's prompt
        // starts on a line of its own.
        EXPECT_EQ(written(s.screen).substr(written(s.screen).size() - 2), "\r\n") << c.what;
        EXPECT_EQ(piped, c.piped) << c.what;
        if (c.withDataFile) {
            EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), header) << c.what;
        } else {
            EXPECT_FALSE(e2e::exists(tree.path("NOXEL.DAT"))) << c.what;
        }
    }
}

// Runs a shell command line in the tree on a fresh pty (bash, job control
// on, as a user's interactive shell has it), `noxel` the program built.
pty::Child startShell(const e2e::Tree& tree, const std::string& commands, const std::vector<std::string>& env = {}) {
    pty::Environment environment{
        {"PATH=/usr/bin:/bin", "HOME=" + tree.root, "LC_ALL=C", "TZ=UTC", "NOXEL_DRIVES=C=" + tree.root}, true};
    environment.variables.insert(environment.variables.end(), env.begin(), env.end());
    std::string script = "set -m; noxel() { " + std::string(NOXEL_BINARY) + " \"$@\"; }; " + commands;
    return pty::runProgram({"/bin/bash", "--norc", "--noprofile", "-c", script}, environment, tree.root);
}

// Output captured from a terminal is the output alone: the questions, their
// answers and what is typed are shown on the terminal (standard error), once
// each, and never reach the file or the pipe.
TEST(TerminalRun, CapturedOutputHoldsTheOutputOnly) {
    const std::vector<e2e::File> files = {{"A.TXT", "a"}, {"B.TXT", "b"}};
    // clang-format off
    const struct {
        const char* what;
        std::string commands;
        std::vector<std::pair<std::string, std::string>> steps;   // what the terminal shows, then the keys
        std::string captured;                                      // the file the output went to
        std::vector<std::string> reference;                        // options of a run without questions, same output
        std::string data;                                          // the data file the run starts with; "" for none
        std::string capturedBytes, dataAfter;                      // without a reference: the output and data file
        std::vector<std::string> dialogue;                         // more lines of the questions, on the terminal alone
    } cases[] = {
        {"-O into a file", "noxel -O '*.TXT' > out.csv", {{"Create? <Y/N>", "n"}}, "out.csv", {"-O", "-N", "*.TXT"}},
        {"a listing into a file", "noxel -S '*.TXT' > list.txt", {{"Create? <Y/N>", "y"}}, "list.txt", {"-S", "*.TXT"}},
        {"a listing through tee", "noxel -YIS '*.TXT' | tee log",
         {{"for[A        TXT]:", "first\r"}, {"for[B        TXT]:", "second\r"}}, "log", {}, "",
         "A        TXT  *\r\nB        TXT  *\r\n2 file(s) added.\r\n",
         header + "A        TXT  first\r\nB        TXT  second\r\n"},
        // The dialogue of replace mode is the question's: the current remark
        // is seen where the new one is typed.
        {"replace mode into a file", "noxel -RS '?.TXT' > out.txt",
         {{"[A        TXT]--Input new Noxel  :", "new a\r"}, {"[B        TXT]--Input new Noxel  :", "\r"}},
         "out.txt", {}, header + "A        TXT  old a\r\nB        TXT  old b\r\n",
         "A        TXT  old a\r\nB        TXT  old b\r\n1 file Noxels replaced.\r\n",
         header + "A        TXT  new a\r\nB        TXT  old b\r\n",
         {"Enter=No change @@=Delete this entry", "[A        TXT]--Current Noxel is :old a",
          "[B        TXT]--Current Noxel is :old b", "Not replaced"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        e2e::Tree tree;
        e2e::createFiles(tree.root, files);
        if (!c.data.empty()) e2e::writeFile(tree.path("NOXEL.DAT"), c.data);
        pty::Child child = startShell(tree, c.commands);
        ASSERT_GT(child.pid, 0);
        std::string shown;
        for (const auto& [prompt, keys] : c.steps) {
            shown += pty::readUntil(child, prompt);
            ASSERT_NE(shown.find(prompt), std::string::npos) << c.what << ": " << shown;
            pty::writeKeys(child, keys);
        }
        EXPECT_EQ(pty::wait(child), 0) << c.what;
        shown += pty::readAvailable(child, 50ms);
        std::string captured = e2e::readFile(tree.path(c.captured));
        for (const auto& [prompt, keys] : c.steps) {
            EXPECT_EQ(captured.find(prompt), std::string::npos) << c.what << ": " << captured;
            std::size_t first = shown.find(prompt);
            EXPECT_EQ(shown.find(prompt, first + 1), std::string::npos) << c.what << ": shown twice: " << shown;
        }
        for (const std::string& line : c.dialogue) {
            EXPECT_NE(shown.find(line), std::string::npos) << c.what << ": " << shown;
            EXPECT_EQ(captured.find(line), std::string::npos) << c.what << ": " << captured;
        }
        if (!c.reference.empty()) {
            // The same output as a run that asks nothing (the data file as
            // the question left it).
            e2e::Run run;
            run.args = c.reference;
            EXPECT_EQ(captured, e2e::runNoxel(tree.root, run).out) << c.what;
        } else {
            EXPECT_EQ(captured, c.capturedBytes) << c.what;
            EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), c.dataAfter) << c.what;
        }
    }
}

// Ctrl-C at a prompt in a shell loop over directories stops the loop, as it
// does for every other program: the run ends by the interrupt signal once its
// data file is whole (as before the run or as after it) and no temporary file
// is left, and the later directories are never visited. A caller that
// ignores interrupts gets the break's status 255 and goes on.
TEST(TerminalRun, ABreakStopsTheShellLoop) {
    const std::string replaced = header + "A        TXT  one\r\n";
    const struct {
        const char* what;
        const char* options;
        bool withDataFile;
        std::string prompt;
        std::string keys;
        bool ignored;          // the loop's runs ignore interrupts
        std::string firstData; // the data file of the first directory afterwards; "" for none
    } cases[] = {
        {"creation question", "-S", false, "Create? <Y/N>", "\x03", false, ""},
        {"remark prompt after creation", "-YI", false, "Input new Noxel for[", "abc\x03", false, header},
        {"replace prompt, a rewrite in progress", "-R", true, "--Input new Noxel  :", "uno\x03", false, replaced},
        {"page prompt", "-SP1", true, "--More(9/", "\x03", false, replaced},
        {"remark prompt, interrupts ignored", "-YI", false, "Input new Noxel for[", "\x03", true, header},
    };
    for (const auto& c : cases) {
        e2e::Tree tree;
        for (const char* dir : {"a", "b", "c"}) {
            std::vector<e2e::File> files = numberedFiles(10);
            files.push_back({"A.TXT", "a"});
            if (c.withDataFile) files.push_back({"NOXEL.DAT", replaced});
            e2e::createFiles(tree.path(dir), files);
        }
        // A shell with job control, as an interactive one, stops a loop only
        // when its child was ended by the interrupt.
        std::string run = std::string(c.ignored ? "trap '' INT && " : "") + NOXEL_BINARY + " " + c.options;
        pty::Child child = startShell(tree, "for d in a b c; do (cd $d && " + run + "); echo \"[$d $?]\"; done");
        ASSERT_GT(child.pid, 0);
        std::string shown = pty::readUntil(child, c.prompt);
        ASSERT_NE(shown.find(c.prompt), std::string::npos) << c.what << ": " << shown;
        pty::writeKeys(child, c.keys);
        if (c.ignored) {
            // The loop goes on: each later run is ended by its own break byte.
            for (int pass = 0; pass < 2; ++pass) {
                shown += pty::readUntil(child, c.prompt);
                pty::writeKeys(child, c.keys);
            }
        }
        int status = pty::wait(child);
        shown += pty::readAvailable(child, 50ms);
        if (c.ignored) {
            EXPECT_EQ(status, 0) << c.what;
            EXPECT_NE(shown.find("[a 255]"), std::string::npos) << c.what << ": " << shown;
            EXPECT_NE(shown.find("[c 255]"), std::string::npos) << c.what << ": " << shown;
            continue;
        }
        EXPECT_EQ(status, 128 + SIGINT) << c.what << ": " << shown;
        EXPECT_EQ(shown.find("[a "), std::string::npos) << c.what << ": the loop went on: " << shown;
        if (c.firstData.empty()) {
            EXPECT_FALSE(e2e::exists(tree.path("a/NOXEL.DAT"))) << c.what;
        } else {
            EXPECT_EQ(e2e::readFile(tree.path("a/NOXEL.DAT")), c.firstData) << c.what;
        }
        EXPECT_FALSE(e2e::exists(tree.path("a/$$DIR$$.$$$"))) << c.what;
        for (const char* later : {"b/NOXEL.DAT", "c/NOXEL.DAT"}) {
            if (c.withDataFile) {
                EXPECT_EQ(e2e::readFile(tree.path(later)), replaced) << c.what << " " << later;
            } else {
                EXPECT_FALSE(e2e::exists(tree.path(later))) << c.what << " " << later;
            }
        }
    }
}

// Ctrl-D typed at a yes/no question answers it N, as the end of input does;
// at a page prompt it is a key like any other.
TEST(TerminalRun, EndOfInputKeyAnswersNo) {
    const std::string none = "(none)";
    // clang-format off
    const struct {
        const char* what;
        std::vector<std::string> args;
        bool withDataFile;
        std::string prompt;
        std::string keys;
        int status;
        std::string dataFile;     // afterwards
    } cases[] = {
        {"creation question", {"-S"}, false, "Create? <Y/N>", "x\x04", 0, none},
        {"creation question, after other keys", {"-S"}, false, "Create? <Y/N>", " \r\x04", 0, none},
        // N spares the files; the remarks of the listed entries go all the same.
        {"delete all files", {"-SDE"}, true, "Delete all files!.. Are you sure? <Y/N>:", "\x04", 0, ""},
        {"delete all entries, quest mode", {"-SQD"}, true, "Delete all entries!.. Are you sure? <Y/N>:", "\x04", 4,
         header + "A        TXT  a\r\n"},
        {"page prompt continues", {"-SPN1"}, false, "--More(9/11)--", "\x04", 0, none},
    };
    // clang-format on
    for (const auto& c : cases) {
        e2e::Tree tree;
        std::vector<e2e::File> files = numberedFiles(10);
        files.push_back({"A.TXT", "a"});
        if (c.withDataFile) files.push_back({"NOXEL.DAT", header + "A        TXT  a\r\n"});
        e2e::createFiles(tree.root, files);
        Session s;
        start(s, tree, {.args = c.args});
        ASSERT_TRUE(showsNext(s, c.prompt)) << c.what << ": " << s.screen;
        pty::writeKeys(s.child, c.keys);
        EXPECT_EQ(finish(s), c.status) << c.what << ": " << s.screen;
        std::string answered = c.prompt + (c.prompt.ends_with(")--") ? "" : "N") + "\r\n";
        EXPECT_NE(written(s.screen).find(answered), std::string::npos) << c.what << ": " << s.screen;
        if (c.dataFile == none) {
            EXPECT_FALSE(e2e::exists(tree.path("NOXEL.DAT"))) << c.what;
        } else {
            EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), c.dataFile) << c.what;
        }
        EXPECT_TRUE(e2e::exists(tree.path("A.TXT"))) << c.what;
    }
}

// The padded display form of a host name's alias (seed 0), as DOS text.
std::string aliasShown(const std::string& hostName) {
    std::string dotted = hostAliasForSeed(hostName, 0);
    std::size_t dot = dotted.find('.');
    std::string base = dotted.substr(0, dot), ext = dot == std::string::npos ? "" : dotted.substr(dot + 1);
    return base + std::string(9 - base.size(), ' ') + ext + std::string(3 - ext.size(), ' ');
}

// A remark prompt for an entry whose DOS name is an alias shows its host
// name too, as the locale writes it (a character the terminal cannot show as
// '?'), so that files of one alias basis are told apart; a plain name's
// prompt is as it always was. So for -I and -R, at the terminal, with
// standard output piped (the prompt on standard error), and without a
// terminal.
TEST(TerminalRun, AliasPromptsShowTheHostName) {
    const std::string one = "IMG_0001 holiday.jpg", two = "IMG_0002 holiday.jpg";
    const std::string cafe = "caf\xc3\xa9 notes.txt", nihongo = "日本語のファイル.txt";
    const std::string tab = "tab\there.txt", escape = "\x1b[31mred.txt";
    auto utf8 = [](const std::string& dos) {
        std::string out;
        return hostCp932ToUtf8(dos, out) ? out : std::string("(no UTF-8 form)");
    };
    // clang-format off
    const struct {
        const char* what;
        std::vector<std::string> args;
        const char* locale;
        bool stdoutPipe;
        std::vector<std::string> names;    // files of the tree
        std::string data;                  // the data file before
        std::vector<std::string> prompts;  // as the terminal shows them (in the locale's encoding, LF as CR LF), in order
    } cases[] = {
        {"-I, two aliases of one basis and a plain name", {"-SI"}, "LC_ALL=C", false, {one, two, "PLAIN.TXT"}, header,
         {"Input new Noxel for[" + aliasShown(one) + "](" + one + "):",
          "Input new Noxel for[" + aliasShown(two) + "](" + two + "):", "Input new Noxel for[PLAIN    TXT]:"}},
        {"-I under UTF-8: names as the locale writes them", {"-SI"}, "LC_ALL=C.UTF-8", false, {cafe, nihongo}, header,
         {"Input new Noxel for[" + aliasShown(cafe) + "](" + cafe + "):",
          "Input new Noxel for[" + utf8(aliasShown(nihongo)) + "](" + nihongo + "):"}},
        {"-I under C: what the terminal cannot show is '?'", {"-SI"}, "LC_ALL=C", false, {cafe, tab, escape}, header,
         {"Input new Noxel for[" + aliasShown(cafe) + "](caf?? notes.txt):",
          "Input new Noxel for[" + aliasShown(tab) + "](tab?here.txt):",
          "Input new Noxel for[" + aliasShown(escape) + "](?[31mred.txt):"}},
        {"-I, standard output piped", {"-SI"}, "LC_ALL=C.UTF-8", true, {cafe}, header,
         {"Input new Noxel for[" + aliasShown(cafe) + "](" + cafe + "):"}},
        {"-R", {"-SR"}, "LC_ALL=C", false, {one, "PLAIN.TXT"},
         header + aliasShown(one) + "  old one\r\nPLAIN    TXT  old plain\r\n",
         {"[NOXEL    DAT]--Current Noxel is :(comment file)\r\r\n[NOXEL    DAT]--Input new Noxel  :",
          "[" + aliasShown(one) + "](" + one + ")--Current Noxel is :old one\r\r\n[" + aliasShown(one) + "](" + one +
              ")--Input new Noxel  :",
          "[PLAIN    TXT]--Current Noxel is :old plain\r\r\n[PLAIN    TXT]--Input new Noxel  :"}},
    };
    // clang-format on
    for (const auto& c : cases) {
        e2e::Tree tree;
        e2e::createFiles(tree.root, {{"NOXEL.DAT", c.data}});
        for (const auto& name : c.names) e2e::writeFile(tree.path(name), "x");
        Session s;
        start(s, tree, {.args = c.args, .env = {c.locale}, .stdoutPipe = c.stdoutPipe});
        for (const auto& prompt : c.prompts) {
            ASSERT_TRUE(showsNext(s, prompt)) << c.what << ": " << s.screen;
            pty::writeKeys(s.child, "\r");
        }
        std::string piped;
        EXPECT_EQ(finish(s, &piped), 0) << c.what;
        EXPECT_EQ(piped.find("Input new Noxel"), std::string::npos) << c.what << ": " << piped;
    }
    // Without a terminal the prompt holds the host name's bytes as they are.
    e2e::Tree tree;
    e2e::Run run;
    run.files = {{"NOXEL.DAT", header}, {tab, "t"}};
    run.args = {"-SI", "T*.*"};
    run.input = "typed\n";
    EXPECT_EQ(e2e::runNoxel(tree.root, run).out,
              aliasShown(tab) + "  *\r\nInput new Noxel for[" + aliasShown(tab) + "](" + tab + "):1 file(s) added.\r\n");
}

// A remark typed at the terminal is edited in place: what the data file gets
// is what the user saw when pressing Enter, and no key's escape sequence or
// control byte is in it.
TEST(TerminalRun, TypedRemarksAreEdited) {
    // clang-format off
    const struct {
        const char* what;
        const char* locale;
        std::string keys;       // Enter follows
        std::string stored;     // the remark in the data file (Shift_JIS)
        std::string seen;       // the remark as the terminal shows it at the end
    } cases[] = {
        {"left twice, then insert", "LC_ALL=C", "XY\x1b[D\x1b[D!", "!XY", "!XY"},
        {"home and end (CSI)", "LC_ALL=C", "abc\x1b[H>\x1b[F<", ">abc<", ">abc<"},
        {"home and end (SS3, and the ~ forms)", "LC_ALL=C", "bc\x1bOHa\x1bOFd\x1b[1~0\x1b[4~9", "0abcd9", "0abcd9"},
        {"right", "LC_ALL=C", "ac\x1b[D\x1b[D\x1b[Cb", "abc", "abc"},
        {"delete at the cursor", "LC_ALL=C", "abcd\x1b[D\x1b[D\x1b[3~", "abd", "abd"},
        {"backspace (DEL and ^H)", "LC_ALL=C", "abc\x7f\x08z", "az", "az"},
        {"control keys: ^A ^F ^K ^E ^B ^U", "LC_ALL=C", "hello\x01\x06\x0bi\x05\x02\x15", "i", "i"},
        {"unknown sequences, Alt, F-keys, tab and bell dropped", "LC_ALL=C",
         "a\x1b[15~b\x1bOPc\x1bxd\te\x07" "f\x1b[1;2Dg", "abcdegf", "abcdegf"},
        // Words: Ctrl-W erases back to a blank; Alt-B, Alt-F, Ctrl-Left and
        // Ctrl-Right move over letters, digits, kana and ideographs.
        {"Ctrl-W erases the word before the cursor, and the blanks after it", "LC_ALL=C",
         "one two  three\x17\x17!", "one !", "one !"},
        {"Ctrl-W in the middle of a word erases only what is before the cursor", "LC_ALL=C",
         "alpha beta\x1b[D\x1b[D\x17", "alpha ta", "alpha ta"},
        {"Ctrl-W over Japanese (UTF-8)", "LC_ALL=C.UTF-8", "日本語 テキスト\x17です",
         "\x93\xfa\x96\x7b\x8c\xea \x82\xc5\x82\xb7", "日本語 です"},
        {"Ctrl-W over Shift_JIS, the full-width blank a blank", "LC_ALL=C",
         "\x93\xfa\x96\x7b\x81\x40\x83\x65\x83\x4c\x17!", "\x93\xfa\x96\x7b\x81\x40!",
         "\x93\xfa\x96\x7b\x81\x40!"},
        {"Alt-B and Alt-F over Japanese words (UTF-8)", "LC_ALL=C.UTF-8", "日本語 テキスト\x1b" "b\x1b" "b>\x1b" "f<",
         ">\x93\xfa\x96\x7b\x8c\xea< \x83\x65\x83\x4c\x83\x58\x83\x67", ">日本語< テキスト"},
        {"Alt-B stops at full-width punctuation; the long vowel mark is part of a word", "LC_ALL=C",
         "\x93\xfa\x96\x7b\x81\x41\x83\x66\x81\x5b\x83\x5e\x1b" "b!",
         "\x93\xfa\x96\x7b\x81\x41!\x83\x66\x81\x5b\x83\x5e", "\x93\xfa\x96\x7b\x81\x41!\x83\x66\x81\x5b\x83\x5e"},
        {"Ctrl-Left and Ctrl-Right, xterm form", "LC_ALL=C", "ab cd-ef\x1b[1;5D\x1b[1;5D[\x1b[1;5C]", "ab [cd]-ef",
         "ab [cd]-ef"},
        {"Ctrl-Left and Ctrl-Right, rxvt and older forms", "LC_ALL=C", "ab cd\x1bOd[\x1b[5C]\x1bOc\x1b[1;3D|",
         "ab [|cd]", "ab [|cd]"},
        {"half-width kana are word characters, half-width punctuation is not", "LC_ALL=C",
         "\xb6\xc5\xa1\xb6\xc5\x1b" "b\x1b" "b!", "!\xb6\xc5\xa1\xb6\xc5", "!\xb6\xc5\xa1\xb6\xc5"},
        {"backspace over a double-byte character", "LC_ALL=C", "\x93\xfa\x96\x7b\x7fx", "\x93\xfax", "\x93\xfax"},
        {"left over a double-byte character", "LC_ALL=C", "\x93\xfa\x96\x7b\x1b[D!", "\x93\xfa!\x96\x7b",
         "\x93\xfa!\x96\x7b"},
        {"UTF-8: backspace and left over characters", "LC_ALL=C.UTF-8", "日本\x7f語\x1b[D!",
         "\x93\xfa!\x8c\xea", "日!語"},
        {"UTF-8: no Shift_JIS form", "LC_ALL=C.UTF-8", "a€b", "a?b", "a?b"},
        {"UTF-8: a sequence cut short and a byte that starts none are '?' each, one column each", "LC_ALL=C.UTF-8",
         "a\xe6\x97" "b\x99" "c\x1b[D!", "a??b?!c", "a??b?!c"},
        {"at most 80 bytes", "LC_ALL=C", std::string(100, 'x'), std::string(80, 'x'), ""},
        {"80 bytes, a double-byte character does not fit in the last one", "LC_ALL=C",
         std::string(79, 'y') + "\x93\xfa" + "z", std::string(79, 'y') + "z", ""},
    };
    // clang-format on
    for (const auto& c : cases) {
        for (bool piped : {false, true}) {
            e2e::Tree tree;
            e2e::createFiles(tree.root, {{"NOXEL.DAT", header}, {"B.TXT", "b"}});
            Session s;
            start(s, tree, {.args = {"-SI", "B.TXT"}, .env = {c.locale}, .stdoutPipe = piped});
            std::string what = std::string(c.what) + (piped ? " (piped)" : "");
            ASSERT_TRUE(showsNext(s, "for[B        TXT]:")) << what;
            pty::writeKeys(s.child, c.keys);
            pty::writeKeys(s.child, "\r");
            std::string out;
            EXPECT_EQ(finish(s, &out), 0) << what;
            EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), header + "B        TXT  " + c.stored + "\r\n") << what;
            if (!c.seen.empty()) {
                std::string screen = screenOf(s.screen, std::string(c.locale) != "LC_ALL=C");
                EXPECT_NE(screen.find("Input new Noxel for[B        TXT]:" + c.seen + "\n"), std::string::npos)
                    << what << ": " << screen;
            }
            EXPECT_EQ(s.screen.find('\x1b'), std::string::npos) << what << ": no escape sequence is sent";
        }
    }
    // A remark longer than the row scrolls sideways and stays on its row.
    e2e::Tree tree;
    e2e::createFiles(tree.root, {{"NOXEL.DAT", header}, {"B.TXT", "b"}});
    Session s;
    start(s, tree, {.args = {"-SI", "B.TXT"}});
    ASSERT_TRUE(showsNext(s, "for[B        TXT]:"));
    std::string typed;
    for (int i = 0; i < 70; ++i) typed += static_cast<char>('A' + i % 26);
    pty::writeKeys(s.child, typed + "\x1b[H\x1b[3~\r");
    EXPECT_EQ(finish(s), 0);
    EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), header + "B        TXT  " + typed.substr(1) + "\r\n");
    // Enter shows the end of the text: what fits before the last column.
    std::string screen = screenOf(s.screen);
    std::string stored = typed.substr(1);
    std::size_t row = screen.find("Input new Noxel");
    ASSERT_NE(row, std::string::npos) << screen;
    EXPECT_EQ(screen.substr(row, screen.find('\n', row) - row),
              "Input new Noxel for[B        TXT]:" + stored.substr(stored.size() - 44))
        << screen;
    // A prompt that ends in the last columns of its row (from 76 of 80):
    // the text is typed on the next row, nothing is drawn past the edge.
    for (std::size_t hostLength : {39u, 40u, 42u, 43u}) {
        std::string host = std::string(hostLength - 4, 'n') + ".txt";
        std::string prompt = "Input new Noxel for[" + aliasShown(host) + "](" + host + "):";
        e2e::Tree longTree;
        e2e::createFiles(longTree.root, {{"NOXEL.DAT", header}, {host, "x"}});
        Session longRow;
        start(longRow, longTree, {.args = {"-SI"}});
        ASSERT_TRUE(showsNext(longRow, prompt)) << longRow.screen;
        pty::writeKeys(longRow.child, "typed text\x1b[D\x1b[D!\r");
        EXPECT_EQ(finish(longRow), 0);
        EXPECT_EQ(e2e::readFile(longTree.path("NOXEL.DAT")), header + aliasShown(host) + "  typed te!xt\r\n");
        std::string rows = screenOf(longRow.screen);
        std::size_t at = rows.find(prompt);
        ASSERT_NE(at, std::string::npos) << rows;
        std::string rowOfPrompt = rows.substr(at, rows.find('\n', at) - at);
        std::size_t nextAt = at + rowOfPrompt.size() + 1;
        std::string next = rows.substr(nextAt, rows.find('\n', nextAt) - nextAt);
        if (prompt.size() < 76) {   // the end of the text that fits in the columns left, the last kept free
            EXPECT_EQ(rowOfPrompt, prompt + std::string("typed te!xt").substr(11 - (78 - prompt.size()))) << rows;
        } else {
            EXPECT_EQ(rowOfPrompt, prompt) << rows;
            EXPECT_EQ(next, "typed te!xt") << rows;
        }
    }
}

// The end of typing (Ctrl-D on an empty line) at a remark prompt ends that
// line once; the remaining entries are not asked for and take empty remarks
// (append) or stay as they are (replace).
TEST(TerminalRun, EndOfTypingAtRemarkPrompts) {
    // clang-format off
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string dataFile;
        std::vector<std::pair<std::string, std::string>> steps;
        std::string screen;     // as written
        std::string stored;
    } cases[] = {
        {"append", {"-SI", "?.TXT"}, header,
         {{"for[A        TXT]:", "first\r"}, {"for[B        TXT]:", "\x04"}},
         "A        TXT  *\r\nB        TXT  *\r\nC        TXT  *\r\n"
         "Input new Noxel for[A        TXT]:first\r\nInput new Noxel for[B        TXT]:\r\n3 file(s) added.\r\n",
         header + "A        TXT  first\r\nB        TXT  \r\nC        TXT  \r\n"},
        {"append, Ctrl-D after editing deletes at the cursor first", {"-SI", "?.TXT"}, header,
         {{"for[A        TXT]:", "ab\x1b[D\x04\r"}, {"for[B        TXT]:", "\x04"}},
         "A        TXT  *\r\nB        TXT  *\r\nC        TXT  *\r\n"
         "Input new Noxel for[A        TXT]:a\r\nInput new Noxel for[B        TXT]:\r\n3 file(s) added.\r\n",
         header + "A        TXT  a\r\nB        TXT  \r\nC        TXT  \r\n"},
        {"replace", {"-SR", "?.TXT"}, header + "A        TXT  one\r\nB        TXT  two\r\nC        TXT  three\r\n",
         {{"Input new Noxel  :", "uno\r"}, {"Input new Noxel  :", "\x04"}},
         "A        TXT  one\r\nB        TXT  two\r\nC        TXT  three\r\n"
         "Enter=No change @@=Delete this entry\r\n"
         "[A        TXT]--Current Noxel is :one\r\n[A        TXT]--Input new Noxel  :uno\r\n"
         "[B        TXT]--Current Noxel is :two\r\n[B        TXT]--Input new Noxel  :\r\nNot replaced\r\n"
         "1 file Noxels replaced.\r\n",
         header + "A        TXT  uno\r\nB        TXT  two\r\nC        TXT  three\r\n"},
    };
    // clang-format on
    for (const auto& c : cases) {
        e2e::Tree tree;
        e2e::createFiles(tree.root, {{"NOXEL.DAT", c.dataFile}, {"A.TXT", "a"}, {"B.TXT", "b"}, {"C.TXT", "c"}});
        Session s;
        start(s, tree, {.args = c.args});
        for (const auto& [shows, keys] : c.steps) {
            ASSERT_TRUE(showsNext(s, shows)) << c.what << ": " << s.screen;
            pty::writeKeys(s.child, keys);
        }
        EXPECT_EQ(finish(s), 0) << c.what;
        EXPECT_EQ(screenOf(s.screen), screenOf(c.screen)) << c.what << ": " << s.screen;
        EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), c.stored) << c.what;
    }
}

// A run with standard input empty and standard output and error on pipes.
struct Captured {
    std::string out, err;
    int status = -1;
};

Captured runCapturingBoth(const e2e::Tree& tree, const std::vector<std::string>& args,
                          const std::vector<std::string>& env) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) std::abort();
    pid_t pid = fork();
    if (pid == 0) {
        int none = open("/dev/null", O_RDONLY);
        dup2(none, 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        close(out[0]);
        close(out[1]);
        close(err[0]);
        close(err[1]);
        if (chdir(tree.root.c_str()) != 0) _exit(126);
        std::vector<std::string> all = env;   // the first of a name counts
        for (const char* base : {"PATH=/usr/bin:/bin", "LC_ALL=C", "TZ=UTC"}) all.push_back(base);
        std::vector<char*> envp;
        for (auto& e : all) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::vector<char*> argv{const_cast<char*>(NOXEL_BINARY)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execve(NOXEL_BINARY, argv.data(), envp.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    Captured c;
    c.out = capture::readAll(out[0]);   // small: the error output fits its pipe meanwhile
    c.err = capture::readAll(err[0]);
    close(out[0]);
    close(err[0]);
    int raw = 0;
    waitpid(pid, &raw, 0);
    c.status = capture::statusOf(raw);
    return c;
}

// Entries of NOXEL_DRIVES that cannot be used are each named on standard
// error; the run goes on with the others.
TEST(TerminalRun, MalformedDriveMapsAreReported) {
    e2e::Tree tree;
    e2e::createFiles(tree.root, {{"NOXEL.DAT", header + "B        TXT  kept\r\n"}, {"B.TXT", "b"}, {"D/E.TXT", "e"}});
    e2e::setTime(tree.path("D/E.TXT"), 1993, 7, 9, 14, 5);
    const std::string listed = "B        TXT  kept\r\nD           \\ *\r\nNOXEL    DAT  (comment file)\r\n";
    auto ignored = [](const std::string& entry, const std::string& why, const std::string& end = "\r\n") {
        return "noxel: NOXEL_DRIVES entry \"" + entry + "\" ignored; " + why + end;
    };
    const std::string form = "an entry is L=HOSTDIR or L=HOSTDIR|LABEL";
    const std::string slash = "the host directory must begin with /";
    // clang-format off
    const struct {
        std::string drives;
        std::vector<std::string> env;
        std::vector<std::string> args;
        std::string out;
        std::string err;
        int status;
    } cases[] = {
        {"C:/srv;C=" + tree.root, {}, {"-S"}, listed, ignored("C:/srv", form), 0},
        {"garbage;C=" + tree.root, {}, {"-S"}, listed, ignored("garbage", form), 0},
        {"C=relative/dir;C=" + tree.root, {}, {"-S"}, listed, ignored("C=relative/dir", slash), 0},
        {"1=/srv;C=" + tree.root, {}, {"-S"}, listed, ignored("1=/srv", "the drive letter must be A to Z"), 0},
        // Each bad entry once, in their order; the good ones apply.
        {"x;C=" + tree.root + ";E=rel;;D=" + tree.path("D") + "|LBL;", {}, {"-VO", "D:"},
         "D:NOXEL.DAT not found. Create? <Y/N>N\r\n\"LBL\",\"E        TXT\",\"1\",\"07-09-93 02:05p\",\"*\"\r\n",
         ignored("x", form) + ignored("E=rel", slash), 0},
        // Only bad entries: C: stays the host root.
        {"C=srv", {}, {"-S", "B.TXT"}, "B        TXT  kept\r\n", ignored("C=srv", slash), 0},
        {"C:/srv;C=" + tree.root, {"LC_ALL=C.UTF-8"}, {"-S", "B.TXT"}, "B        TXT  kept\n",
         ignored("C:/srv", form, "\n"), 0},
        {"C=" + tree.root + ";", {}, {"-S", "B.TXT"}, "B        TXT  kept\r\n", "", 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        std::vector<std::string> env = {"NOXEL_DRIVES=" + c.drives};
        env.insert(env.end(), c.env.begin(), c.env.end());
        Captured r = runCapturingBoth(tree, c.args, env);
        EXPECT_EQ(r.err, c.err) << c.drives;
        EXPECT_EQ(r.status, c.status) << c.drives;
        EXPECT_EQ(r.out, c.out) << c.drives;
    }
}

}  // namespace

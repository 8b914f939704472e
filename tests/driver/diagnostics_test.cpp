// The usage screen, its paging, and every row of the message table: message,
// order and exit status.
#include "driver/diagnostics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/child.h"
#include "driver/options.h"
#include "support/e2e.h"

namespace {

const std::vector<std::string> usageText = {
    "",
    "NOXEL version 1.0  2026-12-20  by the NOXEL developers",
    "Usage : NOXEL [-Options..] [Filespec] [-Options..]",
    "Options:",
    "  -H -? = (H)elp\t\t\t  -Q\t= (Q)uest from datafile",
    "  -A\t= (A)ppend new filenames\t  -R\t= (R)eplace rem",
    "  -C\t= (C)ancel \"MAN=\"\t\t  -S -L = (S)hort style = (L)ong rem",
    "  -D\t= (D)elete rem\t\t\t  -T\t= (T)ransfer style",
    "  -DE\t= (E)race rem & file\t\t\t -F -S -* -+ -\\ are on",
    "  -F\t= display when rem (F)ound\t  -V\t= with (V)olume name",
    "  -I\t= (I)nput new rem\t\t  -W\t= lo(W)er case",
    "  -J\t= Tag(J)ump data format\t\t  -X\t= e(X)tract .ARC .LZH",
    "  -N -Y = answer (N)o or (Y)es\t\t  -!\t= cancel previous options",
    "  -O\t= (O)utput by CSV format\t  -.\t= FILE.EXT style",
    "  -P\t= (P)ause\t\t\t  -*,+,\\= Not use * , + , \\",
    "  -1,2,4,5= Pause at 9, 18, 38, 49 lines (default=23)",
    "Optional Environments:",
    "  SET MAN   =X:\\DIRNAME (specify NOXEL.DAT location)",
    "  SET NOXEL =NAME.EXT   (change name of NOXEL.DAT)",
    "  SET NOXEL-=options... (your default options)",
};

// The screen with the page prompt after every line whose number is a multiple
// of pageLength (0: no pauses).
std::string usageScreen(int pageLength = 0) {
    std::string s;
    for (std::size_t i = 0; i < usageText.size(); ++i) {
        s += usageText[i] + "\r\n";
        int line = static_cast<int>(i + 1);
        // The total of 20 is written out here, so it has to change together with the number of
        // entries in usageText.
        if (pageLength > 0 && line % pageLength == 0) s += "--More(" + std::to_string(line) + "/20)--\r\n";
    }
    return s;
}

// Compares the real output with a literal kept apart from usageText, so that a slip in the table
// cannot hide by appearing on both sides of the comparison.
TEST(Usage, ScreenByteForByte) {
    // The literal is split before DIRNAME because a \x escape takes in every hex digit that
    // follows: \x5CD would be read as one escape, not as a backslash and a D.
    const std::string expected =
        "\r\n"
        "NOXEL version 1.0  2026-12-20  by the NOXEL developers\r\n"
        "Usage : NOXEL [-Options..] [Filespec] [-Options..]\r\n"
        "Options:\r\n"
        "  -H -? = (H)elp\x09\x09\x09  -Q\x09= (Q)uest from datafile\r\n"
        "  -A\x09= (A)ppend new filenames\x09  -R\x09= (R)eplace rem\r\n"
        "  -C\x09= (C)ancel \x22MAN=\x22\x09\x09  -S -L = (S)hort style = (L)ong rem\r\n"
        "  -D\x09= (D)elete rem\x09\x09\x09  -T\x09= (T)ransfer style\r\n"
        "  -DE\x09= (E)race rem & file\x09\x09\x09 -F -S -* -+ -\x5C are on\r\n"
        "  -F\x09= display when rem (F)ound\x09  -V\x09= with (V)olume name\r\n"
        "  -I\x09= (I)nput new rem\x09\x09  -W\x09= lo(W)er case\r\n"
        "  -J\x09= Tag(J)ump data format\x09\x09  -X\x09= e(X)tract .ARC .LZH\r\n"
        "  -N -Y = answer (N)o or (Y)es\x09\x09  -!\x09= cancel previous options\r\n"
        "  -O\x09= (O)utput by CSV format\x09  -.\x09= FILE.EXT style\r\n"
        "  -P\x09= (P)ause\x09\x09\x09  -*,+,\x5C= Not use * , + , \x5C\r\n"
        "  -1,2,4,5= Pause at 9, 18, 38, 49 lines (default=23)\r\n"
        "Optional Environments:\r\n"
        "  SET MAN   =X:\x5C" "DIRNAME (specify NOXEL.DAT location)\r\n"
        "  SET NOXEL =NAME.EXT   (change name of NOXEL.DAT)\r\n"
        "  SET NOXEL-=options... (your default options)\r\n";
    e2e::Result r = e2e::runInFreshTree({.args = {"-H"}});
    EXPECT_EQ(r.out, expected);
    // Asking for help ends the run with status 1, not 0, the same status as code 1 in the message
    // table below.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(usageScreen(), expected);       // the table the other cases build on
    EXPECT_LE(usageText[1].size(), 80u);
}

// Options take effect from left to right, and the screen is paged by what was read before the help
// or the error. In "-P1 -H -Z" help ends the run before -Z is seen, hence status 1 and not 2. An
// unknown option is reported after the screen, but a second filespec is reported before it.
TEST(Usage, HelpUnknownAndWrongParameter) {
    struct Case {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> env;
        std::string input;
        std::string out;
        int status;
    };
    // A digit sets the page length and P turns pausing on, in either order: "-2P" pages at 18,
    // while "-1?" does not page. Input that has already ended lets a page prompt continue just as
    // a key does. A filespec inside NOXEL- counts as an unknown option.
    const Case cases[] = {
        {{"-?"}, {}, "", usageScreen(), 1},
        {{"-P1?"}, {}, "", usageScreen(9), 1},
        {{"-P1?"}, {}, "yn", usageScreen(9), 1},              // any key continues
        {{"-p2?"}, {}, "\r", usageScreen(18), 1},
        {{"-P?"}, {}, "", usageScreen(), 1},                   // 23 lines: no pause
        {{"-P4?"}, {}, "", usageScreen(), 1},
        {{"-P5?"}, {}, "", usageScreen(), 1},
        {{"-1?"}, {}, "", usageScreen(), 1},                   // no pausing without P
        {{"-P1", "-H", "-Z"}, {}, "", usageScreen(9), 1},      // nothing after help
        {{"*.TXT", "-H"}, {}, "", usageScreen(), 1},
        {{"-?"}, {{"NOXEL-", "P1"}}, "", usageScreen(9), 1},  // NOXEL- applies first
        {{"-!?"}, {{"NOXEL-", "P1"}}, "", usageScreen(), 1},  // -! cancels it
        {{"-Z"}, {}, "", usageScreen() + "Unknown option\r\n", 2},
        {{"-3"}, {}, "", usageScreen() + "Unknown option\r\n", 2},
        {{"-P1Z"}, {}, "", usageScreen(9) + "Unknown option\r\n", 2},
        {{"-P2Z"}, {}, "", usageScreen(18) + "Unknown option\r\n", 2},
        {{}, {{"NOXEL-", "-S -P"}}, "", usageScreen() + "Unknown option\r\n", 2},
        {{"-?"}, {{"NOXEL-", "C:*.TXT"}}, "", usageScreen() + "Unknown option\r\n", 2},
        {{"A*.*", "B*.*"}, {}, "", "Wrong parameter\r\n" + usageScreen(), 5},
        {{"A*.*", "-P1", "B*.*", "-?"}, {}, "", "Wrong parameter\r\n" + usageScreen(9), 5},
        {{"-2P", "A*.*", "B*.*"}, {}, "", "Wrong parameter\r\n" + usageScreen(18), 5},
    };
    for (const Case& k : cases) {
        // The label joins arguments and environment so that a failed check shows the command line
        // it belongs to.
        std::string label;
        for (const auto& a : k.args) label += a + " ";
        for (const auto& [name, value] : k.env) label += name + "=" + value + " ";
        e2e::Result r = e2e::runInFreshTree({.env = k.env, .args = k.args, .input = k.input});
        EXPECT_EQ(r.out, k.out) << label;
        EXPECT_EQ(r.status, k.status) << label;
    }
}

// stopWithError(code) in a child: what it prints and how the run ends. A code
// of 0 or below returns, and the child then writes "returned".
TEST(Diagnostics, MessageTable) {
    // The code is also the exit status, even where no message is printed, as with 9 or 42. Codes
    // 1, 2 and 5 add the usage screen.
    struct Case {
        int code;
        std::string out;
        int status;
    };
    const std::string returned = "returned";
    // The first row is the lowest 16-bit value. For 300 the parent sees 300 & 0xFF = 44, since an
    // exit status keeps 8 bits.
    const Case cases[] = {
        {-32768, returned, 0},
        {-1, returned, 0},
        {0, returned, 0},
        {1, usageScreen(), 1},
        {2, usageScreen() + "Unknown option\r\n", 2},
        {3, "Path not found\r\n", 3},
        {4, "Canceled\r\n", 4},
        {5, "Wrong parameter\r\n" + usageScreen(), 5},
        {6, "File creation error\r\n", 6},
        {7, "Dos error\r\n", 7},
        {8, "Internal error--sorry!\r\n", 8},
        {9, "", 9},
        {10, "Please check the file\r\n", 10},
        {11, "No file(s) found\r\n", 11},
        {12, "Not enough memory\r\n", 12},
        {13, "", 13},
        {42, "", 42},
        {99, "", 99},
        {100, "Disk read error\r\n", 100},
        {101, "Disk write error\r\n", 101},
        {102, "", 102},
        {103, "", 103},
        {255, "", 255},
        {300, "", 300 & 0xFF},     // the system keeps the low 8 bits
    };
    for (const Case& k : cases) {
        // stopWithError ends the process for codes above 0, so each row runs in a forked child and
        // the test itself lives on to compare the captured output.
        child::Outcome r = child::run({}, [&] {
            // The expected screens have no page prompts, so the options are put back to their
            // defaults before the call.
            setDefaultOptions(runOptions);
            // The parameter is 16 bits wide; the codes in the table all fit, so the cast keeps
            // their values.
            stopWithError(static_cast<std::int16_t>(k.code));
            // Reached when the call returns, that is for 0 and below. The body then ends, and
            // child::run exits with status 0, as those rows expect.
            dosWrite("returned");
        });
        EXPECT_EQ(r.out, k.out) << "code " << k.code;
        EXPECT_EQ(r.status, k.status) << "code " << k.code;
    }
}

}  // namespace

// The usage screen, its paging, and every row of the message table: message,
// order and exit status.
#include "session/diagnostics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "session/options.h"
#include "support/case_table.h"
#include "support/child.h"
#include "support/e2e.h"

namespace {

// The usage screen, byte for byte.
// clang-format off
const std::string usageBytes =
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
// clang-format on

// The screen with the page prompt after every line whose number is a multiple
// of pageLength (0: no pauses).
std::string usageScreen(int pageLength = 0) {
    std::string s;
    int line = 0;
    for (std::size_t start = 0, end; (end = usageBytes.find("\r\n", start)) != std::string::npos; start = end + 2) {
        s += usageBytes.substr(start, end + 2 - start);
        ++line;
        if (pageLength > 0 && line % pageLength == 0) s += "--More(" + std::to_string(line) + "/20)--\r\n";
    }
    return s;
}

TEST(Usage, ScreenByteForByte) {
    e2e::Result r = e2e::runInFreshTree({.args = {"-H"}});
    EXPECT_EQ(r.out, usageBytes);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(usageScreen(), usageBytes);     // the screen the other cases build on, whole
    EXPECT_EQ(std::count(usageBytes.begin(), usageBytes.end(), '\n'), 20);   // the "/20" of the prompts
    std::size_t banner = usageBytes.find("\r\n", 2);
    EXPECT_LE(banner - 2, 80u);               // the banner line fits the screen
}

TEST(Usage, HelpUnknownAndWrongParameter) {
    // clang-format off
    const e2e::Case cases[] = {
        {.run = {.args = {"-?"}}, .out = usageScreen(), .status = 1},
        {.run = {.args = {"-P1?"}}, .out = usageScreen(9), .status = 1},
        {.run = {.args = {"-P1?"}, .input = "yn"}, .out = usageScreen(9), .status = 1},  // any key continues
        {.run = {.args = {"-p2?"}, .input = "\r"}, .out = usageScreen(18), .status = 1},
        {.run = {.args = {"-P?"}}, .out = usageScreen(), .status = 1},  // 23 lines: no pause
        {.run = {.args = {"-P4?"}}, .out = usageScreen(), .status = 1},
        {.run = {.args = {"-P5?"}}, .out = usageScreen(), .status = 1},
        {.run = {.args = {"-1?"}}, .out = usageScreen(), .status = 1},  // no pausing without P
        {.run = {.args = {"-P1", "-H", "-Z"}}, .out = usageScreen(9), .status = 1},  // nothing after help
        {.run = {.args = {"*.TXT", "-H"}}, .out = usageScreen(), .status = 1},
        {.run = {.env = {{"NOXEL-", "P1"}}, .args = {"-?"}},
         .out = usageScreen(9), .status = 1},  // NOXEL- applies first
        {.run = {.env = {{"NOXEL-", "P1"}}, .args = {"-!?"}}, .out = usageScreen(), .status = 1},  // -! cancels it
        {.run = {.args = {"-Z"}}, .out = usageScreen() + "Unknown option\r\n", .status = 2},
        {.run = {.args = {"-3"}}, .out = usageScreen() + "Unknown option\r\n", .status = 2},
        {.run = {.args = {"-P1Z"}}, .out = usageScreen(9) + "Unknown option\r\n", .status = 2},
        {.run = {.args = {"-P2Z"}}, .out = usageScreen(18) + "Unknown option\r\n", .status = 2},
        {.run = {.env = {{"NOXEL-", "-S -P"}}, .args = {}}, .out = usageScreen() + "Unknown option\r\n", .status = 2},
        {.run = {.env = {{"NOXEL-", "C:*.TXT"}}, .args = {"-?"}},
         .out = usageScreen() + "Unknown option\r\n", .status = 2},
        {.run = {.args = {"A*.*", "B*.*"}}, .out = "Wrong parameter\r\n" + usageScreen(), .status = 5},
        {.run = {.args = {"A*.*", "-P1", "B*.*", "-?"}}, .out = "Wrong parameter\r\n" + usageScreen(9), .status = 5},
        {.run = {.args = {"-2P", "A*.*", "B*.*"}}, .out = "Wrong parameter\r\n" + usageScreen(18), .status = 5},
    };
    // clang-format on
    e2e::runCases({}, cases);
}

// stopWithError(code) in a child: what it prints and how the run ends. A code
// of 0 or below returns, and the child then writes "returned".
TEST(Diagnostics, MessageTable) {
    struct Case {
        int code;
        std::string out;
        int status;
    };
    const std::string returned = "returned";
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
        child::Outcome r = child::run({}, [&] {
            setDefaultOptions(runOptions);
            stopWithError(static_cast<std::int16_t>(k.code));
            dosWrite("returned");
        });
        EXPECT_EQ(r.out, k.out) << "code " << k.code;
        EXPECT_EQ(r.status, k.status) << "code " << k.code;
    }
}

// endWithError never returns: a code above 0 ends the run as stopWithError
// does; one of 0 or below, which no site gives, ends it as an internal error,
// never as a success.
TEST(Diagnostics, EndWithErrorNeverReturns) {
    for (int code : {-1, 0, 3, 12}) {
        child::Outcome r = child::run({}, [&] {
            setDefaultOptions(runOptions);
            endWithError(static_cast<std::int16_t>(code));
        });
        bool internal = code <= 0;
        EXPECT_EQ(r.out, internal ? "Internal error--sorry!\r\n" : code == 3 ? "Path not found\r\n"
                                                                             : "Not enough memory\r\n")
            << "code " << code;
        EXPECT_EQ(r.status, internal ? 8 : code) << "code " << code;
    }
}

}  // namespace

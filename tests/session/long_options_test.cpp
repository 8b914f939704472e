// A word that begins with "--" is never a run of option letters: "--" ends
// the options (later words are the file pattern, whatever they begin with),
// --help and --version answer and end with status 0, any other is "Wrong
// parameter"; each before the data file is read or written.
#include <gtest/gtest.h>

#include <string>

#include "support/case_table.h"
#include "support/e2e.h"

namespace {

using txt::crlf;

TEST(LongOptions, AreNeverRunsOfLetters) {
    const std::string data = crlf({"NOXEL    DAT  (comment file)", "A        TXT  a", "-DONE    C    done"});
    const std::string& usage = e2e::usageScreen();
    const std::string wrong = crlf({"Wrong parameter"}) + usage;
    // clang-format off
    const e2e::Case cases[] = {
        // Once read as D, O, N, E: "Delete all files!..", then every remark gone.
        {"-- before a pattern that begins with -", {.args = {"-S", "--", "-done.c"}, .input = "N"},
         crlf({"-DONE    C    done"}), 0, data},
        {"-- before a pattern that begins with /", {.args = {"-S", "--", "/nothing"}}, crlf({"No file(s) found"}), 11,
         data},
        {"-- before options: they are the pattern", {.args = {"--", "-D"}}, crlf({"No file(s) found"}), 11, data},
        {"-- then two patterns", {.args = {"--", "a.txt", "b.txt"}}, wrong, 5, data},
        {"options before -- still count", {.args = {"-S", "-F", "--", "*.*"}},
         crlf({"-DONE    C    done", "A        TXT  a", "NOXEL    DAT  (comment file)"}), 0, data},
        {"--help", {.args = {"--help"}}, usage, 0, data},
        {"--help after options", {.args = {"-D", "--help"}}, usage, 0, data},
        {"--version", {.args = {"--version"}}, crlf({"noxel (NOXEL) 1.0"}), 0, data},
        {"--bogus", {.args = {"--bogus"}}, wrong, 5, data},
        {"--bogus after -D: nothing deleted", {.args = {"-D", "--bogus"}}, wrong, 5, data},
        {"--HELP is no --help", {.args = {"--HELP"}}, wrong, 5, data},
        {"---", {.args = {"---"}}, wrong, 5, data},
        {"--done.c", {.args = {"--done.c"}}, wrong, 5, data},
        // Single letters keep their meaning, a dash among them included.
        {"-S-F", {.args = {"-S-F", "*.TXT"}}, crlf({"A        TXT  a"}), 0, data},
    };
    // clang-format on
    e2e::runCases({.files = {{"A.TXT", "a"}, {"-done.c", "d"}, {"NOXEL.DAT", data}}}, cases);
}

}  // namespace

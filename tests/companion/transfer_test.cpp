// noxel-mv and noxel-cp end to end on real trees: each case compares every
// file, directory and data file of the tree after the run with the tree before
// it and the changes the case expects, and the exit status and messages.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>

#include "companion/harness.h"

namespace {

using comp::dat;
using comp::J;
using comp::L;
using comp::Snapshot;

// One row of the case tables, filled as an aggregate in the order of the fields. A row may stop
// early: everything from status on has a default, which expects success, silence on standard error
// and no extra environment. A new field put between existing ones would shift the values of the
// rows that go further, so it belongs at the end, with a default.
struct Case {
    std::string name;
    std::vector<e2e::File> files;
    std::vector<std::string> args;             // first word: "mv" or "cp"
    // Edits a snapshot of the tree taken before the run until it shows what the run should leave
    // behind. nullptr stands for a run that must leave the tree as it was.
    std::function<void(Snapshot&)> change;     // what the run changes in the tree
    int status = 0;
    std::string errPart;                       // a part of standard error; empty: it stays empty
    // Name and value pairs handed to the run, for instance MAN with C:\NOTES for a central data
    // file.
    std::vector<std::pair<std::string, std::string>> env = {};
    // What the program gets to read, such as "y\n" for the question of -i. The empty default puts
    // the question at the end of input.
    std::string input = "";
    // If this is empty, standard output is not looked at, unlike standard error, where empty
    // demands silence.
    std::string outPart = "";                  // a part of standard output
};

// Maps the first word of a case to the program to run. The two plain words and "mv-hooked" are
// matched by name; any other word gives the hooked cp, so a new kind of program needs its own line
// before the last return.
std::string binaryOf(const std::string& word) {
    if (word == "mv") return NOXEL_MV_BINARY;
    if (word == "cp") return NOXEL_CP_BINARY;
    if (word == "mv-hooked") return NOXEL_MV_HOOKED_BINARY;
    return NOXEL_CP_HOOKED_BINARY;
}

// Runs the case in the tree at root and returns the result without judging it. checkCase does the
// judging, and the kill test calls this directly to do its own.
e2e::Result runIn(const std::string& root, const Case& c) {
    e2e::Run run;
    // at() throws on a case without arguments, so begin() + 1 on the next line is not formed from
    // an empty vector.
    run.binary = binaryOf(c.args.at(0));
    run.args.assign(c.args.begin() + 1, c.args.end());
    run.env = c.env;
    run.input = c.input;
    // The two streams are wanted separately: checkCase may require an empty standard error while
    // it looks for the text of -v on standard output.
    run.errApart = true;
    return e2e::runNoxel(root, run);
}

// Judges one run by status, messages and tree. The checks are EXPECTs, so a wrong status does not
// hide a wrong tree: one failing case reports everything that differs.
void checkCase(const std::string& root, const Case& c) {
    // Taken before the run, because change describes the result relative to this state. A snapshot
    // taken later would already hold what the run did and could not serve as the expectation.
    Snapshot expected = comp::snapshot(root);
    // Calling an empty std::function throws, so cases with nullptr skip this and expect the tree
    // unchanged.
    if (c.change) c.change(expected);
    e2e::Result o = runIn(root, c);
    EXPECT_EQ(o.status, c.status) << o.err;
    if (c.errPart.empty()) {
        // With no errPart the comparison is exact, so even a harmless extra warning fails the
        // case.
        EXPECT_EQ(o.err, "");
    } else {
        EXPECT_NE(o.err.find(c.errPart), std::string::npos) << o.err;
    }
    if (!c.outPart.empty()) {
        EXPECT_NE(o.out.find(c.outPart), std::string::npos) << o.out;
    }
    // Compares the whole tree and not just the files the case names, so a stray file or a data
    // file touched by mistake shows up as a difference.
    EXPECT_EQ(comp::differences(comp::snapshot(root), expected), "");
}

// Runs a table row by row. The rows are independent and can be added, removed or reordered freely.
void runCases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        // The checks sit on the same source lines for each row, so without the trace a failure
        // would not say which row it came from.
        SCOPED_TRACE(c.name);
        // Made anew inside the loop, so no row sees what an earlier one moved or wrote.
        e2e::Tree tree;
        e2e::createFiles(tree.root, c.files);
        checkCase(tree.root, c);
    }
}

// The tree most cases start from: two directories, the first with a data file.
const std::string aData = dat({L("ZED.TXT", "  first"), L("FOO.TXT", "  foo remark"), ":colon line",
                               L("BAR.TXT", "  bar remark")});
// Gives the common tree plus the entries in more. A path that ends in a slash makes a directory.
// The new entries come last on purpose: several cases list a/NOXEL.DAT again and count on the
// later entry replacing aData, so the order must be kept. The files of the common tree stay there
// even if the replaced data file no longer names them.
std::vector<e2e::File> twoDirs(std::vector<e2e::File> more = {}) {
    // clang-format off
    std::vector<e2e::File> files = {{"a/NOXEL.DAT", aData}, {"a/foo.txt", "foo bytes"},
                                    {"a/bar.txt", "bar bytes"}, {"a/zed.txt", "zed"}, {"b/", ""}};
    // clang-format on
    files.insert(files.end(), more.begin(), more.end());
    return files;
}

// Moves in which no target is overwritten. The rule checked: within one directory a line is
// renamed where it stands, while a move to another directory takes it out of one data file and
// puts it at the end of the other.
TEST(CompanionMove, RemarksFollowTheirFiles) {
    // clang-format off
    runCases({
        {"rename in place: the line keeps its place, only the name changes", twoDirs(),
         {"mv", "a/foo.txt", "a/new.txt"},
         [](Snapshot& s) {
             // This moves the file in the snapshot. The text of the data files is set separately
             // on the lines after it, here and in the other cases.
             comp::rename(s, "a/foo.txt", "a/new.txt");
             // The line was second, after ZED.TXT, and is still second as NEW.TXT. The colon line
             // belongs to no file and stays where it was.
             s["a/NOXEL.DAT"] = dat({L("ZED.TXT", "  first"), L("NEW.TXT", "  foo remark"), ":colon line",
                                     L("BAR.TXT", "  bar remark")});
         }},
        {"into a directory without a data file: it is created with its header", twoDirs(),
         {"mv", "a/foo.txt", "b"},
         [](Snapshot& s) {
             comp::rename(s, "a/foo.txt", "b/foo.txt");
             s["a/NOXEL.DAT"] = dat({L("ZED.TXT", "  first"), ":colon line", L("BAR.TXT", "  bar remark")});
             s["b/NOXEL.DAT"] = dat({L("FOO.TXT", "  foo remark")});
         }},
        {"into a directory with a data file: the line is added at its end",
         twoDirs({{"b/NOXEL.DAT", dat({L("OLD.TXT", "  old"), "short"})}, {"b/old.txt", ""}}),
         {"mv", "a/foo.txt", "b/renamed.txt"},
         [](Snapshot& s) {
             comp::rename(s, "a/foo.txt", "b/renamed.txt");
             s["a/NOXEL.DAT"] = dat({L("ZED.TXT", "  first"), ":colon line", L("BAR.TXT", "  bar remark")});
             // The line takes the target's name, RENAMED.TXT, and keeps the remark. It goes after
             // "short", a line without a file's remark, which is neither dropped nor moved.
             s["b/NOXEL.DAT"] = dat({L("OLD.TXT", "  old"), "short", L("RENAMED.TXT", "  foo remark")});
         }},
        {"a source without a remark touches no data file", twoDirs({{"a/plain.txt", "p"}}),
         {"mv", "a/plain.txt", "b/"}, [](Snapshot& s) { comp::rename(s, "a/plain.txt", "b/plain.txt"); }},
        {"several sources into a directory, -v says what was done", twoDirs(),
         {"mv", "-v", "a/foo.txt", "a/bar.txt", "a/zed.txt", "b"},
         [](Snapshot& s) {
             for (std::string n : {"foo.txt", "bar.txt", "zed.txt"}) comp::rename(s, "a/" + n, "b/" + n);
             // With its three remarks gone, the data file stays and keeps the colon line.
             s["a/NOXEL.DAT"] = dat({":colon line"});
             // The order is that of the operands, foo, bar, zed, and not that of the source's data
             // file, where ZED.TXT came first. Each source is appended in its turn.
             s["b/NOXEL.DAT"] =
                 dat({L("FOO.TXT", "  foo remark"), L("BAR.TXT", "  bar remark"), L("ZED.TXT", "  first")});
         },
         0, "", {}, "", "renamed 'a/bar.txt' -> 'b/bar.txt'\n"},
        {"two lines of one name both follow, in their order",
         {{"a/NOXEL.DAT", dat({L("FOO.TXT", "  older"), L("X.TXT", "  x"), L("FOO.TXT", "  newer")})},
          {"a/foo.txt", ""}, {"b/", ""}},
         {"mv", "a/foo.txt", "b"},
         [](Snapshot& s) {
             comp::rename(s, "a/foo.txt", "b/foo.txt");
             // Both FOO.TXT lines leave, the one before X.TXT and the one after it. Taking out
             // just the first match would leave "newer" behind.
             s["a/NOXEL.DAT"] = dat({L("X.TXT", "  x")});
             s["b/NOXEL.DAT"] = dat({L("FOO.TXT", "  older"), L("FOO.TXT", "  newer")});
         }},
        {"a directory: its own line follows with its marker, its data file moves inside it",
         twoDirs({{"a/NOXEL.DAT", dat({L("SUB", "\\ the sub")})},
                  {"a/sub/NOXEL.DAT", dat({L("IN.TXT", "  inside")})},
                  {"a/sub/in.txt", "in"}}),
         {"mv", "a/sub", "b/moved"},
         [](Snapshot& s) {
             // The whole subtree goes along under the new name: a/sub/in.txt becomes
             // b/moved/in.txt, and a/sub/NOXEL.DAT goes with it, its text unchanged.
             comp::rename(s, "a/sub", "b/moved");
             // The data file is kept when its last remark leaves; it is not deleted.
             s["a/NOXEL.DAT"] = dat({});
             s["b/NOXEL.DAT"] = dat({L("MOVED", "\\ the sub")});
         }},
    });
    // clang-format on
}

// Targets that exist already. A declined question, or one that meets the end of input, is no
// error: the status is 0 and the tree stays as it was. The question itself is expected on standard
// error, which is why those cases set errPart.
TEST(CompanionMove, OverwritingAndAsking) {
    // clang-format off
    const std::vector<e2e::File> withTarget =
        twoDirs({{"b/NOXEL.DAT", dat({L("FOO.TXT", "  the old foo"), L("KEEP.TXT", "  kept")})},
                 {"b/foo.txt", "old foo bytes"}, {"b/keep.txt", ""}});
    // clang-format on
    auto overwritten = [](Snapshot& s) {
        // The old target leaves the snapshot first, so the moved file takes a free path.
        s.erase("b/foo.txt");
        comp::rename(s, "a/foo.txt", "b/foo.txt");
        s["a/NOXEL.DAT"] = dat({L("ZED.TXT", "  first"), ":colon line", L("BAR.TXT", "  bar remark")});
        // The old FOO.TXT line stood first. It is dropped and the new one is appended, so KEEP.TXT
        // moves up and FOO.TXT ends up last instead of taking the old place.
        s["b/NOXEL.DAT"] = dat({L("KEEP.TXT", "  kept"), L("FOO.TXT", "  foo remark")});
    };
    // clang-format off
    runCases({
        {"an overwritten target loses its own line", withTarget, {"mv", "a/foo.txt", "b/"}, overwritten},
        {"-i answered y", withTarget, {"mv", "-i", "a/foo.txt", "b/"}, overwritten, 0,
         "noxel-mv: overwrite 'b/foo.txt'? ", {}, "y\n"},
        {"-i answered n: nothing changes", withTarget, {"mv", "-i", "a/foo.txt", "b/"}, nullptr, 0,
         "noxel-mv: overwrite 'b/foo.txt'? ", {}, "n\n"},
        {"-i at the end of input: nothing changes", withTarget, {"mv", "-i", "a/foo.txt", "b/"}, nullptr, 0,
         "overwrite"},
        {"-n never overwrites", withTarget, {"mv", "-n", "a/foo.txt", "b/"}, nullptr},
        {"-f after -i does not ask", withTarget, {"mv", "-if", "a/foo.txt", "b/"}, overwritten},
        {"renaming over a file of the same directory", twoDirs(), {"mv", "a/foo.txt", "a/bar.txt"},
         [](Snapshot& s) {
             s.erase("a/bar.txt");
             comp::rename(s, "a/foo.txt", "a/bar.txt");
             // Both rules meet in one data file: the old BAR.TXT line at the end goes, and the
             // FOO.TXT line is renamed in second place. Exactly one line for BAR.TXT remains, with
             // the remark of foo.
             s["a/NOXEL.DAT"] = dat({L("ZED.TXT", "  first"), L("BAR.TXT", "  foo remark"), ":colon line"});
         }},
        {"an overwritten target of a source without remark still loses its line",
         twoDirs({{"a/plain.txt", "p"}, {"b/NOXEL.DAT", dat({L("PLAIN.TXT", "  stale")})},
                  {"b/plain.txt", "old"}}),
         {"mv", "a/plain.txt", "b"},
         [](Snapshot& s) {
             s.erase("b/plain.txt");
             comp::rename(s, "a/plain.txt", "b/plain.txt");
             // plain.txt brings no remark, yet "stale" has to go, or it would now describe the
             // wrong file. a/NOXEL.DAT is not touched, as it has no line for plain.txt.
             s["b/NOXEL.DAT"] = dat({});
         }},
    });
    // clang-format on
}

// MAN names a directory in DOS form, and C:\NOTES is notes/ in the test tree. Its data file then
// serves files of other directories by name alone. If MAN cannot be resolved, the program stops
// before moving the file, so that file and remark do not part.
TEST(CompanionMove, CentralDataFile) {
    // The remark for FOO.TXT differs from the one in a/NOXEL.DAT, "central foo" against "local
    // foo", so the result shows which data file was used.
    const std::string central = dat({L("FOO.TXT", "  central foo"), L("ZED.TXT", "  z")});
    // clang-format off
    const std::vector<e2e::File> files = {{"notes/NOXEL.DAT", central}, {"a/foo.txt", "f"}, {"b/", ""},
                                          {"a/NOXEL.DAT", dat({L("FOO.TXT", "  local foo")})}};
    // clang-format on
    const std::vector<std::pair<std::string, std::string>> man = {{"MAN", "C:\\NOTES"}};
    // clang-format off
    runCases({
        {"a rename changes only the name field", files, {"mv", "a/foo.txt", "a/other.txt"},
         [](Snapshot& s) {
             comp::rename(s, "a/foo.txt", "a/other.txt");
             // a/NOXEL.DAT is left out of the change, so it must still hold its FOO.TXT line
             // although a/foo.txt is now other.txt.
             s["notes/NOXEL.DAT"] = dat({L("OTHER.TXT", "  central foo"), L("ZED.TXT", "  z")});
         },
         0, "", man},
        {"a move to another directory under the same name changes nothing", files, {"mv", "a/foo.txt", "b"},
         [](Snapshot& s) { comp::rename(s, "a/foo.txt", "b/foo.txt"); }, 0, "", man},
        {"-C cancels MAN: the local data files serve", files, {"mv", "-C", "a/foo.txt", "b"},
         [](Snapshot& s) {
             comp::rename(s, "a/foo.txt", "b/foo.txt");
             // The central file is not mentioned here, so it must keep "central foo" while the
             // local line moves from a to b.
             s["a/NOXEL.DAT"] = dat({});
             s["b/NOXEL.DAT"] = dat({L("FOO.TXT", "  local foo")});
         },
         0, "", man},
        {"option C in NOXEL- cancels MAN as it does for noxel", files, {"mv", "a/foo.txt", "b"},
         [](Snapshot& s) {
             comp::rename(s, "a/foo.txt", "b/foo.txt");
             // The same result as with -C on the command line, here with MAN still set and the
             // option coming from the environment.
             s["a/NOXEL.DAT"] = dat({});
             s["b/NOXEL.DAT"] = dat({L("FOO.TXT", "  local foo")});
         },
         0, "", {{"MAN", "C:\\NOTES"}, {"NOXEL-", "sc"}}},
        {"the central data file itself is refused", files, {"mv", "notes/NOXEL.DAT", "b/"}, nullptr, 1,
         "a data file or its temporary file is never moved", man},
        {"MAN naming no directory: nothing is moved", files, {"mv", "a/foo.txt", "b"}, nullptr, 1,
         "data file 'C:\\NOWHERE\\NOXEL.DAT': path not found; nothing was done", {{"MAN", "C:\\NOWHERE"}}},
        {"MAN naming a host directory on no drive: nothing is moved", files, {"mv", "a/foo.txt", "b"}, nullptr, 1,
         "noxel-mv: MAN='/usr' lies on no drive of NOXEL_DRIVES: no central data file; nothing was done",
         {{"MAN", "/usr"}}},
        {"NOXEL names the data file", {{"a/REMARKS.TXT", dat({L("FOO.TXT", "  named")})}, {"a/foo.txt", ""}, {"b/", ""}},
         {"mv", "a/foo.txt", "b"},
         [](Snapshot& s) {
             comp::rename(s, "a/foo.txt", "b/foo.txt");
             // The variable holds the name in lower case, and the file in the tree is REMARKS.TXT;
             // the two must be matched.
             s["a/REMARKS.TXT"] = dat({});
             // The new file takes the name set in NOXEL, and its header names that file too, so
             // the first line is written out here. a/REMARKS.TXT was set up with dat and keeps the
             // header it had.
             s["b/REMARKS.TXT"] = txt::crlf({"REMARKS  TXT  (comment file)", L("FOO.TXT", "  named")});
         },
         0, "", {{"NOXEL", "remarks.txt"}}},
    });
    // clang-format on
}

// The form of the name field is decided by the data file that receives the line, not by the one it
// comes from. Lines already there are not rewritten.
TEST(CompanionMove, TagJumpFormsAreKeptPerFile) {
    const std::string dotted = txt::crlf({comp::dottedHeader, J("OLD.TXT", "  old")});
    // clang-format off
    runCases({
        {"into a NAME.EXT data file the line comes in NAME.EXT form",
         twoDirs({{"b/NOXEL.DAT", dotted}, {"b/old.txt", ""}}), {"mv", "a/foo.txt", "b/"},
         [&](Snapshot& s) {
             comp::rename(s, "a/foo.txt", "b/foo.txt");
             s["a/NOXEL.DAT"] = dat({L("ZED.TXT", "  first"), ":colon line", L("BAR.TXT", "  bar remark")});
             // foo's line was padded in a and takes the NAME.EXT form in b, to match the header
             // and the line already there.
             s["b/NOXEL.DAT"] = txt::crlf({comp::dottedHeader, J("OLD.TXT", "  old"), J("FOO.TXT", "  foo remark")});
         }},
        {"from a NAME.EXT data file into a padded one the line is padded",
         {{"a/NOXEL.DAT", txt::crlf({comp::dottedHeader, J("foo.txt", "  lower")})}, {"a/foo.txt", ""},
          {"b/NOXEL.DAT", dat({})}},
         {"mv", "a/foo.txt", "b/"},
         [&](Snapshot& s) {
             comp::rename(s, "a/foo.txt", "b/foo.txt");
             // The emptied file keeps its own header, so it stays a NAME.EXT file for lines added
             // later.
             s["a/NOXEL.DAT"] = txt::crlf({comp::dottedHeader});
             // Besides the padding, the name changes from foo.txt to FOO.TXT; the remark text is
             // carried over as it is.
             s["b/NOXEL.DAT"] = dat({L("FOO.TXT", "  lower")});
         }},
        {"a new data file is made in NAME.EXT form with option J in NOXEL-", twoDirs(), {"mv", "a/foo.txt", "b/"},
         [&](Snapshot& s) {
             comp::rename(s, "a/foo.txt", "b/foo.txt");
             // The option decides the form of a newly made data file. The existing one in a loses
             // a line but stays padded.
             s["a/NOXEL.DAT"] = dat({L("ZED.TXT", "  first"), ":colon line", L("BAR.TXT", "  bar remark")});
             s["b/NOXEL.DAT"] = txt::crlf({comp::dottedHeader, J("FOO.TXT", "  foo remark")});
         },
         0, "", {{"NOXEL-", "J"}}},
    });
    // clang-format on
}

// Each of these runs ends with status 1, and all but one leave the tree as it was; the exception
// is the run with one good source among its operands. The case of a file onto itself spells the
// target a/./foo.txt, so comparing the two operands as text would not be enough to catch it.
TEST(CompanionMove, BadInputChangesNothing) {
    // clang-format off
    runCases({
        {"a missing source", twoDirs(), {"mv", "a/none.txt", "b"}, nullptr, 1,
         "noxel-mv: cannot stat 'a/none.txt': No such file or directory"},
        {"a missing source among others: the others move", twoDirs(), {"mv", "a/none.txt", "a/foo.txt", "b"},
         [](Snapshot& s) {
             // A bad operand does not stop the rest: foo.txt moves together with its line, and the
             // status still reports the failure.
             comp::rename(s, "a/foo.txt", "b/foo.txt");
             s["a/NOXEL.DAT"] = dat({L("ZED.TXT", "  first"), ":colon line", L("BAR.TXT", "  bar remark")});
             s["b/NOXEL.DAT"] = dat({L("FOO.TXT", "  foo remark")});
         },
         1, "cannot stat 'a/none.txt'"},
        {"a target directory that does not exist", twoDirs(), {"mv", "a/foo.txt", "nowhere/foo.txt"}, nullptr, 1,
         "noxel-mv: cannot move 'a/foo.txt' to 'nowhere/foo.txt': No such file or directory"},
        {"several sources and a target that is no directory", twoDirs(), {"mv", "a/foo.txt", "a/bar.txt", "a/zed.txt"},
         nullptr, 1, "noxel-mv: target 'a/zed.txt' is not a directory"},
        {"a directory into itself", twoDirs({{"a/sub/", ""}}), {"mv", "a", "a/sub/a"}, nullptr, 1,
         "cannot move 'a' to a subdirectory of itself, 'a/sub/a'"},
        {"the data file as source", twoDirs(), {"mv", "a/NOXEL.DAT", "b/x"}, nullptr, 1,
         "a data file or its temporary file is never moved"},
        {"the data file as target", twoDirs({{"b/NOXEL.DAT", dat({})}}), {"mv", "a/foo.txt", "b/NOXEL.DAT"}, nullptr, 1,
         "a data file or its temporary file is never moved"},
        {"the temporary file as source", twoDirs({{"a/$$DIR$$.$$$", "left"}}), {"mv", "a/$$DIR$$.$$$", "b/"},
         nullptr, 1, "a data file or its temporary file is never moved"},
        {"a file over a directory", twoDirs({{"b/foo.txt/", ""}}), {"mv", "a/foo.txt", "b/"}, nullptr, 1,
         "cannot overwrite directory 'b/foo.txt' with non-directory"},
        {"a file onto itself", twoDirs(), {"mv", "a/foo.txt", "a/./foo.txt"}, nullptr, 1, "are the same file"},
        {"no target", twoDirs(), {"mv", "a/foo.txt"}, nullptr, 1, "missing destination file operand after 'a/foo.txt'"},
        {"an unknown option", twoDirs(), {"mv", "-x", "a/foo.txt", "b"}, nullptr, 1, "invalid option -- 'x'"},
    });
    // clang-format on
}

// A copy leaves the source's line in place and gives the target one of its own. A change that does
// not mention the source's data file therefore requires it to be unchanged.
TEST(CompanionCopy, RemarksAreCopied) {
    // clang-format off
    runCases({
        {"a file: the source keeps its line, the target gets one", twoDirs(), {"cp", "a/foo.txt", "b/copy.txt"},
         [](Snapshot& s) {
             comp::copy(s, "a/foo.txt", "b/copy.txt");
             s["b/NOXEL.DAT"] = dat({L("COPY.TXT", "  foo remark")});
         }},
        {"within a directory the copy's line follows the source's", twoDirs(), {"cp", "-v", "a/foo.txt", "a/two.txt"},
         [](Snapshot& s) {
             comp::copy(s, "a/foo.txt", "a/two.txt");
             // Within one data file the new line goes directly after its source, ahead of the
             // colon line. In another directory's data file there is no such neighbour.
             s["a/NOXEL.DAT"] = dat({L("ZED.TXT", "  first"), L("FOO.TXT", "  foo remark"),
                                     L("TWO.TXT", "  foo remark"), ":colon line", L("BAR.TXT", "  bar remark")});
         },
         0, "", {}, "", "'a/foo.txt' -> 'a/two.txt'\n"},
        {"over a file with a remark: its line is replaced", twoDirs(), {"cp", "a/foo.txt", "a/bar.txt"},
         [](Snapshot& s) {
             // The source stays, so just the bytes of the target change, from "bar bytes" to "foo
             // bytes".
             s["a/bar.txt"] = "foo bytes";
             // The old BAR.TXT line at the end is removed and the new one stands right after
             // FOO.TXT, so the replacement does not reuse the old place.
             s["a/NOXEL.DAT"] = dat({L("ZED.TXT", "  first"), L("FOO.TXT", "  foo remark"),
                                     L("BAR.TXT", "  foo remark"), ":colon line"});
         }},
        {"-n keeps an existing target", twoDirs(), {"cp", "-n", "a/foo.txt", "a/bar.txt"}, nullptr},
        {"-i answered n keeps it", twoDirs(), {"cp", "-i", "a/foo.txt", "a/bar.txt"}, nullptr, 0,
         "noxel-cp: overwrite 'a/bar.txt'? ", {}, "no\n"},
        {"a directory without -r is left out", twoDirs({{"a/sub/", ""}}), {"cp", "a/sub", "b/"}, nullptr, 1,
         "noxel-cp: -r not specified; omitting directory 'a/sub'"},
        {"-r copies a directory with its data file and its own line",
         twoDirs({{"a/NOXEL.DAT", dat({L("SUB", "\\ the sub")})}, {"a/sub/NOXEL.DAT", dat({L("IN.TXT", "  inside")})},
                  {"a/sub/in.txt", "in"}, {"a/sub/deeper/x", "x"}}),
         {"cp", "-r", "a/sub", "b/"},
         [](Snapshot& s) {
             // Takes in everything below a/sub, including its data file and deeper/x.
             comp::copy(s, "a/sub", "b/sub");
             s["b/NOXEL.DAT"] = dat({L("SUB", "\\ the sub")});
         }},
        {"-r into a directory that is there: each file brings its line, the target keeps its own",
         twoDirs({{"a/NOXEL.DAT", dat({L("SUB", "\\ the sub")})},
                  {"a/sub/NOXEL.DAT", dat({L("IN.TXT", "  inside"), L("GONE.TXT", "  no file")})},
                  {"a/sub/in.txt", "in"}, {"b/sub/NOXEL.DAT", dat({L("MINE.TXT", "  mine"), L("IN.TXT", "  old in")})},
                  {"b/sub/mine.txt", "m"}, {"b/sub/in.txt", "old"}}),
         {"cp", "-R", "a/sub", "b/"},
         [](Snapshot& s) {
             // b/sub/mine.txt is not mentioned, so it must survive: copying into an existing
             // directory merges and does not replace it.
             s["b/sub/in.txt"] = "in";
             // b had no data file although b/sub was there, so one is made for the line of the
             // directory itself.
             s["b/NOXEL.DAT"] = dat({L("SUB", "\\ the sub")});
             // The data file is merged line by line, not copied over as a file. MINE.TXT stays,
             // the old IN.TXT line gives way to "inside", and GONE.TXT is not brought along
             // because a/sub holds no such file.
             s["b/sub/NOXEL.DAT"] = dat({L("MINE.TXT", "  mine"), L("IN.TXT", "  inside")});
         }},
    });
    // clang-format on
}

// After a plain mv the remark stays under the old name; --remark-only gives
// it to the file, and touches no file.
TEST(CompanionMove, RemarkOnlyGivesALostRemarkBack) {
    // a/foo.txt was renamed by a plain mv: its line still names FOO.TXT.
    // clang-format off
    std::vector<e2e::File> afterMv = {{"a/NOXEL.DAT", aData}, {"a/new.txt", "foo bytes"}, {"a/bar.txt", "bar bytes"},
                                      {"a/zed.txt", "zed"}, {"b/", ""}};
    // clang-format on
    std::vector<e2e::File> movedAway = afterMv;
    // Replaces a/new.txt, the second entry of afterMv, so the index depends on the order of that
    // list. Now neither a/foo.txt nor a/new.txt is in the tree.
    movedAway[1] = {"b/foo.txt", "foo bytes"};
    std::vector<e2e::File> withSub = afterMv;
    withSub.push_back({"a/sub/", ""});
    // clang-format off
    runCases({
        {"within the directory: the line keeps its place under the new name", afterMv,
         {"mv", "--remark-only", "a/foo.txt", "a/new.txt"},
         [](Snapshot& s) {
             // There is no comp::rename in the changes of this test, so the files themselves must
             // stay where they are and only data files may differ.
             s["a/NOXEL.DAT"] = dat({L("ZED.TXT", "  first"), L("NEW.TXT", "  foo remark"), ":colon line",
                                     L("BAR.TXT", "  bar remark")});
         }},
        {"to another directory: its data file is created with the line, the old line goes", movedAway,
         {"mv", "--remark-only", "-v", "a/foo.txt", "b/foo.txt"},
         [](Snapshot& s) {
             // a/foo.txt does not exist in this tree. OLD serves to find the line and need not
             // name a file that is there.
             s["a/NOXEL.DAT"] = dat({L("ZED.TXT", "  first"), ":colon line", L("BAR.TXT", "  bar remark")});
             s["b/NOXEL.DAT"] = dat({L("FOO.TXT", "  foo remark")});
         },
         0, "", {}, "", "remark 'a/foo.txt' -> 'b/foo.txt'\n"},
        {"OLD may be there: its remark replaces that of NEW, both files stay", twoDirs(),
         {"mv", "--remark-only", "a/bar.txt", "a/zed.txt"},
         [](Snapshot& s) {
             // ZED.TXT loses its own line, "first", and the BAR.TXT line is renamed at the end
             // where it stood. bar.txt stays in the tree without a remark.
             s["a/NOXEL.DAT"] = dat({L("FOO.TXT", "  foo remark"), ":colon line", L("ZED.TXT", "  bar remark")});
         }},
        {"a directory as NEW gets the remark itself, nothing is moved into it", withSub,
         {"mv", "--remark-only", "a/foo.txt", "a/sub"},
         [](Snapshot& s) {
             // In an ordinary move, a directory as last operand would receive the file. Here the
             // line becomes SUB in its old place, and its text is kept as it is, without the
             // backslash that the other directory lines carry.
             s["a/NOXEL.DAT"] = dat({L("ZED.TXT", "  first"), L("SUB", "  foo remark"), ":colon line",
                                     L("BAR.TXT", "  bar remark")});
         }},
        {"OLD without a remark: nothing is done", afterMv, {"mv", "--remark-only", "a/new.txt", "a/zed.txt"},
         nullptr, 1,
         "noxel-mv: cannot move 'a/new.txt' to 'a/zed.txt': 'a/new.txt' has no remark in 'C:\\A\\NOXEL.DAT'; "
         "nothing was done\n"},
        {"NEW must be there", afterMv, {"mv", "--remark-only", "a/foo.txt", "a/none.txt"}, nullptr, 1,
         "noxel-mv: cannot stat 'a/none.txt': No such file or directory\n"},
        {"the data file is never OLD", afterMv, {"mv", "--remark-only", "a/NOXEL.DAT", "a/new.txt"}, nullptr, 1,
         "is never moved or overwritten by noxel-mv"},
        {"two operands only", afterMv, {"mv", "--remark-only", "a/foo.txt", "a/bar.txt", "b"}, nullptr, 1,
         "noxel-mv: --remark-only takes two operands, OLD and NEW\n"},
        {"noxel-cp has no such option", afterMv, {"cp", "--remark-only", "a/foo.txt", "a/new.txt"}, nullptr, 1,
         "noxel-cp: unrecognized option '--remark-only'"},
    });
    // clang-format on
}

// A kill between the steps of a remark moved alone leaves the remark in both
// data files at most, never in none; a second run ends the move.
TEST(CompanionMove, RemarkOnlyKeepsTheOrderOfAMove) {
    // Written out instead of using runCases, because both runs have to work on the same tree: the
    // second starts from what the killed one left.
    e2e::Tree tree;
    // The state after a plain mv into another directory: the file is in b, its remark still in a,
    // and b has no data file yet.
    e2e::createFiles(tree.root, {{"a/NOXEL.DAT", aData}, {"b/foo.txt", "foo bytes"}});
    Snapshot expected = comp::snapshot(tree.root);
    // clang-format off
    Case killed{"killed after the remark is written", {}, {"mv-hooked", "--remark-only", "a/foo.txt", "b/foo.txt"},
                [](Snapshot& s) { s["b/NOXEL.DAT"] = dat({L("FOO.TXT", "  foo remark")}); }};
    // clang-format on
    killed.env = {{"NOXEL_TEST_KILL_AT", "target-written"}};
    // The hooked program is told through the environment to die once the target's data file is
    // written, which is before the old line is removed from a.
    e2e::Result o = runIn(tree.root, killed);
    // A death by signal is reported as 128 plus the signal number, so SIGKILL, number 9, gives
    // 137. An ordinary exit status here would mean that the kill did not happen.
    EXPECT_EQ(o.status, 128 + SIGKILL) << o.err;
    // Applied to the snapshot from before the kill: b has gained the line while a/NOXEL.DAT is
    // unchanged, so the remark is in both files. With the steps the other way round, a kill
    // between them would lose it.
    killed.change(expected);
    EXPECT_EQ(comp::differences(comp::snapshot(tree.root), expected), "");
    // clang-format off
    checkCase(tree.root, {"run again", {}, {"mv", "--remark-only", "a/foo.txt", "b/foo.txt"}, [](Snapshot& s) {
                              // checkCase takes a fresh snapshot, so the expectation starts from
                              // the half-done state and just a changes. b must still hold a single
                              // FOO.TXT line: the second run replaces the one written before the
                              // kill and does not add another.
                              s["a/NOXEL.DAT"] =
                                  dat({L("ZED.TXT", "  first"), ":colon line", L("BAR.TXT", "  bar remark")});
                          }});
    // clang-format on
}

}  // namespace

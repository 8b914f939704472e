// The scan end to end: the entries a run lists for a file pattern, the
// errors that end it before any data file is looked for, the table's cap,
// the volume label, and archive members among the entries.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive_bytes.h"
#include "support/e2e.h"

namespace {

using namespace archive_bytes;
using txt::crlf;

// Every file of these tests is dated 9 July 1993, 14:05 UTC.
const std::string dated = "07-09-93 02:05p";
const std::uint32_t july9 = packed(dosDate(1993, 7, 9), dosTime(14, 5));

// A long-layout line of a file or directory without remark.
std::string fileLine(const std::string& padded, long size) {
    std::string s = std::to_string(size);
    return padded + std::string(s.size() < 8 ? 8 - s.size() : 0, ' ') + s + " " + dated + " *";
}
std::string dirLine(const std::string& padded) { return padded + " <DIR>   " + dated + " *"; }

// Creates the files and dates them and every directory of the tree.
void prepare(e2e::Tree& tree, const std::vector<e2e::File>& files) {
    e2e::createFiles(tree.root, files);
    for (const auto& f : files) e2e::setTime(tree.path(f.path), 1993, 7, 9, 14, 5);
    e2e::setTime(tree.root, 1993, 7, 9, 14, 5);
}

e2e::Result runDated(e2e::Tree& tree, const std::vector<e2e::File>& files, const e2e::Run& run) {
    prepare(tree, files);
    return e2e::runNoxel(tree.root, run);
}

TEST(ScanE2E, EntriesInPlatformOrderWithDotEntriesAndNoHiddenFiles) {
    e2e::Tree tree;
    // clang-format off
    std::vector<e2e::File> files = {
        {"B.TXT", "bbb"}, {"A.TXT", "a"}, {".hidden", "h"}, {"SUB/X.C", "xc"}, {"SUB/.secret", "s"}, {"SUB/", ""},
    };
    // clang-format on
    e2e::Result top = runDated(tree, files, {.args = {"-C", "-N"}});
    EXPECT_EQ(top.out, crlf({fileLine("A        TXT", 1), fileLine("B        TXT", 3), dirLine("SUB         ")}));
    EXPECT_EQ(top.status, 0);

    e2e::Result sub = e2e::runNoxel(tree.root, {.args = {"-C", "-N", "SUB\\*.*"}});
    EXPECT_EQ(sub.out, crlf({dirLine(".           "), dirLine("..          "), fileLine("X        C  ", 2)}));
    EXPECT_EQ(sub.status, 0);
}

TEST(ScanE2E, RunsThatEndBeforeAnyDataFileIsLookedFor) {
    struct Case {
        std::string label;
        std::vector<std::string> args;
        std::string out;
        int status;
    };
    // MAN names a directory that does not exist: a run that looked for the
    // data file would end with its path and "Path not found" instead.
    const Case cases[] = {
        {"nothing matches", {"*.QQQ"}, crlf({"No file(s) found"}), 11},
        {"nothing matches in a subdirectory", {"SUB\\*.QQQ"}, crlf({"No file(s) found"}), 11},
        {"missing directory", {"NONE\\*.*"}, crlf({"NONE\\*.*", "Path not found"}), 3},
        {"missing directory after '/'", {"NONE/README"}, crlf({"NONE/README.*", "Path not found"}), 3},
        {"missing drive", {"Q:*.TXT"}, crlf({"Q:*.TXT", "Path not found"}), 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        e2e::Tree tree;
        // clang-format off
        e2e::Result r = e2e::runNoxel(tree.root, {.files = {{"A.TXT", "a"}, {".hidden", "h"}, {"SUB/", ""}},
                                                   .env = {{"MAN", "C:\\NOWHERE"}},
                                                   .args = c.args});
        // clang-format on
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
        EXPECT_FALSE(e2e::exists(tree.path("NOXEL.DAT")));
    }
}

std::string numbered(int i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.TXT", i);
    return name;
}

// The table grows as the directory needs: every matching file is listed.
TEST(ScanE2E, TableGrowsPast2048Entries) {
    e2e::Tree tree;
    std::vector<e2e::File> files;
    for (int i = 1; i <= 2100; ++i) files.push_back({numbered(i), ""});
    e2e::Result r = e2e::runNoxel(tree.root, {.files = files, .args = {"-C", "-N", "-S", "F*.TXT"}});
    std::string expected;
    for (int i = 1; i <= 2100; ++i) expected += numbered(i).substr(0, 5) + "    TXT  *\r\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, 0);
}

TEST(ScanE2E, ArchiveFoundAsEntry2047GivesEveryMember) {
    e2e::Tree tree;
    std::vector<e2e::File> files;
    for (int i = 1; i <= 2046; ++i) files.push_back({numbered(i), ""});
    std::vector<ArcMember> five;
    for (char c : std::string("VWXYZ")) {
        const ArcMember m{.name = std::string(1, c) + ".DOC", .data = "x", .size = 10};
        five.push_back(m);
    }
    files.push_back({"F9999.ARC", arcArchive(five)});  // sorts after the .TXT files
    files.push_back({"G0001.TXT", ""});                 // found after the members
    e2e::Result r = e2e::runNoxel(tree.root, {.files = files, .args = {"-C", "-N", "-S", "-X"}});
    std::string expected;
    for (int i = 1; i <= 2046; ++i) expected += numbered(i).substr(0, 5) + "    TXT  *\r\n";
    expected += "F9999    ARC  *\r\n";
    for (char c : std::string("VWXYZ")) expected += std::string(1, c) + "        DOC+ *\r\n";
    expected += "G0001    TXT  *\r\n";
    EXPECT_EQ(r.out, expected);
    EXPECT_EQ(r.status, 0);
}

TEST(ScanE2E, VolumeLabelOfMoreThanEightCharactersIsJoined) {
    struct Case {
        std::string label;
        std::string shown;
    };
    const Case cases[] = {
        {"VOLUMELABEL", " Volume in Drive C is VOLUMELABEL"},
        {"MYDISK", " Volume in Drive C is MYDISK"},
        {"", " Drive C has no label."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        e2e::Tree tree;
        std::string drives = "C=" + tree.root + (c.label.empty() ? "" : "|" + c.label);
        // clang-format off
        e2e::Result r = e2e::runNoxel(tree.root, {.files = {{"A.TXT", "a"}}, .args = {"-C", "-N", "-V"},
                                                   .drives = drives});
        // clang-format on
        EXPECT_EQ(r.out.substr(0, r.out.find("\r\n", 2) + 2), "\r\n" + c.shown + "\r\n");
        EXPECT_EQ(r.status, 0);
    }
}

// '/' separates directories in the file pattern: the listed directory is
// DOCS, and so is the place of its data file and its archives.
TEST(ScanE2E, SlashInThePatternNamesTheDirectory) {
    e2e::Tree tree;
    const LzhMember m{.name = "INNER.TXT", .data = "inner", .size = 5, .date = dosDate(1993, 7, 9), .time = dosTime(14, 5)};
    std::vector<e2e::File> files = {
        {"A.BAK", "root"},
        {"DOCS/A.BAK", "docs"},
        {"DOCS/M.LZH", lzh0(m) + '\0'},
        {"DOCS/NOXEL.DAT", crlf({"A        BAK  kept in docs"})},
    };
    e2e::Result bak = runDated(tree, files, {.args = {"-C", "-S", "DOCS/*.BAK"}});
    EXPECT_EQ(bak.out, crlf({"A        BAK  kept in docs"}));
    EXPECT_EQ(bak.status, 0);

    e2e::Result lzh = e2e::runNoxel(tree.root, {.args = {"-C", "-N", "-X", "DOCS/*.LZH"}});
    EXPECT_EQ(lzh.out, crlf({fileLine("M        LZH", long(files[2].bytes.size())),
                             "INNER    TXT       5 " + dated + "+*"}));
    EXPECT_EQ(lzh.status, 0);
}

// Archives are opened only with option X: without it they are files like any other.
TEST(ScanE2E, ArchiveMembersOnlyWithOptionX) {
    const ArcMember a{.name = "IN.ARC", .data = "a", .size = 1, .date = dosDate(1993, 7, 9), .time = dosTime(14, 5)};
    const LzhMember l{.name = "IN.LZH", .data = "ll", .size = 2, .date = a.date, .time = a.time};
    const std::string arc = arcArchive({a});
    const std::string lzh = lzh0(l) + '\0';
    const std::vector<e2e::File> files = {{"P.ARC", arc}, {"Q.LZH", lzh}};
    const std::string archives = crlf({fileLine("P        ARC", long(arc.size())), fileLine("Q        LZH", long(lzh.size()))});
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    const Case cases[] = {
        {{"-C", "-N"}, archives},
        {{"-C", "-N", "-X"},
         crlf({fileLine("P        ARC", long(arc.size())), "IN       ARC       1 " + dated + "+*",
               fileLine("Q        LZH", long(lzh.size())), "IN       LZH       2 " + dated + "+*"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.size());
        e2e::Tree tree;
        e2e::Result r = runDated(tree, files, {.args = c.args});
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 0);
    }
}

// Erasing through a '/' pattern erases the files of that directory and drops
// their lines from its data file; the file of the same name in the current
// directory and its line stay.
TEST(ScanE2E, SlashPatternErasesInThatDirectoryOnly) {
    e2e::Tree tree;
    const std::string rootData = crlf({"A        BAK  root copy"});
    e2e::Result r = e2e::runNoxel(tree.root, {.files = {{"A.BAK", "root"},
                                                        {"NOXEL.DAT", rootData},
                                                        {"DOCS/A.BAK", "docs"},
                                                        {"DOCS/B.TXT", "b"},
                                                        {"DOCS/NOXEL.DAT", crlf({"A        BAK  docs copy",
                                                                                 "B        TXT  kept"})}},
                                              .args = {"-DE", "DOCS/*.BAK"}});
    EXPECT_EQ(r.out, crlf({"File    Deleting-- A        BAK", "Rem Deleting-- A        BAK", "1 file Noxels deleted."}));
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(e2e::exists(tree.path("DOCS/A.BAK")));
    EXPECT_TRUE(e2e::exists(tree.path("A.BAK")));
    EXPECT_TRUE(e2e::exists(tree.path("DOCS/B.TXT")));
    EXPECT_EQ(e2e::readFile(tree.path("DOCS/NOXEL.DAT")), crlf({"B        TXT  kept"}));
    EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), rootData);
}

// A Japanese name whose first character ends in the byte 0x5C (\x95\x5C, in
// UTF-8 "\xE8\xA1\xA8") is a name, not a directory and a mask: erasing it
// erases that file and drops its line, and the file whose name repeats the
// character stays, with its line.
TEST(ScanE2E, TrailByteBackslashInThePatternIsNoDirectory) {
    e2e::Tree tree;
    const std::string one = "\x95\x5C       TXT";
    const std::string two = "\x95\x5C\x95\x5C     TXT";
    e2e::Result r = e2e::runNoxel(tree.root, {.files = {{"\xE8\xA1\xA8.txt", "one"},
                                                        {"\xE8\xA1\xA8\xE8\xA1\xA8.txt", "two"},
                                                        {"NOXEL.DAT", crlf({one + "  first", two + "  second"})}},
                                              .args = {"-DE", "\x95\x5C.TXT"}});
    EXPECT_EQ(r.out, crlf({"File    Deleting-- " + one, "Rem Deleting-- " + one, "1 file Noxels deleted."}));
    EXPECT_EQ(r.status, 0);
    EXPECT_FALSE(e2e::exists(tree.path("\xE8\xA1\xA8.txt")));
    EXPECT_TRUE(e2e::exists(tree.path("\xE8\xA1\xA8\xE8\xA1\xA8.txt")));
    EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")), crlf({two + "  second"}));
}

TEST(ScanE2E, ArchivesThatEndTheRunAndArchivesThatAreSkipped) {
    const ArcMember good{.name = "A.TXT", .data = "a", .size = 1, .date = dosDate(1993, 7, 9), .time = dosTime(14, 5)};
    const LzhMember longName{.name = "LONGFILENAME.TXT"};
    struct Case {
        std::string label;
        std::vector<e2e::File> files;
        std::vector<std::string> args;
        std::string out;
        int status;
    };
    // Eight directory levels: 72 bytes of prefix, so the archive's path is
    // longer than 79 bytes; it is opened whole.
    std::string deepHost, deepDos;
    for (int i = 0; i < 8; ++i) {
        deepHost += "DIRECTRY/";
        deepDos += "DIRECTRY\\";
    }
    // clang-format off
    const Case cases[] = {
        {"path longer than 79 bytes", {{deepHost + "LONGNAME.ARC", arcArchive({good})}},
         {"-X", deepDos + "*.ARC"},
         crlf({fileLine("LONGNAME ARC", long(arcArchive({good}).size())), "A        TXT       1 07-09-93 02:05p+*"}),
         0},
        {"damaged first byte", {{"BAD.ARC", "\x1B" + arcArchive({good}).substr(1)}}, {"-X", "*.ARC"},
         crlf({"Error in .ARC--BAD.ARC", "Please check the file"}), 10},
        {"16-byte member name: its alias", {{"SUB/LONG.LZH", lzh0(longName) + '\0'}}, {"-X", "SUB\\*.LZH"},
         crlf({fileLine("LONG     LZH", long(lzh0(longName).size() + 1)), "LON~1VFE TXT       0 07-09-93 11:59p+*"}),
         0},
        {"a header cut short", {{"SUB/CUT.LZH", (lzh0(longName) + lzh0(longName)).substr(0, 79)}},
         {"-X", "SUB\\*.LZH"}, crlf({"Runtime error 100 at listLzhMembers."}), 100},
        {"a directory named .ARC", {{"D.ARC/", ""}}, {"-X", "D.ARC"}, crlf({dirLine("D        ARC")}), 0},
        {"a directory named .LZH", {{"D.LZH/", ""}}, {"-X", "D.LZH"}, crlf({dirLine("D        LZH")}), 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        e2e::Tree tree;
        std::vector<std::string> args = {"-C", "-N"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        e2e::Result r = runDated(tree, c.files, {.args = args});
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
    }
}

TEST(ScanE2E, UnreadableArchiveIsListedWithoutMembers) {
    const ArcMember good{.name = "A.TXT", .data = "a", .size = 1};
    e2e::Tree tree;
    std::string bytes = arcArchive({good});
    prepare(tree, {{"LOCKED.ARC", bytes}, {"Z.TXT", "z"}});
    chmod(tree.path("LOCKED.ARC").c_str(), 0);
    // As root the run drops to an ordinary user, for whom mode 0 means unreadable.
    e2e::Result r = e2e::runNoxel(tree.root, {.args = {"-C", "-N", "-X"}, .unprivileged = true});
    EXPECT_EQ(r.out, crlf({fileLine("LOCKED   ARC", long(bytes.size())), fileLine("Z        TXT", 1)}));
    EXPECT_EQ(r.status, 0);
}

// A member and a file of the same name take their remark from one line.
TEST(ScanE2E, MemberAndFileShareOneDataFileLine) {
    e2e::Tree tree;
    // Stored in lower case, with a directory.
    // clang-format off
    const LzhMember m{.name = "docs/readme.txt", .data = "member", .size = 6, .date = dosDate(1993, 7, 9),
                      .time = dosTime(14, 5)};
    // clang-format on
    std::string lzh = lzh0(m) + '\0';
    std::vector<e2e::File> files = {
        {"README.TXT", "file"},
        {"PACK.LZH", lzh},
        {"NOXEL.DAT", crlf({"NOXEL    DAT  (comment file)", "README   TXT  one remark for both"})},
    };
    e2e::Result r = runDated(tree, files, {.args = {"-C", "-X"}});
    const std::string remark = "one remark for both";
    std::string member = "README   TXT       6 " + dated + "+" + remark;
    std::string file = fileLine("README   TXT", 4);
    file.replace(file.size() - 1, 1, remark);
    std::string data = fileLine("NOXEL    DAT", long(files[2].bytes.size()));
    data.replace(data.size() - 1, 1, "(comment file)");
    EXPECT_EQ(r.out, crlf({data, fileLine("PACK     LZH", long(lzh.size())), member, file}));
    EXPECT_EQ(r.status, 0);
}

}  // namespace

namespace {

// Quest mode selects data-file lines by the mask alone: a drive or a '/'
// directory in front of it is stripped like a '\' directory (and names the
// directory of the data file).
TEST(ScanE2E, QuestPatternWithDriveOrSlash) {
    struct Case {
        std::string pattern;
        std::string out;
    };
    const std::string lines = crlf({"A        TXT  one", "B        DOC  two", "C        TXT  three"});
    const Case cases[] = {
        {"C:*.TXT", crlf({"A        TXT  one", "C        TXT  three"})},
        {"SUB/*.DOC", crlf({"B        DOC  sub two"})},
        {"C:SUB/A.*", crlf({"A        TXT  sub one"})},
        {"C:\\SUB\\A.*", crlf({"A        TXT  sub one"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        e2e::Tree tree;
        e2e::Result r = e2e::runNoxel(
            tree.root, {.files = {{"NOXEL.DAT", lines},
                                  {"SUB/NOXEL.DAT", crlf({"A        TXT  sub one", "B        DOC  sub two"})}},
                        .args = {"-C", "-Q", c.pattern}});
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 0);
    }
}

}  // namespace

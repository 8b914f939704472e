// noxel-mv and noxel-cp where things are hard: long, Japanese and
// unconvertible names (checked against what noxel itself then lists), moves
// across file systems, an unwritable data file, a full disk, a run killed
// between its steps, paths on no drive, and two companions moving files
// between the same two directories in opposite directions at once.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "companion/harness.h"

namespace {

using comp::companion;
using comp::dat;
using comp::L;
using comp::Snapshot;

// What noxel lists in a directory of the tree (long layout).
std::string listing(const std::string& root, const std::string& dir) {
    e2e::Run run;
    run.cwd = dir;
    return e2e::runNoxel(root, run).out;
}

// The listing line of a DOS name (the name in padded form starts the line).
std::string listedLine(const std::string& list, const std::string& paddedName) {
    // The leading CRLF ties the match to the start of a line, so the same text inside a remark is
    // not taken for a file's own line.
    std::size_t at = list.find("\r\n" + paddedName);
    if (at == std::string::npos) return {};
    at += 2;
    // When the line found is the last and has no closing CRLF, the subtraction gives a huge count,
    // which substr cuts at the end of the string.
    return list.substr(at, list.find("\r\n", at) - at);
}

// One file is moved through three names, and its remark has to turn up each time under the DOS
// name that a scan gives the new host name. The listing at the end of each step checks that mover
// and scanner derive the same alias.
TEST(CompanionNames, LongJapaneseAndUnconvertibleNamesTakeTheScansAliases) {
    e2e::Tree tree;
    const std::string nihongo = "\x93\xfa\x96\x7b\x8c\xea";   // Japanese word in Shift_JIS
    // clang-format off
    e2e::createFiles(tree.root, {{"a/NOXEL.DAT", dat({nihongo + "   TXT  japanese remark"})},
                                 {"a/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt", "j"}, {"b/", ""}});
    // clang-format on
    Snapshot expected = comp::snapshot(tree.root);
    // The first 12 characters of line are the padded DOS name: eight for the name, a space, three
    // for the extension. The six Shift_JIS bytes therefore take two blanks of padding and the
    // separating one before TXT.
    struct Step {
        std::string from, to, line;   // host paths; the data-file line expected in b
    };
    // The order matters: each step starts from the name the step before it left behind. The first
    // crosses from a to b, the other two rename within b.
    const std::vector<Step> steps = {
        {"a/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt", "b/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt",
         nihongo + "   TXT  japanese remark"},
        {"b/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt", "b/A long file name.text", "ALO~T460 TEX  japanese remark"},
        {"b/A long file name.text", "b/x\xf0\x9f\x98\x80.txt", "X_~GY56  TXT  japanese remark"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.to);
        e2e::Result o = companion(tree.root, NOXEL_MV_BINARY, {step.from, step.to});
        EXPECT_EQ(o.status, 0) << o.err;
        comp::rename(expected, step.from, step.to);
        // The first step takes the sole line out of a's data file; the later ones must leave that
        // file with no lines.
        expected["a/NOXEL.DAT"] = dat({});
        expected["b/NOXEL.DAT"] = dat({step.line});
        EXPECT_EQ(comp::differences(comp::snapshot(tree.root), expected), "");
        // noxel shows the remark beside the file under the name it scans.
        std::string line = listedLine(listing(tree.root, "b"), step.line.substr(0, 12));
        // If the scan gave another alias than the data file holds, listedLine would come back
        // empty or without the remark, and this would fail.
        EXPECT_NE(line.find("japanese remark"), std::string::npos) << line;
    }
}

// A plain rename cannot cross file systems, so a move to the tmpfs has to copy and then remove the
// source. The test follows a file and a whole tree over, then copies the tree back under another
// name.
TEST(CompanionAcrossFileSystems, FilesAndTreesArriveWholeWithTheirRemarks) {
    e2e::Tree tree;
    // Mounted before the files are made and before the snapshot, so that mnt is already the other
    // file system when the move starts.
    comp::Mount other(tree.path("mnt"), "16m");
    if (!other.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    // clang-format off
    e2e::createFiles(tree.root, {{"a/NOXEL.DAT", dat({L("FOO.TXT", "  foo remark"), L("SUB", "\\ sub remark")})},
                                 {"a/foo.txt", std::string(200000, 'f')},
                                 {"a/sub/NOXEL.DAT", dat({L("IN.TXT", "  inside")})},
                                 {"a/sub/in.txt", "in"}, {"a/sub/deep/x", "x"}});
    // clang-format on
    ASSERT_EQ(symlink("in.txt", tree.path("a/sub/link").c_str()), 0);
    // A link out of the tree: copied as a link, and the removal of the source
    // never reaches through it.
    e2e::writeFile(tree.path("keep/k.txt"), "kept");
    // The relative target still resolves after the move: from a/sub and from mnt/sub alike, two
    // levels up is the root of the tree. keep/k.txt is in the snapshot, so a removal that followed
    // the link would show as a difference.
    ASSERT_EQ(symlink("../../keep", tree.path("a/sub/out").c_str()), 0);
    chmod(tree.path("a/foo.txt").c_str(), 0640);
    // User attributes are not supported on every file system; where this one cannot be set, the
    // check after the move is left out.
    bool tagged = setxattr(tree.path("a/foo.txt").c_str(), "user.noxel", "tag", 3, 0) == 0;
    // The time is set last, after the steps that prepare the file, and is an old one, so that a
    // copy stamped with the present time would stand out in the listing.
    e2e::setTime(tree.path("a/foo.txt"), 2001, 2, 3, 4, 5, 6);
    Snapshot expected = comp::snapshot(tree.root);

    // One run takes a file and a directory together. The remark of each goes to mnt/NOXEL.DAT,
    // which does not exist yet, while a/sub/NOXEL.DAT travels inside its directory like its other
    // files.
    e2e::Result o = companion(tree.root, NOXEL_MV_BINARY, {"a/foo.txt", "a/sub", "mnt"});
    EXPECT_EQ(o.status, 0) << o.err;
    comp::rename(expected, "a/foo.txt", "mnt/foo.txt");
    comp::rename(expected, "a/sub", "mnt/sub");
    expected["a/NOXEL.DAT"] = dat({});
    expected["mnt/NOXEL.DAT"] = dat({L("FOO.TXT", "  foo remark"), L("SUB", "\\ sub remark")});
    EXPECT_EQ(comp::differences(comp::snapshot(tree.root), expected), "");
    struct stat st;
    ASSERT_EQ(stat(tree.path("mnt/foo.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    char value[8] = {};
    if (tagged) {
        // getxattr returns the length of the value, 3 for "tag"; a missing attribute would give
        // -1.
        EXPECT_EQ(getxattr(tree.path("mnt/foo.txt").c_str(), "user.noxel", value, sizeof value), 3);
    }
    std::string listed = listedLine(listing(tree.root, "mnt"), "FOO      TXT");
    // The listing shows month, day and two-digit year, so 3 February 2001 appears as 02-03-01.
    EXPECT_NE(listed.find(" 02-03-01 "), std::string::npos) << listed;
    EXPECT_NE(listed.find("foo remark"), std::string::npos) << listed;

    // a/back does not exist, so the copy takes that name instead of going into a directory, and
    // the remark of SUB is stored for BACK. The source is only copied, so mnt/NOXEL.DAT keeps both
    // of its lines.
    o = companion(tree.root, NOXEL_CP_BINARY, {"-r", "mnt/sub", "a/back"});
    EXPECT_EQ(o.status, 0) << o.err;
    comp::copy(expected, "mnt/sub", "a/back");
    // The move above emptied this data file, so the line for BACK is the only one in it.
    expected["a/NOXEL.DAT"] = dat({L("BACK", "\\ sub remark")});
    EXPECT_EQ(comp::differences(comp::snapshot(tree.root), expected), "");
}

// The target exists already: it must receive the new bytes but stay the file it was in its mode
// and extended attributes.
TEST(CompanionCopyOver, AFileCopiedOverAnotherKeepsThatFilesModeAndAttributes) {
    e2e::Tree tree;
    e2e::createFiles(tree.root, {{"a/src.txt", "new bytes"}, {"a/dst.txt", "old"}});
    chmod(tree.path("a/src.txt").c_str(), 0644);
    // The two modes differ on purpose: 0600 afterwards can come only from the old target, 0644
    // would mean that the source's mode was carried over.
    chmod(tree.path("a/dst.txt").c_str(), 0600);
    bool tagged = setxattr(tree.path("a/dst.txt").c_str(), "user.noxel", "keep", 4, 0) == 0;
    e2e::Result o = companion(tree.root, NOXEL_CP_BINARY, {"a/src.txt", "a/dst.txt"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(e2e::readFile(tree.path("a/dst.txt")), "new bytes");
    struct stat st;
    ASSERT_EQ(stat(tree.path("a/dst.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    char value[8] = {};
    if (tagged) {
        // The length of "keep", the value put on the target before the copy; the source has no
        // such attribute.
        EXPECT_EQ(getxattr(tree.path("a/dst.txt").c_str(), "user.noxel", value, sizeof value), 4);
    }
}

// The target's data file has to be found unwritable before the file itself is touched; otherwise
// the file would arrive in b while its remark could not follow.
TEST(CompanionFailures, AnUnwritableTargetDataFileStopsTheMoveBeforeItStarts) {
    for (const char* binary : {NOXEL_MV_BINARY, NOXEL_CP_BINARY}) {
        SCOPED_TRACE(binary);
        e2e::Tree tree;
        // clang-format off
        e2e::createFiles(tree.root, {{"a/NOXEL.DAT", dat({L("FOO.TXT", "  foo remark")})}, {"a/foo.txt", "f"},
                                     {"b/NOXEL.DAT", dat({L("OLD.TXT", "  old")})}});
        // clang-format on
        chmod(tree.path("b/NOXEL.DAT").c_str(), 0444);
        Snapshot before = comp::snapshot(tree.root);
        e2e::Result o = companion(tree.root, binary, {"a/foo.txt", "b/"});
        EXPECT_EQ(o.status, 1);
        // The text is matched up to "nothing was " and no further, so that one expectation serves
        // both the mover and the copier.
        EXPECT_NE(o.err.find("to 'b/foo.txt': the remark cannot be written to 'C:\\B\\NOXEL.DAT': access denied; "
                             "nothing was "),
                  std::string::npos)
            << o.err;
        EXPECT_EQ(comp::differences(comp::snapshot(tree.root), before), "");
    }
}

// A tmpfs at `full` in the tree with a data file, filled up but for `room`
// bytes with a filler file.
void fillUp(const std::string& full, std::size_t room) {
    // Written before the filler, while there is still room for it.
    e2e::writeFile(full + "/NOXEL.DAT", dat({L("OLD.TXT", "  old")}));
    std::ofstream filler(full + "/filler", std::ios::binary);
    std::string block(4096, 'z');
    // An upper bound, 65536 blocks of 4096 bytes or 256 MiB, so that the loop ends even if the
    // file system turns out not to be small.
    for (int i = 0; i < 1 << 16; ++i) {
        filler.write(block.data(), static_cast<std::streamsize>(block.size()));
        // Flushed after each block so that a full disk shows in the stream's state at once, not
        // later when a buffer is emptied.
        filler.flush();
        if (!filler) break;
    }
    filler.close();
    // Give back what the case needs, rounded to whole pages.
    std::size_t size = static_cast<std::size_t>(std::filesystem::file_size(full + "/filler"));
    // For a room of 64 KiB the filler loses 65536 bytes, which is 16 pages of 4096. A room of 0
    // leaves it as it is, and a filler no larger than the room is emptied.
    std::filesystem::resize_file(full + "/filler", size > room ? size - room : 0);
}

// Whichever step runs out of space, the tree must end exactly as it began: the remark still with
// its source, no line for BIG.BIN in the target's data file and no partial big.bin.
TEST(CompanionFailures, AFullDiskLosesNoRemarkAndLeavesNoHalfFile) {
    struct FullCase {
        std::string name;
        std::size_t room;            // bytes left free on the target file system
        std::string errPart;
    };
    // In the first case the remark cannot be stored, so the run stops there. In the second the
    // remark fits but the file does not, so a line already written to the target has to be taken
    // out again.
    const std::vector<FullCase> cases = {
        {"no room even for the remark", 0, "the remark cannot be written to 'C:\\FULL\\NOXEL.DAT': write error or disk full"},
        {"room for the remark, not for the file", 64 * 1024, "to 'full/big.bin': No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* binary : {NOXEL_MV_BINARY, NOXEL_CP_BINARY}) {
            SCOPED_TRACE(binary);
            e2e::Tree tree;
            // Made anew for each program and case, since fillUp uses it up. Being declared after
            // the tree, it is also destroyed before it.
            comp::Mount full(tree.path("full"), "512k");
            if (!full.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
            // big.bin is 1 MiB and the whole file system 512 KiB, so it cannot fit whatever the
            // filler leaves free.
            e2e::createFiles(tree.root, {{"a/NOXEL.DAT", dat({L("BIG.BIN", "  big remark")})},
                                         {"a/big.bin", std::string(1 << 20, 'b')}});
            fillUp(tree.path("full"), c.room);
            // Taken after fillUp, so the filler and the OLD.TXT line count as part of the state to
            // be kept.
            Snapshot before = comp::snapshot(tree.root);
            e2e::Result o = companion(tree.root, binary, {"a/big.bin", "full/"});
            EXPECT_EQ(o.status, 1);
            EXPECT_NE(o.err.find(c.errPart), std::string::npos) << o.err;
            EXPECT_EQ(comp::differences(comp::snapshot(tree.root), before), "");
        }
    }
}

// Copies of one command that go together: the one that does not fit gives
// its room back, and the next one, which fits, is made as it would be alone.
TEST(CompanionFailures, AFullDiskFailsOnlyTheCopyThatDoesNotFit) {
    e2e::Tree tree;
    comp::Mount full(tree.path("full"), "512k");
    if (!full.mounted) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    // clang-format off
    e2e::createFiles(tree.root, {{"a/NOXEL.DAT", dat({L("BIG.BIN", "  big remark"), L("SMALL.TXT", "  small remark")})},
                                 {"a/big.bin", std::string(1 << 20, 'b')}, {"a/small.txt", std::string(20000, 's')}});
    // clang-format on
    fillUp(tree.path("full"), 64 * 1024);
    Snapshot expected = comp::snapshot(tree.root);
    // The file that does not fit comes first. The small one needs 20000 bytes, five pages of the
    // sixteen left free, so it succeeds only if the failed copy has given its space back.
    e2e::Result o = companion(tree.root, NOXEL_CP_BINARY, {"a/big.bin", "a/small.txt", "full/"});
    EXPECT_EQ(o.status, 1);
    // The whole error output is compared, so a complaint about small.txt or about a remark would
    // fail the test too.
    EXPECT_EQ(o.err, "noxel-cp: cannot copy 'a/big.bin' to 'full/big.bin': No space left on device\n");
    comp::copy(expected, "a/small.txt", "full/small.txt");
    expected["full/NOXEL.DAT"] += L("SMALL.TXT", "  small remark") + "\r\n";   // after the lines fillUp made
    EXPECT_EQ(comp::differences(comp::snapshot(tree.root), expected), "");
}

// The target's line is written first, then the file is moved, then the source's line is removed.
// In that order the remark is in at least one data file at each moment; removing the source's line
// first would open a gap in which a kill loses it.
TEST(CompanionFailures, AKillBetweenTheStepsLeavesAtMostADuplicate) {
    const std::string aData = dat({L("FOO.TXT", "  foo remark"), L("BAR.TXT", "  bar")});
    const std::string aWithout = dat({L("BAR.TXT", "  bar")});
    const std::string bWith = dat({L("OLD.TXT", "  old"), L("FOO.TXT", "  foo remark")});
    struct KillCase {
        std::string step;
        // Whether the file itself has already changed directory when the kill comes.
        bool moved;
        std::string a, b;   // the data files after the kill
    };
    // After the first two steps FOO.TXT's line stands in both data files; after the third it is in
    // b alone.
    const std::vector<KillCase> cases = {
        {"target-written", false, aData, bWith},
        {"moved", true, aData, bWith},
        {"source-cleaned", true, aWithout, bWith},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        e2e::Tree tree;
        // clang-format off
        e2e::createFiles(tree.root, {{"a/NOXEL.DAT", aData}, {"a/foo.txt", "f"}, {"a/bar.txt", ""},
                                     {"b/NOXEL.DAT", dat({L("OLD.TXT", "  old")})}});
        // clang-format on
        Snapshot expected = comp::snapshot(tree.root);
        // The hooked program is given the name of the step at which it is to be killed; the later
        // run uses the ordinary one.
        e2e::Result o =
            companion(tree.root, NOXEL_MV_HOOKED_BINARY, {"a/foo.txt", "b/"}, {{"NOXEL_TEST_KILL_AT", c.step}});
        // A process ended by a signal is reported as 128 plus the signal's number, here 128 + 9 =
        // 137.
        EXPECT_EQ(o.status, 128 + SIGKILL) << o.err;
        if (c.moved) comp::rename(expected, "a/foo.txt", "b/foo.txt");
        expected["a/NOXEL.DAT"] = c.a;
        expected["b/NOXEL.DAT"] = c.b;
        EXPECT_EQ(comp::differences(comp::snapshot(tree.root), expected), "");
        // Once the file has moved there is no a/foo.txt left to start from, so just the first case
        // can be run again.
        if (c.moved) continue;
        // Run again, the move completes and the duplicate goes.
        o = companion(tree.root, NOXEL_MV_BINARY, {"a/foo.txt", "b/"});
        EXPECT_EQ(o.status, 0) << o.err;
        comp::rename(expected, "a/foo.txt", "b/foo.txt");
        // b's data file is still expected to hold one line for FOO.TXT: the second run must reuse
        // the line the killed one wrote, not add another.
        expected["a/NOXEL.DAT"] = aWithout;
        EXPECT_EQ(comp::differences(comp::snapshot(tree.root), expected), "");
    }
}

// Source and target share one data file here, so a single rewrite adds the new line beside the old
// one.
TEST(CompanionFailures, AKilledRenameInOneDataFileKeepsBothLines) {
    e2e::Tree tree;
    e2e::createFiles(tree.root, {{"a/NOXEL.DAT", dat({L("FOO.TXT", "  foo remark"), L("BAR.TXT", "  bar")})},
                                 {"a/foo.txt", "f"}});
    Snapshot expected = comp::snapshot(tree.root);
    e2e::Result o = companion(tree.root, NOXEL_CP_HOOKED_BINARY, {"a/foo.txt", "a/new.txt"},
                              {{"NOXEL_TEST_KILL_AT", "target-written"}});
    EXPECT_EQ(o.status, 128 + SIGKILL);
    expected["a/NOXEL.DAT"] = dat({L("FOO.TXT", "  foo remark"), L("NEW.TXT", "  foo remark"), L("BAR.TXT", "  bar")});
    EXPECT_EQ(comp::differences(comp::snapshot(tree.root), expected), "");
}

// Only the directory mapped is given a drive letter, so mapped/a is C:\A and outside has no DOS
// path at all. A file can still be moved either way, but its remark cannot go with it.
TEST(CompanionDrives, PathsOnNoDriveMoveAndSayWhatBecameOfTheRemark) {
    e2e::Tree tree;
    const std::string drives = "C=" + tree.path("mapped");
    // clang-format off
    e2e::createFiles(tree.root, {{"mapped/a/NOXEL.DAT", dat({L("FOO.TXT", "  foo remark")})},
                                 {"mapped/a/foo.txt", "f"}, {"outside/NOXEL.DAT", dat({L("BAR.TXT", "  not used")})},
                                 {"outside/bar.txt", "b"}});
    // clang-format on
    Snapshot expected = comp::snapshot(tree.root);
    e2e::Result o = companion(tree.root, NOXEL_MV_BINARY, {"mapped/a/foo.txt", "outside/"}, {}, drives);
    // The file arrives, yet the status is 1 because its remark was left behind.
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("noxel-mv: the remark of 'mapped/a/foo.txt' stays in 'C:\\A\\NOXEL.DAT': 'outside/foo.txt' "
                         "lies on no drive of NOXEL_DRIVES"),
              std::string::npos)
        << o.err;
    // Only the file changes place in the expected tree: both data files must keep their bytes,
    // including the FOO.TXT line that now names no file in mapped/a.
    comp::rename(expected, "mapped/a/foo.txt", "outside/foo.txt");
    EXPECT_EQ(comp::differences(comp::snapshot(tree.root), expected), "");

    o = companion(tree.root, NOXEL_MV_BINARY, {"outside/bar.txt", "mapped/a/"}, {}, drives);
    // In this direction the status is 0: no data file serves outside, so there was no remark to
    // lose. The BAR.TXT line lying there is not used, and mapped/a/NOXEL.DAT must not gain it.
    EXPECT_EQ(o.status, 0);
    EXPECT_NE(o.err.find("'outside/bar.txt' lies on no drive of NOXEL_DRIVES: no data file serves it"),
              std::string::npos)
        << o.err;
    comp::rename(expected, "outside/bar.txt", "mapped/a/bar.txt");
    EXPECT_EQ(comp::differences(comp::snapshot(tree.root), expected), "");
}

// The data-file lines of a directory after the header, as a set.
std::multiset<std::string> remarkLines(const std::string& dataFile) {
    // A multiset, so that a line stored twice differs from one stored once, while the order of the
    // lines does not matter.
    std::multiset<std::string> lines;
    std::string bytes = e2e::readFile(dataFile);
    // The header and each line after it must end in CRLF, since the loop steps from one to the
    // next by it.
    std::size_t at = bytes.find("\r\n") + 2;
    while (at < bytes.size()) {
        std::size_t end = bytes.find("\r\n", at);
        lines.insert(bytes.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Two processes move files between the same two directories in opposite directions, so each one's
// source data file is the other's target. Taking the two locks in source-then-target order could
// leave each waiting for the other, and a rewrite without the lock could drop the other's lines.
TEST(CompanionConcurrency, OppositeMovesBetweenTwoDirectoriesNeitherDeadlockNorLose) {
    e2e::Tree tree;
    comp::Mount fast(tree.path("t"), "64m");   // a tmpfs if possible, so many rounds take little time
    // Without the mount, base is empty and the test runs in the tree itself instead of being
    // skipped.
    const std::string base = fast.mounted ? "t/" : "";
    // Each round is one run over and one back, so a mover makes 40 runs of 12 files each.
    constexpr int files = 12, rounds = 20;
    std::multiset<std::string> aLines, bLines;
    std::vector<std::string> aNames, bNames;
    for (int i = 0; i < files; ++i) {
        // Counting from 10 keeps the numbers at two digits, 10 to 21; the same number is the
        // file's content, so a mix-up between files would be noticed.
        std::string n = std::to_string(10 + i);
        aNames.push_back("A" + n + ".TXT");
        bNames.push_back("B" + n + ".TXT");
        aLines.insert(L("A" + n + ".TXT", "  remark of a" + n));
        bLines.insert(L("B" + n + ".TXT", "  remark of b" + n));
        e2e::writeFile(tree.path(base + "one/a" + n + ".txt"), n);
        e2e::writeFile(tree.path(base + "two/b" + n + ".txt"), n);
    }
    e2e::writeFile(tree.path(base + "one/NOXEL.DAT"),
                   comp::header + "\r\n" + [&] { std::string s; for (auto& l : aLines) s += l + "\r\n"; return s; }());
    e2e::writeFile(tree.path(base + "two/NOXEL.DAT"),
                   comp::header + "\r\n" + [&] { std::string s; for (auto& l : bLines) s += l + "\r\n"; return s; }());

    // Each mover sends its files over and back, one run per direction and round.
    auto mover = [&](const std::string& home, const std::string& away, const std::string& prefix) {
        // The child works on its copies of tree and fast and leaves through _exit on each path, so
        // their destructors and the test framework's exit code do not run a second time in it.
        pid_t pid = fork();
        if (pid != 0) {
            setpgid(pid, pid);   // a group of its own, so the guard can stop its runs too
            return pid;
        }
        // Set in the child as well as in the parent: whichever is scheduled first, the group
        // exists before it is needed.
        setpgid(0, 0);
        for (int r = 0; r < rounds; ++r) {
            // Over and then back, so that each completed round ends with the files at home.
            for (const auto& [from, to] : {std::pair{home, away}, std::pair{away, home}}) {
                std::vector<std::string> args;
                for (int i = 0; i < files; ++i) args.push_back(base + from + "/" + prefix + std::to_string(10 + i) + ".txt");
                args.push_back(base + to);
                // A failed run ends the mover at once with status 1, which the parent checks after
                // the wait.
                if (companion(tree.root, NOXEL_MV_BINARY, args).status != 0) _exit(1);
            }
        }
        _exit(0);
    };
    // Both movers are started before either is waited for; otherwise they would not overlap.
    pid_t one = mover("one", "two", "a");
    pid_t two = mover("two", "one", "b");
    // A guard against a deadlock, not a measurement: the movers are killed
    // after a generous wait and the test fails.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    int statuses[2] = {-1, -1};
    pid_t pids[2] = {one, two};
    for (int k = 0; k < 2; ++k) {
        int raw = 0;
        // WNOHANG makes waitpid return 0 while the mover is still running, so the deadline can be
        // checked between polls.
        while (waitpid(pids[k], &raw, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                // A negative pid signals the whole process group. Both groups are killed whichever
                // mover is being waited for, because in a deadlock neither would finish.
                kill(-one, SIGKILL);
                kill(-two, SIGKILL);
                // Waits without WNOHANG this time, to collect the killed mover and leave no
                // zombie.
                waitpid(pids[k], &raw, 0);
                ADD_FAILURE() << "the movers did not finish: a deadlock";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        statuses[k] = capture::statusOf(raw);
    }
    EXPECT_EQ(statuses[0], 0);
    EXPECT_EQ(statuses[1], 0);
    // Both movers have brought their files home, so each data file must again hold exactly its
    // first lines; their order may have changed as lines were taken out and added.
    EXPECT_EQ(remarkLines(tree.path(base + "one/NOXEL.DAT")), aLines);
    EXPECT_EQ(remarkLines(tree.path(base + "two/NOXEL.DAT")), bLines);
    for (int i = 0; i < files; ++i) {
        std::string n = std::to_string(10 + i);
        EXPECT_EQ(e2e::readFile(tree.path(base + "one/a" + n + ".txt")), n);
        EXPECT_EQ(e2e::readFile(tree.path(base + "two/b" + n + ".txt")), n);
    }
}

}  // namespace

namespace {

// Comparing the paths as text would miss these cases: a/l/inner does not begin with a/sub, and two
// hard links have different names. The checks have to go by the directory or file actually
// reached.
TEST(CompanionLinks, LinksAreJudgedByWhatTheyReach) {
    e2e::Tree tree;
    // clang-format off
    e2e::createFiles(tree.root, {{"a/NOXEL.DAT", dat({L("SUB", "\\ sub"), L("F.TXT", "  f")})},
                                 {"a/sub/in.txt", "in"}, {"a/f.txt", "f"}});
    // clang-format on
    ASSERT_EQ(symlink("sub", tree.path("a/l").c_str()), 0);
    // By POSIX, a rename between two links to the same file succeeds and does nothing, so the
    // mover has to notice the case itself to be able to report it.
    ASSERT_EQ(link(tree.path("a/f.txt").c_str(), tree.path("a/hard.txt").c_str()), 0);
    // The FIFO is there for the last case: the recursive copy of a/sub fails on it, and the part
    // of a/copy already made must be gone afterwards.
    mkfifo(tree.path("a/sub/pipe").c_str(), 0600);
    Snapshot before = comp::snapshot(tree.root);
    struct Refused {
        std::string binary;
        std::vector<std::string> args;
        std::string errPart;
    };
    const std::vector<Refused> cases = {
        {NOXEL_MV_BINARY, {"a/sub", "a/l/inner"}, "cannot move 'a/sub' to a subdirectory of itself, 'a/l/inner'"},
        {NOXEL_CP_BINARY, {"-r", "a/sub", "a/l/inner"}, "cannot copy a directory, 'a/sub', into itself, 'a/l/inner'"},
        {NOXEL_MV_BINARY, {"a/f.txt", "a/hard.txt"}, "'a/f.txt' and 'a/hard.txt' are the same file"},
        {NOXEL_CP_BINARY, {"-r", "a/sub", "a/copy"}, "cannot copy 'a/sub' to 'a/copy': Invalid argument"},
    };
    // The cases can share one tree because each has to leave it as it was; the comparison with
    // before at the end of each round holds them to that.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.errPart);
        e2e::Result o = companion(tree.root, c.binary, c.args);
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find(c.errPart), std::string::npos) << o.err;
        EXPECT_EQ(comp::differences(comp::snapshot(tree.root), before), "");
    }
}

}  // namespace

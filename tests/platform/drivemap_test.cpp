// The drive map: drives and current directories, no drive holding the current one, free space.
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <string>
#include <vector>

#include "platform/host_drives.h"
#include "platform/paths_fixture.h"
#include "support/child.h"
#include "support/pty.h"

namespace {

TEST_F(Paths, DrivesAndCurrentDirectories) {
    dir("work/Long Directory/deep");
    dir("other");
    // D: is a subtree of C:'s; the longer root holding the cwd is the current drive.
    useDrives("c=" + tree.root + ";D=" + tree.path("work") + "|DATA;E=" + tree.path("other") + ";F=relative/x",
              "work/Long Directory/deep");
    EXPECT_EQ(hostCurrentDrive, 3);
    EXPECT_EQ(std::string(view(dosExpandPath(""))), "D:\\LON~JBY0\\DEEP");
    EXPECT_EQ(std::string(view(dosExpandPath("x.dat"))), "D:\\LON~JBY0\\DEEP\\X.DAT");
    EXPECT_EQ(std::string(view(dosExpandPath("..\\..\\..\\a/b"))), "D:\\A\\B");
    EXPECT_EQ(std::string(view(dosExpandPath("c:x"))), "C:\\WORK\\LON~JBY0\\DEEP\\X");
    EXPECT_EQ(std::string(view(dosExpandPath("e:"))), "E:\\");
    // Existing components by their DOS names, however they were reached.
    EXPECT_EQ(std::string(view(dosExpandPath("c:\\work\\Long Directory\\DEEP\\.\\new.dat"))),
              "C:\\WORK\\LON~JBY0\\DEEP\\NEW.DAT");
    EXPECT_EQ(std::string(view(dosExpandPath("c:/WORK/long directory/../LON~JBY0/missing/x"))),
              "C:\\WORK\\LON~JBY0\\MISSING\\X");
    EXPECT_EQ(std::string(view(dosExpandPath("c:\\nowhere\\Long Directory"))), "C:\\NOWHERE\\LONG DIRECTORY");
    std::string dir;
    ASSERT_TRUE(dosGetCurrentDir(4, dir));                  // D:
    EXPECT_EQ(dir, "LON~JBY0\\DEEP");
    ASSERT_TRUE(dosGetCurrentDir(0, dir));                  // the current drive
    EXPECT_EQ(dir, "LON~JBY0\\DEEP");
    ASSERT_TRUE(dosGetCurrentDir(3, dir));                  // C: holds the cwd too
    EXPECT_EQ(dir, "WORK\\LON~JBY0\\DEEP");
    ASSERT_TRUE(dosGetCurrentDir(5, dir));                  // E: does not: its root
    EXPECT_EQ(dir, "");
    EXPECT_FALSE(dosGetCurrentDir(6, dir));                 // F: had a relative directory
    EXPECT_FALSE(dosGetCurrentDir(1, dir));
    EXPECT_FALSE(dosGetCurrentDir(27, dir));
    EXPECT_EQ(hostDrives[3].label, "DATA");
    // The one entry not used is reported, by its text.
    EXPECT_EQ(hostDriveMapProblems,
              std::vector<std::string>{
                  "noxel: NOXEL_DRIVES entry \"F=relative/x\" ignored; the host directory must begin with /"});
}

TEST_F(Paths, NoDriveHoldsTheCurrentDirectory) {
    std::string driveMap = "C=" + tree.path("elsewhere");
    EXPECT_FALSE(hostSetUpDrives(driveMap.c_str(), tree.root));
    driveMap = "C=";                                             // C: taken away
    EXPECT_FALSE(hostSetUpDrives(driveMap.c_str(), tree.root));
    EXPECT_TRUE(hostSetUpDrives(nullptr, tree.root));           // C: is / by default
    EXPECT_EQ(hostDrives[2].root, "/");
    EXPECT_TRUE(hostDriveMapProblems.empty());              // nothing left from an earlier map
}

TEST_F(Paths, NoDriveMessageFromInit) {
    auto o = child::run([]() -> int { dosInit(0, nullptr); return 0; }, {},
                        {"LC_ALL=C", "NOXEL_DRIVES=C=" + tree.path("elsewhere")}, tree.root);
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.out, "noxel: the current directory " + tree.root +
                         " lies on no drive; map one with NOXEL_DRIVES=L=HOSTDIR\r\n");
}

TEST_F(Paths, NoDriveMessageOnATerminalShowsNoControlBytes) {
    // The directory's name goes to the screen: it must not drive the terminal.
    dir("esc\x1b[2Jdir");
    pty::Child c = pty::runFunction([]() -> int { dosInit(0, nullptr); return 0; },
                                    {{"NOXEL_DRIVES=C=" + tree.path("elsewhere")}}, tree.path("esc\x1b[2Jdir"));
    ASSERT_GT(c.pid, 0);
    std::string shown = pty::readUntil(c, "HOSTDIR\r\r\n");
    EXPECT_EQ(pty::wait(c), 3);
    EXPECT_EQ(shown, "noxel: the current directory " + tree.root +
                         "/esc?[2Jdir lies on no drive; map one with NOXEL_DRIVES=L=HOSTDIR\r\r\n");
}

TEST_F(Paths, DiskFree) {
    struct statvfs fs;
    ASSERT_EQ(statvfs(tree.root.c_str(), &fs), 0);
    std::int64_t free = dosDiskFree(3);
    EXPECT_GT(free, 0);
    // Within a little of what statvfs says (the disk is shared with others).
    std::int64_t expected = std::int64_t(fs.f_bavail) * std::int64_t(fs.f_frsize);
    EXPECT_LT(std::llabs(free - expected), std::int64_t(1) << 30);
    EXPECT_LT(std::llabs(dosDiskFree(0) - free), std::int64_t(1) << 30);   // the current drive
    EXPECT_EQ(dosDiskFree(4), -1);
    EXPECT_EQ(dosDiskFree(30), -1);
}

// On a filesystem of its own (a tmpfs, mounted as root) nothing else writes,
// so the count is exact, and a drive of more than 4 GiB counts in full.
TEST_F(Paths, DiskFreeOfAFilesystemOfItsOwn) {
    std::string root = tree.path("fs");
    dir("fs");
    if (mount("noxel-test", root.c_str(), "tmpfs", 0, "size=6g") != 0) GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    e2e::writeFile(root + "/A.TXT", std::string(100000, 'a'));
    useDrives("C=" + tree.root + ";D=" + root, "");
    struct statvfs fs;
    ASSERT_EQ(statvfs(root.c_str(), &fs), 0);
    std::int64_t expected = std::int64_t(fs.f_bavail) * std::int64_t(fs.f_frsize);
    EXPECT_GT(expected, std::int64_t(5) << 30);
    EXPECT_EQ(dosDiskFree(4), expected);
    umount2(root.c_str(), MNT_DETACH);
}

}  // namespace

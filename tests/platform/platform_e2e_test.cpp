// The platform as the real program meets it: the drive map, the message when
// no drive holds the current directory, and the conversion of names on a
// UTF-8 locale against the unchanged bytes of the C locale.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e.h"

namespace {

TEST(PlatformEndToEnd, NoDriveHoldsTheCurrentDirectory) {
    e2e::Tree tree;
    e2e::Run run;
    run.files = {{"mapped/", ""}};
    run.drives = "C=" + tree.path("mapped");
    e2e::Result r = e2e::runNoxel(tree.root, run);
    EXPECT_EQ(r.out, "noxel: the current directory " + tree.root +
                         " lies on no drive; map one with NOXEL_DRIVES=L=HOSTDIR\r\n");
    EXPECT_EQ(r.status, 3);
}

TEST(PlatformEndToEnd, NamesInUtf8AndCLocales) {
    // clang-format off
    struct Case { const char* locale; std::string japanese; std::string label; };
    // clang-format on
    const Case cases[] = {
        {"C", "\x93\xfa\x96\x7b     TXT", "\x83\x89\x83\x78\x83\x8b"},   // bytes as they are (label given in CP932)
        {"C.UTF-8", "日本     TXT", "ラベル"},
    };
    for (const auto& c : cases) {
        e2e::Tree tree;
        e2e::Run run;
        run.files = {{"日本.txt", "x"}, {"sub/", ""}};
        run.args = {"-v", "*.TXT"};
        run.env = {{"LC_ALL", c.locale}};
        // The label comes from the environment: converted from UTF-8 on a
        // UTF-8 locale and back for the screen, raw bytes in the C locale.
        run.drives = "C=" + tree.root + "|" + c.label;
        e2e::Result r = e2e::runNoxel(tree.root, run);
        EXPECT_NE(r.out.find(c.japanese), std::string::npos) << c.locale << '\n'
                                                             << r.out;
        EXPECT_NE(r.out.find(c.label), std::string::npos) << c.locale << '\n'
                                                          << r.out;
    }
}

TEST(PlatformEndToEnd, DriveMapWithSeveralDrives) {
    e2e::Tree tree;
    e2e::Run run;
    run.files = {{"c/", ""}, {"d/Data Files/notes.txt", "n"}};
    run.drives = "C=" + tree.path("c") + ";d=" + tree.path("d") + "|DATA";
    run.cwd = "d/Data Files";
    run.args = {"-v", "*.*"};
    e2e::Result r = e2e::runNoxel(tree.root, run);
    EXPECT_NE(r.out.find("DATA"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("D:\\DAT~3C7P"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("NOTES    TXT"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// A character of the file pattern without a Shift_JIS form must not widen the
// pattern into a wildcard (with -D or -E that would touch other files): it
// becomes '_', as in the alias of a host name holding that character.
TEST(PlatformEndToEnd, UnconvertibleCharacterInPatternIsNoWildcard) {
    e2e::Tree tree;
    e2e::Run run;
    run.files = {{"m\xe2\x82\xac.txt", "e"}, {"mx.txt", "x"}};   // m€.txt: alias M_~PY1F.TXT
    run.env = {{"LC_ALL", "C.UTF-8"}};
    run.args = {"-n", "m\xe2\x82\xac*.*"};
    e2e::Result r = e2e::runNoxel(tree.root, run);
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("M_~PY1F"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("MX"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// Erasing files by their aliases in a deep directory whose data file is named
// by a full path (every component of which is read): each file deleted is the
// one the listing showed under that name, and the files outside the mask stay.
TEST(PlatformEndToEnd, ErasedAliasesAreTheFilesListedUnderThem) {
    e2e::Tree tree;
    e2e::Run run;
    const std::string deep = "d1/d2/d3/d4/d5/d6/d7/d8/d9";
    run.files = {{deep + "/NOXEL.DAT", "NOXEL    DAT  (comment file)\r\n"}};
    for (int i = 0; i < 10; ++i) {
        run.files.push_back({deep + "/long name 0" + std::to_string(i) + ".txt", std::to_string(i)});
    }
    run.cwd = deep;
    run.env = {{"MAN", "C:\\d1\\d2\\d3\\d4\\d5\\d6\\d7\\d8\\d9"}};
    run.args = {"-de", "LON~J*.TXT"};   // long name 02.txt is LON~J2J8.TXT, 07.txt LON~J63V.TXT
    e2e::Result r = e2e::runNoxel(tree.root, run);
    EXPECT_EQ(r.out, "File    Deleting-- LON~J2J8 TXT\r\nFile    Deleting-- LON~J63V TXT\r\nNo Rems deleted.\r\n");
    EXPECT_EQ(r.status, 0);
    for (int i = 0; i < 10; ++i) {
        std::string path = tree.path(deep + "/long name 0" + std::to_string(i) + ".txt");
        if (i == 2 || i == 7) {
            EXPECT_FALSE(e2e::exists(path)) << i;
        } else {
            EXPECT_EQ(e2e::readFile(path), std::to_string(i)) << i;
        }
    }
}

}  // namespace

namespace {

// A directory that may be passed through but not read (mode 0311, as many
// home directories are to others): a full path through it still reaches what
// lies below, by the DOS name of a lower-case host name or by the host name.
TEST(PlatformEndToEnd, PathThroughADirectoryThatCannotBeRead) {
    e2e::Tree tree;
    // clang-format off
    e2e::createFiles(tree.root, {{"x.txt", "x"}, {"locked/sub/a.txt", "a"},
                                 {"locked/Notes/NOXEL.DAT", "X        TXT  from the central file\r\n"}});
    // clang-format on
    ASSERT_EQ(chmod(tree.path("locked").c_str(), 0311), 0);
    e2e::Run run;
    run.unprivileged = true;   // root would read it all the same
    run.args = {"-n", "C:\\LOCKED\\SUB\\*.*"};
    e2e::Result r = e2e::runNoxel(tree.root, run);
    EXPECT_NE(r.out.find("A        TXT"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
    run.args = {"X.TXT"};
    run.env = {{"MAN", "C:\\locked\\Notes"}};   // MAN keeps its case
    r = e2e::runNoxel(tree.root, run);
    EXPECT_NE(r.out.find("X        TXT       1"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("from the central file"), std::string::npos) << r.out;
    EXPECT_EQ(r.status, 0);
}

}  // namespace

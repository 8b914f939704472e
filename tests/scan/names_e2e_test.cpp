// Who was in a directory first keeps the DOS name, whole runs: a case twin,
// a name crafted from the alias rule or a plain name of an alias, created
// beside a file after it, never takes that file's name or remark, nor a
// planted NOXEL.DAT the data file's place; a hidden file takes no part; and
// where the file system keeps no birth times the lower inode counts.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/alias_rule.h"
#include "support/born.h"
#include "support/e2e.h"
#include "support/text.h"

namespace {

using txt::crlf;

// The padded name field of a DOS name NAME.EXT.
std::string field(const std::string& name) {
    std::size_t dot = name.find('.');
    std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    return base + std::string(9 - base.size(), ' ') + ext + std::string(3 - ext.size(), ' ');
}

const std::string header = "NOXEL    DAT  (comment file)";

// A short listing of these lines, in the order of the DOS names.
std::string listing(std::vector<std::string> lines) {
    std::sort(lines.begin(), lines.end());
    return crlf(lines);
}

// Every file of a tree with its bytes.
std::map<std::string, std::string> filesOf(const std::string& root) {
    std::map<std::string, std::string> files;
    for (auto& e : std::filesystem::recursive_directory_iterator(root)) {
        files[e.path().lexically_relative(root).string()] = e2e::readFile(e.path().string());
    }
    return files;
}

TEST(NamesE2E, AFileCreatedLaterNeverTakesAnEarlierFilesName) {
    const std::string report = "Quarterly report 2024.xlsx";
    const std::string crafted = alias::nameWithAlias("QUA~K9J5.XLS", "Qua", ".xlsx");
    const std::string hidden = alias::nameWithAlias("QUA~K9J5.XLS", ".QUA", ".xlsx");
    const std::string craftedNow = alias::of(crafted, 1);   // what the crafted name is left with
    struct Case {
        std::string name;
        std::vector<e2e::File> files;   // created in this order, each born after the one before
        std::vector<std::string> args;
        std::string input;
        std::string out;
        std::map<std::string, std::string> after;   // every file of the tree afterwards
    };
    const std::string victimDat = crlf({header, field("README.TXT") + "  my notes"});
    const std::string reportDat = crlf({header, "QUA~K9J5 XLS  the victim's remark"});
    const std::string realDat = crlf({header, field("A.TXT") + "  a's remark"});
    const std::string plantedDat = crlf({header, field("A.TXT") + "  planted remark"});
    // clang-format off
    const std::vector<Case> cases = {
        {"a case twin created later",
         {{"NOXEL.DAT", victimDat}, {"readme.txt", "mine"}, {"README.TXT", "planted"}},
         {"-S"}, "",
         listing({header, field("README.TXT") + "  my notes", field(alias::of("README.TXT")) + "  *"}),
         {{"NOXEL.DAT", victimDat}, {"readme.txt", "mine"}, {"README.TXT", "planted"}}},
        {"a case twin created earlier keeps the plain name",
         {{"NOXEL.DAT", victimDat}, {"README.TXT", "first"}, {"readme.txt", "second"}},
         {"-S"}, "",
         crlf({header, field("README.TXT") + "  my notes", field("REA~XFXK.TXT") + "  *"}),
         {{"NOXEL.DAT", victimDat}, {"README.TXT", "first"}, {"readme.txt", "second"}}},
        {"a crafted name of the victim's alias, created later, erased by the alias it shows",
         {{"NOXEL.DAT", reportDat}, {report, "victim"}, {crafted, "attacker"}},
         {"-DE", craftedNow}, "",
         crlf({"File    Deleting-- " + field(craftedNow), "No Rems deleted."}),
         {{"NOXEL.DAT", reportDat}, {report, "victim"}}},
        {"a plain name of the victim's alias, created later",
         {{"NOXEL.DAT", reportDat}, {report, "victim"}, {"QUA~K9J5.XLS", "attacker"}},
         {"-S"}, "",
         listing({header, field("QUA~K9J5.XLS") + "  the victim's remark", field(alias::of("QUA~K9J5.XLS")) + "  *"}),
         {{"NOXEL.DAT", reportDat}, {report, "victim"}, {"QUA~K9J5.XLS", "attacker"}}},
        {"a hidden name of the victim's alias, created first, takes no part",
         {{hidden, "hidden"}, {"NOXEL.DAT", reportDat}, {report, "victim"}},
         {"-S"}, "",
         crlf({header, field("QUA~K9J5.XLS") + "  the victim's remark"}),
         {{"NOXEL.DAT", reportDat}, {report, "victim"}, {hidden, "hidden"}}},
        {"a planted NOXEL.DAT beside the data file noxel.dat is an ordinary file, erased as one",
         {{"noxel.dat", realDat}, {"a.txt", "a"}, {"NOXEL.DAT", plantedDat}},
         {"-DE", "*.*"}, "Y",
         crlf({"Delete all files!.. Are you sure? <Y/N>:Y", "File    Deleting-- A        TXT",
               "File    Deleting-- " + field(alias::of("NOXEL.DAT")), "Rem Deleting-- NOXEL    DAT",
               "Rem Deleting-- A        TXT", "2 file Noxels deleted."}),
         {{"noxel.dat", ""}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        e2e::Tree tree;
        if (!born::createInOrder(tree.root, c.files)) GTEST_SKIP() << "this file system keeps no birth times";
        e2e::Run run;
        run.args = c.args;
        run.input = c.input;
        e2e::Result r = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(filesOf(tree.root), c.after);
    }
}

// Where the file system keeps no birth times (ramfs, here mounted as root),
// the entry with the lower inode keeps the name, whichever sorts first.
TEST(NamesE2E, WithoutBirthTimesTheLowerInodeKeepsTheName) {
    e2e::Tree tree;
    std::string dir = tree.path("r");
    std::filesystem::create_directories(dir);
    if (mount("noxel-test", dir.c_str(), "ramfs", 0, nullptr) != 0) GTEST_SKIP() << "ramfs cannot be mounted here";
    struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{dir};
    e2e::createFiles(tree.root, {{"r/NOXEL.DAT", crlf({header, field("README.TXT") + "  my notes"})},
                                 {"r/readme.txt", "lower"}});
    ASSERT_EQ(born::birthOf(tree.path("r/readme.txt")), 0) << "ramfs keeps birth times now";
    // The twin that sorts first in byte order gets the higher inode (made
    // anew until it does), so that only the inode can give readme.txt the name.
    for (int tries = 0; tries < 100; ++tries) {
        e2e::createFiles(tree.root, {{"r/README.TXT", "upper"}});
        if (born::inodeOf(tree.path("r/README.TXT")) > born::inodeOf(tree.path("r/readme.txt"))) break;
        unlink(tree.path("r/README.TXT").c_str());
    }
    ASSERT_GT(born::inodeOf(tree.path("r/README.TXT")), born::inodeOf(tree.path("r/readme.txt")));
    e2e::Run run;
    run.drives = "C=" + dir;
    run.cwd = "r";
    run.args = {"-S"};
    e2e::Result r = e2e::runNoxel(tree.root, run);
    EXPECT_EQ(r.status, 0);
    std::string other = alias::of("README.TXT");
    EXPECT_EQ(r.out, listing({header, field("README.TXT") + "  my notes", field(other) + "  *"}));
    // Listed by the name a file holds, each is itself.
    run.args = {"-S", other};
    EXPECT_EQ(e2e::runNoxel(tree.root, run).out, crlf({field(other) + "  *"}));
}

// A directory large enough to be read in part: a narrow mask finds each
// entry under the name, and with the remark, that the whole listing shows,
// where a name crafted before it took its plain form or its alias; and -DE
// of such a name erases that file alone.
TEST(NamesE2E, ALargeDirectoryReadInPartNamesEntriesAsTheWholeListing) {
    const std::string report = "Quarterly report 2024.xlsx";
    const std::string reportNow = alias::of(report, 1);   // the plain QUA~K9J5.XLS was there first
    const std::string twinNow = alias::of("ab.txt", 1);  // AB.TXT and a file of ab.txt's alias were
    e2e::Tree tree;
    // clang-format off
    std::vector<e2e::File> first = {{"QUA~K9J5.XLS", "plain"}, {report, "report"}, {"AB.TXT", "upper"},
                                    {alias::of("ab.txt"), "alias-named"}, {"ab.txt", "lower"}};
    // clang-format on
    if (!born::createInOrder(tree.root, first)) GTEST_SKIP() << "this file system keeps no birth times";
    // clang-format off
    std::vector<e2e::File> rest = {{"NOXEL.DAT", crlf({header, field("QUA~K9J5.XLS") + "  the plain file",
                                                        field(reportNow) + "  the report", field(twinNow) + "  lower ab",
                                                        field("AB.TXT") + "  upper ab"})}};
    // clang-format on
    for (int i = 0; i < 4000; ++i) rest.push_back({txt::cat({"G", std::to_string(10000 + i), ".DAT"}), ""});
    e2e::createFiles(tree.root, rest);
    struct stat st;
    ASSERT_EQ(stat(tree.root.c_str(), &st), 0);
    ASSERT_GE(st.st_size, 64 * 1024) << "too small a directory to be read in part";
    e2e::Run run;
    run.args = {"-S"};
    e2e::Result all = e2e::runNoxel(tree.root, run);
    ASSERT_EQ(all.status, 0);
    // The line of each name in the whole listing.
    const std::string lines = "\r\n" + all.out;
    auto lineOf = [&lines](const std::string& dosName) {
        std::size_t at = lines.find("\r\n" + field(dosName) + "  ");
        return at == std::string::npos ? std::string() : lines.substr(at + 2, lines.find("\r\n", at + 2) - at);
    };
    // clang-format off
    const std::vector<std::pair<std::string, std::string>> wanted = {
        {"QUA~K9J5.XLS", "  the plain file"}, {reportNow, "  the report"}, {twinNow, "  lower ab"},
        {"AB.TXT", "  upper ab"}, {alias::of("ab.txt"), "  *"}};
    // clang-format on
    for (const auto& [dosName, remark] : wanted) {
        SCOPED_TRACE(dosName);
        ASSERT_EQ(lineOf(dosName), field(dosName) + remark + "\r\n");
        run.args = {"-S", dosName};
        e2e::Result one = e2e::runNoxel(tree.root, run);
        EXPECT_EQ(one.status, 0);
        EXPECT_EQ(one.out, lineOf(dosName));
    }
    // Host names typed whole.
    for (const auto& [host, dosName] : {std::pair<std::string, std::string>{report, reportNow}, {"ab.txt", twinNow}}) {
        run.args = {"-S", host};
        EXPECT_EQ(e2e::runNoxel(tree.root, run).out, lineOf(dosName)) << host;
    }
    run.args = {"-DE", reportNow};
    e2e::Result erased = e2e::runNoxel(tree.root, run);
    EXPECT_EQ(erased.status, 0);
    EXPECT_EQ(erased.out, crlf({"File    Deleting-- " + field(reportNow), "Rem Deleting-- " + field(reportNow),
                                "1 file Noxels deleted."}));
    EXPECT_FALSE(e2e::exists(tree.path(report)));
    EXPECT_EQ(e2e::readFile(tree.path("QUA~K9J5.XLS")), "plain");
    EXPECT_EQ(e2e::readFile(tree.path("NOXEL.DAT")),
              crlf({header, field("QUA~K9J5.XLS") + "  the plain file", field(twinNow) + "  lower ab",
                    field("AB.TXT") + "  upper ab"}));
}

}  // namespace

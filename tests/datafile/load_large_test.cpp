// Loading remarks from data files of several megabytes (read in parts on a
// machine with several CPUs), end to end through the short listing: the last
// line of a name wins wherever it lies, the text ends at the first Ctrl-Z
// (at a part's very start too), and a file that cannot be cut still loads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "datafile/cases.h"
#include "platform/host_threads.h"
#include "support/inject.h"

namespace {

using dfcase::b;

constexpr int fileCount = 16;

std::string fileName(int n) { return std::string("F") + std::to_string(100 + n).substr(1); }   // F00 .. F15

// The listed files in the listing's order: CUT2.TXT to CUT4.TXT (named only
// by lines on the cuts), then F00.TXT to F15.TXT.
std::vector<std::string> listedNames() {
    std::vector<std::string> names = {"CUT2", "CUT3", "CUT4"};
    for (int n = 0; n < fileCount; ++n) names.push_back(fileName(n));
    return names;
}

// About `megabytes` MB of lines: mostly names of files that are not listed,
// and every 2000th line one for a listed file, with a remark that tells
// where it lies (so later lines of a name overwrite earlier ones).
std::string largeData(int megabytes) {
    std::string data;
    for (int i = 0; data.size() < std::size_t(megabytes) << 20; ++i) {
        if (i % 2000 == 0) {
            data += b(fileName(i / 2000 % fileCount) + "______TXT__line " + std::to_string(i)) + "\r\n";
        } else {
            data += std::string("X") + std::to_string(10000000 + i) + "DOC  a file elsewhere, line " + std::to_string(i) + "\r\n";
        }
    }
    return data;
}

// The short listing of the listed files that `data` gives, worked out from
// its bytes: the text ends at the first Ctrl-Z, its lines end at CR LF, and
// the last line of a name gives its remark.
std::string expectedListing(const std::string& data) {
    std::string text = data.substr(0, data.find('\x1a'));
    std::map<std::string, std::string> remarks;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find("\r\n", start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (line.size() >= 14) remarks[line.substr(0, 12)] = line.substr(14, 80);
        start = end == std::string::npos ? text.size() : end + 2;
    }
    std::string out;
    for (const auto& base : listedNames()) {
        std::string name = b(base + std::string(9 - base.size(), '_') + "TXT");
        auto it = remarks.find(name);
        out += name + b("__") + (it == remarks.end() ? "*" : it->second) + "\r\n";
    }
    return out;
}

TEST(LoadLargeDataFile, RemarksOfAMultiMegabyteFile) {
    std::vector<e2e::File> files;
    for (const auto& base : listedNames()) files.push_back({base + ".TXT", ""});
    const std::string data = largeData(8);
    // A Ctrl-Z at a quarter of the file, where a nominal cut of four parts
    // lies, and one in the last quarter.
    std::string zAtQuarter = data;
    zAtQuarter[data.size() / 4] = '\x1a';
    std::string zLate = data;
    zLate[data.size() / 8 * 7 + 3] = '\x1a';
    // The second half one line of 5 MB without a line end: no cut finds an
    // LF there, so the file is read as fewer parts.
    std::string longLine = data.substr(0, data.size() / 2) + b(fileName(3) + "______TXT__long ") + std::string(5 << 20, 'y');
    // A line for CUT2, CUT3 and CUT4 in place of the one that a nominal cut of
    // two, three and four parts falls inside (filled out to that line's
    // length, so that the size stays): the only lines of these names.
    std::string acrossCuts = data;
    for (int parts = 2; parts <= 4; ++parts) {
        std::size_t cut = data.size() / std::size_t(parts);
        std::size_t start = acrossCuts.rfind("\r\n", cut) + 2;
        std::size_t end = acrossCuts.find("\r\n", start);
        std::string line = b("CUT" + std::to_string(parts) + "_____TXT__cut");
        acrossCuts.replace(start, end - start, line + std::string(end - start - line.size(), '.'));
    }
    struct Row {
        std::string name;
        std::string data;
    };
    const Row rows[] = {
        {"as it stands", data},
        {"names on the cuts", acrossCuts},
        {"a Ctrl-Z at a quarter", zAtQuarter},
        {"a Ctrl-Z in the last quarter", zLate},
        {"a last line of 5 MB", longLine},
    };
    std::vector<e2e::Case> table;
    for (const auto& row : rows) {
        std::string expected = expectedListing(row.data);
        EXPECT_NE(expected.find("line "), std::string::npos) << row.name;   // remarks are given
        table.push_back({.name = row.name,
                         .run = {.files = {{"NOXEL.DAT", row.data}}, .args = {"-S", "*.TXT"}},
                         .out = expected,
                         .status = 0,
                         .data = row.data});
    }
    e2e::runCases({.files = files}, table);
}

// A large data file is read while the search reads its entries' facts, into
// entries that as yet have names only. The facts then turn some away: an
// entry gone since the directory was read, the temporary file, FIFOs; every
// other entry keeps its own remark, none takes a neighbour's, and the append
// finds the entries by their names in the table as it ends up.
TEST(LoadLargeDataFile, EntriesTheirFactsTurnAwayLeaveTheOthersTheirRemarks) {
    std::string data = b("NOXEL____DAT__(comment file)\r\n");
    for (const char* name : {"A________TXT", "B________TXT", "C________TXT", "D________TXT", "$$DIR$$__$$$",
                             "HIDDEN___TXT"}) {
        data += b(std::string(name) + "__remark of " + name) + "\r\n";
    }
    data += largeData(5);   // names of files elsewhere, F00 to F15 among them
    // clang-format off
    const std::vector<e2e::File> files = {{"NOXEL.DAT", data}, {"A.TXT", "a"}, {"B.TXT", "b"}, {"C.TXT", "c"},
                                          {"D.TXT", "d"}, {"$$DIR$$.$$$", "leftover"}, {".hidden.txt", "h"},
                                          {"E.TXT", "no line of its own"}, {"F.TXT", "nor this one"},
                                          {"Z.TXT", "nor the last"}};
    // clang-format on
    auto line = [](const char* name) { return b(std::string(name) + "__remark of " + name) + "\r\n"; };
    const std::string all = line("A________TXT") + line("B________TXT") + line("C________TXT") + line("D________TXT") +
                            b("E________TXT__*\r\n") + b("F________TXT__*\r\n") +
                            b("NOXEL____DAT__(comment file)\r\n") + b("Z________TXT__*\r\n");
    // FIFOs among the names, which their facts turn away.
    auto addFifos = [](const std::string& root) {
        for (const char* name : {"FIFO1", "FIFO2", "FIFO3"}) ASSERT_EQ(mkfifo((root + "/" + name).c_str(), 0644), 0);
    };
    {
        SCOPED_TRACE("the temporary and the hidden file");
        e2e::Tree tree;
        e2e::createFiles(tree.root, files);
        addFifos(tree.root);
        e2e::Result r = e2e::runNoxel(tree.root, {.args = {"-S"}});
        EXPECT_EQ(r.out, all);
        EXPECT_EQ(r.status, 0);
        // E.TXT, F.TXT and Z.TXT alone get a line each.
        r = e2e::runNoxel(tree.root, {.args = {"-SA"}});
        EXPECT_EQ(r.out, all + "3 file(s) added.\r\n");
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(e2e::readFile(tree.path("NOXEL.DAT")) ==
                    data + b("E________TXT__\r\nF________TXT__\r\nZ________TXT__\r\n"));
    }
    if (!inject::available()) GTEST_SKIP() << "strace cannot inject failures here";
    SCOPED_TRACE("and B.TXT gone before its stat");
    e2e::Tree tree;
    e2e::createFiles(tree.root, files);
    addFifos(tree.root);
    inject::Outcome o = inject::runWith(tree.root, {.args = {"-S"}}, {"statx", "ENOENT", 1, "B.TXT"});
    ASSERT_TRUE(o.injected);
    EXPECT_EQ(o.result.out, line("A________TXT") + line("C________TXT") + line("D________TXT") +
                                b("E________TXT__*\r\n") + b("F________TXT__*\r\n") +
                                b("NOXEL____DAT__(comment file)\r\n") + b("Z________TXT__*\r\n"));
    EXPECT_EQ(o.result.status, 0);
}

// A read of the data file that fails while the search reads the entries'
// facts ends the run where the load would have read it, with its error, as
// a read that fails there does; nothing is listed.
TEST(LoadLargeDataFile, AReadThatFailsBesideTheSearchEndsTheRunAtTheLoad) {
    SKIP_UNLESS_INJECTING();
    if (hostUsableCpus() < 2) GTEST_SKIP() << "one CPU: the file is read in one part, by read";
    e2e::Tree tree;
    std::vector<e2e::File> files = {{"NOXEL.DAT", largeData(8)}};
    for (const auto& base : listedNames()) files.push_back({base + ".TXT", ""});
    e2e::createFiles(tree.root, files);
    // The first three reads of the first thread look for the cuts; its
    // fourth reads the first lines of a part.
    inject::Outcome o = inject::runWith(tree.root, {.args = {"-S"}}, {"pread64", "EIO", 4, tree.path("NOXEL.DAT")});
    ASSERT_TRUE(o.injected);
    EXPECT_EQ(o.result.out, "Runtime error 100 at loadRemarks.\r\n");
    EXPECT_EQ(o.result.status, 100);
}

}  // namespace

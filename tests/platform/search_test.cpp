// Directory search: DOS wildcard matching, attributes from host facts, the
// attribute filter, packed times, and whole searches over a temporary tree.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "platform/fixture.h"
#include "platform/host_attributes.h"
#include "platform/host_identity.h"
#include "platform/host_listings.h"
#include "platform/host_masks.h"
#include "platform/host_names.h"
#include "platform/host_search.h"
#include "platform/host_threads.h"
#include "platform/host_time.h"
#include "support/dos_time.h"

namespace {

using dos_time::dosDate;
using dos_time::dosTime;
using dos_time::packed;

TEST(Wildcards, MasksAgainstNames) {
    // clang-format off
    struct Case { const char* mask; const char* name; bool matches; };
    const Case cases[] = {
        {"*.*", "README.TXT", true}, {"*.*", "MAKEFILE", true}, {"*.*", ".", true}, {"*.*", "..", true},
        {"*.TXT", "README.TXT", true}, {"*.TXT", "README.DOC", false}, {"*.TXT", "TXT", false},
        {"READ*.*", "README.TXT", true}, {"READ*.*", "READ", true}, {"READ*.*", "REA.TXT", false},
        {"R*ME.TXT", "RXXXXXXX.TXT", true},       // after '*' the rest of the field is '?'
        {"?.C", "A.C", true}, {"?.C", "AB.C", false},
        {"???.*", "A", true},                     // '?' matches the blank padding
        {"A?C.?", "AC", false}, {"A??.?", "A", true},
        {"*", "MAKEFILE", true}, {"*", "README.TXT", false},   // no dot: only names without extension
        {"README", "README", true}, {"README", "README.TXT", false},
        {"*.", "README", true}, {"*.", "README.TXT", false},
        {".", ".", true}, {".", "..", false}, {".", "README", false},
        {"..", "..", true}, {"..", ".", false},
        {"*.*", "\x93\xfa\x96\x7b.TXT", true}, {"\x93\xfa*.*", "\x93\xfa\x96\x7b.TXT", true},
        {"\x93\xfb*.*", "\x93\xfa\x96\x7b.TXT", false},
        {"ABCDEFGHIJ.TXT", "ABCDEFGH.TXT", true},  // a part longer than its field is cut
        {"ABCDEFGH.TXTX", "ABCDEFGH.TXT", true},
        {"ABCDEFGX.TXT", "ABCDEFGH.TXT", false},
        {"readme.txt", "README.TXT", true},        // the mask is upper-cased
        {"????????.???", "$$DIR$$.$$$", true},
    };
    // clang-format on
    for (const auto& c : cases) {
        EXPECT_EQ(hostDosNameMatches(c.mask, c.name), c.matches) << c.mask << " vs " << c.name;
    }
}

TEST(Wildcards, Layout) {
    // Exactly eight and three columns with no terminating zero, so each check builds its string
    // with an explicit length of 11.
    char cols[11];
    hostLayoutName("AB*.?X*", true, cols);
    EXPECT_EQ(std::string(cols, 11), "AB???????X?");
    hostLayoutName("A.B", false, cols);
    EXPECT_EQ(std::string(cols, 11), "A       B  ");
    // The two dots are name characters here. Splitting at the first dot would leave the name field
    // blank and make the parent entry impossible to match.
    hostLayoutName("..", true, cols);
    EXPECT_EQ(std::string(cols, 11), "..         ");
}

TEST(Attributes, FromHostFacts) {
    struct stat st{};
    // One stat buffer serves all the calls: the lambda overwrites its mode and hands out the same
    // address, so a result must be used before the next call.
    auto with = [&](mode_t mode) { st.st_mode = mode; return &st; };
    // The expected values are sums of bits: a regular file gives 0x20, a directory 0x10, a missing
    // write permission adds 0x01, a leading dot adds 0x02. A hidden directory is thus 0x10 + 0x02
    // = 0x12. Pipes, devices and sockets give 0x04 alone, whatever their mode.
    EXPECT_EQ(hostAttributesOf("file", with(S_IFREG | 0644)), 0x20);
    EXPECT_EQ(hostAttributesOf("file", with(S_IFREG | 0444)), 0x21);
    EXPECT_EQ(hostAttributesOf(".hidden", with(S_IFREG | 0644)), 0x22);
    EXPECT_EQ(hostAttributesOf("dir", with(S_IFDIR | 0755)), 0x10);
    EXPECT_EQ(hostAttributesOf("dir", with(S_IFDIR | 0555)), 0x11);
    EXPECT_EQ(hostAttributesOf(".git", with(S_IFDIR | 0755)), 0x12);
    EXPECT_EQ(hostAttributesOf("fifo", with(S_IFIFO | 0644)), 0x04);
    EXPECT_EQ(hostAttributesOf("dev", with(S_IFCHR | 0666)), 0x04);
    EXPECT_EQ(hostAttributesOf("sock", with(S_IFSOCK | 0755)), 0x04);
    // A null stat pointer stands for an entry whose target cannot be reached, and it must be
    // accepted without being read.
    EXPECT_EQ(hostAttributesOf("dangling", nullptr), 0x04);
    // The parent entry begins with a dot and still must not count as hidden, or an ordinary
    // listing would lose it.
    EXPECT_EQ(hostAttributesOf("..", with(S_IFDIR | 0755)), 0x10);
}

TEST(Attributes, Filter) {
    // clang-format off
    struct Case { std::uint8_t attr, mask; bool selected; };
    // The rows agree with one rule: the bits 0x02, 0x04 and 0x10 of an entry must all be present
    // in the mask, while 0x20 asks for nothing. So 0x12 under mask 0x10 is refused for its
    // leftover 0x02, and 0x20 passes even under mask 0x00.
    const Case cases[] = {
        {0x20, 0x31, true}, {0x21, 0x31, true}, {0x10, 0x31, true}, {0x20, 0x00, true},
        {0x10, 0x00, false}, {0x22, 0x31, false}, {0x04, 0x31, false}, {0x12, 0x31, false},
        {0x22, 0x02, true}, {0x04, 0x04, true}, {0x16, 0x16, true}, {0x12, 0x10, false},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(hostAttributeSelected(c.attr, c.mask), c.selected) << int(c.attr) << "/" << int(c.mask);
}

TEST(PackedTime, FieldsAndLimits) {
    // The packed time is in local time, so the zone is fixed first; otherwise the expected hours
    // would depend on the machine. tzset makes the C library take up the changed variable.
    setenv("TZ", "UTC", 1);
    tzset();
    std::tm tm{};
    // clang-format off
    tm.tm_year = 93; tm.tm_mon = 6; tm.tm_mday = 9; tm.tm_hour = 14; tm.tm_min = 5; tm.tm_sec = 7;
    // clang-format on
    std::uint32_t t = hostPackDosTime(timegm(&tm));
    EXPECT_EQ(t >> 25, 13u);
    EXPECT_EQ((t >> 21) & 15, 7u);
    EXPECT_EQ((t >> 16) & 31, 9u);
    EXPECT_EQ((t >> 11) & 31, 14u);
    EXPECT_EQ((t >> 5) & 63, 5u);
    // Seconds are kept in units of two, as five bits cannot hold 59: 7 / 2 gives 3, and the odd
    // second is lost.
    EXPECT_EQ(t & 31, 3u);
    // The lower limit has year 0, month 1 and day 1: (1 << 21) + (1 << 16) = 0x00210000. Earlier
    // times are raised to it, since a negative year would spill into the other fields.
    EXPECT_EQ(hostPackDosTime(0), 0x00210000u);                 // 1970: 1 January 1980 00:00:00
    // clang-format off
    tm = {}; tm.tm_year = 79; tm.tm_mon = 11; tm.tm_mday = 31; tm.tm_hour = 23;
    EXPECT_EQ(hostPackDosTime(timegm(&tm)), 0x00210000u);
    tm = {}; tm.tm_year = 80; tm.tm_mon = 0; tm.tm_mday = 1;
    EXPECT_EQ(hostPackDosTime(timegm(&tm)), 0x00210000u);
    tm = {}; tm.tm_year = 208; tm.tm_mon = 0; tm.tm_mday = 1;   // 2108
    // clang-format on
    EXPECT_EQ(hostPackDosTime(timegm(&tm)), 0xFF9FBF7Du);       // 2107-12-31 23:59:58
    // Beyond what the calendar of the host can even name.
    EXPECT_EQ(hostPackDosTime(std::numeric_limits<std::time_t>::max()), 0xFF9FBF7Du);
    // The year of such a value does not fit the int of a std::tm, so no calendar date exists to
    // compare; the result still has to fall on the limit of the right side.
    EXPECT_EQ(hostPackDosTime(std::numeric_limits<std::time_t>::min()), 0x00210000u);
    // POSIX writes the offset with its sign reversed: "JST-9" lies nine hours east of UTC. 20:00
    // UTC is therefore 05:00 on the next day, which gives the 5 expected below.
    setenv("TZ", "JST-9", 1);                               // local time, not UTC
    tzset();
    // clang-format off
    tm = {}; tm.tm_year = 100; tm.tm_mon = 0; tm.tm_mday = 1; tm.tm_hour = 20;
    // clang-format on
    EXPECT_EQ((hostPackDosTime(timegm(&tm)) >> 11) & 31, 5u);
    // The environment belongs to the whole process, so the zone is set back for the tests that run
    // after this one.
    setenv("TZ", "UTC", 1);
    tzset();
}

// Unix times (as level-2 LZH headers carry them) packed in local time.
TEST(PackedTime, UnixTimesInLocalTime) {
    setenv("TZ", "UTC", 1);
    tzset();
    struct Case {
        std::int64_t seconds;
        std::uint32_t packedTime;
    };
    const Case cases[] = {
        {315532800, packed(dosDate(1980, 1, 1), 0)},
        {1700000000, packed(dosDate(2023, 11, 14), dosTime(22, 13, 20))},
        {951782400, packed(dosDate(2000, 2, 29), 0)},
        {951868799, packed(dosDate(2000, 2, 29), dosTime(23, 59, 58))},
        {4294967295, packed(dosDate(2106, 2, 7), dosTime(6, 28, 14))},
        {0, packed(dosDate(1980, 1, 1), 0)},            // before 1980: the first DOS moment
        {-86400, packed(dosDate(1980, 1, 1), 0)},
        {4354819200, packed(dosDate(2107, 12, 31), dosTime(23, 59, 58))},  // 2108-01-01: the last
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(dosPackedLocalTime(c.seconds), c.packedTime);
    }
    setenv("TZ", "JST-9", 1);
    tzset();
    EXPECT_EQ(dosPackedLocalTime(1700000000), packed(dosDate(2023, 11, 15), dosTime(7, 13, 20)));
    setenv("TZ", "UTC", 1);
    tzset();
}

struct Search : PlatformTree {
    // Runs a search to its end. The result is copied into the list before dosFindNext fills the
    // same object again. The status handed back is that of dosFindFirst alone, so a search that
    // found something reports 0 and not the code that ended it.
    std::vector<DosSearchResult> all(const std::string& pattern, std::uint8_t mask, int* status = nullptr) {
        std::vector<DosSearchResult> found;
        DosSearchResult r;
        int s = dosFindFirst(pattern, mask, r);
        if (status) *status = s;
        while (s == 0) {
            found.push_back(r);
            s = dosFindNext(r);
        }
        return found;
    }
    std::string names(const std::string& pattern, std::uint8_t mask = 0x31) {
        std::string out;
        // Every name is followed by a blank, the last one too. That is why the expected strings
        // end in a blank and an empty search gives an empty string.
        for (const auto& r : all(pattern, mask)) out += std::string(view(r.name)) + " ";
        return out;
    }
};

TEST_F(Search, OrderFilterAndDots) {
    file("zeta.txt", "12345");
    file("Alpha.TXT");
    file(".hidden");
    file("sub/inner.c", "x");
    file("日本.txt");
    dir("sub/deeper");
    mkfifo(tree.path("pipe").c_str(), 0644);
    ASSERT_EQ(symlink("nowhere", tree.path("dangling").c_str()), 0);
    ASSERT_EQ(symlink("zeta.txt", tree.path("linked").c_str()), 0);
    // Root of the drive: no . and .., byte order of DOS names.
    EXPECT_EQ(names("C:\\*.*"), "ALPHA.TXT LINKED SUB ZETA.TXT \x93\xfa\x96\x7b.TXT ");
    EXPECT_EQ(names("*.*", 0x37), "ALPHA.TXT DANGLING HID~AAWE LINKED PIPE SUB ZETA.TXT \x93\xfa\x96\x7b.TXT ");
    EXPECT_EQ(names("*.*", 0x33), "ALPHA.TXT HID~AAWE LINKED SUB ZETA.TXT \x93\xfa\x96\x7b.TXT ");
    EXPECT_EQ(names("*.*", 0x35), "ALPHA.TXT DANGLING LINKED PIPE SUB ZETA.TXT \x93\xfa\x96\x7b.TXT ");
    EXPECT_EQ(names("*.*", 0x00), "ALPHA.TXT LINKED ZETA.TXT \x93\xfa\x96\x7b.TXT ");
    EXPECT_EQ(names("\\SUB\\*.*"), ". .. DEEPER INNER.C ");
    EXPECT_EQ(names("C:/sub/*.C"), "INNER.C ");
    EXPECT_EQ(names("SUB\\."), ". ");
    EXPECT_EQ(names("SUB\\..", 0x10), ".. ");
    EXPECT_EQ(names("SUB\\*.*", 0x00), "INNER.C ");       // directories need their bit
    auto found = all("*.TXT", 0x31);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(std::string(view(found[1].name)), "ZETA.TXT");
    EXPECT_EQ(found[1].attr, 0x20);
    EXPECT_EQ(found[1].size, 5u);
    auto linked = all("LINKED", 0x31);
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_EQ(linked[0].attr, 0x20);                       // a link is what it points to
    EXPECT_EQ(linked[0].size, 5u);
    auto sub = all("SUB", 0x31);
    ASSERT_EQ(sub.size(), 1u);
    EXPECT_EQ(sub[0].attr, 0x10);
    EXPECT_EQ(sub[0].size, 0u);
}

TEST_F(Search, StatusesAndTimes) {
    file("a.txt");
    e2e::setTime(tree.path("a.txt"), 1993, 7, 9, 14, 5, 8);
    file("old.txt");
    e2e::setTime(tree.path("old.txt"), 1975, 1, 2, 3, 4);
    int status = -1;
    auto found = all("A.TXT", 0x31, &status);
    ASSERT_EQ(found.size(), 1u);
    // 1993 is stored as 13 and second 8 as 4, the remaining fields as they are.
    EXPECT_EQ(found[0].time, (13u << 25) | (7u << 21) | (9u << 16) | (14u << 11) | (5u << 5) | 4u);
    EXPECT_EQ(all("OLD.TXT", 0x31)[0].time, 0x00210000u);
    all("NONE.*", 0x31, &status);
    // The two failures are kept apart: a directory that exists but holds no match gives dosNoFile,
    // while a directory or drive that cannot be reached gives dosErrPathNotFound.
    EXPECT_EQ(status, dosNoFile);
    all("NODIR\\*.*", 0x31, &status);
    EXPECT_EQ(status, dosErrPathNotFound);
    all("A.TXT\\*.*", 0x31, &status);                      // a file is no directory
    EXPECT_EQ(status, dosErrPathNotFound);
    all("Q:\\*.*", 0x31, &status);                         // no drive Q
    EXPECT_EQ(status, dosErrPathNotFound);
    DosSearchResult r;
    ASSERT_EQ(dosFindFirst("A.TXT", 0x31, r), 0);
    EXPECT_EQ(dosFindNext(r), dosNoMoreFiles);
    // Asking again after the end must give the same answer, not restart the search or read past
    // its results.
    EXPECT_EQ(dosFindNext(r), dosNoMoreFiles);
}

TEST_F(Search, VolumeLabel) {
    file("a.txt");
    // All three drives name the same host directory, with a label after '|' where there is one.
    // Differences between their searches can thus come only from the drive map.
    useDrives("C=" + tree.root + "|My Big Label;D=" + tree.root + "/;E=" + tree.root + "|short", "");
    int status = -1;
    auto label = all("C:\\*.*", 0x08, &status);
    ASSERT_EQ(label.size(), 1u);
    // The label is upper-cased and cut to eleven bytes, "MY BIG LABE", then shown like a file name
    // with a dot after the eighth: "MY BIG L" and "ABE".
    EXPECT_EQ(std::string(view(label[0].name)), "MY BIG L.ABE");
    EXPECT_EQ(label[0].attr, 0x08);
    EXPECT_EQ(std::string(view(all("E:\\*.*", 0x08)[0].name)), "SHORT");
    all("D:\\*.*", 0x08, &status);
    EXPECT_EQ(status, dosNoMoreFiles);                     // no label
    all("F:\\*.*", 0x08, &status);
    EXPECT_EQ(status, dosErrPathNotFound);
    EXPECT_EQ(names("C:\\*.*"), "A.TXT ");                 // the label is not an entry
}

TEST_F(Search, SizeOfFourGibibytesAndMoreIsNotWrapped) {
    std::string path = tree.path("big.dat");
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // A size kept in 32 bits would come out as 17. The one is widened to off_t before the shift,
    // because shifting a plain int by 32 is undefined.
    const off_t size = (off_t(1) << 32) + 17;
    ASSERT_EQ(ftruncate(fd, size), 0);   // sparse: no disk space taken
    close(fd);
    auto found = all("BIG.DAT", 0x31);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].size, std::uint64_t(size));
}

TEST_F(Search, AliasesAreFoundAndOpenable) {
    file("Long File Name.text", "inside\r\n");
    auto found = all("*.*", 0x31);
    ASSERT_EQ(found.size(), 1u);
    // The alias takes the first three letters of the name, a tilde and four more characters, with
    // the extension cut to three. Opening the file by it below shows that it leads back to the
    // long host name.
    EXPECT_EQ(std::string(view(found[0].name)), "LON~VB7T.TEX");
    DosFile* f = new DosFile;
    ASSERT_EQ(dosOpenText(*f, "LON~VB7T.TEX"), 0);
    DosTextLine line;
    EXPECT_TRUE(dosReadTextLine(*f, line));
    EXPECT_EQ(line.bytes, "inside");
    dosCloseFile(*f);
    delete f;
}

// Every fact of two result lists, slot by slot.
void expectSameResults(const std::vector<DosSearchResult>& a, const std::vector<DosSearchResult>& b,
                       const std::string& what) {
    // A fatal check ends only this helper, not the test that called it. It has to come first, as
    // the loop indexes both lists by the length of the first.
    ASSERT_EQ(a.size(), b.size()) << what;
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(what + ", slot " + std::to_string(i) + " " + a[i].host.hostName);
        EXPECT_EQ(view(a[i].name), view(b[i].name));
        EXPECT_EQ(a[i].attr, b[i].attr);
        EXPECT_EQ(a[i].size, b[i].size);
        EXPECT_EQ(a[i].time, b[i].time);
        EXPECT_EQ(a[i].host.directory, b[i].host.directory);
        EXPECT_EQ(a[i].host.file, b[i].host.file);
        EXPECT_EQ(a[i].host.hostName, b[i].host.hostName);
    }
}

// The name of plain file i of a case's directory.
std::string plainName(int i) {
    char n[16];
    // The zero padding makes byte order the same as number order up to 9999: f0002.txt comes
    // before f0010.txt.
    std::snprintf(n, sizeof n, "f%04d.txt", i);
    return n;
}

// A directory's entries stated on several threads give what one thread
// gives, slot by slot, whatever the entries are and whatever became of them
// after the directory was read.
TEST_F(Search, StatsOnThreadsAreTheOneThreadStats) {
    using Change = void (*)(const std::string& dir);
    struct Case {
        const char* name;
        int files;           // plain files, sizes and times varied
        Change extra;        // odd entries beside them
        Change meanwhile;    // done after the listing was read
        int absent;          // entries gone by the time they are stated
    };
    // clang-format off
    const Case cases[] = {
        {"plain files", 700, [](const std::string&) {}, [](const std::string&) {}, 0},
        {"links, directories, hidden and odd names", 300,
         [](const std::string& d) {
             for (int i = 0; i < 40; ++i) {
                 std::string n = std::to_string(i);
                 ASSERT_EQ(symlink(plainName(i).c_str(), (d + "/link" + n).c_str()), 0);
                 ASSERT_EQ(symlink(("nowhere" + n).c_str(), (d + "/dangling" + n).c_str()), 0);
                 mkdir((d + "/dir" + n).c_str(), i % 2 ? 0755 : 0555);
                 ASSERT_EQ(symlink(("dir" + n).c_str(), (d + "/dirlink" + n).c_str()), 0);
                 e2e::writeFile(d + "/.hidden" + n, "h");
                 e2e::writeFile(d + "/Long Name " + n + ".text", n);
                 e2e::writeFile(d + "/日本" + n + ".txt", n + n);
                 mkfifo((d + "/pipe" + n).c_str(), 0644);
                 chmod((d + "/" + plainName(i + 100)).c_str(), 0444);
             }
         },
         [](const std::string&) {}, 0},
        {"entries removed, replaced and made anew after the listing", 600, [](const std::string&) {},
         [](const std::string& d) {
             for (int i = 0; i < 600; i += 7) {
                 std::string path = d + "/" + plainName(i);
                 unlink(path.c_str());
                 if (i % 3 == 0) e2e::writeFile(path, "anew");     // another file by the same name
                 if (i % 3 == 1) mkdir(path.c_str(), 0755);         // a directory now
             }
         },
         28},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dirPath = tree.path("case" + std::to_string(&c - cases));
        dir("case" + std::to_string(&c - cases));
        for (int i = 0; i < c.files; ++i) {
            std::string path = dirPath + "/" + plainName(i);
            e2e::writeFile(path, std::string(i % 50, 'x'));
            e2e::setTime(path, 1975 + i % 50, 1 + i % 12, 1 + i % 28, i % 24, i % 60, i % 60);
        }
        c.extra(dirPath);
        DosFileId dirId;
        int dirFd = hostSearchedDirectory(dirPath, dirId);
        ASSERT_GE(dirFd, 0);
        const std::vector<HostEntry>* listing = hostListDirectory(dirPath);
        ASSERT_NE(listing, nullptr);
        std::vector<HostEntry> entries = *listing;      // a copy: the listing is read anew later
        std::vector<HostNamed> chosen;
        for (const HostEntry& e : entries) chosen.push_back({e.hostName, e.dosName, e.alias});
        c.meanwhile(dirPath);
        hostStopCrew();
        std::vector<DosSearchResult> one;
        hostResultsFor(chosen, dirFd, dirId, 1, one);
        for (unsigned threads : {2u, 4u, 7u}) {
            hostStopCrew();
            std::vector<DosSearchResult> some(3);         // appended after what is there
            hostResultsFor(chosen, dirFd, dirId, threads, some);
            EXPECT_EQ(hostCrewSize(), threads - 1);       // started by the search, kept for the run
            ASSERT_EQ(some.size(), 3 + one.size());
            some.erase(some.begin(), some.begin() + 3);
            expectSameResults(one, some, std::to_string(threads) + " threads");
            // A crew started before the search (as a search of a large
            // directory starts it) does the same work, whatever it asks.
            hostStopCrew();
            hostStartCrew(threads);
            EXPECT_EQ(hostCrewSize(), threads - 1);
            std::vector<DosSearchResult> early;
            hostResultsFor(chosen, dirFd, dirId, 1, early);
            EXPECT_EQ(hostCrewSize(), threads - 1);
            expectSameResults(one, early, std::to_string(threads) + " threads started before");
        }
        hostStopCrew();
        // And the one-thread facts are the entries' own; an entry gone since
        // the directory was read is left out.
        int absent = 0;
        std::size_t next = 0;
        for (const HostEntry& e : entries) {
            SCOPED_TRACE(e.hostName);
            std::string path = dirPath + "/" + e.hostName;
            struct stat own, followed;
            if (lstat(path.c_str(), &own) != 0) {
                ++absent;
                continue;
            }
            ASSERT_LT(next, one.size());
            const DosSearchResult& r = one[next++];
            EXPECT_EQ(r.host.hostName, e.hostName);
            EXPECT_EQ(view(r.name), e.dosName);
            EXPECT_EQ(r.host.directory, dirId);
            bool reached = stat(path.c_str(), &followed) == 0;
            EXPECT_EQ(r.host.file.inode, own.st_ino);
            EXPECT_EQ(r.attr, hostAttributesOf(r.host.hostName, reached ? &followed : nullptr));
            EXPECT_EQ(r.size, reached && S_ISREG(followed.st_mode) ? std::uint64_t(followed.st_size) : 0u);
            EXPECT_EQ(r.time, hostPackDosTime(reached ? followed.st_mtime : own.st_mtime));
        }
        EXPECT_EQ(next, one.size());
        EXPECT_EQ(absent, c.absent);
    }
}

// A search large enough for threads finds what one thread finds, through the
// attribute filter and in the same order.
TEST_F(Search, LargeSearchAsOnOneThread) {
    for (int i = 0; i < 1500; ++i) {
        file(plainName(1499 - i), std::string(i % 7, 'y'));
        if (i % 10 == 0) {
            ASSERT_EQ(symlink("nowhere", tree.path(std::string("dangling") + std::to_string(i)).c_str()), 0);
        }
        if (i % 10 == 1) dir(std::string("d") + std::to_string(i));
        if (i % 10 == 2) file(std::string(".h") + std::to_string(i));
    }
    const std::uint8_t masks[] = {0x31, 0x37, 0x00, 0x10};
    for (std::uint8_t mask : masks) {
        SCOPED_TRACE(int(mask));
        hostStopCrew();
        std::vector<DosSearchResult> found = all("*.*", mask);
        // The crew the search started stays for the run; the one-thread
        // facts below are read without it.
        EXPECT_GE(hostCrewSize() + 1, hostSearchThreads(1500));
        hostStopCrew();
        const std::vector<HostEntry>* listing = hostListDirectory(tree.root);
        ASSERT_NE(listing, nullptr);
        std::vector<HostNamed> chosen;
        for (const HostEntry& e : *listing) chosen.push_back({e.hostName, e.dosName, e.alias});
        std::stable_sort(chosen.begin(), chosen.end(),
                         [](const HostNamed& a, const HostNamed& b) { return a.dosName < b.dosName; });
        DosFileId dirId;
        int dirFd = hostSearchedDirectory(tree.root, dirId);
        std::vector<DosSearchResult> one, expected;
        hostResultsFor(chosen, dirFd, dirId, 1, one);
        for (DosSearchResult& r : one) {
            if (hostAttributeSelected(r.attr, mask)) expected.push_back(r);
        }
        EXPECT_GE(expected.size(), 1500u);
        expectSameResults(expected, found, "search");
    }
}

// A search selects exactly the entries whose DOS names match its mask, the
// ones it rejects by their first byte among them.
TEST_F(Search, SelectsWhatTheMaskMatches) {
    for (const char* name : {"abc.txt", "Abd.c", "b.txt", "bab.txt", "日本.txt", "x", ".hidden", "long file name.text",
                             "a", "ab.", "zzz.zz"}) {
        file(std::string("sub/") + name);
    }
    const char* masks[] = {"A*.*", "a?c.*", "?BC.*", "?B?.*", "*.*", ".", "..", "\x93\xfa*.*", "L*.*", "Z*.*",
                           "*.TXT", "B.TXT", "A", "*", "?", ".*", "H*.*"};
    const std::vector<HostEntry>* listing = hostListDirectory(tree.path("sub"));
    ASSERT_NE(listing, nullptr);
    std::vector<std::string> dosNames = {".", ".."};
    for (const HostEntry& e : *listing) dosNames.push_back(e.dosName);
    // The sort starts after the first two names, because a search puts "." and ".." ahead of the
    // rest whatever their bytes.
    std::sort(dosNames.begin() + 2, dosNames.end());
    for (const char* mask : masks) {
        std::string expected;
        for (const std::string& n : dosNames) {
            // The matcher itself supplies the expected names, so this checks that the search
            // agrees with it, not that the matcher is right; the wildcard tests do that. Mask 0x37
            // keeps the attribute filter from removing anything.
            if (hostDosNameMatches(mask, n)) expected += n + " ";
        }
        EXPECT_EQ(names(std::string("SUB\\") + mask, 0x37), expected) << mask;
    }
    EXPECT_EQ(names("SUB\\A*.*", 0x37), "A ABC.TXT ABD.C AB~P6BS ");   // the table above is not empty
}

// The crew starts as many helpers as asked (at most 15), grows when more are
// asked later, never shrinks but when stopped, and stops whole.
TEST(SearchThreads, CrewGrowsWhenAskedAndEndsWhenStopped) {
    for (unsigned threads : {1u, 2u, 4u, 16u, 40u}) {
        SCOPED_TRACE(threads);
        hostStopCrew();
        hostStartCrew(threads);
        EXPECT_EQ(hostCrewSize(), std::min(threads - 1, 15u));
        hostStartCrew(threads - 1);
        EXPECT_EQ(hostCrewSize(), std::min(threads - 1, 15u));
        hostStartCrew(threads + 3);
        EXPECT_EQ(hostCrewSize(), std::min(threads + 2, 15u));
        hostStopCrew();
        EXPECT_EQ(hostCrewSize(), 0u);
        // Released, the helpers end on their own; a later start joins them
        // and starts anew.
        hostStartCrew(threads);
        hostReleaseCrew();
        EXPECT_EQ(hostCrewSize(), 0u);
        hostStartCrew(threads);
        EXPECT_EQ(hostCrewSize(), std::min(threads - 1, 15u));
        hostReleaseCrew();
    }
    hostStopCrew();   // none: nothing to do
    EXPECT_EQ(hostCrewSize(), 0u);
}

// A piece of work is done whole, each item once, whether helpers take part
// or not, and so is a piece handed out from inside another.
TEST(SearchThreads, CrewWorkIsDoneWholeOnceEachItem) {
    struct Items {
        std::atomic<int> next{0};
        std::vector<std::atomic<int>> done = std::vector<std::atomic<int>>(5000);
        Items* inner = nullptr;     // handed out by the thread that handed this one out, from inside it
        pthread_t caller = pthread_self();
    };
    auto take = [](void* context) {
        auto& items = *static_cast<Items*>(context);
        for (int i; (i = items.next.fetch_add(1)) < int(items.done.size());) {
            items.done[std::size_t(i)].fetch_add(1);
            if (i == 100 && items.inner != nullptr && pthread_equal(pthread_self(), items.caller)) {
                hostCrewRun(+[](void* c) {
                    auto& in = *static_cast<Items*>(c);
                    for (int k; (k = in.next.fetch_add(1)) < int(in.done.size());) in.done[std::size_t(k)].fetch_add(1);
                }, items.inner);
            }
        }
    };
    for (unsigned threads : {1u, 2u, 4u, 0u}) {   // 0: a crew started, then released
        SCOPED_TRACE(threads);
        hostStopCrew();
        hostStartCrew(threads == 0 ? 4 : threads);
        if (threads == 0) hostReleaseCrew();
        for (int round = 0; round < 20; ++round) {
            Items outer, inner;
            outer.inner = &inner;
            // The item that hands out the inner piece may fall to a helper:
            // the inner piece is then handed out from here, after the outer.
            hostCrewRun(take, &outer);
            if (inner.next.load() == 0) hostCrewRun(take, &inner);
            for (const auto* items : {&outer, &inner}) {
                for (std::size_t i = 0; i < items->done.size(); ++i) ASSERT_EQ(items->done[i].load(), 1) << i;
            }
        }
    }
    hostStopCrew();
}

TEST(SearchThreads, OnlyForLargeSearchesAndSeveralCpus) {
    unsigned cpus = static_cast<unsigned>(hostUsableCpus());
    // clang-format off
    struct Case { std::size_t count; unsigned most; };
    // clang-format on
    const Case cases[] = {{0, 1}, {1, 1}, {300, 1}, {511, 1}, {600, 2}, {2048, 4}, {100000, 4}};
    for (const auto& c : cases) {
        unsigned expected = cpus <= 1 ? 1 : std::min(c.most, cpus);
        EXPECT_EQ(hostSearchThreads(c.count), expected) << c.count;
    }
    // A run held to one CPU (taskset, a container's CPU set) stats on one
    // thread, however many CPUs the machine has.
    cpu_set_t saved, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        // The first CPU already allowed is taken, not simply CPU 0: that one may lie outside the
        // set the process was given, and the call would then fail.
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // The count was already asked for at the top of this test, so a value remembered from then
    // would fail here on a machine with several CPUs.
    EXPECT_EQ(hostUsableCpus(), 1);
    EXPECT_EQ(hostSearchThreads(100000), 1u);
    // The affinity outlives the test and is inherited by threads started later, so the saved set
    // is put back.
    sched_setaffinity(0, sizeof saved, &saved);
}

}  // namespace

namespace {

TEST(HostNames, LongNameMatching) {
    // clang-format off
    struct Case { const char* mask; const char* name; bool matches; };
    // Long names are compared as whole strings, without columns or padding, so "*?" fails on an
    // empty name. In "*A*B" the B must be the last character: XAYAB fits, XAYABC has a C left
    // over.
    const Case cases[] = {
        {"MEETING*", "MEETING NOTES.TXT", true},
        {"MEETING NOTES.TXT", "MEETING NOTES.TXT", true},
        {"MEETING", "MEETING NOTES.TXT", false},        // no completion to MEETING.*
        {"*.XLSX", "QUARTERLY REPORT 2024.XLSX", true},
        {"*.XLS", "QUARTERLY REPORT 2024.XLSX", false},  // no cut to three bytes
        {"Q*20?4*", "QUARTERLY REPORT 2024.XLSX", true},
        {"*.*", "README", false},                        // a dot is a character like any
        {"*A*B", "XAYAB", true},                         // a later '*' position
        {"*A*B", "XAYABC", false},
        {"*", "", true}, {"", "", true}, {"", "A", false}, {"*?", "", false},
        {"A?C", "A\x93\xfa" "C", true},                  // a double-byte character is one
        {"A??C", "A\x93\xfa" "C", false},
        {"\x93\xfa*", "\x93\xfa\x96\x7b\x8c\xea.TXT", true},
        {"?.TXT", "\x95\x5c.TXT", true},                 // trail byte 0x5C: one character, no separator
        {"\x95*", "\x95\x5c.TXT", false},                // a lead byte takes the byte after it, even a star
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(hostLongNameMatches(c.mask, c.name), c.matches) << c.mask << " " << c.name;
}

TEST(HostNames, HostNameAgainstTheTypedMask) {
    // clang-format off
    struct Case { const char* mask; const char* host; bool matches; };
    // The host name is upper-cased and tried both as Shift_JIS and as its own bytes, so a mask
    // typed in either form finds it. The mask is not upper-cased here; a caller has to do that
    // first, or "d*" misses data.json. The dot entries match no mask, not even their own name.
    const Case cases[] = {
        {"DATA.JSON", "data.json", true},
        {"MEETING*", "Meeting Notes.txt", true},
        {"\x93\xfa\x96\x7b\x8c\xea\x83\x81\x83\x82.TXT", "日本語メモ.txt", true},   // typed on a UTF-8 locale
        {"日本語メモ.TXT", "日本語メモ.txt", true},                            // typed in the C locale: bytes
        {"MEMO_.TXT", "memo€.txt", true},        // no Shift_JIS form: '_' on both sides
        {"*", ".", false}, {"*", "..", false}, {"..", "..", false},
        {"", "data.json", false},
        // The first character decides quickly; every form is still tried.
        {"D*", "data.json", true}, {"D*", "Data.json", true}, {"E*", "data.json", false},
        {"d*", "data.json", false},              // the mask as typed, the name upper-cased
        {"_*", "€uro", true}, {"E*", "€uro", false}, {"?*", "€uro", true},
        {"\x93\xfa*", "日本.txt", true}, {"N*", "日本.txt", false},
        {"*", "", true}, {"D*", "", false},
    };
    // clang-format on
    for (const auto& c : cases) EXPECT_EQ(hostNameMatches(c.mask, c.host), c.matches) << c.mask << " " << c.host;
}

}  // namespace

// Archives made by real archivers (tests/scan/fixtures, remade by
// make-fixtures.sh): the members that noxel -X lists must be the members that
// the independent readers nomarch (ARC) and lhasa (LZH) report, with the same
// names, sizes, dates and times. Hand-made damage to them ends or stops the
// walk as for any archive.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "scan/archive_bytes.h"
#include "support/e2e.h"

namespace {

const std::string fixtures = std::string(NOXEL_SOURCE_DIR) + "/tests/scan/fixtures/";

struct Member {
    std::string name;    // NAME.EXT as noxel shows it dotted
    unsigned long long size = 0;
    int year = -1;       // two digits; -1 when the reader did not say
    int month = 0, day = 0;
    int hour = -1, minute = -1;   // -1 when the reader did not say
};

std::ostream& operator<<(std::ostream& os, const Member& m) {
    return os << m.name << " " << m.size << " " << m.year << "-" << m.month << "-" << m.day << " " << m.hour << ":"
              << m.minute;
}

// The full path of a program on PATH, "" when it is not there.
std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string full = dir + "/" + name;
        if (access(full.c_str(), X_OK) == 0) return full;
    }
    return {};
}

std::vector<std::string> outputLines(const std::string& command) {
    std::vector<std::string> lines;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return lines;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p) != nullptr) {
        std::string line(buf);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        lines.push_back(line);
    }
    pclose(p);
    return lines;
}

std::string trimRight(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The members noxel lists for the archive: CSV lines whose name field ends
// in the archive mark, dates as yy-mm-dd hh:mm (country 2, 24-hour clock).
std::vector<Member> noxelMembers(const std::string& archive, const std::string& tz = "UTC") {
    e2e::Tree tree;
    e2e::writeFile(tree.path(archive), e2e::readFile(fixtures + archive));
    e2e::Result r = e2e::runNoxel(tree.root, {.env = {{"NOXEL_COUNTRY", "2,1"}, {"TZ", tz}},
                                              .args = {"-C", "-N", "-X", "-O", archive}});
    EXPECT_EQ(r.status, 0) << r.out;
    std::vector<Member> members;
    std::istringstream in(r.out);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // "NAME····EXT+","size","yy-mm-dd hh:mm","remark"
        if (line.size() < 16 || line[0] != '"' || line[13] != '+') continue;
        Member m;
        std::string padded = line.substr(1, 12);
        m.name = trimRight(padded.substr(0, 8));
        std::string ext = trimRight(padded.substr(9, 3));
        if (!ext.empty()) m.name += "." + ext;
        std::sscanf(line.c_str() + 15, ",\"%llu\",\"%d-%d-%d %d:%d\"", &m.size, &m.year, &m.month, &m.day, &m.hour,
                    &m.minute);
        members.push_back(m);
    }
    return members;
}

// nomarch -lU: "NAME<blanks>\t<size>   yyyy-mm-dd hh:mm".
std::vector<Member> nomarchMembers(const std::string& reader, const std::string& archive,
                                   const std::string& tz = "UTC") {
    std::vector<Member> members;
    for (const auto& line : outputLines("TZ=" + tz + " LC_ALL=C " + reader + " -lU '" + fixtures + archive + "'")) {
        std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        Member m;
        m.name = trimRight(line.substr(0, tab));
        int year = 0;
        if (std::sscanf(line.c_str() + tab + 1, "%llu %d-%d-%d %d:%d", &m.size, &year, &m.month, &m.day, &m.hour,
                        &m.minute) != 6) {
            ADD_FAILURE() << "unexpected nomarch line: " << line;
            continue;
        }
        m.year = year % 100;
        members.push_back(m);
    }
    return members;
}

// lhasa l: "<perms> <size> <ratio> Mon dd hh:mm|yyyy path". Directory
// entries (paths ending in '/') are left out; the path is kept whole.
std::vector<Member> lhasaMembers(const std::string& reader, const std::string& archive,
                                 const std::string& tz = "UTC") {
    static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::vector<Member> members;
    for (const auto& line : outputLines("TZ=" + tz + " LC_ALL=C " + reader + " l '" + fixtures + archive + "'")) {
        // The words of the line and where each ends.
        std::vector<std::string> w;
        std::vector<std::size_t> ends;
        for (std::size_t i = 0; i < line.size();) {
            if (line[i] == ' ') {
                ++i;
                continue;
            }
            std::size_t j = line.find(' ', i);
            if (j == std::string::npos) j = line.size();
            w.push_back(line.substr(i, j - i));
            ends.push_back(j);
            i = j;
        }
        // The ratio is the word that ends in '%' or is all '*'.
        std::size_t r = 0;
        while (r < w.size() && !(w[r].back() == '%' || w[r].find_first_not_of('*') == std::string::npos)) ++r;
        if (r == 0 || r + 4 >= w.size() || w[0] == "Total") continue;
        Member m;
        m.size = std::stoull(w[r - 1]);
        for (int i = 0; i < 12; ++i)
            if (w[r + 1] == months[i]) m.month = i + 1;
        m.day = std::stoi(w[r + 2]);
        const std::string& when = w[r + 3];
        if (when.find(':') != std::string::npos) {
            std::sscanf(when.c_str(), "%d:%d", &m.hour, &m.minute);
        } else {
            m.year = std::stoi(when) % 100;
        }
        m.name = line.substr(ends[r + 3] + 1);   // the path: the rest of the line
        if (!m.name.empty() && m.name.back() == '/') continue;
        members.push_back(m);
    }
    return members;
}

// lhasa shows every byte above 0x7F as '?', lower-cases names that are all
// upper case, and takes a trail byte 0x5C for a separator ('/'). The name
// noxel shows must be the tail of the path after a separator (or all of it).
bool sameName(const std::string& lhasaPath, const std::string& shown) {
    if (lhasaPath.size() < shown.size()) return false;
    std::size_t start = lhasaPath.size() - shown.size();
    if (start > 0 && lhasaPath[start - 1] != '/') return false;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        unsigned char s = static_cast<unsigned char>(shown[i]);
        char p = lhasaPath[start + i];
        if (s >= 0x80) {
            if (p != '?') return false;
        } else if (s == 0x5C) {
            if (p != '/' && p != '\\') return false;
        } else if (std::toupper(static_cast<unsigned char>(p)) != s) {
            return false;
        }
    }
    return true;
}

void compare(const std::vector<Member>& listed, const std::vector<Member>& reported, bool lhasaNames) {
    ASSERT_EQ(listed.size(), reported.size());
    ASSERT_FALSE(listed.empty());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const Member& a = listed[i];
        const Member& b = reported[i];
        SCOPED_TRACE(::testing::Message() << "member " << i + 1 << ": listed " << a << ", reported " << b);
        if (lhasaNames) {
            EXPECT_TRUE(sameName(b.name, a.name));
        } else {
            std::string upper = b.name;
            for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
            EXPECT_EQ(a.name, upper);
        }
        EXPECT_EQ(a.size, b.size);
        EXPECT_EQ(a.month, b.month);
        EXPECT_EQ(a.day, b.day);
        if (b.year >= 0) {
            EXPECT_EQ(a.year, b.year);
        }
        if (b.hour >= 0) {
            EXPECT_EQ(a.hour, b.hour);
            EXPECT_EQ(a.minute, b.minute);
        }
    }
}

TEST(RealArchives, ArcMembersEqualWhatNomarchReports) {
    std::string reader = findProgram("nomarch");
    if (reader.empty()) GTEST_SKIP() << "nomarch is not installed";
    SCOPED_TRACE("MEMBERS.ARC");
    compare(noxelMembers("MEMBERS.ARC"), nomarchMembers(reader, "MEMBERS.ARC"), false);
}

TEST(RealArchives, LzhMembersEqualWhatLhasaReports) {
    std::string reader = findProgram("lhasa");
    if (reader.empty()) GTEST_SKIP() << "lhasa is not installed";
    for (const char* archive : {"LEVEL0.LZH", "LEVEL1.LZH", "LEVEL2.LZH"}) {
        SCOPED_TRACE(archive);
        compare(noxelMembers(archive), lhasaMembers(reader, archive), true);
    }
}

// Level-2 headers hold Unix times, which both the readers and noxel show in
// local time; levels 0 and 1 and ARC hold DOS times, shown as they are. Nine
// hours east of UTC, LOWER.TXT of LEVEL2.LZH moves to the next day.
TEST(RealArchives, MembersEqualWhatTheReadersReportInAnotherTimeZone) {
    const std::string tz = "JST-9";
    std::string arcReader = findProgram("nomarch");
    std::string lzhReader = findProgram("lhasa");
    if (arcReader.empty() || lzhReader.empty()) GTEST_SKIP() << "nomarch or lhasa is not installed";
    {
        SCOPED_TRACE("MEMBERS.ARC");
        compare(noxelMembers("MEMBERS.ARC", tz), nomarchMembers(arcReader, "MEMBERS.ARC", tz), false);
    }
    for (const char* archive : {"LEVEL0.LZH", "LEVEL1.LZH", "LEVEL2.LZH"}) {
        SCOPED_TRACE(archive);
        compare(noxelMembers(archive, tz), lhasaMembers(lzhReader, archive, tz), true);
    }
}

// The full dates and times of every member (lhasa shows either the year
// or the time, never both): the times that make-fixtures.sh gave the files, in
// UTC; for level 2 shown in the local time of the run.
TEST(RealArchives, MemberDatesAndTimesInFull) {
    // CSV lines of entries without remark.
    auto csv = [](const std::vector<std::string>& fields) {
        std::string out;
        for (const auto& f : fields) out += f + ",\"*\"\r\n";
        return out;
    };
    // clang-format off
    const std::vector<std::string> utc = {
        "\"README   TXT+\",\"7\",\"01-02-03 04:05\"",  "\"\x95\x5C\x8E\xA6     TXT+\",\"15\",\"10-10-10 10:10\"",
        "\"NOTES    DOC+\",\"231\",\"37-06-15 12:34\"", "\"MIXED    DOC+\",\"144\",\"05-06-07 08:09\"",
        "\"LOWER    TXT+\",\"3111\",\"37-11-30 23:58\"", "\"TWELVE12 TXT+\",\"8\",\"12-12-12 12:12\"",
        "\"Z           +\",\"1\",\"37-01-02 03:04\"",
    };
    const std::vector<std::string> tokyo = {
        "\"README   TXT+\",\"7\",\"01-02-03 13:05\"",  "\"\x95\x5C\x8E\xA6     TXT+\",\"15\",\"10-10-10 19:10\"",
        "\"NOTES    DOC+\",\"231\",\"37-06-15 21:34\"", "\"MIXED    DOC+\",\"144\",\"05-06-07 17:09\"",
        "\"LOWER    TXT+\",\"3111\",\"37-12-01 08:58\"", "\"TWELVE12 TXT+\",\"8\",\"12-12-12 21:12\"",
        "\"Z           +\",\"1\",\"37-01-02 12:04\"",
    };
    const std::vector<std::string> arcUtc = {
        "\"MIXED    DOC+\",\"144\",\"05-06-07 08:09\"", "\"README   TXT+\",\"7\",\"01-02-03 04:05\"",
        "\"TWELVE12 TXT+\",\"8\",\"12-12-12 12:12\"", "\"LOWER    TXT+\",\"3111\",\"37-11-30 23:58\"",
        "\"Z           +\",\"1\",\"37-01-02 03:04\"",
    };
    // clang-format on
    struct Case {
        std::string archive;
        std::string padded;       // the archive's own name as listed
        std::string tz;
        std::vector<std::string> members;
    };
    // clang-format off
    const Case cases[] = {
        {"MEMBERS.ARC", "MEMBERS  ARC", "UTC", arcUtc}, {"MEMBERS.ARC", "MEMBERS  ARC", "JST-9", arcUtc},
        {"LEVEL0.LZH", "LEVEL0   LZH", "UTC", utc},     {"LEVEL0.LZH", "LEVEL0   LZH", "JST-9", utc},
        {"LEVEL1.LZH", "LEVEL1   LZH", "UTC", utc},     {"LEVEL1.LZH", "LEVEL1   LZH", "JST-9", utc},
        {"LEVEL2.LZH", "LEVEL2   LZH", "UTC", utc},     {"LEVEL2.LZH", "LEVEL2   LZH", "JST-9", tokyo},
    };
    // clang-format on
    for (const auto& c : cases) {
        SCOPED_TRACE(c.archive + " in " + c.tz);
        e2e::Tree tree;
        std::string bytes = e2e::readFile(fixtures + c.archive);
        e2e::writeFile(tree.path(c.archive), bytes);
        e2e::setTime(tree.path(c.archive), 1999, 12, 31, 12, 0);
        e2e::Result r = e2e::runNoxel(tree.root, {.env = {{"NOXEL_COUNTRY", "2,1"}, {"TZ", c.tz}},
                                                  .args = {"-C", "-N", "-X", "-O", c.archive}});
        // The archive's own line: its host time, 12:00 UTC, in local time.
        std::string own = "\"" + c.padded + "\",\"" + std::to_string(bytes.size()) + "\",\"99-12-31 " +
                          (c.tz == "UTC" ? "12" : "21") + ":00\"";
        EXPECT_EQ(r.out, csv({own}) + csv(c.members));
        EXPECT_EQ(r.status, 0);
    }
}

// What the fixtures hold, independent of any reader: the Japanese name keeps
// its trail byte 0x5C, the directory path is stripped, the directory entries
// are no members, lower-case names are upper-cased, a name of 12 bytes is
// whole, the last member (shorter than the header before it) is listed; the
// three header levels give the same members.
TEST(RealArchives, LzhFixturesListTheSameMembersAtEveryLevel) {
    e2e::Tree tree;
    for (const char* archive : {"LEVEL0.LZH", "LEVEL1.LZH", "LEVEL2.LZH"}) {
        e2e::writeFile(tree.path(archive), e2e::readFile(fixtures + archive));
    }
    for (const char* archive : {"LEVEL0.LZH", "LEVEL1.LZH", "LEVEL2.LZH"}) {
        SCOPED_TRACE(archive);
        e2e::Result r = e2e::runNoxel(tree.root, {.args = {"-C", "-N", "-X", "-S", archive}});
        std::string own = std::string(archive).substr(0, 6) + "   LZH  *\r\n";
        EXPECT_EQ(r.out, own + txt::crlf({"README   TXT+ *", "\x95\x5C\x8E\xA6     TXT+ *", "NOTES    DOC+ *",
                                          "MIXED    DOC+ *", "LOWER    TXT+ *", "TWELVE12 TXT+ *",
                                          "Z           + *"}));
        EXPECT_EQ(r.status, 0);
    }
}

// What noxel lists for a host file of that name alone: NAME.EXT, dotted
// as noxelMembers gives it.
std::string hostFileName(const std::string& hostName) {
    e2e::Tree tree;
    e2e::Result r = e2e::runNoxel(tree.root, {.files = {{hostName, ""}}, .args = {"-C", "-N", "-S"}});
    std::string name = trimRight(r.out.substr(0, 8));
    std::string ext = trimRight(r.out.substr(9, 3));
    return ext.empty() ? name : name + "." + ext;
}

// Names longer than 12 bytes once their directory is gone (LONG0.LZH to
// LONG2.LZH, made by jlha at each header level): the members are the ones
// lhasa reports, with its sizes and dates (the directory entry left out),
// and each is listed under the name that a host file of its name gets: its
// alias, the same for the file and the member; the 12-byte name is itself.
TEST(RealArchives, LongMemberNamesAreTheAliasesOfTheirFiles) {
    std::string reader = findProgram("lhasa");
    if (reader.empty()) GTEST_SKIP() << "lhasa is not installed";
    std::vector<std::string> names;
    for (const char* host : {"LongFileName.txt", "a very long name.document", "Notes For Meeting.txt",
                             "\xE9\x95\xB7\xE3\x81\x84\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB"
                             "\xE5\x90\x8D\xE3\x81\xAE\xE4\xBE\x8B.TXT",
                             "Twelve12.Txt"}) {
        names.push_back(hostFileName(host));
    }
    EXPECT_EQ(names[0], "LON~0Y52.TXT");
    EXPECT_EQ(names[4], "TWELVE12.TXT");
    for (const char* archive : {"LONG0.LZH", "LONG1.LZH", "LONG2.LZH"}) {
        SCOPED_TRACE(archive);
        std::vector<Member> listed = noxelMembers(archive);
        std::vector<Member> reported = lhasaMembers(reader, archive);
        ASSERT_EQ(listed.size(), names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(listed[i].name, names[i]) << i;
            reported[i].name = listed[i].name;   // the names are compared above
        }
        compare(listed, reported, false);
    }
}

// A level-1 header whose file-name extended header names the member: that
// name replaces the one of the base header, as lhasa reads it too.
TEST(RealArchives, ALevelOneFileNameHeaderReplacesTheBaseName) {
    std::string reader = findProgram("lhasa");
    if (reader.empty()) GTEST_SKIP() << "lhasa is not installed";
    archive_bytes::LzhMember renamed = {.name = "old.txt", .data = "abc", .size = 3};
    renamed.extensions = {archive_bytes::extension(0x01, "new.txt")};
    std::string bytes = archive_bytes::lzh1(renamed) + '\0';
    // The header's check sum, which lhasa tests: the sum of its bytes after the first two.
    std::size_t h = static_cast<unsigned char>(bytes[0]);
    unsigned sum = 0;
    for (std::size_t i = 2; i < h + 2; ++i) sum += static_cast<unsigned char>(bytes[i]);
    bytes[1] = char(sum & 0xFF);
    e2e::Tree tree;
    e2e::writeFile(tree.path("EXT.LZH"), bytes);
    std::vector<std::string> shown = outputLines(reader + " l '" + tree.path("EXT.LZH") + "'");
    bool lhasaShowsIt = false;
    for (const auto& line : shown) lhasaShowsIt = lhasaShowsIt || line.find(" new.txt") != std::string::npos;
    EXPECT_TRUE(lhasaShowsIt);
    e2e::Result r = e2e::runNoxel(tree.root, {.args = {"-C", "-N", "-X", "-S", "EXT.LZH"}});
    EXPECT_EQ(r.out, txt::crlf({"EXT      LZH  *", "NEW      TXT+ *"}));
    EXPECT_EQ(r.status, 0);
}

// Real archives damaged by hand.
TEST(RealArchives, DamagedAndTruncatedCopies) {
    std::string arc = e2e::readFile(fixtures + "MEMBERS.ARC");
    std::string lzh = e2e::readFile(fixtures + "LEVEL2.LZH");
    std::string lzh0 = e2e::readFile(fixtures + "LEVEL0.LZH");
    ASSERT_GT(arc.size(), 100u);
    ASSERT_GT(lzh.size(), 100u);
    std::string badArc = arc;
    badArc[0] = 'X';
    // Cut inside the second header: the first member stays.
    std::size_t firstLevel2 = std::size_t(static_cast<unsigned char>(lzh[0]) | static_cast<unsigned char>(lzh[1]) << 8);
    firstLevel2 += std::size_t(static_cast<unsigned char>(lzh[7]) | static_cast<unsigned char>(lzh[8]) << 8);
    std::size_t firstLevel0 = std::size_t(static_cast<unsigned char>(lzh0[0])) + 2 + static_cast<unsigned char>(lzh0[7]);
    struct Case {
        std::string label;
        std::string name;
        std::string bytes;
        std::string out;
        int status;
    };
    const Case cases[] = {
        {"ARC with a damaged first byte", "BAD.ARC", badArc, txt::crlf({"Error in .ARC--BAD.ARC", "Please check the file"}),
         10},
        {"ARC cut inside the second header", "CUT.ARC", arc.substr(0, 29 + 125 + 10),
         txt::crlf({"CUT      ARC  *", "MIXED    DOC+ *"}), 0},
        {"level 2 cut inside the second header", "CUT.LZH", lzh.substr(0, firstLevel2 + 12),
         txt::crlf({"CUT      LZH  *", "README   TXT+ *"}), 0},
        {"level 0 cut inside the second header", "CUT.LZH", lzh0.substr(0, firstLevel0 + 12),
         txt::crlf({"CUT      LZH  *", "README   TXT+ *"}), 0},
        // Where a header's size fits but the header does not, the run ends as
        // for a read past the end: the archive is damaged.
        {"level 0 cut one byte short of the second header's end", "CUT.LZH",
         lzh0.substr(0, firstLevel0 + static_cast<unsigned char>(lzh0[firstLevel0]) + 1),
         txt::crlf({"Runtime error 100 at listLzhMembers."}), 100},
        {"empty LZH", "CUT.LZH", "", txt::crlf({"CUT      LZH  *"}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        e2e::Tree tree;
        e2e::Result r = e2e::runNoxel(tree.root, {.files = {{c.name, c.bytes}}, .args = {"-C", "-N", "-X", "-S"}});
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, c.status);
    }
}

}  // namespace

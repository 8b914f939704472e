// Loading remarks from a data file read in parts must give every entry the
// very remark that reading it in one pass gives: the last line of a name
// wins across parts, with -X every entry of the name gets it, and the text
// stops at its first Ctrl-Z wherever that lies.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "datafile/cases.h"
#include "datafile/datafile.h"
#include "platform/dos.h"
#include "platform/host_drives.h"
#include "scan/entries.h"
#include "scan/filespec.h"
#include "session/datafile_paths.h"
#include "session/options.h"
#include "support/capture.h"
#include "text/dbcs.h"

namespace {

using dfcase::b;

// The listed names: plain ones, one that three entries share (an archive's
// members and a file of that name), and ones that data-file lines name in
// lower case or in NAME.EXT form.
// clang-format off
const std::vector<std::string> entryNames = {
    "README___TXT", "READ_____ME_", "A________LZH", "READ_____ME_", "FOO______C__",
    "READ_____ME_", "ZED______TXT", "BIG______DAT", "X________",    "Q1_______DOC",
};
// clang-format on

// Name fields of data-file lines: those of the entries in their several
// forms, and names that no entry has.
// clang-format off
const std::vector<std::string> fields = {
    "README___TXT", "readme___txt", "README.TXT__", "readme.txt__", "READ_____ME_", "READ.ME_____",
    "A________LZH", "FOO______C__", "foo.c_______", "ZED______TXT", "BIG______DAT", "X___________",
    "X.__________", "Q1_______DOC", "NOPE_____TXT", "RZZ______TXT", "F________TXT", ":README__TXT",
};
// clang-format on

Remark remarkBuffers[16];

struct LoadParts : testing::Test {
    e2e::Tree tree;
    OptionSet savedOptions = runOptions;
    DosTextPartTuning savedTuning = dosTextPartTuning;

    void SetUp() override {
        ASSERT_TRUE(hostSetUpDrives(("C=" + tree.root).c_str(), tree.root));
        setDefaultOptions(runOptions);
        assign(dataFilePath, "C:\\NOXEL.DAT");
        clearEntries();
        for (const auto& n : entryNames) {
            assign(addEntry().name, b(n));
            remarkTable[entryCount] = &remarkBuffers[entryCount];
        }
    }
    void TearDown() override {
        runOptions = savedOptions;
        dosTextPartTuning = savedTuning;
        clearEntries();
    }

    // Every entry's remark after loading with the given tuning.
    std::vector<std::string> load(const DosTextPartTuning& tuning, bool extract) {
        dosTextPartTuning = tuning;
        runOptions.optExtract = extract;
        for (int i = 1; i <= entryCount; ++i) assign(remarkBuffers[i], "");
        loadRemarks();
        std::vector<std::string> remarks;
        for (int i = 1; i <= entryCount; ++i) remarks.emplace_back(view(remarkBuffers[i]));
        return remarks;
    }

    // Loads `data` in one pass and in 2, 3 and 4 parts (cuts searched far and
    // near), with and without -X; all must agree. Returns the one-pass
    // remarks without -X.
    std::vector<std::string> expectSameRemarks(const std::string& data, const std::string& label) {
        e2e::writeFile(tree.path("NOXEL.DAT"), data);
        const DosTextPartTuning single{.minimumSize = std::int64_t{1} << 62, .maxParts = 1, .cutSearch = 65536};
        std::vector<std::string> plain;
        // Where the text ends at a Ctrl-Z, the load knows where it lies.
        std::size_t z = data.find('\x1a');
        std::int64_t mark = z == std::string::npos ? -1 : std::int64_t(z);
        for (bool extract : {false, true}) {
            std::vector<std::string> expected = load(single, extract);
            EXPECT_EQ(loadedDataFileMark, mark) << label;
            if (!extract) plain = expected;
            for (int parts = 2; parts <= dosMaxTextParts; ++parts) {
                for (std::int64_t cutSearch : {std::int64_t{2}, std::int64_t{65536}}) {
                    DosTextPartTuning cut{.minimumSize = 0, .maxParts = parts, .cutSearch = cutSearch};
                    EXPECT_EQ(load(cut, extract), expected) << label << ", " << parts << " parts, search "
                                                            << cutSearch << (extract ? ", -X" : "");
                    EXPECT_EQ(loadedDataFileMark, mark) << label << ", " << parts << " parts";
                }
            }
        }
        return plain;
    }
};

// Random data files of lines naming the entries in every form, with every
// line end, now and then a line longer than the buffer (and than a part) or
// a Ctrl-Z.
std::string randomData(std::uint32_t& seed, std::size_t size, bool ctrlZ) {
    auto next = [&seed](std::uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    const char* ends[] = {"\r\n", "\r\n", "\r\n", "\r\n", "\r", "\n", "\r\r\n", "\n\r"};
    std::string data;
    int serial = 0;
    while (data.size() < size) {
        switch (next(20)) {
        case 0: data += b(fields[next(std::uint32_t(fields.size()))]); break;           // no remark: 12 bytes
        case 1: data += b(fields[next(std::uint32_t(fields.size()))] + "__"); break;     // the sentinel
        case 2: data += std::string(next(12), 'R'); break;                               // short lines
        case 3:
            if (next(8) == 0) {   // longer than the buffer
                data += b(fields[next(std::uint32_t(fields.size()))] + "__long ") + std::string(70000 + next(70000), 'L');
                break;
            }
            [[fallthrough]];
        default:
            data += b(fields[next(std::uint32_t(fields.size()))] + "__remark " + std::to_string(++serial));
        }
        data += ends[next(8)];
        if (ctrlZ && next(300) == 0) data += '\x1a';
    }
    return data;
}

TEST_F(LoadParts, RandomDataFiles) {
    std::uint32_t seed = 777;
    int named = 0;
    for (int text = 0; text < 30; ++text) {
        std::size_t size = text % 3 == 0 ? 400000 : 4000;
        auto remarks = expectSameRemarks(randomData(seed, size, text % 2 == 1), "text " + std::to_string(text));
        for (const auto& r : remarks) named += !r.empty();
    }
    EXPECT_GT(named, 100);   // the files do give remarks
}

TEST_F(LoadParts, CtrlZAndLineEndsAtEveryPlace) {
    // A small data file in which each byte in turn becomes a Ctrl-Z, a CR or
    // an LF: so each falls on every cut, and later lines of a name that
    // would win lose again when the text ends before them.
    const std::string base = b("README___TXT__one\r\nREAD_____ME___m1\r\nfoo.c_________c1\nREADME___TXT__two\r"
                               "ZED______TXT__\r\nREAD.ME_______m2\r\nREADME___TXT__three\r\nFOO______C____c2");
    for (std::size_t p = 0; p < base.size(); ++p) {
        for (char c : {'\x1a', '\r', '\n'}) {
            std::string data = base;
            data[p] = c;
            expectSameRemarks(data, "byte " + std::to_string(p) + " as " + std::to_string(int(c)));
        }
    }
    auto remarks = expectSameRemarks(base, "as it stands");
    EXPECT_EQ(remarks[0], "three");
    EXPECT_EQ(remarks[1], "m2");
    EXPECT_EQ(remarks[4], "c2");
    EXPECT_EQ(remarks[6], std::string(1, registeredSentinel));
}

TEST_F(LoadParts, FilesOfFewLines) {
    struct Case {
        std::string name;
        std::string data;
        std::string readme;   // README.TXT's remark, without -X
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"the header line only", b("NOXEL____DAT__(comment file)\r\n"), ""},
        {"no line end at all", b("README___TXT__") + std::string(300000, 'r'), std::string(80, 'r')},
        {"a Ctrl-Z first", b("\x1aREADME___TXT__hidden\r\n"), ""},
        {"lone LFs", b("README___TXT__a\nREADME___TXT__b\nREADME___TXT__c\n"), "c"},
    };
    for (const auto& c : cases) {
        auto remarks = expectSameRemarks(c.data, c.name);
        EXPECT_EQ(remarks[0], c.readme) << c.name;
    }
}

// A part read on a thread of its own that cannot have the memory for the
// remarks it keeps ends the run with error 12 once every part is read; the
// same file with memory enough loads.
TEST_F(LoadParts, APartWithoutMemoryIsError12) {
    // More entries than any test before has loaded: each part must grow
    // what it keeps (in this process, which the runs below are forked from).
    static std::vector<Remark> many(20001);
    clearEntries();
    std::string data;
    for (int i = 1; i <= 20000; ++i) {
        std::string name = txt::cat({"F", std::to_string(100000 + i), "__TXT"});
        assign(addEntry().name, b(name));
        remarkTable[i] = &many[std::size_t(i)];
        data += b(name + "__remark " + std::to_string(i) + "\r\n");
    }
    e2e::writeFile(tree.path("NOXEL.DAT"), data);
    for (int parts = 2; parts <= dosMaxTextParts; ++parts) {
        for (long allocations : {0L, -1L}) {
            SCOPED_TRACE(std::to_string(parts) + " parts, allocations " + std::to_string(allocations));
            capture::Output run = capture::run([&] {
                dosTextPartTuning = DosTextPartTuning{.minimumSize = 0, .maxParts = parts, .cutSearch = 65536};
                dosSetAllocationLimit(allocations);
                loadRemarks();
                dosSetAllocationLimit(-1);
                dosWriteLine(std::string(view(many[20000])));
            });
            EXPECT_EQ(run.out, allocations == 0 ? "Not enough memory\r\n" : "remark 20000\r\n");
            EXPECT_EQ(run.status, allocations == 0 ? 12 : 0);
        }
    }
}

}  // namespace

namespace {

// Remarks read beside the search are the remarks of the file the load then
// finds: kept while the file is as it was, read again when it changed in
// any way (a line added, the file replaced by another of the same size, its
// bytes rewritten in place), each time as one pass over the final file
// gives them. Names that two entries share leave the work to the load too.
TEST_F(LoadParts, RemarksReadBesideTheSearchAreThoseOfTheFileTheLoadFinds) {
    const std::string first = b("ALPHA____TXT__first alpha\r\nBETA_____TXT__first beta\r\n") +
                              std::string(3000, 'x') + "\r\n" + b("GAMMA____TXT__first gamma\r\n");
    struct Change {
        std::string name;
        std::function<void(const std::string& path)> change;
        std::vector<std::string> names = {"ALPHA____TXT", "BETA_____TXT", "GAMMA____TXT"};
    };
    // clang-format off
    const Change changes[] = {
        {"none", [](const std::string&) {}},
        {"a line added", [](const std::string& path) {
             std::ofstream(path, std::ios::app) << b("BETA_____TXT__added beta\r\n");
         }},
        {"replaced by a file of the same size", [&](const std::string& path) {
             std::string other = first;
             other.replace(other.find("first alpha"), 11, "other alpha");
             e2e::writeFile(path + ".new", other);
             std::rename((path + ".new").c_str(), path.c_str());
         }},
        {"rewritten in place, the same size", [&](const std::string& path) {
             std::string same = first;
             same.replace(same.find("first gamma"), 11, "again gamma");
             std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
             f.write(same.data(), std::streamsize(same.size()));
             f.close();
             e2e::setTime(path, 2030, 1, 2, 3, 4, 5);
         }},
        {"a name two entries share", [](const std::string&) {}, {"ALPHA____TXT", "BETA_____TXT", "ALPHA____TXT"}},
    };
    // clang-format on
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        std::string path = tree.path("NOXEL.DAT");
        e2e::writeFile(path, first);
        dosTextPartTuning = {.minimumSize = 1024, .maxParts = 0, .cutSearch = 65536};
        clearEntries();
        for (const auto& n : c.names) assign(addEntry().name, b(n));
        scannedDataFiles.dataSize = std::int64_t(first.size());
        ASSERT_TRUE(openDataFileEarly());
        loadRemarksWhileStated();
        c.change(path);
        loadRemarks();
        std::vector<std::string> found;
        for (int i = 1; i <= entryCount; ++i) found.emplace_back(view(*remarkTable[i]));
        // The same entries loaded in one pass from the file as it is now.
        dosTextPartTuning = {.minimumSize = std::int64_t{1} << 62, .maxParts = 1, .cutSearch = 65536};
        for (int i = 1; i <= entryCount; ++i) remarkTable[i] = &remarkBuffers[i];
        std::vector<std::string> expected = load(dosTextPartTuning, false);
        EXPECT_EQ(found, expected);
        EXPECT_NE(expected[1], "");   // the files give remarks
    }
}

// How many descriptors this process has open.
int openDescriptors() {
    int n = 0;
    DIR* d = opendir("/proc/self/fd");
    while (d != nullptr && readdir(d) != nullptr) ++n;
    if (d != nullptr) closedir(d);
    return n;
}

// The early load is for large files only, and for runs that load remarks.
TEST_F(LoadParts, RemarksAreReadBesideTheSearchOnlyWhenItGains) {
    int open = openDescriptors();
    e2e::writeFile(tree.path("NOXEL.DAT"), b("ALPHA____TXT__a\r\n") + std::string(5000, 'x') + "\r\n");
    dosTextPartTuning = {.minimumSize = 1024, .maxParts = 0, .cutSearch = 65536};
    scannedDataFiles.dataSize = 100;
    EXPECT_FALSE(openDataFileEarly());   // below the size that is read in parts
    scannedDataFiles.dataSize = 5019;
    runOptions.optDelete = true;         // -D alone reads no remark
    EXPECT_FALSE(earlyLoadWanted());
    runOptions.optDelete = false;
    runOptions.optQuest = true;
    EXPECT_FALSE(earlyLoadWanted());
    runOptions.optQuest = false;
    EXPECT_TRUE(earlyLoadWanted());
    ASSERT_TRUE(openDataFileEarly());
    loadRemarks();   // the search never called for it: the file opened early is closed
    EXPECT_EQ(openDescriptors(), open);
}

}  // namespace

namespace {

// Quest mode over a large file read in parts makes the entries that one
// pass makes, in file order: every matching line (its name field padded and
// upper-cased, its remark), up to the first Ctrl-Z, wherever the cuts fall.
TEST_F(LoadParts, QuestEntriesInPartsAreThoseOfOnePass) {
    auto questEntries = [&](const DosTextPartTuning& tuning, const std::string& pattern) {
        dosTextPartTuning = tuning;
        runOptions.optQuest = true;
        assign(questPattern, b(pattern));
        clearEntries();
        loadRemarks();
        std::vector<std::string> found;
        for (int i = 1; i <= entryCount; ++i) {
            found.push_back(std::string(view(entryTable[i].name)) + "|" + std::string(view(*remarkTable[i])));
        }
        return found;
    };
    const DosTextPartTuning single{.minimumSize = std::int64_t{1} << 62, .maxParts = 1, .cutSearch = 65536};
    std::uint32_t seed = 2026;
    std::size_t matched = 0;
    for (int text = 0; text < 6; ++text) {
        e2e::writeFile(tree.path("NOXEL.DAT"), randomData(seed, text % 2 == 0 ? 300000 : 30000, text >= 3));
        // "????????????" takes every line, the empty ones too.
        for (const char* pattern :
             {"????????_???", "README___TXT", "READ?????M?_", "?E??_????T??", "X___________", "????????????"}) {
            SCOPED_TRACE(std::string("text ") + std::to_string(text) + ", " + pattern);
            std::vector<std::string> expected = questEntries(single, pattern);
            matched += expected.size();
            for (int parts : {2, 3, 7, dosMaxTextParts}) {
                for (std::int64_t cutSearch : {std::int64_t{2}, std::int64_t{65536}}) {
                    DosTextPartTuning cut{.minimumSize = 0, .maxParts = parts, .cutSearch = cutSearch};
                    EXPECT_EQ(questEntries(cut, pattern), expected) << parts << " parts, search " << cutSearch;
                }
            }
        }
    }
    EXPECT_GT(matched, 1000u);   // the patterns do match
    runOptions.optQuest = false;
    clearEntries();
}

}  // namespace

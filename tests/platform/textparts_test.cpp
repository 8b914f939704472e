// Reading a text in parts at once: the lines of the parts that count, in part
// order, must be exactly the lines a single reader gives, wherever the cuts
// fall (between CR and LF, on a Ctrl-Z, inside a line longer than the buffer
// or than the cut search), and a cut that finds no LF must be dropped.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/files_fixture.h"

namespace {

// What each part's work read, pieces joined, each line followed by '|'. A
// part writes only its own slot.
std::string partText[dosMaxTextParts];
bool partRan[dosMaxTextParts];

// Every line of a text file, pieces joined, each followed by '|'.
std::string readLines(DosFile& file) {
    std::string out;
    DosTextLine line;
    while (dosReadTextLine(file, line)) {
        out += line.bytes;
        while (line.continues && dosReadTextPiece(file, line)) out += line.bytes;
        out += "|";
    }
    return out;
}

void collectPart(int part, DosFile& file) {
    partRan[part] = true;
    partText[part] = readLines(file);
}

struct TextParts : Files {
    DosTextPartTuning saved = dosTextPartTuning;
    void TearDown() override { dosTextPartTuning = saved; }

    // The lines of T.TXT read in up to `parts` parts, and how many parts ran.
    std::string readInParts(int parts, std::int64_t cutSearch, int& ran) {
        dosTextPartTuning = {.minimumSize = 0, .maxParts = parts, .cutSearch = cutSearch};
        for (int i = 0; i < dosMaxTextParts; ++i) {
            partText[i].clear();
            partRan[i] = false;
        }
        EXPECT_EQ(dosOpenText(*f, "T.TXT"), 0);
        int counted = 0;
        EXPECT_EQ(dosReadTextParts(*f, collectPart, counted), 0);
        dosCloseFile(*f);
        ran = 0;
        while (ran < dosMaxTextParts && partRan[ran]) ++ran;
        EXPECT_GE(counted, 1);
        EXPECT_LE(counted, ran);
        std::string out;
        for (int i = 0; i < counted; ++i) out += partText[i];
        return out;
    }

    // The lines of T.TXT read by a single reader.
    std::string single() {
        EXPECT_EQ(dosOpenText(*f, "T.TXT"), 0);
        std::string out = readLines(*f);
        EXPECT_EQ(f->error, 0);
        dosCloseFile(*f);
        return out;
    }

    // Every way of cutting `bytes` gives the single reader's lines; returns
    // the most parts that ran.
    int expectSameLines(const std::string& bytes, const std::string& label) {
        file("T.TXT", bytes);
        std::string whole = single();
        int most = 0;
        for (int parts = 2; parts <= dosMaxTextParts; ++parts) {
            for (std::int64_t cutSearch : {std::int64_t{1}, std::int64_t{3}, std::int64_t{65536}}) {
                int ran = 0;
                EXPECT_EQ(readInParts(parts, cutSearch, ran), whole)
                    << label << ", " << parts << " parts, cut search " << cutSearch;
                most = std::max(most, ran);
            }
        }
        return most;
    }
};

TEST_F(TextParts, CutsAtEveryPlaceOfAShortText) {
    // Lines with every kind of end; then each byte in turn made a Ctrl-Z, a
    // CR or an LF, so that every special byte falls on and around every cut.
    const std::string base = "AAAA\r\nBB\rCCCCCC\nDD\r\r\nEEEEEEE\n\rFF\r\n\r\nGGGGGGGGGGGG\r\nH\r\nIIIII";
    // Its eight LFs can begin eight parts after the first.
    EXPECT_EQ(expectSameLines(base, "base"), 9);
    for (std::size_t p = 0; p < base.size(); ++p) {
        for (char c : {'\x1a', '\r', '\n'}) {
            std::string bytes = base;
            bytes[p] = c;
            expectSameLines(bytes, "byte " + std::to_string(p) + " as " + std::to_string(int(c)));
        }
    }
}

TEST_F(TextParts, TextsThatCannotBeCut) {
    struct Case {
        std::string name;
        std::string bytes;
    };
    // clang-format off
    const Case cases[] = {
        {"empty", ""},
        {"one byte", "A"},
        {"a lone LF", "\n"},
        {"no line end at all", std::string(300, 'x')},
        {"only CRs", "AB\rCD\rEF\rGH\rIJ\r"},
        {"a Ctrl-Z first", "\x1a" "AAAA\r\nBBBB\r\nCCCC\r\n"},
    };
    // clang-format on
    for (const auto& c : cases) expectSameLines(c.bytes, c.name);
}

TEST_F(TextParts, LongLinesAcrossCuts) {
    // Lines longer than the 64 KiB buffer and than a part, ending in every
    // way; the text ends inside one with no line end.
    const std::size_t buffer = sizeof(DosFile::buffer);
    std::string bytes = "A\r\n" + std::string(buffer + 7, 'b') + "\r\nC\r\n" + std::string(2 * buffer, 'd') +
                        "\r" + std::string(buffer - 1, 'e') + "\n\nF\r\n" + std::string(buffer + 1, 'g');
    EXPECT_GE(expectSameLines(bytes, "long lines"), 2);
}

TEST_F(TextParts, ACutThatFindsNoLfWithinTheSearchIsDropped) {
    // Two halves: a short line, then one line of 200 000 bytes. The cut of
    // two parts falls inside the long line, whose LF is far past the search.
    std::string bytes = "A\r\n" + std::string(200000, 'x') + "\r\n";
    file("T.TXT", bytes);
    int ran = 0;
    EXPECT_EQ(readInParts(2, 65536, ran), single());
    EXPECT_EQ(ran, 1);
    // Searched far enough, the cut is found (after the long line's LF) and
    // leaves nothing behind it: still one part.
    EXPECT_EQ(readInParts(2, 300000, ran), single());
    EXPECT_EQ(ran, 1);
    // With a line after it, the second part holds that line.
    file("T.TXT", bytes + "B\r\n");
    EXPECT_EQ(readInParts(2, 300000, ran), single());
    EXPECT_EQ(ran, 2);
    EXPECT_EQ(partText[1], "B|");
}

TEST_F(TextParts, RandomTexts) {
    std::uint32_t seed = 4242;
    auto next = [&seed](std::uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    const char* ends[] = {"\r\n", "\r\n", "\r\n", "\r", "\n", ""};
    for (int text = 0; text < 24; ++text) {
        std::string bytes;
        std::size_t size = text % 2 == 0 ? 3000 : 300000;
        while (bytes.size() < size) {
            std::size_t n = next(10) == 0 ? next(std::uint32_t(size / 4)) : next(90);
            bytes += std::string(n, static_cast<char>('a' + next(26)));
            bytes += ends[next(6)];
            if (text % 3 == 0 && next(400) == 0) bytes += '\x1a';
        }
        expectSameLines(bytes, "text " + std::to_string(text));
    }
}

TEST_F(TextParts, AReadFailureIsReported) {
    // A descriptor that is not open: every part fails to read, and the
    // failure is the first part's.
    file("T.TXT", std::string(1000, 'x') + "\r\n" + std::string(1000, 'y') + "\r\n");
    dosTextPartTuning = {.minimumSize = 0, .maxParts = 2, .cutSearch = 65536};
    ASSERT_EQ(dosOpenText(*f, "T.TXT"), 0);
    int fd = f->handle;
    int counted = 0;
    // A directory's descriptor reads with EISDIR: opened on the tree's root.
    int dirFd = open(tree.root.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(dirFd, 0);
    ASSERT_GE(dup2(dirFd, fd), 0);
    close(dirFd);
    for (auto& t : partText) t.clear();
    EXPECT_NE(dosReadTextParts(*f, collectPart, counted), 0);
    EXPECT_EQ(counted, 1);
    dosCloseFile(*f);
}

}  // namespace

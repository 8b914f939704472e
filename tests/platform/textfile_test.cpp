// Text files: lines (CR, CR LF, lone LF, Ctrl-Z, long lines), the fast readers, appending, buffered writes.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/files_fixture.h"
#include "platform/host_files.h"
#include "support/child.h"

namespace {

TEST_F(Files, TextLineRules) {
    // clang-format off
    struct Case { std::string bytes; std::string lines; };
    const Case cases[] = {
        {"", ""},
        {"a\r\nb\r\n", "a|b|"},
        {"a\rb\r", "a|b|"},                       // CR alone ends a line
        {"a\nb\r\nc", "a|b|c|"},                   // so does LF alone; last line without an end
        {"a\nb\n", "a|b|"},                         // a file written with LF line ends
        {"a\n\rb", "a||b|"},                        // LF then CR: two ends
        {"a\r\r\nb", "a||b|"},
        {"\r\n\r\n", "||"},
        {"\n\n", "||"},
        {"a\r\n\x1a" "b\r\n", "a|"},               // Ctrl-Z ends the text
        {"ab\x1a" "cd", "ab|"},
        {"a\n\x1a" "b", "a|"},
        {"\x1a", ""},
        {"a\r\n\n", "a||"},                       // only one LF belongs to the CR
    };
    // clang-format on
    for (const auto& c : cases) {
        file("T.TXT", c.bytes);
        EXPECT_EQ(lines("T.TXT"), c.lines) << c.bytes;
    }
}

TEST_F(Files, LongLinesAndBufferBoundaries) {
    // A CR at the very end of the 64 KiB buffer with its LF in the next block,
    // and a line longer than the buffer.
    std::string first(sizeof(DosFile::buffer) - 1, 'x');
    std::string huge(200000, 'y');
    file("T.TXT", first + "\r\n" + huge + "\r\nlast\x1a");
    EXPECT_EQ(lines("T.TXT"), first + "|" + huge + "|last|");
}

TEST_F(Files, CtrlZAndCrAtBlockBoundaries) {
    // The text is read in blocks of the buffer's size; a Ctrl-Z or a CR LF
    // on either side of a block's end must act as anywhere else.
    const std::size_t block = sizeof(DosFile::buffer);
    const std::string a(block - 1, 'a');
    const std::string b(block, 'b');
    // clang-format off
    struct Case { std::string bytes; std::string lines; };
    const Case cases[] = {
        {b + "\x1a" "after\r\n", b + "|"},                     // Ctrl-Z first in the second block
        {a + "\x1a" "after", a + "|"},                           // Ctrl-Z last in the first block
        {a + "\r\x1a" "after", a + "|"},                        // CR last, Ctrl-Z next block
        {a + "\r\nx\r\n" + b + "\x1a", a + "|x|" + b + "|"},    // LF first in the second block
        {b + b + "tail\x1a\r\n", b + b + "tail|"},             // Ctrl-Z in the third block
        {"x\r\n" + b + "\r\n" + "\x1a" + b, "x|" + b + "|"},
        {b + "\n" + b + b + "b\n", b + "|" + b + b + "b|"},   // lines of one buffer and of more, LF ends
        {"x\n" + b + "\r", "x|" + b + "|"},                 // a buffer's worth, then the CR in the next read
        {b + "b\r\nz", b + "b|z|"},                          // CR LF right after the first piece
        {b + b + "\x1a", b + b + "|"},                       // Ctrl-Z right after two full pieces
        {b + b, b + b + "|"},                                 // the text ends after two full pieces
    };
    // clang-format on
    for (const auto& c : cases) {
        file("T.TXT", c.bytes);
        EXPECT_EQ(lines("T.TXT"), c.lines) << c.bytes.size();
    }
}

// Texts for comparing the readers' fast paths with reading line by line:
// lines ending at every offset around 16-, 32- and 64-byte blocks and around
// the 64 KiB buffer's end (a CR LF split across it among them), with every
// kind of line end, and lines whose first byte is 'W' (wanted) or not.
std::vector<std::string> boundaryTexts() {
    const std::size_t block = sizeof(DosFile::buffer);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);
    for (std::size_t n = block - 140; n <= block + 140; ++n) lengths.push_back(n);
    lengths.push_back(2 * block + 1);
    std::vector<std::string> texts;
    for (std::string end : {"\r\n", "\r", "\n", "\r\r\n", "\n\r"}) {
        for (std::size_t n : lengths) {
            for (char first : {'R', 'W'}) {
                std::string head = n == 0 ? "" : first + std::string(n - 1, 'x');
                texts.push_back(head + end + "W1\r\nR2\r\n\r\nw3" + end + "R4" + end + "W5");
            }
        }
    }
    return texts;
}

// Lines of random lengths (now and then longer than the buffer), first bytes
// and ends; a Ctrl-Z somewhere in one text of four.
std::vector<std::string> mixedTexts() {
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 8) % range;
    };
    const char* ends[] = {"\r\n", "\r\n", "\r\n", "\r", "\n", ""};
    const char firsts[] = {'W', 'w', 'R', 'X', '\x1a', ' '};
    std::vector<std::string> texts;
    for (int text = 0; text < 40; ++text) {
        std::string bytes;
        while (bytes.size() < 200000) {
            std::size_t n = next(8) == 0 ? next(70000) : next(130);
            char first = firsts[next(text % 4 == 0 ? 6 : 4)];
            if (n > 0) bytes += first + std::string(n - 1, static_cast<char>('a' + next(26)));
            bytes += ends[next(6)];
        }
        texts.push_back(bytes);
    }
    return texts;
}

// The lines a pass asks for, by a table of first bytes ('W' or 'w' here) or
// by a test of the line (the same, or empty), must be exactly those that
// reading every line and testing it gives.
bool startsWithW(std::string_view line) { return !line.empty() && (line[0] == 'W' || line[0] == 'w'); }
bool emptyOrW(std::string_view line) { return line.empty() || startsWithW(line); }

enum ReadBy {
    everyLine,
    firstByteTable,
    lineTest
};

struct WantedLines : Files {
    bool wanted[256] = {};
    WantedLines() { wanted['W'] = wanted['w'] = true; }

    // The wanted lines, each followed by '|'; with `whole` a line's further
    // pieces are read and joined, else they are left for the next read.
    bool next(ReadBy by, DosTextLine& line) {
        switch (by) {
        case firstByteTable: return dosReadTextLineStartingWith(*f, line, wanted);
        case lineTest: return dosReadTextLineWhere(*f, line, emptyOrW);
        default: return dosReadTextLine(*f, line);
        }
    }

    std::string read(ReadBy by, bool whole, DosLineTest wantedLine) {
        std::string out;
        DosTextLine line;
        EXPECT_EQ(dosOpenText(*f, "T.TXT"), 0);
        for (;;) {
            if (!next(by, line)) break;
            bool take = wantedLine(line.bytes);
            if (by != everyLine) {
                EXPECT_TRUE(take);
            }
            if (!take) continue;
            out += line.bytes;
            while (whole && line.continues) {
                EXPECT_TRUE(dosReadTextPiece(*f, line));
                out += line.bytes;
            }
            out += "|";
        }
        EXPECT_EQ(f->error, 0);
        EXPECT_FALSE(next(by, line));   // stays at the end
        dosCloseFile(*f);
        return out;
    }

    // The scans that step over unwanted lines both ways: 32 bytes at a time
    // (where the CPU can) and 16.
    void expectSameLines(const std::string& bytes, const std::string& label) {
        file("T.TXT", bytes);
        for (bool wide : {true, false}) {
            hostWideLineScan = wide;
            for (bool whole : {true, false}) {
                std::string how = std::string(wide ? " wide" : " narrow") + (whole ? " whole" : " first pieces");
                EXPECT_EQ(read(firstByteTable, whole, startsWithW), read(everyLine, whole, startsWithW)) << label << how;
                EXPECT_EQ(read(lineTest, whole, emptyOrW), read(everyLine, whole, emptyOrW)) << label << how << " by test";
            }
        }
        hostWideLineScan = true;
    }
};

TEST_F(WantedLines, LineEndsAtEveryOffsetAroundBlocksAndTheBufferEnd) {
    std::vector<std::string> texts = boundaryTexts();
    for (std::size_t i = 0; i < texts.size(); ++i) expectSameLines(texts[i], "text " + std::to_string(i));
}

TEST_F(WantedLines, MixedLinesAndCtrlZ) {
    std::vector<std::string> texts = mixedTexts();
    for (std::size_t i = 0; i < texts.size(); ++i) expectSameLines(texts[i], "text " + std::to_string(i));
}

// A copy that takes runs of lines as they stand (those not beginning with
// 'W') and writes every other line, pieces joined, with CR LF, must give the
// very bytes that writing every line that way gives.
bool notW(std::string_view line) { return line.empty() || line[0] != 'W'; }

struct CopiedLines : Files {
    std::unique_ptr<DosFile> out = std::make_unique<DosFile>();

    std::string copy(bool runs) {
        DosTextLine line;
        EXPECT_EQ(dosOpenText(*f, "T.TXT"), 0);
        std::remove(tree.path("OUT.TXT").c_str());
        EXPECT_EQ(dosCreateText(*out, "OUT.TXT"), 0);
        for (;;) {
            if (runs) {
                EXPECT_EQ(dosCopyTextLines(*f, *out, notW), 0);
            }
            if (!dosReadTextLine(*f, line)) break;
            EXPECT_EQ(dosWriteText(*out, line.bytes), 0);
            while (line.continues) {
                EXPECT_TRUE(dosReadTextPiece(*f, line));
                EXPECT_EQ(dosWriteText(*out, line.bytes), 0);
            }
            EXPECT_EQ(dosWriteLineEnd(*out), 0);
        }
        EXPECT_EQ(f->error, 0);
        dosCloseFile(*f);
        EXPECT_EQ(dosCloseFile(*out), 0);
        return read("OUT.TXT");
    }

    void expectSameCopy(const std::string& bytes, const std::string& label) {
        file("T.TXT", bytes);
        std::string expected = copy(false);
        EXPECT_EQ(copy(true), expected) << label;
    }
};

TEST_F(CopiedLines, LineEndsAtEveryOffsetAroundBlocksAndTheBufferEnd) {
    std::vector<std::string> texts = boundaryTexts();
    for (std::size_t i = 0; i < texts.size(); ++i) expectSameCopy(texts[i], "text " + std::to_string(i));
}

TEST_F(CopiedLines, MixedLinesAndCtrlZ) {
    std::vector<std::string> texts = mixedTexts();
    for (std::size_t i = 0; i < texts.size(); ++i) expectSameCopy(texts[i], "text " + std::to_string(i));
}

TEST_F(Files, ALineLeftUnreadIsSkipped) {
    // A pass that needs only the start of a line reads its first piece; the
    // next line read skips the rest.
    const std::string huge(300000, 'h');
    file("T.TXT", "one\r\n" + huge + "\r\ntwo\n" + huge + "\nthree");
    DosTextLine line;
    ASSERT_EQ(dosOpenText(*f, "T.TXT"), 0);
    ASSERT_TRUE(dosReadTextLine(*f, line));
    EXPECT_EQ(line.bytes, "one");
    EXPECT_FALSE(line.continues);
    ASSERT_TRUE(dosReadTextLine(*f, line));
    EXPECT_EQ(line.bytes, huge.substr(0, sizeof(DosFile::buffer)));
    EXPECT_TRUE(line.continues);
    ASSERT_TRUE(dosReadTextLine(*f, line));
    EXPECT_EQ(line.bytes, "two");
    ASSERT_TRUE(dosReadTextLine(*f, line));
    ASSERT_TRUE(dosReadTextPiece(*f, line));                 // one piece more, then left
    EXPECT_TRUE(line.continues);
    ASSERT_TRUE(dosReadTextLine(*f, line));
    EXPECT_EQ(line.bytes, "three");
    EXPECT_FALSE(dosReadTextPiece(*f, line));                // that line has no more pieces
    EXPECT_FALSE(dosReadTextLine(*f, line));
    EXPECT_EQ(f->error, 0);
    dosCloseFile(*f);
}

TEST_F(Files, LinesWrittenWithTheirEndAcrossTheBuffer) {
    // Lines of every length up to more than the buffer, each with its CR LF
    // in one call: the bytes come out as written, wherever the buffer fills.
    std::string expected;
    ASSERT_EQ(dosCreateText(*f, "W.TXT"), 0);
    for (std::size_t n : {0u, 1u, 100u, 65533u, 65534u, 65535u, 65536u, 70000u, 3u}) {
        std::string text(n, static_cast<char>('a' + n % 26));
        ASSERT_EQ(dosWriteTextLine(*f, text), 0);
        expected += text + "\r\n";
    }
    EXPECT_EQ(dosCloseFile(*f), 0);
    EXPECT_EQ(read("W.TXT"), expected);
    EXPECT_EQ(dosWriteTextLine(*f, "x"), 103);
}

TEST_F(Files, CreateWriteAppend) {
    ASSERT_EQ(dosCreateText(*f, "new.dat"), 0);
    EXPECT_EQ(dosWriteText(*f, "one"), 0);
    EXPECT_EQ(dosWriteLineEnd(*f), 0);
    EXPECT_EQ(dosFlushFile(*f), 0);
    EXPECT_EQ(read("NEW.DAT"), "one\r\n");       // the DOS name is the host name
    EXPECT_EQ(dosCloseFile(*f), 0);
    EXPECT_EQ(dosCloseFile(*f), 103);
    EXPECT_EQ(dosWriteText(*f, "x"), 103);
    // Appending cuts at the first Ctrl-Z of the last 128 bytes.
    // clang-format off
    struct Case { std::string before; std::string after; };
    // clang-format on
    std::string early = "a\x1a" + std::string(200, 'b');   // a Ctrl-Z too far from the end stays
    const Case cases[] = {
        {"one\r\n\x1a", "one\r\nmore\r\n"},
        {"one\r\n\x1a\x1a\x1a", "one\r\nmore\r\n"},
        {"one\r\n\x1arest\x1a", "one\r\nmore\r\n"},
        {"one\r\n", "one\r\nmore\r\n"},
        {"", "more\r\n"},
        {early, early + "more\r\n"},
    };
    for (const auto& c : cases) {
        file("NEW.DAT", c.before);
        ASSERT_EQ(dosAppendText(*f, "NEW.DAT"), 0);
        dosWriteText(*f, "more");
        dosWriteLineEnd(*f);
        EXPECT_EQ(dosCloseFile(*f), 0);
        EXPECT_EQ(read("NEW.DAT"), c.after);
    }
    EXPECT_EQ(dosAppendText(*f, "NONE.DAT"), 2);
    EXPECT_EQ(dosAppendText(*f, "NODIR\\NONE.DAT"), 3);
}

TEST_F(Files, WhetherTheKeptTextEndsInsideALine) {
    // The text kept is the one appending keeps: cut at the first Ctrl-Z of
    // the last 128 bytes; its last byte decides.
    // clang-format off
    struct Case { std::string bytes; bool inside; };
    // clang-format on
    std::string far = "a\x1a" + std::string(200, 'b');       // a Ctrl-Z too far from the end counts as text
    std::string edge = std::string(72, 'b') + "\r\n" + "\x1a" + std::string(127, 'c');   // cut just in the window
    const Case cases[] = {
        {"", false},
        {"one\r\n", false},
        {"one\r", false},
        {"one\n", false},
        {"one", true},
        {"one\x1a", true},
        {"one\r\n\x1arest", false},
        {"one\x1a\r\n", true},
        {"\x1a", false},
        {far, true},
        {far + "\r\n", false},
        {edge, false},
        {edge + "c", true},                                   // the same Ctrl-Z one byte outside
    };
    for (const auto& c : cases) {
        file("NEW.DAT", c.bytes);
        ASSERT_EQ(dosAppendText(*f, "NEW.DAT"), 0);
        EXPECT_EQ(dosTextEndsInsideLine(*f), c.inside) << testing::PrintToString(c.bytes);
        EXPECT_EQ(dosCloseFile(*f), 0);
    }
    EXPECT_FALSE(dosTextEndsInsideLine(*f));   // not open
}

TEST_F(Files, WriteErrorIsStickyAndIsDiskFull) {
    ASSERT_EQ(symlink("/dev/full", tree.path("FULL.DAT").c_str()), 0);
    EXPECT_EQ(dosCreateText(*f, "FULL.DAT"), 5);   // the name is taken: never created through
    ASSERT_EQ(dosAppendText(*f, "FULL.DAT"), 0);
    EXPECT_EQ(dosWriteText(*f, std::string(100, 'x')), 0);   // still in the buffer
    EXPECT_EQ(dosFlushFile(*f), 101);
    EXPECT_EQ(f->error, 101);
    EXPECT_EQ(dosWriteText(*f, "more"), 101);
    EXPECT_EQ(dosCloseFile(*f), 101);
}

// A file that would grow past the process's file-size limit: the write fails
// with error 101, as a full disk does, instead of the run being killed.
TEST_F(Files, FileSizeLimitIsAWriteError) {
    auto o = child::run([]() -> int {
        dosInit(0, nullptr);
        rlimit limit{1000, 1000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 120;
        auto file = std::make_unique<DosFile>();
        if (dosCreateText(*file, "BIG.DAT") != 0) return 121;
        dosWriteText(*file, std::string(5000, 'x'));
        return dosCloseFile(*file);
    }, {}, {"NOXEL_DRIVES=C=" + tree.root}, tree.root);
    EXPECT_EQ(o.status, 101);
    EXPECT_EQ(read("BIG.DAT"), std::string(1000, 'x'));
}

}  // namespace

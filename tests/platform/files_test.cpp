// Files under DOS paths: text lines (CR, CR LF, lone LF, Ctrl-Z, long lines),
// appending after a Ctrl-Z, buffered writes and their sticky error, byte
// files, deleting, renaming, replacing, the lock, and the error numbers.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "support/child.h"
#include "platform/fixture.h"

namespace {

TEST(ErrorNumbers, FromErrno) {
    struct Case { int err; int dos; };
    const Case cases[] = {
        {ENOENT, 2}, {ENOTDIR, 3}, {ENAMETOOLONG, 3}, {ELOOP, 3}, {EACCES, 5}, {EPERM, 5},
        {EISDIR, 5}, {EROFS, 5}, {EEXIST, 5}, {ENOSPC, 101}, {EDQUOT, 101}, {EFBIG, 101},
        {EBADF, 103}, {EIO, 77},
    };
    for (const auto& c : cases) EXPECT_EQ(dosErrorOf(c.err, 77), c.dos) << c.err;
}

struct Files : PlatformTree {
    std::unique_ptr<DosFile> f = std::make_unique<DosFile>();

    // Every line of a text file, its pieces joined, each followed by '|'.
    // Every piece but a line's last fills the whole buffer.
    std::string lines(const std::string& path) {
        std::string out;
        DosTextLine line;
        EXPECT_EQ(dosOpenText(*f, path), 0);
        while (dosReadTextLine(*f, line)) {
            out += line.bytes;
            while (line.continues) {
                EXPECT_EQ(line.bytes.size(), sizeof(DosFile::buffer));
                EXPECT_TRUE(dosReadTextPiece(*f, line));
                out += line.bytes;
            }
            out += "|";
        }
        EXPECT_EQ(f->error, 0);
        EXPECT_FALSE(dosReadTextLine(*f, line));   // stays at the end
        dosCloseFile(*f);
        return out;
    }
};

TEST_F(Files, TextLineRules) {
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

enum ReadBy { everyLine, firstByteTable, lineTest };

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

    void expectSameLines(const std::string& bytes, const std::string& label) {
        file("T.TXT", bytes);
        for (bool whole : {true, false}) {
            std::string how = whole ? " whole" : " first pieces";
            EXPECT_EQ(read(firstByteTable, whole, startsWithW), read(everyLine, whole, startsWithW)) << label << how;
            EXPECT_EQ(read(lineTest, whole, emptyOrW), read(everyLine, whole, emptyOrW)) << label << how << " by test";
        }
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
    struct Case { std::string before; std::string after; };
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

TEST_F(Files, OpeningExistingAndNewNames) {
    file("Notes.txt", "host\r\n");
    file("日本.txt", "jp\r\n");
    dir("sub");
    EXPECT_EQ(lines("NOTES.TXT"), "host|");           // the existing host entry, not a new file
    EXPECT_EQ(lines("\x93\xfa\x96\x7b.TXT"), "jp|");
    EXPECT_EQ(dosCreateText(*f, "\x93\xfa\x96\x7b.TXT"), 5);   // taken: never emptied
    EXPECT_EQ(read("日本.txt"), "jp\r\n");
    EXPECT_FALSE(exists("\x93\xfa\x96\x7b.TXT"));
    ASSERT_EQ(dosCreateText(*f, "\x95\x5c.DAT"), 0);  // new: host name in UTF-8
    dosCloseFile(*f);
    EXPECT_TRUE(exists("表.DAT"));
    struct Case { const char* path; int rc; };
    const Case cases[] = {
        {"MISSING.TXT", 2}, {"NODIR\\X.TXT", 3}, {"SUB", 5}, {"SUB\\", 5}, {"Q:\\X", 3}, {".", 5},
    };
    for (const auto& c : cases) EXPECT_EQ(dosOpenText(*f, c.path), c.rc) << c.path;
    EXPECT_EQ(dosCreateText(*f, "SUB"), 5);
    EXPECT_EQ(dosCreateText(*f, "A*.TXT"), 3);
    EXPECT_EQ(dosCreateText(*f, "NODIR\\X.TXT"), 3);
}

TEST_F(Files, AFifoNeverHangsTheOpening) {
    ASSERT_EQ(mkfifo(tree.path("NOXEL.DAT").c_str(), 0644), 0);
    EXPECT_EQ(dosOpenText(*f, "NOXEL.DAT"), 5);         // no regular file: never read as a text
    EXPECT_EQ(dosAppendText(*f, "NOXEL.DAT"), 5);       // no reader: refused
    ASSERT_EQ(symlink("/dev/zero", tree.path("ZERO.DAT").c_str()), 0);
    EXPECT_EQ(dosOpenText(*f, "ZERO.DAT"), 5);          // an endless text
    EXPECT_EQ(dosOpenBytes(*f, "ZERO.DAT"), 0);         // bytes are read by position, never to an end
    dosCloseFile(*f);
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

TEST_F(Files, ReadOnlyFileIsNotWritten) {
    // Judged by the owner's write bit, so that it holds for root as well.
    file("RO.TXT", "x");
    file("$$DIR$$.$$$", "y");
    chmod(tree.path("RO.TXT").c_str(), 0444);
    EXPECT_EQ(dosCreateText(*f, "RO.TXT"), 5);
    EXPECT_EQ(dosAppendText(*f, "RO.TXT"), 5);
    DosReplacement rep;
    EXPECT_EQ(dosBeginReplace(rep, *f, "RO.TXT", "$$DIR$$.$$$"), 5);
    EXPECT_EQ(read("$$DIR$$.$$$"), "y");   // refused before anything is touched
    EXPECT_EQ(read("RO.TXT"), "x");
    EXPECT_EQ(lines("RO.TXT"), "x|");
}

TEST_F(Files, ByteFiles) {
    std::string bytes;
    for (int i = 0; i < 70000; ++i) bytes += static_cast<char>(i * 7);
    file("A.ARC", bytes);
    ASSERT_EQ(dosOpenBytes(*f, "a.arc"), 0);
    std::int64_t size = 0;
    EXPECT_EQ(dosFileSize(*f, size), 0);
    EXPECT_EQ(size, 70000);
    std::uint8_t b = 0;
    for (std::int64_t pos : {0, 1, 69999, 65535, 65536, 3, 40000}) {
        ASSERT_EQ(dosSeek(*f, pos), 0);
        ASSERT_EQ(dosReadByte(*f, b), 0) << pos;
        EXPECT_EQ(b, static_cast<std::uint8_t>(pos * 7)) << pos;
        ASSERT_EQ(dosReadByte(*f, b), pos == 69999 ? 100 : 0) << pos;
    }
    dosSeek(*f, 70000);
    EXPECT_EQ(dosReadByte(*f, b), 100);
    dosSeek(*f, 1 << 30);
    EXPECT_EQ(dosReadByte(*f, b), 100);
    dosSeek(*f, 65530);   // reading on across the end of a block
    std::string run;
    for (int i = 0; i < 12; ++i) {
        ASSERT_EQ(dosReadByte(*f, b), 0);
        run += static_cast<char>(b);
    }
    EXPECT_EQ(run, bytes.substr(65530, 12));
    EXPECT_EQ(dosCloseFile(*f), 0);
    EXPECT_EQ(dosReadByte(*f, b), 103);
    EXPECT_EQ(dosOpenBytes(*f, "NONE.ARC"), 2);
}

TEST_F(Files, DeleteAndRename) {
    file("a.txt", "a");
    file("b.txt", "b");
    file("ro.txt", "r");
    chmod(tree.path("ro.txt").c_str(), 0444);
    dir("sub");
    EXPECT_EQ(dosDeleteFile("SUB"), 5);
    EXPECT_EQ(dosDeleteFile("RO.TXT"), 5);
    EXPECT_TRUE(exists("ro.txt"));
    EXPECT_EQ(dosDeleteFile("NONE.TXT"), 2);
    EXPECT_EQ(dosDeleteFile("NODIR\\A.TXT"), 3);
    EXPECT_EQ(dosRenameFile("A.TXT", "B.TXT"), 5);       // the new name is taken
    EXPECT_EQ(dosRenameFile("NONE.TXT", "C.TXT"), 2);
    EXPECT_EQ(dosRenameFile("A.TXT", "C.TXT"), 0);
    EXPECT_EQ(read("C.TXT"), "a");
    EXPECT_FALSE(exists("a.txt"));
    EXPECT_EQ(dosDeleteFile("c.txt"), 0);
    EXPECT_FALSE(exists("C.TXT"));
    EXPECT_EQ(dosDeleteFile("B.TXT"), 0);
    EXPECT_FALSE(exists("b.txt"));
}

// Replaces a file through a copy beside it, written with `bytes`.
int replaceWith(DosFile& f, const std::string& target, const std::string& bytes) {
    DosReplacement rep;
    int rc = dosBeginReplace(rep, f, target, "$$DIR$$.$$$");
    if (rc != 0) return rc;
    rc = dosWriteText(f, bytes);
    if (rc != 0) return rc;
    return dosCommitReplace(rep, f);
}

TEST_F(Files, ReplaceKeepsHostNameAndPermissions) {
    file("sub/Remarks.Dat", "old\r\n");
    chmod(tree.path("sub/Remarks.Dat").c_str(), 0600);
    file("sub/$$DIR$$.$$$", "left from before\r\n");
    chmod(tree.path("sub/$$DIR$$.$$$").c_str(), 0644);
    EXPECT_EQ(replaceWith(*f, "SUB\\REMARKS.DAT", "new\r\n"), 0);
    EXPECT_EQ(read("sub/Remarks.Dat"), "new\r\n");
    EXPECT_FALSE(exists("sub/$$DIR$$.$$$"));
    EXPECT_FALSE(exists("sub/REMARKS.DAT"));
    struct stat st;
    ASSERT_EQ(stat(tree.path("sub/Remarks.Dat").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    if (geteuid() == 0) {   // run by root, a user's file stays that user's
        ASSERT_EQ(chown(tree.path("sub/Remarks.Dat").c_str(), 4321, 4322), 0);
        EXPECT_EQ(replaceWith(*f, "SUB\\REMARKS.DAT", "newer\r\n"), 0);
        ASSERT_EQ(stat(tree.path("sub/Remarks.Dat").c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
    }
    // Only an existing file is replaced.
    EXPECT_EQ(replaceWith(*f, "SUB\\NOXEL.DAT", "first\r\n"), 2);
    EXPECT_FALSE(exists("sub/NOXEL.DAT"));
}

// The copy has the target's exact mode from its creation on, whatever the
// umask, and a copy that is not committed is gone at once.
TEST_F(Files, ReplacementCopyHasTheTargetsModeFromTheStart) {
    mode_t oldMask = umask(077);
    for (mode_t mode : {0600, 0640, 0664, 0666, 0604}) {
        file("NOXEL.DAT", "secret\r\n");
        chmod(tree.path("NOXEL.DAT").c_str(), mode);
        DosReplacement rep;
        ASSERT_EQ(dosBeginReplace(rep, *f, "NOXEL.DAT", "$$DIR$$.$$$"), 0) << std::oct << mode;
        struct stat st;
        ASSERT_EQ(fstat(f->handle, &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(st.st_size, 0);
        EXPECT_EQ(dosWriteText(*f, "copy\r\n"), 0);
        ASSERT_EQ(dosCommitReplace(rep, *f), 0);
        ASSERT_EQ(stat(tree.path("NOXEL.DAT").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode) << std::oct << mode;
        EXPECT_EQ(read("NOXEL.DAT"), "copy\r\n");
    }
    umask(oldMask);
    DosReplacement rep;
    EXPECT_EQ(dosBeginReplace(rep, *f, "NODIR\\NOXEL.DAT", "$$DIR$$.$$$"), 3);
    ASSERT_EQ(dosBeginReplace(rep, *f, "NOXEL.DAT", "$$DIR$$.$$$"), 0);
    EXPECT_TRUE(exists("$$DIR$$.$$$"));
    removeUnfinishedFiles();
    EXPECT_FALSE(exists("$$DIR$$.$$$"));
    dosCloseFile(*f);
    EXPECT_EQ(read("NOXEL.DAT"), "copy\r\n");
}

// The temporary name never stands for the target itself: not when it is the
// target's own name, not when it is another name of the same file.
TEST_F(Files, TheTemporaryFileIsNeverTheTarget) {
    file("$$DIR$$.$$$", "data\r\n");
    DosReplacement rep;
    EXPECT_EQ(dosCheckReplaceable("$$DIR$$.$$$", "$$DIR$$.$$$"), 5);
    EXPECT_EQ(dosBeginReplace(rep, *f, "$$DIR$$.$$$", "$$DIR$$.$$$"), 5);
    EXPECT_EQ(read("$$DIR$$.$$$"), "data\r\n");
    unlink(tree.path("$$DIR$$.$$$").c_str());
    file("NOXEL.DAT", "data\r\n");
    ASSERT_EQ(link(tree.path("NOXEL.DAT").c_str(), tree.path("$$DIR$$.$$$").c_str()), 0);
    EXPECT_EQ(dosBeginReplace(rep, *f, "NOXEL.DAT", "$$DIR$$.$$$"), 5);
    EXPECT_EQ(read("NOXEL.DAT"), "data\r\n");
    EXPECT_TRUE(exists("$$DIR$$.$$$"));
}

// A record that does not fit is undone: the file keeps its whole records.
TEST_F(Files, ARecordIsWrittenWholeOrNotAtAll) {
    auto o = child::run([]() -> int {
        dosInit(0, nullptr);
        rlimit limit{20, 20};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 120;
        auto file = std::make_unique<DosFile>();
        if (dosCreateText(*file, "REC.DAT") != 0) return 121;
        if (dosWriteRecord(*file, "0123456789\r\n") != 0) return 122;
        int rc = dosWriteRecord(*file, "abcdefghij\r\n");
        dosCloseFile(*file);
        return rc;
    }, {}, {"NOXEL_DRIVES=C=" + tree.root}, tree.root);
    EXPECT_EQ(o.status, 101);
    EXPECT_EQ(read("REC.DAT"), "0123456789\r\n");
}

// The lock is on the data file itself. A run that waited for it while the
// holder replaced the file gets the lock of the new file.
TEST_F(Files, LockFollowsTheReplacedFile) {
    file("NOXEL.DAT", "x");
    DosLock lock;
    ASSERT_EQ(dosLockExclusive(lock, "NOXEL.DAT"), 0);
    ASSERT_GE(lock.handle, 0);
    int other = open(tree.path("NOXEL.DAT").c_str(), O_RDONLY);
    EXPECT_NE(flock(other, LOCK_EX | LOCK_NB), 0);        // held
    close(other);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    std::string root = tree.root;
    pid_t pid = fork();
    if (pid == 0) {
        close(lock.handle);   // the child's copy would share the parent's lock
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        setenv("NOXEL_DRIVES", ("C=" + root).c_str(), 1);
        if (chdir(root.c_str()) != 0) _exit(126);
        dosInit(0, nullptr);
        DosLock waited;
        int rc = dosLockExclusive(waited, "NOXEL.DAT");
        struct stat st;
        stat("NOXEL.DAT", &st);
        dosWrite(rc == 0 && waited.inode == st.st_ino ? "locked the new file" : "failed");
        dosExit(0);
    }
    close(out[1]);
    usleep(100000);
    EXPECT_EQ(replaceWith(*f, "NOXEL.DAT", "y"), 0);
    dosUnlock(lock);
    EXPECT_EQ(lock.handle, -1);
    std::string seen = capture::readAll(out[0]);
    close(out[0]);
    waitpid(pid, nullptr, 0);
    EXPECT_EQ(seen, "locked the new file");
    EXPECT_EQ(dosLockExclusive(lock, "NODIR\\NOXEL.DAT"), 3);
    EXPECT_EQ(dosLockExclusive(lock, "NONE.DAT"), 2);
    dir("SUB");
    EXPECT_EQ(dosLockExclusive(lock, "SUB"), 5);
}

}  // namespace

namespace {

TEST_F(Files, DeletingKeepsTheNamesTheRunHasSeen) {
    // The listing names readme.txt REA~XFXK.TXT while README.TXT exists; after
    // README.TXT is deleted it must still be found under that name.
    file("README.TXT", "upper");
    file("readme.txt", "lower");
    DosSearchResult r;
    ASSERT_EQ(dosFindFirst("REA*.*", 0x31, r), 0);
    EXPECT_EQ(std::string(view(r.name)), "README.TXT");
    ASSERT_EQ(dosFindNext(r), 0);
    EXPECT_EQ(std::string(view(r.name)), "REA~XFXK.TXT");
    EXPECT_EQ(dosDeleteFile("README.TXT"), 0);
    EXPECT_EQ(dosDeleteFile("REA~XFXK.TXT"), 0);
    EXPECT_FALSE(exists("readme.txt"));
    EXPECT_FALSE(exists("README.TXT"));
}

TEST_F(Files, NamesStayWhileManyOtherDirectoriesAreRead) {
    // The run has seen the aliases of long name a, b and c; however many
    // directories it reads before it deletes them (a deep path is read
    // component by component), each must still name its own file.
    for (const char* x : {"a", "b", "c"}) file(std::string("long name ") + x + ".txt", x);
    std::string deep;
    for (int i = 0; i < 12; ++i) deep += "/d" + std::to_string(i);
    dir(deep.substr(1));
    DosSearchResult r;
    ASSERT_EQ(dosFindFirst("LON~DKZM.TXT", 0x31, r), 0);   // long name a.txt
    EXPECT_EQ(std::string(view(r.name)), "LON~DKZM.TXT");
    std::string dosDeep = "\\D0\\D1\\D2\\D3\\D4\\D5\\D6\\D7\\D8\\D9\\D10\\D11\\X";
    for (const char* doomed : {"LON~DKZM.TXT", "LON~JFHV.TXT"}) {   // a, then b
        EXPECT_EQ(std::string(view(dosExpandPath(dosDeep))), "C:" + dosDeep);
        EXPECT_EQ(dosDeleteFile(doomed), 0) << doomed;
    }
    EXPECT_FALSE(exists("long name a.txt"));
    EXPECT_FALSE(exists("long name b.txt"));
    EXPECT_EQ(read("long name c.txt"), "c");
}

TEST_F(Files, ChangesByOthersAreSeen) {
    file("one.txt", "1");
    EXPECT_EQ(lines("ONE.TXT"), "1|");
    usleep(30000);   // past the directory's time stamp granularity
    file("two.txt", "2");
    EXPECT_EQ(lines("TWO.TXT"), "2|");
    unlink(tree.path("one.txt").c_str());
    EXPECT_EQ(dosOpenText(*f, "ONE.TXT"), 2);
}

}  // namespace

namespace {

// Waiting for another run's lock: the output so far is out before the wait.
TEST_F(Files, OutputIsWrittenBeforeWaitingForTheLock) {
    file("NOXEL.DAT", "x");
    int held = open(tree.path("NOXEL.DAT").c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    int out[2];
    ASSERT_EQ(pipe(out), 0);
    std::string root = tree.root;
    pid_t pid = fork();
    if (pid == 0) {
        close(held);   // the copy in the child would share the parent's lock
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        setenv("NOXEL_DRIVES", ("C=" + root).c_str(), 1);
        if (chdir(root.c_str()) != 0) _exit(126);
        dosInit(0, nullptr);
        dosWrite("waiting ");
        DosLock lock;
        int rc = dosLockExclusive(lock, "NOXEL.DAT");
        dosWrite(rc == 0 ? "locked" : "failed");
        dosExit(0);
    }
    close(out[1]);
    std::string seen;
    char buf[64];
    while (seen.find("waiting ") == std::string::npos) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 3000) <= 0) break;   // not out: the lock is released below all the same
        ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, std::size_t(n));
    }
    EXPECT_EQ(seen, "waiting ");   // out while the lock is still held here
    flock(held, LOCK_UN);
    close(held);
    for (;;) {
        ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, std::size_t(n));
    }
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_EQ(seen, "waiting locked");
}

}  // namespace

namespace {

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

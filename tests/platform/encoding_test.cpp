// Shift_JIS and UTF-8: strict and lossy conversion, texts cut anywhere, plain ASCII.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <algorithm>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "support/e2e.h"

namespace {

TEST(Conversion, StrictAndLossy) {
    std::string out;
    EXPECT_TRUE(hostUtf8ToCp932("日本.txt", out));
    EXPECT_EQ(out, "\x93\xfa\x96\x7b.txt");
    EXPECT_FALSE(hostUtf8ToCp932("caf\xe9", out));
    EXPECT_FALSE(hostUtf8ToCp932("€", out));
    EXPECT_EQ(hostUtf8ToCp932Lossy("a€b\xff日", '?'), "a?b?\x93\xfa");
    EXPECT_TRUE(hostCp932ToUtf8("\x95\x5c", out));
    EXPECT_EQ(out, "表");
    EXPECT_EQ(hostCp932ToUtf8Lossy("A\x81", nullptr), "A?");          // a lead byte at the end
    unsigned char pending = 0;
    EXPECT_EQ(hostCp932ToUtf8Lossy("A\x93", &pending), "A");
    EXPECT_EQ(pending, 0x93);
    EXPECT_EQ(hostCp932ToUtf8Lossy("\xfa!", &pending), "日!");
    EXPECT_EQ(hostCp932ToUtf8Lossy("\x81 A\xb1\xff", nullptr), "? Aｱ?");   // bad pair, katakana, bad byte
}

// Console output is converted one write at a time, a lead byte at the end of
// one write carried into the next: the text must show the same wherever it
// was cut. The fixture (found by fuzzing) is a bad pair whose second byte is
// no ASCII byte (and a katakana of its own when taken alone).
TEST(Conversion, LossyTextShowsTheSameWhereverItIsCut) {
    std::string text = e2e::readFile(std::string(NOXEL_SOURCE_DIR) + "/tests/platform/fixtures/bad-pair-in-pieces.txt");
    ASSERT_EQ(text, "\x81\xd7(");
    std::string whole = hostCp932ToUtf8Lossy(text, nullptr);
    EXPECT_EQ(whole, "?(");
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        SCOPED_TRACE(cut);
        unsigned char pending = 0;
        std::string pieces = hostCp932ToUtf8Lossy(text.substr(0, cut), &pending);
        pieces += hostCp932ToUtf8Lossy(text.substr(cut), &pending);
        if (pending != 0) pieces += '?';
        EXPECT_EQ(pieces, whole);
    }
}

// The whole text through the C library's converter, as the platform converts
// a text that is not plain ASCII; false when the converter rejects a byte.
bool convertedByIconv(const char* to, const char* from, const std::string& in, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) return false;
    std::string buf(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = buf.data();
    std::size_t dstLeft = buf.size();
    bool ok = iconv(cd, &src, &srcLeft, &dst, &dstLeft) != std::size_t(-1) &&
              iconv(cd, nullptr, nullptr, &dst, &dstLeft) != std::size_t(-1);
    iconv_close(cd);
    out.assign(buf.data(), static_cast<std::size_t>(dst - buf.data()));
    return ok;
}

// Plain ASCII texts skip the converter; every text, with or without bytes
// from 0x80 up, must come out as the converter makes it.
TEST(Conversion, AsciiTextsAsTheConverterGivesThem) {
    std::string allAscii;
    for (int b = 0; b < 0x80; ++b) allAscii += static_cast<char>(b);
    const std::vector<std::string> names = {
        "", "F0000.TXT", "readme", "a~b.c", "back\\slash~tilde", "long name with blanks.tar.gz",
        allAscii, "1234567", "12345678", "123456789",   // around the width tested at once
        "日本.txt", "abcdefgh日", "café", "caf\xe9", "abcdefg\xff", "\x80", "€uro", "ｱｲｳ.txt",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        std::string fast, full;
        bool fastOk = hostUtf8ToCp932(name, fast);
        bool fullOk = convertedByIconv("CP932", "UTF-8", name, full);
        EXPECT_EQ(fastOk, fullOk);
        if (fullOk) {
            EXPECT_EQ(fast, full);
            EXPECT_EQ(hostUtf8ToCp932Lossy(name, '_'), full);
        }
        // The Shift_JIS bytes of the name back to UTF-8.
        fullOk = convertedByIconv("UTF-8", "CP932", name, full);
        EXPECT_EQ(hostCp932ToUtf8(name, fast), fullOk);
        if (fullOk) {
            EXPECT_EQ(fast, full);
            EXPECT_EQ(hostCp932ToUtf8Lossy(name, nullptr), full);
        }
    }
    // A character the converter drops without a trace (a tag character)
    // becomes the replacement, as any other without a Shift_JIS form.
    EXPECT_EQ(hostUtf8ToCp932Lossy("a\xf3\xa0\x81\xbb.txt", '_'), "a_.txt");
    // A lead byte carried over from the text before joins the first byte,
    // also when the rest is plain ASCII.
    unsigned char pending = 0x93;
    EXPECT_EQ(hostCp932ToUtf8Lossy("\xfa", &pending), "日");
    pending = 0x93;
    EXPECT_EQ(hostCp932ToUtf8Lossy("AB", &pending), "鄭B");
    pending = 0x93;
    EXPECT_EQ(hostCp932ToUtf8Lossy("\r\n", &pending), "?\r\n");
    EXPECT_EQ(pending, 0);
}

}  // namespace

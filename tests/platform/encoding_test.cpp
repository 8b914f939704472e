// Shift_JIS and UTF-8: strict and lossy conversion, texts cut anywhere, plain ASCII.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_text.h"
#include "support/e2e.h"
#include "text/dbcs.h"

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
    // clang-format off
    const std::vector<std::string> names = {
        "", "F0000.TXT", "readme", "a~b.c", "back\\slash~tilde", "long name with blanks.tar.gz",
        allAscii, "1234567", "12345678", "123456789",   // around the width tested at once
        "日本.txt", "abcdefgh日", "café", "caf\xe9", "abcdefg\xff", "\x80", "€uro", "ｱｲｳ.txt",
    };
    // clang-format on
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

namespace {

// The lossy rules a character at a time, each character through a converter
// of the test's own: a pair (a lead byte and the byte after it) or a byte
// from 0x80 up that converts alone shows as the converter gives it; a bad
// pair is '?' and, when its second byte is ASCII, that byte for itself; a
// byte from 0x80 up that does not convert (or gives nothing) is '?'; a lead
// byte at the end is '?'.
std::string lossyByCharacters(const std::string& text) {
    std::string out, piece;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        if (b < 0x80) {
            out += text[i++];
        } else if (lead && i + 1 == text.size()) {
            out += '?';
            ++i;
        } else if (lead) {
            if (convertedByIconv("UTF-8", "CP932", text.substr(i, 2), piece)) {
                out += piece;
                i += 2;
            } else {
                out += '?';
                i += static_cast<unsigned char>(text[i + 1]) >= 0x80 ? 2 : 1;
            }
        } else {
            out += convertedByIconv("UTF-8", "CP932", text.substr(i, 1), piece) && !piece.empty() ? piece : "?";
            ++i;
        }
    }
    return out;
}

// Texts are converted by forms looked up a row of pairs at a time: every
// text must show as converting it a character at a time shows it, whichever
// pair of a row is met first, and wherever a text is cut into pieces.
TEST(Conversion, LossyTextsShowAsConvertedACharacterAtATime) {
    std::mt19937 random(26);
    // Rows first met at an unusual second byte, at a usual one, at a refused one.
    for (const char* first : {"\x88\x20", "\x89\x9f", "\x85\x40", "\xfc\xfc", "\xeb\x40"}) {
        EXPECT_EQ(hostCp932ToUtf8Lossy(first, nullptr), lossyByCharacters(first)) << first;
    }
    std::vector<int> leads;
    for (int b = 0x80; b < 0x100; ++b) leads.push_back(b);
    std::shuffle(leads.begin(), leads.end(), random);
    for (int b : leads) {
        SCOPED_TRACE(b);
        std::string row;
        for (int t = 0; t < 0x100; ++t) {
            std::string pair = {static_cast<char>(b), static_cast<char>(t)};
            ASSERT_EQ(hostCp932ToUtf8Lossy(pair, nullptr), lossyByCharacters(pair)) << t;
            ASSERT_EQ(hostCp932ToUtf8Lossy("x" + pair + "y", nullptr), lossyByCharacters("x" + pair + "y")) << t;
            row += pair;
        }
        EXPECT_EQ(hostCp932ToUtf8Lossy(row, nullptr), lossyByCharacters(row));
        EXPECT_EQ(hostCp932ToUtf8Lossy(std::string(1, static_cast<char>(b)), nullptr),
                  lossyByCharacters(std::string(1, static_cast<char>(b))));
    }
    // Random texts, mostly characters of a few rows as remarks are, cut into
    // two pieces everywhere.
    const std::string bytes = "A \x82\x83\x88\x93\x81\xfa\x40\xa0\xb1\xdf\x80\xfd\x7f\x0d\x5c\x9f\xe0\xfc";
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        std::size_t length = random() % 24;
        for (std::size_t k = 0; k < length; ++k) text += bytes[random() % bytes.size()];
        std::string whole = lossyByCharacters(text);
        ASSERT_EQ(hostCp932ToUtf8Lossy(text, nullptr), whole) << text;
        std::size_t cut = text.empty() ? 0 : random() % (text.size() + 1);
        unsigned char pending = 0;
        std::string pieces;
        hostAppendCp932AsUtf8(pieces, text.substr(0, cut), &pending);
        hostAppendCp932AsUtf8(pieces, text.substr(cut), &pending);
        if (pending != 0) pieces += '?';
        ASSERT_EQ(pieces, whole) << text << " cut at " << cut;
    }
}

}  // namespace

// The country block: date order and clock from the locale's name, and the
// NOXEL_COUNTRY override with any two raw bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/dos.h"
#include "platform/host_country.h"

namespace {

// Checks which date code and clock a locale name gives by itself, with no environment variable
// involved.
TEST(Country, FromLocaleName) {
    // clang-format off
    struct Case { const char* name; int code; bool clock24; };
    // Neither half of a name decides alone: es_US goes with en_US and en_GB does not, while sv_FI
    // goes with sv_SE. Encoding and modifier suffixes change nothing, and a bare language such as
    // "de" is enough.
    const Case cases[] = {
        {"", 0, false}, {"C", 0, false}, {"POSIX", 0, false}, {"C.UTF-8", 0, false}, {"C.utf8", 0, false},
        {"en_US", 0, false}, {"en_US.UTF-8", 0, false}, {"es_US.UTF-8", 0, false},
        {"ja_JP", 2, true}, {"ja_JP.eucJP", 2, true}, {"zh_CN.GB18030", 2, true}, {"zh_TW", 2, true},
        {"ko_KR.UTF-8", 2, true}, {"hu_HU", 2, true}, {"sv_SE.UTF-8", 2, true}, {"sv_FI", 2, true},
        {"en_GB.UTF-8", 1, true}, {"de_DE.UTF-8@euro", 1, true}, {"fr_FR", 1, true}, {"it_IT", 1, true},
        {"pt_BR", 1, true}, {"ru_RU.KOI8-R", 1, true}, {"de", 1, true},
    };
    // clang-format on
    for (const auto& c : cases) {
        CountryChoice choice = hostCountryOfLocale(c.name);
        EXPECT_EQ(choice.dateCode, c.code) << c.name;
        EXPECT_EQ(choice.clock24, c.clock24) << c.name;
    }
}

TEST(Country, OverrideParsing) {
    // clang-format off
    struct Case { const char* text; bool ok; int date; int time; };
    // Accepted texts are two decimal numbers with one comma between, each fitting a byte: 255
    // passes and 256 fails. A sign, a blank or a third number makes the whole text fail.
    const Case cases[] = {
        {"0,0", true, 0, 0}, {"2,1", true, 2, 1}, {"3,0", true, 3, 0}, {"0,2", true, 0, 2},
        {"255,255", true, 255, 255}, {"256,0", false, 0, 0}, {"1", false, 0, 0}, {"1,", false, 0, 0},
        {",1", false, 0, 0}, {"1,1,1", false, 0, 0}, {"a,b", false, 0, 0}, {"", false, 0, 0},
        {"-1,0", false, 0, 0}, {"1, 1", false, 0, 0},
    };
    // clang-format on
    for (const auto& c : cases) {
        // No accepted case holds 99, so a parser that returned true without storing both numbers
        // would be caught.
        std::uint8_t d = 99, t = 99;
        EXPECT_EQ(hostParseCountryOverride(c.text, d, t), c.ok) << c.text;
        // After a refusal only the result is checked; what d and t then hold is left open.
        if (c.ok) {
            EXPECT_EQ(d, c.date) << c.text;
            EXPECT_EQ(t, c.time) << c.text;
        }
    }
}

TEST(Country, BlockFromEnvironment) {
    // clang-format off
    struct Case { const char* lcAll; const char* lcTime; const char* lang; const char* forced; int date; int time; };
    // clang-format on
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, 0, 0},
        {"C", "de_DE", "ja_JP", nullptr, 0, 0},          // LC_ALL first
        {"", "de_DE", "ja_JP", nullptr, 1, 1},           // an empty LC_ALL counts as unset
        {nullptr, nullptr, "ja_JP.UTF-8", nullptr, 2, 1},
        {nullptr, nullptr, "en_US.UTF-8", nullptr, 0, 0},
        {"de_DE", nullptr, nullptr, "2,0", 2, 0},         // the override wins
        {"C", nullptr, nullptr, "3,7", 3, 7},            // raw bytes, even unusable ones
        {"de_DE", nullptr, nullptr, "junk", 1, 1},       // a malformed override is ignored
    };
    for (const auto& c : cases) {
        // A null value removes the variable, which differs from setting it to "". All four are set
        // or removed each round, so nothing carries over from the case before.
        auto set = [](const char* name, const char* value) {
            if (value) setenv(name, value, 1);
            else unsetenv(name);
        };
        set("LC_ALL", c.lcAll);
        set("LC_TIME", c.lcTime);
        set("LANG", c.lang);
        set("NOXEL_COUNTRY", c.forced);
        // Asked anew each round, so the block must follow the environment as it is at the call.
        DosCountryInfo info = dosCountryInfo();
        EXPECT_EQ(info.bytes[0], c.date) << (c.forced ? c.forced : "-");
        // Byte 17 holds the clock, 1 for 24 hours, and byte 0 the date code: ja_JP.UTF-8 gives 2
        // and 1.
        EXPECT_EQ(info.bytes[17], c.time) << (c.forced ? c.forced : "-");
    }
    // The environment belongs to the whole process, so tests run after this one would otherwise
    // see the last case's values.
    unsetenv("LC_ALL");
    unsetenv("LC_TIME");
    unsetenv("LANG");
    unsetenv("NOXEL_COUNTRY");
}

}  // namespace

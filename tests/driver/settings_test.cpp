// Every bad setting is said: a NOXEL_COUNTRY that is not two numbers D,T is
// reported on standard error, as a wrong NOXEL_DRIVES entry is, and the
// locale's date order and clock are used; a locale that is named but not
// installed takes its character set from its name, as its date order.
#include <gtest/gtest.h>

#include <locale.h>
#include <clocale>

#include <string>

#include "support/e2e.h"

namespace {

using txt::crlf;

struct Outcome {
    std::string out, err;
    int status;
};

Outcome listA(const std::vector<std::pair<std::string, std::string>>& env) {
    e2e::Tree tree;
    e2e::createFiles(tree.root, {{"A.TXT", "a"}});
    e2e::setTime(tree.path("A.TXT"), 1993, 7, 9, 14, 5);
    e2e::Result r = e2e::runNoxel(tree.root, {.env = env, .args = {"-C", "-N", "A.TXT"}, .errApart = true});
    return {r.out, r.err, r.status};
}

TEST(Settings, AMalformedCountryIsSaidAndIgnored) {
    const std::string usDate = crlf({"A        TXT       1 07-09-93 02:05p *"});
    for (const char* value : {"-1,0", "256,1", "a,b", "", "1", "1,1,1", "1;1", " 1,1"}) {
        SCOPED_TRACE(std::string("[") + value + "]");
        Outcome o = listA({{"NOXEL_COUNTRY", value}});
        EXPECT_EQ(o.out, usDate);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(o.err, std::string("noxel: NOXEL_COUNTRY \"") + value +
                             "\" ignored; it takes D,T, two numbers from 0 to 255 (the locale's date order and clock "
                             "are used)\r\n");
    }
    // A well-formed value is used and not reported; a number it does not
    // know ends the run (status 8), as the manual says.
    Outcome dayMonth = listA({{"NOXEL_COUNTRY", "1,1"}});
    EXPECT_EQ(dayMonth.out, crlf({"A        TXT       1 09-07-93 14:05 *"}));
    EXPECT_EQ(dayMonth.err, "");
    Outcome unknown = listA({{"NOXEL_COUNTRY", "3,0"}});
    EXPECT_EQ(unknown.out, crlf({"Internal error--sorry!"}));
    EXPECT_EQ(unknown.status, 8);
    EXPECT_EQ(unknown.err, "");
}

// Whether a locale of that name can be loaded on this machine.
bool installed(const char* name) {
    locale_t l = newlocale(LC_ALL_MASK, name, nullptr);
    if (l == nullptr) return false;
    freelocale(l);
    return true;
}

TEST(Settings, ALocaleNamedButNotInstalledTakesItsCharacterSetFromItsName) {
    // A file named あ.TXT (host name in UTF-8).
    const std::string hostName = "\xE3\x81\x82.TXT";
    struct Case {
        const char* locale;
        std::string out;   // the listing through a pipe
    };
    const Case cases[] = {
        // UTF-8: the name in UTF-8, lines ended by LF (a pipe); day-month-year from the name.
        {"en_GB.UTF-8", "\xE3\x81\x82       TXT       1 09-07-93 14:05 *\n"},
        {"de_DE.utf8", "\xE3\x81\x82       TXT       1 09-07-93 14:05 *\n"},
        {"en_US.UTF-8@euro", "\xE3\x81\x82       TXT       1 07-09-93 02:05p *\n"},
        // Another character set: Shift_JIS bytes and CR LF, as with C.
        {"fr_FR.ISO-8859-1", "\x82\xA0       TXT       1 09-07-93 14:05 *\r\n"},
        {"ja_JP.eucJP", "\x82\xA0       TXT       1 93-07-09 14:05 *\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        if (installed(c.locale)) continue;   // only a locale that cannot be loaded is the case here
        e2e::Tree tree;
        e2e::createFiles(tree.root, {{hostName, "a"}});
        e2e::setTime(tree.path(hostName), 1993, 7, 9, 14, 5);
        e2e::Result r = e2e::runNoxel(tree.root, {.env = {{"LC_ALL", c.locale}}, .args = {"-C", "-N", "*.TXT"}});
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.status, 0);
    }
}

}  // namespace

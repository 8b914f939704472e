// Fuzz target for the country setting: any NOXEL_COUNTRY value and locale
// names (LC_ALL, LC_TIME, LANG, each set, empty or unset). The override is
// taken exactly when it is D,T (two numbers of up to four digits, at most
// 255 each), else the first locale name set gives the date order and clock
// (a codeset or modifier never changes them); the country block then holds
// what was chosen, the run stops with error 8 for a value it does not know,
// and otherwise every packed date and time is shown with its fields in the
// chosen order and clock.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "harness.h"
#include "listing/datetime.h"
#include "platform/host_country.h"

namespace {

using harness::check;

// A number of one to four digits, at most 255, from `at`; -1 for none.
int smallNumber(std::string_view text, std::size_t& at) {
    std::size_t from = at;
    int value = 0;
    while (at < text.size() && at - from < 4 && text[at] >= '0' && text[at] <= '9') value = value * 10 + (text[at++] - '0');
    return at == from || value > 255 ? -1 : value;
}

bool overrideOf(std::string_view text, int& date, int& time) {
    std::size_t at = 0;
    date = smallNumber(text, at);
    if (date < 0 || at >= text.size() || text[at++] != ',') return false;
    time = smallNumber(text, at);
    return time >= 0 && at == text.size();
}

// Sets or unsets a variable: an unset one is given as nullptr.
void putVariable(const char* name, const char* value) {
    if (value == nullptr) {
        unsetenv(name);
    } else {
        setenv(name, value, 1);
    }
}

int field(std::string_view text, std::size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    harness::Bytes in = harness::begin(data, size);
    unsigned which = in.byte();   // bit k: variable k is set
    std::string country(in.piece('\0'));
    std::string locales[3];
    for (auto& l : locales) l = in.piece('\0');
    putVariable("NOXEL_COUNTRY", (which & 1) != 0 ? country.c_str() : nullptr);
    const char* names[] = {"LC_ALL", "LC_TIME", "LANG"};
    for (int k = 0; k < 3; ++k) putVariable(names[k], (which & (2u << k)) != 0 ? locales[k].c_str() : nullptr);

    std::uint8_t date = 0, time = 0;
    int wantDate = 0, wantTime = 0;
    bool overridden = overrideOf(country, wantDate, wantTime);
    check(hostParseCountryOverride(country, date, time) == overridden, "override taken or not: " + country);
    if (overridden) check(date == wantDate && time == wantTime, "override values");

    if ((which & 1) == 0 || !overridden) {
        std::string_view locale;
        for (int k = 0; k < 3 && locale.empty(); ++k) {
            if ((which & (2u << k)) != 0) locale = locales[k];
        }
        CountryChoice c = hostCountryOfLocale(locale);
        check(c.dateCode <= 2 && c.clock24 == (c.dateCode != 0), "locale choice");
        std::string_view base = locale.substr(0, locale.find_first_of(".@"));
        CountryChoice plain = hostCountryOfLocale(base);
        check(plain.dateCode == c.dateCode && plain.clock24 == c.clock24, "codeset changes the choice");
        wantDate = c.dateCode;
        wantTime = c.clock24 ? 1 : 0;
    }
    DosCountryInfo info = dosCountryInfo();
    check(info.bytes[0] == wantDate && info.bytes[17] == wantTime, "country block");

    int status = harness::exitStatusOf(readCountryInfo);
    check(status == (wantDate > 2 || wantTime > 1 ? 8 : -1), "status " + std::to_string(status));
    if (status != -1) return 0;
    check(dateFormatCode == wantDate && clock24 == (wantTime == 1), "conventions read");

    // The dates and times that follow, as the listing shows them.
    while (!in.rest.empty()) {
        std::uint32_t t = in.number(4);
        std::string text(view(dateTimeText(t)));
        check(text.size() == (clock24 ? 14u : 15u) && text[2] == '-' && text[5] == '-' && text[8] == ' ' && text[11] == ':',
              "date-time form " + text);
        int year = int((1980 + (t >> 25)) % 100), month = int(t >> 21 & 15), day = int(t >> 16 & 31);
        int hours = int(t >> 11 & 31), minutes = int(t >> 5 & 63);
        int order[3][3] = {{month, day, year}, {day, month, year}, {year, month, day}};
        for (int k = 0; k < 3; ++k) check(field(text, 3 * std::size_t(k)) == order[dateFormatCode][k], "date field of " + text);
        check(field(text, 12) == minutes, "minutes of " + text);
        if (clock24) {
            check(field(text, 9) == hours, "hours of " + text);
        } else {
            check(text[14] == (hours < 12 ? 'a' : 'p') && field(text, 9) == (hours % 12 == 0 ? 12 : hours % 12),
                  "12-hour clock of " + text);
        }
    }
    return 0;
}

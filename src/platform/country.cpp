// The country block: the date order and clock of the locale's territory
// (LC_ALL, then LC_TIME, then LANG), or two raw bytes from NOXEL_COUNTRY.
#include <cstdlib>

#include "platform/dos.h"
#include "platform/host_country.h"

// Chooses a date code and a clock flag and puts them into bytes 0 and 17 of the country block. A
// well-formed override decides both; otherwise the locale name does, cut at its first '.' or '@'
// and split at '_'. For example, "de_DE.UTF-8" gives date code 1 and the 24-hour clock, and
// territory US is tested before the language. An empty name is treated like "C".
CountryChoice hostCountryOfLocale(std::string_view localeName) {
    std::string_view name = localeName.substr(0, localeName.find_first_of(".@"));
    if (name.empty() || name == "C" || name == "POSIX") return {0, false};
    std::size_t underscore = name.find('_');
    std::string_view language = name.substr(0, underscore);
    std::string_view territory = underscore == std::string_view::npos ? std::string_view() : name.substr(underscore + 1);
    if (territory == "US") return {0, false};
    if (language == "ja" || language == "zh" || language == "ko" || language == "hu" || language == "sv") {
        return {2, true};
    }
    return {1, true};
}

// Accepts exactly two decimal numbers from 0 to 255 with a comma between and nothing else, not
// even a space: "2,1" gives 2 and 1. The outputs are written only on success.
bool hostParseCountryOverride(std::string_view text, std::uint8_t& dateCode, std::uint8_t& timeFormat) {
    int values[2] = {0, 0};
    std::size_t i = 0;
    for (int k = 0; k < 2; ++k) {
        std::size_t digits = 0;
        // At most four digits are taken, which keeps the int from overflowing; a fifth is left
        // over and fails the comma or end test.
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 4) {
            values[k] = values[k] * 10 + (text[i] - '0');
            ++i;
            ++digits;
        }
        if (digits == 0 || values[k] > 255) return false;
        if (k == 0) {
            if (i >= text.size() || text[i] != ',') return false;
            ++i;
        }
    }
    if (i != text.size()) return false;
    dateCode = static_cast<std::uint8_t>(values[0]);
    timeFormat = static_cast<std::uint8_t>(values[1]);
    return true;
}

// The first of LC_ALL, LC_TIME and LANG that is set and not empty.
static std::string_view localeName() {
    for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(variable);
        // The returned view points into the environment's own string, so it must be used before
        // that variable changes.
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

DosCountryInfo dosCountryInfo() {
    DosCountryInfo info;
    const char* forced = std::getenv("NOXEL_COUNTRY");
    std::uint8_t dateCode = 0, timeFormat = 0;
    // A malformed override is passed over silently and the locale decides instead.
    if (forced == nullptr || !hostParseCountryOverride(forced, dateCode, timeFormat)) {
        CountryChoice c = hostCountryOfLocale(localeName());
        dateCode = c.dateCode;
        timeFormat = c.clock24 ? 1 : 0;
    }
    info.bytes[0] = dateCode;
    info.bytes[17] = timeFormat;
    return info;
}

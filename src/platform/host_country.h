// The country's date order and clock from the locale, and the codeset a
// locale's name gives. Private to the platform.
#pragma once

#include <cstdint>
#include <string_view>

// Date-format code and 24-hour clock of a locale name such as "de_DE.UTF-8".
struct CountryChoice {
    std::uint8_t dateCode = 0;
    bool clock24 = false;
};
CountryChoice hostCountryOfLocale(std::string_view localeName);

// Parses "D,T" (two numbers 0-255); false when it is not of that form.
bool hostParseCountryOverride(std::string_view text, std::uint8_t& dateCode, std::uint8_t& timeFormat);

// Whether a locale's name (en_US.UTF-8, ja_JP.utf8) gives UTF-8 as its
// codeset: what a locale named but not installed is taken to use.
bool hostNameGivesUtf8(std::string_view localeName);

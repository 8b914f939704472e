// The padded (12-column) and display forms of a file name.
#include "text/names.h"

#include "text/dbcs.h"

// From the first '*' of columns [first, last) on, every column becomes '?'.
static void expandStarField(PaddedName& padded, std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
        if (padded.bytes[i] == '*') {
            for (std::size_t j = i; j < last; ++j) padded.bytes[j] = '?';
            return;
        }
    }
}

// A name part of 9 bytes or more spills into columns 9 to 12 and the extension
// then overwrites columns 10 onward. An extension of more than 3 bytes keeps
// its first 3 bytes, so the result is always exactly 12 columns.
PaddedName toPaddedName(std::string_view name, bool expandStar) {
    name = name.substr(0, 12);
    std::size_t space = name.find(' ');
    if (space != std::string_view::npos && space >= 1) name = name.substr(0, space);

    PaddedName padded;
    std::memset(padded.bytes, ' ', 12);
    padded.length = 12;

    int d = findCharDbcs('.', name);
    if (d >= 2) {
        std::string_view base = name.substr(0, static_cast<std::size_t>(d - 1));
        std::string_view ext = name.substr(static_cast<std::size_t>(d)).substr(0, 3);
        std::memcpy(padded.bytes, base.data(), base.size());
        std::memcpy(padded.bytes + 9, ext.data(), ext.size());
    } else {
        std::memcpy(padded.bytes, name.data(), name.size());
    }

    if (expandStar) {
        expandStarField(padded, 0, 8);
        expandStarField(padded, 9, 12);
    }
    return padded;
}

PaddedName toDisplayName(std::string_view padded, bool dotted, bool upperCase) {
    Text text = convertCase(padded.substr(0, 12), upperCase);
    if (!dotted) return bounded<12>(view(text));

    if (text.length >= 9) text.bytes[8] = '.';
    for (int p = findCharDbcs(' ', view(text)); p > 0; p = findCharDbcs(' ', view(text))) {
        std::memmove(text.bytes + p - 1, text.bytes + p, text.length - static_cast<std::size_t>(p));
        text.length = static_cast<std::uint8_t>(text.length - 1);
    }
    if (lastChar(view(text)) == '.') text.length = static_cast<std::uint8_t>(text.length - 1);
    PaddedName display = bounded<12>(view(text));
    while (display.length < 12) appendText(display, " ");
    return display;
}

// Text helpers shared by the tests: readable tables with '_' standing for a
// blank, and lines joined with CR LF as the program writes them.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace txt {

// '_' stands for a blank, so that tables show every column.
inline std::string blanks(std::string s) {
    for (char& c : s)
        if (c == '_') c = ' ';
    return s;
}

// Lines joined, each ended by CR LF.
inline std::string crlf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& line : lines) s += line + "\r\n";
    return s;
}

// The parts joined in order, by appending to one string (GCC 12 at -O3 warns
// falsely on a literal added to a temporary string: -Wrestrict).
inline std::string cat(std::initializer_list<std::string_view> parts) {
    std::string s;
    for (auto part : parts) s += part;
    return s;
}

// Lines with '_' for blanks, each ended by CR LF.
inline std::string blankLines(std::initializer_list<std::string> lines) {
    std::string s;
    for (const auto& line : lines) s += blanks(line) + "\r\n";
    return s;
}

}  // namespace txt

// Text helpers shared by the tests: readable tables with '_' standing for a
// blank, and lines joined with CR LF as the program writes them.
#pragma once

#include <initializer_list>
#include <string>
#include <vector>

namespace txt {

// '_' stands for a blank, so that tables show every column.
inline std::string blanks(std::string s) {
    for (char& c : s) if (c == '_') c = ' ';
    return s;
}

// Lines joined, each ended by CR LF.
inline std::string crlf(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& line : lines) s += line + "\r\n";
    return s;
}

// Lines with '_' for blanks, each ended by CR LF.
inline std::string blankLines(std::initializer_list<std::string> lines) {
    std::string s;
    for (const auto& line : lines) s += blanks(line) + "\r\n";
    return s;
}

}  // namespace txt

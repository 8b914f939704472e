// PathText: a text held whole, whatever its length, for the file pattern and
// the paths built from it. The host allows paths far longer than the program's
// fixed texts hold, and a path that is cut names another file. It offers the
// operations of BoundedString that paths use, under the same names.
#pragma once

#include <string>
#include <string_view>

struct PathText {
    std::string bytes;
};

inline std::string_view view(const PathText& t) {
    return t.bytes;
}

// t := value (which may be a part of t itself).
inline void assign(PathText& t, std::string_view value) {
    t.bytes = std::string(value);
}

inline void appendText(PathText& t, std::string_view value) {
    t.bytes += std::string(value);
}

inline bool isEmpty(const PathText& t) {
    return t.bytes.empty();
}

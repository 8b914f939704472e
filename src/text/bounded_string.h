// BoundedString: the length-prefixed byte string of fixed capacity that
// carries every text of the program (names, paths, remarks, data-file lines).
// Assigning a longer value keeps its first N bytes; positions count from 1,
// and 0 means "not found".
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

template <std::size_t N>
struct BoundedString {
    static_assert(N >= 1 && N <= 255, "a BoundedString holds at most 255 bytes");
    std::uint8_t length = 0;
    char bytes[N] = {};
};

// The widest text, for results whose capacity the caller decides by assigning.
using Text = BoundedString<255>;

// The bytes of s; valid as long as s lives and is not changed.
template <std::size_t N>
std::string_view view(const BoundedString<N>& s) {
    // A length never exceeds N; saying so lets the optimizer see that a copy
    // of the bytes stays inside s, which it cannot tell from the length's type.
    if constexpr (N < 255) {
        if (s.length > N) __builtin_unreachable();
    }
    return std::string_view(s.bytes, s.length);
}

// s := the first N bytes of value.
template <std::size_t N>
void assign(BoundedString<N>& s, std::string_view value) {
    std::size_t n = std::min(value.size(), N);
    if (n > 0) std::memmove(s.bytes, value.data(), n);
    s.length = static_cast<std::uint8_t>(n);
}

// A new BoundedString holding the first N bytes of value.
template <std::size_t N>
BoundedString<N> bounded(std::string_view value) {
    BoundedString<N> s;
    assign(s, value);
    return s;
}

template <std::size_t N>
bool isEmpty(const BoundedString<N>& s) {
    return s.length == 0;
}

// target := target followed by text, cut to the target's capacity.
template <std::size_t N>
void appendText(BoundedString<N>& target, std::string_view text) {
    std::size_t room = N - target.length;
    std::size_t n = std::min(room, text.size());
    if (n > 0) std::memmove(target.bytes + target.length, text.data(), n);
    target.length = static_cast<std::uint8_t>(target.length + n);
}

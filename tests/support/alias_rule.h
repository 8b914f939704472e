// The alias rule as users read it, written out apart from the program, so
// that tests can craft names that collide with a given name's alias (as an
// adversary who may create files in a directory would) and pin the rule's
// values: for ASCII host names, the basis (upper case, blanks and every dot
// but the last dropped, 3 bytes), '~', four characters of the 20-bit hash,
// and up to 3 bytes of the last extension.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace alias {

// The top 20 bits of the seeded, mixed 64-bit FNV-1a hash of the name's bytes.
inline std::uint32_t hash(std::string_view name, int seed) {
    std::uint64_t h = 0xCBF29CE484222325ull ^ (static_cast<std::uint64_t>(seed) * 0x9E3779B97F4A7C15ull);
    for (char c : name) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001B3ull;
    }
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 31;
    return static_cast<std::uint32_t>(h >> 44);
}

// Twenty bits in four characters, five bits a character from the high end.
inline std::string digits(std::uint32_t number) {
    static const char alphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    std::string out;
    for (int i = 3; i >= 0; --i) out += alphabet[(number >> (5 * i)) & 31];
    return out;
}

// The alias of seed `seed` of an ASCII name of letters, digits, blanks, dots,
// '-' and '_'.
inline std::string of(std::string_view name, int seed = 0) {
    std::size_t lastDot = std::string_view::npos;
    bool started = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '.' && started) lastDot = i;
        if (name[i] != '.' && name[i] != ' ') started = true;
    }
    std::string basis, extension;
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == ' ' || c == '.') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        std::string& part = lastDot == std::string_view::npos || i < lastDot ? basis : extension;
        if (part.size() < 3) part += c;
    }
    std::string out = (basis.empty() ? std::string("_") : basis) + "~" + digits(hash(name, seed));
    return extension.empty() ? out : out + "." + extension;
}

// A name prefix + a number + suffix whose alias of seed `seed` is `wanted`
// (the prefix and suffix give the basis and extension): what an adversary
// finds in a second.
inline std::string nameWithAlias(const std::string& wanted, const std::string& prefix, const std::string& suffix,
                                 int seed = 0) {
    static const std::string alphabet = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
    std::uint32_t number = 0;
    for (char c : wanted.substr(wanted.find('~') + 1, 4)) number = number * 32 + static_cast<std::uint32_t>(alphabet.find(c));
    std::string candidate = of(prefix + "0" + suffix, seed);
    auto digitsDropped = [](std::string a) { return a.erase(a.find('~') + 1, 4); };
    if (digitsDropped(candidate) != digitsDropped(wanted)) return {};   // another basis or extension
    for (std::uint64_t n = 0;; ++n) {
        candidate = prefix + std::to_string(n) + suffix;
        if (hash(candidate, seed) == number && of(candidate, seed) == wanted) return candidate;
    }
}

}  // namespace alias

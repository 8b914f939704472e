// Builders for hand-made ARC and LZH archives: the headers that real archivers
// never write (damaged, cut short, oversized) are made from these.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/dos_time.h"

namespace archive_bytes {

using dos_time::dosDate;
using dos_time::dosTime;
using dos_time::packed;

inline std::string le16(std::uint32_t v) {
    return {char(v & 0xFF), char(v >> 8 & 0xFF)};
}

inline std::string le32(std::uint32_t v) {
    return le16(v & 0xFFFF) + le16(v >> 16);
}

// --- ARC -----------------------------------------------------------------------

struct ArcMember {
    std::string name;              // up to 13 bytes are written, NUL-filled
    std::string data;              // the "compressed" bytes
    std::uint32_t size = 0;        // uncompressed size field
    std::uint16_t date = dosDate(1993, 7, 9);
    std::uint16_t time = dosTime(17, 30);
    std::uint8_t method = 2;
    std::uint32_t packedSize = 0xFFFFFFFF;  // default: data.size()
};

// The 29-byte header and the data of one member.
inline std::string arcMember(const ArcMember& m) {
    std::string name = m.name.substr(0, 13);
    name.resize(13, '\0');
    std::uint32_t packedSize = m.packedSize == 0xFFFFFFFF ? std::uint32_t(m.data.size()) : m.packedSize;
    return std::string("\x1A") + char(m.method) + name + le32(packedSize) + le16(m.date) + le16(m.time) +
           le16(0) + le32(m.size) + m.data;
}

inline const std::string arcEnd("\x1A\0", 2);

inline std::string arcArchive(const std::vector<ArcMember>& members, bool endMarker = true) {
    std::string s;
    for (const auto& m : members) s += arcMember(m);
    if (endMarker) s += arcEnd;
    return s;
}

// --- LZH -----------------------------------------------------------------------

struct LzhMember {
    std::string name;              // level 0/1: base header; level 2: name extension
    std::string data;
    std::uint32_t size = 0;
    std::uint16_t date = dosDate(1993, 7, 9);
    std::uint16_t time = dosTime(23, 59);
    std::uint32_t unixTime = 0;    // level 2
    std::string method = "-lh0-";
    std::string extra;             // level 0: bytes after the name's CRC, inside the header
    std::vector<std::string> extensions;  // level 1 and 2: type byte + data, each
};

// An extended header record: type and data, followed by the size of the next.
inline std::string extension(std::uint8_t type, const std::string& data) {
    return std::string(1, char(type)) + data;
}

// Chains extension records: each is followed by the size of the next (0 ends).
inline std::string chain(const std::vector<std::string>& records) {
    std::string s;
    for (std::size_t i = 0; i < records.size(); ++i) {
        std::size_t next = i + 1 < records.size() ? records[i + 1].size() + 2 : 0;
        s += records[i] + le16(std::uint32_t(next));
    }
    return s;
}

inline std::string firstSize(const std::vector<std::string>& records) {
    return le16(records.empty() ? 0 : std::uint32_t(records[0].size() + 2));
}

// Level 0: size byte h, sum, method, sizes, time, date, attr, level, name.
inline std::string lzh0(const LzhMember& m) {
    std::string body = m.method + le32(std::uint32_t(m.data.size())) + le32(m.size) + le16(m.time) +
                       le16(m.date) + '\x20' + '\x00' + char(m.name.size()) + m.name + le16(0) + m.extra;
    return std::string(1, char(body.size())) + '\0' + body + m.data;
}

// Level 1: as level 0 plus OS id and the extended headers, whose bytes the
// compressed-size field counts.
inline std::string lzh1(const LzhMember& m) {
    std::string exts = chain(m.extensions);
    std::string body = m.method + le32(std::uint32_t(m.data.size() + exts.size())) + le32(m.size) +
                       le16(m.time) + le16(m.date) + '\x20' + '\x01' + char(m.name.size()) + m.name +
                       le16(0) + 'M' + firstSize(m.extensions);
    return std::string(1, char(body.size())) + '\0' + body + exts + m.data;
}

// Level 2: a 16-bit size of the whole header; the name in extension 0x01.
inline std::string lzh2(const LzhMember& m) {
    std::vector<std::string> records = {extension(0x00, le16(0))};
    if (!m.name.empty()) records.push_back(extension(0x01, m.name));
    for (const auto& e : m.extensions) records.push_back(e);
    std::string exts = chain(records);
    std::string rest = m.method + le32(std::uint32_t(m.data.size())) + le32(m.size) + le32(m.unixTime) +
                       '\x20' + '\x02' + le16(0) + 'U' + firstSize(records) + exts;
    std::uint32_t total = std::uint32_t(rest.size() + 2);
    return le16(total) + rest + m.data;
}

}  // namespace archive_bytes

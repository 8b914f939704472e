// The index from entry names to entry numbers, so that a pass over N data-file
// lines against M entries costs O(N + M).
//
// An open-addressing hash table whose slots hold the lowest entry number of
// each distinct name, and a chain that links the entries of one name in table
// order. A bitmap of the names' tags, small enough to stay in the first-level
// cache, turns away most names that no entry has before the table is touched.
#include <cstdint>
#include <cstring>
#include <vector>

#include "datafile/name_index.h"
#include "scan/entries.h"
#include "text/dbcs.h"

// The slots are a power of two, at least 256 and at least twice as many as
// the entries: short probes, and a table of a small directory (noxel-find
// indexes one after another) that is soon cleared.
constexpr std::size_t fewestSlots = 256;
constexpr std::size_t tagBits = 16384;     // 2 kB: a bit for the low 14 bits of a tag

static std::size_t indexSlots = 0;
static std::vector<std::uint32_t> slotEntry;            // 0: empty slot
static std::vector<std::uint16_t> slotTag;              // more bits of the name's hash
static std::uint64_t tagSeen[tagBits / 64];             // the tags of the indexed names
static std::vector<std::uint32_t> nextSameName;         // by entry
static std::vector<std::uint32_t> lastSameName;         // for the first entry of a name
bool entryFirstBytes[256];

// A multiplicative hash of a name; a 12-byte name (every padded name) is
// hashed from its two words, which plainNameField gives without a copy.
static std::uint64_t hashWords(std::uint64_t head, std::uint32_t tail, std::size_t length) {
    std::uint64_t h = (head * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t{tail} * 0xC2B2AE3D27D4EB4Full) ^ length;
    h ^= h >> 29;
    return h * 0xBF58476D1CE4E5B9ull;
}

static std::uint64_t hashName(std::string_view name) {
    if (name.size() == nameFieldWidth) {
        FieldWords words = fieldWords(name);
        return hashWords(words.head, words.tail, nameFieldWidth);
    }
    std::uint64_t a = 0;
    for (char c : name) a = a * 131 + static_cast<unsigned char>(c);
    return hashWords(a, 0, name.size());
}

static bool sameName(const BoundedString<12>& entryName, std::string_view name) {
    if (entryName.length != name.size()) return false;
    if (name.size() == 12) return std::memcmp(entryName.bytes, name.data(), 12) == 0;  // inlined
    return view(entryName) == name;
}

static bool sameWords(const BoundedString<12>& entryName, FieldWords words) {
    if (entryName.length != nameFieldWidth) return false;
    FieldWords entry = fieldWords(view(entryName));
    return entry.head == words.head && entry.tail == words.tail;
}

static std::uint16_t tagOf(std::uint64_t h) { return static_cast<std::uint16_t>(h >> 16); }
static std::size_t homeSlot(std::uint64_t h) { return static_cast<std::size_t>(h >> 32) & (indexSlots - 1); }
static bool tagIndexed(std::uint16_t tag) { return (tagSeen[tag % tagBits / 64] >> (tag % 64)) & 1; }

// The slot that holds the name whose hash is h, or the empty slot where it
// would go; `same` tells whether an entry's name is that name.
template <typename Same>
static std::size_t slotFor(std::uint64_t h, Same same) {
    std::uint16_t tag = tagOf(h);
    std::size_t slot = homeSlot(h);
    while (slotEntry[slot] != 0 && (slotTag[slot] != tag || !same(entryTable[slotEntry[slot]].name))) {
        slot = (slot + 1) & (indexSlots - 1);
    }
    return slot;
}

void buildNameIndex() {
    indexSlots = fewestSlots;
    while (indexSlots < 2 * std::size_t(entryCount)) indexSlots *= 2;
    slotEntry.assign(indexSlots, 0);
    slotTag.resize(indexSlots);
    nextSameName.resize(std::size_t(entryCount) + 1);
    lastSameName.resize(std::size_t(entryCount) + 1);
    for (auto& t : tagSeen) t = 0;
    for (auto& b : entryFirstBytes) b = false;
    for (int i = 1; i <= entryCount; ++i) {
        auto entry = static_cast<std::uint32_t>(i);
        std::string_view name = view(entryTable[i].name);
        if (!name.empty()) {
            entryFirstBytes[static_cast<unsigned char>(name[0])] = true;
            entryFirstBytes[static_cast<unsigned char>(toLowerAscii(name[0]))] = true;
        }
        nextSameName[i] = 0;
        std::uint64_t h = hashName(name);
        std::size_t slot = slotFor(h, [name](const BoundedString<12>& e) { return sameName(e, name); });
        std::uint32_t first = slotEntry[slot];
        if (first == 0) {
            slotEntry[slot] = entry;
            slotTag[slot] = tagOf(h);
            tagSeen[tagOf(h) % tagBits / 64] |= std::uint64_t{1} << (tagOf(h) % 64);
            lastSameName[i] = entry;
        } else {
            nextSameName[lastSameName[first]] = entry;
            lastSameName[first] = entry;
        }
    }
}

int firstEntryNamed(std::string_view name) {
    std::uint64_t h = hashName(name);
    if (indexSlots == 0 || !tagIndexed(tagOf(h))) return 0;
    return int(slotEntry[slotFor(h, [name](const BoundedString<12>& e) { return sameName(e, name); })]);
}

int firstEntryWithField(FieldWords words) {
    std::uint64_t h = hashWords(words.head, words.tail, nameFieldWidth);
    if (indexSlots == 0 || !tagIndexed(tagOf(h))) return 0;
    return int(slotEntry[slotFor(h, [words](const BoundedString<12>& e) { return sameWords(e, words); })]);
}

int nextEntryNamed(int i) {
    return int(nextSameName[std::size_t(i)]);
}

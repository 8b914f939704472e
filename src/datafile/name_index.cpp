// The index from entry names to entry numbers, so that a pass over N data-file
// lines against M entries costs O(N + M): an open-addressing hash table whose
// slots hold the lowest entry number of each distinct name, and a chain that
// links the entries of one name in table order.
#include <cstdint>
#include <cstring>

#include "datafile/format.h"
#include "scan/entries.h"

constexpr std::size_t indexSlots = 16384;  // a power of two, eight times maxEntries: short probes

static std::uint16_t slotEntry[indexSlots];             // 0: empty slot
static std::uint16_t slotTag[indexSlots];               // more bits of the name's hash
static std::uint16_t nextSameName[maxEntries + 1];
static std::uint16_t lastSameName[maxEntries + 1];      // for the first entry of a name

// A multiplicative hash of the (at most 12) bytes of a name.
static std::uint64_t hashName(std::string_view name) {
    std::uint64_t a = 0;
    std::uint32_t b = 0;
    if (name.size() == 12) {  // every padded name: fixed-size loads
        std::memcpy(&a, name.data(), 8);
        std::memcpy(&b, name.data() + 8, 4);
    } else {
        for (std::size_t i = 0; i < name.size(); ++i) {
            a = a * 131 + static_cast<unsigned char>(name[i]);
        }
    }
    std::uint64_t h = (a * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t{b} * 0xC2B2AE3D27D4EB4Full) ^ name.size();
    h ^= h >> 29;
    return h * 0xBF58476D1CE4E5B9ull;
}

static bool sameName(const BoundedString<12>& entryName, std::string_view name) {
    if (entryName.length != name.size()) return false;
    if (name.size() == 12) return std::memcmp(entryName.bytes, name.data(), 12) == 0;  // inlined
    return view(entryName) == name;
}

// The slot that holds name, or the empty slot where it would go; tag gets the
// bits of the hash that the slots keep to skip most other names unread.
static std::size_t slotFor(std::string_view name, std::uint16_t& tag) {
    std::uint64_t h = hashName(name);
    tag = static_cast<std::uint16_t>(h >> 16);
    std::size_t slot = static_cast<std::size_t>(h >> 40) & (indexSlots - 1);
    while (slotEntry[slot] != 0 && (slotTag[slot] != tag || !sameName(entryTable[slotEntry[slot]].name, name))) {
        slot = (slot + 1) & (indexSlots - 1);
    }
    return slot;
}

void buildNameIndex() {
    for (auto& s : slotEntry) s = 0;
    for (int i = 1; i <= entryCount; ++i) {
        auto entry = static_cast<std::uint16_t>(i);
        nextSameName[i] = 0;
        std::uint16_t tag = 0;
        std::size_t slot = slotFor(view(entryTable[i].name), tag);
        std::uint16_t first = slotEntry[slot];
        if (first == 0) {
            slotEntry[slot] = entry;
            slotTag[slot] = tag;
            lastSameName[i] = entry;
        } else {
            nextSameName[lastSameName[first]] = entry;
            lastSameName[first] = entry;
        }
    }
}

int firstEntryNamed(std::string_view name) {
    std::uint16_t tag = 0;
    return slotEntry[slotFor(name, tag)];
}

int nextEntryNamed(int i) {
    return nextSameName[i];
}

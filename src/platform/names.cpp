// DOS names of host entries: a host name that converts to Shift_JIS and is a
// valid 8.3 name once upper-cased keeps that form; every other name gets a
// short alias made from that host name alone (a readable basis, '~', four
// characters of a hash of the whole name, up to three bytes of the last
// extension), so that it stays the file's name whatever else comes and goes in
// the directory.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dos.h"
#include "platform/host_identity.h"
#include "platform/host_masks.h"
#include "platform/host_names.h"
#include "platform/host_text.h"
#include "platform/hostops.h"
#include "text/dbcs.h"

// Whether a single byte may appear in a DOS name, decided for every byte once.
static constexpr bool dosNameCharByRule(unsigned char c) {
    if (c >= 0x80) return true;
    if (c < 0x20 || c == 0x7F) return false;
    switch (c) {
    // clang-format off
    case ' ': case '"': case '*': case '+': case ',': case '.': case '/': case ':': case ';':
    case '<': case '=': case '>': case '?': case '[': case '\\': case ']': case '|':
    // clang-format on
        return false;
    default:
        return true;
    }
}

static constexpr std::array<bool, 256> dosNameChars = [] {
    std::array<bool, 256> allowed{};
    for (int c = 0; c < 256; ++c) allowed[c] = dosNameCharByRule(static_cast<unsigned char>(c));
    return allowed;
}();

bool hostIsDosNameChar(unsigned char c) { return dosNameChars[c]; }

static bool isTrailByte(unsigned char b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

bool hostIsValidDosName(std::string_view name) {
    if (name.empty() || name[0] == '.') return false;
    std::size_t baseLength = 0, extLength = 0;
    bool dotSeen = false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(name[i]);
        std::size_t width = 1;
        if (isLeadByte(b)) {
            if (i + 1 >= name.size() || !isTrailByte(static_cast<unsigned char>(name[i + 1]))) return false;
            width = 2;
            ++i;
        } else if (b == '.') {
            if (dotSeen) return false;
            dotSeen = true;
            continue;
        } else if (!hostIsDosNameChar(b) || (b >= 'a' && b <= 'z')) {
            return false;
        }
        (dotSeen ? extLength : baseLength) += width;
    }
    return baseLength >= 1 && baseLength <= 8 && (dotSeen ? extLength >= 1 && extLength <= 3 : true);
}

// The readable parts of an alias: the basis (blanks, leading dots and the
// other dots dropped, bytes that may not stand in a name made '_', cut to
// `basisBytes` on a character boundary) and up to 3 bytes of the last
// extension.
struct AliasParts {
    std::string basis;
    std::string extension;
};

constexpr std::size_t basisBytes = 3;
constexpr int hashDigits = 4;                       // 20 bits in base 32
constexpr int hashedTries = 16;                     // seeds tried before the last resort
constexpr char hashAlphabet[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";   // no I, L, O, U

static AliasParts aliasParts(const std::string& hostName) {
    std::string text = hostUtf8ToCp932Lossy(hostName, '_');
    convertCaseInPlace(text.data(), text.size(), true);
    auto widthAt = [&text](std::size_t i) -> std::size_t {
        return isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
    };
    // The last dot that is kept: one after the first character that is
    // neither a blank nor a dot. The extension is what follows it.
    const std::size_t none = std::string::npos;
    std::size_t lastDot = none;
    bool started = false;
    for (std::size_t i = 0, w = 0; i < text.size(); i += w) {
        w = widthAt(i);
        if (w == 1 && text[i] == ' ') continue;
        if (w == 1 && text[i] == '.') {
            if (started) lastDot = i;
            continue;
        }
        started = true;
    }
    // Whole characters while they fit: the first that does not ends the part.
    AliasParts parts;
    bool basisSeen = false, basisFull = false, extensionFull = false;
    for (std::size_t i = 0, w = 0; i < text.size(); i += w) {
        w = widthAt(i);
        if (w == 1 && (text[i] == ' ' || text[i] == '.')) continue;
        bool inBasis = lastDot == none || i < lastDot;
        unsigned char b = static_cast<unsigned char>(text[i]);
        // A lone byte that may not stand in a DOS name becomes '_'.
        std::string_view c = w == 2                                   ? std::string_view(text).substr(i, 2)
                             : hostIsDosNameChar(b) && !isLeadByte(b) ? std::string_view(text).substr(i, 1)
                                                                      : std::string_view("_");
        std::string& part = inBasis ? parts.basis : parts.extension;
        bool& full = inBasis ? basisFull : extensionFull;
        basisSeen = basisSeen || inBasis;
        if (full) continue;
        if (part.size() + c.size() > (inBasis ? basisBytes : 3)) {
            full = true;
        } else {
            part += c;
        }
    }
    if (!basisSeen) parts.basis.assign(1, '_');
    return parts;
}

std::uint32_t hostAliasHash(std::string_view hostName, int seed) {
    // FNV-1a over the host name's bytes from a start that the seed moves,
    // then a finalising mix so that every bit depends on every byte.
    std::uint64_t h = 0xCBF29CE484222325ull ^ (static_cast<std::uint64_t>(seed) * 0x9E3779B97F4A7C15ull);
    for (char c : hostName) {
        h ^= static_cast<unsigned char>(c);
        h *= 0x100000001B3ull;
    }
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    h ^= h >> 31;
    return static_cast<std::uint32_t>(h >> 44);   // the top 20 bits
}

// The alias made of the parts and a 20-bit number.
static std::string aliasWith(const AliasParts& parts, std::uint32_t number) {
    std::string alias = parts.basis + "~";
    for (int i = hashDigits - 1; i >= 0; --i) alias += hashAlphabet[(number >> (5 * i)) & 31];
    if (!parts.extension.empty()) alias += "." + parts.extension;
    return alias;
}

std::string hostAliasForSeed(const std::string& hostName, int seed) {
    return aliasWith(aliasParts(hostName), hostAliasHash(hostName, seed));
}

// The host name a file of this Shift_JIS name has (UTF-8 where it is not
// plain ASCII), as an archiver that converts names extracts it.
std::string dosAliasOfLongName(std::string_view name) {
    std::string hostName(name);
    std::string utf8;
    if (!hostIsPlainAscii(name) && hostCp932ToUtf8(name, utf8)) hostName = utf8;
    return hostAliasForSeed(hostName, 0);
}

// The plain form of a host name of ASCII bytes only, in one pass: 1 with its
// upper-case form in `out` when that is a valid DOS name, 0 when it is not;
// -1 for a name with any other byte, which takes the general way. An ASCII
// byte is its own Shift_JIS form and never a lead byte.
static int asciiDosForm(std::string_view name, std::string& out) {
    out.resize(name.size());
    bool valid = !name.empty() && name[0] != '.';
    bool dotSeen = false;
    std::size_t baseLength = 0, extLength = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(name[i]);
        if (b >= 0x80) return -1;
        if (b == '.') {
            valid = valid && !dotSeen;
            dotSeen = true;
            out[i] = '.';
            continue;
        }
        if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 'a' + 'A');
        out[i] = static_cast<char>(b);
        valid = valid && dosNameChars[b];
        ++(dotSeen ? extLength : baseLength);
    }
    return valid && baseLength >= 1 && baseLength <= 8 && (!dotSeen || (extLength >= 1 && extLength <= 3)) ? 1 : 0;
}

// The DOS names held so far in a directory: entry numbers (plus one; 0 is a
// free slot) in an open-addressed table of at least twice as many slots as
// the directory has entries, so it is never more than half full and needs no
// allocation per name.
struct TakenNames {
    std::vector<std::uint32_t> slots;
    std::size_t mask = 0;
};

static TakenNames takenNamesFor(std::size_t entries) {
    TakenNames taken;
    std::size_t size = 16;
    while (size < 2 * entries) size *= 2;
    taken.slots.assign(size, 0);
    taken.mask = size - 1;
    return taken;
}

// The slot of a name: the one that holds it, or the free one where it would go.
static std::uint32_t& slotOf(TakenNames& taken, const std::vector<HostEntry>& entries, std::string_view name) {
    for (std::size_t slot = std::hash<std::string_view>()(name) & taken.mask;; slot = (slot + 1) & taken.mask) {
        std::uint32_t holder = taken.slots[slot];
        if (holder == 0 || entries[holder - 1].dosName == name) return taken.slots[slot];
    }
}

static bool isHiddenName(std::string_view name) { return !name.empty() && name[0] == '.'; }

// Where an entry of the directory open as `dirFd` stands among those that
// want one DOS name: its birth time (0 where the file system keeps none) and
// inode. An entry that cannot be read (gone since the directory was read)
// comes last.
static HostBirthOrder birthOrderAt(int dirFd, const std::string& hostName) {
    DosFileId id;
    if (dirFd < 0) return {};
    if (!hostIdentityAt(dirFd, hostName.c_str(), false, id)) return {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::uint64_t>::max()};
    return {id.birth, id.inode};
}

// Whether entry a was there before entry b, of two that want one DOS name:
// a listed entry before a hidden one (which never takes a name from it),
// then the earlier birth, the lower inode, the host name in byte order.
// Only entries that meet at one name are asked about, so a directory
// without collisions reads no birth time at all.
static bool wasThereFirst(std::vector<HostEntry>& entries, int dirFd, std::size_t a, std::size_t b) {
    bool hiddenA = isHiddenName(entries[a].hostName), hiddenB = isHiddenName(entries[b].hostName);
    if (hiddenA != hiddenB) return hiddenB;
    for (std::size_t i : {a, b}) {
        if (!entries[i].orderKnown) entries[i].order = birthOrderAt(dirFd, entries[i].hostName);
        entries[i].orderKnown = true;
    }
    const HostBirthOrder &x = entries[a].order, &y = entries[b].order;
    if (x.birth != y.birth) return x.birth < y.birth;
    if (x.inode != y.inode) return x.inode < y.inode;
    return entries[a].hostName < entries[b].hostName;
}

void hostNameEntries(std::vector<HostEntry>& entries, int dirFd) {
    // Every entry wishes for names in a fixed order: its plain form, if it
    // has one; the aliases of seeds 0 to 15; then the numbers after the last
    // seed's. A name goes to the entry that was there first of those that
    // wish for it, and an entry that loses one wishes for its next. So an
    // entry's name depends on the entries that were there before it alone:
    // one that comes later never takes it, and hidden entries never take a
    // listed entry's name.
    TakenNames taken = takenNamesFor(entries.size());
    std::vector<std::uint32_t> next(entries.size(), 0);   // the wish each entry makes next
    std::vector<char> hasPlain(entries.size(), 0);
    std::vector<AliasParts> parts;
    std::vector<std::size_t> losers;
    // The wish `k` of entry i, into `name`; false when it has none left.
    auto wish = [&](std::size_t i, std::uint32_t k, std::string& name) {
        if (hasPlain[i]) --k;   // its wish 0, the plain form, was made when it was first named
        if (parts.empty()) parts.resize(entries.size());   // a directory of plain names needs none
        AliasParts& p = parts[i];
        if (p.basis.empty()) p = aliasParts(entries[i].hostName);
        if (k < static_cast<std::uint32_t>(hashedTries)) {
            name = aliasWith(p, hostAliasHash(entries[i].hostName, static_cast<int>(k)));
            return true;
        }
        std::uint32_t after = k - hashedTries + 1;
        if (after >= (1u << 20)) return false;
        name = aliasWith(p, (hostAliasHash(entries[i].hostName, hashedTries - 1) + after) & 0xFFFFF);
        return true;
    };
    // Entry i asks for `name`: it gets it when the name is free or held by an
    // entry that came after it, which then loses it.
    auto ask = [&](std::size_t i, std::string&& name) {
        std::uint32_t& slot = slotOf(taken, entries, name);
        if (slot != 0 && !wasThereFirst(entries, dirFd, i, slot - 1)) {
            losers.push_back(i);
            return;
        }
        if (slot != 0) {
            entries[slot - 1].dosName.clear();
            losers.push_back(slot - 1);
        }
        entries[i].dosName = std::move(name);
        slot = static_cast<std::uint32_t>(i + 1);
    };
    std::string converted;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].dosName.clear();
        int ascii = asciiDosForm(entries[i].hostName, converted);
        bool plain = ascii == 1;
        if (ascii < 0 && hostUtf8ToCp932(entries[i].hostName, converted)) {
            convertCaseInPlace(converted.data(), converted.size(), true);
            plain = hostIsValidDosName(converted);
        }
        hasPlain[i] = plain;
        std::string name;
        if (plain) {
            ask(i, std::move(converted));
        } else if (wish(i, 0, name)) {
            ask(i, std::move(name));
        }
        // Each name lost is settled before the next entry asks, so the
        // losers never pile up.
        while (!losers.empty()) {
            std::size_t j = losers.back();
            losers.pop_back();
            std::string again;
            if (wish(j, ++next[j], again)) {
                ask(j, std::move(again));
            } else {
                // Every number taken (a directory made to collide): the
                // name shares its seed-0 alias.
                if (parts.empty()) parts.resize(entries.size());
                if (parts[j].basis.empty()) parts[j] = aliasParts(entries[j].hostName);
                entries[j].dosName = aliasWith(parts[j], hostAliasHash(entries[j].hostName, 0));
            }
        }
    }
    // An entry holds its plain form when it has one and never lost a wish.
    for (std::size_t i = 0; i < entries.size(); ++i) entries[i].alias = !hasPlain[i] || next[i] > 0;
}

// --- Which entries' names depend on which -------------------------------------------

// A class in one number: the first byte and the three extension columns.
static HostNameClass packClass(unsigned char lead, std::string_view extension) {
    std::uint32_t c = lead;
    for (std::size_t i = 0; i < 3; ++i) c = (c << 8) | (i < extension.size() ? static_cast<unsigned char>(extension[i]) : ' ');
    return c;
}

HostNameClass hostClassOfDosName(std::string_view dosName) {
    char columns[11];
    hostLayoutName(dosName, false, columns);
    return packClass(static_cast<unsigned char>(columns[0]), std::string_view(columns + 8, 3));
}

// The first byte of an alias's basis for an ASCII byte of the name.
static unsigned char leadOfAscii(unsigned char b) {
    if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 'a' + 'A');
    return dosNameChars[b] ? b : '_';
}

// The Shift_JIS form of the character at hostName[at], as the alias's
// conversion gives it: "_" for bytes that are no UTF-8 character and for a
// character without a CP932 form; empty for one the converter drops
// without a word (which the plain form's conversion drops too).
static std::string formOfCharAt(std::string_view hostName, std::size_t at) {
    std::size_t n = hostUtf8CharLength(hostName, at);
    std::string form;
    if (n == 0 || !hostUtf8ToCp932(hostName.substr(at, n), form)) return "_";
    return form;
}

int hostLeadOfEntry(std::string_view hostName) {
    std::size_t start = 0;
    while (start < hostName.size() && (hostName[start] == ' ' || hostName[start] == '.')) ++start;
    if (start == hostName.size()) return '_';   // blanks and dots alone: the basis is '_'
    unsigned char b = static_cast<unsigned char>(hostName[start]);
    if (b < 0x80) return leadOfAscii(b);
    // A double-byte character begins the basis whole; a single byte that may
    // not stand in a name is '_'.
    std::string form = formOfCharAt(hostName, start);
    if (form.empty()) return -1;
    unsigned char f = static_cast<unsigned char>(form[0]);
    if (isLeadByte(f)) return form.size() > 1 ? f : '_';
    return f < 0x80 ? leadOfAscii(f) : f;
}

unsigned char hostFirstByteAsDos(std::string_view hostName) {
    if (hostName.empty()) return 0x80;
    unsigned char b = static_cast<unsigned char>(hostName[0]);
    if (b < 0x80) return static_cast<unsigned char>(toUpperAscii(static_cast<char>(b)));
    std::string form = formOfCharAt(hostName, 0);
    if (form.size() != 1) return 0x80;
    return static_cast<unsigned char>(toUpperAscii(form[0]));
}

bool hostClassOfEntry(std::string_view hostName, HostNameClass& cls) {
    // The basis's first byte and the last extension's first three, as the
    // alias takes them (a plain name is its own basis and extension): the
    // extension follows the last dot that comes after a byte that is neither
    // a blank nor a dot. Where the first character tells the lead and the
    // extension's bytes are ASCII, those are the class of either form
    // whatever lies between: no character converts to a dot.
    std::size_t start = 0;
    while (start < hostName.size() && (hostName[start] == ' ' || hostName[start] == '.')) ++start;
    int lead = hostLeadOfEntry(hostName);
    bool told = lead >= 0;
    const void* dot = hostName.empty() ? nullptr : memrchr(hostName.data(), '.', hostName.size());
    std::size_t lastDot = dot == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(dot) - hostName.data());
    char extension[3];
    std::size_t length = 0;
    if (told && start < lastDot) {
        for (std::size_t i = lastDot + 1; i < hostName.size() && length < 3; ++i) {
            unsigned char b = static_cast<unsigned char>(hostName[i]);
            if (b >= 0x80) {
                told = false;
                break;
            }
            if (b != ' ') extension[length++] = static_cast<char>(leadOfAscii(b));
        }
    }
    if (told) {
        cls = packClass(static_cast<unsigned char>(lead), std::string_view(extension, length));
        return true;
    }
    std::string host(hostName);
    AliasParts parts = aliasParts(host);
    cls = packClass(static_cast<unsigned char>(parts.basis[0]), parts.extension);
    // The plain form comes of the strict conversion, the alias of the
    // lossy one: where they differ (a character the converter drops without
    // a word) so may the class.
    std::string plain;
    if (!hostUtf8ToCp932(host, plain)) return true;
    convertCaseInPlace(plain.data(), plain.size(), true);
    return !hostIsValidDosName(plain) || hostClassOfDosName(plain) == cls;
}

// The key of the bucket of an alias basis and extension, and of a DOS name:
// the bucket of its basis and extension for a name of the form of an alias
// (BASIS~HHHH.EXT, which an alias may equal), else the name's own.
static std::string aliasBucketKey(std::string_view basis, std::string_view extension) {
    std::string key = "A";
    key.append(basis);
    key += '.';   // no basis holds a dot
    key.append(extension);
    return key;
}

static bool isHashChar(char c) {
    return c != '\0' && std::string_view(hashAlphabet).find(c) != std::string_view::npos;
}

static std::string bucketKeyOfName(std::string_view name) {
    std::size_t dot = name.find('.');   // a DOS name's one dot; no trail byte is one
    std::string_view base = name.substr(0, dot);
    std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
    std::size_t n = base.size();
    if (n >= 2 + hashDigits && n <= 1 + basisBytes + hashDigits && base[n - 1 - hashDigits] == '~' &&
        std::all_of(base.end() - hashDigits, base.end(), isHashChar)) {
        return aliasBucketKey(base.substr(0, n - 1 - hashDigits), extension);
    }
    std::string key = "P";
    key.append(name);
    return key;
}

bool hostBucketMayMatch(std::string_view key, const char mask[11]) {
    char columns[11];
    if (key.empty()) return false;
    if (key[0] == 'P') {
        hostLayoutName(key.substr(1), false, columns);
    } else {
        // Basis, '~', four characters of the alphabet (any of them), blanks.
        std::size_t dot = key.find('.');
        std::string_view basis = key.substr(1, dot - 1), extension = key.substr(dot + 1);
        std::fill(columns, columns + 11, ' ');
        std::copy(basis.begin(), basis.end(), columns);
        columns[basis.size()] = '~';
        for (std::size_t i = basis.size() + 1; i <= basis.size() + hashDigits; ++i) {
            if (mask[i] != '?' && !isHashChar(mask[i])) return false;
            columns[i] = mask[i];
        }
        std::copy(extension.begin(), extension.end(), columns + 8);
    }
    for (int i = 0; i < 11; ++i) {
        if (mask[i] != '?' && mask[i] != columns[i]) return false;
    }
    return true;
}

HostNameGroups hostGroupEntries(const std::vector<std::string_view>& hostNames) {
    // Each entry is a member of the bucket of its first wish: its plain
    // form's, or its aliases'. An entry that shares the bucket of its plain
    // form may lose that form and go on to its aliases, so it becomes a
    // member of their bucket too (which may put another plain form in
    // question). Entries that share a bucket are of one group.
    const std::uint32_t none = HostNameGroups::none;
    const std::size_t n = hostNames.size();
    HostNameGroups g;
    g.firstBucket.assign(n, none);
    g.secondBucket.assign(n, none);
    std::vector<std::uint32_t> parent(n);
    for (std::size_t i = 0; i < n; ++i) parent[i] = static_cast<std::uint32_t>(i);
    auto root = [&](std::uint32_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    struct Bucket {
        std::uint32_t members = 0;
        std::uint32_t first = 0;
        std::vector<std::uint32_t> plainHere;   // entries whose plain form lies here, not yet in question
    };
    std::vector<Bucket> buckets;
    std::unordered_map<std::string, std::uint32_t> index;
    std::vector<std::uint32_t> inQuestion;
    auto enter = [&](std::uint32_t i, std::string&& key) {
        auto [at, fresh] = index.try_emplace(std::move(key), static_cast<std::uint32_t>(buckets.size()));
        if (fresh) {
            buckets.emplace_back();
            g.keys.push_back(at->first);
        }
        Bucket& b = buckets[at->second];
        if (b.members++ == 0) {
            b.first = i;
        } else {
            parent[root(i)] = root(b.first);
        }
        if (b.members >= 2) {
            inQuestion.insert(inQuestion.end(), b.plainHere.begin(), b.plainHere.end());
            b.plainHere.clear();
        }
        return at->second;
    };
    std::string form;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::string_view host = hostNames[i];
        int ascii = asciiDosForm(host, form);
        bool plain = ascii == 1;
        if (ascii < 0 && hostUtf8ToCp932(host, form)) {
            convertCaseInPlace(form.data(), form.size(), true);
            plain = hostIsValidDosName(form);
        }
        if (plain) {
            std::uint32_t b = g.firstBucket[i] = enter(i, bucketKeyOfName(form));
            (buckets[b].members >= 2 ? inQuestion : buckets[b].plainHere).push_back(i);
        } else {
            AliasParts parts = aliasParts(std::string(host));
            g.firstBucket[i] = enter(i, aliasBucketKey(parts.basis, parts.extension));
        }
    }
    while (!inQuestion.empty()) {
        std::uint32_t i = inQuestion.back();
        inQuestion.pop_back();
        if (g.secondBucket[i] != none) continue;
        AliasParts parts = aliasParts(std::string(hostNames[i]));
        g.secondBucket[i] = enter(i, aliasBucketKey(parts.basis, parts.extension));
    }
    // Groups numbered in the order of their first entries.
    g.group.assign(n, none);
    std::vector<std::uint32_t> number(n, none);
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t r = root(i);
        if (number[r] == none) number[r] = g.groups++;
        g.group[i] = number[r];
    }
    return g;
}

std::vector<std::string> hostAssignDosNames(const std::vector<std::string>& hostNames) {
    std::vector<HostEntry> entries(hostNames.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].hostName = hostNames[i];
        entries[i].order = {0, i + 1};   // each there before the ones after it
        entries[i].orderKnown = true;
    }
    hostNameEntries(entries, -1);
    std::vector<std::string> dosNames(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) dosNames[i] = std::move(entries[i].dosName);
    return dosNames;
}

std::string dosFirstDosName(std::string_view hostName) {
    std::string name(hostName), converted;
    int ascii = asciiDosForm(name, converted);
    bool plain = ascii == 1;
    if (ascii < 0 && hostUtf8ToCp932(name, converted)) {
        convertCaseInPlace(converted.data(), converted.size(), true);
        plain = hostIsValidDosName(converted);
    }
    return plain ? converted : aliasWith(aliasParts(name), hostAliasHash(name, 0));
}

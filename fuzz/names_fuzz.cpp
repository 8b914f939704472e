// Fuzz target for the DOS names of host entries and for name matching. The
// input is a mask, then host names of one directory (each there before the
// ones after it), separated by '/'. Every entry gets one DOS name, valid,
// no two the same; a plain 8.3 name keeps its upper-case form when no
// entry before it holds that form; an entry's name depends only on the
// entries there before it (a directory cut after any entry names the rest
// alike), not on the order they are given in, and hidden entries never take
// a listed one's name. Every DOS name matches itself as a mask and "*.*".
// The long-name match of the mask agrees with a plain recursive match, and
// the host-name match with the long-name match of both the host name's
// forms.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "platform/host_masks.h"
#include "platform/host_names.h"
#include "platform/host_text.h"
#include "text/dbcs.h"

namespace {

using harness::check;

// The characters of a Shift_JIS text: a lead byte with the byte after it is
// one.
std::vector<std::string_view> charsOf(std::string_view text) {
    std::vector<std::string_view> chars;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t w = isLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        chars.push_back(text.substr(i, w));
        i += w;
    }
    return chars;
}

// '*' any run of characters, '?' any one, every other character itself.
bool globMatches(const std::vector<std::string_view>& mask, std::size_t m, const std::vector<std::string_view>& name,
                 std::size_t n, std::map<std::pair<std::size_t, std::size_t>, bool>& memo) {
    auto key = std::make_pair(m, n);
    if (auto it = memo.find(key); it != memo.end()) return it->second;
    bool result;
    if (m == mask.size()) {
        result = n == name.size();
    } else if (mask[m] == "*") {
        result = globMatches(mask, m + 1, name, n, memo) || (n < name.size() && globMatches(mask, m, name, n + 1, memo));
    } else {
        result = n < name.size() && (mask[m] == "?" || mask[m] == name[n]) && globMatches(mask, m + 1, name, n + 1, memo);
    }
    memo[key] = result;
    return result;
}

bool longMatch(std::string_view mask, std::string_view name) {
    std::map<std::pair<std::size_t, std::size_t>, bool> memo;
    return globMatches(charsOf(mask), 0, charsOf(name), 0, memo);
}

// The DOS names of entries given with their order (0 first).
std::map<std::string, std::string> namesInOrder(const std::vector<std::string>& hostNames,
                                                const std::vector<std::size_t>& order) {
    std::vector<HostEntry> entries(hostNames.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        entries[i].hostName = hostNames[i];
        entries[i].order = {0, order[i] + 1};
        entries[i].orderKnown = true;
    }
    hostNameEntries(entries, -1);
    std::map<std::string, std::string> names;
    for (const HostEntry& e : entries) names[e.hostName] = e.dosName;
    return names;
}

bool isHidden(const std::string& name) { return !name.empty() && name[0] == '.'; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    harness::Bytes in = harness::begin(data, size);
    std::string mask(in.piece('/'));
    std::vector<std::string> hostNames;
    std::set<std::string> seen;
    while (!in.rest.empty() && hostNames.size() < 48) {
        std::string name(in.piece('/'));
        name.erase(std::remove(name.begin(), name.end(), '\0'), name.end());
        if (name.empty() || name == "." || name == ".." || !seen.insert(name).second) continue;
        hostNames.push_back(name);
    }

    std::vector<std::string> dosNames = hostAssignDosNames(hostNames);
    check(dosNames.size() == hostNames.size(), "one name per entry");
    std::set<std::string> taken;
    for (std::size_t i = 0; i < dosNames.size(); ++i) {
        const std::string& d = dosNames[i];
        check(hostIsValidDosName(d), "not a DOS name: " + d);
        check(taken.insert(d).second, "two entries named " + d);
        check(hostDosNameMatches(d, d) && hostDosNameMatches("*.*", d), d + " does not match itself");
        // A plain name that no entry before holds stays as it is.
        std::string upper = hostUpper(hostNames[i]);
        bool plain = hostIsPlainAscii(hostNames[i]) && hostIsValidDosName(upper);
        bool heldBefore = std::find(dosNames.begin(), dosNames.begin() + std::ptrdiff_t(i), upper) != dosNames.begin() + std::ptrdiff_t(i);
        if (plain && !heldBefore && !isHidden(hostNames[i])) check(d == upper, hostNames[i] + " lost its own name to " + d);
    }

    // Cut after any entry, the directory names the entries before alike.
    if (!hostNames.empty()) {
        std::size_t cut = in.byte() % hostNames.size();
        std::vector<std::string> first(hostNames.begin(), hostNames.begin() + std::ptrdiff_t(cut));
        std::vector<std::string> firstNames = hostAssignDosNames(first);
        for (std::size_t i = 0; i < cut; ++i) {
            if (isHidden(hostNames[i])) continue;   // a hidden entry may yet lose a name to a listed one
            check(firstNames[i] == dosNames[i], hostNames[i] + " named after later entries");
        }
    }

    // Given in another order, with the same birth order, the names are the same.
    std::vector<std::size_t> order(hostNames.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::vector<std::string> shuffled = hostNames;
    std::vector<std::size_t> shuffledOrder = order;
    for (std::size_t i = shuffled.size(); i > 1; --i) {
        std::size_t j = in.byte() % i;
        std::swap(shuffled[i - 1], shuffled[j]);
        std::swap(shuffledOrder[i - 1], shuffledOrder[j]);
    }
    std::map<std::string, std::string> again = namesInOrder(shuffled, shuffledOrder);
    for (std::size_t i = 0; i < hostNames.size(); ++i) {
        check(again[hostNames[i]] == dosNames[i], hostNames[i] + " named by the order given");
    }

    // Hidden entries never take a listed entry's name.
    std::vector<std::string> listed;
    for (const auto& n : hostNames) {
        if (!isHidden(n)) listed.push_back(n);
    }
    std::vector<std::string> listedNames = hostAssignDosNames(listed);
    for (std::size_t i = 0, k = 0; i < hostNames.size(); ++i) {
        if (isHidden(hostNames[i])) continue;
        check(listedNames[k++] == dosNames[i], hostNames[i] + " named by a hidden entry");
    }

    // The matches of the mask.
    std::string upperMask = hostUpper(mask);
    for (const std::string& name : hostNames) {
        std::string upper = hostUpper(name);
        bool matches = hostLongNameMatches(upperMask, upper);
        check(matches == longMatch(upperMask, upper), "long-name match of " + name);
        bool either = matches || hostLongNameMatches(upperMask, hostUpper(hostUtf8ToCp932Lossy(name, '_')));
        check(hostNameMatches(upperMask, name) == (!upperMask.empty() && either), "host-name match of " + name);
    }
    return 0;
}

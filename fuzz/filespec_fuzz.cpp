// Fuzz target for the file pattern: any bytes as the pattern (upper-cased as
// the command line has it), with or without the volume header. The pattern
// splits into a directory part that ends at a separator of its own ('\',
// '/' or ':', never the second byte of a double-byte character) and a mask
// holding none; the mask is completed by its rules; "every file" is noted
// exactly when the completed mask takes every DOS name; the drive and label
// are those the pattern names. In quest mode the pattern made from it takes
// the padded form of a DOS name exactly when the mask does (but for a
// double-byte character with a second byte in a..z, which quest mode
// compares upper-cased, byte by byte).
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/format.h"
#include "harness.h"
#include "platform/host_masks.h"
#include "platform/host_names.h"
#include "platform/host_text.h"
#include "scan/entries.h"
#include "scan/filespec.h"
#include "session/options.h"
#include "text/dbcs.h"
#include "text/names.h"

namespace {

using harness::check;

bool isLead(char c) { return isLeadByte(static_cast<unsigned char>(c)); }

// Where the directory part ends: after the last separator of its own.
std::size_t directoryEnd(std::string_view pattern) {
    std::size_t end = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (isLead(pattern[i])) {
            ++i;
        } else if (pattern[i] == '\\' || pattern[i] == '/' || pattern[i] == ':') {
            end = i + 1;
        }
    }
    return end;
}

// The first or last character of its own that is c: its offset, or npos.
std::size_t charAt(std::string_view text, char c, bool last) {
    std::size_t found = std::string_view::npos;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isLead(text[i]) && i + 1 < text.size()) {
            ++i;
        } else if (text[i] == c) {
            found = i;
            if (!last) break;
        }
    }
    return found;
}

// The mask completed: empty is every file, "." and ".." stay, a leading dot
// gets a '*', a trailing dot goes (no extension), no dot takes any extension.
std::string completed(std::string mask) {
    if (mask.empty()) return "*.*";
    if (mask == "." || mask == "..") return mask;
    if (mask[0] == '.') mask.insert(0, 1, '*');
    std::size_t lastDot = charAt(mask, '.', true);
    if (mask.back() == '.') {   // the last byte (after a lead byte, a '.' is no second byte of a character)
        mask.pop_back();
    } else if (lastDot == std::string::npos) {
        mask += ".*";
    }
    return mask;
}

// Whether a double-byte character of the text has its second byte in a..z:
// quest mode compares columns a byte at a time, upper-cased, so that such a
// character in the pattern never matches itself (a rule of the quest).
bool hasLowerTrailByte(std::string_view text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (!isLead(text[i])) continue;
        if (text[i + 1] >= 'a' && text[i + 1] <= 'z') return true;
        ++i;
    }
    return false;
}

// Names that differ in every column, one short: a mask that takes all
// three takes every name.
const char* const sampleNames[] = {"ZZZZZZZZ.ZZZ", "BCDEFGHI.JKL", "A"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    harness::Bytes in = harness::begin(data, size);
    unsigned flags = in.byte();
    std::string typed = hostUpper(in.piece('\0'));
    setDefaultOptions(runOptions);
    runOptions.optVolume = (flags & 1) != 0;
    assign(filespec, typed);

    int status = harness::exitStatusOf(normalizeFilespec);
    check(status == -1, "the pattern ended the run");
    std::string pattern = typed.empty() ? "*.*" : typed;
    std::size_t dirEnd = directoryEnd(pattern);
    std::string mask = completed(pattern.substr(dirEnd));
    check(view(dirPrefix) == std::string_view(pattern).substr(0, dirEnd), "directory part " + std::string(view(dirPrefix)));
    check(typedMask == pattern.substr(dirEnd), "typed mask");
    check(view(filespec) == pattern.substr(0, dirEnd) + mask, "completed pattern " + std::string(view(filespec)));
    bool takesAll = true;
    for (const char* name : sampleNames) takesAll = takesAll && hostDosNameMatches(mask, name);
    check(runOptions.allFilesMask == takesAll, "every file or not: " + mask);
    if (runOptions.optVolume) {
        char letter = pattern.size() >= 2 && pattern[1] == ':' ? pattern[0] : view(dosExpandPath(""))[0];
        check(driveLetter.length == 1 && driveLetter.bytes[0] == letter, "drive letter");
        check(view(volumeLabel) == view(getVolumeLabel(letter)), "volume label");
    }

    // Quest mode: the pattern of the mask, tested on DOS names in padded form.
    makeQuestPattern();
    check(entryCount == 0 && questPattern.length == nameFieldWidth, "quest pattern made");
    bool driveOnly = dirEnd == 2 && pattern[1] == ':' && pattern[0] >= 'A' && pattern[0] <= 'Z';
    bool plainDirectory = dirEnd == 0 || driveOnly || pattern[dirEnd - 1] == '\\' || pattern[dirEnd - 1] == '/';
    std::size_t dot = charAt(mask, '.', false);
    bool shaped = dot != std::string::npos && dot >= 1 && dot <= 8 && mask.size() - dot - 1 <= 3 &&
                  mask.find(' ') == std::string::npos && mask.size() <= 12 && !hasLowerTrailByte(mask);
    if (!plainDirectory || !shaped) return 0;
    check(view(filespec) == mask, "quest mask " + std::string(view(filespec)));
    std::vector<std::string> names(std::begin(sampleNames), std::end(sampleNames));
    while (!in.rest.empty()) {
        std::string name = hostUpper(in.piece('\0'));
        if (hostIsValidDosName(name) && !hasLowerTrailByte(name)) names.push_back(name);
    }
    for (const std::string& name : names) {
        PaddedName padded = toPaddedName(name, false);
        check(matchesQuestPattern(view(padded), view(questPattern)) == hostDosNameMatches(mask, name),
              "quest pattern " + std::string(view(questPattern)) + " on " + name);
    }
    return 0;
}

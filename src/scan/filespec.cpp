// The file pattern of the command line: split into directory prefix and mask,
// the mask completed by a few fixed rules, the drive and its volume label, and
// in quest mode the 12-column pattern that selects data-file lines.
#include "scan/filespec.h"

#include "platform/dos.h"
#include "scan/entries.h"
#include "session/options.h"
#include "text/dbcs.h"
#include "text/names.h"

PathText dirPrefix;
BoundedString<1> driveLetter;
BoundedString<12> volumeLabel;
BoundedString<12> questPattern;
std::string typedMask;

// Length of the directory part of a file pattern: through its last
// backslash, '/' or colon that is a character of its own. '/' is a separator
// since the platform takes it in paths as DOS does. A trail byte 0x5C is no
// separator: taking it for one would split a Japanese name such as 0x95 0x5C
// ".TXT" into a directory and a mask, and an erase would then delete files of
// other names.
static std::size_t directoryPartLength(std::string_view pattern) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (isLeadByte(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '\\' || c == '/' || c == ':') {
            length = i + 1;
        }
    }
    return length;
}

// Completes a mask: empty means every file, "." and ".." stay, a leading dot
// gets a '*' in front, a trailing dot asks for names without extension, and a
// name without a dot takes any extension.
static void completeMask(PathText& mask) {
    std::string_view m = view(mask);
    if (m.empty()) {
        assign(mask, "*.*");
        return;
    }
    if (m == "." || m == "..") return;
    if (m.front() == '.') {
        mask.bytes.insert(0, 1, '*');
    }
    if (lastChar(view(mask)) == '.') {
        mask.bytes.pop_back();
    } else if (findCharDbcs('.', view(mask)) == 0) {
        appendText(mask, ".*");
    }
}

// Whether one field of a mask takes any text in its `width` columns: '?' in
// each of them, or in those before a '*', which takes the rest of the field.
static bool takesAnyField(std::string_view field, std::size_t width) {
    for (std::size_t i = 0; i < width; ++i) {
        if (i >= field.size() || field[i] != '?') return i < field.size() && field[i] == '*';
    }
    return true;
}

// Whether a completed mask selects every name by the DOS rules: both fields,
// the name's 8 columns and the extension's 3, take any text ("*.*",
// "*NOTES*.*", "????????.???"), so that erasing by it asks first.
static bool selectsEveryName(std::string_view mask) {
    int dot = findCharDbcs('.', mask);
    if (dot == 0) return false;
    std::size_t at = static_cast<std::size_t>(dot) - 1;
    return takesAnyField(mask.substr(0, at), 8) && takesAnyField(mask.substr(at + 1), 3);
}

void normalizeFilespec() {
    if (isEmpty(filespec)) assign(filespec, "*.*");

    assign(dirPrefix, view(filespec).substr(0, directoryPartLength(view(filespec))));
    PathText mask;
    assign(mask, view(filespec).substr(view(dirPrefix).size()));
    typedMask = view(mask);
    completeMask(mask);

    if (selectsEveryName(view(mask))) runOptions.allFilesMask = true;

    filespec = dirPrefix;
    appendText(filespec, view(mask));

    if (runOptions.optVolume) {
        if (view(filespec).size() >= 2 && view(filespec)[1] == ':') {
            assign(driveLetter, view(filespec).substr(0, 1));
        } else {
            assign(driveLetter, view(dosExpandPath("")).substr(0, 1));
        }
        volumeLabel = getVolumeLabel(driveLetter.bytes[0]);
    }
}

BoundedString<12> getVolumeLabel(char letter) {
    BoundedString<12> label;
    BoundedString<79> pattern;
    assign(pattern, std::string_view(&letter, 1));
    appendText(pattern, ":\\*.*");
    DosSearchResult found;
    if (dosFindFirst(view(pattern), dosAttrVolumeLabel, found) != 0) return label;
    // A label of more than 8 characters comes as an 8.3 name: drop the dot.
    std::string_view name = view(found.name);
    assign(label, name.substr(0, 8));
    if (name.size() > 9) appendText(label, name.substr(9));
    return label;
}

void makeQuestPattern() {
    stripThrough('\\', filespec);
    stripThrough('/', filespec);
    // C:*.TXT selects lines like *.TXT: the drive goes too.
    std::string_view pattern = view(filespec);
    if (pattern.size() >= 2 && pattern[1] == ':' && !isLeadByte(static_cast<unsigned char>(pattern[0]))) {
        assign(filespec, view(filespec).substr(2));
    }
    questPattern = toPaddedName(view(filespec), true);
    clearEntries();
}

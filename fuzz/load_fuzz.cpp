// Fuzz target for loading remarks: any data file, entries of names the input
// gives, with or without -X, in normal or quest mode, read at once and read
// in parts (as many as the input says, cut where it says, the cuts looked
// for as far as it says). Whatever the reading, normal mode gives each
// entry the remark of the last line before the first Ctrl-Z whose name
// field names it (the first entry of a name alone without -X, every entry of
// it with -X; a line without remark the mark of a registered entry), and
// quest mode makes one entry per line that the pattern takes, in file order,
// with that line's name and remark: as one plain pass over the lines gives.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/datafile.h"
#include "datafile/format.h"
#include "harness.h"
#include "platform/host_text.h"
#include "scan/entries.h"
#include "scan/filespec.h"
#include "session/datafile_paths.h"
#include "session/options.h"
#include "text/dbcs.h"
#include "text/names.h"

namespace {

using harness::check;

// The lines of a data file's text, up to its first Ctrl-Z.
std::vector<std::string_view> textLines(std::string_view text) { return harness::anyLines(text.substr(0, text.find('\x1a'))); }

// What a line gives: its first 94 bytes (whole characters), the name field
// padded.
std::string padded(std::string_view line) {
    DataLine room;
    return std::string(paddedLine(cutAtChar(line, dataLineCapacity), room));
}

// The remark a line gives: columns 15 on, or the mark of a registered entry.
std::string remarkOf(std::string_view line) {
    std::string remark(view(tailFrom(line, 15)));
    return remark.empty() ? std::string(1, registeredSentinel) : remark.substr(0, 80);
}

std::vector<std::string> remarks() {
    std::vector<std::string> out;
    for (int i = 1; i <= entryCount; ++i) out.emplace_back(view(*remarkTable[i]));
    return out;
}

// One load of normal mode into fresh buffers of entries of these names.
std::vector<std::string> loadNormal(const std::vector<std::string>& names) {
    harness::releaseEntries();
    for (const std::string& name : names) {
        addEntry().name = bounded<12>(name);
        remarkTable[entryCount] = newRemarkBuffer();
    }
    DosFile file;
    check(dosOpenText(file, "D:\\FUZZ.DAT") == 0, "the data file does not open");
    check(loadRemarksFrom(file) == 0, "a read failed");
    dosCloseFile(file);
    return remarks();
}

// One load of quest mode: the entries' names and remarks.
std::vector<std::string> loadQuest(std::string_view pattern) {
    harness::releaseEntries();
    assign(filespec, pattern);
    normalizeFilespec();
    makeQuestPattern();
    check(harness::exitStatusOf(loadRemarks) == -1, "the quest ended the run");
    std::vector<std::string> out;
    for (int i = 1; i <= entryCount; ++i) {
        check(entryTable[i].attr == 0x20, "a quest entry's attribute");
        out.push_back(std::string(view(entryTable[i].name)) + "|" + std::string(view(*remarkTable[i])));
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    harness::Bytes in = harness::begin(data, size);
    unsigned flags = in.byte();
    int parts = in.byte() % (dosMaxTextParts + 1);
    std::int64_t cutSearch = 1 + in.byte() * 4;
    bool quest = (flags & 1) != 0;
    setDefaultOptions(runOptions);
    runOptions.optExtract = (flags & 2) != 0;
    runOptions.optQuest = quest;
    assign(dataFilePath, "D:\\FUZZ.DAT");
    // Up to an empty line: the entries' names (quest mode: the pattern).
    std::vector<std::string> names;
    std::string pattern;
    for (std::string_view name; !(name = in.piece('\n')).empty();) {
        if (quest) {
            pattern = hostUpper(name);
        } else if (names.size() < 64) {
            names.emplace_back(view(toPaddedName(view(convertCase(name, true)), false)));
        }
    }
    std::string text(in.rest);
    harness::writeFile("FUZZ.DAT", data + (size - text.size()), text.size());

    // What one plain pass over the lines gives.
    std::vector<std::string> expected;
    if (quest) {
        assign(filespec, pattern);
        normalizeFilespec();
        makeQuestPattern();
        for (std::string_view line : textLines(text)) {
            std::string p = padded(line);
            if (!matchesQuestPattern(p, view(questPattern))) continue;
            expected.push_back(std::string(view(convertCase(std::string_view(p).substr(0, nameFieldWidth), true))) +
                               "|" + remarkOf(p));
        }
    } else {
        expected.assign(names.size(), std::string());
        for (std::string_view line : textLines(text)) {
            std::string p = padded(line);
            NameKey key = upperNameField(p);
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (view(key) != names[i]) continue;
                expected[i] = remarkOf(p);
                if (!runOptions.optExtract) break;
            }
        }
    }

    // Read at once, then in parts.
    const DosTextPartTuning usual = dosTextPartTuning;
    for (bool inParts : {false, true}) {
        dosTextPartTuning = usual;
        if (inParts) {
            dosTextPartTuning.minimumSize = 1;
            dosTextPartTuning.maxParts = parts;
            dosTextPartTuning.cutSearch = cutSearch;
        }
        std::vector<std::string> got = quest ? loadQuest(pattern) : loadNormal(names);
        std::string how = inParts ? " (in " + std::to_string(parts) + " parts)" : "";
        check(got.size() == expected.size(), "entries made" + how);
        for (std::size_t i = 0; i < got.size(); ++i) check(got[i] == expected[i], "entry " + std::to_string(i + 1) + how);
    }
    dosTextPartTuning = usual;
    harness::releaseEntries();
    return 0;
}

// Fuzz target for the listing: entries of any names (in padded form, or
// shorter, as a short quest line gives them), attributes, sizes, times and
// remarks (any bytes a data-file line may hold, whole Shift_JIS characters), in the
// long, short and CSV layouts, with the volume header of a current
// directory of any depth, every switch and mark the input chooses, pages
// with their prompts, and the free-space trailer. Every line ends in CR LF;
// the header names the label and the whole current directory; each shown
// entry (those with remark text alone under -F) has its line, in its
// layout, with its fields; a CSV line reads back, its quotes undoubled, as
// its fields; a page prompt follows every full page.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "harness.h"
#include "listing/datetime.h"
#include "listing/layout.h"
#include "platform/host_drives.h"
#include "scan/entries.h"
#include "scan/filespec.h"
#include "session/options.h"
#include "text/dbcs.h"
#include "text/decimal.h"
#include "text/names.h"

namespace {

using harness::check;

bool isLead(char c) { return isLeadByte(static_cast<unsigned char>(c)); }

// Bytes a data-file line may hold (no CR, LF or Ctrl-Z), a lead byte only
// with a second byte after it.
std::string lineText(std::string_view bytes, std::size_t most) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\r' || c == '\n' || c == '\x1a') continue;
        if (isLead(c)) {
            if (i + 1 >= bytes.size() || static_cast<unsigned char>(bytes[i + 1]) < 0x40 || bytes[i + 1] == 0x7F) continue;
            if (out.size() + 2 > most) break;
            out += c;
            out += bytes[++i];
            continue;
        }
        if (out.size() + 1 > most) break;
        out += c;
    }
    return out;
}

// The fields of a CSV line: each quoted, quotes doubled inside, joined by
// commas; a double-byte character is never taken apart. False when the
// line is not of that form.
bool csvFields(std::string_view line, std::vector<std::string>& fields) {
    fields.clear();
    std::size_t i = 0;
    for (;;) {
        if (i >= line.size() || line[i] != '"') return false;
        ++i;
        std::string field;
        for (;;) {
            if (i >= line.size()) return false;
            if (isLead(line[i]) && i + 1 < line.size()) {
                field += line.substr(i, 2);
                i += 2;
            } else if (line[i] == '"') {
                if (i + 1 < line.size() && line[i + 1] == '"') {
                    field += '"';
                    i += 2;
                } else {
                    ++i;
                    break;
                }
            } else {
                field += line[i++];
            }
        }
        fields.push_back(field);
        if (i == line.size()) return true;
        if (line[i++] != ',') return false;
    }
}

// A number right-aligned in `width` columns, or wider when it needs more.
std::string rightAligned(std::string text, std::size_t width) {
    return text.size() >= width ? text : std::string(width - text.size(), ' ') + text;
}

// The current directories the header may show: a chain of long names.
std::vector<std::string>& depths() {
    static std::vector<std::string> paths;
    return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    harness::Bytes in = harness::begin(data, size);
    if (depths().empty()) {
        std::string path = harness::driveD();
        depths().push_back(path);
        const char* names[] = {"Long directory name", "日本語のディレクトリ", "SHORT", "x"};
        for (int level = 0; level < 12; ++level) {
            path += "/" + std::string(names[level % 4]) + std::to_string(level);
            mkdir(path.c_str(), 0700);
            depths().push_back(path);
        }
    }
    unsigned flags = in.number(2);
    setDefaultOptions(runOptions);
    OptionSet& o = runOptions;
    o.optLongStyle = (flags & 1) == 0;
    o.optCsv = o.optLongStyle && (flags & 2) != 0;
    o.optVolume = (flags & 4) != 0;
    o.optFoundOnly = (flags & 8) != 0;
    o.optDotStyle = (flags & 16) != 0;
    o.optUpperCase = (flags & 32) == 0;
    o.optPause = (flags & 64) != 0;
    if ((flags & 128) != 0) {
        std::uint8_t mark = in.byte();
        o.noRemarkMark = mark == 0 ? BoundedString<2>{} : bounded<2>(lineText(std::string_view(reinterpret_cast<char*>(&mark), 1), 1));
        o.archiveMark = lineText(std::string(1, char(in.byte())), 1).append(" ")[0];
        o.dirMark = lineText(std::string(1, char(in.byte())), 1).append(" ")[0];
    }
    const std::uint8_t pages[] = {9, 18, 23, 38, 49, 1, 2};
    o.pauseLines = pages[(flags >> 8) % 7];
    o.pauseFromWindow = false;
    dateFormatCode = std::uint8_t((flags >> 11) % 3);
    clock24 = (flags & 0x4000) != 0;
    // The volume header: drive D:, its label, a current directory of some depth.
    std::string cwd = depths()[in.byte() % depths().size()];
    hostSetUpDrives(("C=/;D=" + harness::driveD()).c_str(), cwd);
    assign(driveLetter, "D");
    volumeLabel = bounded<12>(lineText(in.piece('\n'), 11));

    // The entries: attribute, size, time, remark class, name, remark.
    harness::releaseEntries();
    while (!in.rest.empty() && entryCount < 200) {
        DirEntry& e = addEntry();
        e.attr = in.byte();
        e.size = std::uint64_t(in.number(4)) << (in.byte() % 33);
        e.time = in.number(4);
        std::uint8_t kind = in.byte() % 3;
        // A padded name: up to 8 bytes, a blank, up to 3 (whole characters).
        std::string base = lineText(in.piece('\n'), 8), extension = lineText(in.piece('\n'), 3);
        e.name = bounded<12>(extension.empty() && (kind & 1) != 0 ? base : base + std::string(9 - base.size(), ' ') + extension);
        std::string remark = lineText(in.piece('\n'), 80);
        remarkTable[entryCount] = newRemarkBuffer();
        if (kind == 1) assign(*remarkTable[entryCount], std::string(1, registeredSentinel));
        if (kind == 2 && !remark.empty() && remark != std::string(1, registeredSentinel)) assign(*remarkTable[entryCount], remark);
    }

    harness::feedInput("");
    harness::captureOutput();
    printListing();
    std::uint64_t count = in.number(4);
    std::int64_t freeBytes = std::int64_t(std::uint64_t(in.number(4)) << 32 | in.number(4));
    printTrailerLine(count, freeBytes);
    std::string output = harness::takeOutput();

    std::vector<std::string_view> lines;
    check(harness::splitCrLfLines(output, lines), "a line without CR LF");
    std::size_t at = 0;
    auto next = [&]() -> std::string_view {
        check(at < lines.size(), "too few lines");
        return lines[at++];
    };
    if (o.optVolume && !o.optCsv) {
        check(next().empty(), "the blank line before the header");
        std::string label(view(volumeLabel));
        check(next() == (label.empty() ? " Drive D has no label." : " Volume in Drive D is " + label), "the label line");
        std::string current = hostCurrentDirDosForm(3);
        std::string_view line = next();
        check(line == " Directory of  D:\\" + current, "the directory line " + std::string(line));
        check(next().empty(), "the blank line after the header");
    }
    std::uint64_t shown = 0;
    for (int i = 1; i <= entryCount; ++i) {
        const DirEntry& e = entryTable[i];
        std::string remark(view(*remarkTable[i]));
        RemarkClass kind = classifyRemark(remark);
        if (o.optFoundOnly && kind != remarkHasText) continue;
        ++shown;
        std::string text = kind == remarkIsEmpty        ? std::string(view(o.noRemarkMark))
                           : kind == remarkIsRegistered ? ""
                                                        : remark;
        std::string display(view(toDisplayName(view(e.name), o.optDotStyle, o.optUpperCase)));
        bool directory = (e.attr & 0x10) != 0, member = (e.attr & 0x02) != 0;
        std::string date(view(dateTimeText(e.time)));
        std::string_view line = next();
        std::string what = "the line of entry " + std::to_string(i);
        if (!o.optLongStyle) {
            check(line == display + std::string(view(markerColumn(e.attr))) + text, what + " (short)");
        } else if (!o.optCsv) {
            std::string sizeField = directory ? " <DIR>   " : rightAligned(std::string(view(decimalText(e.size))), 8) + " ";
            check(line == display + sizeField + date + (member ? o.archiveMark : ' ') + text, what + " (long)");
        } else {
            std::vector<std::string> fields;
            check(csvFields(line, fields), what + " is no CSV line: " + std::string(line));
            std::vector<std::string> want;
            if (o.optVolume) want.emplace_back(view(volumeLabel));
            want.push_back(display + (member && o.archiveMark == '+' ? "+" : ""));
            want.push_back(directory ? "<DIR>" : std::string(view(decimalText(e.size))));
            want.push_back(date);
            want.push_back(text);
            check(fields == want, what + " (CSV fields)");
        }
        if (o.optPause && shown % o.pauseLines == 0) {
            check(next() == "--More(" + std::to_string(i) + "/" + std::to_string(entryCount) + ")--", "a page prompt");
        }
    }
    bool negative = freeBytes < 0;
    std::uint64_t magnitude = negative ? 0 - std::uint64_t(freeBytes) : std::uint64_t(freeBytes);
    std::string freeText = (negative ? "-" : "") + std::string(view(decimalText(magnitude)));
    check(next() == rightAligned(std::string(view(decimalText(count))), 6) + " File(s) " + rightAligned(freeText, 10) +
                        " bytes free",
          "the trailer");
    check(at == lines.size(), "lines after the trailer");
    return 0;
}

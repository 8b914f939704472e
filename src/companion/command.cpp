// The command of noxel-mv and noxel-cp: the messages it says, and its
// options, parsed as the host's mv and cp parse theirs, with its usage.
#include "companion/command.h"

#include <getopt.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos.h"
#include "platform/hostops.h"
#include "session/options.h"

namespace companion {

CompanionCommand command;

// A host path as messages show it: quoted as a shell reads it back.
std::string quoted(std::string_view path) { return dosQuotedHostName(path); }

// One line on standard error, "noxel-mv: " first; the run will end with 1.
void complain(const std::string& text) {
    dosWriteProgramNote(text);
    command.status = 1;
    ++command.complaints;
}

// One line on standard error that changes nothing in the exit status.
void note(const std::string& text) { dosWriteProgramNote(text); }

// Text on standard output; a failed write is remembered and reported as the
// run ends.
void say(const std::string& text) {
    if (command.outputError == 0) command.outputError = dosWriteHostOutputErrno(text);
}

// "cannot move 'a' to 'b'" or "cannot copy ...".
std::string cannot(std::string_view from, std::string_view to) {
    return std::string(command.kind == companionMove ? "cannot move " : "cannot copy ") + quoted(from) + " to " +
           quoted(to);
}

// A DOS path (a data file's) as messages show it: host text, quoted.
std::string quotedDosPath(std::string_view dosPath) { return quoted(dosTextToHost(dosPath)); }

// Codes of the options that have no letter of their own.
enum LongOnlyOption : int {
    optionHelp = 256,
    optionVersion,
    optionPreserve,
    optionRemarkOnly,
};

// One option of the companions: its long name (nullptr for a letter alone),
// whether it takes an argument, the letter or code getopt_long gives for it,
// which companions know it, and its line of the help (nullptr: none, as for
// -R, which -r's line names).
struct CompanionOption {
    const char* name;
    int argument;   // no_argument, required_argument or optional_argument
    int code;
    bool forMove;
    bool forCopy;
    const char* shown;
    const char* help;
};

constexpr CompanionOption companionOptions[] = {
    {"archive", no_argument, 'a', false, true, "-a, --archive", "same as -r --preserve=all: links kept as links"},
    {"force", no_argument, 'f', true, true, "-f, --force", "overwrite without asking (the default)"},
    {"interactive", no_argument, 'i', true, true, "-i, --interactive", "ask before overwriting"},
    {"no-clobber", no_argument, 'n', true, true, "-n, --no-clobber", "never overwrite"},
    {nullptr, no_argument, 'p', false, true, "-p", "same as --preserve=mode,ownership,timestamps"},
    {"preserve", optional_argument, optionPreserve, false, true, "    --preserve[=ATTR_LIST]",
     "keep these of each source (default: mode,ownership,timestamps;\n"
     "                                 also links, xattr, all)"},
    {"recursive", no_argument, 'r', false, true, "-r, -R, --recursive", "copy directories and their contents"},
    {nullptr, no_argument, 'R', false, true, nullptr, nullptr},
    {"target-directory", required_argument, 't', true, true, "-t, --target-directory=DIRECTORY",
     "every SOURCE into DIRECTORY"},
    {"no-target-directory", no_argument, 'T', true, true, "-T, --no-target-directory", "treat DEST as a normal file"},
    {"verbose", no_argument, 'v', true, true, "-v, --verbose", "say what is done"},
    {nullptr, no_argument, 'C', true, true, "-C", "no central data file (cancels MAN)"},
    {"remark-only", no_argument, optionRemarkOnly, true, false, "    --remark-only",
     "move only the remark of OLD (whose file may be gone) to the file NEW"},
    {"help", no_argument, optionHelp, true, true, "    --help", "show this help and end"},
    {"version", no_argument, optionVersion, true, true, "    --version", "show the version and end"},
};

// Whether the companion of this run knows an option.
static bool knows(const CompanionOption& o) { return command.kind == companionMove ? o.forMove : o.forCopy; }

// The help of --help, from the table of options.
static void usage() {
    bool move = command.kind == companionMove;
    const std::string& me = command.programName;
    // clang-format off
    std::string text = "Usage: " + me + " [OPTION]... [-T] SOURCE DEST\n"
                       "  or:  " + me + " [OPTION]... SOURCE... DIRECTORY\n"
                       "  or:  " + me + " [OPTION]... -t DIRECTORY SOURCE...\n" +
                       (move ? "  or:  " + me + " --remark-only [-v] [-C] OLD NEW\n" : "") +
                       (move ? "Move" : "Copy") + " files and directories as " + (move ? "mv" : "cp") +
                       " does, and carry each one's remark to the data file of its target.\n\n";
    // clang-format on
    for (const CompanionOption& o : companionOptions) {
        if (!knows(o) || o.shown == nullptr) continue;
        std::string left = std::string("  ") + o.shown;
        left += left.size() < 31 ? std::string(31 - left.size(), ' ') : std::string("  ");
        text += left + o.help + "\n";
    }
    say(text);
}

// Where to find the help, after a wrong command line.
void tryHelp() { dosWriteHostError("Try '" + command.programName + " --help' for more information.\n"); }

// The attributes --preserve names, each by its name or a unique beginning of
// it; false (reported) for a word that names none, or security contexts,
// which are not kept here.
static bool applyPreserveList(std::string_view list) {
    static constexpr const char* names[] = {"mode", "timestamps", "ownership", "links", "context", "xattr", "all"};
    for (std::size_t at = 0; at <= list.size();) {
        std::size_t comma = std::min(list.find(',', at), list.size());
        std::string_view word = list.substr(at, comma - at);
        int found = -1;
        for (int i = 0; i < 7; ++i) {
            std::string_view name = names[i];
            if (name == word) {
                found = i;
                break;
            }
            if (name.substr(0, word.size()) == word) found = found == -1 ? i : -2;
        }
        if (found < 0) {
            complain(std::string(found == -1 ? "invalid" : "ambiguous") + " argument " + quoted(word) +
                     " for '--preserve'");
            std::string valid = "Valid arguments are:\n";
            for (const char* name : names) valid += std::string("  - '") + name + "'\n";
            dosWriteHostError(valid);
            tryHelp();
            return false;
        }
        DosCopyKeep& k = command.keep;
        switch (found) {
        case 0: k.mode = true; break;
        case 1: k.times = true; break;
        case 2: k.owner = true; break;
        case 3: k.links = true; break;
        case 4:
            complain("cannot preserve security contexts: they are not kept by " + command.programName);
            return false;
        case 5: k.attributes = true; break;
        default: k = DosCopyKeep{true, true, true, true, true}; break;
        }
        at = comma + 1;
    }
    return true;
}

// Applies one option getopt_long has found; false when the run is to end
// here, with `status` as its status.
static bool applyCompanionOption(int code, const char* argument, int& status) {
    status = 1;
    switch (code) {
    case 'f': command.overwrite = overwriteForce; break;
    case 'i': command.overwrite = overwriteAsk; break;
    case 'n': command.overwrite = overwriteNever; break;
    case 'v': command.verbose = true; break;
    case 'C': runOptions.optCancelMan = true; break;
    case 'r':
    case 'R': command.recursive = true; break;
    case 'p': command.keep.mode = command.keep.owner = command.keep.times = true; break;
    case 'a':
        command.recursive = true;
        command.keep = DosCopyKeep{true, true, true, true, true};
        break;
    case optionPreserve:
        if (argument == nullptr) return applyCompanionOption('p', nullptr, status);
        if (!applyPreserveList(argument)) return false;
        break;
    case 't':
        if (!command.targetDirectory.empty()) {
            complain("multiple target directories specified");
            return false;
        }
        command.targetDirectory = argument;
        break;
    case 'T': command.noTargetDirectory = true; break;
    case optionRemarkOnly: command.remarkOnly = true; break;
    case optionHelp:
        usage();
        status = 0;
        return false;
    case optionVersion:
        say(command.programName + " (NOXEL) " NOXEL_VERSION "\n");
        status = 0;
        return false;
    default:   // getopt_long has said what is wrong
        tryHelp();
        return false;
    }
    return true;
}

bool parseCompanionOptions(int argc, char** argv, std::vector<std::string>& operands, int& status) {
    std::string letters;
    std::vector<option> longOptions;
    for (const CompanionOption& o : companionOptions) {
        if (!knows(o)) continue;
        if (o.code < 256) {
            letters += static_cast<char>(o.code);
            if (o.argument == required_argument) letters += ':';
        }
        if (o.name != nullptr) longOptions.push_back({o.name, o.argument, nullptr, o.code});
    }
    longOptions.push_back({nullptr, 0, nullptr, 0});
    std::vector<char*> words(argv, argv + argc);
    words.push_back(nullptr);
    words[0] = command.programName.data();
    optind = 0;   // a fresh scan
    opterr = 1;
    for (;;) {
        int code = getopt_long(argc, words.data(), letters.c_str(), longOptions.data(), nullptr);
        if (code == -1) break;
        if (!applyCompanionOption(code, optarg, status)) return false;
    }
    for (int i = optind; i < argc; ++i) operands.emplace_back(words[static_cast<std::size_t>(i)]);
    return true;
}

bool operandsFit(const std::vector<std::string>& operands) {
    bool toDirectory = !command.targetDirectory.empty();
    if (command.remarkOnly && (operands.size() > 2 || toDirectory)) {
        complain("--remark-only takes two operands, OLD and NEW");
        tryHelp();
        return false;
    }
    if (operands.size() < (toDirectory ? 1u : 2u)) {
        complain(operands.empty() ? "missing file operand"
                                  : "missing destination file operand after " + quoted(operands[0]));
        tryHelp();
        return false;
    }
    if (command.noTargetDirectory) {
        if (toDirectory) {
            complain("cannot combine --target-directory (-t) and --no-target-directory (-T)");
            return false;
        }
        if (operands.size() > 2) {
            complain("extra operand " + quoted(operands[2]));
            tryHelp();
            return false;
        }
    }
    return true;
}

}  // namespace companion

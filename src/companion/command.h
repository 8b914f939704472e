// The command of noxel-mv or noxel-cp: its options and operands, its usage,
// and the messages it says.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "companion/companion.h"
#include "platform/dos.h"
#include "platform/hostops.h"

namespace companion {

enum OverwriteMode : int {
    overwriteForce = 0,   // -f: replace without asking
    overwriteAsk = 1,     // -i
    overwriteNever = 2,   // -n
};

// What the command line asks for, and how the command has gone so far.
struct CompanionCommand {
    CompanionKind kind = companionMove;
    std::string programName;
    OverwriteMode overwrite = overwriteForce;
    bool verbose = false;
    bool recursive = false;
    bool remarkOnly = false;   // noxel-mv --remark-only: the remark moves, no file
    DosCopyKeep keep;                 // noxel-cp -p, -a, --preserve
    std::string targetDirectory;      // -t DIR
    bool noTargetDirectory = false;   // -T
    int outputError = 0;              // the first failed write of standard output
    int status = 0;
    int complaints = 0;               // the lines said by complain
};

// Written by runCompanion (afresh for each run), parseCompanionOptions, and
// complain and say (the status, the complaints, a failed write).
extern CompanionCommand command;

// Messages: a host path quoted as a shell reads it back; a line on standard
// error (complain: the run will end with 1; note: the status stays); text on
// standard output; "cannot move 'a' to 'b'"; a DOS path (a data file's) as
// messages show it; "Try 'noxel-mv --help' ...".
std::string quoted(std::string_view path);
void complain(const std::string& text);
void note(const std::string& text);
void say(const std::string& text);
std::string cannot(std::string_view from, std::string_view to);
std::string quotedDosPath(std::string_view dosPath);
void tryHelp();

// Parses the command line as the host's mv and cp do (getopt_long: options
// and operands in any order, "--" ends the options, long options by any
// unique beginning) into command and `operands`; getopt_long's messages name
// the companion. False when the run ends here, with `status` (--help and
// --version: 0).
bool parseCompanionOptions(int argc, char** argv, std::vector<std::string>& operands, int& status);

// Whether the operands fit the options: enough of them, two with
// --remark-only and -T, and not both -t and -T; false (said) otherwise.
bool operandsFit(const std::vector<std::string>& operands);

}  // namespace companion

// A run of noxel-mv or noxel-cp: the command line, the data files' settings,
// the targets of the sources, then the transfers.
#include "companion/companion.h"

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "companion/carry.h"
#include "companion/command.h"
#include "platform/dos.h"
#include "platform/hostops.h"
#include "session/datafile_paths.h"
#include "session/options.h"

void (*companionStepHook)(const char* step) = nullptr;

namespace companion {

void stepDone(const char* step) {
    if (companionStepHook != nullptr) companionStepHook(step);
}

// NOXEL and MAN, as noxel reads them (a host directory in MAN stands for its
// DOS path); false (said) for a MAN on no drive, which serves nothing.
static bool readDataFileSettings() {
    readDataFileName();
    if (tryReadManDirectory() == dosOk) return true;
    complain("MAN=" + quotedDosPath(dosGetEnvWhole("MAN")) +
             " lies on no drive of NOXEL_DRIVES: no central data file; nothing was done");
    return false;
}

// Each source with its target: the last operand (or -t's directory), or the
// source's name in it when it is a directory that is there; false (said)
// when the target does not fit the sources.
static bool pairWithTargets(std::vector<std::string> operands, std::vector<std::pair<std::string, std::string>>& transfers) {
    bool toDirectory = !command.targetDirectory.empty();
    std::string target = toDirectory ? command.targetDirectory : operands.back();
    if (!toDirectory) operands.pop_back();
    DosHostStat targetEntry;
    int rc = dosHostStatErrno(target, true, targetEntry);
    if (rc != 0 && !dosHostStatMissing(rc, targetEntry)) {
        complain("cannot stat " + quoted(target) + ": " + dosHostErrorText(rc));
        return false;
    }
    bool intoDirectory =
        !command.noTargetDirectory && !command.remarkOnly && targetEntry.exists && targetEntry.isDirectory;
    if (toDirectory && !intoDirectory) {
        complain("target directory " + quoted(target) + ": " + dosHostErrorText(rc != 0 ? rc : ENOTDIR));
        return false;
    }
    if (operands.size() > 1 && !intoDirectory) {
        complain("target " + quoted(target) + " is not a directory");
        return false;
    }
    for (const auto& source : operands) {
        transfers.emplace_back(source, intoDirectory ? dosHostJoinPath(target, dosHostEntryName(source)) : target);
    }
    return true;
}

// The whole run after the defaults; the caller reports a failed write of
// standard output.
static int runParsedCompanion(int argc, char** argv) {
    std::vector<std::string> operands;
    int status = 0;
    if (!parseCompanionOptions(argc, argv, operands, status)) return status;
    if (!operandsFit(operands) || !readDataFileSettings()) return 1;
    std::vector<std::pair<std::string, std::string>> transfers;
    if (!pairWithTargets(std::move(operands), transfers)) return 1;
    transferAll(transfers);
    return command.status;
}

}  // namespace companion

int runCompanion(CompanionKind kind, int argc, char** argv) {
    using namespace companion;
    command = CompanionCommand{};
    command.kind = kind;
    command.programName = kind == companionMove ? "noxel-mv" : "noxel-cp";
    dosSetProgramName(command.programName);
    setDefaultOptions(runOptions);
    readCompanionDefaults();
    int status = runParsedCompanion(argc, argv);
    if (command.outputError != 0) {
        complain("write error: " + dosHostErrorText(command.outputError));
        status = 1;
    }
    return status;
}

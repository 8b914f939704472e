// The companions noxel-mv and noxel-cp: files and directories moved or copied
// as the host's mv and cp do, each one's remark line carried from the data
// file that serves the source to the data file that serves the target.
#pragma once

enum CompanionKind : int {
    companionMove = 0,
    companionCopy = 1,
};

// Called, when set, after each step of one transfer ("target-written",
// "moved", "source-cleaned"), with the data files still locked. Only the
// tests set it, to stop a run between the steps.
extern void (*companionStepHook)(const char* step);

// Runs noxel-mv or noxel-cp on the command line (after dosInitHost); returns
// the exit status: 0, or 1 when anything was not done.
int runCompanion(CompanionKind kind, int argc, char** argv);

// The companion that a program started under this name (argv[0]) is: a last
// component beginning with noxel-mv moves, with noxel-cp copies (so that
// noxel-cp, /usr/bin/noxel-cp and noxel-cp-hooked copy); false for any other
// name, which does neither.
bool companionOfName(const char* programPath, CompanionKind& kind);

// noxel-mv or noxel-cp (by its name, as the companions go) with the step hook
// set, for the tests only: when the variable NOXEL_TEST_KILL_AT names a step
// ("target-written", "moved", "source-cleaned"), the run kills itself with
// SIGKILL right after that step, the data files still locked, as a power cut
// or kill -9 would stop it.
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "driver/companion.h"
#include "platform/dos.h"

static const char* killAt = nullptr;

static void killAfterStep(const char* step) {
    if (killAt != nullptr && std::strcmp(step, killAt) == 0) std::raise(SIGKILL);
}

int main(int argc, char** argv) {
    killAt = std::getenv("NOXEL_TEST_KILL_AT");
    companionStepHook = killAfterStep;
    dosInitHost(argc, argv);
    CompanionKind kind;
    if (argc < 1 || !companionOfName(argv[0], kind)) return 2;
    dosExit(runCompanion(kind, argc, argv));
}

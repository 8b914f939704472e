// noxel-mv or noxel-cp (by its name, as the companions go) with the step hooks
// set, for the tests only. When the variable NOXEL_TEST_KILL_AT names a step
// of a transfer ("target-written", "moved", "source-cleaned"; "planned": a
// batch's plan made, before its locks are taken), the run kills
// itself with SIGKILL right after that step, the data files still locked, as
// a power cut or kill -9 would stop it. When NOXEL_TEST_RUN_AT names a step
// (those, or "copy-written" and "copied" of a copy between file systems), the
// shell command in NOXEL_TEST_RUN is run there and waited for, once: what
// another user does at that very moment.
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "companion/companion.h"
#include "platform/dos.h"
#include "platform/hostops.h"

static const char* killAt = nullptr;
static const char* runAt = nullptr;

static void atStep(const char* step) {
    if (killAt != nullptr && std::strcmp(step, killAt) == 0) std::raise(SIGKILL);
    if (runAt == nullptr || std::strcmp(step, runAt) != 0) return;
    runAt = nullptr;
    pid_t pid = fork();
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", std::getenv("NOXEL_TEST_RUN"), static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid > 0) waitpid(pid, nullptr, 0);
}

int main(int argc, char** argv) {
    killAt = std::getenv("NOXEL_TEST_KILL_AT");
    if (std::getenv("NOXEL_TEST_RUN") != nullptr) runAt = std::getenv("NOXEL_TEST_RUN_AT");
    companionStepHook = atStep;
    dosTransferHook = atStep;
    dosInitHost(argc, argv);
    CompanionKind kind;
    if (argc < 1 || !companionOfName(argv[0], kind)) return 2;
    dosExit(runCompanion(kind, argc, argv));
}

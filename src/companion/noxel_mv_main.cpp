// Entry point of the companions: one program, noxel-mv under that name and
// noxel-cp under the other (a link to it); it moves or copies by its name.
#include <string>

#include "companion/companion.h"
#include "platform/dos.h"
#include "platform/hostops.h"

int main(int argc, char** argv) {
    dosInitHost(argc, argv);
    CompanionKind kind;
    const char* name = argc > 0 ? argv[0] : "";
    if (!companionOfName(name, kind)) {
        dosWriteHostError(std::string(name) + ": neither moves nor copies under this name;"
                                              " start it as noxel-mv to move or as noxel-cp to copy\n");
        dosExit(1);
    }
    dosExit(runCompanion(kind, argc, argv));
}

// Which companion a program started under a given name is.
#include <cstring>

#include "companion/companion.h"

bool companionOfName(const char* programPath, CompanionKind& kind) {
    const char* slash = std::strrchr(programPath, '/');
    const char* name = slash != nullptr ? slash + 1 : programPath;
    if (std::strncmp(name, "noxel-mv", 8) == 0) {
        kind = companionMove;
        return true;
    }
    if (std::strncmp(name, "noxel-cp", 8) == 0) {
        kind = companionCopy;
        return true;
    }
    return false;
}

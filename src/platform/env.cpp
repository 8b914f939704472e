// The environment as DOS gives it: a variable is found by the exact, upper-cased
// name (so NOXEL never finds NOXEL-), its value in the program's Shift_JIS.
#include <unistd.h>

#include "platform/host.h"

extern char** environ;

std::string dosGetEnvWhole(std::string_view name) {
    std::string wanted;
    for (char c : name) wanted += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (environ == nullptr) return {};
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view entry(*e);
        std::size_t eq = entry.find('=');
        if (eq == std::string_view::npos || entry.substr(0, eq) != wanted) continue;
        return hostTextToDos(entry.substr(eq + 1));
    }
    return {};
}

Text dosGetEnv(std::string_view name) {
    return bounded<255>(dosGetEnvWhole(name));
}

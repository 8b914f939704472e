// The environment as DOS gives it: a variable is found by the exact,
// upper-cased name (so NOXEL never finds NOXEL-), its value in the program's
// Shift_JIS; a value that is a host directory can be had as its DOS path.
#include <unistd.h>

#include "platform/dos.h"
#include "platform/host_text.h"

extern char** environ;

// The value of a variable as the host holds it; false when it is not set.
static bool hostEnvValue(std::string_view name, std::string_view& value) {
    std::string wanted = hostUpper(name);
    if (environ == nullptr) return false;
    for (char** e = environ; *e != nullptr; ++e) {
        std::string_view entry(*e);
        std::size_t eq = entry.find('=');
        if (eq == std::string_view::npos || entry.substr(0, eq) != wanted) continue;
        value = entry.substr(eq + 1);
        return true;
    }
    return false;
}

std::string dosGetEnvWhole(std::string_view name) {
    std::string_view value;
    if (!hostEnvValue(name, value)) return {};
    return hostTextToDos(value);
}

Text dosGetEnv(std::string_view name) {
    return bounded<255>(dosGetEnvWhole(name));
}

// The trailing '/' lets only a directory count, and gives the directory's
// own DOS path, ending in a backslash.
int dosGetEnvHostDirectory(std::string_view name, std::string& dosPath) {
    dosPath.clear();
    std::string_view value;
    if (!hostEnvValue(name, value) || value.empty() || value[0] != '/') return dosErrFileNotFound;
    return dosHostToDosPath(std::string(value) + "/", dosPath);
}

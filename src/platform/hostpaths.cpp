// Host paths on the drives: a host path given to the program named by its DOS path, as the scan names it.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "platform/dos.h"
#include "platform/host_drives.h"
#include "platform/host_fs.h"
#include "platform/host_identity.h"
#include "platform/host_listings.h"
#include "platform/host_paths.h"
#include "platform/host_text.h"
#include "text/dbcs.h"

std::vector<std::string> hostDosNamesBelow(const std::string& root, const std::vector<std::string>& components) {
    std::vector<std::string> names;
    std::vector<std::string> walked;
    for (const auto& component : components) {
        std::string dosName;
        HostWanted wanted;
        wanted.hostNames = {component};
        std::vector<HostNamed> entries;
        if (hostEntriesFor(hostJoinPath(root, walked), wanted, entries) == 0) {
            for (const HostNamed& e : entries) {
                if (e.hostName == component) dosName = e.dosName;
            }
        }
        if (dosName.empty()) dosName = hostUpper(hostUtf8ToCp932Lossy(component, '_'));
        names.push_back(dosName);
        walked.push_back(component);
    }
    return names;
}

// The components of an absolute host path, "." parts and doubled slashes
// dropped; false for a relative path or one with a ".." part, which only the
// host can resolve (through links).
static bool lexicalComponents(const std::string& path, std::vector<std::string>& out) {
    out.clear();
    if (path.empty() || path[0] != '/') return false;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") return false;
        if (!part.empty() && part != ".") out.push_back(part);
        i = j + 1;
    }
    return true;
}

// Whether a text can stand as the last part of a DOS path: no separator and
// no colon (a trail byte 0x5C is no separator).
static bool fitsDosPath(std::string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (isLeadByte(b) && i + 1 < text.size()) {
            ++i;
        } else if (b == '\\' || b == ':' || b == '/') {
            return false;
        }
    }
    return true;
}

int dosHostToDosPath(std::string_view hostPath, std::string& dosPath) {
    dosPath.clear();
    std::string path(hostPath);
    if (path.empty() || path.find('\0') != std::string::npos) return dosErrFileNotFound;
    std::size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat named, dirStat;
    bool whole = lstat(path.c_str(), &named) == 0;
    // A directory on the way that may not be searched hides whether the path
    // is there: it cannot be reached, which is not the same as not there.
    if (!whole && errno == EACCES) return dosErrPathNotFound;
    // Placed on the drives is the entry named, or else the directory that
    // holds the last part: a pattern (or a name not there yet), or "." or
    // "..", which keep their DOS form.
    bool entry = whole && hostIsEntryName(last);
    std::string tail;
    if (!entry) {
        if (stat(dir.c_str(), &dirStat) != 0) return errno == EACCES ? dosErrPathNotFound : dosErrFileNotFound;
        if (!S_ISDIR(dirStat.st_mode)) return dosErrFileNotFound;
        tail = whole ? last : hostUpper(hostTextToDos(last, '_'));
        if (!fitsDosPath(tail)) return dosErrPathNotFound;
    }
    // The path as written first (a link in it keeps the place the user sees),
    // then through the real path of its directory (a drive root given through
    // a link is a real path).
    std::vector<std::string> candidates, parts;
    if (lexicalComponents(entry ? path : dir, parts)) candidates.push_back(hostJoinPath("/", parts));
    std::string real = hostRealPath(dir);
    if (!real.empty()) candidates.push_back(entry ? hostJoinPath(real, {last}) : real);
    int drive = -1;
    std::vector<std::string> below;
    for (const auto& candidate : candidates) {
        drive = hostDriveHolding(candidate, below);
        if (drive >= 0) break;
    }
    if (drive < 0) return dosErrPathNotFound;

    std::string form(1, static_cast<char>('A' + drive));
    form += ":\\";
    std::vector<std::string> names = hostDosNamesBelow(hostDrives[drive].root, below);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) form += '\\';
        form += names[i];
    }
    if (!tail.empty() || (!entry && !names.empty())) {
        if (!names.empty()) form += '\\';
        form += tail;
    }

    // The DOS path must lead back to what the host path names, or the run
    // would act on something else.
    ResolvedPath back;
    if (hostResolveDosPath(form, back) != dosOk) return dosErrPathNotFound;
    struct stat reached;
    if (entry) {
        if (!back.exists || lstat(hostPathOf(back).c_str(), &reached) != 0 || !hostSameFile(reached, named)) {
            return dosErrPathNotFound;
        }
    } else if (stat(back.hostDir.c_str(), &reached) != 0 || !hostSameFile(reached, dirStat)) {
        return dosErrPathNotFound;
    }
    dosPath = form;
    return dosOk;
}

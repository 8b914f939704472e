// The attribute byte of a host entry, from its stat and its name, and the
// search's attribute filter.
#include <sys/stat.h>

#include <cstdint>
#include <string_view>

#include "platform/dos.h"
#include "platform/host_attributes.h"

std::uint8_t hostAttributesOf(std::string_view hostName, const struct stat* followed) {
    std::uint8_t attr = 0;
    if (followed == nullptr) {
        attr = dosAttrSystem;
    } else if (S_ISDIR(followed->st_mode)) {
        attr = dosAttrDirectory;
    } else if (S_ISREG(followed->st_mode)) {
        attr = dosAttrArchive;
    } else {
        attr = dosAttrSystem;
    }
    if (followed != nullptr && (followed->st_mode & S_IWUSR) == 0) attr |= dosAttrReadOnly;
    if (!hostName.empty() && hostName[0] == '.' && hostName != "." && hostName != "..") attr |= dosAttrHidden;
    return attr;
}

bool hostAttributeSelected(std::uint8_t attr, std::uint8_t mask) {
    return (attr & (dosAttrHidden | dosAttrSystem | dosAttrDirectory) & ~mask) == 0;
}

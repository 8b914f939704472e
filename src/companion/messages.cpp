// The texts of DOS errors in the companions' messages.
#include "companion/messages.h"

#include "platform/dos.h"

std::string dosErrorText(int rc) {
    switch (rc) {
    case dosErrFileNotFound: return "file not found";
    case dosErrPathNotFound: return "path not found";
    case dosErrAccessDenied: return "access denied";
    case dosErrReadPastEnd: return "read error";
    case dosErrWrite: return "write error or disk full";
    default: return "DOS error " + std::to_string(rc);
    }
}

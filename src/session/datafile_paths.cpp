// The data file's name from NOXEL, MAN's directory, and the paths of the data
// file and the temporary file built from them.
#include "session/datafile_paths.h"

#include <string>
#include <string_view>

#include "platform/dos.h"
#include "session/diagnostics.h"
#include "session/options.h"
#include "text/bounded_string.h"
#include "text/dbcs.h"
#include "text/path_text.h"

BoundedString<12> dataFileName;
PathText dataFilePath;
PathText tempFilePath;
PathText manDirectory;

void readDataFileName() {
    assign(dataFileName, cutAtChar(view(convertCase(view(dosGetEnv("NOXEL")), true)), sizeof(dataFileName.bytes)));
    if (isEmpty(dataFileName)) assign(dataFileName, "NOXEL.DAT");
}

int tryReadManDirectory() {
    if (runOptions.optCancelMan) return dosOk;
    std::string hostDirectory;
    int placed = dosGetEnvHostDirectory("MAN", hostDirectory);
    if (placed != dosOk && placed != dosErrFileNotFound) return placed;
    assign(manDirectory, placed == dosOk ? hostDirectory : dosGetEnvWhole("MAN"));
    runOptions.optCancelMan = isEmpty(manDirectory);
    return dosOk;
}

void readManDirectory() {
    if (tryReadManDirectory() != dosOk) endWithError(errPathNotFound);
}

std::string manBase() {
    std::string base(view(manDirectory));
    // A trail byte 0x5C is no backslash.
    if (!endsWithChar('\\', base)) base += '\\';
    return base;
}

std::string dataFileDirectory(std::string_view listedDirectory) {
    return !runOptions.optCancelMan ? manBase() : std::string(listedDirectory);
}

std::string dataFilePathFor(std::string_view listedDirectory) {
    return dataFileDirectory(listedDirectory) + std::string(view(dataFileName));
}

void buildDataFilePaths(std::string_view listedDirectory) {
    assign(dataFilePath, dataFilePathFor(listedDirectory));
    assign(tempFilePath, dataFileDirectory(listedDirectory));
    appendText(tempFilePath, tempFileName);
}

// Entry point of noxel-find: hands the host to the platform, then runs the search.
#include "companion/find.h"
#include "platform/dos.h"
#include "platform/hostops.h"

int main(int argc, char** argv) {
    dosInitHost(argc, argv);
    dosSetProgramName("noxel-find");
    dosExit(runFind(argc, argv));
}

// Entry point of noxel-mv: hands the host to the platform, then runs the companion.
#include "driver/companion.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
    dosInitHost(argc, argv);
    dosExit(runCompanion(companionMove, argc, argv));
}

// Program entry: hands the command line to the platform, then runs.
#include "driver/run.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
    prepareForWantOfMemory();
    dosInit(argc, argv);
    dosExit(runProgram());
}

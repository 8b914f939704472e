// Program entry: hands the command line to the platform, then runs.
#include "driver/run.h"
#include "platform/dos.h"

int main(int argc, char** argv) {
    dosInit(argc, argv);
    dosExit(runProgram());
}

// changer: the installs of any tool without a window, in the current folder.
#include "host.h"
#include "run.h"

#include <cstdio>

int main(int argc, char** argv) {
    return changer::runChanger(changer::programArguments(argc, argv), stdout, stderr);
}

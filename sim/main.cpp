// fixdesk-sim: the simulated GPS sensor (see sim/README.md).
#include "sim/run.h"

int main(int argc, char** argv) { return fd::sim::sim_main(argc, argv); }

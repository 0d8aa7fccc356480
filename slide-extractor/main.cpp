/*
 * Passes the command line unchanged to runTessary and returns its result as the process exit
 * status.
 */
#include "run.h"

int main(int argc, char *argv[])
{
    return runTessary(argc, argv);
}

/*
 * Hands the command line to runLindrow and returns its exit code.
 */
#include "run.h"

int main(int argc, char *argv[])
{
    return runLindrow(argc, argv);
}

#include "run.h"

int main(int argc, char *argv[])
{
    return runQuorrin(argc, argv);
}

#ifndef QUORRIN_RUN_H
#define QUORRIN_RUN_H

// Runs quorrin on the given command line and returns the exit code: 0 when
// every part was written and listed, 1 on any failure.
int runQuorrin(int argc, char *argv[]);

#endif

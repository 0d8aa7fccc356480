#ifndef QUORRIN_RUN_H
#define QUORRIN_RUN_H

#include "options.h"
#include "progressline.h"

#include <QString>

// The run once the options are read: probes the input, checks the duration
// window and the size cap at its rate and that no part would replace the
// input, then takes the output folder (made if missing, locked, cleared of
// what a killed run left), splits and writes the parts and prints the
// listing. Returns false with the one-line
// message (no line feed) of the first failure; the parts written before it
// stay.
[[nodiscard]] bool runSplit(const QuorrinOptions &values, ProgressLine *progress, QString *message);

// Runs quorrin on the given command line and returns the exit code: 0 when
// every part was written and listed, 1 on any failure.
int runQuorrin(int argc, char *argv[]);

#endif

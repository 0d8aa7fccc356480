#ifndef TESSARY_RUN_H
#define TESSARY_RUN_H

// The whole run: options, sampling, comparison, export. Returns the exit code.
int runTessary(int argc, char *argv[]);

#endif

#ifndef LINDROW_RUN_H
#define LINDROW_RUN_H

// The whole lindrow run: reads the options, reads the transcript, writes the
// WebVTT file and reports. Returns the exit code (0 success, 1 failure).
int runLindrow(int argc, char *argv[]);

#endif

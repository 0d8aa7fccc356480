#ifndef QUORRIN_INTERRUPTION_H
#define QUORRIN_INTERRUPTION_H

#include <QString>

// What an interruption leaves behind. A part that is being written has a
// header that already claims all of its audio; if SIGINT, SIGTERM or SIGHUP
// ended the program at that moment, a part missing its end would stay and
// look whole. With the handlers installed, such a signal removes the
// unfinished file (when one is marked) and then ends the program by the same
// signal, as it would have ended without them, so that the exit status
// still tells the caller which signal it was. The media child goes with the
// program (see mediatool.h).

// Installs the handlers for SIGINT, SIGTERM and SIGHUP; a signal the program
// was started with set to be ignored (nohup, a background job) stays
// ignored.
void installInterruptionCleanup();

// Marks path as the file to remove if the program is interrupted now; it
// replaces the file marked before. Paths longer than the system's limit are
// not marked.
void setUnfinishedFile(const QString &path);

// Nothing is removed on an interruption from now on.
void clearUnfinishedFile();

#endif

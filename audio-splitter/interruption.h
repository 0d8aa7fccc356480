#ifndef QUORRIN_INTERRUPTION_H
#define QUORRIN_INTERRUPTION_H

#include <QString>

// What an interruption leaves behind. Parts are written under hidden
// temporary names and renamed into place only when whole, so an interrupted
// run never leaves a part that looks whole but is not; the temporary files
// themselves should not stay either. With the handlers installed, SIGINT,
// SIGTERM, SIGHUP or SIGXFSZ (a write beyond the file size limit, `ulimit
// -f`) removes every file marked as unfinished and then ends the program by
// the same signal, as it would have ended without them, so that the exit
// status still tells the caller which signal it was. The media children go
// with the program (see mediatool.h). SIGKILL cannot be handled: it leaves
// the temporary files, which the next run into the folder removes.

// Installs the handlers; a signal the program was started with set to be
// ignored (nohup, a background job, `trap '' XFSZ`) stays ignored.
void installInterruptionCleanup();

// The most files marked at once.
constexpr int unfinishedFileLimit = 16;

// Marks path as a file to remove if the program is interrupted from now on,
// and returns the mark to hand to unmarkUnfinishedFile; -1 when it cannot be
// marked (a path longer than the system's limit, or unfinishedFileLimit
// marks in use).
int markUnfinishedFile(const QString &path);

// Nothing is removed for this mark on an interruption from now on; -1 is
// ignored.
void unmarkUnfinishedFile(int mark);

#endif

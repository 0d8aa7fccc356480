#ifndef QUORRIN_OUTPUTFOLDER_H
#define QUORRIN_OUTPUTFOLDER_H

#include <QString>

// The output folder of a run, kept to that run: a second quorrin writing
// into the same folder would mix its parts with this one's.

// The hidden file in the output folder that runs lock: ".quorrin.lock". It
// is left in place; removing it would let two runs lock two different files
// of that name.
QString folderLockName();

enum class FolderLock {
    Taken, // this run holds the folder until it ends
    InUse, // another run holds it
    Failed // the lock file could not be opened; errorText says why
};

// Takes the folder's lock without waiting: an exclusive flock() on its lock
// file, created if missing (never through a symbolic link), held until the
// program ends. A file system without locks lets the run go on unlocked.
FolderLock lockOutputFolder(const QString &outputDir, QString *errorText = nullptr);

// Removes the hidden temporary files (".quorrin-*.tmp") a run that was
// killed left in the folder, and returns how many. Only for the run that
// holds the lock: no other run can be writing them.
int removeLeftoverFiles(const QString &outputDir);

#endif

#ifndef QUORRIN_PARTFILE_H
#define QUORRIN_PARTFILE_H

#include <QString>

// The files of parts on their way: each part is written under a hidden
// temporary name in the output folder and takes its real name only when it
// is whole, so that no hard stop can leave a part that is cut short. The
// operations return false with errno set when the system refuses.

// The hidden name a file is written under before it takes the given name:
// ".quorrin-part_001.wav.tmp" for "part_001.wav".
QString temporaryName(const QString &fileName);

// Whether fileName is such a temporary name (".quorrin-*.tmp").
[[nodiscard]] bool isTemporaryName(const QString &fileName);

// Creates an empty file at path for reading and writing and returns its
// descriptor, or -1. Whatever stands at path (a file left by a hard stop, a
// symbolic link) is removed first, and a link made meanwhile is never
// followed.
int createFreshFile(const QString &path);

// Appends length bytes of fromFd, read from offset, at the current end of
// toFd.
[[nodiscard]] bool appendFileRange(int fromFd, qint64 offset, qint64 length, int toFd);

// Moves length bytes of fd from offset from to offset to (the ranges may
// overlap), as memmove does in memory.
[[nodiscard]] bool moveFileRange(int fd, qint64 from, qint64 to, qint64 length);

// Starts the system's writing of the bytes of fd from offset on to the disk
// without waiting for it, so that syncing the file at its end waits for
// little; false only when the system does not know how.
[[nodiscard]] bool startWriteBack(int fd, qint64 offset, qint64 length);

// Makes the file of fd whole on disk (its data and size), closes fd, and
// renames temporaryPath to finalPath. The rename replaces whatever finalPath
// names, a symbolic link included, and never writes through it. fd is closed
// in every case.
[[nodiscard]] bool commitFile(int fd, const QString &temporaryPath, const QString &finalPath);

// Makes the renames done in the folder at path last on disk.
[[nodiscard]] bool syncFolder(const QString &path);

#endif

#ifndef LINDROW_OUTPUTFILE_H
#define LINDROW_OUTPUTFILE_H

#include <QByteArray>
#include <QString>

// Writes `content` as the whole of the file at `path` so that the old file
// (which may be the transcript itself) survives any failure: the bytes go to
// a new file in the same folder, which replaces the old one by a rename only
// once everything is written and synced. The replacement keeps the old file's
// permission bits (and, where allowed, its owner), and a symbolic link is
// followed, so its target is updated and the link stays. Outputs that are not
// regular files (a device, a FIFO) are written directly, and so is an existing
// file in a folder where no new file may be created; an existing file the user
// may not write is refused as before. On failure, *errorText
// holds the system's reason, such as "No space left on device".
bool writeOutputFile(const QString &path, const QByteArray &content, QString *errorText);

#endif

#ifndef TESSARY_RESULTFILE_H
#define TESSARY_RESULTFILE_H

#include <QFileDevice>
#include <QIODevice>
#include <QString>

#include <memory>

// A file tessary writes (a slide, the PDF, the contact sheet), whole or not
// at all. Its content goes to a new file in the same folder (unnamed where
// the system allows) that takes the name, replacing an older file of that
// name, only when every byte of it was written and synced; a symbolic link
// at the name keeps pointing to the file it names, which is replaced, and
// the permission bits of the older file stay. A name that is not a plain
// file (/dev/null, a named pipe, a terminal) is written directly: taking its
// name would put a plain file in place of the device or pipe.
//
// Every write goes to the system at once and is checked, short ones
// included: Qt's file devices take a write the system cut short (a full
// disk, a file size limit) for a whole one, so a file could take its name
// with its end missing.
struct ResultFile
{
    std::unique_ptr<QFileDevice> device; // QSaveFile, or QFile for a name written directly
    int error = 0; // errno of the first write that failed; nothing is written after it
};

// Opens path as a result file; false with the system's reason when it cannot
// be (a missing folder, a folder at the name, no permission).
[[nodiscard]] bool openResultFile(ResultFile *file, const QString &path, QString *reason);

// Writes size bytes. False once a write has failed; the file is then never
// given its name.
[[nodiscard]] bool writeResultBytes(ResultFile *file, const char *data, qint64 size);

// Syncs what was written and gives the file its name (or closes a name
// written directly). False, with the system's reason, when a write or the
// sync failed, or the file could not take its name: an older file of that
// name then stays as it was.
[[nodiscard]] bool commitResultFile(ResultFile *file, QString *reason);

// Gives the file up: nothing takes its name.
void discardResultFile(ResultFile *file);

// A device for writers that take one (the PDF writer): it hands every byte
// to writeResultBytes. Its life ends before the file's.
std::unique_ptr<QIODevice> resultFileDevice(ResultFile *file);

// Whether the two paths lead to the same file: the same file on disk (by
// device and inode, through links), or, for a file not there yet, the same
// name in the same folder.
[[nodiscard]] bool sameFile(const QString &first, const QString &second);

#endif

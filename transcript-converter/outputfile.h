#ifndef LINDROW_OUTPUTFILE_H
#define LINDROW_OUTPUTFILE_H

#include <QByteArray>
#include <QString>

// Where the WebVTT text goes while it is written, and how it takes the
// place of the old output at the end.
//
// A regular file (or one that does not exist yet) is written to a new,
// hidden file in the same folder, which replaces it by a rename only once
// everything is written and synced, so the old file (which may be the
// transcript itself) survives any failure. The replacement keeps the old
// file's permission bits (and, where allowed, its owner), and a symbolic link
// is followed, so its target is updated and the link stays. Outputs that are
// not regular files (a device, a FIFO, standard output through /dev/stdout)
// are written directly, and so is an existing file in a folder where no new
// file may be created; an existing file the user may not write is refused.
// "-", /dev/stdout, /dev/fd/1 and /proc/self/fd/1 are standard output,
// written as it is: appended to where the shell appends, never emptied.
struct OutputFile
{
    QString path; // as the user typed it
    QByteArray target; // the file the hidden one replaces; empty when written directly
    QByteArray temporary; // the hidden file
    int fd = -1;
    bool ownsDescriptor = true; // false for standard output
    bool truncateFirst = false; // a regular file written directly, emptied by startOutput
    bool standardOutput = false; // the text goes to the program's standard output
};

// Opens the output, creating the hidden file where one is used, but changes
// no existing file yet. *errorText holds the system's reason on failure, such
// as "No such file or directory" or "Permission denied".
[[nodiscard]] bool openOutputFile(const QString &path, OutputFile *output, QString *errorText);

// Whether the output, as opened, is the file that `fd` is open on, so that
// writing into it would overwrite what is still to be read from fd.
[[nodiscard]] bool outputOverwrites(const OutputFile &output, int fd);

// Empties a regular file that is written directly, once the input is safe
// from it. Then the text can be written to `fd`.
[[nodiscard]] bool startOutput(OutputFile *output, QString *errorText);

// Makes the written text the output: syncs the hidden file and renames it
// over the target, or closes an output written directly. On failure the old
// output is left as it was, the hidden file is removed, and *errorText holds
// the system's reason.
[[nodiscard]] bool finishOutput(OutputFile *output, QString *errorText);

// Gives up: removes the hidden file, or closes an output written directly.
void discardOutput(OutputFile *output);

#endif

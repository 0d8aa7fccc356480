#ifndef LINDROW_INPUTFILE_H
#define LINDROW_INPUTFILE_H

#include <QFile>
#include <QIODevice>
#include <QString>
#include <QTemporaryFile>

// The transcript to read: a file, or standard input when the path is "-".
// Its encoding is known only once all of it has been seen, so it is read
// twice; input that cannot be read twice (a pipe, a terminal, a FIFO) is
// first copied to an unnamed temporary file, and so is input that the
// output would overwrite while it is read.
struct InputFile
{
    QFile file; // the named file, or standard input
    QTemporaryFile copy; // the copy, when one was made
    bool copied = false;
};

// Opens the input for reading. *errorText holds the reason on failure, such
// as "No such file or directory", or "Bad file descriptor" for standard
// input when the program was started without one.
[[nodiscard]] bool openInputFile(const QString &path, InputFile *input, QString *errorText);

// Whether the input is a regular file, which can be read twice.
[[nodiscard]] bool inputIsRegularFile(const InputFile &input);

// Copies the rest of the input to an unnamed file in the folder for
// temporary files (TMPDIR, else /tmp), which is then read instead. On
// failure *errorText says which side failed and why.
[[nodiscard]] bool copyInput(InputFile *input, QString *errorText);

// What the transcript is read from: the input, or its copy.
QIODevice *inputDevice(InputFile *input);

#endif

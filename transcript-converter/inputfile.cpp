/*
 * Opens the transcript input, a named file or standard input for "-", and makes it readable twice.
 * A caller opens it first, asks whether it is a regular file, and otherwise calls copyInput, which
 * streams the rest into a temporary file in 64 KiB pieces and rewinds it. Only after a complete
 * copy does inputDevice hand out the copy instead of the original.
 */
#include "inputfile.h"

#include "console.h"
#include "messages.h"
#include "rawwrite.h"

#include <QDir>
#include <QObject>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// The folder for the copy. Qt gives no folder when TMPDIR names one that
// does not exist; that folder is still the one to name in the message.
QString temporaryFolder()
{
    const QString folder = QDir::tempPath();
    return folder.isEmpty() ? QDir::cleanPath(qEnvironmentVariable("TMPDIR")) : folder;
}

} // namespace

bool openInputFile(const QString &path, InputFile *input, QString *errorText)
{
    if (path == QLatin1String("-")) {
        // If standard input was already closed when the program started, it is refused with the
        // bad-descriptor reason.
        if (standardStreamWasClosed(STDIN_FILENO)) {
            *errorText = systemReason(EBADF);
            return false;
        }
        // Unbuffered keeps Qt from reading ahead of the descriptor, and DontCloseHandle leaves
        // descriptor 0 open when the QFile closes.
        if (!input->file.open(STDIN_FILENO, QIODevice::ReadOnly | QIODevice::Unbuffered,
                              QFileDevice::DontCloseHandle)) {
            *errorText = input->file.errorString();
            return false;
        }
        return true;
    }
    input->file.setFileName(path);
    if (!input->file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *errorText = input->file.errorString();
        return false;
    }
    return true;
}

bool inputIsRegularFile(const InputFile &input)
{
    struct stat status;
    // A failed fstat also counts as not regular, so such input is copied rather than read twice.
    return ::fstat(input.file.handle(), &status) == 0 && S_ISREG(status.st_mode);
}

bool copyInput(InputFile *input, QString *errorText)
{
    const QString folder = temporaryFolder();
    const QString cannotCopy = Lindrow::tr(LindrowText::copyFailed);
    input->copy.setFileTemplate(folder + QStringLiteral("/lindrow-XXXXXX"));
    if (!input->copy.open()) {
        *errorText = cannotCopy.arg(folder, input->copy.errorString());
        return false;
    }
    // Written through the descriptor: a write cut short by a full disk or a
    // file size limit keeps its reason.
    const int fd = input->copy.handle();
    QByteArray piece(64 * 1024, Qt::Uninitialized);
    for (;;) {
        // The loop reads until read returns 0 at end of input; a negative size is a read failure
        // and reports the input's own reason.
        const qint64 size = input->file.read(piece.data(), piece.size());
        if (size < 0) {
            *errorText = input->file.errorString();
            return false;
        }
        if (size == 0)
            break;
        if (!writeAllBytes(fd, piece.constData(), size)) {
            *errorText = cannotCopy.arg(folder, systemReason(errno));
            return false;
        }
    }
    // The writes bypassed the QTemporaryFile, so both the descriptor's offset and the object's own
    // position go back to the start before reading.
    if (::lseek(fd, 0, SEEK_SET) != 0 || !input->copy.seek(0)) {
        *errorText = cannotCopy.arg(folder, systemReason(errno));
        return false;
    }
    // This is set only after a complete copy, so a failed copy never becomes the device that is
    // read.
    input->copied = true;
    return true;
}

QIODevice *inputDevice(InputFile *input)
{
    if (input->copied)
        return &input->copy;
    return &input->file;
}

#include "console.h"

#include <QIODevice>
#include <QStringDecoder>
#include <QTextStream>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool closedAtStart[3] = {false, false, false};

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

void writeConsole(FILE *stream, const QString &text)
{
    QTextStream out(stream, QIODevice::ReadWrite);
    out << text;
}

bool writeResult(FILE *stream, const QString &text, QString *errorText)
{
    const int fd = fileno(stream);
    if (standardStreamWasClosed(fd)) {
        if (errorText)
            *errorText = systemReason(EBADF);
        return false;
    }
    {
        QTextStream out(stream, QIODevice::ReadWrite);
        out << text;
        out.flush();
        // The file under the stream keeps the system's reason for a failed
        // write or flush.
        if (out.status() != QTextStream::Ok) {
            std::clearerr(stream);
            if (errorText)
                *errorText = out.device() ? out.device()->errorString() : systemReason(EIO);
            return false;
        }
    }
    // Some file systems (NFS among them) report a failed write only when a
    // descriptor of the file is closed; closing a copy asks without giving
    // up the stream.
    const int copy = fd >= 0 ? ::dup(fd) : -1;
    if (copy >= 0 && ::close(copy) != 0 && errno != EINTR) {
        if (errorText)
            *errorText = systemReason(errno);
        return false;
    }
    return true;
}

void guardStandardStreams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number is taken, and the lower ones are open by
        // now, so the null device lands on fd itself.
        const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
        closedAtStart[fd] = true;
    }
}

bool standardStreamWasClosed(int fd)
{
    return fd >= 0 && fd <= 2 && closedAtStart[fd];
}

int invalidUtf8Argument(int argc, const char *const *argv)
{
    for (int i = 0; i < argc; ++i) {
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        [[maybe_unused]] const QString decoded = decoder(QByteArrayView(argv[i]));
        if (decoder.hasError())
            return i;
    }
    return -1;
}

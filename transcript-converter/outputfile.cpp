#include "outputfile.h"

#include "console.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool fail(int error, QString *errorText)
{
    *errorText = systemReason(error);
    return false;
}

// Follows symbolic links to the path that is really written, also when the
// last one points to a file that does not exist yet. Tells whether a step of
// the way lies under /proc.
bool resolveLinks(const QByteArray &path, QByteArray *resolved, bool *throughProc, int *error)
{
    QByteArray current = path;
    for (int hops = 0; hops < 40; ++hops) {
        if (current.startsWith("/proc/"))
            *throughProc = true;
        struct stat status;
        if (::lstat(current.constData(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            *resolved = current;
            return true;
        }
        QByteArray target(PATH_MAX, Qt::Uninitialized);
        const ssize_t length = ::readlink(current.constData(), target.data(), target.size());
        if (length < 0) {
            *error = errno;
            return false;
        }
        target.truncate(length);
        if (!target.startsWith('/')) {
            const qsizetype slash = current.lastIndexOf('/');
            if (slash >= 0)
                target.prepend(current.left(slash + 1));
        }
        current = target;
    }
    *error = ELOOP;
    return false;
}

// Opens a file that is written as it is. A regular file is emptied only by
// startOutput, once the input is known to be safe from it.
bool openDirectly(const QByteArray &path, OutputFile *output, QString *errorText)
{
    output->fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (output->fd < 0)
        return fail(errno, errorText);
    struct stat status;
    output->truncateFirst = ::fstat(output->fd, &status) == 0 && S_ISREG(status.st_mode);
    return true;
}

// Creates a new, empty file beside `target` with the usual permissions for a
// new file; returns its descriptor, or -1 with *error set.
int createSibling(const QByteArray &target, QByteArray *siblingPath, int *error)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = target.left(slash + 1);
    const QByteArray name = target.mid(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *siblingPath =
            folder + '.' + name + ".lindrow-" + QByteArray::number(QRandomGenerator::global()->generate(), 36);
        const int fd = ::open(siblingPath->constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0)
            return fd;
        if (errno != EEXIST) {
            *error = errno;
            return -1;
        }
    }
    *error = EEXIST;
    return -1;
}

// The hidden file that replaces `target`, with the old file's permission
// bits and, where allowed, its owner.
bool openSibling(const QByteArray &target, const struct stat *old, OutputFile *output, QString *errorText)
{
    int error = 0;
    output->fd = createSibling(target, &output->temporary, &error);
    if (output->fd < 0) {
        // A writable file in a folder that is not: it can still be rewritten
        // in place, only without the protection of the rename.
        if (old && (error == EACCES || error == EPERM))
            return openDirectly(target, output, errorText);
        return fail(error, errorText);
    }
    output->target = target;
    if (old) {
        // Best effort for the owner: only root may give a file away.
        [[maybe_unused]] const int owned = ::fchown(output->fd, old->st_uid, old->st_gid);
        if (::fchmod(output->fd, old->st_mode & 07777) != 0) {
            error = errno;
            discardOutput(output);
            return fail(error, errorText);
        }
    }
    return true;
}

// Whether path is a name of the program's own standard output. Opening such
// a name would give a new handle on the file at its start, without the
// shell's `>>` (and a regular file there would be emptied or replaced), so
// the text goes to standard output itself, as for "-".
bool namesStandardOutput(const QString &path)
{
    if (path == QLatin1String("-"))
        return true;
    const QString cleaned = QDir::cleanPath(path);
    return cleaned == QLatin1String("/dev/stdout") || cleaned == QLatin1String("/dev/fd/1")
           || cleaned == QLatin1String("/proc/self/fd/1");
}

bool sameFile(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `named` is the file standard output writes to: then the text
// must be all that appears there.
bool isStandardOutput(const QByteArray &named)
{
    struct stat path, standard;
    return !standardStreamWasClosed(STDOUT_FILENO) && ::stat(named.constData(), &path) == 0
           && ::fstat(STDOUT_FILENO, &standard) == 0 && sameFile(path, standard);
}

} // namespace

bool openOutputFile(const QString &path, OutputFile *output, QString *errorText)
{
    output->path = path;
    if (namesStandardOutput(path)) {
        if (standardStreamWasClosed(STDOUT_FILENO))
            return fail(EBADF, errorText);
        output->fd = STDOUT_FILENO;
        output->ownsDescriptor = false;
        output->standardOutput = true;
        return true;
    }

    const QByteArray named = QFile::encodeName(path);
    output->standardOutput = isStandardOutput(named);
    struct stat old;
    const bool exists = ::stat(named.constData(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode))
        return openDirectly(named, output, errorText);

    QByteArray target;
    bool throughProc = false;
    int error = 0;
    if (!resolveLinks(named, &target, &throughProc, &error))
        return fail(error, errorText);
    // Links under /proc (such as /dev/stdout) name open descriptors rather
    // than files, and a path that no longer leads to the same file cannot be
    // replaced safely: such outputs are written as they are.
    struct stat resolved;
    if (throughProc || (exists && (::stat(target.constData(), &resolved) != 0 || !sameFile(resolved, old))))
        return openDirectly(named, output, errorText);

    // A file the user may not write stays protected, although the rename
    // could replace it.
    if (exists && ::access(target.constData(), W_OK) != 0)
        return fail(errno, errorText);
    return openSibling(target, exists ? &old : nullptr, output, errorText);
}

bool outputOverwrites(const OutputFile &output, int fd)
{
    struct stat written, read;
    return output.target.isEmpty() && output.fd >= 0 && ::fstat(output.fd, &written) == 0 && ::fstat(fd, &read) == 0
           && S_ISREG(written.st_mode) && sameFile(written, read);
}

bool startOutput(OutputFile *output, QString *errorText)
{
    if (output->truncateFirst && ::ftruncate(output->fd, 0) != 0)
        return fail(errno, errorText);
    return true;
}

bool finishOutput(OutputFile *output, QString *errorText)
{
    int error = 0;
    if (output->target.isEmpty()) {
        // Some file systems (NFS among them) report a failed write only when
        // a descriptor of the file is closed; for standard output, closing a
        // copy asks without giving up the stream.
        const int closing = output->ownsDescriptor ? output->fd : ::dup(output->fd);
        output->fd = -1;
        if (closing >= 0 && ::close(closing) != 0 && errno != EINTR)
            return fail(errno, errorText);
        return true;
    }

    bool ok = true;
    if (::fsync(output->fd) != 0) {
        error = errno;
        ok = false;
    }
    if (::close(output->fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    output->fd = -1;
    if (ok && ::rename(output->temporary.constData(), output->target.constData()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        discardOutput(output);
        return fail(error, errorText);
    }
    output->temporary.clear();

    // Make the rename itself durable; a folder that cannot be synced is no
    // reason to report a failure after the file is in place.
    const qsizetype slash = output->target.lastIndexOf('/');
    const QByteArray folder = slash >= 0 ? output->target.left(slash + 1) : QByteArray(".");
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

void discardOutput(OutputFile *output)
{
    if (output->fd >= 0 && output->ownsDescriptor)
        ::close(output->fd);
    output->fd = -1;
    if (!output->temporary.isEmpty())
        ::unlink(output->temporary.constData());
    output->temporary.clear();
}

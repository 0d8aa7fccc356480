#include "outputfile.h"

#include "rawwrite.h"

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

bool writeAll(int fd, const QByteArray &content, int *error)
{
    if (writeAllBytes(fd, content.constData(), content.size()))
        return true;
    *error = errno;
    return false;
}

bool writeDirectly(const QByteArray &path, const QByteArray &content, int *error)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    bool ok = writeAll(fd, content, error);
    if (::close(fd) != 0 && ok) {
        *error = errno;
        ok = false;
    }
    return ok;
}

// Creates a new, empty file beside `target` with the usual permissions for a
// new file; returns its descriptor, or -1 with *error set.
int createSibling(const QByteArray &target, QByteArray *siblingPath, int *error)
{
    const qsizetype slash = target.lastIndexOf('/');
    const QByteArray folder = target.left(slash + 1);
    const QByteArray name = target.mid(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        *siblingPath = folder + '.' + name + ".lindrow-"
                + QByteArray::number(QRandomGenerator::global()->generate(), 36);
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

} // namespace

bool writeOutputFile(const QString &path, const QByteArray &content, QString *errorText)
{
    int error = 0;
    const QByteArray named = QFile::encodeName(path);
    struct stat old;
    const bool exists = ::stat(named.constData(), &old) == 0;
    if (exists && !S_ISREG(old.st_mode)) {
        if (!writeDirectly(named, content, &error)) {
            *errorText = systemReason(error);
            return false;
        }
        return true;
    }

    QByteArray target;
    bool throughProc = false;
    if (!resolveLinks(named, &target, &throughProc, &error)) {
        *errorText = systemReason(error);
        return false;
    }
    // Links under /proc (such as /dev/stdout) name open descriptors rather
    // than files, and a path that no longer leads to the same file cannot be
    // replaced safely: such outputs are written as they are.
    struct stat resolved;
    if (throughProc
        || (exists
            && (::stat(target.constData(), &resolved) != 0 || resolved.st_dev != old.st_dev
                || resolved.st_ino != old.st_ino))) {
        if (!writeDirectly(named, content, &error)) {
            *errorText = systemReason(error);
            return false;
        }
        return true;
    }

    // A file the user may not write stays protected, although the rename
    // below could replace it.
    if (exists && ::access(target.constData(), W_OK) != 0) {
        *errorText = systemReason(errno);
        return false;
    }

    QByteArray sibling;
    const int fd = createSibling(target, &sibling, &error);
    if (fd < 0) {
        // A writable file in a folder that is not: it can still be rewritten
        // in place, as before, only without the protection of the rename.
        if (exists && (error == EACCES || error == EPERM)) {
            if (writeDirectly(target, content, &error))
                return true;
        }
        *errorText = systemReason(error);
        return false;
    }

    bool ok = true;
    if (exists) {
        // Best effort for the owner: only root may give a file away.
        [[maybe_unused]] const int owned = ::fchown(fd, old.st_uid, old.st_gid);
        if (::fchmod(fd, old.st_mode & 07777) != 0) {
            error = errno;
            ok = false;
        }
    }
    ok = ok && writeAll(fd, content, &error);
    if (ok && ::fsync(fd) != 0) {
        error = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = errno;
        ok = false;
    }
    if (ok && ::rename(sibling.constData(), target.constData()) != 0) {
        error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(sibling.constData());
        *errorText = systemReason(error);
        return false;
    }

    // Make the rename itself durable; a folder that cannot be synced is no
    // reason to report a failure after the file is in place.
    const QByteArray folder = target.lastIndexOf('/') >= 0 ? target.left(target.lastIndexOf('/') + 1) : QByteArray(".");
    const int folderFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd >= 0) {
        ::fsync(folderFd);
        ::close(folderFd);
    }
    return true;
}

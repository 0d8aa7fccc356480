/*
 * File operations that take a part from a temporary file to its final name. createFreshFile opens
 * the temporary file, and appendFileRange and moveFileRange fill it and rearrange it.
 * startWriteBack starts the writing early, commitFile syncs, closes and renames, and syncFolder
 * makes the rename last. Every loop retries on EINTR and goes on after a short transfer.
 */
#include "partfile.h"

#include "rawwrite.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Bytes moved at once when the kernel cannot copy between the files itself.
constexpr qint64 copyBlock = 1 << 20;

// Reads exactly size bytes at offset without moving the file position; a file that ends first is a
// failure.
bool readFully(int fd, char *data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, data, size_t(size), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            if (got == 0)
                errno = EIO; // the file is shorter than its caller knows
            return false;
        }
        data += got;
        size -= got;
        offset += got;
    }
    return true;
}

// pwrite leaves the file position alone, which moveFileRange needs while it writes inside the same
// file.
bool writeFullyAt(int fd, const char *data, qint64 size, qint64 offset)
{
    while (size > 0) {
        const ssize_t done = ::pwrite(fd, data, size_t(size), off_t(offset));
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return false;
        data += done;
        size -= done;
        offset += done;
    }
    return true;
}

} // namespace

QString temporaryName(const QString &fileName)
{
    return QStringLiteral(".quorrin-") + fileName + QStringLiteral(".tmp");
}

bool isTemporaryName(const QString &fileName)
{
    // 13 is the prefix (9 characters) and the suffix (4) together, so a name needs at least one
    // character between them.
    return fileName.startsWith(QLatin1String(".quorrin-")) && fileName.endsWith(QLatin1String(".tmp"))
           && fileName.size() > 13;
}

int createFreshFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // If anything appears at path after the unlink, O_EXCL makes the open fail, and the function
    // returns -1.
    if (::unlink(name.constData()) != 0 && errno != ENOENT)
        return -1;
    return ::open(name.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
}

bool appendFileRange(int fromFd, qint64 offset, qint64 length, int toFd)
{
#ifdef __linux__
    // The kernel copies within the file system without the bytes passing
    // through this process.
    loff_t from = offset;
    while (length > 0) {
        // A null output offset makes the kernel write at toFd's current position and move it on,
        // which is what appending needs.
        const ssize_t done = ::copy_file_range(fromFd, &from, toFd, nullptr, size_t(length), 0);
        if (done < 0 && errno == EINTR)
            continue;
        // A failure or a zero return leaves what remains to the buffered copy, which starts from
        // the offset the kernel reached.
        if (done <= 0)
            break;
        length -= done;
    }
    if (length == 0)
        return true;
    offset = from;
#endif
    // One buffer of at most copyBlock is reused: 3 MiB goes in three steps of 1 MiB.
    QByteArray buffer(int(qMin(length, copyBlock)), Qt::Uninitialized);
    while (length > 0) {
        const qint64 step = qMin(length, copyBlock);
        if (!readFully(fromFd, buffer.data(), step, offset) || !writeAllBytes(toFd, buffer.constData(), step))
            return false;
        offset += step;
        length -= step;
    }
    return true;
}

bool moveFileRange(int fd, qint64 from, qint64 to, qint64 length)
{
    if (from == to || length <= 0)
        return true;
    QByteArray buffer(int(qMin(length, copyBlock)), Qt::Uninitialized);
    // Moving towards the end, the last block goes first, so that nothing is
    // overwritten before it is read; towards the start, the first.
    const bool backwards = to > from;
    qint64 done = 0;
    while (done < length) {
        const qint64 step = qMin(length - done, copyBlock);
        // Backwards with a length of 2.5 MiB, the blocks start at 1.5 MiB, then at 0.5 MiB, then
        // at 0 (the last one 0.5 MiB long).
        const qint64 at = backwards ? length - done - step : done;
        if (!readFully(fd, buffer.data(), step, from + at) || !writeFullyAt(fd, buffer.constData(), step, to + at))
            return false;
        done += step;
    }
    return true;
}

bool startWriteBack(int fd, qint64 offset, qint64 length)
{
#ifdef __linux__
    // This only queues the writing and gives no durability; commitFile's fdatasync provides that.
    return ::sync_file_range(fd, off64_t(offset), off64_t(length), SYNC_FILE_RANGE_WRITE) == 0;
#else
    Q_UNUSED(fd);
    Q_UNUSED(offset);
    Q_UNUSED(length);
    return false;
#endif
}

bool commitFile(int fd, const QString &temporaryPath, const QString &finalPath)
{
    // Some file systems report a failed write only when the file is synced
    // or closed.
    const bool synced = ::fdatasync(fd) == 0;
    // errno is saved before close can change it, so a failed sync reports its own error.
    const int syncError = errno;
    const bool closed = ::close(fd) == 0;
    if (!synced || !closed) {
        if (!synced)
            errno = syncError;
        return false;
    }
    // The rename happens only after the sync and the close have succeeded.
    return ::rename(QFile::encodeName(temporaryPath).constData(), QFile::encodeName(finalPath).constData()) == 0;
}

bool syncFolder(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    // errno is kept across close, so the caller sees fsync's error.
    const int error = errno;
    ::close(fd);
    errno = error;
    return synced;
}

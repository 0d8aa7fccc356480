#include "outputfolder.h"

#include "partfile.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

QString folderLockName()
{
    return QStringLiteral(".quorrin.lock");
}

FolderLock lockOutputFolder(const QString &outputDir, QString *errorText)
{
    const QByteArray path = QFile::encodeName(QDir(outputDir).filePath(folderLockName()));
    // Closed on exec, so that no media child holds the lock after the
    // program; kept open until the program ends.
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        if (errorText)
            *errorText = QString::fromLocal8Bit(std::strerror(errno));
        return FolderLock::Failed;
    }
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR)
            continue;
        if (errno == EWOULDBLOCK) {
            ::close(fd);
            return FolderLock::InUse;
        }
        // No locks on this file system (ENOLCK, EOPNOTSUPP): the run goes
        // on as before locks were taken.
        break;
    }
    return FolderLock::Taken;
}

int removeLeftoverFiles(const QString &outputDir)
{
    const QDir folder(outputDir);
    const QStringList names =
        folder.entryList({QStringLiteral(".quorrin-*.tmp")}, QDir::Files | QDir::Hidden | QDir::System);
    int removed = 0;
    for (const QString &name : names) {
        // unlink removes a symbolic link itself, never what it points to.
        if (isTemporaryName(name) && ::unlink(QFile::encodeName(folder.filePath(name)).constData()) == 0)
            ++removed;
    }
    return removed;
}

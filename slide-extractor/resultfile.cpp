#include "resultfile.h"

#include "rawwrite.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The PDF writer writes only to a QIODevice, and Qt's file devices lose
// what a short write cut off; this device is Qt's interface to a result
// file and nothing more.
class ResultFileDevice final : public QIODevice
{
public:
    explicit ResultFileDevice(ResultFile *file)
        : m_file(file)
    {
        (void)open(QIODevice::WriteOnly); // a device of its own: opening cannot fail
    }

    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }

    qint64 writeData(const char *data, qint64 size) override
    {
        return writeResultBytes(m_file, data, size) ? size : -1;
    }

private:
    ResultFile *m_file;
};

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

bool statPath(const QString &path, struct stat *status)
{
    return ::stat(QFile::encodeName(path).constData(), status) == 0;
}

} // namespace

bool openResultFile(ResultFile *file, const QString &path, QString *reason)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile() && !info.isDir())
        file->device = std::make_unique<QFile>(path);
    else
        file->device = std::make_unique<QSaveFile>(path);
    file->error = 0;
    if (file->device->open(QIODevice::WriteOnly))
        return true;
    *reason = file->device->errorString();
    file->device.reset();
    return false;
}

bool writeResultBytes(ResultFile *file, const char *data, qint64 size)
{
    if (file->error != 0)
        return false;
    if (!writeAllBytes(file->device->handle(), data, size)) {
        file->error = errno != 0 ? errno : EIO;
        return false;
    }
    return true;
}

bool commitResultFile(ResultFile *file, QString *reason)
{
    int error = file->error;
    if (auto *saveFile = qobject_cast<QSaveFile *>(file->device.get())) {
        // The commit syncs too, but does not look at the answer; a file
        // system may report a full disk only there. The data and the size
        // are what a whole file needs on disk: fdatasync, as the commit's
        // own sync does, which took a tenth of the time of fsync per slide.
        if (error == 0 && ::fdatasync(saveFile->handle()) != 0 && errno != EINVAL)
            error = errno;
        if (error == 0 && !saveFile->commit()) {
            *reason = saveFile->errorString();
            file->device.reset();
            return false;
        }
    } else if (error == 0) {
        // Some file systems (NFS among them) report a failed write only
        // when the file is closed.
        file->device->close();
        if (file->device->error() != QFileDevice::NoError) {
            *reason = file->device->errorString();
            file->device.reset();
            return false;
        }
    }
    // A QSaveFile not committed removes what it wrote.
    file->device.reset();
    if (error == 0)
        return true;
    *reason = systemReason(error);
    return false;
}

void discardResultFile(ResultFile *file)
{
    file->device.reset();
}

std::unique_ptr<QIODevice> resultFileDevice(ResultFile *file)
{
    return std::make_unique<ResultFileDevice>(file);
}

bool sameFile(const QString &first, const QString &second)
{
    struct stat one;
    struct stat other;
    const bool firstThere = statPath(first, &one);
    const bool secondThere = statPath(second, &other);
    if (firstThere || secondThere)
        return firstThere && secondThere && one.st_dev == other.st_dev && one.st_ino == other.st_ino;
    // Neither is there yet: the same name in the same folder.
    const QFileInfo firstInfo(first);
    const QFileInfo secondInfo(second);
    return firstInfo.fileName() == secondInfo.fileName() && statPath(firstInfo.absolutePath(), &one)
           && statPath(secondInfo.absolutePath(), &other) && one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

#include "writer.h"

#include "interruption.h"
#include "pcmstream.h"
#include "rawwrite.h"
#include "toolpath.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QtEndian>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The channel masks ffmpeg gives the channel counts that have a standard
// layout and need the extensible header; 16 and 24 channels are written
// extensible with an empty mask.
bool extensibleChannelMask(qint32 channels, quint32 *mask)
{
    switch (channels) {
    case 3: *mask = 0x0B; return true;   // 2.1
    case 4: *mask = 0x107; return true;  // 4.0
    case 5: *mask = 0x37; return true;   // 5.0
    case 6: *mask = 0x3F; return true;   // 5.1
    case 7: *mask = 0x70F; return true;  // 6.1
    case 8: *mask = 0x63F; return true;  // 7.1
    case 16:
    case 24: *mask = 0; return true;
    default: return false;
    }
}

void appendLe16(QByteArray *bytes, quint16 value)
{
    char raw[2];
    qToLittleEndian(value, raw);
    bytes->append(raw, 2);
}

void appendLe32(QByteArray *bytes, quint32 value)
{
    char raw[4];
    qToLittleEndian(value, raw);
    bytes->append(raw, 4);
}

void appendLe64(QByteArray *bytes, quint64 value)
{
    char raw[8];
    qToLittleEndian(value, raw);
    bytes->append(raw, 8);
}

QByteArray fmtChunk(qint32 channels, qint64 sampleRate)
{
    const quint16 blockAlign = quint16(2 * channels);
    quint32 mask = 0;
    const bool extensible = extensibleChannelMask(channels, &mask);
    QByteArray chunk("fmt ");
    appendLe32(&chunk, extensible ? 40 : 16);
    appendLe16(&chunk, extensible ? 0xFFFE : 0x0001);
    appendLe16(&chunk, quint16(channels));
    appendLe32(&chunk, quint32(sampleRate));
    appendLe32(&chunk, quint32(sampleRate * blockAlign));
    appendLe16(&chunk, blockAlign);
    appendLe16(&chunk, 16);
    if (extensible) {
        appendLe16(&chunk, 22);
        appendLe16(&chunk, 16);
        appendLe32(&chunk, mask);
        // The PCM sub-format.
        chunk.append("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 16);
    }
    return chunk;
}

// The device and inode of an existing file.
bool fileIdentity(const QString &path, dev_t *device, ino_t *inode)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    *device = info.st_dev;
    *inode = info.st_ino;
    return true;
}

// The text of the last system error, as the system words it.
QString systemErrorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}


bool tilesFromStart(const QList<Segment> &segments)
{
    qint64 expectedStart = 0;
    for (const Segment &segment : segments) {
        if (segment.start != expectedStart || segment.end <= segment.start)
            return false;
        expectedStart = segment.end;
    }
    return !segments.isEmpty();
}

} // namespace

QString partFileName(int index)
{
    return QStringLiteral("part_%1.wav").arg(index + 1, 3, 10, QLatin1Char('0'));
}

QByteArray wavHeader(qint64 frames, qint32 channels, qint64 sampleRate)
{
    const QByteArray fmt = fmtChunk(channels, sampleRate);
    const quint64 dataBytes = quint64(frames) * quint64(2 * channels);
    const quint64 riffBytes = 4 + quint64(fmt.size()) + 8 + dataBytes;
    QByteArray header;
    if (riffBytes <= 0xFFFFFFFFull) {
        header.append("RIFF");
        appendLe32(&header, quint32(riffBytes));
        header.append("WAVE");
        header.append(fmt);
        header.append("data");
        appendLe32(&header, quint32(dataBytes));
        return header;
    }
    // RF64: the 32-bit sizes say "see ds64", which holds the real ones.
    const quint64 ds64Bytes = 8 + 28;
    header.append("RF64");
    appendLe32(&header, 0xFFFFFFFFu);
    header.append("WAVE");
    header.append("ds64");
    appendLe32(&header, 28);
    appendLe64(&header, riffBytes + ds64Bytes);
    appendLe64(&header, dataBytes);
    appendLe64(&header, quint64(frames));
    appendLe32(&header, 0);
    header.append(fmt);
    header.append("data");
    appendLe32(&header, 0xFFFFFFFFu);
    return header;
}

QStringList pcmWritingArguments(const QString &inputPath, qint64 sampleRate, qint32 channels)
{
    return {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-i"), toolPathArgument(inputPath),
            QStringLiteral("-f"), QStringLiteral("s16le"),
            QStringLiteral("-acodec"), QStringLiteral("pcm_s16le"),
            QStringLiteral("-ac"), QString::number(channels < 1 ? 1 : channels),
            QStringLiteral("-ar"), QString::number(sampleRate),
            QStringLiteral("-")};
}

bool writeParts(const QString &inputPath, const QString &outputDir, qint64 sampleRate, qint32 channels,
                const QList<Segment> &segments, QList<Segment> *written, QString *errorText,
                const PartProgress &progress)
{
    if (!written || !tilesFromStart(segments))
        return false;
    auto fail = [errorText](const QString &text) {
        if (errorText)
            *errorText = text;
        return false;
    };

    const int width = channels < 1 ? 1 : channels;
    const int partCount = int(segments.size());
    QStringList paths;
    paths.reserve(partCount);
    for (int index = 0; index < partCount; ++index)
        paths.append(QDir(outputDir).filePath(partFileName(index)));

    // A part named like the input in the input's own folder would replace
    // the recording while it is still being read. The same file may be
    // reached by different texts, so files are compared, not names.
    dev_t inputDevice = 0;
    ino_t inputInode = 0;
    if (fileIdentity(inputPath, &inputDevice, &inputInode)) {
        for (const QString &path : paths) {
            dev_t device = 0;
            ino_t inode = 0;
            if (fileIdentity(path, &device, &inode) && device == inputDevice && inode == inputInode)
                return fail(QObject::tr("%1 is the input file; choose another output directory").arg(path));
        }
    }

    const qsizetype frameBytes = 2 * qsizetype(width);
    qint64 framesSeen = 0;  // whole frames the stream has delivered so far
    const qint64 totalFrames = segments.last().end;
    int index = 0;          // the part under way
    int partFd = -1;        // its file, while open
    bool partCreated = false; // the file of the part under way is ours
    QString failure;

    // A part that is not whole must not stay behind: its header would claim
    // audio that is not there.
    auto removePartUnderWay = [&]() {
        if (partFd >= 0) {
            ::close(partFd);
            partFd = -1;
        }
        if (partCreated)
            QFile::remove(paths.at(index));
        clearUnfinishedFile();
    };

    auto writeFrames = [&](const char *data, qint64 count) {
        while (count > 0) {
            if (framesSeen - count >= totalFrames)
                return true; // more frames than counted: only counted
            const Segment &segment = segments.at(index);
            if (partFd < 0) {
                if (progress)
                    progress(index, partCount);
                // Marked before it exists: an interruption from here on
                // leaves no part that is not whole.
                setUnfinishedFile(paths.at(index));
                const QByteArray name = QFile::encodeName(paths.at(index));
                partFd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
                if (partFd < 0) {
                    failure = QObject::tr("%1: %2").arg(paths.at(index), systemErrorText());
                    return false;
                }
                partCreated = true;
                const QByteArray header = wavHeader(segment.end - segment.start, width, sampleRate);
                if (!writeAllBytes(partFd, header.constData(), header.size())) {
                    failure = QObject::tr("%1: %2").arg(paths.at(index), systemErrorText());
                    return false;
                }
            }
            const qint64 position = framesSeen - count; // not yet written
            const qint64 take = qMin(count, segment.end - position);
            const qint64 bytes = take * frameBytes;
            if (!writeAllBytes(partFd, data, bytes)) {
                failure = QObject::tr("%1: %2").arg(paths.at(index), systemErrorText());
                return false;
            }
            data += bytes;
            count -= take;
            if (position + take == segment.end) {
                // Some file systems report a failed write only when the
                // file is closed.
                const bool closed = ::close(partFd) == 0;
                partFd = -1;
                if (!closed) {
                    failure = QObject::tr("%1: %2").arg(paths.at(index), systemErrorText());
                    return false;
                }
                if (index + 1 == partCount)
                    return true; // confirmed only when the stream is seen to end here
                Segment done = segment;
                done.path = paths.at(index);
                written->append(done);
                clearUnfinishedFile();
                partCreated = false;
                ++index;
            }
        }
        return true;
    };

    const ToolBytesConsumer consume = [&](const char *data, qsizetype size) {
        // Whole frames only: the start of one that has not fully arrived
        // comes again with the next block.
        const qint64 count = size / frameBytes;
        framesSeen += count;
        if (count > 0 && !writeFrames(data, count))
            return qsizetype(-1);
        return qsizetype(count * frameBytes);
    };
    const ToolResult end = streamPcm(pcmWritingArguments(inputPath, sampleRate, channels), consume);
    if (!end.started)
        return fail(QObject::tr("Failed to run ffmpeg: %1").arg(end.errorString));

    if (end.stoppedByConsumer) {
        removePartUnderWay();
        return fail(failure);
    }
    if (!toolSucceeded(end)) {
        removePartUnderWay();
        return fail(QObject::tr("ffmpeg exited with code %1: %2").arg(QString::number(end.exitCode), toolErrorText(end)));
    }
    if (framesSeen != totalFrames) {
        removePartUnderWay();
        return fail(QObject::tr("the input changed while it was split: the split search counted %1 sample frames, "
                                "writing received %2")
                        .arg(QString::number(totalFrames), QString::number(framesSeen)));
    }
    Segment last = segments.last();
    last.path = paths.last();
    written->append(last);
    clearUnfinishedFile();
    return true;
}

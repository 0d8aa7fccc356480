#include "partwriter.h"

#include "interruption.h"
#include "messages.h"
#include "mp3tag.h"
#include "partfile.h"
#include "rawwrite.h"
#include "toolfailure.h"
#include "writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Bytes written before the disk is asked to start writing them: with the
// writing under way all along, syncing a part at its end waits for little.
constexpr qint64 writeBackStep = 8 << 20;

qint64 frameBytesOf(const PartSettings &settings)
{
    return 2 * qint64(settings.channels);
}

bool isWav(const PartSettings &settings)
{
    return settings.encoding.format == PartFormat::Wav;
}

bool fail(QString *errorText, const QString &text)
{
    if (errorText)
        *errorText = text;
    return false;
}

// "PATH: REASON" with the system's reason for the last failed call.
bool failWithSystemError(QString *errorText, const QString &path)
{
    return fail(errorText,
                Quorrin::tr(QuorrinText::partFileFailed).arg(path, QString::fromLocal8Bit(std::strerror(errno))));
}

void removeMarked(const QString &path, int *mark)
{
    if (!path.isEmpty())
        ::unlink(QFile::encodeName(path).constData());
    unmarkUnfinishedFile(*mark);
    *mark = -1;
}

} // namespace

QString partFileName(int index, PartFormat format)
{
    return QStringLiteral("part_%1.%2").arg(index + 1, 3, 10, QLatin1Char('0')).arg(partExtension(format));
}

QString partPath(const PartSettings &settings, int index)
{
    return QDir(settings.outputDir).filePath(partFileName(index, settings.encoding.format));
}

bool openPart(const PartSettings &settings, int index, qint64 start, PartUnderWay *part, QString *errorText)
{
    *part = PartUnderWay();
    part->index = index;
    part->start = start;
    part->path = partPath(settings, index);
    const QString fileName = partFileName(index, settings.encoding.format);
    // The encoded formats keep the raw samples apart from what ffmpeg
    // writes from them.
    part->temporaryPath = QDir(settings.outputDir)
                              .filePath(temporaryName(isWav(settings) ? fileName : fileName + QStringLiteral(".raw")));
    // Marked before it exists: an interruption from here on leaves nothing.
    part->mark = markUnfinishedFile(part->temporaryPath);
    part->fd = createFreshFile(part->temporaryPath);
    if (part->fd < 0) {
        const int error = errno;
        unmarkUnfinishedFile(part->mark);
        part->mark = -1;
        errno = error;
        return failWithSystemError(errorText, part->path);
    }
    if (isWav(settings)) {
        // The header of an empty part holds the place; the real one is
        // written when the length is known.
        const QByteArray header = wavHeader(0, settings.channels, settings.sampleRate);
        part->headerBytes = header.size();
        if (!writeAllBytes(part->fd, header.constData(), header.size())) {
            failWithSystemError(errorText, part->path);
            discardPart(part);
            return false;
        }
    }
    return true;
}

bool appendToPart(const PartSettings &settings, PartUnderWay *part, const char *data, qint64 frames, QString *errorText)
{
    if (!writeAllBytes(part->fd, data, frames * frameBytesOf(settings)))
        return failWithSystemError(errorText, part->path);
    part->frames += frames;
    const qint64 size = part->headerBytes + part->frames * frameBytesOf(settings);
    if (size - part->writtenBack >= writeBackStep) {
        // Only a head start for the sync at the end of the part: where the
        // system cannot start it, that sync does all the writing.
        (void)startWriteBack(part->fd, part->writtenBack, size - part->writtenBack);
        part->writtenBack = size;
    }
    return true;
}

bool movePartTail(const PartSettings &settings, PartUnderWay *part, qint64 end, PartUnderWay *next, QString *errorText)
{
    const qint64 frameBytes = frameBytesOf(settings);
    const qint64 kept = end - part->start;
    const qint64 moved = part->frames - kept;
    if (!openPart(settings, part->index + 1, end, next, errorText))
        return false;
    const qint64 keptBytes = part->headerBytes + kept * frameBytes;
    if (!appendFileRange(part->fd, keptBytes, moved * frameBytes, next->fd)) {
        failWithSystemError(errorText, next->path);
        discardPart(next);
        return false;
    }
    next->frames = moved;
    if (::ftruncate(part->fd, off_t(keptBytes)) != 0 || ::lseek(part->fd, off_t(keptBytes), SEEK_SET) < 0) {
        failWithSystemError(errorText, part->path);
        discardPart(next);
        return false;
    }
    part->frames = kept;
    part->writtenBack = qMin(part->writtenBack, keptBytes);
    return true;
}

namespace {

bool finishWav(const PartSettings &settings, PartUnderWay *part, Segment *written, QString *errorText)
{
    const qint64 dataBytes = part->frames * frameBytesOf(settings);
    const QByteArray header = wavHeader(part->frames, settings.channels, settings.sampleRate);
    // A part too large for the sizes of plain WAV gets the longer RF64
    // header: its samples move up to make room.
    if (header.size() != part->headerBytes && !moveFileRange(part->fd, part->headerBytes, header.size(), dataBytes))
        return failWithSystemError(errorText, part->path);
    if (::pwrite(part->fd, header.constData(), size_t(header.size()), 0) != header.size())
        return failWithSystemError(errorText, part->path);
    const int fd = part->fd;
    part->fd = -1;
    if (!commitFile(fd, part->temporaryPath, part->path))
        return failWithSystemError(errorText, part->path);
    unmarkUnfinishedFile(part->mark);
    part->mark = -1;
    *written = Segment{part->start, part->start + part->frames, part->path};
    return true;
}

// An ffmpeg run that encodes a part: separate channels and the usual 4 KiB
// of standard error to explain a failure, as every tool run has them.
ToolRun encodingRun(const QStringList &arguments)
{
    return ToolRun{QStringLiteral("ffmpeg"), arguments};
}

// Whether an encoding ran to a good end; the reason in errorText if not.
bool encodedWell(const ToolResult &end, const QString &path, QString *errorText)
{
    if (!end.started)
        return fail(errorText, Quorrin::tr(QuorrinText::encoderNotRun).arg(end.errorString));
    if (!toolSucceeded(end))
        return fail(errorText,
                    Quorrin::tr(QuorrinText::partFileFailed).arg(path, toolFailureText(QStringLiteral("ffmpeg"), end)));
    return true;
}

// Whether the encoded part keeps to the size cap, once encoded again
// strictly if it did not at first.
bool keptToSize(const PartEncodingJob &encoding, QString *errorText)
{
    if (encoding.maxBytes <= 0)
        return true;
    const QString path = encoding.segment.path;
    qint64 size = QFileInfo(encoding.temporaryPath).size();
    if (size > encoding.maxBytes && !encoding.strictArguments.isEmpty()) {
        ToolJob again = startToolJob(encodingRun(encoding.strictArguments));
        if (!encodedWell(finishToolJob(&again), path, errorText))
            return false;
        size = QFileInfo(encoding.temporaryPath).size();
    }
    if (size > encoding.maxBytes) {
        return fail(errorText, Quorrin::tr(QuorrinText::partTooLarge)
                                   .arg(path, QString::number(size), QString::number(encoding.maxBytes)));
    }
    return true;
}

bool startEncoding(const PartSettings &settings, PartUnderWay *part, PartEncodingJob *encoding, QString *errorText)
{
    // The raw samples are read back at once; only the part needs to last.
    const bool closed = ::close(part->fd) == 0;
    part->fd = -1;
    if (!closed)
        return failWithSystemError(errorText, part->path);
    *encoding = PartEncodingJob();
    encoding->segment = Segment{part->start, part->start + part->frames, part->path};
    encoding->rawPath = part->temporaryPath;
    encoding->rawMark = part->mark;
    part->mark = -1;
    encoding->temporaryPath =
        QDir(settings.outputDir).filePath(temporaryName(partFileName(part->index, settings.encoding.format)));
    encoding->mark = markUnfinishedFile(encoding->temporaryPath);
    // ffmpeg creates the file anew; nothing left there is written through.
    const int placeholder = createFreshFile(encoding->temporaryPath);
    if (placeholder < 0) {
        failWithSystemError(errorText, part->path);
        removeMarked(encoding->rawPath, &encoding->rawMark);
        removeMarked(QString(), &encoding->mark);
        return false;
    }
    ::close(placeholder);
    const QStringList arguments = encodingArguments(settings.encoding, settings.sampleRate, settings.channels,
                                                    encoding->rawPath, encoding->temporaryPath);
    encoding->job = startToolJob(encodingRun(arguments));
    encoding->maxBytes = settings.maxBytes;
    PartEncoding strict = settings.encoding;
    strict.strict = true;
    const QStringList strictArguments =
        encodingArguments(strict, settings.sampleRate, settings.channels, encoding->rawPath, encoding->temporaryPath);
    if (settings.maxBytes > 0 && strictArguments != arguments)
        encoding->strictArguments = strictArguments;
    // ffmpeg may leave up to 31 samples of MP3 padding uncounted (mp3tag.h);
    // at a rate MP3 has, the part's length is known to the sample and is set
    // in its tag once it is encoded.
    const PartEncoding &format = settings.encoding;
    if (format.format == PartFormat::Mp3
        && encodedShape(format, settings.sampleRate, settings.channels).sampleRate == settings.sampleRate)
        encoding->mp3Samples = part->frames;
    return true;
}

} // namespace

bool finishPart(const PartSettings &settings, PartUnderWay *part, Segment *written, PartEncodingJob *encoding,
                QString *errorText)
{
    const bool done = isWav(settings) ? finishWav(settings, part, written, errorText)
                                      : startEncoding(settings, part, encoding, errorText);
    if (!done)
        discardPart(part);
    // The file is the part's now, or the encoding's.
    part->temporaryPath.clear();
    return done;
}

bool completeEncoding(PartEncodingJob *encoding, Segment *written, QString *errorText)
{
    const ToolResult end = finishToolJob(&encoding->job);
    const QString path = encoding->segment.path;
    bool done = encodedWell(end, path, errorText) && keptToSize(*encoding, errorText);
    removeMarked(encoding->rawPath, &encoding->rawMark);
    if (done) {
        const int fd = ::open(QFile::encodeName(encoding->temporaryPath).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 && encoding->mp3Samples > 0 && !setMp3Padding(fd, encoding->mp3Samples)) {
            const int error = errno;
            ::close(fd);
            errno = error;
            done = false;
        } else {
            done = fd >= 0 && commitFile(fd, encoding->temporaryPath, path);
        }
        if (!done)
            failWithSystemError(errorText, path);
    }
    if (done) {
        unmarkUnfinishedFile(encoding->mark);
        encoding->mark = -1;
        *written = encoding->segment;
    } else {
        removeMarked(encoding->temporaryPath, &encoding->mark);
    }
    return done;
}

void discardPart(PartUnderWay *part)
{
    if (part->fd >= 0)
        ::close(part->fd);
    part->fd = -1;
    if (part->mark >= 0 || !part->temporaryPath.isEmpty())
        removeMarked(part->temporaryPath, &part->mark);
    part->temporaryPath.clear();
}

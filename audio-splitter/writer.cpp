#include "writer.h"

#include "framelevels.h"
#include "messages.h"
#include "partstream.h"
#include "pcmstream.h"
#include "toolfailure.h"
#include "toolpath.h"

#include <QDir>
#include <QFile>
#include <QObject>
#include <QtEndian>

#include <sys/stat.h>

namespace {

// The channel masks ffmpeg gives the channel counts that have a standard
// layout and need the extensible header; 16 and 24 channels are written
// extensible with an empty mask.
bool extensibleChannelMask(qint32 channels, quint32 *mask)
{
    switch (channels) {
    case 3:
        *mask = 0x0B;
        return true; // 2.1
    case 4:
        *mask = 0x107;
        return true; // 4.0
    case 5:
        *mask = 0x37;
        return true; // 5.0
    case 6:
        *mask = 0x3F;
        return true; // 5.1
    case 7:
        *mask = 0x70F;
        return true; // 6.1
    case 8:
        *mask = 0x63F;
        return true; // 7.1
    case 16:
    case 24:
        *mask = 0;
        return true;
    default:
        return false;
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
    return partFileName(index, PartFormat::Wav);
}

bool isSameFile(const QString &first, const QString &second)
{
    struct stat one;
    struct stat other;
    return ::stat(QFile::encodeName(first).constData(), &one) == 0
           && ::stat(QFile::encodeName(second).constData(), &other) == 0 && one.st_dev == other.st_dev
           && one.st_ino == other.st_ino;
}

QString partThatIsTheInput(const QString &inputPath, const QString &outputDir, PartFormat format)
{
    const QString suffix = QLatin1Char('.') + partExtension(format);
    const QStringList names = QDir(outputDir).entryList({QStringLiteral("part_*") + suffix},
                                                        QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    for (const QString &name : names) {
        bool isNumber = false;
        const int number = name.mid(5, name.size() - 5 - suffix.size()).toInt(&isNumber, 10);
        if (!isNumber || number < 1 || partFileName(number - 1, format) != name)
            continue;
        const QString path = QDir(outputDir).filePath(name);
        if (isSameFile(inputPath, path))
            return path;
    }
    return QString();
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
            QStringLiteral("-i"),           toolPathArgument(inputPath), QStringLiteral("-f"),
            QStringLiteral("s16le"),        QStringLiteral("-acodec"),   QStringLiteral("pcm_s16le"),
            QStringLiteral("-ac"),          QString::number(channels),   QStringLiteral("-ar"),
            QString::number(sampleRate),    QStringLiteral("-")};
}

bool writeParts(const WritePartsSetup &setup, const QList<Segment> &segments, QList<Segment> *written,
                QString *errorText, const PartProgress &progress)
{
    const QString &inputPath = setup.inputPath;
    const QString &outputDir = setup.outputDir;
    const qint64 sampleRate = setup.audio.sampleRate;
    if (!written || !tilesFromStart(segments))
        return false;
    auto fail = [errorText](const QString &text) {
        if (errorText)
            *errorText = text;
        return false;
    };

    // A count below 1 (which the driver refuses) writes one channel.
    const int width = frameWidth(setup.audio.channels);
    const int partCount = int(segments.size());

    // A part named like the input in the input's own folder would replace
    // the recording while it is still being read. The same file may be
    // reached by different texts, so files are compared, not names.
    for (int index = 0; index < partCount; ++index) {
        const QString path = QDir(outputDir).filePath(partFileName(index));
        if (isSameFile(inputPath, path))
            return fail(Quorrin::tr(QuorrinText::partIsInput).arg(path));
    }

    PartStream stream;
    stream.settings.outputDir = outputDir;
    stream.settings.sampleRate = sampleRate;
    stream.settings.channels = width;
    // The last part counts as finished only when the stream is seen to end
    // right after it.
    stream.lastHeld = true;
    if (progress)
        stream.partBegun = [&](int index) { progress(index, partCount); };
    const qsizetype frameBytes = 2 * qsizetype(width);
    const qint64 totalFrames = segments.last().end;
    QString failure;

    const ToolBytesConsumer consume = [&](const char *data, qsizetype size) {
        // Whole frames only: the start of one that has not fully arrived
        // comes again with the next block.
        const qint64 count = size / frameBytes;
        if (count > 0 && !feedPartStream(&stream, data, count, segments, &failure))
            return qsizetype(-1);
        return qsizetype(count * frameBytes);
    };
    const ToolResult end = streamPcm(pcmWritingArguments(inputPath, sampleRate, width), consume);
    auto giveUp = [&](const QString &text) {
        abandonPartStream(&stream);
        *written = stream.written;
        return fail(text);
    };
    if (!end.started)
        return giveUp(Quorrin::tr(QuorrinText::encoderNotRun).arg(end.errorString));
    if (end.stoppedByConsumer)
        return giveUp(failure);
    if (!toolSucceeded(end))
        return giveUp(toolFailureText(QStringLiteral("ffmpeg"), end));
    if (stream.framesSeen != totalFrames) {
        return giveUp(Quorrin::tr(QuorrinText::inputChanged)
                          .arg(QString::number(totalFrames), QString::number(stream.framesSeen)));
    }
    if (!finishPartStream(&stream, segments, &failure))
        return giveUp(failure);
    *written = stream.written;
    return true;
}

/*
 * Names part files, finds a part file that is the input itself, and builds the header of a 16-bit
 * PCM WAV part. wavHeader takes its "fmt " chunk from fmtChunk, which uses extensibleChannelMask
 * to pick the plain or extensible form. The little-endian helpers write every number in both.
 * partThatIsTheInput filters part names, then compares each candidate with the input through
 * isSameFile.
 */
#include "writer.h"

#include "partwriter.h"

#include <QDir>
#include <QFile>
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
    // Each frame holds one 16-bit sample per channel, so 6 channels give a block of 12 bytes and,
    // at 48000 Hz, a byte rate of 576000.
    const quint16 blockAlign = quint16(2 * channels);
    quint32 mask = 0;
    const bool extensible = extensibleChannelMask(channels, &mask);
    QByteArray chunk("fmt ");
    // Plain body: 2+2+4+4+2+2 = 16 bytes. Extensible adds the 2-byte extension size and 22
    // extension bytes, making 40.
    appendLe32(&chunk, extensible ? 40 : 16);
    appendLe16(&chunk, extensible ? 0xFFFE : 0x0001);
    appendLe16(&chunk, quint16(channels));
    appendLe32(&chunk, quint32(sampleRate));
    appendLe32(&chunk, quint32(sampleRate * blockAlign));
    appendLe16(&chunk, blockAlign);
    appendLe16(&chunk, 16);
    if (extensible) {
        // 22 = 2 (valid bits) + 4 (mask) + 16 (sub-format); all 16 container bits are valid.
        appendLe16(&chunk, 22);
        appendLe16(&chunk, 16);
        appendLe32(&chunk, mask);
        // The PCM sub-format.
        chunk.append("\x01\x00\x00\x00\x00\x00\x10\x00\x80\x00\x00\xaa\x00\x38\x9b\x71", 16);
    }
    return chunk;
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
    // Device and inode must both match; if either stat fails, for example on a part not yet
    // written, the answer is false.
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
        // "part_012.wav" yields "012", so 12. Rebuilding the name for index 11 and comparing it
        // rejects spellings such as "part_12.wav" that toInt also accepts.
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
    // Counts all bytes after the 8-byte RIFF header. One second of stereo at 44100 Hz gives 4 + 24
    // + 8 + 176400 = 176436.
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
    // The ds64 chunk lies inside the RIFF body, so it adds to the size.
    appendLe64(&header, riffBytes + ds64Bytes);
    appendLe64(&header, dataBytes);
    appendLe64(&header, quint64(frames));
    appendLe32(&header, 0);
    header.append(fmt);
    header.append("data");
    appendLe32(&header, 0xFFFFFFFFu);
    return header;
}

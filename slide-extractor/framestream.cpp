/*
 * Decodes a stream of PAM frames, arriving in chunks of any size, into QImages. readFrameStream
 * keeps its progress in FrameStreamReader: it gathers header bytes up to "ENDHDR", parses width,
 * height, channel count and maxval, and prepares a target picture. It then copies sample bytes
 * into that picture directly, or through a row buffer that convertRow turns into a Qt format. When
 * a frame is complete it is handed out, its picture may be kept as a spare for reuse, and the
 * reader resets for the next header. The caller passes the bytes after the returned count back in
 * on the next call.
 */
#include "framestream.h"

#include "messages.h"
#include "pngwrite.h"

#include <QList>

#include <cstring>
#include <limits>

namespace {

// ffmpeg's header is about 70 bytes; anything this long is not a header.
constexpr qsizetype headerLimit = 1024;

bool badHeader(const FrameStreamReader &reader, QString *errorText)
{
    // framesRead + 1 numbers the failing frame from 1 for the message.
    if (errorText)
        *errorText = Tessary::tr(TessaryText::unreadableFrameHeader).arg(reader.framesRead + 1);
    return false;
}

// Reads "P7\nWIDTH w\nHEIGHT h\nDEPTH d\nMAXVAL m\nTUPLTYPE t\nENDHDR\n";
// comment lines and the tuple type are passed over.
bool parseHeader(FrameStreamReader *reader, QString *errorText)
{
    // The closing "ENDHDR\n" leaves an empty last element, which the loop skips.
    const QList<QByteArray> lines = reader->header.split('\n');
    if (lines.isEmpty() || lines.first() != "P7")
        return badHeader(*reader, errorText);
    int width = 0;
    int height = 0;
    int channels = 0;
    int maxValue = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        if (line.isEmpty() || line.startsWith('#') || line.startsWith("TUPLTYPE") || line == "ENDHDR")
            continue;
        const int space = int(line.indexOf(' '));
        if (space < 0)
            return badHeader(*reader, errorText);
        const QByteArray key = line.left(space);
        bool ok = false;
        const int value = line.mid(space + 1).trimmed().toInt(&ok, 10);
        // A zero, negative or non-numeric value rejects the header. A repeated key simply
        // overwrites the earlier value.
        if (!ok || value <= 0)
            return badHeader(*reader, errorText);
        if (key == "WIDTH")
            width = value;
        else if (key == "HEIGHT")
            height = value;
        else if (key == "DEPTH")
            channels = value;
        else if (key == "MAXVAL")
            maxValue = value;
        else
            return badHeader(*reader, errorText);
    }
    // Accepted kinds are maxval 255 or 65535 with 1 to 4 channels, or maxval 1 with a single
    // channel. Any other maxval, such as 15, is rejected.
    const bool knownKind =
        (maxValue == 255 || maxValue == 65535) ? channels >= 1 && channels <= 4 : maxValue == 1 && channels == 1;
    if (width <= 0 || height <= 0 || !knownKind)
        return badHeader(*reader, errorText);

    reader->width = width;
    reader->height = height;
    reader->channels = channels;
    reader->maxValue = maxValue;
    // 16-bit samples take two bytes. Example: 1920 wide, 3 channels, maxval 65535 gives 1920 * 3 *
    // 2 = 11520 bytes.
    reader->rowBytes = qsizetype(width) * channels * (maxValue > 255 ? 2 : 1);
    return true;
}

// The format whose rows hold the stream's rows byte for byte, if there is one.
QImage::Format directFormat(const FrameStreamReader &reader)
{
    // Only 8-bit samples with 1, 3 or 4 channels match a Qt format byte for byte. Two channels and
    // 16-bit samples, which the stream stores most significant byte first, go through convertRow.
    if (reader.maxValue != 255)
        return QImage::Format_Invalid;
    switch (reader.channels) {
    case 1:
        return QImage::Format_Grayscale8;
    case 3:
        return QImage::Format_RGB888;
    case 4:
        return QImage::Format_RGBA8888;
    default:
        return QImage::Format_Invalid;
    }
}

QImage::Format convertedFormat(const FrameStreamReader &reader)
{
    // Bitmaps become grey bytes, and 8-bit grey with alpha becomes RGBA. For 16-bit samples, 1
    // channel gives Grayscale16, 3 give RGBX64, and 2 or 4 give RGBA64.
    if (reader.maxValue == 1)
        return QImage::Format_Grayscale8;
    if (reader.maxValue == 255)
        return QImage::Format_RGBA8888; // grey and alpha
    switch (reader.channels) {
    case 1:
        return QImage::Format_Grayscale16;
    case 3:
        return QImage::Format_RGBX64;
    default:
        return QImage::Format_RGBA64;
    }
}

bool tooLarge(const FrameStreamReader &reader, QString *errorText)
{
    if (errorText)
        *errorText = Tessary::tr(TessaryText::frameTooLarge)
                         .arg(QString::number(reader.framesRead + 1), QString::number(reader.width),
                              QString::number(reader.height));
    return false;
}

// Gets the picture that receives the frame ready: for a kind of picture
// whose rows are the stream's rows, a spare one that nobody holds any more,
// or a new one.
bool prepareFrame(FrameStreamReader *reader, QString *errorText)
{
    // Bounding height * rowBytes by half the range keeps the frame's byte total in readFrameStream
    // from overflowing.
    if (reader->height > std::numeric_limits<qsizetype>::max() / 2 / reader->rowBytes)
        return tooLarge(*reader, errorText);
    const QSize size(reader->width, reader->height);
    const QImage::Format direct = directFormat(*reader);
    // A non-empty row buffer is what later tells readFrameStream to convert rows rather than copy
    // them.
    if (direct == QImage::Format_Invalid)
        reader->row.resize(reader->rowBytes);
    else
        reader->row.clear();
    if (direct != QImage::Format_Invalid) {
        for (QImage &spare : reader->spare) {
            // A detached spare shares its pixels with no frame handed out earlier, so writing into
            // it cannot change a picture the caller still holds.
            if (!spare.isNull() && spare.isDetached() && spare.size() == size && spare.format() == direct) {
                reader->frame = std::move(spare);
                spare = QImage();
                return true;
            }
        }
    }
    // A null picture means the allocation failed, which is reported as a frame too large.
    reader->frame = QImage(size, direct != QImage::Format_Invalid ? direct : convertedFormat(*reader));
    if (reader->frame.isNull())
        return tooLarge(*reader, errorText);
    if (reader->channels == 2)
        markGreyWithAlpha(&reader->frame);
    return true;
}

inline quint16 bigEndian16(const uchar *p)
{
    return quint16((p[0] << 8) | p[1]);
}

// One row of the stream in a picture format of its own.
void convertRow(const FrameStreamReader &reader, const uchar *row, uchar *out)
{
    if (reader.maxValue == 1) {
        // Any non-zero bitmap sample becomes 255.
        for (int x = 0; x < reader.width; ++x)
            out[x] = row[x] ? 255 : 0;
    } else if (reader.maxValue == 255) {
        // Grey and alpha.
        for (int x = 0; x < reader.width; ++x) {
            // The grey sample fills red, green and blue, and the second byte is the alpha.
            out[4 * x] = out[4 * x + 1] = out[4 * x + 2] = row[2 * x];
            out[4 * x + 3] = row[2 * x + 1];
        }
    } else if (reader.channels == 1) {
        quint16 *words = reinterpret_cast<quint16 *>(out);
        for (int x = 0; x < reader.width; ++x)
            words[x] = bigEndian16(row + 2 * x);
    } else {
        quint16 *words = reinterpret_cast<quint16 *>(out);
        for (int x = 0; x < reader.width; ++x) {
            const uchar *p = row + qsizetype(2) * reader.channels * x;
            // Grey input repeats its one sample across the three colours. Alpha comes from the
            // last sample for 2 or 4 channels (at p + 6 for 4) and is opaque otherwise.
            const bool grey = reader.channels <= 2;
            words[4 * x] = bigEndian16(p);
            words[4 * x + 1] = grey ? bigEndian16(p) : bigEndian16(p + 2);
            words[4 * x + 2] = grey ? bigEndian16(p) : bigEndian16(p + 4);
            const bool alpha = reader.channels == 2 || reader.channels == 4;
            words[4 * x + 3] = alpha ? bigEndian16(p + 2 * (reader.channels - 1)) : 0xffff;
        }
    }
}

// Keeps a finished picture for reuse, in place of the oldest one kept.
void keepAsSpare(FrameStreamReader *reader, const QImage &image)
{
    // Indexing by framesRead cycles through the spareFrames slots, so each new spare replaces the
    // oldest one.
    reader->spare[reader->framesRead % spareFrames] = image;
}

} // namespace

qsizetype readFrameStream(FrameStreamReader *reader, const char *data, qsizetype size, QImage *frame,
                          bool *frameComplete, QString *errorText)
{
    *frameComplete = false;
    qsizetype used = 0;

    if (!reader->inSamples) {
        // The header ends with the line "ENDHDR".
        while (used < size) {
            // The header is taken one line at a time so that the sample bytes after "ENDHDR" are
            // not swallowed into it.
            const char *newline = static_cast<const char *>(std::memchr(data + used, '\n', size_t(size - used)));
            const qsizetype end = newline ? (newline - data) + 1 : size;
            reader->header.append(data + used, end - used);
            used = end;
            // The magic is checked as soon as three bytes are present, and the size limit caps how
            // much input that is not a stream gets gathered.
            if ((reader->header.size() >= 3 && !reader->header.startsWith("P7\n"))
                || reader->header.size() > headerLimit) {
                badHeader(*reader, errorText);
                return -1;
            }
            if (newline && reader->header.endsWith("\nENDHDR\n"))
                break;
        }
        // The chunk ended inside the header: all of it is used, and the rest comes with the next
        // call.
        if (!reader->header.endsWith("\nENDHDR\n"))
            return used;
        if (!parseHeader(reader, errorText) || !prepareFrame(reader, errorText))
            return -1;
        reader->inSamples = true;
        reader->samplesTaken = 0;
    }

    const qsizetype total = reader->rowBytes * reader->height;
    // A chunk may end partway through the frame or run on into the next header. Only this frame's
    // bytes are taken, and the returned count tells the caller where the rest begins.
    const qsizetype wanted = qMin(size - used, total - reader->samplesTaken);
    const char *in = data + used;
    // Single copy when the picture's rows have no padding. Example: RGB888 at 1920 wide is 5760
    // bytes per line, matching rowBytes, while 8-bit grey at 1001 wide is padded to 1004 and goes
    // row by row.
    if (reader->frame.bytesPerLine() == reader->rowBytes && reader->row.isEmpty()) {
        std::memcpy(reader->frame.bits() + reader->samplesTaken, in, size_t(wanted));
    } else {
        // Row by row: rows padded to whole words in the picture, or rows
        // converted once they are complete.
        qsizetype done = 0;
        while (done < wanted) {
            const qsizetype position = reader->samplesTaken + done;
            const int y = int(position / reader->rowBytes);
            const qsizetype column = position % reader->rowBytes;
            const qsizetype part = qMin(wanted - done, reader->rowBytes - column);
            if (reader->row.isEmpty()) {
                std::memcpy(reader->frame.scanLine(y) + column, in + done, size_t(part));
            } else {
                std::memcpy(reader->row.data() + column, in + done, size_t(part));
                // A row can span chunks, so it is converted only once its last byte has arrived.
                if (column + part == reader->rowBytes)
                    convertRow(*reader, reinterpret_cast<const uchar *>(reader->row.constData()),
                               reader->frame.scanLine(y));
            }
            done += part;
        }
    }
    reader->samplesTaken += wanted;
    used += wanted;
    if (reader->samplesTaken < total)
        return used;

    // The frame is complete.
    *frame = reader->frame;
    *frameComplete = true;
    // Only directly filled pictures are kept, since prepareFrame reuses only those. The spare
    // shares pixels with the frame just handed out until the caller releases it.
    if (reader->row.isEmpty())
        keepAsSpare(reader, reader->frame);
    reader->frame = QImage();
    ++reader->framesRead;
    // With the header cleared and inSamples off, frameStreamAtFrameBoundary reports true.
    reader->header.clear();
    reader->inSamples = false;
    return used;
}

bool frameStreamAtFrameBoundary(const FrameStreamReader &reader)
{
    // False partway through a header or a frame's samples, so a stream that stops here has
    // delivered only whole frames.
    return !reader.inSamples && reader.header.isEmpty();
}

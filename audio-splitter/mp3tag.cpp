#include "mp3tag.h"

#include <QByteArray>

#include <cerrno>
#include <unistd.h>

namespace {

// The part of a frame the tag's check sum covers.
constexpr int checkedBytes = 190;

// Reads size bytes at offset; fewer (or none) at the end of the file.
bool readAt(int fd, qint64 offset, qsizetype size, QByteArray *bytes)
{
    bytes->resize(size);
    qsizetype done = 0;
    while (done < size) {
        const ssize_t got = ::pread(fd, bytes->data() + done, size_t(size - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            break;
        done += got;
    }
    bytes->truncate(done);
    return true;
}

bool writeAt(int fd, qint64 offset, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(offset + done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0)
            return false;
        done += put;
    }
    return true;
}

quint32 bigEndian(const QByteArray &bytes, qsizetype at, int length)
{
    quint32 value = 0;
    for (int k = 0; k < length; ++k)
        value = (value << 8) | quint8(bytes.at(at + k));
    return value;
}

// Where the audio begins: after an ID3v2 tag, if there is one.
qint64 audioStart(const QByteArray &head)
{
    if (head.size() < 10 || !head.startsWith("ID3"))
        return 0;
    // The size is written in 7-bit bytes, without the header and a footer.
    qint64 size = 0;
    for (int k = 6; k < 10; ++k)
        size = (size << 7) | (quint8(head.at(k)) & 0x7f);
    const bool footer = quint8(head.at(5)) & 0x10;
    return 10 + size + (footer ? 10 : 0);
}

// CRC-16 (polynomial 0x8005, bits reflected, from 0) of bytes.
quint16 checkSum(const QByteArray &bytes)
{
    quint16 sum = 0;
    for (const char byte : bytes) {
        sum ^= quint8(byte);
        for (int bit = 0; bit < 8; ++bit)
            sum = (sum & 1) ? quint16((sum >> 1) ^ 0xa001) : quint16(sum >> 1);
    }
    return sum;
}

// The offsets, in the first frame, of what is changed.
struct TagPlace
{
    qsizetype padding = -1; // the 3 bytes of delay (12 bits) and padding (12 bits)
    qsizetype checkSum = -1; // the tag's check sum
    qint64 framesHeld = 0; // samples in the frames the tag counts
};

// Finds the encoder tag in frame, the first frame of the audio.
bool findTag(const QByteArray &frame, TagPlace *place)
{
    if (frame.size() < 4 || quint8(frame.at(0)) != 0xff || (quint8(frame.at(1)) & 0xe0) != 0xe0)
        return false;
    const int version = (quint8(frame.at(1)) >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (quint8(frame.at(1)) >> 1) & 3; // 1: layer III
    if (version == 1 || layer != 1)
        return false;
    const bool mono = (quint8(frame.at(3)) >> 6) == 3;
    const bool protectedByCrc = (quint8(frame.at(1)) & 1) == 0;
    const qsizetype sideInfo = version == 3 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    qsizetype at = 4 + (protectedByCrc ? 2 : 0) + sideInfo;
    if (frame.size() < at + 8 || (frame.mid(at, 4) != "Info" && frame.mid(at, 4) != "Xing"))
        return false;
    const quint32 flags = bigEndian(frame, at + 4, 4);
    at += 8;
    if (!(flags & 1))
        return false;
    const qint64 frames = bigEndian(frame, at, 4);
    at += 4 + ((flags & 2) ? 4 : 0) + ((flags & 4) ? 100 : 0) + ((flags & 8) ? 4 : 0);
    // The LAME part: a version of LAME or of ffmpeg's libraries, then the
    // delay and the padding 21 bytes in, the check sum 34 bytes in.
    if (frame.size() < at + 36)
        return false;
    const QByteArray encoder = frame.mid(at, 4);
    if (encoder != "LAME" && encoder != "Lavc" && encoder != "Lavf")
        return false;
    place->padding = at + 21;
    place->checkSum = at + 34;
    place->framesHeld = frames * (version == 3 ? 1152 : 576);
    return true;
}

} // namespace

bool setMp3Padding(int fd, qint64 samples)
{
    QByteArray head;
    if (!readAt(fd, 0, 10, &head))
        return false;
    const qint64 start = audioStart(head);
    QByteArray frame;
    if (!readAt(fd, start, 4 + 2 + 32 + 8 + 112 + 36 + checkedBytes, &frame))
        return false;
    TagPlace place;
    if (!findTag(frame, &place))
        return true;
    const quint32 field = bigEndian(frame, place.padding, 3);
    const qint64 delay = field >> 12;
    const qint64 padding = place.framesHeld - delay - samples;
    if (padding < 0 || padding > 0xfff || padding == qint64(field & 0xfff))
        return true;
    const quint32 newField = quint32(delay << 12) | quint32(padding);
    frame[place.padding] = char(newField >> 16);
    frame[place.padding + 1] = char(newField >> 8);
    frame[place.padding + 2] = char(newField);
    // ffmpeg sums the first 190 bytes of the frame with the check sum's own
    // place counted as zero (it lies inside them when the frame's side
    // information is short).
    frame[place.checkSum] = 0;
    frame[place.checkSum + 1] = 0;
    const quint16 sum = checkSum(frame.left(checkedBytes));
    frame[place.checkSum] = char(sum >> 8);
    frame[place.checkSum + 1] = char(sum & 0xff);
    return writeAt(fd, start + place.padding, frame.mid(place.padding, 3))
           && writeAt(fd, start + place.checkSum, frame.mid(place.checkSum, 2));
}

#include "partformat.h"

#include "toolpath.h"
#include "writer.h"

#include <QRegularExpression>

#include <array>
#include <cstdlib>

namespace {

// The sample rates of MPEG audio layer III, lowest first, and the bitrates
// (kbit/s) it allows at each: MPEG-1 from 32000 frames per second up,
// MPEG-2 and 2.5 below.
constexpr std::array<qint64, 9> mp3Rates{8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};
constexpr std::array<qint64, 14> mpeg1Bitrates{32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
constexpr std::array<qint64, 14> mpeg2Bitrates{8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};

constexpr std::array<qint64, 5> opusRates{8000, 12000, 16000, 24000, 48000};

// LAME delays the audio by 576 samples and the decoder by 529 more; the
// tag it writes tells players to skip them.
constexpr qint64 mp3Delay = 576 + 529;
// ffmpeg's ID3v2 tag with the encoder's name, counted high.
constexpr qint64 mp3TagBytes = 512;

// Opus: 20 ms packets at 48000 frames per second, 312 frames of encoder
// delay (the pre-skip in the header), pages of at most a second or 255
// lacing values, the two header pages counted high.
constexpr qint64 opusPacketFrames = 960;
constexpr qint64 opusPreSkip = 312;
constexpr qint64 oggPageHeader = 27;
constexpr qint64 opusHeaderBytes = 1024;

// FLAC as ffmpeg writes it: "fLaC", STREAMINFO, a Vorbis comment with the
// encoder's name (counted high), 8192 bytes of padding; blocks of a fixed
// 4096 frames, each at most a 16-byte header, three bytes per channel for
// the subframe headers, the samples as they are (for two channels, one of
// them may be the 17-bit difference) and a 2-byte check.
constexpr qint64 flacBlockFrames = 4096;
constexpr qint64 flacHeaderBytes = flacMetadataBytes;

qint64 ceilDiv(qint64 a, qint64 b)
{
    return (a + b - 1) / b;
}

bool isMpeg1(qint64 rate)
{
    return rate >= 32000;
}

// The allowed bitrate nearest asked, the lower one between two.
qint64 nearestMp3Bitrate(qint64 asked, qint64 rate)
{
    const auto &table = isMpeg1(rate) ? mpeg1Bitrates : mpeg2Bitrates;
    qint64 best = table.front() * 1000;
    for (const qint64 kbps : table) {
        const qint64 candidate = kbps * 1000;
        if (std::llabs(candidate - asked) < std::llabs(best - asked))
            best = candidate;
    }
    return best;
}

qint64 mp3Rate(qint64 rate)
{
    for (const qint64 candidate : mp3Rates) {
        if (candidate >= rate)
            return candidate;
    }
    return mp3Rates.back();
}

qint64 opusRate(qint64 rate)
{
    for (const qint64 candidate : opusRates) {
        if (candidate == rate)
            return rate;
    }
    return 48000;
}

// Frames of the recording as the encoder sees them after resampling,
// counted high by one.
qint64 encodedFrames(qint64 frames, qint64 fromRate, qint64 toRate)
{
    if (fromRate == toRate)
        return frames;
    return qint64((long double)(frames) * (long double)(toRate) / (long double)(fromRate)) + 1;
}

qint64 mp3Bytes(const EncodedShape &shape, qint64 sampleRate, qint64 frames)
{
    const qint64 samples = encodedFrames(frames, sampleRate, shape.sampleRate);
    const qint64 frameSamples = isMpeg1(shape.sampleRate) ? 1152 : 576;
    // A frame holds 144 (MPEG-1) or 72 bytes per kbit/s per 1000 frames per
    // second, plus one byte of padding now and then.
    const qint64 frameBytes = (isMpeg1(shape.sampleRate) ? 144 : 72) * shape.bitrate / shape.sampleRate + 1;
    // The delay before, the rest of the last frame after, and the Info frame
    // in front that holds the tag of delay and padding.
    const qint64 mpegFrames = ceilDiv(samples + mp3Delay + frameSamples, frameSamples) + 1;
    return mp3TagBytes + mpegFrames * frameBytes;
}

qint64 opusBytes(const EncodedShape &shape, qint64 sampleRate, qint64 frames)
{
    const qint64 samples = encodedFrames(frames, sampleRate, 48000);
    const qint64 packets = ceilDiv(samples + opusPreSkip, opusPacketFrames) + 1;
    const qint64 packetBytes = shape.bitrate * 20 / 8000 + 1;
    const qint64 lacing = packetBytes / 255 + 1;
    const qint64 pages = ceilDiv(packets, 50) + ceilDiv(packets * lacing, 255) + 2;
    return opusHeaderBytes + packets * (packetBytes + lacing) + pages * oggPageHeader;
}

qint64 flacBytes(qint32 channels, qint64 frames)
{
    const qint64 blocks = ceilDiv(frames, flacBlockFrames);
    const qint64 samples = channels == 2 ? (33 * frames + 7) / 8 + blocks : 2 * qint64(channels) * frames;
    return flacHeaderBytes + blocks * (16 + 3 * qint64(channels) + 2) + samples;
}

} // namespace

std::optional<PartFormat> parsePartFormat(const QString &text)
{
    const QString name = text.toLower();
    if (name == QLatin1String("wav"))
        return PartFormat::Wav;
    if (name == QLatin1String("flac"))
        return PartFormat::Flac;
    if (name == QLatin1String("mp3"))
        return PartFormat::Mp3;
    if (name == QLatin1String("opus"))
        return PartFormat::Opus;
    return std::nullopt;
}

QString partExtension(PartFormat format)
{
    switch (format) {
    case PartFormat::Flac:
        return QStringLiteral("flac");
    case PartFormat::Mp3:
        return QStringLiteral("mp3");
    case PartFormat::Opus:
        return QStringLiteral("opus");
    case PartFormat::Wav:
        break;
    }
    return QStringLiteral("wav");
}

bool takesBitrate(PartFormat format)
{
    return format == PartFormat::Mp3 || format == PartFormat::Opus;
}

std::optional<qint64> parseBitrate(const QString &text)
{
    // \\A and \\z: "$" would also match before a line feed at the end.
    static const QRegularExpression pattern(QStringLiteral("\\A([0-9]{1,9})([kK]?)\\z"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const qint64 value = match.captured(1).toLongLong() * (match.captured(2).isEmpty() ? 1 : 1000);
    if (value < 1)
        return std::nullopt;
    return value;
}

qint64 lowestBitrate(PartFormat format)
{
    return format == PartFormat::Opus ? 6000 : 8000;
}

qint64 highestBitrate(PartFormat format)
{
    return format == PartFormat::Opus ? 256000 : 320000;
}

std::optional<qint64> parseByteSize(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("\\A([0-9]+)(?:\\.([0-9]*))?([kmg]i?)?b?\\z|\\A\\.([0-9]+)([kmg]i?)?b?\\z"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const bool leadingPoint = match.captured(1).isEmpty();
    const QString whole = leadingPoint ? QString() : match.captured(1);
    const QString fraction = leadingPoint ? match.captured(4) : match.captured(2);
    const QString unit = (leadingPoint ? match.captured(5) : match.captured(3)).toLower();
    qint64 factor = 1;
    if (!unit.isEmpty()) {
        const qint64 base = unit.size() == 2 ? 1024 : 1000;
        const int power = unit.at(0) == QLatin1Char('k') ? 1 : unit.at(0) == QLatin1Char('m') ? 2 : 3;
        for (int k = 0; k < power; ++k)
            factor *= base;
    }
    // Digits beyond the eighteenth cannot change a count of bytes that fits.
    if (whole.size() > 18)
        return std::nullopt;
    qint64 bytes = 0;
    if (!whole.isEmpty() && __builtin_mul_overflow(whole.toLongLong(), factor, &bytes))
        return std::nullopt;
    // The fraction exactly, rounded down; digits beyond the eighteenth
    // cannot reach a whole byte of any unit.
    const QString digits = fraction.left(18);
    if (!digits.isEmpty()) {
        __int128 tenths = 1;
        for (int k = 0; k < digits.size(); ++k)
            tenths *= 10;
        if (__builtin_add_overflow(bytes, qint64(__int128(digits.toLongLong()) * factor / tenths), &bytes))
            return std::nullopt;
    }
    if (bytes < 1)
        return std::nullopt;
    return bytes;
}

EncodedShape encodedShape(const PartEncoding &encoding, qint64 sampleRate, qint32 channels)
{
    EncodedShape shape;
    shape.sampleRate = sampleRate;
    shape.channels = channels;
    if (!takesBitrate(encoding.format))
        return shape;
    shape.channels = qMin(shape.channels, 2);
    if (encoding.format == PartFormat::Mp3) {
        shape.sampleRate = mp3Rate(sampleRate);
        const qint64 asked = encoding.bitrate > 0 ? encoding.bitrate : 64000 * shape.channels;
        shape.bitrate = nearestMp3Bitrate(asked, shape.sampleRate);
    } else {
        shape.sampleRate = opusRate(sampleRate);
        shape.bitrate = encoding.bitrate > 0 ? encoding.bitrate : 32000 * shape.channels;
    }
    return shape;
}

QStringList encodingArguments(const PartEncoding &encoding, qint64 sampleRate, qint32 channels, const QString &rawPath,
                              const QString &outputPath)
{
    const EncodedShape shape = encodedShape(encoding, sampleRate, channels);
    // -xerror: without it ffmpeg exits with 0 when the end of its file
    // cannot be written (a full disk), and the part would be kept cut short.
    QStringList arguments{QStringLiteral("-hide_banner"), QStringLiteral("-xerror"),   QStringLiteral("-loglevel"),
                          QStringLiteral("error"),        QStringLiteral("-f"),        QStringLiteral("s16le"),
                          QStringLiteral("-ar"),          QString::number(sampleRate), QStringLiteral("-ac"),
                          QString::number(channels),      QStringLiteral("-i"),        toolPathArgument(rawPath)};
    if (shape.sampleRate != sampleRate)
        arguments << QStringLiteral("-ar") << QString::number(shape.sampleRate);
    if (shape.channels != channels)
        arguments << QStringLiteral("-ac") << QString::number(shape.channels);
    switch (encoding.format) {
    case PartFormat::Flac:
        // A fixed block size, so that the largest file a part can make is
        // known (see largestPartBytes). Strictly, only fixed predictors,
        // every partition order and the best Rice parameters: the encoding
        // the size estimate of FLAC parts counts with (flacestimate.h), or
        // smaller, for the rare part that ffmpeg's linear prediction makes
        // larger than that.
        arguments << QStringLiteral("-c:a") << QStringLiteral("flac") << QStringLiteral("-frame_size")
                  << QString::number(flacBlockFrames);
        if (encoding.strict)
            arguments << QStringLiteral("-lpc_type") << QStringLiteral("fixed")
                      << QStringLiteral("-min_partition_order") << QStringLiteral("0")
                      << QStringLiteral("-max_partition_order") << QStringLiteral("8")
                      << QStringLiteral("-exact_rice_parameters") << QStringLiteral("1");
        arguments << QStringLiteral("-f") << QStringLiteral("flac");
        break;
    case PartFormat::Mp3:
        arguments << QStringLiteral("-c:a") << QStringLiteral("libmp3lame") << QStringLiteral("-b:a")
                  << QString::number(shape.bitrate) << QStringLiteral("-f") << QStringLiteral("mp3");
        break;
    case PartFormat::Opus:
        // libopus at a hard constant bitrate takes twice the processor time
        // of its variable bitrate (measured on 5 minutes of speech in noise at
        // 32k: 9.8 s against 4.9 s), and constrained to the bitrate on
        // average its files come out no larger; the hard one, whose size
        // follows from the length alone, is kept for a part that does.
        arguments << QStringLiteral("-c:a") << QStringLiteral("libopus") << QStringLiteral("-b:a")
                  << QString::number(shape.bitrate) << QStringLiteral("-vbr")
                  << (encoding.strict ? QStringLiteral("off") : QStringLiteral("constrained")) << QStringLiteral("-f")
                  << QStringLiteral("opus");
        break;
    case PartFormat::Wav:
        break;
    }
    arguments << QStringLiteral("-y") << toolPathArgument(outputPath);
    return arguments;
}

qint64 largestPartBytes(const PartEncoding &encoding, qint64 sampleRate, qint32 channels, qint64 frames)
{
    const EncodedShape shape = encodedShape(encoding, sampleRate, channels);
    switch (encoding.format) {
    case PartFormat::Flac:
        return flacBytes(shape.channels, frames);
    case PartFormat::Mp3:
        return mp3Bytes(shape, sampleRate, frames);
    case PartFormat::Opus:
        return opusBytes(shape, sampleRate, frames);
    case PartFormat::Wav:
        break;
    }
    return wavHeader(frames, shape.channels, sampleRate).size() + frames * 2 * qint64(shape.channels);
}

qint64 framesWithinSize(const PartEncoding &encoding, qint64 sampleRate, qint32 channels, qint64 maxBytes, qint64 limit)
{
    if (limit < 1 || largestPartBytes(encoding, sampleRate, channels, 1) > maxBytes)
        return 0;
    // The size grows with the length: the longest length that fits, by
    // halving the range.
    qint64 fits = 1;
    qint64 tooLong = limit + 1;
    while (tooLong - fits > 1) {
        const qint64 middle = fits + (tooLong - fits) / 2;
        if (largestPartBytes(encoding, sampleRate, channels, middle) <= maxBytes)
            fits = middle;
        else
            tooLong = middle;
    }
    return fits;
}

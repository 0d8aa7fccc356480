#include "splitwrite.h"

#include "flacwindow.h"
#include "messages.h"
#include "partstream.h"
#include "pcmstream.h"
#include "toolfailure.h"
#include "toolpath.h"

#include <QObject>
#include <QtEndian>

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

bool failAs(SplitWriteFailure stage, const QString &text, SplitWriteFailure *failure, QString *errorText)
{
    if (failure)
        *failure = stage;
    if (errorText)
        *errorText = text;
    return false;
}

} // namespace

bool usesFlacWindow(const PartSettings &settings)
{
    return settings.encoding.format == PartFormat::Flac && settings.maxBytes > 0
           && fitsFlacWindow(settings.maxBytes, settings.channels);
}

SplitFrameCounts countsWithinSize(const SplitFrameCounts &counts, qint64 largestFrames)
{
    if (largestFrames < 1 || largestFrames >= counts.maxFrames)
        return counts;
    const qint64 tolerance = qMin(counts.maxFrames - counts.targetFrames, largestFrames / 3);
    SplitFrameCounts capped = counts;
    capped.maxFrames = largestFrames;
    capped.targetFrames = largestFrames - tolerance;
    capped.minFrames = largestFrames - 2 * tolerance;
    return capped;
}

namespace {

QStringList eachOutputArguments(const AudioInfo &audio)
{
    // Both outputs at the recording's rate and channels. ffmpeg writes each
    // packet on its own by default (4.6 kB of floats for an MP3 frame), and
    // the pipes then cost more than the decoding: measured on a 3-hour MP3
    // read by cat, 20 s of processor time against 11 s with the packets
    // gathered into its 32 kB blocks. The bytes are the same.
    return QStringList{QStringLiteral("-ac"),
                       QString::number(audio.channels),
                       QStringLiteral("-ar"),
                       QString::number(audio.sampleRate),
                       QStringLiteral("-flush_packets"),
                       QStringLiteral("0")};
}

// The sample of a float as ffmpeg's conversion gives it, one at a time.
qint16 sampleOf(float value)
{
    if (std::isnan(value))
        return -32768;
    return qint16(std::lrint(qBound(-32768.0, double(value) * 32768.0, 32767.0)));
}

} // namespace

QStringList floatWritingArguments(const QString &inputPath, const AudioInfo &audio)
{
    return QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                       QStringLiteral("-i"),           toolPathArgument(inputPath), QStringLiteral("-f"),
                       QStringLiteral("f32le")}
           + eachOutputArguments(audio) + QStringList{QStringLiteral("-")};
}

QStringList splitWritingArguments(const QString &inputPath, const AudioInfo &audio)
{
    return floatWritingArguments(inputPath, audio)
           + QStringList{QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-acodec"),
                         QStringLiteral("pcm_s16le")}
           + eachOutputArguments(audio) + QStringList{toolSecondOutputArgument()};
}

bool samplesFollowFromFloats(const QString &sampleFormat)
{
    static const QStringList formats{QStringLiteral("flt"), QStringLiteral("fltp"), QStringLiteral("s16"),
                                     QStringLiteral("s16p")};
    return formats.contains(sampleFormat);
}

void floatsToSamples(const char *floats, qsizetype count, char *samples)
{
    qsizetype k = 0;
#if defined(__SSE2__) && Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // Eight at a time, as ffmpeg's own conversion does on these processors:
    // rounded to the nearest, limited to 16 bits by the packing.
    const __m128 scale = _mm_set1_ps(32768.0f);
    for (; k + 8 <= count; k += 8) {
        const __m128 low = _mm_mul_ps(_mm_loadu_ps(reinterpret_cast<const float *>(floats + 4 * k)), scale);
        const __m128 high = _mm_mul_ps(_mm_loadu_ps(reinterpret_cast<const float *>(floats + 4 * k + 16)), scale);
        const __m128i packed = _mm_packs_epi32(_mm_cvtps_epi32(low), _mm_cvtps_epi32(high));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(samples + 2 * k), packed);
    }
#endif
    for (; k < count; ++k)
        qToLittleEndian<qint16>(sampleOf(qFromLittleEndian<float>(floats + 4 * k)), samples + 2 * k);
}

namespace {

// The decoding run of a split: the floats alone where the samples follow
// from them, each block the search has taken going on to the parts at once,
// converted (the cuts behind it are known by then); two streams otherwise.
ToolResult decodeForSplitting(const SplitWriteSetup &setup, const ToolBytesConsumer &consumeFloats,
                              const ToolBytesConsumer &consumeSamples, const std::function<void()> &afterPass)
{
    const AudioInfo audio{setup.parts.sampleRate, setup.parts.channels};
    if (!samplesFollowFromFloats(setup.sampleFormat)) {
        return streamFloatsAndSamples(splitWritingArguments(setup.inputPath, audio), consumeFloats, consumeSamples,
                                      afterPass);
    }
    QByteArray converted;
    const ToolBytesConsumer consumeFloatsAlone = [&](const char *data, qsizetype size) {
        const qsizetype used = consumeFloats(data, size);
        if (used <= 0)
            return used;
        converted.resize(used / 2);
        floatsToSamples(data, used / 4, converted.data());
        return consumeSamples(converted.constData(), converted.size()) < 0 ? qsizetype(-1) : used;
    };
    return streamPcm(floatWritingArguments(setup.inputPath, audio), consumeFloatsAlone, afterPass);
}

} // namespace

bool splitAndWriteParts(const SplitWriteSetup &setup, SplitResult *result, QList<Segment> *written, QString *errorText,
                        SplitWriteFailure *failure, const ScanProgress &progress)
{
    if (!result || !written)
        return false;
    const AudioInfo audio{setup.parts.sampleRate, setup.parts.channels};
    const qsizetype sampleFrameBytes = 2 * qsizetype(audio.channels);
    SplitScanner scanner = makeSplitScanner(setup.counts, setup.quiet, audio.sampleRate);
    // FLAC parts under a size cap are cut by what FLAC makes of the sound.
    const bool flacWindow = usesFlacWindow(setup.parts);
    FlacWindow window;
    if (flacWindow) {
        window = makeFlacWindow(setup.counts, setup.parts.maxBytes, audio.channels);
        scanner = makeSplitScanner(flacPartCounts(&window, scanner), setup.quiet, audio.sampleRate);
    }
    PartStream stream;
    stream.settings = setup.parts;
    stream.encoderLimit = setup.encoderLimit;
    QString writeFailure;

    // Whole frames only on both streams: the start of a frame that has not
    // fully arrived comes again with the next block.
    const ToolBytesConsumer consumeFloats = [&](const char *data, qsizetype size) {
        const qsizetype used = flacWindow ? analyzeBytesWithinFlacWindow(data, size, audio.channels, &scanner, &window)
                                          : analyzeBytes(data, size, audio.channels, &scanner);
        if (!followCuts(&stream, scanner.segments, &writeFailure))
            return qsizetype(-1);
        return used;
    };
    const ToolBytesConsumer consumeSamples = [&](const char *data, qsizetype size) {
        const qint64 frames = size / sampleFrameBytes;
        if (frames > 0 && !feedPartStream(&stream, data, frames, scanner.segments, &writeFailure))
            return qsizetype(-1);
        return qsizetype(frames * sampleFrameBytes);
    };
    const ToolResult end = decodeForSplitting(setup, consumeFloats, consumeSamples,
                                              progress ? std::function<void()>([&] { progress(scanner.position); })
                                                       : std::function<void()>());

    auto giveUp = [&](SplitWriteFailure stage, const QString &text) {
        abandonPartStream(&stream);
        *written = stream.written;
        return failAs(stage, text, failure, errorText);
    };
    if (!end.started)
        return giveUp(SplitWriteFailure::Split, Quorrin::tr(QuorrinText::ffmpegNotStarted).arg(end.errorString));
    if (end.stoppedByConsumer)
        return giveUp(SplitWriteFailure::Write, writeFailure);
    // No frame at all says more about the input than the exit code does, so
    // that message (from closing the scan) wins; a run that broke off after
    // some frames would otherwise lose the end of the recording without a word.
    if (scanner.position > 0 && !toolSucceeded(end))
        return giveUp(SplitWriteFailure::Split, toolFailureText(QStringLiteral("ffmpeg"), end));
    SplitResult found;
    QString searchError;
    if (!closeSplitScanner(&scanner, &found, &searchError))
        return giveUp(SplitWriteFailure::Split, searchError);
    if (stream.framesSeen != found.totalFrames)
        return giveUp(SplitWriteFailure::Write,
                      Quorrin::tr(QuorrinText::streamsDiffer)
                          .arg(QString::number(found.totalFrames), QString::number(stream.framesSeen)));
    if (!finishPartStream(&stream, found.segments, &writeFailure))
        return giveUp(SplitWriteFailure::Write, writeFailure);
    *result = found;
    *written = stream.written;
    if (failure)
        *failure = SplitWriteFailure::None;
    return true;
}

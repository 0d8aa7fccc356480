#include "splitwrite.h"

#include "flacwindow.h"
#include "messages.h"
#include "partstream.h"
#include "pcmstream.h"
#include "toolfailure.h"
#include "toolpath.h"

#include <QObject>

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

QStringList splitWritingArguments(const QString &inputPath, const AudioInfo &audio)
{
    // Both outputs at the recording's rate and channels. ffmpeg writes each
    // packet on its own by default (4.6 kB of floats for an MP3 frame), and
    // the pipes then cost more than the decoding: measured on a 3-hour MP3
    // read by cat, 20 s of processor time against 11 s with the packets
    // gathered into its 32 kB blocks. The bytes are the same.
    const QStringList eachOutput{QStringLiteral("-ac"),
                                 QString::number(audio.channels),
                                 QStringLiteral("-ar"),
                                 QString::number(audio.sampleRate),
                                 QStringLiteral("-flush_packets"),
                                 QStringLiteral("0")};
    return QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                       QStringLiteral("-i"),           toolPathArgument(inputPath), QStringLiteral("-f"),
                       QStringLiteral("f32le")}
           + eachOutput
           + QStringList{QStringLiteral("-"), QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-acodec"),
                         QStringLiteral("pcm_s16le")}
           + eachOutput + QStringList{toolSecondOutputArgument()};
}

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
    const ToolResult end = streamFloatsAndSamples(
        splitWritingArguments(setup.inputPath, audio), consumeFloats, consumeSamples,
        progress ? std::function<void()>([&] { progress(scanner.position); }) : std::function<void()>());

    auto giveUp = [&](SplitWriteFailure stage, const QString &text) {
        abandonPartStream(&stream);
        *written = stream.written;
        return failAs(stage, text, failure, errorText);
    };
    if (!end.started)
        return giveUp(SplitWriteFailure::Split, Quorrin::tr(QuorrinText::ffmpegNotStarted).arg(end.errorString));
    if (end.stoppedByConsumer)
        return giveUp(SplitWriteFailure::Write, writeFailure);
    // As in findSplitPoints: no frame at all says more than the exit code.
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

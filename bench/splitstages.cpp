#include "splitstages.h"

#include "framelevels.h"
#include "messages.h"
#include "partstream.h"
#include "pcmstream.h"
#include "toolfailure.h"
#include "toolpath.h"
#include "writer.h"

#include <QDir>
#include <QObject>

namespace {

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

QStringList levelDecodingArguments(const QString &inputPath, const AudioInfo &audio)
{
    return {QStringLiteral("-hide_banner"),    QStringLiteral("-loglevel"),
            QStringLiteral("error"),           QStringLiteral("-i"),
            toolPathArgument(inputPath),       QStringLiteral("-f"),
            QStringLiteral("f32le"),           QStringLiteral("-ac"),
            QString::number(audio.channels),   QStringLiteral("-ar"),
            QString::number(audio.sampleRate), QStringLiteral("-")};
}

bool findSplitPoints(const SplitSearchSetup &setup, SplitResult *result, QString *errorText,
                     const ScanProgress &progress)
{
    if (!result)
        return false;

    const AudioInfo audio{setup.audio.sampleRate, frameWidth(setup.audio.channels)};
    SplitScanner scanner = makeSplitScanner(setup.counts, setup.quiet, audio.sampleRate);
    // Whole frames only: the start of a frame that has not fully arrived
    // comes again with the next block.
    const ToolBytesConsumer consume = [&](const char *data, qsizetype size) {
        return analyzeBytes(data, size, audio.channels, &scanner);
    };
    const ToolResult end =
        streamPcm(levelDecodingArguments(setup.inputPath, audio), consume,
                  progress ? std::function<void()>([&] { progress(scanner.position); }) : std::function<void()>());
    if (!end.started) {
        if (errorText)
            *errorText = Quorrin::tr(QuorrinText::ffmpegNotStarted).arg(end.errorString);
        return false;
    }
    // Bytes left over are less than one frame: the stream ended inside it.

    // No frame at all says more about the input than the exit code does, so
    // that message wins; a run that broke off after some frames would
    // otherwise lose the end of the recording without a word.
    if (scanner.position > 0 && !toolSucceeded(end)) {
        if (errorText)
            *errorText = toolFailureText(QStringLiteral("ffmpeg"), end);
        return false;
    }
    return closeSplitScanner(&scanner, result, errorText);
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
        return giveUp(QStringLiteral("the input changed while it was split: the split search counted %1 sample "
                                     "frames, writing received %2")
                          .arg(QString::number(totalFrames), QString::number(stream.framesSeen)));
    }
    if (!finishPartStream(&stream, segments, &failure))
        return giveUp(failure);
    *written = stream.written;
    return true;
}

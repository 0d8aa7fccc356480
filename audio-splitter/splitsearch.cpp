#include "splitsearch.h"

#include "pcmstream.h"

#include <QObject>

QStringList levelDecodingArguments(const QString &inputPath, qint64 sampleRate, qint32 channels)
{
    return {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-i"), inputPath,
            QStringLiteral("-f"), QStringLiteral("f32le"),
            QStringLiteral("-ac"), QString::number(channels < 1 ? 1 : channels),
            QStringLiteral("-ar"), QString::number(sampleRate),
            QStringLiteral("-")};
}

bool findSplitPoints(const QString &inputPath, qint64 sampleRate, qint32 channels,
                     const SplitFrameCounts &counts, SplitResult *result, QString *errorText,
                     const ScanProgress &progress, const QuietLevel &quiet)
{
    if (!result)
        return false;

    const int width = channels < 1 ? 1 : channels;
    SplitScanner scanner = makeSplitScanner(counts, quiet, sampleRate);
    FrameAssembler frames;
    frames.frameBytes = 4 * qsizetype(width);
    const ByteBlockSink sink = [&](const char *data, qsizetype size) {
        feedFrames(&frames, data, size, [&](const char *frameData, qint64 count) {
            analyzeBytes(frameData, count * frames.frameBytes, width, &scanner);
            return true;
        });
        if (progress)
            progress(scanner.position);
        return true;
    };
    ToolRunEnd end;
    QString startError;
    if (!runStreamingTool(QStringLiteral("ffmpeg"), levelDecodingArguments(inputPath, sampleRate, channels), sink,
                          &end, &startError)) {
        if (errorText)
            *errorText = QObject::tr("Failed to start ffmpeg: %1").arg(startError);
        return false;
    }
    // Bytes still held by the assembler are less than one frame: the stream
    // ended inside it.

    // No frame at all says more about the input than the exit code does, so
    // that message wins; a run that broke off after some frames would
    // otherwise lose the end of the recording without a word.
    if (scanner.position > 0 && !end.finishedCleanly()) {
        if (errorText)
            *errorText = QObject::tr("ffmpeg exited with code %1: %2")
                             .arg(QString::number(end.exitCode), end.errorOutput);
        return false;
    }
    return closeSplitScanner(&scanner, result, errorText);
}

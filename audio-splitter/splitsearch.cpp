#include "splitsearch.h"

#include "pcmstream.h"
#include "toolpath.h"

#include <QObject>

QStringList levelDecodingArguments(const QString &inputPath, qint64 sampleRate, qint32 channels)
{
    return {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-i"), toolPathArgument(inputPath),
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
    // Whole frames only: the start of a frame that has not fully arrived
    // comes again with the next block.
    const ToolBytesConsumer consume = [&](const char *data, qsizetype size) {
        return analyzeBytes(data, size, width, &scanner);
    };
    const ToolResult end = streamPcm(levelDecodingArguments(inputPath, sampleRate, channels), consume,
                                     progress ? std::function<void()>([&] { progress(scanner.position); })
                                              : std::function<void()>());
    if (!end.started) {
        if (errorText)
            *errorText = QObject::tr("Failed to start ffmpeg: %1").arg(end.errorString);
        return false;
    }
    // Bytes left over are less than one frame: the stream ended inside it.

    // No frame at all says more about the input than the exit code does, so
    // that message wins; a run that broke off after some frames would
    // otherwise lose the end of the recording without a word.
    if (scanner.position > 0 && !toolSucceeded(end)) {
        if (errorText)
            *errorText = QObject::tr("ffmpeg exited with code %1: %2")
                             .arg(QString::number(end.exitCode), toolErrorText(end));
        return false;
    }
    return closeSplitScanner(&scanner, result, errorText);
}

#include "splitsearch.h"

#include "messages.h"
#include "pcmstream.h"
#include "toolfailure.h"
#include "toolpath.h"

#include <QObject>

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

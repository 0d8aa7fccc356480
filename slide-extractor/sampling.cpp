/*
 * Runs ffmpeg once to sample a video at a fixed rate and turns its standard output into frames for
 * a caller. samplingArguments builds the command line. sampleFrames checks fps and the output
 * folder, streams ffmpeg's bytes through a FrameStreamReader and passes each completed frame to
 * the consumer. The byte callback and the checks after the run share the reader, the stream error
 * text and a stop flag.
 */
#include "sampling.h"

#include "framestream.h"
#include "messages.h"

#include "mediatool.h"
#include "toolpath.h"

#include <QDir>

#include <cstring>

QStringList samplingArguments(const QString &inputPath, int fps)
{
    return {QStringLiteral("-hide_banner"), QStringLiteral("-nostats"),   QStringLiteral("-loglevel"),
            QStringLiteral("error"),        QStringLiteral("-nostdin"),   QStringLiteral("-i"),
            toolPathArgument(inputPath),    QStringLiteral("-vf"),        QStringLiteral("fps=%1").arg(fps),
            QStringLiteral("-f"),           QStringLiteral("image2pipe"), QStringLiteral("-c:v"),
            QStringLiteral("pam"),          QStringLiteral("-")};
}

bool sampleFrames(const QString &inputPath, const QString &outputDir, int fps, const FrameConsumer &consume,
                  QString *errorText)
{
    if (fps < 1) {
        if (errorText)
            *errorText = Tessary::tr(TessaryText::fpsNotPositive);
        return false;
    }

    QDir directory(outputDir);
    if (!directory.exists() && !directory.mkpath(QStringLiteral("."))) {
        if (errorText)
            *errorText = Tessary::tr(TessaryText::outputFolderFailed).arg(outputDir);
        return false;
    }

    ToolRun run;
    run.program = QStringLiteral("ffmpeg");
    run.arguments = samplingArguments(inputPath, fps);
    // ffmpeg's errors reach the user as it words them; its standard output
    // carries the frames.
    run.channels = QProcess::ForwardedErrorChannel;
    ToolStream stream;
    // A 720p frame is 2.7 MB: large blocks, and a pipe as large as the
    // system allows by default, so that ffmpeg writes ahead while a frame is
    // compared.
    stream.blockSize = 1 << 20;
    stream.pipeSize = 1 << 20;

    FrameStreamReader reader;
    QString streamError;
    bool consumerStopped = false;
    // A block may hold the end of one frame and the start of the next, so readFrameStream is
    // called until the block is used up, each call reporting how many bytes it took. Returning -1
    // stops the run.
    const ToolBytesConsumer takeBytes = [&](const char *data, qsizetype size) -> qsizetype {
        qsizetype offset = 0;
        while (offset < size) {
            QImage frame;
            bool complete = false;
            const qsizetype used =
                readFrameStream(&reader, data + offset, size - offset, &frame, &complete, &streamError);
            if (used < 0)
                return -1;
            offset += used;
            // framesRead already counts the frame just completed, so the first frame gets index 0.
            if (complete && !consume(reader.framesRead - 1, frame)) {
                consumerStopped = true;
                return -1;
            }
        }
        return size;
    };
    const ToolResult result = runToolStreaming(run, stream, takeBytes);

    // This is checked first, so a stop by the consumer leaves errorText untouched even if ffmpeg
    // then reports a failure.
    if (consumerStopped)
        return false;
    // A malformed stream is reported ahead of ffmpeg's own status, because the stop that the error
    // caused could otherwise hide it.
    if (!streamError.isEmpty()) {
        if (errorText)
            *errorText = streamError;
        return false;
    }
    if (!result.started || !result.finished) {
        if (errorText)
            *errorText = Tessary::tr(TessaryText::ffmpegNotRun).arg(result.errorString);
        return false;
    }
    if (result.crashed) {
        // After a signal the exit code is the signal's number.
        if (errorText)
            *errorText =
                Tessary::tr(TessaryText::ffmpegKilled)
                    .arg(QString::number(result.exitCode), QString::fromLocal8Bit(::strsignal(result.exitCode)));
        return false;
    }
    if (result.exitCode != 0) {
        if (errorText)
            *errorText = Tessary::tr(TessaryText::ffmpegExitCode).arg(result.exitCode);
        return false;
    }
    // ffmpeg exited with code 0 but the stream ended partway through a frame. The message numbers
    // that unfinished frame from 1, hence framesRead + 1.
    if (!frameStreamAtFrameBoundary(reader)) {
        if (errorText)
            *errorText = Tessary::tr(TessaryText::streamEndedInFrame).arg(reader.framesRead + 1);
        return false;
    }
    return true;
}

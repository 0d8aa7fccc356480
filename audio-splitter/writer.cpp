#include "writer.h"

#include "toolargs.h"

#include <QDir>
#include <QObject>
#include <QProcess>

QString partFileName(int index)
{
    return QStringLiteral("part_%1.wav").arg(index + 1, 3, 10, QLatin1Char('0'));
}

bool writeSegment(const QString &inputPath, const QString &outputDir, int index, qint64 start,
                  qint64 end, qint64 sampleRate, qint32 channels, Segment *written,
                  QString *errorText)
{
    if (!written || end <= start)
        return false;

    const double startSeconds = double(start) / double(sampleRate);
    const double lengthSeconds = double(end - start) / double(sampleRate);
    const QString outputPath = QDir(outputDir).filePath(partFileName(index));

    QProcess process;
    process.setProgram(QStringLiteral("ffmpeg"));
    // The seek and length stand after the input: ffmpeg then decodes from the
    // start and trims to the sample, so consecutive parts join without a gap.
    process.setArguments({QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                          QStringLiteral("-y"),
                          QStringLiteral("-i"), inputPath,
                          QStringLiteral("-ss"), QString::number(startSeconds, 'f', 6),
                          QStringLiteral("-t"), QString::number(lengthSeconds, 'f', 6),
                          QStringLiteral("-acodec"), QStringLiteral("pcm_s16le"),
                          QStringLiteral("-ac"), QString::number(channels < 1 ? 1 : channels),
                          QStringLiteral("-ar"), QString::number(sampleRate),
                          bareFileArgument(outputPath)});
    process.setProcessChannelMode(QProcess::SeparateChannels);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForFinished(-1)) {
        if (errorText)
            *errorText = QObject::tr("Failed to run ffmpeg: %1").arg(process.errorString());
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (errorText) {
            const QString errorOutput = QString::fromUtf8(process.readAllStandardError()).trimmed();
            *errorText = QObject::tr("ffmpeg exited with code %1: %2")
                             .arg(QString::number(process.exitCode()), errorOutput);
        }
        return false;
    }

    written->start = start;
    written->end = end;
    written->path = outputPath;
    return true;
}

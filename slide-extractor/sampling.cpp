#include "sampling.h"

#include <QDir>
#include <QObject>
#include <QProcess>

QString ffmpegFramePattern(const QString &outputDir)
{
    const QString name = QStringLiteral("frame_%1.png").arg(QStringLiteral("%06d"));
    const QString joined = QDir(outputDir).filePath(name);
    QString directoryPart = joined.left(joined.size() - name.size());
    directoryPart.replace(QLatin1Char('%'), QStringLiteral("%%"));
    QString pattern = directoryPart + name;
    if (pattern.startsWith(QLatin1Char('-')))
        pattern.prepend(QStringLiteral("./"));
    return pattern;
}

bool sampleFrames(const QString &inputPath, const QString &outputDir, int fps, QString *errorText)
{
    if (fps < 1) {
        if (errorText)
            *errorText = QObject::tr("Frames per second must be positive");
        return false;
    }

    QDir directory(outputDir);
    if (!directory.exists() && !directory.mkpath(QStringLiteral("."))) {
        if (errorText)
            *errorText = QObject::tr("Failed to create output directory: %1").arg(outputDir);
        return false;
    }

    QProcess process;
    process.setProgram(QStringLiteral("ffmpeg"));
    process.setArguments({QStringLiteral("-i"), inputPath, QStringLiteral("-vf"),
                          QStringLiteral("fps=%1").arg(fps), ffmpegFramePattern(outputDir)});
    // ffmpeg talks to the user directly; its diagnostics are never parsed.
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(QIODevice::ReadWrite);
    if (!process.waitForFinished(-1)) {
        if (errorText)
            *errorText = QObject::tr("Failed to run ffmpeg: %1").arg(process.errorString());
        return false;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        if (errorText)
            *errorText = QObject::tr("ffmpeg exited with code %1").arg(process.exitCode());
        return false;
    }
    return true;
}

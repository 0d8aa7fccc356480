#include "sampling.h"

#include "messages.h"

#include "mediatool.h"
#include "toolpath.h"

#include <QDir>

QString ffmpegFramePattern(const QString &outputDir)
{
    const QString name = QStringLiteral("frame_%1.png").arg(QStringLiteral("%06d"));
    const QString joined = QDir(outputDir).filePath(name);
    QString directoryPart = joined.left(joined.size() - name.size());
    directoryPart.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return toolPathArgument(directoryPart + name);
}

bool sampleFrames(const QString &inputPath, const QString &outputDir, int fps, QString *errorText)
{
    if (fps < 1) {
        if (errorText)
            *errorText = Tessary::tr("Frames per second must be positive");
        return false;
    }

    QDir directory(outputDir);
    if (!directory.exists() && !directory.mkpath(QStringLiteral("."))) {
        if (errorText)
            *errorText = Tessary::tr("Failed to create output directory: %1")
                             .arg(outputDir);
        return false;
    }

    ToolRun run;
    run.program = QStringLiteral("ffmpeg");
    run.arguments = {QStringLiteral("-i"), toolPathArgument(inputPath), QStringLiteral("-vf"),
                     QStringLiteral("fps=%1").arg(fps), ffmpegFramePattern(outputDir)};
    // ffmpeg talks to the user directly; its diagnostics are never parsed.
    run.channels = QProcess::ForwardedChannels;
    const ToolResult result = runTool(run);
    if (!result.started || !result.finished) {
        if (errorText)
            *errorText = Tessary::tr("Failed to run ffmpeg: %1").arg(result.errorString);
        return false;
    }
    if (result.crashed || result.exitCode != 0) {
        if (errorText)
            *errorText = Tessary::tr("ffmpeg exited with code %1").arg(result.exitCode);
        return false;
    }
    return true;
}

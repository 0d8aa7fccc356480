#include "media.h"

#include "programrun.h"
#include "standin.h"

#include <QStandardPaths>

bool haveMediaTools()
{
    const QStringList path =
        realToolsEnvironment().value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg"), path).isEmpty()
        && !QStandardPaths::findExecutable(QStringLiteral("ffprobe"), path).isEmpty();
}

bool makeMedia(const QString &path, const QStringList &sources, const QStringList &outputOptions,
               bool concatenate, QString *log)
{
    QStringList arguments{QStringLiteral("-nostdin"), QStringLiteral("-hide_banner"),
                          QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y")};
    for (const QString &source : sources)
        arguments << QStringLiteral("-f") << QStringLiteral("lavfi") << QStringLiteral("-i") << source;
    if (concatenate && sources.size() > 1) {
        QString inputs;
        for (int i = 0; i < sources.size(); ++i)
            inputs += QStringLiteral("[%1]").arg(i);
        arguments << QStringLiteral("-filter_complex")
                  << inputs + QStringLiteral("concat=n=%1:v=1:a=0[v]").arg(sources.size())
                  << QStringLiteral("-map") << QStringLiteral("[v]");
    }
    arguments << outputOptions << path;
    ProgramSetup setup;
    setup.environment = realToolsEnvironment();
    const ProgramResult result = runProgram(QStringLiteral("ffmpeg"), arguments, setup);
    const bool ok = result.started && !result.timedOut && result.exitStatus == QProcess::NormalExit
        && result.exitCode == 0;
    if (log)
        *log = ok ? QString() : QStringLiteral("ffmpeg %1: %2").arg(arguments.join(QLatin1Char(' ')),
                                                                    QString::fromUtf8(result.err));
    return ok;
}

bool makeTone(const QString &path, double seconds, int sampleRate, int channels, QString *log)
{
    const QString source = QStringLiteral("sine=frequency=440:sample_rate=%1:duration=%2")
                               .arg(QString::number(sampleRate), QString::number(seconds));
    return makeMedia(path, {source}, {QStringLiteral("-ac"), QString::number(channels)}, false, log);
}

bool makeColourVideo(const QString &path, const QStringList &colours, double secondsEach, const QString &size,
                     QString *log)
{
    QStringList sources;
    for (const QString &colour : colours)
        sources << QStringLiteral("color=c=%1:s=%2:r=10:d=%3").arg(colour, size, QString::number(secondsEach));
    return makeMedia(path, sources, {QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")}, true, log);
}

#include "media.h"

#include "programrun.h"
#include "standin.h"

#include <QStandardPaths>

using namespace Qt::StringLiterals;

bool haveMediaTools()
{
    const QStringList path = realToolsEnvironment().value(u"PATH"_s).split(u':', Qt::SkipEmptyParts);
    return !QStandardPaths::findExecutable(u"ffmpeg"_s, path).isEmpty()
           && !QStandardPaths::findExecutable(u"ffprobe"_s, path).isEmpty();
}

bool makeMedia(const QString &path, const QStringList &sources, const QStringList &outputOptions, bool concatenate,
               QString *log)
{
    // -nostdin keeps ffmpeg from reading the test's input, -y overwrites an existing output, and
    // -loglevel error limits stderr to faults for the log.
    QStringList arguments{u"-nostdin"_s, u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-y"_s};
    for (const QString &source : sources)
        arguments << u"-f"_s << u"lavfi"_s << u"-i"_s << source;
    if (concatenate && sources.size() > 1) {
        QString inputs;
        for (int i = 0; i < sources.size(); ++i)
            inputs += u"[%1]"_s.arg(i);
        // With three sources this gives "[0][1][2]concat=n=3:v=1:a=0[v]", and only the
        // concatenated video stream [v] is mapped to the output.
        arguments << u"-filter_complex"_s << inputs + u"concat=n=%1:v=1:a=0[v]"_s.arg(sources.size()) << u"-map"_s
                  << u"[v]"_s;
    }
    arguments << outputOptions << path;
    ProgramSetup setup;
    setup.environment = realToolsEnvironment();
    const ProgramResult result = runProgram(u"ffmpeg"_s, arguments, setup);
    const bool ok = result.exitStatus == QProcess::NormalExit && result.exitCode == 0;
    if (log)
        *log = ok ? QString() : u"ffmpeg %1: %2"_s.arg(arguments.join(u' '), QString::fromUtf8(result.err));
    return ok;
}

bool makeTone(const QString &path, double seconds, int sampleRate, int channels, QString *log)
{
    const QString source =
        u"sine=frequency=440:sample_rate=%1:duration=%2"_s.arg(QString::number(sampleRate), QString::number(seconds));
    return makeMedia(path, {source}, {u"-ac"_s, QString::number(channels)}, false, log);
}

bool makeColourVideo(const QString &path, const QStringList &colours, double secondsEach, const QString &size,
                     QString *log)
{
    QStringList sources;
    for (const QString &colour : colours)
        sources << u"color=c=%1:s=%2:r=10:d=%3"_s.arg(colour, size.isEmpty() ? u"64x48"_s : size,
                                                      QString::number(secondsEach));
    return makeMedia(path, sources, {u"-pix_fmt"_s, u"yuv420p"_s}, true, log);
}

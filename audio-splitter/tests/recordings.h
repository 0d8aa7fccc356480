#ifndef QUORRIN_TESTS_RECORDINGS_H
#define QUORRIN_TESTS_RECORDINGS_H

// Recordings made by the real ffmpeg for the end-to-end tests, their
// decoding, and a run of the quorrin binary read back from its listing.

#include "duration.h"

#include "programrun.h"
#include "standin.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <cmath>

using namespace Qt::StringLiterals;

using Pauses = QList<QPair<qint64, qint64>>;

struct Part
{
    QString path;
    qint64 start = 0;
    qint64 end = 0;
};

inline QByteArray runFfmpeg(const QStringList &arguments, bool *ok)
{
    ProgramSetup setup;
    setup.environment = realToolsEnvironment();
    const ProgramResult result = runProgram(
        u"ffmpeg"_s, QStringList{u"-nostdin"_s, u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-y"_s} + arguments,
        setup);
    *ok = result.started && !result.timedOut && result.exitStatus == QProcess::NormalExit && result.exitCode == 0;
    if (!*ok)
        qWarning("%s", result.err.constData());
    return result.out;
}

// The decoded samples of a file at the given rate and channel count.
inline QByteArray decode(const QString &path, const QString &format, qint64 rate, int channels)
{
    bool ok = false;
    const QByteArray bytes = runFfmpeg(
        {u"-i"_s, path, u"-f"_s, format, u"-ac"_s, QString::number(channels), u"-ar"_s, QString::number(rate), u"-"_s},
        &ok);
    return ok ? bytes : QByteArray();
}

// A recording of a tone, silent over the given inclusive frame ranges. At
// 8000 frames per second no sample of the tone comes near zero. The
// boundaries lie half a frame away from any sample time, so no rounding
// moves them.
[[nodiscard]] inline bool makeRecording(const QString &path, qint64 frames, const Pauses &pauses, int channels,
                                        const QStringList &codec, qint64 rate = 8000)
{
    QString gate = u"1"_s;
    for (const auto &pause : pauses)
        gate += u"*(1-between(t,%1,%2))"_s.arg((double(pause.first) - 0.5) / double(rate), 0, 'f', 10)
                    .arg((double(pause.second) + 0.5) / double(rate), 0, 'f', 10);
    const QString tone = u"0.5*sin(2*PI*1000*t+PI/8)*%1"_s.arg(gate);
    const QString expression = channels == 2 ? tone + QLatin1Char('|') + tone : tone;
    bool ok = false;
    runFfmpeg(QStringList{u"-f"_s, u"lavfi"_s, u"-i"_s, u"aevalsrc='%1':s=%2"_s.arg(expression).arg(rate), u"-af"_s,
                          u"atrim=end_sample=%1"_s.arg(frames)}
                  + codec + QStringList{path},
              &ok);
    return ok;
}

struct Probe
{
    qint64 rate = 0;
    int channels = 0;
};

inline Probe probe(const QString &path)
{
    ProgramSetup setup;
    setup.environment = realToolsEnvironment();
    const ProgramResult run = runProgram(u"ffprobe"_s,
                                         {u"-v"_s, u"error"_s, u"-select_streams"_s, u"a:0"_s, u"-show_entries"_s,
                                          u"stream=sample_rate,channels"_s, u"-of"_s, u"csv=p=0"_s, path},
                                         setup);
    const QStringList fields = QString::fromUtf8(run.out).trimmed().split(QLatin1Char(','));
    Probe result;
    result.rate = fields.value(0).toLongLong();
    result.channels = fields.value(1).toInt();
    return result;
}

// Runs quorrin on input with options; the parts it lists, or none when it
// failed or said anything on standard error.
inline QList<Part> splitRecording(const QString &input, const QStringList &options, qint64 rate)
{
    ProgramSetup setup;
    setup.environment = realToolsEnvironment();
    setup.timeout = 120000;
    const ProgramResult result =
        runProgram(QString::fromUtf8(QUORRIN_BIN), QStringList{u"--input"_s, input} + options, setup);
    if (!result.started || result.timedOut)
        return {};
    const QString err = QString::fromUtf8(result.err);
    if (result.exitStatus != QProcess::NormalExit || result.exitCode != 0 || !err.isEmpty()) {
        qWarning("quorrin: %s", qPrintable(err));
        return {};
    }
    QList<Part> parts;
    const QStringList lines = QString::fromUtf8(result.out).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        const QStringList times = fields.value(1).split(u" - "_s);
        Part part;
        part.path = fields.at(0);
        part.start = std::llround(parseDuration(times.value(0)).value_or(-1.0) * double(rate));
        part.end = std::llround(parseDuration(times.value(1)).value_or(-1.0) * double(rate));
        parts.append(part);
    }
    return parts;
}

#endif

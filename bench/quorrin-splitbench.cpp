// Times the two stages of a quorrin run on a recording, the split search
// (decoding and scanning) and, when an output folder is given, the writing
// of the parts from a decoding run of its own, so that each can be compared
// with a bare ffmpeg decode of the same file; then, with an output folder,
// the search and the writing of WAV parts from one decoding run, as quorrin
// does them (into OUTDIR-one). The probe runs first and is not part of the
// times printed.
// QUIET is a --quiet-level value (an empty OUTDIR writes nothing).
// Usage: quorrin-splitbench FILE [MAX] [TOLERANCE] [OUTDIR] [QUIET]

#include "duration.h"
#include "probe.h"
#include "quietlevel.h"
#include "splitstages.h"
#include "splitwrite.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>
#include <QTextStream>

#include <cmath>
#include <cstdio>

namespace {

// The largest resident memory this process has used so far (Linux).
QString ownPeakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    const QList<QByteArray> lines = status.readAll().split('\n');
    for (const QByteArray &line : lines) {
        if (line.startsWith("VmHWM:"))
            return QString::fromLatin1(line.mid(6).trimmed().split(' ').value(0));
    }
    return QStringLiteral("?");
}

QString seconds(qint64 nanoseconds)
{
    return QString::number(double(nanoseconds) / 1e9, 'f', 3);
}

// The split search alone, timed.
bool timeSearch(const SplitSearchSetup &search, SplitResult *result, QTextStream &out, QString *error)
{
    QElapsedTimer timer;
    timer.start();
    if (!findSplitPoints(search, result, error))
        return false;
    out << "split search " << seconds(timer.nsecsElapsed()) << " s: " << result->segments.size() << " parts, "
        << result->totalFrames << " frames at " << search.audio.sampleRate << " Hz, " << search.audio.channels
        << " channels, peak " << ownPeakKilobytes() << " kB";
    if (result->quietLevelDecibels) {
        out << ", quiet level " << result->quietLevelDecibels->lowest;
        if (result->quietLevelDecibels->highest != result->quietLevelDecibels->lowest)
            out << " to " << result->quietLevelDecibels->highest;
        out << " dBFS";
    }
    out << "\n";
    out.flush();
    return true;
}

// The writing from a decoding run of its own into outputDir, then the search
// and the writing from one run into outputDir-one, timed.
bool timeWriting(const SplitSearchSetup &search, const QList<Segment> &segments, const QString &outputDir,
                 const QString &sampleFormat, QTextStream &out, QString *error)
{
    QList<Segment> written;
    QElapsedTimer timer;
    timer.start();
    if (!writeParts({search.inputPath, outputDir, search.audio}, segments, &written, error))
        return false;
    out << "writing " << seconds(timer.nsecsElapsed()) << " s: " << written.size() << " parts, peak "
        << ownPeakKilobytes() << " kB\n";
    out.flush();

    SplitWriteSetup setup;
    setup.inputPath = search.inputPath;
    setup.parts.outputDir = outputDir + QStringLiteral("-one");
    setup.parts.sampleRate = search.audio.sampleRate;
    setup.parts.channels = search.audio.channels;
    setup.counts = search.counts;
    setup.quiet = search.quiet;
    setup.sampleFormat = sampleFormat;
    if (!QDir().mkpath(setup.parts.outputDir)) {
        *error = QStringLiteral("cannot create ") + setup.parts.outputDir;
        return false;
    }
    SplitResult oneRun;
    SplitWriteFailure failure = SplitWriteFailure::None;
    timer.restart();
    if (!splitAndWriteParts(setup, &oneRun, &written, error, &failure))
        return false;
    out << "one run " << seconds(timer.nsecsElapsed()) << " s: " << written.size() << " parts, peak "
        << ownPeakKilobytes() << " kB\n";
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr, QIODevice::ReadWrite);
    if (args.size() < 2) {
        err << "Usage: quorrin-splitbench FILE [MAX] [TOLERANCE] [OUTDIR] [QUIET]\n";
        return 1;
    }
    const double max = parseDuration(args.value(2, QStringLiteral("5m"))).value_or(300.0);
    const double tolerance = parseDuration(args.value(3, QStringLiteral("1m"))).value_or(60.0);

    QuietLevel quiet;
    if (!args.value(5).isEmpty()) {
        const std::optional<QuietLevel> given = parseQuietLevel(args.at(5));
        if (!given) {
            err << "invalid quiet level " << args.at(5) << "\n";
            return 1;
        }
        quiet = *given;
    }

    AudioInfo info;
    QString sampleFormat;
    QString error;
    if (!probeAudio(args.at(1), &info, &error, &sampleFormat)) {
        err << error << "\n";
        return 1;
    }
    const SplitSearchSetup search{args.at(1), info, splitFrameCounts(max, tolerance, info.sampleRate), quiet};
    QTextStream out(stdout, QIODevice::ReadWrite);
    SplitResult result;
    if (!timeSearch(search, &result, out, &error)) {
        err << error << "\n";
        return 1;
    }
    const QString outputDir = args.value(4);
    if (outputDir.isEmpty())
        return 0;
    if (!QDir().mkpath(outputDir)) {
        err << "cannot create " << outputDir << "\n";
        return 1;
    }
    if (!timeWriting(search, result.segments, outputDir, sampleFormat, out, &error)) {
        err << error << "\n";
        return 1;
    }
    return 0;
}

// Runs only the split search (decoding and scanning) of a recording, so that
// its cost can be compared with a bare ffmpeg decode of the same file. The
// probe runs first and is not part of the time printed.
// Usage: quorrin-splitbench FILE [MAX] [TOLERANCE]

#include "duration.h"
#include "probe.h"
#include "splitsearch.h"

#include <QCoreApplication>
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

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QTextStream err(stderr, QIODevice::ReadWrite);
    if (args.size() < 2) {
        err << "Usage: quorrin-splitbench FILE [MAX] [TOLERANCE]\n";
        return 1;
    }
    const double max = parseDuration(args.value(2, QStringLiteral("5m"))).value_or(300.0);
    const double tolerance = parseDuration(args.value(3, QStringLiteral("1m"))).value_or(60.0);

    AudioInfo info;
    QString error;
    if (!probeAudio(args.at(1), &info, &error)) {
        err << error << "\n";
        return 1;
    }
    const double rate = double(info.sampleRate);
    SplitResult result;
    QElapsedTimer timer;
    timer.start();
    if (!findSplitPoints(args.at(1), info.sampleRate, info.channels, std::llround(rate * max),
                         std::llround((max - tolerance) * rate), std::llround((max + tolerance) * rate),
                         std::llround(rate * 0.5), &result, &error)) {
        err << error << "\n";
        return 1;
    }
    const qint64 elapsed = timer.nsecsElapsed();
    QTextStream out(stdout, QIODevice::ReadWrite);
    out << "split search " << QString::number(double(elapsed) / 1e9, 'f', 3) << " s: " << result.segments.size() << " parts, " << result.totalFrames << " frames at " << info.sampleRate
        << " Hz, " << info.channels << " channels, peak " << ownPeakKilobytes() << " kB\n";
    return 0;
}

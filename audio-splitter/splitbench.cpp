// Runs only the split search (decoding and scanning) of a recording, so that
// its cost can be compared with a bare ffmpeg decode of the same file.
// Usage: quorrin-splitbench FILE [MAX] [TOLERANCE]

#include "duration.h"
#include "probe.h"
#include "splitsearch.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QTextStream>

#include <cmath>
#include <cstdio>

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
    if (!findSplitPoints(args.at(1), info.sampleRate, info.channels, std::llround(rate * max),
                         std::llround((max - tolerance) * rate), std::llround((max + tolerance) * rate),
                         std::llround(rate * 0.5), &result, &error)) {
        err << error << "\n";
        return 1;
    }
    QTextStream out(stdout, QIODevice::ReadWrite);
    out << result.segments.size() << " parts, " << result.totalFrames << " frames at " << info.sampleRate
        << " Hz, " << info.channels << " channels\n";
    return 0;
}

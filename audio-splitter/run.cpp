#include "run.h"

#include "console.h"
#include "duration.h"
#include "interruption.h"
#include "probe.h"
#include "progressline.h"
#include "quietlevel.h"
#include "splitsearch.h"
#include "writer.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QTextStream>

#include <cmath>
#include <cstdio>

namespace {

int fail(ProgressLine *line, const QString &message)
{
    clearProgress(line);
    writeConsole(stderr, message);
    return 1;
}

} // namespace

int runQuorrin(int argc, char *argv[])
{
    guardStandardStreams();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorrin"));
    const int notUtf8 = invalidUtf8Argument(argc, argv);
    if (notUtf8 >= 0) {
        writeConsole(stderr, QObject::tr("Argument is not valid UTF-8: %1\n").arg(QString::fromUtf8(argv[notUtf8])));
        return 1;
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(QObject::tr("Split audio files into silence-aware segments"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption inputOption(QStringLiteral("input"), QObject::tr("Audio file to split"),
                                         QStringLiteral("file"));
    const QCommandLineOption outOption(QStringLiteral("out"), QObject::tr("Directory for output segments"),
                                       QStringLiteral("dir"));
    const QCommandLineOption maxOption(QStringLiteral("max"), QObject::tr("Maximum segment length"),
                                       QStringLiteral("duration"), QStringLiteral("5m"));
    const QCommandLineOption toleranceOption(QStringLiteral("tolerance"), QObject::tr("Tolerance window"),
                                             QStringLiteral("duration"), QStringLiteral("1m"));
    const QCommandLineOption quietLevelOption(
        QStringLiteral("quiet-level"),
        QObject::tr("Level below which audio is quiet: a fraction of full scale, decibels (-40dB) or auto"),
        QStringLiteral("level"), QStringLiteral("0.005"));
    const QCommandLineOption minPauseOption(QStringLiteral("min-pause"),
                                            QObject::tr("Shortest quiet stretch that counts as a pause"),
                                            QStringLiteral("duration"), QStringLiteral("500ms"));
    parser.addOption(inputOption);
    parser.addOption(outOption);
    parser.addOption(maxOption);
    parser.addOption(toleranceOption);
    parser.addOption(quietLevelOption);
    parser.addOption(minPauseOption);
    parser.process(app);

    ProgressLine progress = progressLineOn(stderr);
    installInterruptionCleanup();

    const QString inputPath = parser.value(inputOption);
    if (inputPath.isEmpty() || !parser.positionalArguments().isEmpty()) {
        writeConsole(stderr, QObject::tr("Usage: quorrin --input AUDIO.(wav|mp3) [--out DIR] [--max 5m] [--tolerance 1m]\n"));
        parser.showHelp(1);
    }

    const QFileInfo inputInfo(inputPath);
    if (!inputInfo.exists() || !inputInfo.isFile())
        return fail(&progress, QObject::tr("Input file does not exist: %1\n").arg(inputPath));

    const QString suffix = inputInfo.suffix().toLower();
    if (suffix != QLatin1String("mp3") && suffix != QLatin1String("wav"))
        return fail(&progress, QObject::tr("Unsupported audio format: %1\n").arg(inputInfo.suffix()));

    QString outputDir = parser.value(outOption);
    if (outputDir.isEmpty())
        outputDir = inputInfo.dir().filePath(inputInfo.completeBaseName() + QStringLiteral("_parts"));
    const QDir dir(outputDir);
    if (!dir.exists() && !dir.mkpath(QStringLiteral(".")))
        return fail(&progress, QObject::tr("Failed to create output directory: %1").arg(outputDir) + QLatin1Char('\n'));

    const std::optional<double> maxSeconds = parseDuration(parser.value(maxOption));
    const std::optional<double> toleranceSeconds = parseDuration(parser.value(toleranceOption));
    if (!maxSeconds || !toleranceSeconds || !(*maxSeconds > 0.0) || *toleranceSeconds < 0.0)
        return fail(&progress, QObject::tr("Invalid duration supplied for --max or --tolerance\n"));

    // Without --quiet-level every sample frame is tested on its own, as
    // always; a level given, even the default one, measures 10 ms windows.
    QuietLevel quiet;
    if (parser.isSet(quietLevelOption)) {
        const std::optional<QuietLevel> given = parseQuietLevel(parser.value(quietLevelOption));
        if (!given)
            return fail(&progress, QObject::tr("Invalid quiet level: %1\n").arg(parser.value(quietLevelOption)));
        quiet = *given;
    }
    const std::optional<double> minPauseSeconds = parseDuration(parser.value(minPauseOption));
    if (!minPauseSeconds || !(*minPauseSeconds > 0.0))
        return fail(&progress, QObject::tr("Invalid duration supplied for --min-pause\n"));

    AudioInfo info;
    info.sampleRate = 0;
    info.channels = 0;
    QString errorText;
    if (!probeAudio(inputPath, &info, &errorText))
        return fail(&progress, QObject::tr("Failed to read audio properties: %1\n").arg(errorText));
    if (info.sampleRate < 1 || info.channels < 1)
        return fail(&progress, QObject::tr("Invalid audio properties reported for %1\n").arg(inputPath));

    const double rate = double(info.sampleRate);
    const SplitFrameCounts counts = splitFrameCounts(*maxSeconds, *toleranceSeconds, info.sampleRate, *minPauseSeconds);
    if (counts.minFrames < 1 || counts.maxFrames < 1 || counts.minFrames > counts.maxFrames)
        return fail(&progress, QObject::tr("Invalid duration window; ensure tolerance is less than max\n"));

    SplitResult split;
    const ScanProgress onScan = [&](qint64 framesScanned) {
        showProgress(&progress,
                     QObject::tr("Scanned %1 of audio").arg(formatDuration(double(framesScanned / info.sampleRate))),
                     false);
    };
    if (!findSplitPoints(inputPath, info.sampleRate, info.channels, counts, &split, &errorText,
                         progress.enabled ? onScan : ScanProgress(), quiet))
        return fail(&progress, QObject::tr("Split failed: %1\n").arg(errorText));
    if (progress.enabled && split.quietLevelDecibels) {
        clearProgress(&progress);
        const DecibelRange levels = *split.quietLevelDecibels;
        if (levels.lowest == levels.highest)
            writeConsole(stderr, QObject::tr("Quiet level: %1 dBFS\n").arg(levels.lowest));
        else
            writeConsole(stderr, QObject::tr("Quiet level: %1 to %2 dBFS\n")
                                     .arg(QString::number(levels.lowest), QString::number(levels.highest)));
    }

    QList<Segment> writtenParts;
    writtenParts.reserve(split.segments.size());
    const PartProgress onPart = [&](int index, int count) {
        showProgress(&progress, QObject::tr("Writing part %1 of %2").arg(QString::number(index + 1), QString::number(count)), true);
    };
    if (!writeParts(inputPath, outputDir, info.sampleRate, info.channels, split.segments, &writtenParts, &errorText,
                    progress.enabled ? onPart : PartProgress()))
        return fail(&progress, QObject::tr("Failed to write segment: %1\n").arg(errorText));
    clearProgress(&progress);

    QString listing;
    for (const Segment &part : writtenParts) {
        // Read by scripts: never translated.
        listing += QStringLiteral("%1\t%2 - %3\n")
                       .arg(part.path, formatDuration(double(part.start) / rate),
                            formatDuration(double(part.end) / rate));
    }
    if (!writeResult(stdout, listing, &errorText))
        return fail(&progress, QObject::tr("Failed to write the listing: %1\n").arg(errorText));
    return 0;
}

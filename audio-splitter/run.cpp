#include "run.h"

#include "console.h"
#include "duration.h"
#include "interruption.h"
#include "listingjson.h"
#include "outputfolder.h"
#include "partfile.h"
#include "partformat.h"
#include "probe.h"
#include "progressline.h"
#include "quietlevel.h"
#include "splitwrite.h"
#include "writer.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QObject>
#include <QThread>

#include <cstdio>
#include <optional>

namespace {

// The options, in the order of the help text.
struct OptionList
{
    QCommandLineOption input;
    QCommandLineOption out;
    QCommandLineOption max;
    QCommandLineOption tolerance;
    QCommandLineOption quietLevel;
    QCommandLineOption minPause;
    QCommandLineOption format;
    QCommandLineOption bitrate;
    QCommandLineOption maxSize;
    QCommandLineOption json;
};

OptionList declareOptions()
{
    return {
        {QStringLiteral("input"), QObject::tr("Audio file to split"), QStringLiteral("file")},
        {QStringLiteral("out"), QObject::tr("Directory for output segments"), QStringLiteral("dir")},
        {QStringLiteral("max"), QObject::tr("Maximum segment length"), QStringLiteral("duration"), QStringLiteral("5m")},
        {QStringLiteral("tolerance"), QObject::tr("Tolerance window"), QStringLiteral("duration"), QStringLiteral("1m")},
        {QStringLiteral("quiet-level"),
         QObject::tr("Level below which audio is quiet: a fraction of full scale, decibels (-40dB) or auto"),
         QStringLiteral("level"), QStringLiteral("0.005")},
        {QStringLiteral("min-pause"), QObject::tr("Shortest quiet stretch that counts as a pause"),
         QStringLiteral("duration"), QStringLiteral("500ms")},
        {QStringLiteral("format"), QObject::tr("Format of the parts: wav, flac, mp3 or opus"), QStringLiteral("format"),
         QStringLiteral("wav")},
        {QStringLiteral("bitrate"),
         QObject::tr("Bitrate of mp3 and opus parts, such as 64k (default: 64k per channel for mp3, 32k for opus)"),
         QStringLiteral("bitrate")},
        {QStringLiteral("max-size"), QObject::tr("Largest file size of a part, such as 25M (1000-based) or 24MiB"),
         QStringLiteral("size")},
        {QStringLiteral("json"), QObject::tr("Print the parts as one JSON document instead of the listing")},
    };
}

// The values of a run, checked.
struct RunValues
{
    QString inputPath;
    QString outputDir;
    double maxSeconds = 0.0;
    double toleranceSeconds = 0.0;
    double minPauseSeconds = 0.0;
    QuietLevel quiet;
    PartEncoding encoding;
    std::optional<qint64> maxBytes;
    bool json = false;
};

int fail(ProgressLine *line, const QString &message)
{
    clearProgress(line);
    writeConsole(stderr, message);
    return 1;
}

// The input and the output folder, in this order: the input must be a
// file of a known kind; the folder is made if missing, then taken for this
// run alone, and what a killed run left in it is removed.
bool settleInputAndFolder(const QCommandLineParser &parser, const OptionList &options, RunValues *values,
                          QString *message)
{
    const QFileInfo inputInfo(values->inputPath);
    if (!inputInfo.exists() || !inputInfo.isFile()) {
        *message = QObject::tr("Input file does not exist: %1\n").arg(values->inputPath);
        return false;
    }
    const QString suffix = inputInfo.suffix().toLower();
    if (suffix != QLatin1String("mp3") && suffix != QLatin1String("wav")) {
        *message = QObject::tr("Unsupported audio format: %1\n").arg(inputInfo.suffix());
        return false;
    }
    values->outputDir = parser.value(options.out);
    if (values->outputDir.isEmpty())
        values->outputDir = inputInfo.dir().filePath(inputInfo.completeBaseName() + QStringLiteral("_parts"));
    const QDir dir(values->outputDir);
    if (!dir.exists() && !dir.mkpath(QStringLiteral("."))) {
        *message = QObject::tr("Failed to create output directory: %1").arg(values->outputDir) + QLatin1Char('\n');
        return false;
    }
    QString reason;
    switch (lockOutputFolder(values->outputDir, &reason)) {
    case FolderLock::InUse:
        *message = QObject::tr("Output directory is in use by another quorrin run: %1\n").arg(values->outputDir);
        return false;
    case FolderLock::Failed:
        *message = QObject::tr("Failed to lock output directory: %1: %2\n").arg(values->outputDir, reason);
        return false;
    case FolderLock::Taken:
        break;
    }
    removeLeftoverFiles(values->outputDir);
    return true;
}

// The durations and the quiet level, as before the formats came.
bool readSplitValues(const QCommandLineParser &parser, const OptionList &options, RunValues *values,
                     QString *message)
{
    const std::optional<double> maxSeconds = parseDuration(parser.value(options.max));
    const std::optional<double> toleranceSeconds = parseDuration(parser.value(options.tolerance));
    if (!maxSeconds || !toleranceSeconds || !(*maxSeconds > 0.0) || *toleranceSeconds < 0.0) {
        *message = QObject::tr("Invalid duration supplied for --max or --tolerance\n");
        return false;
    }
    values->maxSeconds = *maxSeconds;
    values->toleranceSeconds = *toleranceSeconds;
    // Without --quiet-level every sample frame is tested on its own, as
    // always; a level given, even the default one, measures 10 ms windows.
    if (parser.isSet(options.quietLevel)) {
        const std::optional<QuietLevel> given = parseQuietLevel(parser.value(options.quietLevel));
        if (!given) {
            *message = QObject::tr("Invalid quiet level: %1\n").arg(parser.value(options.quietLevel));
            return false;
        }
        values->quiet = *given;
    }
    const std::optional<double> minPauseSeconds = parseDuration(parser.value(options.minPause));
    if (!minPauseSeconds || !(*minPauseSeconds > 0.0)) {
        *message = QObject::tr("Invalid duration supplied for --min-pause\n");
        return false;
    }
    values->minPauseSeconds = *minPauseSeconds;
    return true;
}

// The format of the parts, its bitrate and the size cap.
bool readPartValues(const QCommandLineParser &parser, const OptionList &options, RunValues *values,
                    QString *message)
{
    const std::optional<PartFormat> format = parsePartFormat(parser.value(options.format));
    if (!format) {
        *message = QObject::tr("Invalid format: %1 (choose wav, flac, mp3 or opus)\n").arg(parser.value(options.format));
        return false;
    }
    values->encoding.format = *format;
    if (parser.isSet(options.bitrate)) {
        if (!takesBitrate(*format)) {
            *message = QObject::tr("--bitrate is for --format mp3 or opus only\n");
            return false;
        }
        const std::optional<qint64> bitrate = parseBitrate(parser.value(options.bitrate));
        if (!bitrate || *bitrate < lowestBitrate(*format) || *bitrate > highestBitrate(*format)) {
            *message = QObject::tr("Invalid bitrate: %1 (%2 takes %3k to %4k)\n")
                           .arg(parser.value(options.bitrate), partExtension(*format),
                                QString::number(lowestBitrate(*format) / 1000),
                                QString::number(highestBitrate(*format) / 1000));
            return false;
        }
        values->encoding.bitrate = *bitrate;
    }
    if (parser.isSet(options.maxSize)) {
        values->maxBytes = parseByteSize(parser.value(options.maxSize));
        if (!values->maxBytes) {
            *message = QObject::tr("Invalid size supplied for --max-size: %1\n").arg(parser.value(options.maxSize));
            return false;
        }
    }
    return true;
}

// The frame counts of the window, within the size cap.
bool frameCounts(const RunValues &values, const AudioInfo &info, const QString &maxSizeText,
                 SplitFrameCounts *counts, QString *message)
{
    *counts = splitFrameCounts(values.maxSeconds, values.toleranceSeconds, info.sampleRate, values.minPauseSeconds);
    if (counts->minFrames < 1 || counts->maxFrames < 1 || counts->minFrames > counts->maxFrames) {
        *message = QObject::tr("Invalid duration window; ensure tolerance is less than max\n");
        return false;
    }
    if (!values.maxBytes)
        return true;
    const qint64 largest =
        framesWithinSize(values.encoding, info.sampleRate, info.channels, *values.maxBytes, counts->maxFrames);
    if (largest < 1) {
        *message = QObject::tr("--max-size %1 is too small for a single sample frame of a %2 part\n")
                       .arg(maxSizeText, partExtension(values.encoding.format));
        return false;
    }
    *counts = countsWithinSize(*counts, largest);
    return true;
}

// The parts as scripts read them: path, tab, start and end. Never translated.
QString listing(const QList<Segment> &parts, qint64 sampleRate)
{
    const double rate = double(sampleRate);
    QString text;
    for (const Segment &part : parts) {
        text += QStringLiteral("%1\t%2 - %3\n")
                    .arg(part.path, formatDuration(double(part.start) / rate), formatDuration(double(part.end) / rate));
    }
    return text;
}

// Encodings at once beside the decoding: one per core, at most four; WAV
// parts need none.
int encoderLimit()
{
    return qBound(1, QThread::idealThreadCount(), 4);
}

int splitAndWrite(const RunValues &values, const AudioInfo &info, const SplitFrameCounts &counts,
                  ProgressLine *progress)
{
    SplitWriteSetup setup;
    setup.inputPath = values.inputPath;
    setup.parts.outputDir = values.outputDir;
    setup.parts.sampleRate = info.sampleRate;
    setup.parts.channels = info.channels;
    setup.parts.encoding = values.encoding;
    setup.counts = counts;
    setup.quiet = values.quiet;
    setup.encoderLimit = encoderLimit();

    const ScanProgress onScan = [&](qint64 framesScanned) {
        showProgress(progress,
                     QObject::tr("Scanned %1 of audio").arg(formatDuration(double(framesScanned / info.sampleRate))),
                     false);
    };
    SplitResult split;
    QList<Segment> written;
    QString errorText;
    SplitWriteFailure failure = SplitWriteFailure::None;
    if (!splitAndWriteParts(setup, &split, &written, &errorText, &failure,
                            progress->enabled ? onScan : ScanProgress())) {
        if (failure == SplitWriteFailure::Split)
            return fail(progress, QObject::tr("Split failed: %1\n").arg(errorText));
        return fail(progress, QObject::tr("Failed to write segment: %1\n").arg(errorText));
    }
    // The renames of the parts last once the folder is synced.
    syncFolder(values.outputDir);
    if (progress->enabled && split.quietLevelDecibels) {
        clearProgress(progress);
        const DecibelRange levels = *split.quietLevelDecibels;
        if (levels.lowest == levels.highest)
            writeConsole(stderr, QObject::tr("Quiet level: %1 dBFS\n").arg(levels.lowest));
        else
            writeConsole(stderr, QObject::tr("Quiet level: %1 to %2 dBFS\n")
                                     .arg(QString::number(levels.lowest), QString::number(levels.highest)));
    }
    clearProgress(progress);
    QString result;
    if (values.json) {
        ListingRun run;
        run.inputPath = values.inputPath;
        run.outputDir = values.outputDir;
        run.maxSeconds = values.maxSeconds;
        run.toleranceSeconds = values.toleranceSeconds;
        run.minPauseSeconds = values.minPauseSeconds;
        run.quiet = values.quiet;
        if (values.quiet.measure == QuietMeasure::Automatic)
            run.autoLevels = split.quietLevelDecibels;
        run.format = values.encoding.format;
        run.bitrate = encodedShape(values.encoding, info.sampleRate, info.channels).bitrate;
        run.maxBytes = values.maxBytes;
        run.sampleRate = info.sampleRate;
        run.channels = info.channels;
        run.parts = written;
        result = QString::fromUtf8(listingJson(run));
    } else {
        result = listing(written, info.sampleRate);
    }
    if (!writeResult(stdout, result, &errorText))
        return fail(progress, QObject::tr("Failed to write the listing: %1\n").arg(errorText));
    return 0;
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
    const OptionList options = declareOptions();
    for (const QCommandLineOption &option : {options.input, options.out, options.max, options.tolerance,
                                             options.quietLevel, options.minPause, options.format, options.bitrate,
                                             options.maxSize, options.json})
        parser.addOption(option);
    parser.process(app);

    ProgressLine progress = progressLineOn(stderr);
    installInterruptionCleanup();

    RunValues values;
    values.inputPath = parser.value(options.input);
    values.json = parser.isSet(options.json);
    if (values.inputPath.isEmpty() || !parser.positionalArguments().isEmpty()) {
        writeConsole(stderr, QObject::tr("Usage: quorrin --input AUDIO.(wav|mp3) [--out DIR] [--max 5m] [--tolerance 1m]\n"));
        parser.showHelp(1);
    }
    QString message;
    if (!settleInputAndFolder(parser, options, &values, &message) || !readSplitValues(parser, options, &values, &message)
        || !readPartValues(parser, options, &values, &message))
        return fail(&progress, message);

    AudioInfo info;
    info.sampleRate = 0;
    info.channels = 0;
    QString errorText;
    if (!probeAudio(values.inputPath, &info, &errorText))
        return fail(&progress, QObject::tr("Failed to read audio properties: %1\n").arg(errorText));
    if (info.sampleRate < 1 || info.channels < 1)
        return fail(&progress, QObject::tr("Invalid audio properties reported for %1\n").arg(values.inputPath));

    SplitFrameCounts counts;
    if (!frameCounts(values, info, parser.value(options.maxSize), &counts, &message))
        return fail(&progress, message);
    // Nothing is written when a part would replace the recording.
    const QString inputPart = partThatIsTheInput(values.inputPath, values.outputDir, values.encoding.format);
    if (!inputPart.isEmpty())
        return fail(&progress, QObject::tr("Failed to write segment: %1\n")
                                   .arg(QObject::tr("%1 is the input file; choose another output directory").arg(inputPart)));
    return splitAndWrite(values, info, counts, &progress);
}

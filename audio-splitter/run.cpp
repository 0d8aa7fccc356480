#include "run.h"

#include "console.h"
#include "duration.h"
#include "interruption.h"
#include "listingjson.h"
#include "messages.h"
#include "options.h"
#include "outputfolder.h"
#include "partfile.h"
#include "partformat.h"
#include "probe.h"
#include "progressline.h"
#include "quietlevel.h"
#include "splitwrite.h"
#include "writer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QObject>
#include <QThread>

#include <cstdio>
#include <optional>

namespace {

int fail(ProgressLine *line, const QString &message)
{
    clearProgress(line);
    writeConsole(stderr, message);
    return 1;
}

// The output folder, once every option has been read: made if missing, then
// taken for this run alone, and what a killed run left in it is removed.
bool settleFolder(const QString &outputDir, QString *message)
{
    const QDir dir(outputDir);
    if (!dir.exists() && !dir.mkpath(QStringLiteral("."))) {
        *message = Quorrin::tr(QuorrinText::folderFailed).arg(outputDir);
        return false;
    }
    QString reason;
    switch (lockOutputFolder(outputDir, &reason)) {
    case FolderLock::InUse:
        *message = Quorrin::tr(QuorrinText::folderInUse).arg(outputDir);
        return false;
    case FolderLock::Failed:
        *message = Quorrin::tr(QuorrinText::lockFailed).arg(outputDir, reason);
        return false;
    case FolderLock::Taken:
        break;
    }
    removeLeftoverFiles(outputDir);
    return true;
}

// "a wav part", "an mp3 part": the article goes with the word as it is said.
QString aPartOf(PartFormat format)
{
    switch (format) {
    case PartFormat::Flac:
        return Quorrin::tr(QuorrinText::aFlacPart);
    case PartFormat::Mp3:
        return Quorrin::tr(QuorrinText::anMp3Part);
    case PartFormat::Opus:
        return Quorrin::tr(QuorrinText::anOpusPart);
    case PartFormat::Wav:
        break;
    }
    return Quorrin::tr(QuorrinText::aWavPart);
}

// The frame counts of the window, within the size cap.
bool frameCounts(const QuorrinOptions &values, const AudioInfo &info, SplitFrameCounts *counts, QString *message)
{
    *counts = splitFrameCounts(values.maxSeconds, values.toleranceSeconds, info.sampleRate, values.minPauseSeconds);
    if (counts->minFrames < 1 || counts->maxFrames < 1 || counts->minFrames > counts->maxFrames) {
        *message = Quorrin::tr(QuorrinText::durationWindow);
        return false;
    }
    if (!values.maxBytes)
        return true;
    const qint64 largest =
        framesWithinSize(values.encoding, info.sampleRate, info.channels, *values.maxBytes, counts->maxFrames);
    if (largest < 1) {
        *message = Quorrin::tr(QuorrinText::maxSizeTooSmall).arg(values.maxSizeText, aPartOf(values.encoding.format));
        return false;
    }
    PartSettings parts;
    parts.encoding = values.encoding;
    parts.channels = info.channels;
    parts.maxBytes = *values.maxBytes;
    if (!usesFlacWindow(parts))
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

// The measure chosen for a run without a given level, and the levels auto
// used, on a terminal only, each on a line of its own.
void showQuietLevels(ProgressLine *progress, const SplitResult &split, qint64 sampleRate)
{
    if (!progress->enabled || (!split.fitted && !split.quietLevelDecibels))
        return;
    clearProgress(progress);
    if (split.fitted) {
        const auto seconds = [&](qint64 frames) { return formatDuration(double(frames) / double(sampleRate)); };
        const FittedChoice &choice = *split.fitted;
        const QString measure = choice.perSample ? Quorrin::tr(QuorrinText::measureEachFrame).arg(defaultQuietLevel)
                                                 : Quorrin::tr(QuorrinText::measureAuto);
        writeConsole(stderr, Quorrin::tr(QuorrinText::quietMeasure)
                                     .arg(measure, seconds(choice.silentFrames), seconds(choice.quietFrames),
                                          seconds(choice.decidedAt))
                                 + QLatin1Char('\n'));
    }
    const std::optional<DecibelRange> &levels = split.quietLevelDecibels;
    if (!levels)
        return;
    if (levels->lowest == levels->highest)
        writeConsole(stderr, Quorrin::tr(QuorrinText::quietLevel).arg(levels->lowest) + QLatin1Char('\n'));
    else
        writeConsole(
            stderr,
            Quorrin::tr(QuorrinText::quietLevels).arg(QString::number(levels->lowest), QString::number(levels->highest))
                + QLatin1Char('\n'));
}

// The JSON document of a run that wrote parts.
QString jsonListing(const QuorrinOptions &values, const AudioInfo &info, const SplitResult &split,
                    const QList<Segment> &written)
{
    ListingRun run;
    run.inputPath = values.inputPath;
    run.outputDir = values.outputDir;
    run.maxSeconds = values.maxSeconds;
    run.toleranceSeconds = values.toleranceSeconds;
    run.minPauseSeconds = values.minPauseSeconds;
    run.quiet = values.quiet;
    if (split.fitted) {
        run.quiet = split.fitted->perSample ? QuietLevel() : QuietLevel{QuietMeasure::Automatic, 0.0};
        run.fitted = split.fitted;
    }
    if (run.quiet.measure == QuietMeasure::Automatic)
        run.autoLevels = split.quietLevelDecibels;
    run.format = values.encoding.format;
    run.bitrate = encodedShape(values.encoding, info.sampleRate, info.channels).bitrate;
    run.maxBytes = values.maxBytes;
    run.sampleRate = info.sampleRate;
    run.channels = info.channels;
    run.parts = written;
    return QString::fromUtf8(listingJson(run));
}

bool splitAndWrite(const QuorrinOptions &values, const AudioInfo &info, const QString &sampleFormat,
                   const SplitFrameCounts &counts, ProgressLine *progress, QString *message)
{
    SplitWriteSetup setup;
    setup.inputPath = values.inputPath;
    setup.parts.outputDir = values.outputDir;
    setup.parts.sampleRate = info.sampleRate;
    setup.parts.channels = info.channels;
    setup.parts.encoding = values.encoding;
    setup.parts.maxBytes = values.maxBytes.value_or(0);
    setup.counts = counts;
    setup.quiet = values.quiet;
    setup.encoderLimit = encoderLimit();
    setup.sampleFormat = sampleFormat;

    const ScanProgress onScan = [&](qint64 framesScanned) {
        showProgress(progress,
                     Quorrin::tr(QuorrinText::progress).arg(formatDuration(double(framesScanned / info.sampleRate))),
                     false);
    };
    SplitResult split;
    QList<Segment> written;
    QString errorText;
    SplitWriteFailure failure = SplitWriteFailure::None;
    if (!splitAndWriteParts(setup, &split, &written, &errorText, &failure,
                            progress->enabled ? onScan : ScanProgress())) {
        if (failure == SplitWriteFailure::Split)
            *message = Quorrin::tr(QuorrinText::splitFailed).arg(errorText);
        else
            *message = Quorrin::tr(QuorrinText::writeFailed).arg(errorText);
        return false;
    }
    // The renames of the parts last once the folder is synced. Each part is
    // already whole on disk under its name; where the file system cannot
    // sync a folder, the renames reach the disk with the system's own
    // write-back, which is no reason to fail a run whose parts are there.
    (void)syncFolder(values.outputDir);
    showQuietLevels(progress, split, info.sampleRate);
    clearProgress(progress);
    const QString result = values.json ? jsonListing(values, info, split, written) : listing(written, info.sampleRate);
    if (!writeResult(stdout, result, &errorText)) {
        *message = Quorrin::tr(QuorrinText::listingFailed).arg(errorText);
        return false;
    }
    return true;
}

} // namespace

bool runSplit(const QuorrinOptions &values, ProgressLine *progress, QString *message)
{
    // The checks that need the recording's rate and channels come before the
    // output folder is made, so that a refused command line leaves nothing
    // on disk.
    AudioInfo info;
    QString sampleFormat;
    QString errorText;
    if (!probeAudio(values.inputPath, &info, &errorText, &sampleFormat)) {
        *message = Quorrin::tr(QuorrinText::probeFailed).arg(errorText);
        return false;
    }
    // Every stage after this one relies on a rate and at least one channel.
    if (info.sampleRate < 1 || info.channels < 1) {
        *message = Quorrin::tr(QuorrinText::invalidProperties).arg(values.inputPath);
        return false;
    }
    SplitFrameCounts counts;
    if (!frameCounts(values, info, &counts, message))
        return false;
    // Nothing is written when a part would replace the recording.
    const QString inputPart = partThatIsTheInput(values.inputPath, values.outputDir, values.encoding.format);
    if (!inputPart.isEmpty()) {
        *message = Quorrin::tr(QuorrinText::writeFailed).arg(Quorrin::tr(QuorrinText::partIsInput).arg(inputPart));
        return false;
    }
    return settleFolder(values.outputDir, message)
           && splitAndWrite(values, info, sampleFormat, counts, progress, message);
}

int runQuorrin(int argc, char *argv[])
{
    guardStandardStreams();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorrin"));
    const int notUtf8 = invalidUtf8Argument(argc, argv);
    if (notUtf8 >= 0) {
        writeConsole(stderr,
                     Quorrin::tr(QuorrinText::notUtf8).arg(QString::fromUtf8(argv[notUtf8])) + QLatin1Char('\n'));
        return 1;
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(Quorrin::tr(QuorrinText::description));
    parser.addHelpOption();
    parser.addVersionOption();
    const OptionList options = declareOptions();
    addOptions(&parser, options);
    parser.process(app);

    ProgressLine progress = progressLineOn(stderr);
    installInterruptionCleanup();

    if (parser.value(options.input).isEmpty() || !parser.positionalArguments().isEmpty()) {
        writeConsole(stderr, Quorrin::tr(QuorrinText::usage) + QLatin1Char('\n'));
        parser.showHelp(1);
    }
    QuorrinOptions values;
    QString message;
    if (!readOptions(parser, options, &values, &message) || !runSplit(values, &progress, &message))
        return fail(&progress, message + QLatin1Char('\n'));
    return 0;
}

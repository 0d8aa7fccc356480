#include "options.h"

#include "duration.h"
#include "messages.h"

#include <QDir>
#include <QFileInfo>
#include <QObject>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

// The input must be a file of a known kind; without --out the parts go
// beside it.
bool readInput(const QCommandLineParser &parser, const OptionList &options, QuorrinOptions *values, QString *message)
{
    values->inputPath = parser.value(options.input);
    // A name the system cannot look up (too long, a loop of links) is not a
    // missing file: the system's reason says what is wrong with it.
    struct stat status;
    const int lookedUp = ::stat(QFile::encodeName(values->inputPath).constData(), &status) == 0 ? 0 : errno;
    if (lookedUp != 0 && lookedUp != ENOENT && lookedUp != ENOTDIR) {
        *message = Quorrin::tr("Failed to read input file: %1: %2")
                       .arg(values->inputPath, QString::fromLocal8Bit(std::strerror(lookedUp)));
        return false;
    }
    const QFileInfo inputInfo(values->inputPath);
    if (!inputInfo.exists() || !inputInfo.isFile()) {
        *message = Quorrin::tr("Input file does not exist: %1").arg(values->inputPath);
        return false;
    }
    const QString suffix = inputInfo.suffix().toLower();
    if (suffix != QLatin1String("mp3") && suffix != QLatin1String("wav")) {
        *message = Quorrin::tr("Unsupported audio format: %1").arg(inputInfo.suffix());
        return false;
    }
    values->outputDir = parser.value(options.out);
    if (values->outputDir.isEmpty())
        values->outputDir = inputInfo.dir().filePath(inputInfo.completeBaseName() + QStringLiteral("_parts"));
    return true;
}

// The durations and the quiet level.
bool readSplitValues(const QCommandLineParser &parser, const OptionList &options, QuorrinOptions *values,
                     QString *message)
{
    const std::optional<double> maxSeconds = parseDuration(parser.value(options.max));
    const std::optional<double> toleranceSeconds = parseDuration(parser.value(options.tolerance));
    if (!maxSeconds || !toleranceSeconds || !(*maxSeconds > 0.0) || *toleranceSeconds < 0.0) {
        *message = Quorrin::tr("Invalid duration supplied for --max or --tolerance");
        return false;
    }
    values->maxSeconds = *maxSeconds;
    values->toleranceSeconds = *toleranceSeconds;
    // Without --quiet-level the measure is chosen to fit the recording; a
    // level given measures 10 ms windows, except 0.005, which tests every
    // sample frame on its own as the program did before it chose.
    values->quiet = fittedQuietLevel;
    if (parser.isSet(options.quietLevel)) {
        const std::optional<QuietLevel> given = parseQuietLevel(parser.value(options.quietLevel));
        if (!given) {
            *message = Quorrin::tr("Invalid quiet level: %1").arg(parser.value(options.quietLevel));
            return false;
        }
        values->quiet = *given;
    }
    const std::optional<double> minPauseSeconds = parseDuration(parser.value(options.minPause));
    if (!minPauseSeconds || !(*minPauseSeconds > 0.0)) {
        *message = Quorrin::tr("Invalid duration supplied for --min-pause");
        return false;
    }
    values->minPauseSeconds = *minPauseSeconds;
    return true;
}

// The format of the parts, its bitrate and the size cap.
bool readPartValues(const QCommandLineParser &parser, const OptionList &options, QuorrinOptions *values,
                    QString *message)
{
    const std::optional<PartFormat> format = parsePartFormat(parser.value(options.format));
    if (!format) {
        *message = Quorrin::tr("Invalid format: %1 (choose wav, flac, mp3 or opus)").arg(parser.value(options.format));
        return false;
    }
    values->encoding.format = *format;
    if (parser.isSet(options.bitrate)) {
        if (!takesBitrate(*format)) {
            *message = Quorrin::tr("--bitrate is for --format mp3 or opus only");
            return false;
        }
        const std::optional<qint64> bitrate = parseBitrate(parser.value(options.bitrate));
        if (!bitrate || *bitrate < lowestBitrate(*format) || *bitrate > highestBitrate(*format)) {
            *message = Quorrin::tr("Invalid bitrate: %1 (%2 takes %3k to %4k)")
                           .arg(parser.value(options.bitrate), partExtension(*format),
                                QString::number(lowestBitrate(*format) / 1000),
                                QString::number(highestBitrate(*format) / 1000));
            return false;
        }
        values->encoding.bitrate = *bitrate;
    }
    if (parser.isSet(options.maxSize)) {
        values->maxSizeText = parser.value(options.maxSize);
        values->maxBytes = parseByteSize(values->maxSizeText);
        if (!values->maxBytes) {
            *message = Quorrin::tr("Invalid size supplied for --max-size: %1").arg(values->maxSizeText);
            return false;
        }
    }
    return true;
}

} // namespace

OptionList declareOptions()
{
    return {
        {QStringLiteral("input"), Quorrin::tr("Audio file to split"), QStringLiteral("file")},
        {QStringLiteral("out"), Quorrin::tr("Directory for output segments"), QStringLiteral("dir")},
        {QStringLiteral("max"), Quorrin::tr("Maximum segment length"), QStringLiteral("duration"),
         QStringLiteral("5m")},
        {QStringLiteral("tolerance"), Quorrin::tr("Tolerance window"), QStringLiteral("duration"),
         QStringLiteral("1m")},
        // Without the option the measure is chosen for the recording; a level
        // given is measured on windows, except the per-frame level, so the
        // help names the default as what it is rather than as a value to type.
        {QStringLiteral("quiet-level"),
         Quorrin::tr("Level below which audio is quiet, measured on 10 ms windows: a fraction of full scale, "
                     "decibels (-40dB) or auto; %1 tests each sample frame (default: %1 where the pauses are "
                     "digital silence, auto where the room has a noise floor)")
             .arg(defaultQuietLevel),
         QStringLiteral("level")},
        {QStringLiteral("min-pause"), Quorrin::tr("Shortest quiet stretch that counts as a pause"),
         QStringLiteral("duration"), QStringLiteral("500ms")},
        {QStringLiteral("format"), Quorrin::tr("Format of the parts: wav, flac, mp3 or opus"), QStringLiteral("format"),
         QStringLiteral("wav")},
        {QStringLiteral("bitrate"),
         Quorrin::tr("Bitrate of mp3 and opus parts, such as 64k (default: 64k per channel for mp3, 32k for opus)"),
         QStringLiteral("bitrate")},
        {QStringLiteral("max-size"), Quorrin::tr("Largest file size of a part, such as 25M (1000-based) or 24MiB"),
         QStringLiteral("size")},
        {QStringLiteral("json"), Quorrin::tr("Print the parts as one JSON document instead of the listing")},
    };
}

void addOptions(QCommandLineParser *parser, const OptionList &options)
{
    for (const QCommandLineOption &option :
         {options.input, options.out, options.max, options.tolerance, options.quietLevel, options.minPause,
          options.format, options.bitrate, options.maxSize, options.json})
        parser->addOption(option);
}

bool readOptions(const QCommandLineParser &parser, const OptionList &options, QuorrinOptions *values, QString *message)
{
    QuorrinOptions read;
    read.json = parser.isSet(options.json);
    if (!readInput(parser, options, &read, message) || !readSplitValues(parser, options, &read, message)
        || !readPartValues(parser, options, &read, message))
        return false;
    *values = read;
    return true;
}

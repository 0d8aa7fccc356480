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
        *message = Quorrin::tr(QuorrinText::inputUnreadable)
                       .arg(values->inputPath, QString::fromLocal8Bit(std::strerror(lookedUp)));
        return false;
    }
    const QFileInfo inputInfo(values->inputPath);
    if (!inputInfo.exists() || !inputInfo.isFile()) {
        *message = Quorrin::tr(QuorrinText::inputMissing).arg(values->inputPath);
        return false;
    }
    const QString suffix = inputInfo.suffix().toLower();
    if (suffix != QLatin1String("mp3") && suffix != QLatin1String("wav")) {
        *message = Quorrin::tr(QuorrinText::unsupportedFormat).arg(inputInfo.suffix());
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
        *message = Quorrin::tr(QuorrinText::invalidDurations);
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
            *message = Quorrin::tr(QuorrinText::invalidQuietLevel).arg(parser.value(options.quietLevel));
            return false;
        }
        values->quiet = *given;
    }
    const std::optional<double> minPauseSeconds = parseDuration(parser.value(options.minPause));
    if (!minPauseSeconds || !(*minPauseSeconds > 0.0)) {
        *message = Quorrin::tr(QuorrinText::invalidMinPause);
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
        *message = Quorrin::tr(QuorrinText::invalidFormat).arg(parser.value(options.format));
        return false;
    }
    values->encoding.format = *format;
    if (parser.isSet(options.bitrate)) {
        if (!takesBitrate(*format)) {
            *message = Quorrin::tr(QuorrinText::bitrateNotForFormat);
            return false;
        }
        const std::optional<qint64> bitrate = parseBitrate(parser.value(options.bitrate));
        if (!bitrate || *bitrate < lowestBitrate(*format) || *bitrate > highestBitrate(*format)) {
            *message = Quorrin::tr(QuorrinText::invalidBitrate)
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
            *message = Quorrin::tr(QuorrinText::invalidMaxSize).arg(values->maxSizeText);
            return false;
        }
    }
    return true;
}

} // namespace

bool readOptions(const QCommandLineParser &parser, const OptionList &options, QuorrinOptions *values, QString *message)
{
    QuorrinOptions read;
    read.json = parser.isSet(options.json);
    if (!readInput(parser, options, &read, message) || !readSplitValues(parser, options, &read, message)
        || !readPartValues(parser, options, &read, message))
        return false;
    // A tolerance that is not below max leaves no window at any sample rate,
    // so it is refused here, before the output folder is made; how close to
    // max it may come depends on the rate, which the run checks once it is
    // known.
    if (!(read.toleranceSeconds < read.maxSeconds)) {
        *message = Quorrin::tr(QuorrinText::durationWindow);
        return false;
    }
    *values = read;
    return true;
}

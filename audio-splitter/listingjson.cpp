/*
 * Builds the JSON listing of a run from a ListingRun. listingJson gathers the settings, takes the
 * quiet level object from quietLevelObject and turns optional whole numbers into null through
 * wholeOrNull, then adds one object per written part. It wraps these with the version, program
 * name, input, rate and channels. Frame positions become seconds by dividing by the sample rate.
 */
#include "listingjson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

QJsonObject quietLevelObject(const ListingRun &run)
{
    QJsonObject level;
    switch (run.quiet.measure) {
    case QuietMeasure::Sample:
        level.insert(QStringLiteral("measure"), QStringLiteral("sample"));
        // The sample measure writes defaultQuietLevel, whatever level run.quiet holds.
        level.insert(QStringLiteral("level"), defaultQuietLevel);
        break;
    case QuietMeasure::Window:
        level.insert(QStringLiteral("measure"), QStringLiteral("window"));
        level.insert(QStringLiteral("level"), run.quiet.level);
        break;
    case QuietMeasure::Automatic:
    case QuietMeasure::Fitted: // a listing names the measure chosen
        level.insert(QStringLiteral("measure"), QStringLiteral("auto"));
        // A run always ends with a level chosen; no range only if the
        // search never ran, which gives no listing at all.
        if (run.autoLevels) {
            level.insert(QStringLiteral("lowestDecibels"), run.autoLevels->lowest);
            level.insert(QStringLiteral("highestDecibels"), run.autoLevels->highest);
        }
        break;
    }
    // The fitted choice is given in seconds: at 48000 Hz, a decidedAt of 96000 frames becomes a
    // from of 2.0.
    if (run.fitted) {
        const double rate = double(run.sampleRate);
        QJsonObject chosen;
        chosen.insert(QStringLiteral("from"), double(run.fitted->decidedAt) / rate);
        chosen.insert(QStringLiteral("silentSeconds"), double(run.fitted->silentFrames) / rate);
        chosen.insert(QStringLiteral("quietSeconds"), double(run.fitted->quietFrames) / rate);
        level.insert(QStringLiteral("chosen"), chosen);
    }
    return level;
}

QJsonValue wholeOrNull(std::optional<qint64> value)
{
    // An absent value is written as JSON null instead of leaving the key out, so the key is there
    // either way.
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

} // namespace

QByteArray listingJson(const ListingRun &run)
{
    QJsonObject settings;
    settings.insert(QStringLiteral("out"), run.outputDir);
    settings.insert(QStringLiteral("max"), run.maxSeconds);
    settings.insert(QStringLiteral("tolerance"), run.toleranceSeconds);
    settings.insert(QStringLiteral("minPause"), run.minPauseSeconds);
    settings.insert(QStringLiteral("quietLevel"), quietLevelObject(run));
    settings.insert(QStringLiteral("format"), partExtension(run.format));
    // A bitrate of 0 or below, as for formats without one, becomes null.
    settings.insert(QStringLiteral("bitrate"),
                    wholeOrNull(run.bitrate > 0 ? std::optional<qint64>(run.bitrate) : std::nullopt));
    settings.insert(QStringLiteral("maxSize"), wholeOrNull(run.maxBytes));

    const double rate = double(run.sampleRate);
    QJsonArray parts;
    for (const Segment &segment : run.parts) {
        QJsonObject part;
        part.insert(QStringLiteral("path"), segment.path);
        part.insert(QStringLiteral("firstFrame"), segment.start);
        // The end is exclusive, so the count is end minus start: start 0 and end 48000 give 48000
        // frames, and 0.0 to 1.0 seconds at 48000 Hz.
        part.insert(QStringLiteral("frameCount"), segment.end - segment.start);
        part.insert(QStringLiteral("start"), double(segment.start) / rate);
        part.insert(QStringLiteral("end"), double(segment.end) / rate);
        parts.append(part);
    }

    // QJsonObject keeps its keys sorted, so the order of these inserts does not set the order in
    // the text.
    QJsonObject document;
    document.insert(QStringLiteral("formatVersion"), listingJsonVersion);
    document.insert(QStringLiteral("program"), QStringLiteral("quorrin"));
    document.insert(QStringLiteral("input"), run.inputPath);
    document.insert(QStringLiteral("settings"), settings);
    document.insert(QStringLiteral("sampleRate"), run.sampleRate);
    document.insert(QStringLiteral("channels"), run.channels);
    document.insert(QStringLiteral("parts"), parts);
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

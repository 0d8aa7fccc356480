#ifndef QUORRIN_LISTINGJSON_H
#define QUORRIN_LISTINGJSON_H

#include "partformat.h"
#include "quietlevel.h"
#include "segment.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The format version of the JSON listing; raised only when a key changes
// meaning or goes away (new keys keep it). docs/quorrin.schema.json states
// the same number, and the listing's tests hold the two together.
constexpr int listingJsonVersion = 1;

// What a run did, as the JSON listing reports it.
struct ListingRun
{
    QString inputPath; // as given
    QString outputDir; // as used (the default folder named)
    double maxSeconds = 0.0; // --max, --tolerance and --min-pause as read
    double toleranceSeconds = 0.0;
    double minPauseSeconds = 0.0;
    QuietLevel quiet;
    std::optional<DecibelRange> autoLevels; // the levels auto chose
    std::optional<FittedChoice> fitted; // without --quiet-level: how quiet was chosen to measure
    PartFormat format = PartFormat::Wav;
    qint64 bitrate = 0; // MP3 and Opus: bits per second written; 0 otherwise
    std::optional<qint64> maxBytes;
    qint64 sampleRate = 0;
    qint32 channels = 0;
    QList<Segment> parts; // written, with their paths
};

// The JSON document of the listing: the format version, the program, the
// input, the settings used (the quiet level auto chose among them, and how
// the measure was chosen without --quiet-level), the
// recording's rate and channels, and each part's path, first frame, frame
// count, and start and end in seconds (end exclusive). Indented, ending in a
// line feed. Read by scripts: never translated.
QByteArray listingJson(const ListingRun &run);

#endif

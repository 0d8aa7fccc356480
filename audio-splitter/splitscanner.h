#ifndef QUORRIN_SPLITSCANNER_H
#define QUORRIN_SPLITSCANNER_H

#include <QList>
#include <QString>
#include <QtEndian>

#include <cmath>

// One part of a recording: sample frames [start, end), and the file it was
// written to (empty until written).
struct Segment
{
    qint64 start = 0;
    qint64 end = 0;
    QString path;
};

struct SplitResult
{
    QList<Segment> segments;
    qint64 totalFrames = 0;
};

// The window of part lengths, in sample frames: parts aim at targetFrames,
// may end at a pause from minFrames on and are forced to end at maxFrames; a
// pause is minSilenceFrames quiet frames or more.
struct SplitFrameCounts
{
    qint64 targetFrames = 0;
    qint64 minFrames = 0;
    qint64 maxFrames = 0;
    qint64 minSilenceFrames = 0;
};

// The counts for a maximum length and a tolerance in seconds at sampleRate;
// a pause lasts at least half a second. The counts are not checked here.
SplitFrameCounts splitFrameCounts(double maxSeconds, double toleranceSeconds, qint64 sampleRate);

// A frame whose level is below this is quiet; runs of quiet frames are pauses.
constexpr double quietLevel = 0.005;

// The running state of one split search over a stream of frame levels. The
// four counts steer it (see scanFrame); the rest starts as below.
struct SplitScanner
{
    qint64 targetFrames = 0;
    qint64 minFrames = 0;
    qint64 maxFrames = 0;
    qint64 minSilenceFrames = 0;

    qint64 silentRun = 0;
    qint64 candidate = -1;
    qint64 position = 0;
    qint64 segmentStart = 0;
    QList<Segment> segments;
};

SplitScanner makeSplitScanner(const SplitFrameCounts &counts);

// The quiet test of the frame at position: a quiet frame lengthens the quiet
// run and, once the run is a pause, moves the cut point to its middle so far;
// any other level (also not-a-number) ends the run. The cut point stays.
inline void noteFrameLevel(double level, qint64 position, qint64 minSilenceFrames, qint64 *silentRun,
                           qint64 *candidate)
{
    if (level < quietLevel) {
        ++*silentRun;
        if (*silentRun >= minSilenceFrames)
            *candidate = position - *silentRun / 2;
    } else {
        *silentRun = 0;
    }
}

// The decisions of one frame once the part under way has reached length
// frames (counting the frame just analysed) and may end: at the pending cut
// point of a pause, or forced at maxFrames.
void cutIfDue(SplitScanner *scanner, qint64 length);

// Takes the level of the frame at index scanner->position and decides at
// once whether a part ends there. The cut point of a pause is its middle so
// far; it is taken when the part has reached minFrames and either the part
// has reached targetFrames or the analysis is minSilenceFrames past the cut
// point. A part that reaches maxFrames is cut there regardless.
inline void scanFrame(SplitScanner *scanner, double level)
{
    SplitScanner &s = *scanner;
    noteFrameLevel(level, s.position, s.minSilenceFrames, &s.silentRun, &s.candidate);
    ++s.position;
    const qint64 length = s.position - s.segmentStart;
    if (length >= s.minFrames || length >= s.maxFrames)
        cutIfDue(scanner, length);
}

// Ends the search after the last frame: the part under way becomes the last
// part. Returns false, with errorText set, when no frame was scanned at all;
// otherwise fills result.
bool closeSplitScanner(SplitScanner *scanner, SplitResult *result, QString *errorText = nullptr);

// The level of one sample frame of interleaved little-endian 32-bit floats:
// the mean of the absolute sample values, summed in double precision.
inline double frameLevel(const char *frame, int channels)
{
    double sum = 0.0;
    for (int c = 0; c < channels; ++c)
        sum += std::fabs(double(qFromLittleEndian<float>(frame + 4 * c)));
    return sum / double(channels);
}

// Hands the level of every whole frame at the start of data (size bytes) to
// sink, in order, and returns the number of bytes those frames took. A
// channel count below 1 is used as 1. The samples are read in place.
template <typename LevelSink>
qsizetype forEachFrameLevel(const char *data, qsizetype size, int channels, LevelSink &&sink)
{
    const int width = channels < 1 ? 1 : channels;
    const qsizetype frameBytes = 4 * qsizetype(width);
    const qsizetype frames = size / frameBytes;
    const char *p = data;
    if (width == 1) {
        for (qsizetype k = 0; k < frames; ++k, p += 4)
            sink(std::fabs(double(qFromLittleEndian<float>(p))));
    } else {
        for (qsizetype k = 0; k < frames; ++k, p += frameBytes)
            sink(frameLevel(p, width));
    }
    return frames * frameBytes;
}

// Like handing every whole frame's level to scanFrame, with the counters
// held in locals for the common frames, in which no part can end yet.
// Returns the number of bytes of the frames scanned.
inline qsizetype analyzeBytes(const char *data, qsizetype size, int channels, SplitScanner *scanner)
{
    SplitScanner &s = *scanner;
    qint64 silentRun = s.silentRun;
    qint64 candidate = s.candidate;
    qint64 position = s.position;
    qint64 segmentStart = s.segmentStart;
    const qint64 minSilenceFrames = s.minSilenceFrames;
    const qint64 firstCutLength = s.minFrames < s.maxFrames ? s.minFrames : s.maxFrames;
    const qsizetype used = forEachFrameLevel(data, size, channels, [&](double level) {
        noteFrameLevel(level, position, minSilenceFrames, &silentRun, &candidate);
        ++position;
        const qint64 length = position - segmentStart;
        if (length >= firstCutLength) {
            s.silentRun = silentRun;
            s.candidate = candidate;
            s.position = position;
            s.segmentStart = segmentStart;
            cutIfDue(&s, length);
            silentRun = s.silentRun;
            candidate = s.candidate;
            segmentStart = s.segmentStart;
        }
    });
    s.silentRun = silentRun;
    s.candidate = candidate;
    s.position = position;
    s.segmentStart = segmentStart;
    return used;
}

#endif

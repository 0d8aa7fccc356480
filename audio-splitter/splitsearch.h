#ifndef QUORRIN_SPLITSEARCH_H
#define QUORRIN_SPLITSEARCH_H

#include <QList>
#include <QString>

#include <functional>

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

SplitScanner makeSplitScanner(qint64 targetFrames, qint64 minFrames, qint64 maxFrames,
                              qint64 minSilenceFrames);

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

// Called now and then during the decoding with the number of frames scanned.
using ScanProgress = std::function<void(qint64 framesScanned)>;

// Decodes inputPath with ffmpeg and splits it into parts cut in pauses,
// in one pass and constant memory. Fills result and returns true, or returns
// false with the reason in errorText (result untouched).
bool findSplitPoints(const QString &inputPath, qint64 sampleRate, qint32 channels,
                     qint64 targetFrames, qint64 minFrames, qint64 maxFrames,
                     qint64 minSilenceFrames, SplitResult *result, QString *errorText = nullptr,
                     const ScanProgress &progress = ScanProgress());

#endif

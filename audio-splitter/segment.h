#ifndef QUORRIN_SEGMENT_H
#define QUORRIN_SEGMENT_H

#include <QList>
#include <QString>

#include <optional>

// One part of a recording: sample frames [start, end), and the file it was
// written to (empty until written).
struct Segment
{
    qint64 start = 0;
    qint64 end = 0;
    QString path;
};

// A range of levels in whole decibels relative to full scale.
struct DecibelRange
{
    int lowest = 0;
    int highest = 0;
};

// How a run without a given quiet level chose its measure: from the audio
// before the first part could end, the frames in pauses of 10 ms windows
// silent to the per-frame test (every frame below its level) and in pauses
// of windows quiet at the automatic level (without such a pause, the frames
// of the windows themselves).
struct FittedChoice
{
    bool perSample = true; // the per-frame test; otherwise the automatic level
    qint64 decidedAt = 0; // frames analysed when it was chosen
    qint64 silentFrames = 0;
    qint64 quietFrames = 0;
};

// What the split search found.
struct SplitResult
{
    QList<Segment> segments;
    qint64 totalFrames = 0;
    // With the automatic quiet level: the lowest and highest level in use
    // when the parts were cut (for a recording that stays one part, the level
    // its end gives).
    std::optional<DecibelRange> quietLevelDecibels;
    // Without a given quiet level: the measure chosen, and why.
    std::optional<FittedChoice> fitted;
};

#endif

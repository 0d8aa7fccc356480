#ifndef QUORRIN_SPLITSCANNER_H
#define QUORRIN_SPLITSCANNER_H

#include "quietlevel.h"

#include <QList>
#include <QString>
#include <QtEndian>

#include <array>
#include <cmath>
#include <limits>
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

struct SplitResult
{
    QList<Segment> segments;
    qint64 totalFrames = 0;
    // With the automatic quiet level: the lowest and highest level in use
    // when the parts were cut (for a recording that stays one part, the level
    // its end gives).
    std::optional<DecibelRange> quietLevelDecibels;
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

// The counts for a maximum length, a tolerance and the shortest pause in
// seconds at sampleRate. A pause is at least one frame long; the other counts
// are not checked here.
SplitFrameCounts splitFrameCounts(double maxSeconds, double toleranceSeconds, qint64 sampleRate,
                                  double minPauseSeconds = 0.5);

// A frame whose level is below this is quiet; runs of quiet frames are pauses.
constexpr double quietLevel = 0.005;

// The levels the automatic quiet level chooses from: whole decibels from
// autoLowestLevel up, one apart, autoLevelCount of them.
constexpr int autoLowestLevel = -100;
constexpr int autoLevelCount = 91;
// Window levels are counted in bins of a quarter decibel from the lowest
// level to the highest, plus one below the lowest level and one from the
// highest level on (also for not-a-number): bin b holds the levels from
// autoLowestLevel + (b - 1) / 4 up to autoLowestLevel + b / 4 decibels.
constexpr int autoBinsPerDecibel = 4;
constexpr int autoBinCount = (autoLevelCount - 1) * autoBinsPerDecibel + 2;
// The automatic level measures the speech band at sample rates from
// autoBandSampleRate on: the mean of each group of frames (about
// autoBandGroupRate groups a second, which keeps what lies below about
// 5 kHz), high-passed at autoBandLowest Hz.
constexpr qint64 autoBandSampleRate = 8000;
constexpr double autoBandGroupRate = 11025.0;
constexpr double autoBandLowest = 300.0;
// The automatic level is chosen from the windows of the recent past: the
// counts are kept per slot of autoSlotWindows windows (a second of 10 ms
// windows), and the last autoSlotCount slots, the one under way included,
// make up the recent past.
constexpr int autoSlotWindows = 100;
constexpr int autoSlotCount = 60;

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

    // The windowed measures (see scanFramePower). They keep their own quiet
    // runs and cut points, per level; silentRun and candidate serve the
    // per-frame test only.
    QuietMeasure measure = QuietMeasure::Sample;
    double quietPower = 0.0; // the level squared, for Window
    qint64 windowFrames = 1;
    qint64 framesInWindow = 0;
    double windowPower = 0.0; // sum of the frame powers of the window under way
    qint64 windowCount = 0;
    // Quiet windows in a row, the pending cut point and the first frame of
    // the pause it lies in, per level: only the first entry for Window, one
    // per decibel for Automatic.
    std::array<qint64, autoLevelCount> runWindows{};
    std::array<qint64, autoLevelCount> candidates{};
    std::array<qint64, autoLevelCount> pauseStarts{};
    // Automatic at sample rates from autoBandSampleRate: groupFrames frames
    // make a group, whose mean (of all its samples, framesInGroup of them
    // summed so far in groupSum) is high-passed: previousMean and
    // bandOutput are the filter's last input and output. windowPower then
    // sums the squares of the filter's outputs, and windowFrames is a whole
    // number of groups.
    bool speechBand = false;
    qint64 groupFrames = 1;
    double bandCoefficient = 0.0;
    qint64 framesInGroup = 0;
    double groupSum = 0.0;
    double previousMean = 0.0;
    double bandOutput = 0.0;
    // Automatic: windows per level bin over the recent past, and per slot of
    // it (slot is the one under way); the level in use (an index into the
    // levels), the window count when it was chosen, and the lowest and
    // highest level in use at a cut so far (none yet: lowestUsed above
    // highestUsed).
    std::array<qint32, autoBinCount> recentWindows{};
    qint32 recentCount = 0;
    std::array<std::array<quint8, autoBinCount>, autoSlotCount> slotWindows{};
    int slot = 0;
    int windowsInSlot = 0;
    int levelIndex = 0;
    qint64 levelChosenAt = -1;
    int lowestUsed = autoLevelCount;
    int highestUsed = -1;
};

// A scanner with the per-frame quiet test.
SplitScanner makeSplitScanner(const SplitFrameCounts &counts);

// A scanner with the given quiet test; the windowed ones take 10 ms windows
// at sampleRate (at least one frame).
SplitScanner makeSplitScanner(const SplitFrameCounts &counts, const QuietLevel &quiet, qint64 sampleRate);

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

// The windowed measures: the bin of a window of mean power p, the first
// level (an index into the levels) at which a window of that bin is quiet,
// the automatic level in use (chosen from the windows of the recent past),
// and a level's value in decibels.
int windowLevelBin(double power);
inline int firstQuietLevel(int bin) { return (bin + autoBinsPerDecibel - 1) / autoBinsPerDecibel; }
int chooseAutoLevel(const SplitScanner &scanner);
inline int autoLevelDecibels(int index) { return autoLowestLevel + index; }

// The speech band: the mean of a group of frames (the sum of its samples
// times scale, one over their number) is high-passed by a filter with
// coefficient, last input *previousMean and last output *bandOutput, and
// the square of its new output is added to *windowPower. A sample that is
// not a finite number makes the window loud and starts the filter afresh.
inline void endGroup(double sum, double scale, double coefficient, double *previousMean, double *bandOutput,
                     double *windowPower)
{
    const double mean = sum * scale;
    const double output = coefficient * (*bandOutput + (mean - *previousMean));
    if (std::isfinite(output)) {
        *previousMean = mean;
        *bandOutput = output;
        *windowPower += output * output;
    } else {
        *previousMean = 0.0;
        *bandOutput = 0.0;
        *windowPower = std::numeric_limits<double>::quiet_NaN();
    }
}

// Ends the window under way at the frame just counted: updates the quiet
// runs and cut points of the levels and, for the automatic level, the
// counts of the recent past.
void endWindow(SplitScanner *scanner);

// The decisions of one frame for the windowed measures, once the part under
// way may end: chooses the automatic level first when a window has ended
// since, then cuts at the pending cut point of the level in use, or forced
// at maxFrames. Unlike the per-frame test, a cut point counts only in a
// pause that began after the part did and at least minSilenceFrames into the
// part, so a part is never cut inside the pause it began in and is at least
// a pause long unless the maximum forces its end.
void cutIfDueWindowed(SplitScanner *scanner);

// The windowed counterpart of scanFrame, for the frame at index
// scanner->position: power is the mean of the squares of its samples. The
// frame joins the window under way; once a window is complete, it is quiet
// when its mean power is below the level squared (the root mean square below
// the level), and a run of quiet windows covering minSilenceFrames is a
// pause whose middle frame is the cut point. Cuts are decided per frame by
// the rules of cutIfDueWindowed.
inline void scanFramePower(SplitScanner *scanner, double power)
{
    SplitScanner &s = *scanner;
    s.windowPower += power;
    ++s.position;
    if (++s.framesInWindow == s.windowFrames)
        endWindow(scanner);
    const qint64 length = s.position - s.segmentStart;
    if (length >= s.minFrames || length >= s.maxFrames)
        cutIfDueWindowed(scanner);
}

// The speech-band counterpart of scanFramePower, for the frame at index
// scanner->position of channels interleaved little-endian 32-bit floats
// (a count below 1 is used as 1): the frame joins the group under way, and
// a complete group adds its filtered power to the window under way.
inline void scanFrameInBand(SplitScanner *scanner, const char *frame, int channels)
{
    SplitScanner &s = *scanner;
    const int width = channels < 1 ? 1 : channels;
    for (int c = 0; c < width; ++c)
        s.groupSum += double(qFromLittleEndian<float>(frame + 4 * c));
    if (++s.framesInGroup == s.groupFrames) {
        endGroup(s.groupSum, 1.0 / double(s.groupFrames * width), s.bandCoefficient, &s.previousMean,
                 &s.bandOutput, &s.windowPower);
        s.groupSum = 0.0;
        s.framesInGroup = 0;
    }
    ++s.position;
    if (++s.framesInWindow == s.windowFrames)
        endWindow(scanner);
    const qint64 length = s.position - s.segmentStart;
    if (length >= s.minFrames || length >= s.maxFrames)
        cutIfDueWindowed(scanner);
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

// The power of one sample frame of interleaved little-endian 32-bit floats:
// the mean of the squares of its samples, in double precision.
inline double framePower(const char *frame, int channels)
{
    double sum = 0.0;
    for (int c = 0; c < channels; ++c) {
        const double sample = double(qFromLittleEndian<float>(frame + 4 * c));
        sum += sample * sample;
    }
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

// Like handing every whole frame's power to scanFramePower, with the window
// sums held in locals. Returns the number of bytes of the frames scanned.
qsizetype analyzeBytesWindowed(const char *data, qsizetype size, int channels, SplitScanner *scanner);

// Like handing every whole frame to scanFrameInBand, with the sums and the
// filter held in locals. Returns the number of bytes of the frames scanned.
qsizetype analyzeBytesInBand(const char *data, qsizetype size, int channels, SplitScanner *scanner);

// Like handing every whole frame's level to scanFrame (or, with a windowed
// measure, its power to scanFramePower, or the frame to scanFrameInBand),
// with the counters held in locals for the common frames, in which no part
// can end yet. Returns the number of bytes of the frames scanned.
inline qsizetype analyzeBytes(const char *data, qsizetype size, int channels, SplitScanner *scanner)
{
    SplitScanner &s = *scanner;
    if (s.speechBand)
        return analyzeBytesInBand(data, size, channels, scanner);
    if (s.measure != QuietMeasure::Sample)
        return analyzeBytesWindowed(data, size, channels, scanner);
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

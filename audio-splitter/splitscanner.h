#ifndef QUORRIN_SPLITSCANNER_H
#define QUORRIN_SPLITSCANNER_H

#include "framelevels.h"
#include "probe.h"
#include "quietlevel.h"
#include "segment.h"

#include <QList>
#include <QString>

#include <array>
#include <cmath>
#include <limits>
#include <optional>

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
// The length of the windows the windowed measures average over, in seconds:
// 10 ms keeps the cut points as fine as a listener can tell and is long
// enough for noise to average out.
constexpr double scanWindowSeconds = 0.010;
// The automatic level is chosen from the windows of the recent past: the
// counts are kept per slot of autoSlotWindows windows (a second of
// windows, so it follows from their length), and the last autoSlotCount
// slots, the one under way included, make up the recent past.
constexpr int autoSlotWindows = int(1.0 / scanWindowSeconds + 0.5);
constexpr int autoSlotCount = 60;
// The last autoShortSlots slots, the one under way included, make up the
// last seconds, from which the highest level in use follows a change of the
// room at once.
constexpr int autoShortSlots = 5;

// Windows counted per level bin.
using WindowHistogram = std::array<qint32, autoBinCount>;

// The quiet run of the per-frame test: quiet frames in a row up to the
// frame just analysed, and the middle of the latest pause so far (-1 for
// none; it stays when the run ends).
struct SampleQuietRun
{
    qint64 frames = 0;
    qint64 cutPoint = -1;
};

// The speech band's high-pass filter: its coefficient, last input and last
// output.
struct BandFilter
{
    double coefficient = 0.0;
    double previousMean = 0.0;
    double output = 0.0;
};

// The running state of one split search over a stream of frame levels. The
// counts steer it; the rest starts as below.
struct SplitScanner
{
    SplitFrameCounts counts;
    qint64 position = 0; // frames analysed so far
    qint64 segmentStart = 0; // the first frame of the part under way
    QList<Segment> segments;
    QuietMeasure measure = QuietMeasure::Sample;

    // Sample: the per-frame test.
    SampleQuietRun sampleRun;

    // Window and Automatic: 10 ms windows (see scanFramePower). Quiet
    // windows in a row per level: only the first entry for Window, one per
    // decibel for Automatic. Window: the pending cut point and the first
    // frame of the pause it lies in (-1 for none).
    double quietPower = 0.0; // the level squared, for Window
    qint64 windowFrames = 1;
    qint64 framesInWindow = 0;
    double windowPower = 0.0; // sum of the frame powers of the window under way
    qint64 windowCount = 0;
    std::array<qint64, autoLevelCount> runWindows{};
    qint64 candidate = -1;
    qint64 pauseStart = -1;

    // Automatic at sample rates from autoBandSampleRate: groupFrames frames
    // make a group, whose mean (of all its samples, framesInGroup of them
    // summed so far in groupSum) is high-passed by band. windowPower then
    // sums the squares of the filter's outputs, and windowFrames is a whole
    // number of groups.
    bool speechBand = false;
    qint64 groupFrames = 1;
    qint64 framesInGroup = 0;
    double groupSum = 0.0;
    BandFilter band;

    // Automatic: windows per level bin over the recent past (and over its
    // last seconds), and per slot of it (slot is the one under way); the
    // window count when the levels in use were last looked at, and the
    // lowest and highest level in use at a cut so far (indices into the
    // levels; none yet: lowestUsed above highestUsed).
    WindowHistogram recentWindows{};
    qint32 recentCount = 0;
    WindowHistogram shortWindows{}; // the same over the last seconds
    qint32 shortCount = 0;
    std::array<std::array<quint8, autoBinCount>, autoSlotCount> slotWindows{};
    int slot = 0;
    int windowsInSlot = 0;
    qint64 levelChosenAt = -1;
    int lowestUsed = autoLevelCount;
    int highestUsed = -1;

    // Automatic: per level, in the part under way, the longest pause that
    // began after it did, with its middle minFrames into it or later, and
    // the longest run of quiet windows (its stretch from minFrames into the
    // part on), each with its middle frame (-1 for none).
    std::array<qint64, autoLevelCount> pauseFrames{};
    std::array<qint64, autoLevelCount> pauseMiddles{};
    std::array<qint64, autoLevelCount> gapFrames{};
    std::array<qint64, autoLevelCount> gapMiddles{};

    // Fitted: up to fittedUntil frames (the frame in which the first part
    // may end) the per-frame test and the automatic level both follow the
    // frames; the 10 ms windows are counted from the recording's first
    // sound on (the first frame the per-frame test does not find quiet):
    // those silent to the per-frame test (every frame quiet), alone and in
    // pauses (runs of minSilenceFrames or more), all of them per level bin,
    // and those in pauses at each level. Then one of the two measures is
    // kept.
    qint64 fittedUntil = 0;
    qint64 fittedFirstSound = -1; // -1 until it comes
    qint64 fittedSilentWindows = 0;
    qint64 fittedSilentRun = 0; // silent windows in a row
    qint64 fittedSilentPauseWindows = 0; // in pauses that have ended
    bool fittedWindowSounds = false; // a frame of the window under way is not quiet
    WindowHistogram fittedWindows{};
    std::array<qint64, autoLevelCount> fittedQuietPauseWindows{}; // in pauses that have ended
    std::optional<FittedChoice> fitted;
};

// A scanner with the per-frame quiet test.
SplitScanner makeSplitScanner(const SplitFrameCounts &counts);

// A scanner with the given quiet test; the windowed ones take 10 ms windows
// at sampleRate (at least one frame). Fitted starts with both the per-frame
// test and the automatic level.
SplitScanner makeSplitScanner(const SplitFrameCounts &counts, const QuietLevel &quiet, qint64 sampleRate);

// Where the part under way ends in the frame just analysed: at a pause
// (atPause) and/or forced (forced, the position); -1 where it does not.
struct PartCuts
{
    qint64 atPause = -1;
    qint64 forced = -1;
};

// The one cut rule of every measure. The part under way runs from
// segmentStart to position (the frame just analysed counted); offered is the
// cut point the measure offers it, the middle of a pause (-1 for none; each
// measure says which of its pauses may end the part). The part ends there
// once it has reached minFrames, and either it has reached targetFrames or
// the analysis is minSilenceFrames past the cut point. A part that reaches
// maxFrames is cut there regardless: also after a cut at a pause in the same
// frame when forcedBesidePause (the length measured before that cut), or only
// without one.
inline PartCuts dueCuts(const SplitFrameCounts &counts, qint64 segmentStart, qint64 position, qint64 offered,
                        bool forcedBesidePause)
{
    PartCuts cuts;
    const qint64 length = position - segmentStart;
    if (offered >= 0 && length >= counts.minFrames
        && (length >= counts.targetFrames || position - offered >= counts.minSilenceFrames))
        cuts.atPause = offered;
    if (length >= counts.maxFrames && (cuts.atPause < 0 || forcedBesidePause))
        cuts.forced = position;
    return cuts;
}

// Appends the parts that cuts end to segments and returns where the next
// part begins.
inline qint64 takeCuts(const PartCuts &cuts, qint64 segmentStart, QList<Segment> *segments)
{
    if (cuts.atPause >= 0) {
        segments->append(Segment{segmentStart, cuts.atPause, QString()});
        segmentStart = cuts.atPause;
    }
    if (cuts.forced >= 0) {
        segments->append(Segment{segmentStart, cuts.forced, QString()});
        segmentStart = cuts.forced;
    }
    return segmentStart;
}

// The quiet test of the frame at position: a quiet frame (below the default
// level) lengthens the quiet run and, once the run is a pause, moves the cut
// point to its middle so far; any other level (also not-a-number) ends the
// run. The cut point stays.
inline void noteFrameLevel(double level, qint64 position, qint64 minSilenceFrames, SampleQuietRun *run)
{
    if (level < defaultQuietLevel) {
        ++run->frames;
        if (run->frames >= minSilenceFrames)
            run->cutPoint = position - run->frames / 2;
    } else {
        run->frames = 0;
    }
}

// The per-frame test's decisions at position (the frame just analysed
// counted): hands the cut rule its cut point and returns where the next part
// begins. A part that has been quiet since its first frame (it began inside
// a long silence) is not offered its pause: the middle of a silence that goes
// on moves by one frame every two, so each cut would end a part of one frame
// and a break of a few minutes would become millions of parts. Such a part
// ends at the forced cut, or at the middle of its silence once sound comes
// back. After a cut the cut point is spent; after a forced one the run
// starts afresh.
inline qint64 cutSampleRun(const SplitFrameCounts &counts, qint64 segmentStart, qint64 position, SampleQuietRun *run,
                           QList<Segment> *segments)
{
    const bool quietThroughout = position - run->frames <= segmentStart;
    const qint64 offered = run->cutPoint > segmentStart && !quietThroughout ? run->cutPoint : -1;
    const PartCuts cuts = dueCuts(counts, segmentStart, position, offered, true);
    if (cuts.atPause >= 0 || cuts.forced >= 0)
        run->cutPoint = -1;
    if (cuts.forced >= 0)
        run->frames = 0;
    return takeCuts(cuts, segmentStart, segments);
}

// The length from which a part may end.
inline qint64 firstCutLength(const SplitFrameCounts &counts)
{
    return counts.minFrames < counts.maxFrames ? counts.minFrames : counts.maxFrames;
}

// Chooses the measure of a Fitted scanner from the frames analysed so far,
// from the recording's first sound on (silence before it is left out): the
// per-frame test when the quiet stretches are digital silence or nearly,
// that is when the 10 ms windows in which every frame is quiet to it make
// pauses at least half as long together as the pauses of the windows quiet
// at the automatic level those windows give (when that level finds no pause
// yet, when those windows are at least half as many as its quiet windows),
// or when no window is quiet at that level; otherwise the automatic level.
// Records the choice in fitted, with the frames compared.
void chooseFittedMeasure(SplitScanner *scanner);

// Takes the level of the frame at index scanner->position and decides at
// once whether a part ends there (cutSampleRun).
inline void scanFrame(SplitScanner *scanner, double level)
{
    SplitScanner &s = *scanner;
    noteFrameLevel(level, s.position, s.counts.minSilenceFrames, &s.sampleRun);
    ++s.position;
    if (s.position - s.segmentStart >= firstCutLength(s.counts))
        s.segmentStart = cutSampleRun(s.counts, s.segmentStart, s.position, &s.sampleRun, &s.segments);
}

// The windowed measures: the bin of a window of mean power p, the first
// level (an index into the levels) at which a window of that bin is quiet,
// the automatic level in use (chosen from the windows of the recent past),
// and a level's value in decibels.
int windowLevelBin(double power);
inline int firstQuietLevel(int bin)
{
    return (bin + autoBinsPerDecibel - 1) / autoBinsPerDecibel;
}
// The levels the automatic level may use now: the lowest is the one the
// room's noise gives, the highest the one the speech allows (indices into
// the levels, lowest <= highest).
struct AutoLevels
{
    int lowest = 0;
    int highest = 0;
};
AutoLevels chooseAutoLevels(const SplitScanner &scanner);
// The same from the windows of histogram (count of them) and of the last
// seconds in shortWindows (shortCount, 0 for none).
AutoLevels autoLevelsFrom(const WindowHistogram &histogram, qint64 count, const WindowHistogram &shortWindows,
                          qint64 shortCount);
int chooseAutoLevel(const SplitScanner &scanner); // chooseAutoLevels(scanner).lowest
inline int autoLevelDecibels(int index)
{
    return autoLowestLevel + index;
}

// The speech band: the mean of a group of frames is high-passed by filter,
// and the square of its new output is added to *windowPower. A mean that
// leads to no finite output (a sample that is not a finite number) makes the
// window loud and starts the filter afresh.
inline void endGroup(double mean, BandFilter *filter, double *windowPower)
{
    const double output = filter->coefficient * (filter->output + (mean - filter->previousMean));
    if (std::isfinite(output)) {
        filter->previousMean = mean;
        filter->output = output;
        *windowPower += output * output;
    } else {
        filter->previousMean = 0.0;
        filter->output = 0.0;
        *windowPower = std::numeric_limits<double>::quiet_NaN();
    }
}

// Ends the window whose frame powers sum to windowPower at position (the
// frame just counted): updates the quiet runs and cut points of the levels
// and, for the automatic level, the counts of the recent past, and starts
// the next window.
void endWindow(SplitScanner *scanner, double windowPower, qint64 position);

// The windowed measures' decisions at position (the frame just analysed
// counted). With a given level, hands the cut rule the pending cut point:
// unlike the per-frame test, a cut point is offered only in a pause that
// began after the part did and at least minSilenceFrames into the part, so a
// part is never cut inside the pause it began in and is at least a pause
// long unless the maximum forces its end; and a forced cut only comes
// without a cut at a pause. The automatic level keeps every part but the
// last at least minFrames long: once a part reaches targetFrames it ends at
// its longest pause from minFrames on, the first one after that if it has
// none yet, and at maxFrames in its longest quiet stretch from minFrames on
// (or at maxFrames itself when it has none).
void cutWindowed(SplitScanner *scanner, qint64 position);

// The windowed counterpart of scanFrame, for the frame at index
// scanner->position: power is the mean of the squares of its samples. The
// frame joins the window under way; once a window is complete, it is quiet
// when its mean power is below the level squared (the root mean square below
// the level), and a run of quiet windows covering minSilenceFrames is a
// pause whose middle frame is the cut point. Cuts are decided per frame by
// cutWindowed.
inline void scanFramePower(SplitScanner *scanner, double power)
{
    SplitScanner &s = *scanner;
    s.windowPower += power;
    ++s.position;
    if (++s.framesInWindow == s.windowFrames)
        endWindow(scanner, s.windowPower, s.position);
    if (s.position - s.segmentStart >= firstCutLength(s.counts))
        cutWindowed(scanner, s.position);
}

// The speech-band counterpart of scanFramePower, for the frame at index
// scanner->position of channels interleaved samples (channels at least 1):
// the frame joins the group under way, and a complete group adds its
// filtered power to the window under way.
inline void scanFrameInBand(SplitScanner *scanner, const char *frame, int channels)
{
    SplitScanner &s = *scanner;
    s.groupSum = addSamples(s.groupSum, frame, channels);
    if (++s.framesInGroup == s.groupFrames) {
        endGroup(s.groupSum * (1.0 / double(s.groupFrames * channels)), &s.band, &s.windowPower);
        s.groupSum = 0.0;
        s.framesInGroup = 0;
    }
    ++s.position;
    if (++s.framesInWindow == s.windowFrames)
        endWindow(scanner, s.windowPower, s.position);
    if (s.position - s.segmentStart >= firstCutLength(s.counts))
        cutWindowed(scanner, s.position);
}

// Ends the search after the last frame: the part under way becomes the last
// part (a Fitted scanner that has not chosen its measure yet chooses it
// first). Returns false, with errorText set, when no frame was scanned at
// all; otherwise fills result.
[[nodiscard]] bool closeSplitScanner(SplitScanner *scanner, SplitResult *result, QString *errorText = nullptr);

// Like handing every whole frame's power to scanFramePower, with the window
// sums held in locals. Returns the number of bytes of the frames scanned.
qsizetype analyzeBytesWindowed(const char *data, qsizetype size, int channels, SplitScanner *scanner);

// Like handing every whole frame to scanFrameInBand, with the sums and the
// filter held in locals. Returns the number of bytes of the frames scanned.
qsizetype analyzeBytesInBand(const char *data, qsizetype size, int channels, SplitScanner *scanner);

// Fitted, before its measure is chosen: hands the whole frames, up to
// fittedUntil, to both the per-frame test's quiet runs and the automatic
// level's windows, then chooses the measure and goes on with it. Returns
// the number of bytes of the frames scanned.
qsizetype analyzeBytesFitted(const char *data, qsizetype size, int channels, SplitScanner *scanner);

// Like handing every whole frame's level to scanFrame (or, with a windowed
// measure, its power to scanFramePower, or the frame to scanFrameInBand),
// with the counters held in locals for the common frames, in which no part
// can end yet. A channel count below 1 reads one sample a frame. Returns the
// number of bytes of the frames scanned.
inline qsizetype analyzeBytes(const char *data, qsizetype size, int channels, SplitScanner *scanner)
{
    SplitScanner &s = *scanner;
    if (s.measure == QuietMeasure::Fitted)
        return analyzeBytesFitted(data, size, channels, scanner);
    if (s.speechBand)
        return analyzeBytesInBand(data, size, frameWidth(channels), scanner);
    if (s.measure != QuietMeasure::Sample)
        return analyzeBytesWindowed(data, size, frameWidth(channels), scanner);
    SampleQuietRun run = s.sampleRun;
    qint64 position = s.position;
    qint64 segmentStart = s.segmentStart;
    const SplitFrameCounts counts = s.counts;
    const qint64 cutLength = firstCutLength(counts);
    const qsizetype used = forEachFrameLevel(data, size, channels, [&](double level) {
        noteFrameLevel(level, position, counts.minSilenceFrames, &run);
        ++position;
        if (position - segmentStart >= cutLength)
            segmentStart = cutSampleRun(counts, segmentStart, position, &run, &s.segments);
    });
    s.sampleRun = run;
    s.position = position;
    s.segmentStart = segmentStart;
    return used;
}

#endif

#include "splitscanner.h"

#include "messages.h"

#include <QObject>

#include <algorithm>

SplitFrameCounts splitFrameCounts(double maxSeconds, double toleranceSeconds, qint64 sampleRate, double minPauseSeconds)
{
    const double rate = double(sampleRate);
    SplitFrameCounts counts;
    counts.targetFrames = std::llround(rate * maxSeconds);
    counts.minFrames = std::llround((maxSeconds - toleranceSeconds) * rate);
    counts.maxFrames = std::llround((maxSeconds + toleranceSeconds) * rate);
    // A pause shorter than a frame would make every quiet frame a cut point
    // at once; one longer than any recording simply never happens, and is
    // kept where rounding to a whole count is still defined.
    const double pauseFrames = std::min(rate * minPauseSeconds, 1e18);
    counts.minSilenceFrames = std::max<qint64>(1, std::llround(pauseFrames));
    return counts;
}

SplitScanner makeSplitScanner(const SplitFrameCounts &counts)
{
    SplitScanner scanner;
    scanner.counts = counts;
    return scanner;
}

SplitScanner makeSplitScanner(const SplitFrameCounts &counts, const QuietLevel &quiet, qint64 sampleRate)
{
    SplitScanner scanner = makeSplitScanner(counts);
    scanner.measure = quiet.measure;
    scanner.quietPower = quiet.level * quiet.level;
    scanner.windowFrames = std::max<qint64>(1, std::llround(double(sampleRate) * scanWindowSeconds));
    const bool automatic = quiet.measure == QuietMeasure::Automatic || quiet.measure == QuietMeasure::Fitted;
    if (automatic && sampleRate >= autoBandSampleRate) {
        // Room noise has most of its power, and most of its slow swings
        // from one window to the next, below 300 Hz (fans, traffic, the
        // rumble of a building, mains hum), and some above 5 kHz (hiss),
        // where speech has little. Measured in the band between, the 10 ms
        // windows of pink noise spread over about 2 dB (from the quietest
        // tenth to the loudest thousandth) instead of about 9, so the level
        // can lie closer above it, below the soft ends of words. Averaging
        // groups of frames instead of filtering every sample keeps the cost
        // of a frame below that of the per-frame test.
        scanner.speechBand = true;
        scanner.groupFrames = std::max<qint64>(1, std::llround(double(sampleRate) / autoBandGroupRate));
        const qint64 groups =
            std::max<qint64>(1, std::llround(double(sampleRate) * scanWindowSeconds / double(scanner.groupFrames)));
        scanner.windowFrames = groups * scanner.groupFrames;
        const double groupRate = double(sampleRate) / double(scanner.groupFrames);
        const double pi = 3.14159265358979323846;
        scanner.band.coefficient = 1.0 / (1.0 + 2.0 * pi * autoBandLowest / groupRate);
    }
    scanner.gapMiddles.fill(-1);
    scanner.pauseMiddles.fill(-1);
    // Both measures follow the frames up to the one in which the first part
    // may end; the one kept decides there.
    scanner.fittedUntil = std::max<qint64>(0, firstCutLength(counts));
    return scanner;
}

int windowLevelBin(double power)
{
    if (std::isnan(power))
        return autoBinCount - 1;
    if (!(power > 0.0))
        return 0;
    const double decibels = 10.0 * std::log10(power);
    if (decibels < double(autoLowestLevel))
        return 0;
    if (decibels >= double(autoLowestLevel + autoLevelCount - 1))
        return autoBinCount - 1;
    return int(std::floor((decibels - double(autoLowestLevel)) * autoBinsPerDecibel)) + 1;
}

namespace {

// The upper edge, in decibels, of bin.
double binTop(int bin)
{
    return double(autoLowestLevel) + double(bin) / autoBinsPerDecibel;
}

// The first bin from which on the windows counted in histogram up to that
// bin are at least needed (the last bin when they never are).
int binReaching(const WindowHistogram &histogram, int first, qint64 needed)
{
    qint64 seen = 0;
    int bin = first;
    for (; bin < autoBinCount - 1; ++bin) {
        seen += histogram[size_t(bin)];
        if (seen >= needed)
            break;
    }
    return bin;
}

// The level the room's windows in histogram (count of them, at least one)
// give:
// - the noise floor is the upper edge of the bin holding the quietest tenth
//   of the windows (in speech, the pauses between phrases and the gaps
//   inside them are a tenth or more of the time, and their noise stays
//   within a few dB);
// - how far the room's windows spread above the floor shows in how far they
//   spread below it, down to the quietest fiftieth: steady noise measured
//   in the speech band spreads over a dB or two, a music bed over several.
//   The level lies 1.5 dB plus one and a half times that spread above the
//   floor: clear of the upper tail of the room's windows (a pause breaks at
//   a single louder window) and as far below the soft ends of words as the
//   room allows. A spread of more than 4 dB is not the room's own (the
//   quietest windows are silence, or a quieter room from earlier) and
//   counts as 4 dB;
// - never below the per-frame default, so a silent room cuts where it always
//   did.
double roomLevel(const WindowHistogram &histogram, qint64 count)
{
    const double floor = binTop(binReaching(histogram, 0, (count + 9) / 10));
    const double low = binTop(binReaching(histogram, 0, (count + 49) / 50));
    return std::max(floor + 1.5 + 1.5 * std::min(floor - low, 4.0), 20.0 * std::log10(defaultQuietLevel));
}

} // namespace

// The levels in use are chosen from the window levels of the recent past, so
// that they follow a room whose noise changes during the recording:
// - the lowest is the level the windows of the last minute give
//   (roomLevel);
// - the highest lies 2 dB above that, or above the level the windows of the
//   last 5 seconds give when it is higher: a pause whose noise rises a
//   little above the lowest level now and then (a fan, noise that drifts)
//   is found a few decibels higher, and after the noise steps up it is found
//   within seconds, not once the louder noise fills a tenth of the minute;
// - both never closer than 8 dB below the median of the windows of the last
//   minute louder than the lowest level (the speech), so loud noise and
//   recordings with few pauses do not have speech called quiet; this does
//   not depend on how much of the recording is speech;
// - both never above -20 dB;
// - rounded to whole decibels, the lowest up and the highest down.
AutoLevels chooseAutoLevels(const SplitScanner &scanner)
{
    return autoLevelsFrom(scanner.recentWindows, scanner.recentCount, scanner.shortWindows, scanner.shortCount);
}

AutoLevels autoLevelsFrom(const WindowHistogram &histogram, qint64 count, const WindowHistogram &shortWindows,
                          qint64 shortCount)
{
    const int lastLevel = autoLevelCount - 1;
    const int defaultIndex =
        std::clamp(int(std::ceil(20.0 * std::log10(defaultQuietLevel))) - autoLowestLevel, 0, lastLevel);
    const AutoLevels byDefault{defaultIndex, defaultIndex};
    if (count == 0)
        return byDefault;
    const double level = roomLevel(histogram, count);

    // The louder windows are those from the level, rounded up, on.
    const int firstLouder =
        std::clamp((int(std::ceil(level)) - autoLowestLevel) * autoBinsPerDecibel + 1, 0, autoBinCount - 1);
    qint64 louder = 0;
    for (int b = firstLouder; b < autoBinCount; ++b)
        louder += histogram[size_t(b)];
    // Nothing louder than the level: the recording has no quieter stretches
    // to tell from the rest (a steady tone or music), and a level above all
    // of it would call everything quiet.
    if (louder == 0)
        return byDefault;
    const double limit = std::min(binTop(binReaching(histogram, firstLouder, (louder + 1) / 2)) - 8.0, -20.0);
    const double recent = shortCount > 0 ? roomLevel(shortWindows, shortCount) : level;
    const double highest = std::min(std::max(level, recent) + 2.0, limit);
    const int lowestIndex = std::clamp(int(std::ceil(std::min(level, limit))) - autoLowestLevel, 0, lastLevel);
    const int highestIndex = std::clamp(int(std::floor(highest)) - autoLowestLevel, 0, lastLevel);
    return AutoLevels{lowestIndex, std::max(lowestIndex, highestIndex)};
}

int chooseAutoLevel(const SplitScanner &scanner)
{
    return chooseAutoLevels(scanner).lowest;
}

namespace {

// The middle frame of a quiet run of runFrames ending at runEnd, the earlier
// of two middles.
qint64 runMiddle(qint64 runEnd, qint64 runFrames)
{
    return runEnd - 1 - runFrames / 2;
}

// Records, for the level with index j, the run of quiet windows that ended
// at runEnd (or lasts up to it), runFrames long: as the longest quiet gap of
// the part under way if its stretch from minFrames into the part on is the
// longest so far, and as its longest pause if it is a pause that began after
// the part did, with its middle minFrames into the part or later, longer
// than any before.
void noteRun(SplitScanner *scanner, size_t j, qint64 runEnd, qint64 runFrames)
{
    SplitScanner &s = *scanner;
    const qint64 from = s.segmentStart + firstCutLength(s.counts);
    const qint64 gap = runEnd - std::max(runEnd - runFrames, from);
    if (gap > s.gapFrames[j]) {
        s.gapFrames[j] = gap;
        s.gapMiddles[j] = runMiddle(runEnd, gap);
    }
    const qint64 middle = runMiddle(runEnd, runFrames);
    if (runFrames >= s.counts.minSilenceFrames && runEnd - runFrames > s.segmentStart && middle >= from
        && runFrames > s.pauseFrames[j]) {
        s.pauseFrames[j] = runFrames;
        s.pauseMiddles[j] = middle;
    }
}

// The automatic level's decisions at position (the frame just analysed
// counted), once per window from targetFrames on and at maxFrames: the part
// ends at the longest pause (a run of quiet windows of minSilenceFrames or
// more) that began after it did, with its middle minFrames into it or later,
// at the lowest level in use that has one; with none by maxFrames, in the
// middle of its longest quiet stretch from minFrames on at the highest level
// in use; with none of those either, at maxFrames.
void cutAutomatic(SplitScanner *scanner, qint64 position)
{
    SplitScanner &s = *scanner;
    const qint64 length = position - s.segmentStart;
    const bool atMaximum = length >= s.counts.maxFrames;
    if ((length < s.counts.targetFrames || s.levelChosenAt == s.windowCount) && !atMaximum)
        return;
    s.levelChosenAt = s.windowCount;
    // The levels in use now, from the one the room's noise gives up to one
    // a few decibels higher (see chooseAutoLevels): a pause the noise breaks
    // into pieces at the lowest, or one in louder noise than the last minute
    // knew, is found higher. The runs under way count as far as they go;
    // windows lie on the stream from its start.
    const AutoLevels levels = chooseAutoLevels(s);
    const qint64 lastWindowEnd = s.windowCount * s.windowFrames;
    for (int j = levels.lowest; j <= levels.highest; ++j) {
        if (s.runWindows[size_t(j)] > 0)
            noteRun(scanner, size_t(j), lastWindowEnd, s.runWindows[size_t(j)] * s.windowFrames);
    }
    PartCuts cuts;
    int levelIndex = levels.highest; // the level the cut is made at
    for (int j = levels.lowest; j <= levels.highest && cuts.atPause < 0; ++j) {
        if (s.pauseMiddles[size_t(j)] >= 0) {
            cuts.atPause = s.pauseMiddles[size_t(j)];
            levelIndex = j;
        }
    }
    if (cuts.atPause < 0 && !atMaximum)
        return;
    if (cuts.atPause < 0) {
        // No pause: rather than inside whatever sounds at the maximum, in
        // the longest quiet stretch.
        if (s.gapMiddles[size_t(levels.highest)] > s.segmentStart)
            cuts.atPause = s.gapMiddles[size_t(levels.highest)];
        else
            cuts.forced = position;
    }
    s.segmentStart = takeCuts(cuts, s.segmentStart, &s.segments);
    s.lowestUsed = std::min(s.lowestUsed, levelIndex);
    s.highestUsed = std::max(s.highestUsed, levelIndex);
    s.gapFrames.fill(0);
    s.gapMiddles.fill(-1);
    s.pauseFrames.fill(0);
    s.pauseMiddles.fill(-1);
}

} // namespace

namespace {

// For a Fitted scanner: counts the windows of the run of quiet windows at
// the level with index j that ends at runEnd, if it is a pause, from the
// recording's first sound on.
void noteFittedPause(SplitScanner *scanner, size_t j, qint64 runEnd)
{
    SplitScanner &s = *scanner;
    if (s.runWindows[j] * s.windowFrames < s.counts.minSilenceFrames || s.fittedFirstSound < 0)
        return;
    const qint64 sounding = (runEnd - s.fittedFirstSound) / s.windowFrames;
    s.fittedQuietPauseWindows[j] += std::clamp<qint64>(sounding, 0, s.runWindows[j]);
}

} // namespace

void endWindow(SplitScanner *scanner, double windowPower, qint64 position)
{
    SplitScanner &s = *scanner;
    const double power = windowPower / double(s.windowFrames / s.groupFrames);
    s.windowPower = 0.0;
    s.framesInWindow = 0;
    ++s.windowCount;

    // The levels at which this window is quiet: the first one on, or none.
    int firstQuiet = 0;
    int levels = 1;
    const bool automatic = s.measure == QuietMeasure::Automatic || s.measure == QuietMeasure::Fitted;
    if (automatic) {
        const int bin = windowLevelBin(power);
        // Silence before the recording's first sound is not the room's.
        if (s.measure == QuietMeasure::Fitted && s.fittedFirstSound >= 0 && position > s.fittedFirstSound)
            ++s.fittedWindows[size_t(bin)];
        ++s.slotWindows[size_t(s.slot)][size_t(bin)];
        ++s.recentWindows[size_t(bin)];
        ++s.recentCount;
        ++s.shortWindows[size_t(bin)];
        ++s.shortCount;
        if (++s.windowsInSlot == autoSlotWindows) {
            // The oldest slot leaves the recent past and is used again, and
            // the slot autoShortSlots back leaves the last seconds.
            s.slot = (s.slot + 1) % autoSlotCount;
            const auto &older = s.slotWindows[size_t((s.slot + autoSlotCount - autoShortSlots) % autoSlotCount)];
            for (int b = 0; b < autoBinCount; ++b) {
                s.shortWindows[size_t(b)] -= older[size_t(b)];
                s.shortCount -= older[size_t(b)];
            }
            auto &oldest = s.slotWindows[size_t(s.slot)];
            for (int b = 0; b < autoBinCount; ++b) {
                s.recentWindows[size_t(b)] -= oldest[size_t(b)];
                s.recentCount -= oldest[size_t(b)];
            }
            oldest.fill(0);
            s.windowsInSlot = 0;
        }
        firstQuiet = firstQuietLevel(bin);
        levels = autoLevelCount;
    } else if (!(power < s.quietPower)) {
        firstQuiet = 1;
    }
    for (int j = 0; j < firstQuiet && j < levels; ++j) {
        // A run of quiet windows ends at the start of this window.
        if (automatic && s.runWindows[size_t(j)] > 0) {
            noteRun(scanner, size_t(j), position - s.windowFrames, s.runWindows[size_t(j)] * s.windowFrames);
            if (s.measure == QuietMeasure::Fitted)
                noteFittedPause(scanner, size_t(j), position - s.windowFrames);
        }
        s.runWindows[size_t(j)] = 0;
    }
    for (int j = firstQuiet; j < levels; ++j)
        ++s.runWindows[size_t(j)];
    // The automatic level finds its pauses as their runs end (noteRun).
    if (automatic || firstQuiet > 0)
        return;
    const qint64 run = s.runWindows[0] * s.windowFrames;
    if (run >= s.counts.minSilenceFrames) {
        // The middle frame of the quiet run, the earlier of two middles.
        s.candidate = position - 1 - run / 2;
        s.pauseStart = position - run;
    }
}

void cutWindowed(SplitScanner *scanner, qint64 position)
{
    SplitScanner &s = *scanner;
    if (s.measure == QuietMeasure::Automatic) {
        cutAutomatic(scanner, position);
        return;
    }
    const qint64 candidate = s.candidate;
    // A part that begins inside a pause (at the middle of the pause that ended
    // the part before, or in a long silence) must not end in that same pause:
    // its middle moves on as the pause goes on, and the part would be a few
    // milliseconds of it. Every cut point at or before the start of the part
    // lies in a pause that began no later than the part, so it is ruled out
    // as well; nothing has to be forgotten after a cut.
    const bool usable = s.pauseStart > s.segmentStart && candidate - s.segmentStart >= s.counts.minSilenceFrames;
    const PartCuts cuts = dueCuts(s.counts, s.segmentStart, position, usable ? candidate : -1, false);
    if (cuts.atPause < 0 && cuts.forced < 0)
        return;
    s.segmentStart = takeCuts(cuts, s.segmentStart, &s.segments);
}

namespace {

// The walk both windowed measures take through a block of frames: frames go
// into the window under way, a window that is full ends (endWindow), and a
// part that is long enough may be cut. Most frames only add to the window:
// the rest of the window (or of the block) is added in one go, by
// addRun(count, &windowPower), while no part can end within it; near a cut
// the frames go one by one, by addFrame(&windowPower). Both add in the same
// order, so the sums are the same either way.
template<typename AddRun, typename AddFrame>
void walkWindows(SplitScanner *scanner, qint64 frames, const AddRun &addRun, const AddFrame &addFrame)
{
    SplitScanner &s = *scanner;
    const qint64 cutLength = firstCutLength(s.counts);
    const qint64 windowFrames = s.windowFrames;
    double windowPower = s.windowPower;
    qint64 framesInWindow = s.framesInWindow;
    qint64 position = s.position;
    auto endWindowHere = [&]() {
        endWindow(&s, windowPower, position);
        windowPower = 0.0;
        framesInWindow = 0;
    };

    qint64 k = 0;
    while (k < frames) {
        const qint64 run = std::min<qint64>(windowFrames - framesInWindow, frames - k);
        if (run < cutLength - (position - s.segmentStart)) {
            addRun(run, &windowPower);
            position += run;
            framesInWindow += run;
            k += run;
            if (framesInWindow == windowFrames)
                endWindowHere();
            continue;
        }
        addFrame(&windowPower);
        ++k;
        ++position;
        if (++framesInWindow == windowFrames)
            endWindowHere();
        // Until a Fitted scanner has chosen, its first cut waits for the choice.
        if (position - s.segmentStart >= cutLength && s.measure != QuietMeasure::Fitted)
            cutWindowed(&s, position);
    }
    s.windowPower = windowPower;
    s.framesInWindow = framesInWindow;
    s.position = position;
}

} // namespace

qsizetype analyzeBytesWindowed(const char *data, qsizetype size, int channels, SplitScanner *scanner)
{
    const qsizetype frameBytes = 4 * qsizetype(channels);
    const qsizetype frames = size / frameBytes;
    const char *p = data;
    walkWindows(
        scanner, frames,
        [&](qint64 count, double *windowPower) {
            *windowPower = addFramePowers(*windowPower, p, count, channels);
            p += count * frameBytes;
        },
        [&](double *windowPower) {
            *windowPower = addFramePowers(*windowPower, p, 1, channels);
            p += frameBytes;
        });
    return frames * frameBytes;
}

qsizetype analyzeBytesInBand(const char *data, qsizetype size, int channels, SplitScanner *scanner)
{
    SplitScanner &s = *scanner;
    const qsizetype frameBytes = 4 * qsizetype(channels);
    const qsizetype frames = size / frameBytes;
    const qint64 groupFrames = s.groupFrames;
    const double scale = 1.0 / double(groupFrames * channels);
    BandFilter band = s.band;
    double groupSum = s.groupSum;
    qint64 framesInGroup = s.framesInGroup;

    const char *p = data;
    // One frame into the group under way, summed in the order of
    // scanFrameInBand.
    auto addFrame = [&](double *windowPower) {
        groupSum = addSamples(groupSum, p, channels);
        p += frameBytes;
        if (++framesInGroup == groupFrames) {
            endGroup(groupSum * scale, &band, windowPower);
            groupSum = 0.0;
            framesInGroup = 0;
        }
    };
    // A run is taken in whole groups where it can be, summed in the same
    // order as frame by frame (a group's frames are its samples one after
    // the other).
    auto addRun = [&](qint64 count, double *windowPower) {
        qint64 left = count;
        for (; left > 0 && framesInGroup > 0; --left)
            addFrame(windowPower);
        for (; left >= groupFrames; left -= groupFrames, p += groupFrames * frameBytes)
            endGroup(addSamples(0.0, p, int(groupFrames) * channels) * scale, &band, windowPower);
        for (; left > 0; --left)
            addFrame(windowPower);
    };
    walkWindows(scanner, frames, addRun, addFrame);
    s.band = band;
    s.groupSum = groupSum;
    s.framesInGroup = framesInGroup;
    return frames * frameBytes;
}

void chooseFittedMeasure(SplitScanner *scanner)
{
    SplitScanner &s = *scanner;
    FittedChoice choice;
    choice.decidedAt = s.position;
    qint64 counted = 0;
    for (const qint32 windows : s.fittedWindows)
        counted += windows;
    const int level = autoLevelsFrom(s.fittedWindows, counted, s.fittedWindows, 0).lowest;
    // The pauses so far, the runs under way included.
    const qint64 lastWindowEnd = s.windowCount * s.windowFrames;
    noteFittedPause(scanner, size_t(level), lastWindowEnd);
    qint64 silentPauses = s.fittedSilentPauseWindows;
    if (s.fittedSilentRun * s.windowFrames >= s.counts.minSilenceFrames)
        silentPauses += s.fittedSilentRun;
    qint64 silent = silentPauses;
    qint64 quiet = s.fittedQuietPauseWindows[size_t(level)];
    // Without a pause to the automatic level yet, its quiet windows.
    if (quiet == 0) {
        silent = s.fittedSilentWindows;
        for (int b = 0; b < autoBinCount; ++b) {
            if (firstQuietLevel(b) <= level)
                quiet += s.fittedWindows[size_t(b)];
        }
    }
    choice.silentFrames = silent * s.windowFrames;
    choice.quietFrames = quiet * s.windowFrames;
    // Digital silence, or noise far enough below 0.005 that single samples
    // do not rise above it, leaves every frame of a pause quiet to the
    // per-frame test. Room noise that single samples rise above now and then
    // breaks its pauses into pieces shorter than a pause.
    choice.perSample = quiet == 0 || 2 * silent >= quiet;
    s.measure = choice.perSample ? QuietMeasure::Sample : QuietMeasure::Automatic;
    s.speechBand = s.speechBand && !choice.perSample;
    s.fitted = choice;
}

qsizetype analyzeBytesFitted(const char *data, qsizetype size, int channels, SplitScanner *scanner)
{
    SplitScanner &s = *scanner;
    const int width = frameWidth(channels);
    const qsizetype frameBytes = 4 * qsizetype(width);
    const qsizetype bytes = std::min<qint64>(size / frameBytes, s.fittedUntil - s.position) * frameBytes;

    // The per-frame test's quiet runs, and its silent windows (the windows
    // of the automatic level, on the stream from its start).
    SampleQuietRun run = s.sampleRun;
    qint64 position = s.position;
    qint64 firstSound = s.fittedFirstSound;
    qint64 silentWindows = s.fittedSilentWindows;
    qint64 silentRun = s.fittedSilentRun;
    qint64 silentPauses = s.fittedSilentPauseWindows;
    bool sounds = s.fittedWindowSounds;
    const qint64 minSilenceFrames = s.counts.minSilenceFrames;
    const qint64 windowFrames = s.windowFrames;
    forEachFrameLevel(data, bytes, width, [&](double level) {
        noteFrameLevel(level, position, minSilenceFrames, &run);
        if (run.frames == 0) {
            sounds = true;
            if (firstSound < 0)
                firstSound = position;
        }
        if (++position % windowFrames == 0) {
            if (!sounds && firstSound >= 0) {
                ++silentWindows;
                ++silentRun;
            } else {
                if (silentRun * windowFrames >= minSilenceFrames)
                    silentPauses += silentRun;
                silentRun = 0;
            }
            sounds = false;
        }
    });
    s.sampleRun = run;
    s.fittedFirstSound = firstSound;
    s.fittedSilentWindows = silentWindows;
    s.fittedSilentRun = silentRun;
    s.fittedSilentPauseWindows = silentPauses;
    s.fittedWindowSounds = sounds;

    // The automatic level's windows over the same frames, in which no part
    // can end yet.
    const qsizetype used = s.speechBand ? analyzeBytesInBand(data, bytes, width, scanner)
                                        : analyzeBytesWindowed(data, bytes, width, scanner);
    if (s.position < s.fittedUntil)
        return used;
    chooseFittedMeasure(scanner);
    // The measure kept decides on the frame just analysed, as it would have
    // on its own.
    if (s.position > 0 && s.position - s.segmentStart >= firstCutLength(s.counts)) {
        if (s.measure == QuietMeasure::Sample)
            s.segmentStart = cutSampleRun(s.counts, s.segmentStart, s.position, &s.sampleRun, &s.segments);
        else
            cutWindowed(scanner, s.position);
    }
    return used + analyzeBytes(data + used, size - used, channels, scanner);
}

bool closeSplitScanner(SplitScanner *scanner, SplitResult *result, QString *errorText)
{
    if (scanner->measure == QuietMeasure::Fitted)
        chooseFittedMeasure(scanner);
    if (scanner->segmentStart < scanner->position)
        scanner->segments.append(Segment{scanner->segmentStart, scanner->position, QString()});
    if (scanner->segments.isEmpty()) {
        if (errorText)
            *errorText = Quorrin::tr(QuorrinText::noSamples);
        return false;
    }
    result->segments = scanner->segments;
    result->totalFrames = scanner->position;
    result->fitted = scanner->fitted;
    if (scanner->measure == QuietMeasure::Automatic) {
        if (scanner->lowestUsed <= scanner->highestUsed) {
            result->quietLevelDecibels =
                DecibelRange{autoLevelDecibels(scanner->lowestUsed), autoLevelDecibels(scanner->highestUsed)};
        } else {
            const int level = autoLevelDecibels(chooseAutoLevel(*scanner));
            result->quietLevelDecibels = DecibelRange{level, level};
        }
    }
    return true;
}

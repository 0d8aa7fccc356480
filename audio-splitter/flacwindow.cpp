#include "flacwindow.h"

#include "partformat.h"

#include <algorithm>
#include <cmath>

namespace {

// The estimate when block number (counted from 0, ending at its number + 1
// times the block length) closed: 0 before the first.
double closedBytes(const FlacWindow &window, qint64 blocks)
{
    if (blocks <= 0)
        return 0.0;
    return window.closedAt.at(qsizetype((blocks - 1) % window.closedAt.size()));
}

// What the estimate holds for frames start to end of the recording, where
// end is at most what it has taken: the closed blocks between them as
// estimated, the frames outside them as large as FLAC can make them.
double estimateBetween(const FlacWindow &window, qint64 start, qint64 end)
{
    const qint64 firstBlock = (start + flacEstimateBlockFrames - 1) / flacEstimateBlockFrames;
    const qint64 lastBlock = end / flacEstimateBlockFrames;
    if (lastBlock <= firstBlock)
        return window.worstFrameBytes * double(end - start);
    return window.worstFrameBytes * double(firstBlock * flacEstimateBlockFrames - start)
           + closedBytes(window, lastBlock) - closedBytes(window, firstBlock)
           + window.worstFrameBytes * double(end - lastBlock * flacEstimateBlockFrames);
}

} // namespace

bool fitsFlacWindow(qint64 maxBytes, int channels)
{
    return makeFlacWindow(SplitFrameCounts(), maxBytes, channels).budget
           >= 4 * flacWorstFrameBytes(channels) * flacEstimateBlockFrames;
}

FlacWindow makeFlacWindow(const SplitFrameCounts &frames, qint64 maxBytes, int channels)
{
    FlacWindow window;
    window.frames = frames;
    // What the estimate leaves out (the headers of the file, a block of
    // the part's own cut across two of the stream's) and a margin for its
    // own error.
    window.worstFrameBytes = flacWorstFrameBytes(channels);
    window.budget = 0.99 * (double(maxBytes - flacMetadataBytes) - window.worstFrameBytes * flacEstimateBlockFrames);
    window.estimate = makeFlacEstimate(channels);
    window.closedAt.resize(qsizetype(frames.maxFrames / flacEstimateBlockFrames + 3));
    return window;
}

SplitFrameCounts flacPartCounts(FlacWindow *window, const SplitScanner &scanner)
{
    FlacWindow &w = *window;
    const qint64 start = scanner.segmentStart;
    const qint64 position = scanner.position;
    if (start != w.partStart) {
        w.partStart = start;
        w.fromLength = -1;
        w.targetLength = -1;
    }
    const double bytes = estimateBetween(w, start, position);
    const qint64 length = position - start;
    if (w.fromLength < 0 && bytes >= flacFillFrom * w.budget)
        w.fromLength = length;
    if (w.targetLength < 0 && bytes >= flacFillTarget * w.budget)
        w.targetLength = length;
    // Where the part could reach the budget, were every frame from here on
    // as large as FLAC can make it: the estimate is renewed block by block,
    // and the longest part moves on with it.
    const qint64 longest = length + std::max<qint64>(0, qint64(std::floor((w.budget - bytes) / w.worstFrameBytes)));
    SplitFrameCounts counts = w.frames;
    counts.maxFrames = std::max<qint64>(1, std::min(w.frames.maxFrames, longest));
    counts.minFrames = std::min(w.frames.minFrames, w.fromLength >= 0 ? w.fromLength : counts.maxFrames);
    counts.targetFrames = std::min(w.frames.targetFrames, w.targetLength >= 0 ? w.targetLength : counts.maxFrames);
    counts.minFrames = std::min(counts.minFrames, counts.maxFrames);
    return counts;
}

qsizetype analyzeBytesWithinFlacWindow(const char *data, qsizetype size, int channels, SplitScanner *scanner,
                                       FlacWindow *window)
{
    FlacWindow &w = *window;
    const qsizetype frameBytes = 4 * qsizetype(frameWidth(channels));
    qsizetype used = 0;
    while (size - used >= frameBytes) {
        // Up to the end of the estimate's block under way, so that the
        // counts are renewed with every block.
        const qint64 room = flacEstimateBlockFrames - w.estimate.framesInBlock;
        const qint64 frames = std::min<qint64>((size - used) / frameBytes, room);
        const qsizetype bytes = qsizetype(frames) * frameBytes;
        estimateFlacFrames(&w.estimate, data + used, frames);
        if (w.estimate.framesInBlock == 0)
            w.closedAt[qsizetype((w.estimate.blocks - 1) % w.closedAt.size())] = w.estimate.bytes;
        scanner->counts = flacPartCounts(window, *scanner);
        if (scanner->measure == QuietMeasure::Fitted)
            scanner->fittedUntil =
                std::max(scanner->position, std::min(scanner->fittedUntil, firstCutLength(scanner->counts)));
        // The block's frames are fewer than any part may hold (the window
        // is only used when the cap takes several blocks), so a part that
        // begins among them cannot end among them with the counts of the
        // part before; it gets its own after them.
        const qsizetype parts = scanner->segments.size();
        used += analyzeBytes(data + used, bytes, channels, scanner);
        if (scanner->segments.size() != parts)
            scanner->counts = flacPartCounts(window, *scanner);
    }
    return used;
}

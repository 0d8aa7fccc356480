#ifndef QUORRIN_FLACWINDOW_H
#define QUORRIN_FLACWINDOW_H

#include "flacestimate.h"
#include "splitscanner.h"

#include <QList>

// The window of FLAC parts under a size cap. How far FLAC compresses is
// known only from the sound, so the window is not a number of frames fixed
// in advance: the FLAC estimate (flacestimate.h) follows the frames as the
// split search takes them, and before each block the search analyses, and
// whenever a part begins, the part under way gets its counts anew: it may
// end at a pause once its estimate reaches flacFillFrom of the cap, takes a
// pause at once from flacFillTarget of it, and is forced to end where the
// estimate could reach the cap, were every frame from the last block on as
// large as FLAC can make it. The window of --max holds as well; the smaller
// bound wins.
constexpr double flacFillFrom = 0.96;
constexpr double flacFillTarget = 0.98;

struct FlacWindow
{
    SplitFrameCounts frames; // the window of --max
    double budget = 0.0; // the bytes the estimate of a part's blocks may reach
    double worstFrameBytes = 0.0;
    FlacEstimate estimate;
    // The estimate when each of the last blocks closed, by block number
    // modulo its size: enough for the longest part.
    QList<double> closedAt;
    qint64 partStart = -1; // the part the lengths below belong to
    qint64 fromLength = -1; // its length when it reached flacFillFrom, -1 before
    qint64 targetLength = -1; // likewise flacFillTarget
};

// Whether a cap of maxBytes holds FLAC parts of several blocks of channels
// channels at worst, as the window needs; below that, the parts are sized
// from the uncompressed samples (framesWithinSize).
[[nodiscard]] bool fitsFlacWindow(qint64 maxBytes, int channels);

// The window of parts of channels channels within frames and, in FLAC,
// within maxBytes.
FlacWindow makeFlacWindow(const SplitFrameCounts &frames, qint64 maxBytes, int channels);

// The counts of the part under way in scanner, which has analysed the frames
// the estimate has taken.
SplitFrameCounts flacPartCounts(FlacWindow *window, const SplitScanner &scanner);

// Like analyzeBytes, with the counts of each part kept within the window:
// the frames go to the estimate and the scanner block by block.
qsizetype analyzeBytesWithinFlacWindow(const char *data, qsizetype size, int channels, SplitScanner *scanner,
                                       FlacWindow *window);

#endif

#ifndef QUORRIN_FLACESTIMATE_H
#define QUORRIN_FLACESTIMATE_H

#include <QList>
#include <QtGlobal>

#include <array>
#include <vector>

// The bytes FLAC takes for the 16-bit samples of a stretch of a recording,
// estimated from the decoded floats as they arrive, so that FLAC parts can
// be cut near a size cap in the one pass of the split search. ffmpeg's
// encoder writes blocks of flacBlockFrames frames, each channel with its
// own predictor and Rice parameters; the estimate codes each block of the
// stream with the best of FLAC's fixed predictors (orders 0 to 4) and a
// Rice parameter per partition of flacEstimatePartitionFrames frames (for
// two channels also as left, right, mid and side, whichever pair is
// smallest). ffmpeg's linear prediction does better on most sound: on
// speech in noise its parts came to 0.87 to 0.96 of the estimate, on clean
// synthetic speech 0.7 of it.
constexpr qint64 flacEstimateBlockFrames = 4096;
constexpr int flacEstimatePartitionFrames = 256;
constexpr int flacEstimatePartitions = int(flacEstimateBlockFrames / flacEstimatePartitionFrames);
constexpr int flacEstimateOrders = 5;

// One channel as FLAC codes it (for two channels also mid and side): the
// last samples, the residuals of each fixed predictor so far, and the sum
// of their sizes per partition of the block under way.
struct FlacChannelSums
{
    std::array<qint32, 4> last{}; // the residuals of orders 0 to 3 of the last sample
    std::array<std::array<double, flacEstimatePartitions>, flacEstimateOrders> sums{};
};

struct FlacEstimate
{
    int channels = 1;
    std::vector<FlacChannelSums> coded; // channels, then mid and side for two
    qint64 framesInBlock = 0;
    qint64 blocks = 0; // blocks closed
    double bytes = 0.0; // the estimate of the closed blocks together
};

// An estimate for frames of the given number of channels (at least 1).
FlacEstimate makeFlacEstimate(int channels);

// The most bytes a frame can add: its samples uncompressed and what FLAC
// adds to a block, per frame.
double flacWorstFrameBytes(int channels);

// Takes frames whole frames of interleaved little-endian 32-bit floats at
// data into the block under way, which must have room for them; closes the
// block when it is full.
void estimateFlacFrames(FlacEstimate *estimate, const char *data, qint64 frames);

#endif

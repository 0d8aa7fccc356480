#include "flacestimate.h"

#include "framelevels.h"

#include <algorithm>
#include <cmath>

namespace {

// What FLAC writes around the residuals of a block, counted high: the frame
// header (sync, sizes, the frame number in up to six bytes, its check) and
// the frame's check, then per channel the subframe header and the header of
// the residual (coding method and partition order), and per partition its
// Rice parameter, all in bits.
constexpr double frameHeaderBits = (16 + 2) * 8;
constexpr double subframeHeaderBits = 8 + 6;
constexpr double partitionHeaderBits = 4;

// The sample as the 16-bit stream holds it: the float scaled, rounded and
// clipped (not-a-number counts as silence).
qint32 sample16(double value)
{
    if (!(value == value))
        return 0;
    return qint32(std::clamp(std::lrint(value * 32768.0), -32768L, 32767L));
}

// Bits that Rice codes of the best parameter take for frames residuals
// whose folded values sum to sum (each residual r folded to 2|r|, or 2|r|
// - 1 for a negative one, summed as 2|r|): a residual takes parameter + 1
// bits and its folded value shifted right by the parameter; the low bits
// shifted away average half their range.
double riceBits(double sum, qint64 frames)
{
    if (frames <= 0)
        return 0.0;
    const double n = double(frames);
    double best = n + sum;
    for (int k = 1; k < 24; ++k) {
        const double scale = std::ldexp(1.0, -k);
        const double bits = n * (k + 1) + std::max(0.0, sum * scale - n * (1.0 - scale) / 2.0);
        best = std::min(best, bits);
        if (sum * scale < n)
            break;
    }
    return best;
}

// The bits of one coded channel's block of frames frames at its best fixed
// predictor; sampleBits for its warm-up samples.
double channelBits(const FlacChannelSums &channel, qint64 frames, int sampleBits)
{
    double best = 0.0;
    for (int order = 0; order < flacEstimateOrders; ++order) {
        double bits = subframeHeaderBits + double(order * sampleBits);
        for (int p = 0; p < flacEstimatePartitions; ++p) {
            const qint64 first = qint64(p) * flacEstimatePartitionFrames;
            const qint64 end = std::min<qint64>(first + flacEstimatePartitionFrames, frames);
            if (end <= first)
                break;
            // The warm-up samples of a block have no residuals.
            const qint64 residuals = end - std::max<qint64>(first, order);
            bits += partitionHeaderBits + riceBits(channel.sums[size_t(order)][size_t(p)], residuals);
        }
        if (order == 0 || bits < best)
            best = bits;
    }
    return best;
}

// Adds the residuals of every fixed predictor of the next sample x of a
// coded channel, the one at index inBlock of its block, to partition p (the
// first samples of a block are its predictors' warm-up, not residuals).
inline void addSample(FlacChannelSums *channel, qint32 x, qint64 inBlock, int p)
{
    qint32 residual = x;
    for (int order = 0; order < flacEstimateOrders; ++order) {
        if (inBlock >= order)
            channel->sums[size_t(order)][size_t(p)] += 2.0 * std::abs(double(residual));
        if (order < 4) {
            const qint32 previous = channel->last[size_t(order)];
            channel->last[size_t(order)] = residual;
            residual -= previous;
        }
    }
}

void closeBlock(FlacEstimate *estimate)
{
    const qint64 frames = estimate->framesInBlock;
    std::array<double, 4> stereo{};
    double block = 0.0;
    for (size_t c = 0; c < estimate->coded.size(); ++c) {
        // The side channel of two holds 17 bits.
        const double bits = channelBits(estimate->coded[c], frames, c == 3 ? 17 : 16);
        if (estimate->channels == 2)
            stereo[c] = bits;
        else
            block += bits;
        for (auto &order : estimate->coded[c].sums)
            order.fill(0.0);
    }
    // Left and right, or one of them or the mid channel with the side.
    if (estimate->channels == 2)
        block = std::min({stereo[0] + stereo[1], stereo[0] + stereo[3], stereo[1] + stereo[3], stereo[2] + stereo[3]});
    estimate->bytes += std::ceil((frameHeaderBits + block) / 8.0);
    estimate->framesInBlock = 0;
    ++estimate->blocks;
}

} // namespace

FlacEstimate makeFlacEstimate(int channels)
{
    FlacEstimate estimate;
    estimate.channels = std::max(1, channels);
    estimate.coded.resize(size_t(estimate.channels == 2 ? 4 : estimate.channels));
    return estimate;
}

double flacWorstFrameBytes(int channels)
{
    const int width = std::max(1, channels);
    return (frameHeaderBits + width * (subframeHeaderBits + 1.0)) / 8.0 / double(flacEstimateBlockFrames) + 2.0 * width
           + (width == 2 ? 1.0 / 8.0 : 0.0);
}

void estimateFlacFrames(FlacEstimate *estimate, const char *data, qint64 frames)
{
    const int channels = estimate->channels;
    for (qint64 f = 0; f < frames; ++f, data += 4 * channels) {
        const qint64 inBlock = estimate->framesInBlock;
        const int p = int(inBlock / flacEstimatePartitionFrames);
        if (channels == 2) {
            const qint32 left = sample16(sampleAt(data, 0));
            const qint32 right = sample16(sampleAt(data, 1));
            addSample(&estimate->coded[0], left, inBlock, p);
            addSample(&estimate->coded[1], right, inBlock, p);
            addSample(&estimate->coded[2], (left + right) >> 1, inBlock, p);
            addSample(&estimate->coded[3], left - right, inBlock, p);
        } else {
            for (int c = 0; c < channels; ++c)
                addSample(&estimate->coded[size_t(c)], sample16(sampleAt(data, c)), inBlock, p);
        }
        if (++estimate->framesInBlock == flacEstimateBlockFrames)
            closeBlock(estimate);
    }
}

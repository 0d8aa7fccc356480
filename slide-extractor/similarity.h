#pragma once

#include <QImage>
#include <QList>
#include <QRect>

// How alike two frames look, from 0.0 (every red, green and blue value differs
// by 255) to 1.0 (equal colours): one minus the mean absolute channel
// difference over all pixels, divided by 255. Alpha is ignored. Frames of
// different sizes score 0.0; two null images score 1.0.
double frameSimilarity(const QImage &first, const QImage &second);

// How two frames are measured against each other.
enum class CompareMode {
    // One minus the mean absolute channel difference (frameSimilarity).
    Mean,
    // One minus the share of 8x8 blocks whose average colour changed by more
    // than a noise tolerance once the change in overall brightness is taken
    // out: blind to sensor noise, compression and flicker, but not to a new
    // line of text.
    Robust,
};

// Everything that decides whether two frames are alike.
struct FrameComparison
{
    CompareMode mode = CompareMode::Mean;
    double threshold = 0.99;
    // Areas of the frame, in pixels, left out of the comparison; parts
    // outside the frame do not matter.
    QList<QRect> ignoredAreas;
};

// The threshold the robust measure uses unless one is given: at most 0.1 %
// of the blocks may change.
constexpr double robustDefaultThreshold = 0.999;

// How much an average block colour may move, in levels of 255, before the
// robust measure counts the block as changed.
constexpr int robustTolerance = 16;

// The side of the square blocks the robust measure averages over.
constexpr int robustBlockSize = 8;

// The score of second against first under the comparison's measure, with its
// ignored areas left out. Frames of different sizes score 0.0; when nothing
// is left to compare the score is 1.0. With the mean measure and no ignored
// area this is exactly frameSimilarity.
double frameScore(const QImage &first, const QImage &second, const FrameComparison &comparison);

// True when the score reaches the threshold (a NaN threshold never does).
bool framesAlike(const QImage &first, const QImage &second, const FrameComparison &comparison);

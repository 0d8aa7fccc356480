#ifndef TESSARY_SIMILARITY_H
#define TESSARY_SIMILARITY_H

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
    // than a noise tolerance once the typical (median) change of the whole
    // picture is taken out: blind to sensor noise, compression and
    // brightness flicker, but not to a new line of text.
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

// The threshold the robust measure uses unless one is given: at most 0.2 %
// of the blocks may change. On filmed talks a moving pointer changed up to
// 0.08 % of the blocks and a new line of text at least 1 %.
constexpr double robustDefaultThreshold = 0.998;

// How far an average block colour may move against the typical move of the
// whole picture, in levels of 255 on any of red, green and blue, before the
// robust measure counts the block as changed. Strong sensor noise moved 8x8
// averages by up to about 30; black text covering a sixth of a white block
// moves it by more than 40.
constexpr int robustTolerance = 32;

// The side of the square blocks the robust measure averages over.
constexpr int robustBlockSize = 8;

// The score of second against first under the comparison's measure, with its
// ignored areas left out. Frames of different sizes score 0.0; when nothing
// is left to compare the score is 1.0. With the mean measure and no ignored
// area this is exactly frameSimilarity.
double frameScore(const QImage &first, const QImage &second, const FrameComparison &comparison);

// True when the score reaches the threshold (a NaN threshold never does).
bool framesAlike(const QImage &first, const QImage &second, const FrameComparison &comparison);

#endif

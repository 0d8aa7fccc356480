#ifndef TESSARY_SIMILARITY_H
#define TESSARY_SIMILARITY_H

#include <QImage>
#include <QList>
#include <QPoint>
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
    // picture, up to what flicker can do, is taken out, after the second
    // frame is shifted onto the first (bestShift): blind to sensor noise,
    // compression, brightness flicker and a shaking camera, but not to a new
    // line of text. Frames too small for one block are compared by the mean.
    Robust,
    // One of the two, chosen by the walk over the frames from the first
    // samples of the talk (autocompare.h); no comparison is ever made in it.
    Auto,
};

// One of the four numbers of an ignored area: whole pixels, or a percentage
// of the frame's width (left, width) or height (top, height).
struct AreaLength
{
    double value = 0.0;
    bool percent = false;
};

// An ignored area given with percentages, resolved against the size of each
// frame compared.
struct ScaledArea
{
    AreaLength left;
    AreaLength top;
    AreaLength width;
    AreaLength height;
};

// Everything that decides whether two frames are alike.
struct FrameComparison
{
    CompareMode mode = CompareMode::Mean;
    double threshold = 0.99;
    // Areas of the frame, in pixels, left out of the comparison; parts
    // outside the frame do not matter.
    QList<QRect> ignoredAreas;
    // More areas left out, any of whose numbers may be percentages.
    QList<ScaledArea> scaledAreas;
};

// The part of a frame of the given size that an area covers: percentages
// are taken of the frame's size and the edges rounded outwards to whole
// pixels; what lies outside the frame is dropped, however far out the area
// reaches. Empty when the area misses the frame.
QRect areaInFrame(const QRect &area, int width, int height);
QRect areaInFrame(const ScaledArea &area, int width, int height);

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

// How far the typical change of the whole picture may go, in levels of 255,
// and still be taken out as flicker or a drift of exposure: 10 % of the
// range. Filmed talks flickered by up to 2.5 % (about 6 levels); a change to
// another flat picture (red to blue) moves every block far beyond it, and
// what goes past it counts.
constexpr float robustMaxFlicker = 25.5f;

// What a robust comparison found, block by block, on the grid of the first
// frame.
struct BlockComparison
{
    double score = 1.0;
    // Where the second frame's picture lies against the first's (bestShift).
    QPoint shift;
    int columns = 0;
    int rows = 0;
    // One per block, row after row: true when the block changed. Blocks left
    // out (ignored, or shifted off the second frame) are false.
    QList<bool> changed;
    // One per block: true when the block took part (the score's share is of
    // these).
    QList<bool> compared;
};

// The robust comparison of second against first, with the comparison's
// ignored areas and the blocks marked in leftOut (same grid, empty for
// none) left out. Frames of different sizes score 0.0; frames too small for
// one block get their mean score and no blocks.
BlockComparison compareBlocks(const QImage &first, const QImage &second, const FrameComparison &comparison,
                              const QList<bool> &leftOut = {});

// The score of a comparison once the blocks marked in leftOut (same grid)
// are left out as well: the share of the remaining compared blocks that did
// not change, 1.0 when none remains. The typical change taken out stays the
// one of every block compared. A comparison without blocks (frames too
// small, or of different sizes) keeps its score.
double scoreWithout(const BlockComparison &found, const QList<bool> &leftOut);

// Three frames of a possible transition: `middle` and `after` follow
// `before`, and the shifts are where their pictures lie against it (as
// compareBlocks finds them).
struct TransitionFrames
{
    QImage before;
    QImage middle;
    QImage after;
    QPoint middleShift;
    QPoint afterShift;
};

// Whether `middle` is a picture caught on its way from `before` to `after`
// (a fade, a dissolve, a wipe): block by block, its colour lies between
// theirs give or take the noise tolerance (at most the threshold's share of
// the blocks may not), and it has not yet arrived: either `after` differs
// from it as a change would (afterChanged), or on the blocks that change
// most, it has gone less than 95 % of the way. The comparison's ignored
// areas and the blocks marked in leftOut (empty for none) take no part.
[[nodiscard]] bool isInBetween(const TransitionFrames &frames, bool afterChanged, const FrameComparison &comparison,
                               const QList<bool> &leftOut = {});

// The score of second against first under the comparison's measure, with its
// ignored areas left out. Frames of different sizes score 0.0; when nothing
// is left to compare the score is 1.0. With the mean measure and no ignored
// area this is exactly frameSimilarity.
double frameScore(const QImage &first, const QImage &second, const FrameComparison &comparison);

// True when the score reaches the threshold (a NaN threshold never does).
[[nodiscard]] bool framesAlike(const QImage &first, const QImage &second, const FrameComparison &comparison);

#endif

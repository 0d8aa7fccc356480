#ifndef TESSARY_ALIGNMENT_H
#define TESSARY_ALIGNMENT_H

#include <QImage>
#include <QPoint>
#include <QPointF>

// How far, in whole pixels along each axis, the robust comparison looks for
// the shift of a hand-held or wobbling camera between two samples. A camera
// held by hand moved the picture by up to 3 pixels between samples a second
// apart.
constexpr int robustMaxShift = 4;

// The shift (dx, dy), each within +-maxShift, under which `second` matches
// `first` best: the pixel of `second` at (x + dx, y + dy) shows what `first`
// shows at (x, y). Found by the least sum of absolute differences of the
// brightness of both frames, each with its own mean brightness taken out (so
// flicker does not pull the match), over the part of `first` that lies more
// than maxShift pixels inside its edges. Of equally good shifts the shortest
// wins, and a shift must beat no shift by more than noise could (see the
// code), so frames that match no better shifted give (0, 0); so do frames of
// different sizes and frames too small to leave anything inside that margin.
//
// The search runs coarse to fine, on the brightness at half size before full
// size, so it does not try every shift at full size: on a picture whose best
// match stands out only at full size (detail finer than 2 pixels, nothing
// larger) it can settle on another shift than exhaustiveShift. Camera shake
// on real pictures moves larger shapes too.
[[nodiscard]] QPoint bestShift(const QImage &first, const QImage &second, int maxShift = robustMaxShift);

// The same answer found by trying every shift at full size: about five
// times slower on a 1280x720 frame. What bestShift is held against.
[[nodiscard]] QPoint exhaustiveShift(const QImage &first, const QImage &second, int maxShift = robustMaxShift);

// A camera zooming slowly in or out: the pixel of `second` at
// c + scale (p - c) + shift shows what `first` shows at p, where c is the
// centre of the frame.
struct Zoom
{
    double scale = 1.0;
    QPointF shift;
};

// The patches, zoomPatchColumns by zoomPatchRows, whose shifts tell a zoom.
constexpr int zoomPatchColumns = 6;
constexpr int zoomPatchRows = 4;

// How far, in whole pixels along each axis, a patch is looked for. A camera
// zooming by 0.8 % between samples a second apart moved the outer patches
// of a 1280x720 frame by 5 pixels on top of its shake.
constexpr int zoomMaxShift = 8;

// The zoom of `second` against `first`: each patch of the frame is shifted
// onto `second` as bestShift shifts the whole frame (within +-maxShift), and
// a zoom is fitted to the shifts of the patches whose picture holds enough
// detail to tell them (along x, along y or both), once more without those
// that lie more than 1.5 pixels off the first fit (a presenter, an inset).
// A zoom moves the patches apart or together in proportion to their
// distance from the centre; a picture that only moved gives scale 1.0 and
// its shift, and so does a zoom that moves the edges of the frame by less
// than a quarter of a pixel. Each patch is found to a fraction of a pixel,
// from the sums of differences a pixel either way of its best shift. Scale
// 1.0 and no shift when too few patches tell their place, or they lie too
// close together, and for frames bestShift cannot search.
[[nodiscard]] Zoom bestZoom(const QImage &first, const QImage &second, int maxShift = zoomMaxShift);

#endif

#ifndef TESSARY_ALIGNMENT_H
#define TESSARY_ALIGNMENT_H

#include <QImage>
#include <QPoint>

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

#endif

#include "alignment.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__GNUC__) && defined(__x86_64__)
#include <tmmintrin.h>
#define TESSARY_SSSE3_BRIGHTNESS 1
#endif

namespace {

// One level of the search: a brightness plane, row after row.
struct Plane
{
    QByteArray bytes;
    int width = 0;
    int height = 0;
};

const uchar *planeData(const Plane &plane)
{
    return reinterpret_cast<const uchar *>(plane.bytes.constData());
}

// The brightness at full resolution first, then each level half the size of
// the one before.
struct Pyramid
{
    qint64 key = 0;
    QList<Plane> levels;
};

#if defined(TESSARY_SSSE3_BRIGHTNESS)
// One colour of 16 pixels of 3 bytes, from the three 16-byte loads that hold
// them: `order` says where the colour lies in each load (-1: not there).
__attribute__((target("ssse3"))) inline __m128i gatherColour(const __m128i loads[3], const __m128i order[3])
{
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(loads[0], order[0]), _mm_shuffle_epi8(loads[1], order[1])),
                        _mm_shuffle_epi8(loads[2], order[2]));
}

// (red + 2 green + blue) / 4 on eight 16-bit values.
inline __m128i weighColours(__m128i r, __m128i g, __m128i b)
{
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(r, b), _mm_add_epi16(g, g)), 2);
}

// The brightness of the first width - width % 16 pixels of a row of 3-byte
// pixels, 16 at a time, into target; returns their sum. SSSE3's byte
// shuffle takes the three colours apart; the machine is asked for it at run
// time. Pixel by pixel the plane took about 0.7 ms of a 1280x720 frame,
// most of the shift search on a still camera.
__attribute__((target("ssse3"))) quint32 brightnessOf16s(const uchar *row, uchar *target, int width)
{
    const __m128i red[3] = {_mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
                            _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1),
                            _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13)};
    const __m128i green[3] = {_mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
                              _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1),
                              _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14)};
    const __m128i blue[3] = {_mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1),
                             _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1),
                             _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15)};
    const __m128i zero = _mm_setzero_si128();
    __m128i sums = zero;
    for (int x = 0; x + 16 <= width; x += 16) {
        const uchar *p = row + qsizetype(x) * 3;
        const __m128i loads[3] = {_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 16)),
                                  _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 32))};
        const __m128i r = gatherColour(loads, red);
        const __m128i g = gatherColour(loads, green);
        const __m128i b = gatherColour(loads, blue);
        const __m128i low =
            weighColours(_mm_unpacklo_epi8(r, zero), _mm_unpacklo_epi8(g, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i high =
            weighColours(_mm_unpackhi_epi8(r, zero), _mm_unpackhi_epi8(g, zero), _mm_unpackhi_epi8(b, zero));
        const __m128i values = _mm_packus_epi16(low, high);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(target + x), values);
        sums = _mm_add_epi64(sums, _mm_sad_epu8(values, zero));
    }
    alignas(16) quint64 halves[2];
    _mm_store_si128(reinterpret_cast<__m128i *>(halves), sums);
    return quint32(halves[0] + halves[1]);
}
#endif

// The brightness of every pixel, (red + 2 green + blue) / 4, row after row.
// Frames from ffmpeg hold 8-bit RGB, read in place; other formats go through
// an RGB copy.
QByteArray brightness(const QImage &image, quint64 *sum)
{
    int step = 3;
    QImage readable = image;
    switch (image.format()) {
    case QImage::Format_RGB888:
    case QImage::Format_BGR888:
        break;
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        // Red and blue weigh alike, so their order does not matter.
        step = 4;
        break;
    default:
        readable = image.convertToFormat(QImage::Format_RGB888);
        break;
    }
    const int width = readable.width();
    const int height = readable.height();
    QByteArray plane(qsizetype(width) * height, Qt::Uninitialized);
#if defined(TESSARY_SSSE3_BRIGHTNESS)
    static const bool ssse3 = __builtin_cpu_supports("ssse3");
#endif
    uchar *out = reinterpret_cast<uchar *>(plane.data());
    quint64 total = 0;
    for (int y = 0; y < height; ++y) {
        const uchar *row = readable.constScanLine(y);
        uchar *target = out + qsizetype(y) * width;
        quint32 rowTotal = 0; // at most 255 times 2^24 pixels per row
        int x = 0;
#if defined(TESSARY_SSSE3_BRIGHTNESS)
        if (step == 3 && ssse3) {
            rowTotal = brightnessOf16s(row, target, width);
            x = width - width % 16;
        }
#endif
        for (; x < width; ++x) {
            const uchar *p = row + qsizetype(x) * step;
            const uchar value = uchar((unsigned(p[0]) + 2u * p[1] + p[2]) >> 2);
            target[x] = value;
            rowTotal += value;
        }
        total += rowTotal;
    }
    *sum = total;
    return plane;
}

// The brightness with the frame's mean moved to 128, so that flicker does not
// pull the match.
Plane centredBrightness(const QImage &image)
{
    quint64 sum = 0;
    Plane plane{brightness(image, &sum), image.width(), image.height()};
    const qsizetype count = plane.bytes.size();
    const int mean = count > 0 ? int(sum / quint64(count)) : 128;
    uchar *bytes = reinterpret_cast<uchar *>(plane.bytes.data());
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i up = _mm_set1_epi8(char(qMax(0, 128 - mean)));
    const __m128i down = _mm_set1_epi8(char(qMax(0, mean - 128)));
    for (; i + 16 <= count; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + i));
        v = _mm_subs_epu8(_mm_adds_epu8(v, up), down);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(bytes + i), v);
    }
#endif
    for (; i < count; ++i)
        bytes[i] = uchar(std::clamp(int(bytes[i]) - mean + 128, 0, 255));
    return plane;
}

// Rounded up, as SSE2's byte average rounds.
inline uchar average(uchar p, uchar q)
{
    return uchar((unsigned(p) + q + 1u) >> 1);
}

// About (a + 3 b + 3 c + d) / 8, from averages of neighbours only.
inline uchar smoothed(uchar a, uchar b, uchar c, uchar d)
{
    const uchar middle = average(b, c);
    return average(average(average(a, b), middle), average(middle, average(c, d)));
}

#if defined(__SSE2__)
inline __m128i smoothed(__m128i a, __m128i b, __m128i c, __m128i d)
{
    const __m128i middle = _mm_avg_epu8(b, c);
    return _mm_avg_epu8(_mm_avg_epu8(_mm_avg_epu8(a, b), middle), _mm_avg_epu8(middle, _mm_avg_epu8(c, d)));
}

inline __m128i loadBytes(const uchar *bytes)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
}
#endif

// Rows a, b, c, d smoothed into `out`, `width` bytes each.
void smoothRows(const uchar *a, const uchar *b, const uchar *c, const uchar *d, uchar *out, int width)
{
    int x = 0;
#if defined(__SSE2__)
    for (; x + 16 <= width; x += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out + x),
                         smoothed(loadBytes(a + x), loadBytes(b + x), loadBytes(c + x), loadBytes(d + x)));
#endif
    for (; x < width; ++x)
        out[x] = smoothed(a[x], b[x], c[x], d[x]);
}

// Every second pixel of a smoothed row: target[x] from row[2x - 1] to
// row[2x + 2], the edge repeated.
void halveRow(const uchar *row, int width, uchar *target, int halfWidth)
{
    const auto at = [&](int x) { return row[std::clamp(x, 0, width - 1)]; };
    int x = 0;
    target[0] = smoothed(at(-1), at(0), at(1), at(2));
    x = 1;
#if defined(__SSE2__)
    // 16 outputs from 32 smoothed positions, the even ones kept.
    const __m128i low = _mm_set1_epi16(0x00ff);
    for (; 2 * x + 34 <= width; x += 16) {
        const uchar *p = row + 2 * x;
        const __m128i first = smoothed(loadBytes(p - 1), loadBytes(p), loadBytes(p + 1), loadBytes(p + 2));
        const __m128i second = smoothed(loadBytes(p + 15), loadBytes(p + 16), loadBytes(p + 17), loadBytes(p + 18));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(target + x),
                         _mm_packus_epi16(_mm_and_si128(first, low), _mm_and_si128(second, low)));
    }
#endif
    for (; x < halfWidth; ++x)
        target[x] = smoothed(at(2 * x - 1), at(2 * x), at(2 * x + 1), at(2 * x + 2));
}

// The plane at half size, each pixel a smoothed mean of the 4x4 square
// around it (weights about 1 3 3 1 each way; the edge repeats). A plain mean
// of 2x2 squares turned text of strokes a pixel or two apart into patterns
// that change with the shift's half pixel, and the half-size search then
// missed a shift of 3 px on noisy text.
Plane halved(const Plane &plane)
{
    Plane half;
    half.width = plane.width / 2;
    half.height = plane.height / 2;
    half.bytes = QByteArray(qsizetype(half.width) * half.height, Qt::Uninitialized);
    if (half.width <= 0 || half.height <= 0)
        return half;
    uchar *out = reinterpret_cast<uchar *>(half.bytes.data());
    const uchar *in = planeData(plane);
    const auto row = [&](int y) { return in + qsizetype(std::clamp(y, 0, plane.height - 1)) * plane.width; };
    QByteArray smoothedRow(plane.width, Qt::Uninitialized);
    uchar *buffer = reinterpret_cast<uchar *>(smoothedRow.data());
    for (int y = 0; y < half.height; ++y) {
        smoothRows(row(2 * y - 1), row(2 * y), row(2 * y + 1), row(2 * y + 2), buffer, plane.width);
        halveRow(buffer, plane.width, out + qsizetype(y) * half.width, half.width);
    }
    return half;
}

// The planes of an image, down to `levelCount` levels. The two images
// compared last are remembered: in a walk over a talk each frame is compared
// twice, once as the new frame, then as the reference.
const Pyramid &pyramidOf(const QImage &image, int levelCount)
{
    static thread_local Pyramid recent[2];
    static thread_local int newer = 0;
    const qint64 key = image.cacheKey();
    int slot = -1;
    for (int i = 0; i < 2; ++i)
        if (recent[i].key != 0 && recent[i].key == key)
            slot = i;
    if (slot < 0) {
        slot = 1 - newer;
        recent[slot].key = key;
        recent[slot].levels = {centredBrightness(image)};
    }
    newer = slot;
    Pyramid &pyramid = recent[slot];
    while (pyramid.levels.size() < levelCount)
        pyramid.levels.append(halved(pyramid.levels.constLast()));
    return pyramid;
}

quint64 rowDifference(const uchar *a, const uchar *b, int length)
{
    quint64 sum = 0;
    int x = 0;
#if defined(__SSE2__)
    __m128i sums = _mm_setzero_si128();
    for (; x + 16 <= length; x += 16) {
        const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + x));
        const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + x));
        sums = _mm_add_epi64(sums, _mm_sad_epu8(p, q));
    }
    alignas(16) quint64 halves[2];
    _mm_store_si128(reinterpret_cast<__m128i *>(halves), sums);
    sum = halves[0] + halves[1];
#endif
    for (; x < length; ++x)
        sum += quint64(std::abs(int(a[x]) - int(b[x])));
    return sum;
}

// The part of a plane that lies more than `margin` pixels inside its edges,
// within `region` (in the plane's pixels).
QRect innerPart(const Plane &plane, int margin, const QRect &region)
{
    return QRect(margin, margin, plane.width - 2 * margin, plane.height - 2 * margin).intersected(region);
}

// The sum of absolute differences between the part `inner` of `a` and `b`
// under `shift`; the sum stops growing once it reaches `limit`.
quint64 shiftedDifference(const Plane &a, const Plane &b, const QRect &inner, QPoint shift, quint64 limit)
{
    quint64 sum = 0;
    for (int y = inner.top(); y <= inner.bottom() && sum < limit; ++y) {
        const uchar *rowA = planeData(a) + qsizetype(y) * a.width + inner.left();
        const uchar *rowB = planeData(b) + qsizetype(y + shift.y()) * b.width + inner.left() + shift.x();
        sum += rowDifference(rowA, rowB, inner.width());
    }
    return sum;
}

// The shifts within +-reach of `centre` that lie within +-limit, shortest
// first (row after row among shifts of the same length), with no shift at
// all added when `withNone` is set.
QList<QPoint> shiftsAround(QPoint centre, int reach, int limit, bool withNone)
{
    QList<QPoint> shifts;
    for (int dy = centre.y() - reach; dy <= centre.y() + reach; ++dy)
        for (int dx = centre.x() - reach; dx <= centre.x() + reach; ++dx)
            if (std::abs(dx) <= limit && std::abs(dy) <= limit)
                shifts.append(QPoint(dx, dy));
    if (withNone && !shifts.contains(QPoint(0, 0)))
        shifts.append(QPoint(0, 0));
    std::stable_sort(shifts.begin(), shifts.end(),
                     [](const QPoint &p, const QPoint &q) { return p.manhattanLength() < q.manhattanLength(); });
    return shifts;
}

struct LevelMatch
{
    QPoint best;
    quint64 bestSum = ~quint64(0);
    quint64 unshiftedSum = 0; // whole when no shift is among the shifts tried
};

// The best of `shifts` (shortest first, so a later shift must be strictly
// better); sums are cut short once they cannot win.
LevelMatch bestOf(const Plane &a, const Plane &b, const QRect &inner, const QList<QPoint> &shifts)
{
    LevelMatch match;
    for (const QPoint &shift : shifts) {
        const quint64 sum = shiftedDifference(a, b, inner, shift, match.bestSum);
        if (shift.isNull())
            match.unshiftedSum = sum;
        if (sum < match.bestSum) {
            match.bestSum = sum;
            match.best = shift;
        }
    }
    return match;
}

// The margin that keeps shifts of maxShift full-size pixels inside a level
// `level` halvings down.
int levelMargin(int maxShift, int level)
{
    return (maxShift + (1 << level) - 1) >> level;
}

// How many levels the search uses. Each smaller level must still search
// +-2 of its pixels: a level searched over +-1 alone lost the match on fine
// repeating detail (stripes 3 px apart, and the text on them, blur into
// grey when quartered). The part inside a level's margin keeps enough to
// match (16 pixels each way).
int levelCount(int width, int height, int maxShift)
{
    int count = 1;
    while (count < 16 && (2 << count) <= maxShift) {
        const int margin = levelMargin(maxShift, count);
        if ((width >> count) - 2 * margin < 16 || (height >> count) - 2 * margin < 16)
            break;
        ++count;
    }
    return count;
}

// On a picture with little to match, noise alone makes one shift a bit
// better than another: the sum over n pixels wanders by about its mean times
// the square root of n. A shift is taken only when it gains four times that;
// a camera that moved gains far more (every edge matches).
QPoint beyondNoise(const LevelMatch &match, const QRect &inner)
{
    const double pixels = double(inner.width()) * double(inner.height());
    const double noise = 4.0 * double(match.unshiftedSum) / std::sqrt(pixels);
    if (double(match.unshiftedSum) - double(match.bestSum) <= noise)
        return QPoint(0, 0);
    return match.best;
}

bool searchable(const QImage &first, const QImage &second, int maxShift)
{
    return maxShift > 0 && first.size() == second.size() && first.width() - 2 * maxShift > 0
           && first.height() - 2 * maxShift > 0;
}

// The best shift of the part `region` (full-size pixels) of the frames,
// coarse to fine as bestShift searches the whole frame, with the sums at
// full size; `inner` receives the part that was summed.
LevelMatch matchOfRegion(const QImage &first, const QImage &second, int maxShift, const QRect &region, QRect *inner)
{
    // Coarse to fine: every shift on the smallest level, then the nine
    // around twice the winner on each larger one, the full-size one always
    // trying no shift too. A sum at full size costs four at half size, so
    // the 25 shifts of the half-size level and the nine or ten at full size
    // cost about a fifth of the 81 at full size.
    const int levels = levelCount(first.width(), first.height(), maxShift);
    const QList<Plane> &a = pyramidOf(first, levels).levels;
    const QList<Plane> &b = pyramidOf(second, levels).levels;
    QPoint centre(0, 0);
    int reach = levelMargin(maxShift, levels - 1);
    for (int level = levels - 1; level > 0; --level) {
        const int margin = levelMargin(maxShift, level);
        const QRect scaled(QPoint(region.left() >> level, region.top() >> level),
                           QPoint(region.right() >> level, region.bottom() >> level));
        const QRect part = innerPart(a.at(level), margin, scaled);
        if (part.isEmpty())
            break;
        centre = 2 * bestOf(a.at(level), b.at(level), part, shiftsAround(centre, reach, margin, false)).best;
        reach = 1;
    }
    *inner = innerPart(a.at(0), maxShift, region);
    if (inner->isEmpty())
        return LevelMatch{QPoint(0, 0), 0, 0};
    return bestOf(a.at(0), b.at(0), *inner, shiftsAround(centre, reach, maxShift, true));
}

// Where one patch of the first frame lies in the second, to a fraction of a
// pixel, and how sharply its picture tells that along each axis: by how
// much a pixel more or less that way adds to the sum of differences, per
// pixel (0 when no more than noise could; see beyondNoise).
struct PatchShift
{
    QPointF centre;
    QPointF shift;
    double weightX = 0.0;
    double weightY = 0.0;
};

// The sums of differences at the best shift and a pixel either way along
// one axis.
struct SumsAround
{
    double before = 0.0;
    double best = 0.0;
    double after = 0.0;
};

// Where the least sum lies between the three, from the parabola through
// them: within half a pixel of the best shift.
double parabolaMinimum(const SumsAround &sums)
{
    const double curvature = sums.before - 2.0 * sums.best + sums.after;
    if (curvature <= 0.0)
        return 0.0;
    return std::clamp((sums.before - sums.after) / (2.0 * curvature), -0.5, 0.5);
}

PatchShift shiftOfPatch(const QImage &first, const QImage &second, int maxShift, const QRect &patch)
{
    PatchShift found;
    found.centre = QRectF(patch).center();
    QRect inner;
    const LevelMatch match = matchOfRegion(first, second, maxShift, patch, &inner);
    if (inner.isEmpty())
        return found;
    // The neighbours of the best shift are summed over a part one pixel
    // further inside, so that they stay within the frames.
    const QRect part = inner.adjusted(1, 1, -1, -1);
    const Plane &a = pyramidOf(first, 1).levels.at(0);
    const Plane &b = pyramidOf(second, 1).levels.at(0);
    const double pixels = double(part.width()) * double(part.height());
    const auto sumAt = [&](QPoint step) {
        return double(shiftedDifference(a, b, part, match.best + step, ~quint64(0)));
    };
    const double best = sumAt(QPoint(0, 0));
    const double noise = 4.0 * best / std::sqrt(pixels);
    const SumsAround alongX{sumAt(QPoint(-1, 0)), best, sumAt(QPoint(1, 0))};
    const SumsAround alongY{sumAt(QPoint(0, -1)), best, sumAt(QPoint(0, 1))};
    const auto weight = [&](const SumsAround &sums) {
        const double gain = std::min(sums.before, sums.after) - sums.best;
        return gain > noise ? gain / pixels : 0.0;
    };
    found.weightX = weight(alongX);
    found.weightY = weight(alongY);
    found.shift = QPointF(match.best) + QPointF(parabolaMinimum(alongX), parabolaMinimum(alongY));
    return found;
}

} // namespace

QPoint bestShift(const QImage &first, const QImage &second, int maxShift)
{
    if (!searchable(first, second, maxShift))
        return QPoint(0, 0);
    QRect inner;
    const LevelMatch match = matchOfRegion(first, second, maxShift, first.rect(), &inner);
    return beyondNoise(match, inner);
}

QPoint exhaustiveShift(const QImage &first, const QImage &second, int maxShift)
{
    if (!searchable(first, second, maxShift))
        return QPoint(0, 0);
    const QList<Plane> &a = pyramidOf(first, 1).levels;
    const QList<Plane> &b = pyramidOf(second, 1).levels;
    const QRect inner = innerPart(a.at(0), maxShift, first.rect());
    const LevelMatch match = bestOf(a.at(0), b.at(0), inner, shiftsAround(QPoint(0, 0), maxShift, maxShift, true));
    return beyondNoise(match, inner);
}

namespace {

// The weighted mean place and shift of the patches along one axis.
struct AxisMeans
{
    double centre = 0.0;
    double shift = 0.0;
    double weight = 0.0;
};

double patchWeight(const PatchShift &patch, bool alongX)
{
    return alongX ? patch.weightX : patch.weightY;
}

// With `evenly`, every patch weighs alike.
AxisMeans axisMeans(const QList<PatchShift> &patches, bool alongX, bool evenly = false)
{
    AxisMeans means;
    for (const PatchShift &patch : patches) {
        const double weight = evenly ? 1.0 : patchWeight(patch, alongX);
        means.centre += weight * (alongX ? patch.centre.x() : patch.centre.y());
        means.shift += weight * (alongX ? patch.shift.x() : patch.shift.y());
        means.weight += weight;
    }
    if (means.weight > 0.0) {
        means.centre /= means.weight;
        means.shift /= means.weight;
    }
    return means;
}

// The fit of a zoom to where the patches lie, by least squares weighed by
// how sharply each patch tells its place: along x,
// shift.x = (scale - 1) (centre.x - c.x) + t.x, likewise along y, with one
// scale for both axes. Lines of text may tell only one axis sharply (grain
// hides the few edges across them); the shift along the other is then the
// mean of where all patches lie, the zoom taken out. False when no
// patch tells its place, or those that do lie too close together: the root
// of their weighed mean squared distance from their mean under
// minimumSpread.
bool fitZoom(const QList<PatchShift> &patches, QPointF frameCentre, double minimumSpread, Zoom *zoom)
{
    const AxisMeans x = axisMeans(patches, true);
    const AxisMeans y = axisMeans(patches, false);
    if (x.weight <= 0.0 && y.weight <= 0.0)
        return false;
    double along = 0.0;
    double spread = 0.0;
    for (const PatchShift &patch : patches) {
        const QPointF offset(patch.centre.x() - x.centre, patch.centre.y() - y.centre);
        along += patch.weightX * offset.x() * (patch.shift.x() - x.shift)
                 + patch.weightY * offset.y() * (patch.shift.y() - y.shift);
        spread += patch.weightX * offset.x() * offset.x() + patch.weightY * offset.y() * offset.y();
    }
    if (spread < minimumSpread * minimumSpread * (x.weight + y.weight))
        return false;
    const double change = along / spread;
    zoom->scale = 1.0 + change;
    const AxisMeans shiftX = x.weight > 0.0 ? x : axisMeans(patches, true, true);
    const AxisMeans shiftY = y.weight > 0.0 ? y : axisMeans(patches, false, true);
    zoom->shift = QPointF(shiftX.shift - change * (shiftX.centre - frameCentre.x()),
                          shiftY.shift - change * (shiftY.centre - frameCentre.y()));
    return true;
}

} // namespace

Zoom bestZoom(const QImage &first, const QImage &second, int maxShift)
{
    Zoom zoom;
    if (!searchable(first, second, maxShift))
        return zoom;
    const int width = first.width();
    const int height = first.height();
    QList<PatchShift> patches;
    for (int row = 0; row < zoomPatchRows; ++row) {
        for (int column = 0; column < zoomPatchColumns; ++column) {
            const QRect patch(
                QPoint(column * width / zoomPatchColumns, row * height / zoomPatchRows),
                QPoint((column + 1) * width / zoomPatchColumns - 1, (row + 1) * height / zoomPatchRows - 1));
            patches.append(shiftOfPatch(first, second, maxShift, patch));
        }
    }
    const QPointF centre(width / 2.0, height / 2.0);
    // Patches that lie on the whole less than an eighth of the frame's width
    // from their middle tell a zoom too poorly.
    const double minimumSpread = width / 8.0;
    if (!fitZoom(patches, centre, minimumSpread, &zoom))
        return Zoom();
    // A patch over something that moved on its own (a presenter, an inset,
    // noise that the encoder kept in place) lies off the zoom: the fit is
    // made again without the patches that lie more than a pixel and a half
    // off the first one.
    for (PatchShift &patch : patches) {
        const QPointF fitted = (zoom.scale - 1.0) * (patch.centre - centre) + zoom.shift;
        if (std::abs(patch.shift.x() - fitted.x()) > 1.5)
            patch.weightX = 0.0;
        if (std::abs(patch.shift.y() - fitted.y()) > 1.5)
            patch.weightY = 0.0;
    }
    if (!fitZoom(patches, centre, minimumSpread, &zoom))
        return Zoom();
    // A zoom that moves the edges of the frame by less than a quarter of a
    // pixel is none: the fractions of a pixel the patches are found to
    // wander by that much on a still picture.
    if (std::abs(zoom.scale - 1.0) * width / 2.0 < 0.25)
        zoom.scale = 1.0;
    return zoom;
}

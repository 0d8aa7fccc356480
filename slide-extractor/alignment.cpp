#include "alignment.h"

#include <QByteArray>
#include <QList>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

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
    uchar *out = reinterpret_cast<uchar *>(plane.data());
    quint64 total = 0;
    for (int y = 0; y < height; ++y) {
        const uchar *row = readable.constScanLine(y);
        uchar *target = out + qsizetype(y) * width;
        quint32 rowTotal = 0; // at most 255 times 2^24 pixels per row
        for (int x = 0; x < width; ++x) {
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
// pull the match. The frame compared last is remembered: in a walk over a
// talk each frame is compared twice, once as the new frame, then as the
// reference.
QByteArray centredBrightness(const QImage &image)
{
    static thread_local qint64 lastKey = 0;
    static thread_local QByteArray lastPlane;
    if (lastKey != 0 && image.cacheKey() == lastKey)
        return lastPlane;
    quint64 sum = 0;
    QByteArray plane = brightness(image, &sum);
    const qsizetype count = plane.size();
    const int mean = count > 0 ? int(sum / quint64(count)) : 128;
    uchar *bytes = reinterpret_cast<uchar *>(plane.data());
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
    lastKey = image.cacheKey();
    lastPlane = plane;
    return plane;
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

} // namespace

QPoint bestShift(const QImage &first, const QImage &second, int maxShift)
{
    if (maxShift <= 0 || first.size() != second.size())
        return QPoint(0, 0);
    const int width = first.width();
    const int height = first.height();
    const int innerWidth = width - 2 * maxShift;
    const int innerHeight = height - 2 * maxShift;
    if (innerWidth <= 0 || innerHeight <= 0)
        return QPoint(0, 0);

    const QByteArray a = centredBrightness(first);
    const QByteArray b = centredBrightness(second);
    const uchar *pa = reinterpret_cast<const uchar *>(a.constData());
    const uchar *pb = reinterpret_cast<const uchar *>(b.constData());

    // Shortest shifts first, so that a later shift must be strictly better.
    QList<QPoint> shifts;
    for (int dy = -maxShift; dy <= maxShift; ++dy)
        for (int dx = -maxShift; dx <= maxShift; ++dx)
            shifts.append(QPoint(dx, dy));
    std::stable_sort(shifts.begin(), shifts.end(),
                     [](const QPoint &p, const QPoint &q) { return p.manhattanLength() < q.manhattanLength(); });

    QPoint best(0, 0);
    quint64 bestSum = ~quint64(0);
    quint64 unshiftedSum = 0;
    for (const QPoint &shift : shifts) {
        quint64 sum = 0;
        for (int y = maxShift; y < maxShift + innerHeight && sum < bestSum; ++y) {
            const uchar *rowA = pa + qsizetype(y) * width + maxShift;
            const uchar *rowB = pb + qsizetype(y + shift.y()) * width + maxShift + shift.x();
            sum += rowDifference(rowA, rowB, innerWidth);
        }
        if (shift.isNull())
            unshiftedSum = sum;
        if (sum < bestSum) {
            bestSum = sum;
            best = shift;
        }
    }
    // On a picture with little to match, noise alone makes one shift a bit
    // better than another: the sum over n pixels wanders by about its mean
    // times the square root of n. A shift is taken only when it gains four
    // times that; a camera that moved gains far more (every edge matches).
    const double pixels = double(innerWidth) * double(innerHeight);
    const double noise = 4.0 * double(unshiftedSum) / std::sqrt(pixels);
    if (double(unshiftedSum) - double(bestSum) <= noise)
        return QPoint(0, 0);
    return best;
}

#include "similarity.h"

#include <QtGlobal>

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Byte layouts the score can read straight from a decoded image. Every one of
// them holds 8-bit red, green and blue without premultiplied alpha, so reading
// them gives exactly the values an RGBA 8-bit copy would hold.
enum class Layout { Rgbx, Bgrx, Rgb, Bgr };

template <Layout L> struct Offsets;
template <> struct Offsets<Layout::Rgbx> { enum { step = 4, red = 0, green = 1, blue = 2 }; };
template <> struct Offsets<Layout::Bgrx> { enum { step = 4, red = 2, green = 1, blue = 0 }; };
template <> struct Offsets<Layout::Rgb> { enum { step = 3, red = 0, green = 1, blue = 2 }; };
template <> struct Offsets<Layout::Bgr> { enum { step = 3, red = 2, green = 1, blue = 0 }; };

bool directLayout(QImage::Format format, Layout *layout)
{
    switch (format) {
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBX8888:
        *layout = Layout::Rgbx;
        return true;
    case QImage::Format_RGB888:
        *layout = Layout::Rgb;
        return true;
    case QImage::Format_BGR888:
        *layout = Layout::Bgr;
        return true;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        // 0xAARRGGBB words: blue, green, red, alpha in memory on little endian.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        *layout = Layout::Bgrx;
        return true;
#else
        return false;
#endif
    default:
        return false;
    }
}

struct Plane
{
    const uchar *bits;
    qsizetype bytesPerLine;
};

// A row sum in 32 bits stays exact for this many pixels (765 per pixel).
constexpr int chunkPixels = 1 << 20;

template <Layout A, Layout B>
quint64 sumDifferences(Plane first, Plane second, int width, int height)
{
    using OA = Offsets<A>;
    using OB = Offsets<B>;
    quint64 sum = 0;
    for (int y = 0; y < height; ++y) {
        const uchar *a = first.bits + y * first.bytesPerLine;
        const uchar *b = second.bits + y * second.bytesPerLine;
        for (int start = 0; start < width; start += chunkPixels) {
            const int end = std::min(width, start + chunkPixels);
            quint32 chunk = 0;
            for (int x = start; x < end; ++x) {
                const uchar *p = a + x * OA::step;
                const uchar *q = b + x * OB::step;
                const int dr = int(p[OA::red]) - int(q[OB::red]);
                const int dg = int(p[OA::green]) - int(q[OB::green]);
                const int db = int(p[OA::blue]) - int(q[OB::blue]);
                chunk += quint32((dr < 0 ? -dr : dr) + (dg < 0 ? -dg : dg) + (db < 0 ? -db : db));
            }
            sum += chunk;
        }
    }
    return sum;
}

#if defined(__SSE2__)
// Both images hold four bytes per pixel with red, green and blue in the same
// places and alpha (or padding) in the fourth byte, which is the case for two
// frames decoded from the same kind of file. Sixteen bytes at a time: the
// fourth byte of each pixel is masked out on both sides, then the sum of
// absolute byte differences is taken in one instruction.
quint64 sumSameFourByteLayout(Plane first, Plane second, int width, int height)
{
    const __m128i colourBytes = _mm_set1_epi32(0x00ffffff);
    quint64 sum = 0;
    for (int y = 0; y < height; ++y) {
        const uchar *a = first.bits + y * first.bytesPerLine;
        const uchar *b = second.bits + y * second.bytesPerLine;
        __m128i rowSums = _mm_setzero_si128();
        int x = 0;
        for (; x + 4 <= width; x += 4) {
            const __m128i p = _mm_and_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + 4 * x)), colourBytes);
            const __m128i q = _mm_and_si128(
                _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 4 * x)), colourBytes);
            rowSums = _mm_add_epi64(rowSums, _mm_sad_epu8(p, q));
        }
        alignas(16) quint64 halves[2];
        _mm_store_si128(reinterpret_cast<__m128i *>(halves), rowSums);
        sum += halves[0] + halves[1];
        for (; x < width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const int d = int(a[4 * x + c]) - int(b[4 * x + c]);
                sum += quint64(d < 0 ? -d : d);
            }
        }
    }
    return sum;
}

template <>
quint64 sumDifferences<Layout::Bgrx, Layout::Bgrx>(Plane first, Plane second, int width, int height)
{
    return sumSameFourByteLayout(first, second, width, height);
}

template <>
quint64 sumDifferences<Layout::Rgbx, Layout::Rgbx>(Plane first, Plane second, int width, int height)
{
    return sumSameFourByteLayout(first, second, width, height);
}
#endif

template <Layout A>
quint64 sumWithSecond(Layout second, Plane a, Plane b, int width, int height)
{
    switch (second) {
    case Layout::Rgbx: return sumDifferences<A, Layout::Rgbx>(a, b, width, height);
    case Layout::Bgrx: return sumDifferences<A, Layout::Bgrx>(a, b, width, height);
    case Layout::Rgb: return sumDifferences<A, Layout::Rgb>(a, b, width, height);
    case Layout::Bgr: return sumDifferences<A, Layout::Bgr>(a, b, width, height);
    }
    return 0;
}

quint64 sumAll(Layout first, Layout second, Plane a, Plane b, int width, int height)
{
    switch (first) {
    case Layout::Rgbx: return sumWithSecond<Layout::Rgbx>(second, a, b, width, height);
    case Layout::Bgrx: return sumWithSecond<Layout::Bgrx>(second, a, b, width, height);
    case Layout::Rgb: return sumWithSecond<Layout::Rgb>(second, a, b, width, height);
    case Layout::Bgr: return sumWithSecond<Layout::Bgr>(second, a, b, width, height);
    }
    return 0;
}

// The image itself when its bytes can be read as they are, otherwise an RGBA
// 8-bit copy (premultiplied, indexed, grey, 16-bit and other formats).
QImage readableImage(const QImage &image, Layout *layout)
{
    if (directLayout(image.format(), layout))
        return image;
    *layout = Layout::Rgbx;
    return image.convertToFormat(QImage::Format_RGBA8888);
}

} // namespace

double frameSimilarity(const QImage &first, const QImage &second)
{
    if (first.size() != second.size())
        return 0.0;

    const int width = first.width();
    const int height = first.height();
    if (width <= 0 || height <= 0)
        return 1.0;

    Layout firstLayout;
    Layout secondLayout;
    const QImage a = readableImage(first, &firstLayout);
    const QImage b = readableImage(second, &secondLayout);
    // constBits() never detaches, so no pixel is copied here.
    const quint64 sum = sumAll(firstLayout, secondLayout, Plane{a.constBits(), a.bytesPerLine()},
                               Plane{b.constBits(), b.bytesPerLine()}, width, height);
    const quint64 denominator = quint64(width) * quint64(height) * 765u;
    return 1.0 - double(sum) / double(denominator);
}

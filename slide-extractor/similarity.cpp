#include "similarity.h"

#include "alignment.h"

#include <QtGlobal>

#include <QVarLengthArray>

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Byte layouts the score can read straight from a decoded image. Every one of
// them holds 8-bit red, green and blue without premultiplied alpha, so reading
// them gives exactly the values an RGBA 8-bit copy would hold.
enum class Layout { Rgbx, Bgrx, Rgb, Bgr };

template<Layout L>
struct Offsets;
template<>
struct Offsets<Layout::Rgbx>
{
    enum { step = 4, red = 0, green = 1, blue = 2 };
};
template<>
struct Offsets<Layout::Bgrx>
{
    enum { step = 4, red = 2, green = 1, blue = 0 };
};
template<>
struct Offsets<Layout::Rgb>
{
    enum { step = 3, red = 0, green = 1, blue = 2 };
};
template<>
struct Offsets<Layout::Bgr>
{
    enum { step = 3, red = 2, green = 1, blue = 0 };
};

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

template<Layout A, Layout B>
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
            const __m128i p = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(a + 4 * x)), colourBytes);
            const __m128i q = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(b + 4 * x)), colourBytes);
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

// Both images hold three bytes per pixel with red, green and blue in the same
// places and nothing else, as the frames ffmpeg sends do: the sum of the
// channel differences is the sum of the absolute differences of all the
// colour bytes of a row, sixteen at a time, read in place.
quint64 sumSameThreeByteLayout(Plane first, Plane second, int width, int height)
{
    const qsizetype rowBytes = qsizetype(width) * 3;
    quint64 sum = 0;
    for (int y = 0; y < height; ++y) {
        const uchar *a = first.bits + y * first.bytesPerLine;
        const uchar *b = second.bits + y * second.bytesPerLine;
        __m128i rowSums = _mm_setzero_si128();
        qsizetype i = 0;
        for (; i + 16 <= rowBytes; i += 16) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i *>(a + i));
            const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
            rowSums = _mm_add_epi64(rowSums, _mm_sad_epu8(p, q));
        }
        alignas(16) quint64 halves[2];
        _mm_store_si128(reinterpret_cast<__m128i *>(halves), rowSums);
        sum += halves[0] + halves[1];
        for (; i < rowBytes; ++i) {
            const int d = int(a[i]) - int(b[i]);
            sum += quint64(d < 0 ? -d : d);
        }
    }
    return sum;
}

#endif

template<Layout A>
quint64 sumWithSecond(Layout second, Plane a, Plane b, int width, int height)
{
    switch (second) {
    case Layout::Rgbx:
        return sumDifferences<A, Layout::Rgbx>(a, b, width, height);
    case Layout::Bgrx:
        return sumDifferences<A, Layout::Bgrx>(a, b, width, height);
    case Layout::Rgb:
        return sumDifferences<A, Layout::Rgb>(a, b, width, height);
    case Layout::Bgr:
        return sumDifferences<A, Layout::Bgr>(a, b, width, height);
    }
    return 0;
}

int layoutStep(Layout layout)
{
    return (layout == Layout::Rgbx || layout == Layout::Bgrx) ? 4 : 3;
}

quint64 sumAll(Layout first, Layout second, Plane a, Plane b, int width, int height)
{
#if defined(__SSE2__)
    // Two frames of one layout hold their colour bytes in the same places:
    // whole rows of bytes are summed at once.
    if (first == second) {
        return layoutStep(first) == 4 ? sumSameFourByteLayout(a, b, width, height)
                                      : sumSameThreeByteLayout(a, b, width, height);
    }
#endif
    switch (first) {
    case Layout::Rgbx:
        return sumWithSecond<Layout::Rgbx>(second, a, b, width, height);
    case Layout::Bgrx:
        return sumWithSecond<Layout::Bgrx>(second, a, b, width, height);
    case Layout::Rgb:
        return sumWithSecond<Layout::Rgb>(second, a, b, width, height);
    case Layout::Bgr:
        return sumWithSecond<Layout::Bgr>(second, a, b, width, height);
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

namespace {

struct Span
{
    int begin;
    int end;
};

// The stretches of row y that no area covers, left to right.
void uncoveredSpans(const QList<QRect> &areas, int y, int width, QVarLengthArray<Span, 8> *spans)
{
    QVarLengthArray<Span, 8> covered;
    for (const QRect &area : areas) {
        if (y >= area.top() && y <= area.bottom())
            covered.append(Span{area.left(), area.right() + 1});
    }
    std::sort(covered.begin(), covered.end(), [](const Span &a, const Span &b) { return a.begin < b.begin; });
    spans->clear();
    int x = 0;
    for (const Span &span : covered) {
        if (span.begin > x)
            spans->append(Span{x, span.begin});
        x = std::max(x, span.end);
    }
    if (x < width)
        spans->append(Span{x, width});
}

double meanScoreWithout(const QImage &first, const QImage &second, const QList<QRect> &areas)
{
    const int width = first.width();
    const int height = first.height();
    Layout firstLayout;
    Layout secondLayout;
    const QImage a = readableImage(first, &firstLayout);
    const QImage b = readableImage(second, &secondLayout);
    const int stepA = layoutStep(firstLayout);
    const int stepB = layoutStep(secondLayout);
    quint64 sum = 0;
    quint64 pixels = 0;
    QVarLengthArray<Span, 8> spans;
    for (int y = 0; y < height; ++y) {
        uncoveredSpans(areas, y, width, &spans);
        const uchar *rowA = a.constBits() + y * a.bytesPerLine();
        const uchar *rowB = b.constBits() + y * b.bytesPerLine();
        for (const Span &span : spans) {
            const int length = span.end - span.begin;
            sum += sumAll(firstLayout, secondLayout, Plane{rowA + qsizetype(span.begin) * stepA, a.bytesPerLine()},
                          Plane{rowB + qsizetype(span.begin) * stepB, b.bytesPerLine()}, length, 1);
            pixels += quint64(length);
        }
    }
    if (pixels == 0)
        return 1.0;
    return 1.0 - double(sum) / double(pixels * 765u);
}

// Red, green and blue sums of each block of a frame's grid, row of blocks
// after row of blocks, read from an image at a shift: block (bx, by) sums the
// pixels (x + dx, y + dy) for the (x, y) it covers. Blocks that would read
// outside the image are missing.
struct BlockSums
{
    int columns = 0;
    int rows = 0;
    QList<quint32> sums; // three per block
    QList<bool> missing;
};

// Adds the colour bytes of one row of pixels to `columnSums`, byte by byte.
// A plain loop over bytes, whatever their layout, that the compiler does
// sixteen at a time; the rows of a block row are summed this way first and
// the columns then gathered into their blocks (addColumnsToBlocks). On a
// 1280x720 frame that took 0.6 ms against 1.5 ms for adding every pixel to
// its block, and reading the frame from memory is most of what is left.
void addRowBytes(const uchar *bytes, qsizetype count, quint16 *columnSums)
{
    for (qsizetype i = 0; i < count; ++i)
        columnSums[i] = quint16(columnSums[i] + bytes[i]);
}

// Adds the column sums of the pixels xBegin to xEnd of a block row (the
// bytes of each pixel summed over its rows, at most 8 times 255) to the
// sums of their blocks.
template<Layout L>
void addColumnsToBlocks(const quint16 *columnSums, int xBegin, int xEnd, quint32 *sums)
{
    using O = Offsets<L>;
    for (int x = xBegin; x < xEnd;) {
        const int block = x / robustBlockSize;
        const int end = std::min(xEnd, (block + 1) * robustBlockSize);
        quint32 red = 0;
        quint32 green = 0;
        quint32 blue = 0;
        for (; x < end; ++x) {
            const quint16 *p = columnSums + qsizetype(x - xBegin) * O::step;
            red += p[O::red];
            green += p[O::green];
            blue += p[O::blue];
        }
        sums[3 * block] += red;
        sums[3 * block + 1] += green;
        sums[3 * block + 2] += blue;
    }
}

// Adds the pixels of rows `rows` and columns xBegin to xEnd, read `shift`
// away, to the sums of their blocks, one block row at a time.
template<Layout L>
void addBlockRows(const QImage &image, QPoint shift, int xBegin, int xEnd, Span rows, BlockSums *result)
{
    constexpr int step = Offsets<L>::step;
    const qsizetype rowBytes = qsizetype(xEnd - xBegin) * step;
    QList<quint16> columnSums(rowBytes);
    for (int top = rows.begin - rows.begin % robustBlockSize; top < rows.end; top += robustBlockSize) {
        std::fill(columnSums.begin(), columnSums.end(), quint16(0));
        const int bottom = std::min(rows.end, top + robustBlockSize);
        for (int y = std::max(top, rows.begin); y < bottom; ++y) {
            const uchar *row = image.constBits() + qsizetype(y + shift.y()) * image.bytesPerLine();
            addRowBytes(row + qsizetype(xBegin + shift.x()) * step, rowBytes, columnSums.data());
        }
        quint32 *blockRow = result->sums.data() + qsizetype(top / robustBlockSize) * result->columns * 3;
        addColumnsToBlocks<L>(columnSums.constData(), xBegin, xEnd, blockRow);
    }
}

BlockSums sumBlocks(const QImage &image, QPoint shift)
{
    Layout layout;
    const QImage readable = readableImage(image, &layout);
    const int width = readable.width();
    const int height = readable.height();
    BlockSums result;
    result.columns = (width + robustBlockSize - 1) / robustBlockSize;
    result.rows = (height + robustBlockSize - 1) / robustBlockSize;
    result.sums.fill(0, qsizetype(result.columns) * result.rows * 3);
    result.missing.fill(false, qsizetype(result.columns) * result.rows);
    const int dx = shift.x();
    const int dy = shift.y();
    const int xBegin = std::clamp(-dx, 0, width);
    const int xEnd = std::clamp(width - dx, xBegin, width);
    const int yBegin = std::clamp(-dy, 0, height);
    const int yEnd = std::clamp(height - dy, yBegin, height);
    for (int by = 0; by < result.rows; ++by) {
        const int top = by * robustBlockSize;
        const int bottom = std::min(height, top + robustBlockSize);
        for (int bx = 0; bx < result.columns; ++bx) {
            const int left = bx * robustBlockSize;
            const int right = std::min(width, left + robustBlockSize);
            if (left < xBegin || right > xEnd || top < yBegin || bottom > yEnd)
                result.missing[by * result.columns + bx] = true;
        }
    }
    if (xBegin >= xEnd)
        return result;
    const Span rows{yBegin, yEnd};
    switch (layout) {
    case Layout::Rgbx:
        addBlockRows<Layout::Rgbx>(readable, shift, xBegin, xEnd, rows, &result);
        break;
    case Layout::Bgrx:
        addBlockRows<Layout::Bgrx>(readable, shift, xBegin, xEnd, rows, &result);
        break;
    case Layout::Rgb:
        addBlockRows<Layout::Rgb>(readable, shift, xBegin, xEnd, rows, &result);
        break;
    case Layout::Bgr:
        addBlockRows<Layout::Bgr>(readable, shift, xBegin, xEnd, rows, &result);
        break;
    }
    return result;
}

// The block sums of `image` read `shift` away. The last few are remembered
// by picture and shift: in a walk over a talk each frame is summed as the
// new frame (shifted onto the one before) and then as the reference (not
// shifted), the same sums when the camera holds still, and a transition
// sums again pictures that were just compared.
BlockSums blockSums(const QImage &image, QPoint shift = QPoint(0, 0))
{
    struct Remembered
    {
        qint64 key = 0;
        QPoint shift;
        BlockSums sums;
    };
    // The ring's size, which the step to the next slot wraps at.
    constexpr int rememberedCount = 4;
    static thread_local Remembered recent[rememberedCount];
    static thread_local int next = 0;
    const qint64 key = image.cacheKey();
    for (const Remembered &remembered : recent) {
        if (key != 0 && remembered.key == key && remembered.shift == shift)
            return remembered.sums;
    }
    BlockSums sums = sumBlocks(image, shift);
    recent[next] = Remembered{key, shift, sums};
    next = (next + 1) % rememberedCount;
    return sums;
}

// The areas left out of a comparison of frames of this size, clipped.
QList<QRect> resolvedAreas(const FrameComparison &comparison, int width, int height)
{
    QList<QRect> areas;
    for (const QRect &area : comparison.ignoredAreas) {
        const QRect inside = areaInFrame(area, width, height);
        if (!inside.isEmpty())
            areas.append(inside);
    }
    for (const ScaledArea &area : comparison.scaledAreas) {
        const QRect inside = areaInFrame(area, width, height);
        if (!inside.isEmpty())
            areas.append(inside);
    }
    return areas;
}

// Which blocks of the grid take part: none that an area touches (blocks are
// left out whole), none marked in leftOut.
QList<bool> usedBlocks(const QList<QRect> &areas, int columns, int rows, const QList<bool> &leftOut)
{
    QList<bool> used(qsizetype(columns) * rows, true);
    for (const QRect &area : areas) {
        for (int by = area.top() / robustBlockSize; by <= area.bottom() / robustBlockSize; ++by)
            for (int bx = area.left() / robustBlockSize; bx <= area.right() / robustBlockSize; ++bx)
                used[by * columns + bx] = false;
    }
    if (leftOut.size() == used.size()) {
        for (qsizetype block = 0; block < used.size(); ++block)
            used[block] = used[block] && !leftOut[block];
    }
    return used;
}

// The average colours of the used blocks: three per block, in the order of
// the blocks.
QList<float> blockAverages(const BlockSums &sums, const QList<bool> &used, int width, int height)
{
    QList<float> averages(qsizetype(sums.columns) * sums.rows * 3, 0.0f);
    for (int by = 0; by < sums.rows; ++by) {
        const int blockHeight = std::min(robustBlockSize, height - by * robustBlockSize);
        for (int bx = 0; bx < sums.columns; ++bx) {
            const int block = by * sums.columns + bx;
            if (!used[block])
                continue;
            const int blockWidth = std::min(robustBlockSize, width - bx * robustBlockSize);
            const float pixels = float(blockWidth * blockHeight);
            for (int c = 0; c < 3; ++c)
                averages[3 * block + c] = float(sums.sums[3 * block + c]) / pixels;
        }
    }
    return averages;
}

// The median over the used blocks of second minus first on each channel,
// held within what flicker can do: a change of brightness that moves the
// whole picture moves the median, while the few blocks a new line of text
// changes do not; a change of the whole picture to another one goes beyond
// the limit.
void typicalChange(const QList<float> &first, const QList<float> &second, const QList<bool> &used, float typical[3])
{
    QList<float> channel;
    channel.reserve(used.size());
    for (int c = 0; c < 3; ++c) {
        channel.clear();
        for (qsizetype block = 0; block < used.size(); ++block) {
            if (used[block])
                channel.append(second[3 * block + c] - first[3 * block + c]);
        }
        typical[c] = 0.0f;
        if (channel.isEmpty())
            continue;
        const auto middle = channel.begin() + channel.size() / 2;
        std::nth_element(channel.begin(), middle, channel.end());
        typical[c] = std::clamp(*middle, -robustMaxFlicker, robustMaxFlicker);
    }
}

bool tooSmallForBlocks(int width, int height)
{
    return width < robustBlockSize || height < robustBlockSize;
}

// The robust comparison of the block sums of two frames of the given size,
// on the blocks marked in `used` that both have.
BlockComparison compareSums(const BlockSums &a, const BlockSums &b, QList<bool> used, QSize size)
{
    BlockComparison result;
    result.columns = a.columns;
    result.rows = a.rows;
    result.changed.fill(false, qsizetype(a.columns) * a.rows);

    // Blocks that touch an ignored area are left out whole; the rest are
    // weighed by their average colour, so blocks cut by the frame's edge count
    // like full ones.
    int usedCount = 0;
    for (qsizetype block = 0; block < used.size(); ++block) {
        used[block] = used[block] && !b.missing[block];
        usedCount += used[block] ? 1 : 0;
    }
    result.compared = used;
    if (usedCount == 0)
        return result;
    const QList<float> before = blockAverages(a, used, size.width(), size.height());
    const QList<float> after = blockAverages(b, used, size.width(), size.height());
    float typical[3];
    typicalChange(before, after, used, typical);

    const float tolerance = float(robustTolerance);
    int changed = 0;
    for (qsizetype block = 0; block < used.size(); ++block) {
        if (!used[block])
            continue;
        for (int c = 0; c < 3; ++c) {
            if (std::abs(after[3 * block + c] - before[3 * block + c] - typical[c]) > tolerance) {
                result.changed[block] = true;
                ++changed;
                break;
            }
        }
    }
    result.score = 1.0 - double(changed) / double(usedCount);
    return result;
}

// The block sums of `second` zoomed back onto the grid of the first frame
// (each pixel the nearest of `second` under the zoom); a block that would
// read outside `second` is missing.
BlockSums zoomedSums(const QImage &second, const Zoom &zoom)
{
    const QImage source =
        second.format() == QImage::Format_RGB888 ? second : second.convertToFormat(QImage::Format_RGB888);
    const int width = source.width();
    const int height = source.height();
    const double centreX = width / 2.0;
    const double centreY = height / 2.0;
    // Where pixel x (y) of the first frame lies in `second`, or -1 outside.
    const auto mapped = [&](int p, double centre, double shift, int size) {
        const long long q = std::llround(std::floor(centre + zoom.scale * (p + 0.5 - centre) + shift));
        return q >= 0 && q < size ? int(q) : -1;
    };
    QList<int> columns(width);
    for (int x = 0; x < width; ++x)
        columns[x] = mapped(x, centreX, zoom.shift.x(), width);
    QImage zoomed(width, height, QImage::Format_RGB888);
    QList<bool> outside(qsizetype((width + robustBlockSize - 1) / robustBlockSize)
                            * ((height + robustBlockSize - 1) / robustBlockSize),
                        false);
    const int blockColumns = (width + robustBlockSize - 1) / robustBlockSize;
    for (int y = 0; y < height; ++y) {
        const int sourceY = mapped(y, centreY, zoom.shift.y(), height);
        const uchar *row = source.constScanLine(std::max(sourceY, 0));
        uchar *target = zoomed.scanLine(y);
        for (int x = 0; x < width; ++x) {
            const int sourceX = columns[x];
            if (sourceX < 0 || sourceY < 0)
                outside[(y / robustBlockSize) * blockColumns + x / robustBlockSize] = true;
            std::copy_n(row + 3 * qsizetype(std::max(sourceX, 0)), 3, target + 3 * qsizetype(x));
        }
    }
    BlockSums sums = sumBlocks(zoomed, QPoint(0, 0));
    sums.missing = outside;
    return sums;
}

} // namespace

QRect areaInFrame(const QRect &area, int width, int height)
{
    // QRect keeps its far edges as they are, so these cannot overflow.
    const qint64 left = std::max<qint64>(area.left(), 0);
    const qint64 right = std::min<qint64>(qint64(area.right()) + 1, width);
    const qint64 top = std::max<qint64>(area.top(), 0);
    const qint64 bottom = std::min<qint64>(qint64(area.bottom()) + 1, height);
    if (right <= left || bottom <= top)
        return QRect();
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

QRect areaInFrame(const ScaledArea &area, int width, int height)
{
    const auto length = [](const AreaLength &value, int size) {
        return value.percent ? value.value / 100.0 * size : value.value;
    };
    const double left = std::floor(length(area.left, width));
    const double right = std::ceil(length(area.left, width) + length(area.width, width));
    const double top = std::floor(length(area.top, height));
    const double bottom = std::ceil(length(area.top, height) + length(area.height, height));
    // Written so that a NaN misses the frame.
    if (!(right > 0.0 && left < width && bottom > 0.0 && top < height && right > left && bottom > top))
        return QRect();
    const int x = int(std::max(left, 0.0));
    const int y = int(std::max(top, 0.0));
    const int endX = int(std::min(right, double(width)));
    const int endY = int(std::min(bottom, double(height)));
    return QRect(x, y, endX - x, endY - y);
}

BlockComparison compareBlocks(const QImage &first, const QImage &second, const FrameComparison &comparison,
                              const QList<bool> &leftOut)
{
    BlockComparison result;
    if (first.size() != second.size()) {
        result.score = 0.0;
        return result;
    }
    const int width = first.width();
    const int height = first.height();
    if (width <= 0 || height <= 0)
        return result;
    const QList<QRect> areas = resolvedAreas(comparison, width, height);
    if (tooSmallForBlocks(width, height)) {
        // Too few pixels for a typical change to mean anything.
        result.score = meanScoreWithout(first, second, areas);
        return result;
    }

    const QPoint shift = bestShift(first, second);
    const BlockSums a = blockSums(first);
    const QList<bool> used = usedBlocks(areas, a.columns, a.rows, leftOut);
    result = compareSums(a, blockSums(second, shift), used, first.size());
    result.shift = shift;
    if (result.score >= comparison.threshold)
        return result;
    // A camera zooming in or out moves the picture's edges apart or
    // together, which no one shift follows: text near the edges changes its
    // blocks. The picture zoomed back is compared too, and counts when the
    // zoom explains the change: the frames are then alike. A zoom fitted to
    // patches that a walking presenter crossed explains only part of a
    // change, and would leave some of his blocks out of it.
    const Zoom zoom = bestZoom(first, second);
    if (zoom.scale == 1.0)
        return result;
    BlockComparison zoomed = compareSums(a, zoomedSums(second, zoom), used, first.size());
    if (zoomed.score < comparison.threshold)
        return result;
    zoomed.shift = zoom.shift.toPoint();
    return zoomed;
}

double scoreWithout(const BlockComparison &found, const QList<bool> &leftOut)
{
    if (found.compared.isEmpty() || leftOut.size() != found.compared.size())
        return found.score;
    int compared = 0;
    int changed = 0;
    for (qsizetype block = 0; block < found.compared.size(); ++block) {
        if (!found.compared[block] || leftOut[block])
            continue;
        ++compared;
        changed += found.changed[block] ? 1 : 0;
    }
    return compared == 0 ? 1.0 : 1.0 - double(changed) / double(compared);
}

namespace {

// The block averages of a transition's three frames, each with the drift of
// exposure against the first taken out, on the blocks all three share.
struct TransitionBlocks
{
    QList<bool> used;
    int columns = 0;
    int usedCount = 0;
    QList<float> from;
    QList<float> via;
    QList<float> to;
    float viaDrift[3] = {0.0f, 0.0f, 0.0f}; // taken out of via
    float toDrift[3] = {0.0f, 0.0f, 0.0f}; // taken out of to
};

TransitionBlocks transitionBlocks(const TransitionFrames &frames, const FrameComparison &comparison,
                                  const QList<bool> &leftOut)
{
    const int width = frames.before.width();
    const int height = frames.before.height();
    const BlockSums p = blockSums(frames.before);
    const BlockSums m = blockSums(frames.middle, frames.middleShift);
    const BlockSums n = blockSums(frames.after, frames.afterShift);
    TransitionBlocks blocks;
    blocks.used = usedBlocks(resolvedAreas(comparison, width, height), p.columns, p.rows, leftOut);
    for (qsizetype block = 0; block < blocks.used.size(); ++block) {
        blocks.used[block] = blocks.used[block] && !m.missing[block] && !n.missing[block];
        blocks.usedCount += blocks.used[block] ? 1 : 0;
    }
    if (blocks.usedCount == 0)
        return blocks;
    blocks.from = blockAverages(p, blocks.used, width, height);
    blocks.via = blockAverages(m, blocks.used, width, height);
    blocks.to = blockAverages(n, blocks.used, width, height);
    blocks.columns = p.columns;
    // A drift of exposure over the transition is taken out as in a comparison.
    typicalChange(blocks.from, blocks.via, blocks.used, blocks.viaDrift);
    typicalChange(blocks.from, blocks.to, blocks.used, blocks.toDrift);
    for (qsizetype block = 0; block < blocks.used.size(); ++block) {
        for (int c = 0; c < 3; ++c) {
            blocks.via[3 * block + c] -= blocks.viaDrift[c];
            blocks.to[3 * block + c] -= blocks.toDrift[c];
        }
    }
    return blocks;
}

// A transition's frame as 8-bit RGB, read at its shift against the first.
struct ShiftedRgb
{
    QImage image;
    QPoint shift;
};

// The pixel that lies at (x, y) of the first frame.
const uchar *shiftedPixel(const ShiftedRgb &frame, int x, int y)
{
    return frame.image.constScanLine(y + frame.shift.y()) + 3 * qsizetype(x + frame.shift.x());
}

ShiftedRgb shiftedRgb(const QImage &image, QPoint shift)
{
    return ShiftedRgb{image.format() == QImage::Format_RGB888 ? image : image.convertToFormat(QImage::Format_RGB888),
                      shift};
}

// The three frames of a transition as 8-bit RGB, read at their shifts.
struct TransitionPixels
{
    ShiftedRgb from;
    ShiftedRgb via;
    ShiftedRgb to;
    int width = 0;
    int height = 0;
};

TransitionPixels transitionPixels(const TransitionFrames &frames)
{
    return TransitionPixels{shiftedRgb(frames.before, QPoint()), shiftedRgb(frames.middle, frames.middleShift),
                            shiftedRgb(frames.after, frames.afterShift), frames.before.width(), frames.before.height()};
}

// How far the middle frame of a transition lies outside the range that its
// two neighbours span at each pixel of a block (drift taken out): the mean
// over the block's pixels of that distance, on the channel where it is
// largest. A dissolve lies within the range, and so does a frame that shows
// both pictures at once, each pixel from one of them (both slides drawn over
// each other), whose block averages lie outside the range of the
// neighbours' averages where both pictures have text; a line that neither
// has does not.
float pixelExcess(const TransitionPixels &pixels, const TransitionBlocks &blocks, qsizetype block)
{
    const int left = int(block % blocks.columns) * robustBlockSize;
    const int top = int(block / blocks.columns) * robustBlockSize;
    const int right = std::min(pixels.width, left + robustBlockSize);
    const int bottom = std::min(pixels.height, top + robustBlockSize);
    float sums[3] = {0.0f, 0.0f, 0.0f};
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            const uchar *p = shiftedPixel(pixels.from, x, y);
            const uchar *m = shiftedPixel(pixels.via, x, y);
            const uchar *n = shiftedPixel(pixels.to, x, y);
            for (int c = 0; c < 3; ++c) {
                const float start = float(p[c]);
                const float end = float(n[c]) - blocks.toDrift[c];
                const float middle = float(m[c]) - blocks.viaDrift[c];
                sums[c] += std::max({0.0f, middle - std::max(start, end), std::min(start, end) - middle});
            }
        }
    }
    return std::max({sums[0], sums[1], sums[2]}) / float((right - left) * (bottom - top));
}

} // namespace

bool isInBetween(const TransitionFrames &frames, bool afterChanged, const FrameComparison &comparison,
                 const QList<bool> &leftOut)
{
    const QSize size = frames.before.size();
    if (size != frames.middle.size() || size != frames.after.size() || tooSmallForBlocks(size.width(), size.height()))
        return false;
    const TransitionBlocks blocks = transitionBlocks(frames, comparison, leftOut);
    if (blocks.usedCount == 0)
        return false;

    const float tolerance = float(robustTolerance);
    int outside = 0;
    QList<float> progress;
    TransitionPixels pixels;
    for (qsizetype block = 0; block < blocks.used.size(); ++block) {
        if (!blocks.used[block])
            continue;
        bool between = true;
        float along = 0.0f;
        float length = 0.0f;
        float largest = 0.0f;
        for (int c = 0; c < 3; ++c) {
            const float from = blocks.from[3 * block + c];
            const float via = blocks.via[3 * block + c];
            const float to = blocks.to[3 * block + c];
            if (via < std::min(from, to) - tolerance || via > std::max(from, to) + tolerance)
                between = false;
            along += (via - from) * (to - from);
            length += (to - from) * (to - from);
            largest = std::max(largest, std::abs(to - from));
        }
        if (between) {
            if (largest > 2.0f * tolerance)
                progress.append(along / length);
        } else {
            // Only the pixels tell both pictures drawn over each other from
            // a third one.
            if (pixels.width == 0)
                pixels = transitionPixels(frames);
            if (pixelExcess(pixels, blocks, block) > tolerance)
                ++outside;
        }
    }
    // As many blocks may stray as may change between frames that are alike
    // (a NaN threshold allows none).
    const double straying = double(outside) / double(blocks.usedCount);
    if (!(straying <= 1.0 - comparison.threshold))
        return false;
    if (afterChanged)
        return true;
    if (progress.isEmpty())
        return false;
    const auto middleOfProgress = progress.begin() + progress.size() / 2;
    std::nth_element(progress.begin(), middleOfProgress, progress.end());
    return *middleOfProgress < 0.95f;
}

double frameScore(const QImage &first, const QImage &second, const FrameComparison &comparison)
{
    if (comparison.mode == CompareMode::Mean && comparison.ignoredAreas.isEmpty() && comparison.scaledAreas.isEmpty())
        return frameSimilarity(first, second);
    if (first.size() != second.size())
        return 0.0;
    const int width = first.width();
    const int height = first.height();
    if (width <= 0 || height <= 0)
        return 1.0;
    if (comparison.mode == CompareMode::Mean)
        return meanScoreWithout(first, second, resolvedAreas(comparison, width, height));
    return compareBlocks(first, second, comparison).score;
}

bool framesAlike(const QImage &first, const QImage &second, const FrameComparison &comparison)
{
    // A NaN threshold compares false, so it counts as a change.
    return frameScore(first, second, comparison) >= comparison.threshold;
}

/*
 * Checks the frame comparisons of similarity.h and the block activity of activity.h against small
 * synthetic pictures whose scores can be worked out by hand. Helpers in the anonymous namespaces
 * build those pictures: seeded noise, sensor grain, shifted text pages, dissolves, wipes and
 * overlays. They also compute reference scores the plain way, on RGBA 8-bit copies, so the
 * library's direct reading of other formats has something to be held against. Each private slot is
 * a data-driven QTest function: its _data twin fills a table of rows, and the slot reads each row
 * with QFETCH. Helpers and tests share no state beyond fixed seeds, so every run sees the same
 * pixels.
 */
#include "similarity.h"

#include "activity.h"

#include "support.h"

#include <QRandomGenerator>
#include <QTest>

// Lets ScaledArea travel through a QTest column, which stores each cell as a QVariant and needs
// the type registered before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(ScaledArea)

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The score computed the plain way, on RGBA 8-bit copies of both images, to
// hold the direct reading of other formats against.
double scoreOfRgbaCopies(const QImage &first, const QImage &second)
{
    // Frames of different sizes score 0 whatever their colours, as the score rows expect. Two null
    // images have equal sizes, so they fall through to the height check below.
    if (first.size() != second.size())
        return 0.0;
    // After conversion every format is four bytes per pixel in R, G, B, A order, so channel c of
    // pixel x sits at 4 * x + c. Looping c over 0..2 leaves alpha out.
    const QImage a = first.convertToFormat(QImage::Format_RGBA8888);
    const QImage b = second.convertToFormat(QImage::Format_RGBA8888);
    quint64 sum = 0;
    quint64 denominator = 0;
    for (int y = 0; y < a.height(); ++y) {
        const uchar *p = a.constScanLine(y);
        const uchar *q = b.constScanLine(y);
        for (int x = 0; x < a.width(); ++x)
            for (int c = 0; c < 3; ++c)
                sum += quint64(std::abs(int(p[4 * x + c]) - int(q[4 * x + c])));
        // 765 is 3 channels times 255, the largest difference one pixel can add. For example, a
        // 2x1 black and white row against two black pixels sums 765 over 1530 and scores 0.5.
        denominator += quint64(a.width()) * 765u;
    }
    // With no rows the loops add nothing, and nothing compared counts as fully alike. Two null
    // images therefore score 1.
    if (a.height() <= 0 || denominator == 0)
        return 1.0;
    return 1.0 - double(sum) / double(denominator);
}

// Fills every pixel, alpha included, with a 32-bit value from a generator seeded with seed, so
// equal arguments give the same picture on every run.
QImage noiseImage(int width, int height, quint32 seed)
{
    // ARGB32 is not premultiplied, so any random word is a valid pixel. Converting later to
    // premultiplied or alpha-free formats changes the colours, which is why the tests take their
    // reference from the converted images.
    QImage image(width, height, QImage::Format_ARGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = random.generate();
    }
    return image;
}

// Takes the image by value, so the image passed in keeps its pixels and the edited copy is
// returned.
QImage withPixel(QImage image, int x, int y, const QColor &colour)
{
    image.setPixelColor(x, y, colour);
    return image;
}

// QRect's right() and bottom() are inclusive (left + width - 1), so these loops paint exactly
// width x height pixels. For example, QRect(6, 6, 4, 4) paints columns and rows 6..9.
QImage withRect(QImage image, const QRect &rect, const QColor &colour)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            image.setPixelColor(x, y, colour);
    return image;
}

// Every red, green and blue value moved by its own random amount within
// +-spread, clamped to 0..255: the grain of a camera sensor.
QImage withGrain(const QImage &image, int spread, quint32 seed)
{
    // RGB32 keeps every pixel opaque and lets a scan line be read as an array of QRgb.
    QImage grainy = image.convertToFormat(QImage::Format_RGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < grainy.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(grainy.scanLine(y));
        for (int x = 0; x < grainy.width(); ++x) {
            // bounded's upper end is exclusive, so spread + 1 makes the move range -spread..spread
            // inclusive. With spread 40, a value of 230 lands anywhere in 190..255 after clamping.
            auto move = [&](int value) { return std::clamp(value + random.bounded(-spread, spread + 1), 0, 255); };
            line[x] = qRgb(move(qRed(line[x])), move(qGreen(line[x])), move(qBlue(line[x])));
        }
    }
    return grainy;
}

// The mean score the plain way, leaving out every pixel inside an area.
double meanScoreOfRgbaCopiesWithout(const QImage &first, const QImage &second, const QList<QRect> &areas)
{
    // Both frames become RGBA 8-bit as in scoreOfRgbaCopies. There is no size check here, so
    // callers pass frames of equal size (13x9 in the tests).
    const QImage a = first.convertToFormat(QImage::Format_RGBA8888);
    const QImage b = second.convertToFormat(QImage::Format_RGBA8888);
    quint64 sum = 0;
    quint64 pixels = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            bool ignored = false;
            // A pixel covered by several overlapping areas is still skipped once, since the areas
            // only set one flag. Areas reaching outside the frame never match a pixel there.
            for (const QRect &area : areas)
                ignored = ignored || area.contains(x, y);
            if (ignored)
                continue;
            for (int c = 0; c < 3; ++c)
                sum += quint64(std::abs(int(a.constScanLine(y)[4 * x + c]) - int(b.constScanLine(y)[4 * x + c])));
            // Only counted pixels enter the denominator, so each ignored pixel shrinks both the
            // sum and the 765 it could have added.
            ++pixels;
        }
    }
    // When every pixel is ignored, nothing is compared and the score is 1, matching the library's
    // rule for areas covering the whole frame.
    return pixels == 0 ? 1.0 : 1.0 - double(sum) / double(pixels * 765u);
}

// A 128x128 page with dark strokes of text whose content is moved by (dx, dy)
// pixels, as a shaking camera moves it.
QImage textPage(int dx, int dy)
{
    // A light grey page; the strokes below are near black, so each stroke pixel differs by about
    // 215 per channel.
    QImage page = solidImage(QColor(235, 235, 235), 128, 128);
    // The fixed seed 7 makes every call draw the same strokes, so two pages built with different
    // (dx, dy) differ only by the shift.
    QRandomGenerator random(7);
    for (int line = 0; line < 7; ++line) {
        const int top = 12 + 13 * line + dy;
        for (int x = 10; x < 118; x += 3) {
            // Heights run 3..8. Each position draws a height before the skip test, so a skipped
            // stroke still consumes its draws and later strokes stay the same for every shift.
            const int height = 3 + int(random.bounded(6));
            // About one position in five is left blank, like gaps between words.
            if (random.bounded(5) == 0)
                continue;
            // Strokes are 2 pixels wide every 3 pixels, with bottoms aligned at top + 7. With the
            // shifts used (dx -4..3, dy -1..4), every stroke stays inside the 128x128 page.
            page = withRect(page, QRect(x + dx, top + (8 - height), 2, height), QColor(20, 20, 30));
        }
    }
    return page;
}

// Builds a comparison of the given mode and ignored areas. Every other member keeps the value
// FrameComparison() gives it, threshold included.
FrameComparison comparison(CompareMode mode, const QList<QRect> &areas = {})
{
    FrameComparison result;
    result.mode = mode;
    result.ignoredAreas = areas;
    return result;
}

} // namespace

// Each private slot runs once per row of the table its _data twin fills. QTest calls the _data
// slot first and then the test slot for every row.
class TestSimilarity : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void score_data();
    void score();
    void directReadingMatchesRgbaCopies_data();
    void directReadingMatchesRgbaCopies();
    void veryWideRowsKeepTheirWholeSum();
    void ignoredAreasAreLeftOutOfTheMean_data();
    void ignoredAreasAreLeftOutOfTheMean();
    void meanWithoutAreasMatchesRgbaCopies_data();
    void meanWithoutAreasMatchesRgbaCopies();
    void robustScore_data();
    void robustScore();
    void aZoomingCamera_data();
    void aZoomingCamera();
    void alikeMeansReachingTheThreshold_data();
    void alikeMeansReachingTheThreshold();
    void percentAreasFollowTheFrameSize_data();
    void percentAreasFollowTheFrameSize();
    void picturesCaughtInATransition_data();
    void picturesCaughtInATransition();
    void busyBlocksMakeARegion_data();
    void busyBlocksMakeARegion();
    void busyBlocksOverTime_data();
    void busyBlocksOverTime();
};

void TestSimilarity::score_data()
{
    QTest::addColumn<QImage>("first");
    QTest::addColumn<QImage>("second");
    QTest::addColumn<double>("expected");

    QImage blackWhite(2, 1, QImage::Format_RGB32);
    blackWhite.setPixelColor(0, 0, Qt::black);
    blackWhite.setPixelColor(1, 0, Qt::white);
    // Pixel 0 is equal and pixel 1 differs by 255 on all three channels: 765 / (2 * 765) = 0.5
    // lost.
    QTest::newRow("a black and a white pixel against two black ones score one half")
        << blackWhite << solidImage(Qt::black, 2, 1) << 0.5;

    const QImage grey = solidImage(QColor(10, 20, 30), 4, 4);
    // Sixteen pixels give a denominator of 16 * 765 = 12240. The one changed pixel adds |10 - 13|
    // + |20 - 18| + 0 = 5.
    QTest::newRow("one pixel off by 3, 2 and 0 in sixteen scores 1 - 5/12240")
        << withPixel(grey, 2, 1, QColor(10, 20, 30)) << withPixel(grey, 2, 1, QColor(13, 18, 30))
        << 1.0 - 5.0 / 12240.0;
    QTest::newRow("equal images score 1")
        << solidImage(QColor(1, 2, 3), 33, 7) << solidImage(QColor(1, 2, 3), 33, 7) << 1.0;
    // The size test comes before any colour is read, so equal colours do not help.
    QTest::newRow("one pixel wider scores 0 even with equal colours")
        << solidImage(Qt::red, 9, 6) << solidImage(Qt::red, 8, 6) << 0.0;
    QTest::newRow("one pixel taller scores 0") << solidImage(Qt::red, 8, 6) << solidImage(Qt::red, 8, 7) << 0.0;
    QTest::newRow("two null images score 1") << QImage() << QImage() << 1.0;
    // A null image has size 0x0, which differs from any picture, so both orders score 0.
    QTest::newRow("a null image against a picture scores 0") << QImage() << solidImage(Qt::red) << 0.0;
    QTest::newRow("a picture against a null image scores 0") << solidImage(Qt::red) << QImage() << 0.0;
    QTest::newRow("24-bit RGB against 32-bit ARGB with the same colours scores 1")
        << solidImage(QColor(200, 100, 50), 7, 5, QImage::Format_RGB888)
        << solidImage(QColor(200, 100, 50), 7, 5, QImage::Format_ARGB32) << 1.0;
    QTest::newRow("BGR order against RGBA order with the same colours scores 1")
        << solidImage(QColor(200, 100, 50), 7, 5, QImage::Format_BGR888)
        << solidImage(QColor(200, 100, 50), 7, 5, QImage::Format_RGBA8888) << 1.0;
    // A grey pixel read as RGB has equal red, green and blue, so grey 77 matches (77, 77, 77).
    QTest::newRow("grey against RGB with the same grey scores 1")
        << solidImage(QColor(77, 77, 77), 5, 3, QImage::Format_Grayscale8)
        << solidImage(QColor(77, 77, 77), 5, 3, QImage::Format_RGB888) << 1.0;
    // Alpha 3 against 255 changes nothing because only the three colour channels are summed. In
    // ARGB32 the colour itself is stored unscaled.
    QTest::newRow("ARGB alpha is ignored") << solidImage(QColor(200, 100, 50, 255), 6, 4, QImage::Format_ARGB32)
                                           << solidImage(QColor(200, 100, 50, 3), 6, 4, QImage::Format_ARGB32) << 1.0;
    QTest::newRow("RGBA alpha is ignored") << solidImage(QColor(9, 8, 7, 0), 6, 4, QImage::Format_RGBA8888)
                                           << solidImage(QColor(9, 8, 7, 200), 6, 4, QImage::Format_RGBA8888) << 1.0;
    QTest::newRow("black against white scores exactly 0")
        << solidImage(Qt::black, 6, 4) << solidImage(Qt::white, 6, 4) << 0.0;
    QTest::newRow("white against black in other formats scores exactly 0")
        << solidImage(Qt::white, 6, 4, QImage::Format_RGB888) << solidImage(Qt::black, 6, 4, QImage::Format_RGBX8888)
        << 0.0;
    // Each pixel differs by 255 on red only, 255 of its 765, so the score is 1 - 1/3 whatever the
    // pixel order of either format.
    QTest::newRow("only the red channel differs fully: one third lost")
        << solidImage(QColor(255, 0, 0), 3, 3, QImage::Format_RGB32)
        << solidImage(QColor(0, 0, 0), 3, 3, QImage::Format_BGR888) << 1.0 - 1.0 / 3.0;
}

// Runs each score row through both frameSimilarity and frameScore with a default FrameComparison,
// so both must give the same number.
void TestSimilarity::score()
{
    QFETCH(QImage, first);
    QFETCH(QImage, second);
    QFETCH(double, expected);

    QCOMPARE(frameSimilarity(first, second), expected);
    // The comparison a run makes when no option asks for another one.
    QCOMPARE(frameScore(first, second, FrameComparison()), expected);
}

void TestSimilarity::directReadingMatchesRgbaCopies_data()
{
    QTest::addColumn<int>("firstFormat");
    QTest::addColumn<int>("secondFormat");

    // Eleven formats give 121 ordered pairs, each pair and its reverse a row of its own.
    const QList<QImage::Format> formats = {
        QImage::Format_RGB32,
        QImage::Format_ARGB32,
        QImage::Format_ARGB32_Premultiplied,
        QImage::Format_RGB888,
        QImage::Format_BGR888,
        QImage::Format_RGBA8888,
        QImage::Format_RGBX8888,
        QImage::Format_RGBA8888_Premultiplied,
        QImage::Format_RGB16,
        QImage::Format_Grayscale8,
        QImage::Format_RGBA64,
    };
    for (QImage::Format first : formats) {
        for (QImage::Format second : formats) {
            const QByteArray name =
                "formats " + QByteArray::number(int(first)) + " and " + QByteArray::number(int(second));
            // Row names carry the formats' enum values as numbers.
            QTest::newRow(name.constData()) << int(first) << int(second);
        }
    }
}

void TestSimilarity::directReadingMatchesRgbaCopies()
{
    QFETCH(int, firstFormat);
    QFETCH(int, secondFormat);

    // Odd widths leave padding at the end of 3-byte rows.
    const QImage first = noiseImage(13, 9, 1).convertToFormat(QImage::Format(firstFormat));
    // Odd width 13 leaves padding after 3-byte rows. Formats that drop alpha, premultiply it or
    // narrow the colours (RGB16, Grayscale8) change the noise, and both sides then score those
    // changed pixels.
    const QImage second = noiseImage(13, 9, 2).convertToFormat(QImage::Format(secondFormat));
    // The reference is computed on the already converted images, so it shows what was lost in
    // conversion as much as the library's reading does.
    const double expected = scoreOfRgbaCopies(first, second);
    // Two different seeds should never score 1; this check keeps a pair from passing only because
    // both sides are trivially equal.
    QVERIFY(expected < 1.0);
    QCOMPARE(frameSimilarity(first, second), expected);
    // The reverse order is compared to its own reference, so any asymmetry in reading the two
    // formats is caught.
    QCOMPARE(frameSimilarity(second, first), scoreOfRgbaCopies(second, first));
    QCOMPARE(frameSimilarity(first, first), 1.0);
}

// A single row long enough that its sum needs more than 32 bits, unless the score splits and
// widens it.
void TestSimilarity::veryWideRowsKeepTheirWholeSum()
{
    // Wider than the span the score adds up in 32 bits at a time.
    const int width = (1 << 20) + 5;
    // 1048581 pixels in 3-byte format. Black against white sums 765 * 1048581 = 802164465, equal
    // to the denominator, and scores 0.
    const QImage black = solidImage(Qt::black, width, 1, QImage::Format_RGB888);
    const QImage white = solidImage(Qt::white, width, 1, QImage::Format_RGB888);
    QCOMPARE(frameSimilarity(black, white), 0.0);

    QImage almost = white;
    // One red level less on the last pixel makes the sum one short of the denominator, so the
    // expected score is 1/802164465. That small value survives only if no part of the row's sum is
    // lost.
    almost.setPixelColor(width - 1, 0, QColor(254, 255, 255));
    const quint64 denominator = 765ull * quint64(width);
    QCOMPARE(frameSimilarity(black, almost), 1.0 - double(denominator - 1) / double(denominator));
}

void TestSimilarity::ignoredAreasAreLeftOutOfTheMean_data()
{
    QTest::addColumn<QImage>("first");
    QTest::addColumn<QImage>("second");
    QTest::addColumn<QList<QRect>>("areas");
    QTest::addColumn<double>("expected");

    QImage blackWhite(2, 1, QImage::Format_RGB32);
    blackWhite.setPixelColor(0, 0, Qt::black);
    blackWhite.setPixelColor(1, 0, Qt::white);
    const QImage black = solidImage(Qt::black, 2, 1);
    // QRect(1, 0, 1, 1) covers only the white pixel, leaving black against black.
    QTest::newRow("leaving out the one differing pixel scores 1")
        << blackWhite << black << QList<QRect>({QRect(1, 0, 1, 1)}) << 1.0;
    QTest::newRow("leaving out the equal pixel leaves black against white")
        << blackWhite << black << QList<QRect>({QRect(0, 0, 1, 1)}) << 0.0;
    // The area spans columns -10..0 and rows -10..9, so inside the frame it covers only pixel 0.
    // That leaves pixel 1, white against black, which scores 0.
    QTest::newRow("an area reaching out of the frame is clipped to it")
        << blackWhite << black << QList<QRect>({QRect(-10, -10, 11, 20)}) << 0.0;
    // Columns 2..6 lie right of a frame two pixels wide, so both pixels stay and the score is 0.5.
    QTest::newRow("an area wholly outside the frame changes nothing")
        << blackWhite << black << QList<QRect>({QRect(2, 0, 5, 5)}) << 0.5;
    // The second area covers columns 1..4 and rows -1..2, which together with the first cover both
    // pixels.
    QTest::newRow("areas covering the whole frame leave nothing to compare")
        << blackWhite << black << QList<QRect>({QRect(0, 0, 1, 1), QRect(1, -1, 4, 4)}) << 1.0;
    constexpr int smallest = std::numeric_limits<int>::min();
    constexpr int largest = std::numeric_limits<int>::max();
    // With inclusive edges the area ends at smallest + largest - 1 = -2 on both axes, left of and
    // above the frame.
    QTest::newRow("an area from the smallest coordinates ending left of the frame changes nothing")
        << blackWhite << black << QList<QRect>({QRect(smallest, smallest, largest, largest)}) << 0.5;
    // Traced the same way, the first area ends at column -2 and the second at row -2, so neither
    // covers a pixel and the score stays 0.5.
    QTest::newRow("an area from the smallest coordinates reaching into the frame is clipped")
        << blackWhite << black << QList<QRect>({QRect(smallest, 0, largest, 1), QRect(-1, smallest, 3, largest)})
        << 0.5;
    // The area runs from column 1 to column 1 + (largest - 1) - 1 = largest - 1, so it covers the
    // white pixel without its edge overflowing.
    QTest::newRow("an area reaching to the largest coordinates is clipped")
        << blackWhite << black << QList<QRect>({QRect(1, 0, largest - 1, largest)}) << 1.0;
    // Rows start at 1, below the frame's single row 0.
    QTest::newRow("an area wholly below the frame changes nothing")
        << blackWhite << black << QList<QRect>({QRect(0, 1, 5, largest - 1)}) << 0.5;

    const QImage grey = solidImage(QColor(100, 100, 100), 10, 10);
    // The white corner covers columns and rows 6..9 of the 10x10 grey frame.
    const QImage inset = withRect(grey, QRect(6, 6, 4, 4), Qt::white);
    QTest::newRow("a changed corner inside the area scores 1")
        << grey << inset << QList<QRect>({QRect(6, 6, 4, 4)}) << 1.0;
    // The union of the two areas is the 5x5 corner 5..9, leaving 75 pixels. The black pixel at (0,
    // 0) differs from grey 100 by 300, so the score is 1 - 300 / (75 * 765).
    QTest::newRow("overlapping areas count each pixel once")
        << grey << withRect(inset, QRect(0, 0, 1, 1), Qt::black)
        << QList<QRect>({QRect(5, 5, 5, 5), QRect(6, 6, 20, 20)}) << 1.0 - 300.0 / (75.0 * 765.0);
    // The size check comes before the areas are applied, so leaving pixels out cannot rescue a
    // frame of another size.
    QTest::newRow("frames of different sizes still score 0")
        << grey << solidImage(QColor(100, 100, 100), 10, 11) << QList<QRect>({QRect(0, 0, 2, 2)}) << 0.0;
}

void TestSimilarity::ignoredAreasAreLeftOutOfTheMean()
{
    QFETCH(QImage, first);
    QFETCH(QImage, second);
    QFETCH(QList<QRect>, areas);
    QFETCH(double, expected);

    QCOMPARE(frameScore(first, second, comparison(CompareMode::Mean, areas)), expected);
}

void TestSimilarity::meanWithoutAreasMatchesRgbaCopies_data()
{
    QTest::addColumn<int>("firstFormat");
    QTest::addColumn<int>("secondFormat");
    QTest::addColumn<QList<QRect>>("areas");

    // On the 13x9 frame this area is clipped to columns 8..12 and rows 5..8.
    const QList<QRect> inset = {QRect(8, 5, 10, 10)};
    // The first two areas overlap at (2, 1); the third is column 11, running past both the top and
    // the bottom edge.
    const QList<QRect> several = {QRect(0, 0, 3, 2), QRect(2, 1, 4, 6), QRect(11, -3, 1, 40)};
    QTest::newRow("32-bit frames with a corner left out")
        << int(QImage::Format_RGB32) << int(QImage::Format_RGB32) << inset;
    QTest::newRow("24-bit against 32-bit with overlapping areas and a column")
        << int(QImage::Format_RGB888) << int(QImage::Format_ARGB32) << several;
    QTest::newRow("BGR against premultiplied RGBA with overlapping areas")
        << int(QImage::Format_BGR888) << int(QImage::Format_RGBA8888_Premultiplied) << several;
    QTest::newRow("grey against 64-bit with a corner left out")
        << int(QImage::Format_Grayscale8) << int(QImage::Format_RGBA64) << inset;
}

void TestSimilarity::meanWithoutAreasMatchesRgbaCopies()
{
    QFETCH(int, firstFormat);
    QFETCH(int, secondFormat);
    QFETCH(QList<QRect>, areas);

    const QImage first = noiseImage(13, 9, 3).convertToFormat(QImage::Format(firstFormat));
    const QImage second = noiseImage(13, 9, 4).convertToFormat(QImage::Format(secondFormat));
    const double expected = meanScoreOfRgbaCopiesWithout(first, second, areas);
    QVERIFY(expected < 1.0);
    // Makes sure the areas change the score, so the rows test the leaving out and not just the
    // plain mean.
    QVERIFY(expected != scoreOfRgbaCopies(first, second));
    QCOMPARE(frameScore(first, second, comparison(CompareMode::Mean, areas)), expected);
}

void TestSimilarity::robustScore_data()
{
    QTest::addColumn<QImage>("first");
    QTest::addColumn<QImage>("second");
    QTest::addColumn<QList<QRect>>("areas");
    QTest::addColumn<double>("expected");

    // 64x64 pixels: 8x8 blocks of 8x8 pixels.
    const QImage page = solidImage(QColor(200, 200, 200), 64, 64);
    // The black bar covers columns 8..23 and rows 16..19. In 8x8 blocks that is block columns 1
    // and 2 of block row 2, half of each block's rows.
    const QImage line = withRect(page, QRect(8, 16, 16, 4), Qt::black);
    QTest::newRow("equal frames score 1") << page << page << QList<QRect>() << 1.0;
    // Every pixel gains 15 levels on every channel. The rows below expect such uniform brightness
    // changes not to count.
    QTest::newRow("a uniform change of brightness is not a change")
        << page << solidImage(QColor(215, 215, 215), 64, 64) << QList<QRect>() << 1.0;
    QTest::newRow("a brightness change that leaves the text alike is not a change")
        << line << withRect(solidImage(QColor(190, 190, 190), 64, 64), QRect(8, 16, 16, 4), QColor(0, 0, 0))
        << QList<QRect>() << 1.0;
    QTest::newRow("sensor grain of +-40 levels is not a change")
        << withGrain(line, 40, 1) << withGrain(line, 40, 2) << QList<QRect>() << 1.0;
    // Two of the 64 blocks change: 1 - 2/64.
    QTest::newRow("a thin dark line changes the two blocks it half covers")
        << page << line << QList<QRect>() << 1.0 - 2.0 / 64.0;
    QTest::newRow("the same line under grain still changes the same two blocks")
        << withGrain(page, 20, 3) << withGrain(line, 20, 4) << QList<QRect>() << 1.0 - 2.0 / 64.0;
    // This row and the next set the tolerance: one channel of one whole block moved by 32 levels
    // scores 1, and by 33 levels loses that block.
    QTest::newRow("a block moved by 32 levels on one channel is within the tolerance")
        << page << withRect(page, QRect(40, 40, 8, 8), QColor(232, 200, 200)) << QList<QRect>() << 1.0;
    QTest::newRow("a block moved by 33 levels on one channel is a change")
        << page << withRect(page, QRect(40, 40, 8, 8), QColor(200, 167, 200)) << QList<QRect>() << 1.0 - 1.0 / 64.0;
    // Sixteen of a block's 64 pixels turned black are enough to count the whole block as changed.
    QTest::newRow("a quarter of a block turned black is a change")
        << page << withRect(page, QRect(40, 40, 8, 2), Qt::black) << QList<QRect>() << 1.0 - 1.0 / 64.0;
    QTest::newRow("a line inside an ignored area is left out with its blocks")
        << page << line << QList<QRect>({QRect(8, 16, 16, 4)}) << 1.0;
    // The 1x1 area at (23, 23) touches block (2, 2), which is then left out whole. The band from
    // row 40 removes block rows 5..7, 24 blocks. Of the 39 left, only block (1, 2) holds the bar:
    // 1 - 1/39.
    QTest::newRow("a block touched by an area by one pixel is left out whole")
        << page << line << QList<QRect>({QRect(23, 23, 1, 1), QRect(0, 40, 64, 24)}) << 1.0 - 1.0 / 39.0;
    QTest::newRow("ignoring everything leaves nothing to compare")
        << page << line << QList<QRect>({QRect(-5, -5, 100, 100)}) << 1.0;
    // 20x12 pixels: blocks of 8, 8 and 4 columns, 8 and 4 rows.
    QTest::newRow("a corner block cut by the frame's edge counts like a full one")
        << solidImage(Qt::white, 20, 12)
        << withRect(solidImage(Qt::white, 20, 12), QRect(16, 8, 4, 4), QColor(0, 0, 255)) << QList<QRect>()
        << 1.0 - 1.0 / 6.0;
    QTest::newRow("other pixel formats with the same colours score 1")
        << line.convertToFormat(QImage::Format_RGB888) << line.convertToFormat(QImage::Format_RGBA8888_Premultiplied)
        << QList<QRect>() << 1.0;
    QTest::newRow("frames of different sizes score 0")
        << page << solidImage(QColor(200, 200, 200), 64, 63) << QList<QRect>() << 0.0;
    // Null frames have no blocks; as in the mean score, nothing compared counts as alike.
    QTest::newRow("two null images score 1") << QImage() << QImage() << QList<QRect>() << 1.0;
    QTest::newRow("a whole red picture turning blue is a change of every block")
        << solidImage(Qt::red, 64, 64) << solidImage(Qt::blue, 64, 64) << QList<QRect>() << 0.0;
    // With this row and the next, a uniform lift of 57 levels on all channels still scores 1,
    // while 58 loses every block.
    QTest::newRow("a whole picture 57 levels brighter is flicker and tolerance")
        << solidImage(QColor(150, 150, 150), 64, 64) << solidImage(QColor(207, 207, 207), 64, 64) << QList<QRect>()
        << 1.0;
    QTest::newRow("a whole picture 58 levels brighter goes past what flicker can do")
        << solidImage(QColor(150, 150, 150), 64, 64) << solidImage(QColor(208, 208, 208), 64, 64) << QList<QRect>()
        << 0.0;
    // A 9x9 frame splits into blocks of 8 and 1 pixels each way, four blocks, all of which change.
    QTest::newRow("a 9x9 red frame turning blue is a change of all four blocks")
        << solidImage(Qt::red, 9, 9) << solidImage(Qt::blue, 9, 9) << QList<QRect>() << 0.0;
    // Below one 8x8 block the mean score is used: one level on one channel of every pixel gives 1
    // - 1/765.
    QTest::newRow("a 7x7 frame, too small for one block, gets the mean score")
        << solidImage(QColor(100, 100, 100), 7, 7) << solidImage(QColor(101, 100, 100), 7, 7) << QList<QRect>()
        << 1.0 - 1.0 / 765.0;
    // After the area removes columns 0..4, 15 columns stay and 5 of them turned from black to
    // white, losing 765 each: 1 - 5/15 = 2/3.
    QTest::newRow("a frame 7 pixels tall gets the mean score without its ignored areas")
        << solidImage(Qt::black, 20, 7) << withRect(solidImage(Qt::black, 20, 7), QRect(0, 0, 10, 7), Qt::white)
        << QList<QRect>({QRect(0, 0, 5, 7)}) << 2.0 / 3.0;
    // A 1x1 frame falls back on the mean score, and full black against white is 0 there.
    QTest::newRow("a 1x1 frame turning from black to white is a change")
        << solidImage(Qt::black, 1, 1) << solidImage(Qt::white, 1, 1) << QList<QRect>() << 0.0;
    // The camera moved: the same page, its content 3 pixels right and 2 down.
    QTest::newRow("a page moved by a shaking camera is not a change")
        << textPage(0, 0) << textPage(3, 2) << QList<QRect>() << 1.0;
    // A shift of 4 pixels each way, opposite in x, must also be followed.
    QTest::newRow("a page moved 4 pixels each way is not a change")
        << textPage(0, 0) << textPage(-4, 4) << QList<QRect>() << 1.0;
    // Shifted by (2, -1), the second frame shows 15 of the 16 columns and rows
    // of blocks; the line lies on 8 columns of 2 rows of them.
    QTest::newRow("a moved page with a new line still sees the line")
        << textPage(0, 0) << withRect(textPage(2, -1), QRect(10, 100, 60, 6), Qt::black) << QList<QRect>()
        << 1.0 - 16.0 / 225.0;
}

// Each row is scored both ways round, so the robust score must not depend on which frame comes
// first.
void TestSimilarity::robustScore()
{
    QFETCH(QImage, first);
    QFETCH(QImage, second);
    QFETCH(QList<QRect>, areas);
    QFETCH(double, expected);

    QCOMPARE(frameScore(first, second, comparison(CompareMode::Robust, areas)), expected);
    QCOMPARE(frameScore(second, first, comparison(CompareMode::Robust, areas)), expected);
}

void TestSimilarity::aZoomingCamera_data()
{
    QTest::addColumn<QImage>("first");
    QTest::addColumn<QImage>("second");
    QTest::addColumn<bool>("alike");

    // 1280x720, as a talk is sampled: a zoom of 0.8 % moves the edges of the
    // picture by 5 pixels, which no one shift follows.
    const QImage slide = textSlide(1280, 720, 21, QImage::Format_RGB888);
    // zoomedView and textSlide come from support.h. Rows mark alike pairs with true.
    QTest::newRow("a slide a camera zoomed into by 0.8 % is alike") << slide << zoomedView(slide, 1.008, {}) << true;
    QTest::newRow("a noisy slide zoomed out of by 0.6 % while the camera moved is alike")
        << withGrain(slide, 10, 5) << withGrain(zoomedView(slide, 0.994, {2, -1}), 10, 6) << true;
    // Dots of grey 20 every third column of rows 600..639, columns 100..699, make a new line of
    // text on the zoomed slide.
    QImage line = zoomedView(slide, 1.008, {});
    for (int y = 600; y < 640; ++y)
        for (int x = 100; x < 700; x += 3)
            setGrey(&line, x, y, 20);
    QTest::newRow("a zoomed slide with a new line is a change") << slide << line << false;
    QTest::newRow("another slide zoomed is a change")
        << slide << zoomedView(textSlide(1280, 720, 22, QImage::Format_RGB888), 1.008, {}) << false;
    QTest::newRow("a zoom of 5 % at once is moving picture, a change") << slide << zoomedView(slide, 1.05, {}) << false;
}

void TestSimilarity::aZoomingCamera()
{
    QFETCH(QImage, first);
    QFETCH(QImage, second);
    QFETCH(bool, alike);

    // The robust comparison at its default threshold, the setting a run would use.
    FrameComparison settings = comparison(CompareMode::Robust);
    settings.threshold = robustDefaultThreshold;
    // Both orders must agree.
    QCOMPARE(framesAlike(first, second, settings), alike);
    QCOMPARE(framesAlike(second, first, settings), alike);
}

void TestSimilarity::alikeMeansReachingTheThreshold_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<bool>("alike");

    // The robust score of the thin line below is 1 - 2/64 = 0.96875, its
    // mean score 1 - 64 * 600 / (4096 * 765), about 0.98775.
    QTest::newRow("robust, at the score exactly") << int(CompareMode::Robust) << 0.96875 << true;
    // Just above the score: the comparison is score >= threshold, so reaching the threshold
    // exactly still counts as alike.
    QTest::newRow("robust, just above the score") << int(CompareMode::Robust) << 0.9688 << false;
    // Any comparison with NaN is false, so a NaN threshold is never reached.
    QTest::newRow("robust, NaN is never reached")
        << int(CompareMode::Robust) << std::numeric_limits<double>::quiet_NaN() << false;
    // The mean score of about 0.98775 lies between 0.98 and 0.99, so these rows fix the mean mode
    // on either side of it.
    QTest::newRow("mean, 0.98 is reached") << int(CompareMode::Mean) << 0.98 << true;
    QTest::newRow("mean, 0.99 is not") << int(CompareMode::Mean) << 0.99 << false;
}

void TestSimilarity::alikeMeansReachingTheThreshold()
{
    QFETCH(int, mode);
    QFETCH(double, threshold);
    QFETCH(bool, alike);

    const QImage page = solidImage(QColor(200, 200, 200), 64, 64);
    const QImage line = withRect(page, QRect(8, 16, 16, 4), Qt::black);
    // The mode column holds an int and is cast back to CompareMode here.
    FrameComparison settings = comparison(CompareMode(mode));
    settings.threshold = threshold;
    QCOMPARE(framesAlike(page, line, settings), alike);
}

namespace {

// A length in pixels: the second member false.
AreaLength pixels(double value)
{
    return AreaLength{value, false};
}

// A length in percent of the frame's size: the second member true.
AreaLength percent(double value)
{
    return AreaLength{value, true};
}

// Each pixel (1 - share) of first plus share of second, as a dissolve blends
// two pictures.
QImage blend(const QImage &first, const QImage &second, double share)
{
    // The result and the second picture are both RGB32 so their scan lines read as QRgb. The
    // second picture must be at least as large as the first.
    QImage result = first.convertToFormat(QImage::Format_RGB32);
    const QImage other = second.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        const auto *from = reinterpret_cast<const QRgb *>(other.constScanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            // lround rounds halves away from zero. For example, share 0.5 of 235 and 20 gives
            // 127.5, which becomes 128.
            const auto mix = [&](int a, int b) { return int(std::lround(a * (1.0 - share) + b * share)); };
            line[x] = qRgb(mix(qRed(line[x]), qRed(from[x])), mix(qGreen(line[x]), qGreen(from[x])),
                           mix(qBlue(line[x]), qBlue(from[x])));
        }
    }
    return result;
}

// The left `columns` pixels of second over first, as a wipe shows them.
QImage wiped(const QImage &first, const QImage &second, int columns)
{
    // Columns 0..columns-1 come from second, the rest from first. second must be at least as tall
    // as first and at least columns wide.
    QImage result = first.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < result.height(); ++y)
        for (int x = 0; x < columns; ++x)
            result.setPixel(x, y, second.pixel(x, y));
    return result;
}

// Both pictures drawn over each other: each pixel the darker of the two, as
// where dark text of either lies on the same light page.
QImage drawnOver(const QImage &first, const QImage &second)
{
    // Taking the smaller value per channel keeps every dark stroke of both pages on the shared
    // light background.
    QImage result = first.convertToFormat(QImage::Format_RGB32);
    const QImage other = second.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(result.scanLine(y));
        const auto *from = reinterpret_cast<const QRgb *>(other.constScanLine(y));
        for (int x = 0; x < result.width(); ++x)
            line[x] = qRgb(std::min(qRed(line[x]), qRed(from[x])), std::min(qGreen(line[x]), qGreen(from[x])),
                           std::min(qBlue(line[x]), qBlue(from[x])));
    }
    return result;
}

// Five dark blue bars 8 pixels tall at tops 20, 40, ..., 100, widening from 40 to 88 pixels. They
// differ from textPage's strokes, so a transition between the two has something to show.
QImage otherPage()
{
    QImage page = solidImage(QColor(235, 235, 235), 128, 128);
    for (int line = 0; line < 5; ++line)
        page = withRect(page, QRect(20, 20 + 20 * line, 40 + 12 * line, 8), QColor(30, 30, 120));
    return page;
}

} // namespace

void TestSimilarity::percentAreasFollowTheFrameSize_data()
{
    QTest::addColumn<ScaledArea>("area");
    QTest::addColumn<QSize>("frame");
    QTest::addColumn<QRect>("expected");

    // The fields run left, top, width, height. Here the band starts at 83 % down and is 17 % tall.
    const ScaledArea band{pixels(0), percent(83), percent(100), percent(17)};
    // 83 % of 720 is 597.6, rounded down to 597. The bottom edge is 100 %, row 720, so the height
    // is 123.
    QTest::newRow("the bottom 17 % of a 1280x720 frame begins at row 597, rounded outwards")
        << band << QSize(1280, 720) << QRect(0, 597, 1280, 123);
    // 83 % of 540 is 448.2, rounded down to 448, and 540 - 448 leaves 92 rows.
    QTest::newRow("the same band of a 960x540 frame begins at row 448")
        << band << QSize(960, 540) << QRect(0, 448, 960, 92);
    QTest::newRow("pixels and percentages mix")
        << ScaledArea{pixels(10), percent(10), percent(50), pixels(20)} << QSize(200, 100) << QRect(10, 10, 100, 20);
    // Left edge 12.5 rounds down to 12 and right edge 37.5 up to 38, giving width 26. Top 0.5
    // rounds down to 0 and bottom 1.5 up to 2, giving height 2.
    QTest::newRow("a fraction of a percent rounds outwards on both edges")
        << ScaledArea{percent(12.5), percent(0.5), percent(25), percent(1)} << QSize(100, 100) << QRect(12, 0, 26, 2);
    // The area runs from 320 to 960 and is cut at the frame's width, 640.
    QTest::newRow("an area reaching past the frame is clipped")
        << ScaledArea{percent(50), percent(50), percent(100), percent(100)} << QSize(640, 360)
        << QRect(320, 180, 320, 180);
    // x runs from -10 to 10 and y from -5 to 5. After clipping, 10x5 pixels remain at the origin.
    QTest::newRow("a negative position counts from outside the frame")
        << ScaledArea{percent(-10), pixels(-5), percent(20), pixels(10)} << QSize(100, 50) << QRect(0, 0, 10, 5);
    QTest::newRow("huge percentages cover the frame")
        << ScaledArea{pixels(0), pixels(0), percent(1e300), percent(1e300)} << QSize(30, 20) << QRect(0, 0, 30, 20);
    // 100 % starts at column 30, the frame's width, so nothing is left and the result is an empty
    // QRect.
    QTest::newRow("an area right of the frame misses it")
        << ScaledArea{percent(100), pixels(0), percent(10), percent(10)} << QSize(30, 20) << QRect();
    // The right edge -1e300 + 3e299 is still far left of the frame.
    QTest::newRow("an area far left of the frame misses it")
        << ScaledArea{pixels(-1e300), pixels(0), percent(1e300), pixels(5)} << QSize(30, 20) << QRect();
    QTest::newRow("whole pixels past the largest coordinate are clipped")
        << ScaledArea{pixels(2147483647.0), pixels(0), pixels(2147483647.0), pixels(1)} << QSize(30, 20) << QRect();
}

void TestSimilarity::percentAreasFollowTheFrameSize()
{
    QFETCH(ScaledArea, area);
    QFETCH(QSize, frame);
    QFETCH(QRect, expected);

    // areaInFrame turns the scaled area into pixels of a frame of that size.
    QCOMPARE(areaInFrame(area, frame.width(), frame.height()), expected);
    // And a comparison leaves it out: a change inside it is no change.
    if (!expected.isEmpty()) {
        const QImage grey = solidImage(QColor(90, 90, 90), frame.width(), frame.height());
        FrameComparison settings = comparison(CompareMode::Mean);
        settings.scaledAreas = {area};
        // Whitening exactly the expected pixels must leave the mean score at 1, so the comparison
        // leaves out the same pixels areaInFrame returns.
        QCOMPARE(frameScore(grey, withRect(grey, expected, Qt::white), settings), 1.0);
    }
}

void TestSimilarity::picturesCaughtInATransition_data()
{
    QTest::addColumn<QImage>("before");
    QTest::addColumn<QImage>("middle");
    QTest::addColumn<QImage>("after");
    QTest::addColumn<bool>("inBetween");

    const QImage a = textPage(0, 0);
    const QImage b = otherPage();
    // Each row gives three frames, and whether the middle one is caught between the first and the
    // last.
    QTest::newRow("the middle of a dissolve is on its way") << a << blend(a, b, 0.5) << b << true;
    QTest::newRow("a dissolve a fifth of the way is on its way") << a << blend(a, b, 0.2) << b << true;
    QTest::newRow("a dissolve 85 % of the way, alike to the end, is still on its way")
        << a << blend(a, b, 0.85) << b << true;
    QTest::newRow("the first third of a dissolve seen from the second is on its way")
        << a << blend(a, b, 0.33) << blend(a, b, 0.67) << true;
    QTest::newRow("half a wipe is on its way") << a << wiped(a, b, 64) << b << true;
    QTest::newRow("both pictures drawn over each other are on their way") << a << drawnOver(a, b) << b << true;
    QTest::newRow("both pictures under grain drawn over each other are on their way")
        << withGrain(a, 10, 3) << withGrain(drawnOver(a, b), 10, 4) << withGrain(b, 10, 5) << true;
    QTest::newRow("both pictures drawn over each other with a line of neither is no transition")
        << a << withRect(drawnOver(a, b), QRect(70, 112, 40, 6), QColor(20, 20, 30)) << b << false;
    // A middle frame equal to the last is the new picture itself, not a step toward it.
    QTest::newRow("the new picture twice has arrived") << a << b << b << false;
    QTest::newRow("a picture under grain twice has arrived")
        << a << withGrain(b, 10, 1) << withGrain(b, 10, 2) << false;
    QTest::newRow("a third slide between two others is no transition")
        << a << b << withRect(a, QRect(0, 0, 128, 30), QColor(200, 0, 0)) << false;
    // The middle differs from both ends, but the ends are alike, so the change went out and came
    // back.
    QTest::newRow("a flash of another picture and back is no transition") << a << b << a << false;
    QTest::newRow("frames of another size are no transition")
        << a << blend(a, b, 0.5) << solidImage(Qt::white, 128, 127) << false;
}

void TestSimilarity::picturesCaughtInATransition()
{
    QFETCH(QImage, before);
    QFETCH(QImage, middle);
    QFETCH(QImage, after);
    QFETCH(bool, inBetween);

    FrameComparison settings = comparison(CompareMode::Robust);
    settings.threshold = robustDefaultThreshold;
    // Whether the middle frame differs from the last under the robust threshold, passed on to
    // isInBetween.
    const bool changed = frameScore(middle, after, settings) < settings.threshold;
    QCOMPARE(isInBetween(TransitionFrames{before, middle, after, QPoint(), QPoint()}, changed, settings), inBetween);
}

void TestSimilarity::busyBlocksMakeARegion_data()
{
    // On a grid of 16x16 blocks: the busy blocks, and how many blocks the
    // region leaves out.
    QTest::addColumn<QList<QPoint>>("busy");
    QTest::addColumn<int>("leftOut");

    QTest::newRow("no busy block leaves nothing out") << QList<QPoint>() << 0;
    // The busy block and its one-block margin make a 3x3 square.
    QTest::newRow("one busy block is left out with a margin of one block") << QList<QPoint>({{5, 5}}) << 9;
    // At the corner the margin outside the frame is dropped, leaving 2x2.
    QTest::newRow("a busy block in a corner keeps its margin inside the frame") << QList<QPoint>({{0, 0}}) << 4;
    // Columns 1..9 and rows 1..5, margins included, give 9 * 5 blocks.
    QTest::newRow("busy blocks six apart are one rectangle with the still blocks between")
        << QList<QPoint>({{2, 2}, {8, 4}}) << 9 * 5;
    // Each corner yields its own 2x2 square rather than one rectangle across the grid.
    QTest::newRow("busy blocks in far corners are two small rectangles") << QList<QPoint>({{0, 0}, {15, 15}}) << 8;
    // Columns and rows 3..12 bound 100 blocks, more than 64, a quarter of 256, so the region is
    // dropped.
    QTest::newRow("busy blocks that bound more than a quarter of the frame with their margin leave nothing out")
        << QList<QPoint>({{4, 4}, {11, 11}}) << 0;
    // Columns and rows 4..11 bound 8 x 8 = 64 blocks, exactly a quarter, which is still kept.
    QTest::newRow("busy blocks that bound exactly a quarter of the frame with their margin are left out")
        << QList<QPoint>({{5, 5}, {10, 10}}) << 64;
}

void TestSimilarity::busyBlocksMakeARegion()
{
    QFETCH(QList<QPoint>, busy);
    QFETCH(int, leftOut);

    // Blocks are indexed row by row: block (x, y) sits at y * 16 + x.
    QList<bool> blocks(16 * 16, false);
    for (const QPoint &block : busy)
        blocks[block.y() * 16 + block.x()] = true;
    const QList<bool> region = regionOfBusyBlocks(blocks, 16, 16);
    QCOMPARE(int(region.count(true)), leftOut);
    // A region is either empty or one flag per block of the grid.
    QVERIFY(region.isEmpty() || region.size() == blocks.size());
    // Busy blocks are always inside a region that was found.
    for (const QPoint &block : busy)
        QVERIFY(region.isEmpty() || region[block.y() * 16 + block.x()]);
}

void TestSimilarity::busyBlocksOverTime_data()
{
    // The changes of one block of 8x8 in the comparisons of samples 1, 2, ...
    // at one sample a second (windows of 8 samples), and whether the block
    // is left out of the comparison of the given sample.
    QTest::addColumn<QString>("changes");
    QTest::addColumn<int>("sample");
    QTest::addColumn<bool>("leftOut");

    // Each character is one comparison: 1 when the watched block changed, 0 when not.
    const QString always = u"1"_s.repeated(16);
    QTest::newRow("a block that changed in every sample is left out") << always << 8 << true;
    QTest::newRow("a block that changed once, as at a slide change, is not") << u"0000000100000000"_s << 8 << false;
    // Four changes in the first eight samples reach busyChanges(8) = 4.
    QTest::newRow("a block that changed in four of eight samples is left out") << u"1010101000000000"_s << 4 << true;
    QTest::newRow("a block that changed in three of eight samples is not") << u"1001001000000000"_s << 4 << false;
    // In any eight consecutive samples of 100100100..., at most three are 1, one short of four.
    QTest::newRow("a block that changed in every third sample is not") << u"100"_s.repeated(6) << 8 << false;
    // Busy in samples 1..8, then still: this row and the next mark sample 36 as the last one left
    // out.
    QTest::newRow("a busy block stays left out for three windows after its own")
        << u"1"_s.repeated(8) + u"0"_s.repeated(32) << 36 << true;
    QTest::newRow("a busy block is left out no more after that")
        << u"1"_s.repeated(8) + u"0"_s.repeated(32) << 37 << false;
    // Busy in samples 17..24: this row and the next mark sample 5 as the first one left out.
    QTest::newRow("a busy block is left out from a window before its own")
        << u"0"_s.repeated(16) + u"1"_s.repeated(8) << 5 << true;
    QTest::newRow("a block busy only later than a window ahead is not left out yet")
        << u"0"_s.repeated(16) + u"1"_s.repeated(8) << 4 << false;
    QTest::newRow("the first samples of a walk see a busy block ahead") << always << 1 << true;
    QTest::newRow("the last samples of a walk see a busy block behind") << always << 16 << true;
    // Three changes in all can never reach the four busyChanges asks for.
    QTest::newRow("fewer samples than busy needs find nothing") << u"111"_s << 2 << false;
}

void TestSimilarity::busyBlocksOverTime()
{
    QFETCH(QString, changes);
    QFETCH(int, sample);
    QFETCH(bool, leftOut);

    // startBlockActivity(1) stands for one sample a second, which the next two lines pin to
    // windows of 8 samples needing 4 changes.
    BlockActivity activity = startBlockActivity(1);
    QCOMPARE(activity.window, 8);
    QCOMPARE(busyChanges(activity.window), 4);
    for (QChar change : changes) {
        // An 8x8 grid of blocks in which only block 27 (column 3 of row 3) ever changes.
        QList<bool> changed(64, false);
        changed[27] = change == u'1';
        addComparison(&activity, changed);
    }
    // The region for the given sample on the same 8x8 grid. An empty region means nothing is left
    // out.
    const QList<bool> region = foundRegionAt(activity, sample, 8, 8);
    QCOMPARE(!region.isEmpty() && region[27], leftOut);
}

// Runs the tests with a QCoreApplication, since no window is shown.
QTEST_GUILESS_MAIN(TestSimilarity)
#include "tst_similarity.moc"

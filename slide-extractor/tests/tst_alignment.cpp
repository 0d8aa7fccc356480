/*
 * Tests the search that finds how far a second frame's picture has moved or zoomed against a
 * first. Every input is built here from a generated text slide: copied with a pixel shift and the
 * edge repeated, given seeded sensor noise and brightness flicker, or replaced by stripes, columns
 * or flat pictures that several shifts match equally well. The shifts rows require bestShift and
 * exhaustiveShift to agree on one expected shift, and require swapping the frames to negate it.
 * Two further tests chain comparisons as a walk over frames does and reuse one image buffer. The
 * zoom rows check bestZoom's scale and shift against tolerances.
 */
#include "alignment.h"

#include "support.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

// The picture a camera moved by (dx, dy) sees: what `image` shows at (x, y)
// lies at (x + dx, y + dy); the edge repeats where nothing was seen.
QImage shifted(const QImage &image, int dx, int dy)
{
    // The copy keeps the source's format. Each pixel reads the source at (x - dx, y - dy), clamped
    // to the picture, so the strip the move uncovers repeats the nearest edge. With dx = 2, target
    // columns 0, 1 and 2 all read source column 0.
    QImage moved(image.size(), image.format());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            moved.setPixel(
                x, y, image.pixel(std::clamp(x - dx, 0, image.width() - 1), std::clamp(y - dy, 0, image.height() - 1)));
    return moved;
}

// Sensor noise of up to +-amplitude on every channel, and the whole picture
// brighter by `flicker`.
QImage filmed(const QImage &image, int amplitude, quint32 seed, int flicker = 0)
{
    // Converted to RGB32 so a scan line can be read as QRgb words. The result is converted back,
    // so an RGB888 slide stays RGB888.
    QImage noisy = image.convertToFormat(QImage::Format_RGB32);
    QRandomGenerator random(seed);
    // bounded(2 * amplitude + 1) gives 0..2·amplitude, so the offset lies in
    // -amplitude..+amplitude. For amplitude 12 that is -12..12, plus the flicker, clamped to
    // 0..255.
    const auto channel = [&](int value) {
        return std::clamp(value + flicker + random.bounded(2 * amplitude + 1) - amplitude, 0, 255);
    };
    for (int y = 0; y < noisy.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(noisy.scanLine(y));
        for (int x = 0; x < noisy.width(); ++x)
            line[x] = qRgb(channel(qRed(line[x])), channel(qGreen(line[x])), channel(qBlue(line[x])));
    }
    return noisy.convertToFormat(image.format());
}

// Rows that depend only on y: every shift along x matches equally well.
QImage horizontalStripes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            setGrey(&image, x, y, (y / 3) % 2 ? 230 : 40 + 7 * (y % 11));
    return image;
}

// Builds the row names: (3, -2) gives "moved by 3 px right and 2 px up", and (0, 0) gives "not
// moved".
QString movedBy(int dx, int dy)
{
    QStringList parts;
    if (dx != 0)
        parts.append(u"%1 px %2"_s.arg(std::abs(dx)).arg(dx > 0 ? u"right"_s : u"left"_s));
    if (dy != 0)
        parts.append(u"%1 px %2"_s.arg(std::abs(dy)).arg(dy > 0 ? u"down"_s : u"up"_s));
    return parts.isEmpty() ? u"not moved"_s : u"moved by "_s + parts.join(u" and "_s);
}

} // namespace

class TestAlignment : public QObject
{
    Q_OBJECT

private slots:
    void shifts_data();
    void shifts();
    void framesComparedInTurnAsAWalkDoes();
    void aFrameChangedAfterItWasComparedIsReadAgain();
    void zooms_data();
    void zooms();
};

void TestAlignment::shifts_data()
{
    QTest::addColumn<QImage>("first");
    QTest::addColumn<QImage>("second");
    QTest::addColumn<int>("maxShift");
    QTest::addColumn<QPoint>("expected");

    const QImage slide = textSlide(160, 120, 1);
    // Moves of one to four pixels along each axis in both directions, plus four diagonals. All of
    // them lie within the search range of 4 used below.
    const QList<QPoint> moves = {{1, 0},  {2, 0},  {3, 0},  {4, 0},  {-1, 0}, {-2, 0}, {-3, 0},
                                 {-4, 0}, {0, 1},  {0, 2},  {0, 3},  {0, 4},  {0, -1}, {0, -2},
                                 {0, -3}, {0, -4}, {3, -2}, {-4, 4}, {1, 1},  {-2, -3}};
    // Advanced by 4 per move, so each of the four noisy frames made for a move draws from its own
    // seed and no two frames share noise.
    quint32 seed = 10;
    for (const QPoint &move : moves) {
        const QImage moved = shifted(slide, move.x(), move.y());
        QTest::addRow("a text slide %s is found moved", qPrintable(movedBy(move.x(), move.y())))
            << slide << moved << 4 << move;
        QTest::addRow("a noisy filmed slide %s is found moved", qPrintable(movedBy(move.x(), move.y())))
            << filmed(slide, 12, seed) << filmed(moved, 12, seed + 1) << 4 << move;
        // The second frame is 25 levels brighter on every channel, and the moved picture must
        // still be found.
        QTest::addRow("a flickering filmed slide %s is found moved", qPrintable(movedBy(move.x(), move.y())))
            << filmed(slide, 6, seed + 2) << filmed(moved, 6, seed + 3, 25) << 4 << move;
        seed += 4;
    }
    // RGB888 gives the three-bytes-per-pixel layout the row name attributes to ffmpeg's frames.
    const QImage large = textSlide(640, 360, 2, QImage::Format_RGB888);
    QTest::newRow("a large noisy slide in ffmpeg's RGB moved by 3 px left and 1 px down is found moved")
        << filmed(large, 16, 50) << filmed(shifted(large, -3, 1), 16, 51) << 4 << QPoint(-3, 1);
    // The second frame is 30 levels darker without moving. The darkening alone must not produce a
    // shift.
    QTest::newRow("a large slide not moved but flickering gives no shift")
        << filmed(large, 8, 52) << filmed(large, 8, 53, -30) << 4 << QPoint(0, 0);
    QTest::newRow("a slide not moved gives no shift") << slide << slide << 4 << QPoint(0, 0);
    // A move equal to maxShift lies on the edge of the search and must still be found.
    QTest::newRow("a slide moved by 2 px right is found within a search of +-2")
        << slide << shifted(slide, 2, 0) << 2 << QPoint(2, 0);
    QTest::newRow("a slide moved by 1 px up is found within a search of +-1")
        << slide << shifted(slide, 0, -1) << 1 << QPoint(0, -1);

    QImage flat(160, 120, QImage::Format_RGB32);
    flat.fill(qRgb(120, 130, 140));
    QTest::newRow("a flat picture gives no shift") << flat << flat << 4 << QPoint(0, 0);
    // Noise of ±20 on a flat page is the only content here. Any shift other than zero would come
    // from noise alone.
    QTest::newRow("a flat picture with noise gives no shift, as noise alone favours one")
        << filmed(flat, 20, 60) << filmed(flat, 20, 61) << 4 << QPoint(0, 0);
    // The second frame is cut to 159 columns, so the sizes differ.
    QTest::newRow("pictures of different sizes give no shift")
        << slide << shifted(slide, 2, 0).copy(0, 0, 159, 120) << 4 << QPoint(0, 0);
    // Only 8 pixels wide: the expected (0, 0) holds even though the picture did move by one pixel.
    QTest::newRow("a frame with nothing inside the margin gives no shift")
        << textSlide(8, 40, 3) << shifted(textSlide(8, 40, 3), 1, 0) << 4 << QPoint(0, 0);
    QTest::newRow("a frame too small for one halving is searched at full size")
        << textSlide(24, 40, 4) << shifted(textSlide(24, 40, 4), 0, 2) << 4 << QPoint(0, 2);
    // A search range of 0 allows no shift, even though the picture moved by 2.
    QTest::newRow("no search range gives no shift") << slide << shifted(slide, 2, 0) << 0 << QPoint(0, 0);

    const QImage stripes = horizontalStripes(160, 120);
    // Shifts of (dx, 2) all match these x-independent rows equally. The expected (0, 2) requires
    // the tie to go to the shortest of them.
    QTest::newRow("rows that every sideways shift matches alike give the shortest shift, straight down")
        << stripes << shifted(stripes, 3, 2) << 4 << QPoint(0, 2);
    // Two dark columns then two light ones, repeating every 4 pixels. A 4-pixel move matches as
    // well as none, so the expected (0, 0) again requires the shorter shift.
    QImage columns(160, 120, QImage::Format_RGB32);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            setGrey(&columns, x, y, x % 4 < 2 ? 30 : 220);
    QTest::newRow("columns repeating every 4 px moved by 4 px match unmoved just as well, so no shift")
        << columns << shifted(columns, 4, 0) << 4 << QPoint(0, 0);
}

void TestAlignment::shifts()
{
    QFETCH(QImage, first);
    QFETCH(QImage, second);
    QFETCH(int, maxShift);
    QFETCH(QPoint, expected);

    // Both searches must give the same answer on every row.
    QCOMPARE(bestShift(first, second, maxShift), expected);
    QCOMPARE(exhaustiveShift(first, second, maxShift), expected);
    // The other way round the picture moved back.
    if (first.size() == second.size())
        QCOMPARE(bestShift(second, first, maxShift), -expected);
}

void TestAlignment::framesComparedInTurnAsAWalkDoes()
{
    // Each frame is the new one, then the reference of the next comparison;
    // the camera wanders and comes back.
    const QImage slide = textSlide(320, 180, 7);
    const QList<QPoint> positions = {{0, 0}, {2, 1}, {-1, 3}, {-1, 3}, {3, -1}, {0, 0}, {-2, -2}};
    QList<QImage> frames;
    for (qsizetype i = 0; i < positions.size(); ++i)
        frames.append(filmed(shifted(slide, positions.at(i).x(), positions.at(i).y()), 10, quint32(70 + i)));
    for (qsizetype i = 1; i < frames.size(); ++i) {
        // The shift between neighbours is the difference of their camera positions. Frame 2 at
        // (-1, 3) after frame 1 at (2, 1) gives (-3, 2).
        const QPoint expected = positions.at(i) - positions.at(i - 1);
        QCOMPARE(bestShift(frames.at(i - 1), frames.at(i)), expected);
    }
    // Back to a frame compared long before: nothing remembered stands in.
    QCOMPARE(bestShift(frames.at(1), frames.at(4)), positions.at(4) - positions.at(1));
    QCOMPARE(bestShift(frames.at(4), frames.at(1)), positions.at(1) - positions.at(4));
}

void TestAlignment::aFrameChangedAfterItWasComparedIsReadAgain()
{
    const QImage slide = textSlide(160, 120, 8);
    QImage frame = shifted(slide, 1, 0);
    QCOMPARE(bestShift(slide, frame), QPoint(1, 0));
    // Painted over in place, as a buffer reused for the next frame would be.
    const QImage next = shifted(slide, 0, -3);
    // Overwrites the pixel bytes of the same QImage, leaving its size and format as they were.
    // Only the picture differs from the previous call, whose answer (1, 0) must not come back.
    for (int y = 0; y < frame.height(); ++y)
        std::copy_n(next.constScanLine(y), next.bytesPerLine(), frame.scanLine(y));
    QCOMPARE(bestShift(slide, frame), QPoint(0, -3));
}

void TestAlignment::zooms_data()
{
    QTest::addColumn<QImage>("first");
    QTest::addColumn<QImage>("second");
    QTest::addColumn<double>("scale");
    QTest::addColumn<QPointF>("shift");

    // 640x360: patches of about 107x90 pixels; a zoom of 0.6 % moves the
    // outer ones by about 1.6 pixels.
    const QImage slide = textSlide(640, 360, 11, QImage::Format_RGB888);
    // Neither this row nor the next adds noise: the zoom is the only difference besides the shift.
    QTest::newRow("a text slide zoomed in by 0.6 %") << slide << zoomedView(slide, 1.006, {}) << 1.006 << QPointF();
    QTest::newRow("a text slide zoomed out by 0.8 % while moving 2 px right and 1 px up")
        << slide << zoomedView(slide, 0.992, {2, -1}) << 0.992 << QPointF(2, -1);
    QTest::newRow("a noisy filmed slide zoomed in by 1 %")
        << filmed(slide, 12, 80) << filmed(zoomedView(slide, 1.01, {}), 12, 81) << 1.01 << QPointF();
    QTest::newRow("a slide only moved gives no zoom, and its shift")
        << slide << shifted(slide, 3, -2) << 1.0 << QPointF(3, -2);
    QTest::newRow("a slide not moved gives no zoom") << slide << filmed(slide, 8, 82) << 1.0 << QPointF();
    QImage blank(640, 360, QImage::Format_RGB888);
    blank.fill(Qt::white);
    // A white page gives the fit nothing to match, so the scale must stay exactly 1.0.
    QTest::newRow("a blank page tells no zoom") << blank << zoomedView(blank, 1.006, {}) << 1.0 << QPointF();
    // Text only within the middle patches, which lie too close together.
    QImage middle = blank;
    // A 200x160 text patch is pasted at x 220, y 100; RGB888 has three bytes per pixel, hence the
    // byte offset 3·220. The text covers x 220..419 and y 100..259 of the 640x360 page, and the
    // rest stays white.
    const QImage text = textSlide(200, 160, 12, QImage::Format_RGB888);
    for (int y = 0; y < text.height(); ++y)
        std::copy_n(text.constScanLine(y), text.bytesPerLine(), middle.scanLine(100 + y) + 3 * 220);
    QTest::newRow("text only in the middle tells no zoom")
        << middle << zoomedView(middle, 1.006, {}) << 1.0 << QPointF();
    // The zoomed frame is cut to 639 columns, one narrower than the first.
    QTest::newRow("frames of different sizes give no zoom")
        << slide << zoomedView(slide, 1.006, {}).copy(0, 0, 639, 360) << 1.0 << QPointF();
}

void TestAlignment::zooms()
{
    QFETCH(QImage, first);
    QFETCH(QImage, second);
    QFETCH(double, scale);
    QFETCH(QPointF, shift);

    const Zoom zoom = bestZoom(first, second);
    // The fit lies within a sixth of the smallest zoom here (0.6 %) and half
    // a pixel of the shift.
    QVERIFY2(std::abs(zoom.scale - scale) <= 0.001, qPrintable(u"scale %1"_s.arg(zoom.scale, 0, 'f', 5)));
    QVERIFY2(std::abs(zoom.shift.x() - shift.x()) <= 0.5 && std::abs(zoom.shift.y() - shift.y()) <= 0.5,
             qPrintable(u"shift %1, %2"_s.arg(zoom.shift.x()).arg(zoom.shift.y())));
    // Rows that expect no zoom require exactly 1.0, not a value merely within the tolerance.
    if (scale == 1.0) {
        // No zoom at all, not a small one.
        QCOMPARE(zoom.scale, 1.0);
    }
}

QTEST_GUILESS_MAIN(TestAlignment)

#include "tst_alignment.moc"

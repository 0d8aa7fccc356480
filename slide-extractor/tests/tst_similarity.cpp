#include "similarity.h"

#include "support.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// The score computed the plain way, on RGBA 8-bit copies of both images, to
// hold the direct reading of other formats against.
double scoreOfRgbaCopies(const QImage &first, const QImage &second)
{
    if (first.size() != second.size())
        return 0.0;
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
        denominator += quint64(a.width()) * 765u;
    }
    if (a.height() <= 0 || denominator == 0)
        return 1.0;
    return 1.0 - double(sum) / double(denominator);
}

QImage noiseImage(int width, int height, quint32 seed)
{
    QImage image(width, height, QImage::Format_ARGB32);
    QRandomGenerator random(seed);
    for (int y = 0; y < height; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = random.generate();
    }
    return image;
}

QImage withPixel(QImage image, int x, int y, const QColor &colour)
{
    image.setPixelColor(x, y, colour);
    return image;
}

} // namespace

class SimilarityTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void score_data();
    void score();
    void directReadingMatchesRgbaCopies_data();
    void directReadingMatchesRgbaCopies();
    void veryWideRowsKeepTheirWholeSum();
};

void SimilarityTest::score_data()
{
    QTest::addColumn<QImage>("first");
    QTest::addColumn<QImage>("second");
    QTest::addColumn<double>("expected");

    QImage blackWhite(2, 1, QImage::Format_RGB32);
    blackWhite.setPixelColor(0, 0, Qt::black);
    blackWhite.setPixelColor(1, 0, Qt::white);
    QTest::newRow("a black and a white pixel against two black ones score one half")
        << blackWhite << solidImage(Qt::black, 2, 1) << 0.5;

    const QImage grey = solidImage(QColor(10, 20, 30), 4, 4);
    QTest::newRow("one pixel off by 3, 2 and 0 in sixteen scores 1 - 5/12240")
        << withPixel(grey, 2, 1, QColor(10, 20, 30)) << withPixel(grey, 2, 1, QColor(13, 18, 30))
        << 1.0 - 5.0 / 12240.0;
    QTest::newRow("equal images score 1")
        << solidImage(QColor(1, 2, 3), 33, 7) << solidImage(QColor(1, 2, 3), 33, 7) << 1.0;
    QTest::newRow("one pixel wider scores 0 even with equal colours")
        << solidImage(Qt::red, 9, 6) << solidImage(Qt::red, 8, 6) << 0.0;
    QTest::newRow("one pixel taller scores 0")
        << solidImage(Qt::red, 8, 6) << solidImage(Qt::red, 8, 7) << 0.0;
    QTest::newRow("two null images score 1") << QImage() << QImage() << 1.0;
    QTest::newRow("a null image against a picture scores 0") << QImage() << solidImage(Qt::red) << 0.0;
    QTest::newRow("a picture against a null image scores 0") << solidImage(Qt::red) << QImage() << 0.0;
    QTest::newRow("24-bit RGB against 32-bit ARGB with the same colours scores 1")
        << solidImage(QColor(200, 100, 50), 7, 5, QImage::Format_RGB888)
        << solidImage(QColor(200, 100, 50), 7, 5, QImage::Format_ARGB32) << 1.0;
    QTest::newRow("BGR order against RGBA order with the same colours scores 1")
        << solidImage(QColor(200, 100, 50), 7, 5, QImage::Format_BGR888)
        << solidImage(QColor(200, 100, 50), 7, 5, QImage::Format_RGBA8888) << 1.0;
    QTest::newRow("grey against RGB with the same grey scores 1")
        << solidImage(QColor(77, 77, 77), 5, 3, QImage::Format_Grayscale8)
        << solidImage(QColor(77, 77, 77), 5, 3, QImage::Format_RGB888) << 1.0;
    QTest::newRow("ARGB alpha is ignored")
        << solidImage(QColor(200, 100, 50, 255), 6, 4, QImage::Format_ARGB32)
        << solidImage(QColor(200, 100, 50, 3), 6, 4, QImage::Format_ARGB32) << 1.0;
    QTest::newRow("RGBA alpha is ignored")
        << solidImage(QColor(9, 8, 7, 0), 6, 4, QImage::Format_RGBA8888)
        << solidImage(QColor(9, 8, 7, 200), 6, 4, QImage::Format_RGBA8888) << 1.0;
    QTest::newRow("black against white scores exactly 0")
        << solidImage(Qt::black, 6, 4) << solidImage(Qt::white, 6, 4) << 0.0;
    QTest::newRow("white against black in other formats scores exactly 0")
        << solidImage(Qt::white, 6, 4, QImage::Format_RGB888)
        << solidImage(Qt::black, 6, 4, QImage::Format_RGBX8888) << 0.0;
    QTest::newRow("only the red channel differs fully: one third lost")
        << solidImage(QColor(255, 0, 0), 3, 3, QImage::Format_RGB32)
        << solidImage(QColor(0, 0, 0), 3, 3, QImage::Format_BGR888) << 1.0 - 1.0 / 3.0;
}

void SimilarityTest::score()
{
    QFETCH(QImage, first);
    QFETCH(QImage, second);
    QFETCH(double, expected);

    QCOMPARE(frameSimilarity(first, second), expected);
}

void SimilarityTest::directReadingMatchesRgbaCopies_data()
{
    QTest::addColumn<int>("firstFormat");
    QTest::addColumn<int>("secondFormat");

    const QList<QImage::Format> formats = {
        QImage::Format_RGB32,     QImage::Format_ARGB32,   QImage::Format_ARGB32_Premultiplied,
        QImage::Format_RGB888,    QImage::Format_BGR888,   QImage::Format_RGBA8888,
        QImage::Format_RGBX8888,  QImage::Format_RGBA8888_Premultiplied,
        QImage::Format_RGB16,     QImage::Format_Grayscale8, QImage::Format_RGBA64,
    };
    for (QImage::Format first : formats) {
        for (QImage::Format second : formats) {
            const QByteArray name = "formats " + QByteArray::number(int(first)) + " and "
                + QByteArray::number(int(second));
            QTest::newRow(name.constData()) << int(first) << int(second);
        }
    }
}

void SimilarityTest::directReadingMatchesRgbaCopies()
{
    QFETCH(int, firstFormat);
    QFETCH(int, secondFormat);

    // Odd widths leave padding at the end of 3-byte rows.
    const QImage first = noiseImage(13, 9, 1).convertToFormat(QImage::Format(firstFormat));
    const QImage second = noiseImage(13, 9, 2).convertToFormat(QImage::Format(secondFormat));
    const double expected = scoreOfRgbaCopies(first, second);
    QVERIFY(expected < 1.0);
    QCOMPARE(frameSimilarity(first, second), expected);
    QCOMPARE(frameSimilarity(second, first), scoreOfRgbaCopies(second, first));
    QCOMPARE(frameSimilarity(first, first), 1.0);
}

void SimilarityTest::veryWideRowsKeepTheirWholeSum()
{
    // Wider than the span the score adds up in 32 bits at a time.
    const int width = (1 << 20) + 5;
    const QImage black = solidImage(Qt::black, width, 1, QImage::Format_RGB888);
    const QImage white = solidImage(Qt::white, width, 1, QImage::Format_RGB888);
    QCOMPARE(frameSimilarity(black, white), 0.0);

    QImage almost = white;
    almost.setPixelColor(width - 1, 0, QColor(254, 255, 255));
    const quint64 denominator = 765ull * quint64(width);
    QCOMPARE(frameSimilarity(black, almost), 1.0 - double(denominator - 1) / double(denominator));
}

QTEST_GUILESS_MAIN(SimilarityTest)
#include "tst_similarity.moc"

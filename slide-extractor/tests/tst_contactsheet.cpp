#include "contactsheet.h"
#include "resultfile.h"

#include "support.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The contact sheet as a person glances over it: the tiles in time order,
// each picture shrunk into its tile, grey tiles for moving picture, and a
// start time under every tile.
class TestContactSheet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void theGridHasAtMostFourColumns_data();
    void theGridHasAtMostFourColumns();
    void tilesFollowTheTimeline();
    void tilesTakeTheShapeOfTheSlides();
    void labelsShowTheStartTime();
    void rowsOfTilesJoinWithoutSeams();
    void aSlideThatCannotBeReadIsReported();

private:
    QString slide(const QString &name, const QColor &colour, int width = 640, int height = 360);
    QImage sheetOf(const QList<Section> &sections, const QStringList &paths, QString *errorText = nullptr);

    QTemporaryDir m_temp;
};

namespace {

constexpr int gap = 8;
constexpr int tileWidth = 320;
constexpr int labelHeight = 24;

// The centre of tile number index (from 0) on a sheet of the given columns
// and tile height.
QPoint tileCentre(int index, int columns, int tileHeight)
{
    return QPoint(gap + (index % columns) * (tileWidth + gap) + tileWidth / 2,
                  gap + (index / columns) * (tileHeight + labelHeight + gap) + tileHeight / 2);
}

// Dark pixels in a rectangle of the sheet: where a label is drawn.
int darkPixels(const QImage &sheet, const QRect &area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(sheet.pixel(x, y)) < 64)
                ++count;
    return count;
}

} // namespace

void TestContactSheet::initTestCase()
{
    QVERIFY(m_temp.isValid());
}

QString TestContactSheet::slide(const QString &name, const QColor &colour, int width, int height)
{
    const QString path = m_temp.filePath(name);
    if (!writeSolidPng(path, colour, width, height))
        return u"<could not write %1>"_s.arg(path);
    return path;
}

// The sheet as tessary writes it into a file, read back; a null picture
// and errorText when it could not be written.
QImage TestContactSheet::sheetOf(const QList<Section> &sections, const QStringList &paths, QString *errorText)
{
    const QString path = m_temp.filePath(u"sheet.png"_s);
    QFile::remove(path);
    ResultFile file;
    QString reason;
    if (!openResultFile(&file, path, &reason)) {
        if (errorText)
            *errorText = u"<could not open %1: %2>"_s.arg(path, reason);
        return QImage();
    }
    if (!writeContactSheet(&file, sections, paths, 1, ContactSheetLayout(), errorText)) {
        discardResultFile(&file);
        return QImage();
    }
    if (!commitResultFile(&file, &reason)) {
        if (errorText)
            *errorText = u"<could not commit %1: %2>"_s.arg(path, reason);
        return QImage();
    }
    return QImage(path);
}

void TestContactSheet::theGridHasAtMostFourColumns_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QSize>("expectedSize");

    // 16:9 slides: tiles of 320 x 180, a label strip of 24 below each.
    QTest::newRow("one slide is one tile") << 1 << QSize(8 + 328, 8 + 212);
    QTest::newRow("three slides are one row of three") << 3 << QSize(8 + 3 * 328, 8 + 212);
    QTest::newRow("four slides fill the row") << 4 << QSize(8 + 4 * 328, 8 + 212);
    QTest::newRow("five slides start a second row") << 5 << QSize(8 + 4 * 328, 8 + 2 * 212);
    QTest::newRow("seventeen slides are five rows") << 17 << QSize(8 + 4 * 328, 8 + 5 * 212);
}

void TestContactSheet::theGridHasAtMostFourColumns()
{
    QFETCH(int, count);
    QFETCH(QSize, expectedSize);

    QList<Section> sections;
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        sections.append(slideSection(i * 10, i * 10 + 9, i * 10));
        paths.append(slide(u"grid_%1.png"_s.arg(i), QColor::fromHsv(i * 20, 255, 200)));
    }
    QString errorText = u"<untouched>"_s;
    const QImage sheet = sheetOf(sections, paths, &errorText);
    QCOMPARE(errorText, u"<untouched>"_s);
    QCOMPARE(sheet.size(), expectedSize);
    const int columns = std::min(count, 4);
    for (int i = 0; i < count; ++i)
        QCOMPARE(sheet.pixel(tileCentre(i, columns, 180)), QColor::fromHsv(i * 20, 255, 200).rgb());
}

void TestContactSheet::tilesFollowTheTimeline()
{
    const QList<Section> sections = {slideSection(0, 7, 0), slideSection(8, 23, 8), videoSection(24, 33, 1),
                                     slideSection(34, 53, 34), videoSection(54, 70, 2)};
    const QStringList paths = {slide(u"a.png"_s, Qt::blue), slide(u"b.png"_s, Qt::red), slide(u"c.png"_s, Qt::green)};
    QString errorText;
    const QImage sheet = sheetOf(sections, paths, &errorText);
    QVERIFY2(!sheet.isNull(), qPrintable(errorText));

    QCOMPARE(sheet.pixelColor(tileCentre(0, 4, 180)), QColor(Qt::blue));
    QCOMPARE(sheet.pixelColor(tileCentre(1, 4, 180)), QColor(Qt::red));
    QCOMPARE(sheet.pixelColor(tileCentre(3, 4, 180)), QColor(Qt::green));
    // Moving picture: a grey tile with its name in the middle, grey at the corner.
    for (int index : {2, 4}) {
        const QPoint centre = tileCentre(index, 4, 180);
        QCOMPARE(sheet.pixelColor(centre + QPoint(-150, -80)), QColor(0x80, 0x80, 0x80));
        int light = 0;
        for (int x = centre.x() - 60; x < centre.x() + 60; ++x)
            light += qGray(sheet.pixel(x, centre.y())) > 200 ? 1 : 0;
        QVERIFY2(light > 0, "the stretch's name is drawn in the tile");
    }
}

void TestContactSheet::tilesTakeTheShapeOfTheSlides()
{
    // A 4:3 talk gets tiles of 320 x 240; a slide of another shape is
    // shrunk into its tile with its proportions kept, on light grey.
    const QList<Section> sections = {slideSection(0, 0, 0), slideSection(1, 1, 1)};
    const QStringList paths = {slide(u"four-three.png"_s, Qt::blue, 1024, 768),
                               slide(u"tall.png"_s, Qt::red, 300, 600)};
    const QImage sheet = sheetOf(sections, paths);
    QCOMPARE(sheet.size(), QSize(8 + 2 * 328, 8 + 240 + 24 + 8));
    QCOMPARE(sheet.pixelColor(tileCentre(0, 2, 240)), QColor(Qt::blue));
    QCOMPARE(sheet.pixelColor(8 + 1, 8 + 1), QColor(Qt::blue));
    // The tall slide is 120 x 240 in the middle of its tile.
    const QPoint centre = tileCentre(1, 2, 240);
    QCOMPARE(sheet.pixelColor(centre), QColor(Qt::red));
    QCOMPARE(sheet.pixelColor(centre + QPoint(59, 119)), QColor(Qt::red));
    QCOMPARE(sheet.pixelColor(centre + QPoint(62, 0)), QColor(0xe8, 0xe8, 0xe8));
    QCOMPARE(sheet.pixelColor(centre - QPoint(62, 0)), QColor(0xe8, 0xe8, 0xe8));
}

void TestContactSheet::labelsShowTheStartTime()
{
    // The label of each tile, drawn alone at the same scale, must be what
    // the sheet shows under the tile.
    const QList<Section> sections = {slideSection(0, 3599, 0), videoSection(3600, 7384, 1),
                                     slideSection(7385, 7390, 7385)};
    const QStringList paths = {slide(u"l1.png"_s, Qt::white), slide(u"l2.png"_s, Qt::white)};
    const QImage sheet = sheetOf(sections, paths);
    const QStringList labels = {u"00:00:00"_s, u"01:00:00"_s, u"02:03:05"_s};
    for (int i = 0; i < labels.size(); ++i) {
        const QSize size = labelSize(labels.at(i), 2);
        QCOMPARE(size, QSize(94, 14));
        QImage expected(size, QImage::Format_RGB32);
        expected.fill(Qt::white);
        drawLabel(&expected, QPoint(0, 0), labels.at(i), 2, qRgb(0, 0, 0));
        const QPoint origin(gap + i * (tileWidth + gap), gap + 180 + (labelHeight - 14) / 2);
        QCOMPARE(sheet.copy(QRect(origin, size)), expected);
        QVERIFY(darkPixels(expected, expected.rect()) > 50);
    }
    // Different times are drawn differently.
    QVERIFY(sheet.copy(QRect(gap, gap + 185, 94, 14)) != sheet.copy(QRect(gap + 2 * 328, gap + 185, 94, 14)));
}

void TestContactSheet::rowsOfTilesJoinWithoutSeams()
{
    // Three rows of tiles, each written on its own: every tile whole from
    // its first line to its last, the gaps between the rows white.
    QList<Section> sections;
    QStringList paths;
    QList<QRgb> colours;
    for (int i = 0; i < 11; ++i) {
        sections.append(slideSection(i * 10, i * 10 + 9, i * 10));
        colours.append(QColor::fromHsv(i * 30, 255, 200).rgb());
        paths.append(slide(u"row_%1.png"_s.arg(i), QColor(colours.last())));
    }
    const QImage sheet = sheetOf(sections, paths);
    QCOMPARE(sheet.size(), QSize(8 + 4 * 328, 8 + 3 * 212));
    for (int i = 0; i < 11; ++i) {
        const QPoint centre = tileCentre(i, 4, 180);
        for (const int y : {centre.y() - 90, centre.y() + 89})
            for (const int x : {centre.x() - 160, centre.x(), centre.x() + 159})
                QCOMPARE(sheet.pixel(x, y), colours.at(i));
    }
    const QRgb white = qRgb(255, 255, 255);
    for (int row = 0; row <= 3; ++row) {
        const int gapTop = row * 212;
        for (int y = gapTop; y < gapTop + 8; ++y)
            for (const int x : {0, 100, 700, sheet.width() - 1})
                QCOMPARE(sheet.pixel(x, y), white);
    }
    // No tile in the empty places of the last row.
    QCOMPARE(sheet.pixel(tileCentre(11, 4, 180)), white);
}

void TestContactSheet::aSlideThatCannotBeReadIsReported()
{
    const QString missing = m_temp.filePath(u"missing.png"_s);
    QString errorText;
    const QImage sheet =
        sheetOf({slideSection(0, 1, 0), slideSection(2, 3, 2)}, {slide(u"first.png"_s, Qt::red), missing}, &errorText);
    QVERIFY(sheet.isNull());
    QCOMPARE(errorText, u"cannot read %1: File not found"_s.arg(missing));
    QVERIFY(!QFileInfo::exists(m_temp.filePath(u"sheet.png"_s)));
}

QTEST_GUILESS_MAIN(TestContactSheet)
#include "tst_contactsheet.moc"

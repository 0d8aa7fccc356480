#include "deck.h"

#include "support.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The PDF of the slides, read back with poppler's tools as a reader would:
// one page per slide, each the picture's own size, the picture inside at
// full resolution and unchanged.
class TestDeck : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everySlideIsAPageOfItsOwnSize_data();
    void everySlideIsAPageOfItsOwnSize();
    void thePictureIsDrawnWithoutLoss();
    void anUnreadableSlideIsReported();
    void aDeviceThatCannotBeWrittenIsReported();

private:
    QString tool(const QString &program, const QStringList &arguments);

    QTemporaryDir m_temp;
};

namespace {

// A picture with detail in every pixel, so that any scaling or lossy
// compression changes some of them.
QImage detailedImage(int width, int height, QImage::Format format)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * 5 + y * 71) % 256, ((x ^ y) * 13) % 256));
    return image.convertToFormat(format);
}

} // namespace

QString TestDeck::tool(const QString &program, const QStringList &arguments)
{
    ProgramSetup setup;
    setup.workingDirectory = m_temp.path();
    const ProgramResult result = runProgram(program, arguments, setup);
    if (!result.started)
        return QStringLiteral("<%1 could not be started; scripts/setup.sh installs poppler-utils>").arg(program);
    if (result.exitCode != 0)
        return QStringLiteral("<%1 failed: %2>").arg(program, QString::fromUtf8(result.err));
    return QString::fromUtf8(result.out);
}

void TestDeck::initTestCase()
{
    QVERIFY(m_temp.isValid());
}

void TestDeck::everySlideIsAPageOfItsOwnSize_data()
{
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::addColumn<int>("format");

    QTest::newRow("three slides of a 16:9 talk")
        << QList<QSize>{{640, 360}, {640, 360}, {640, 360}} << int(QImage::Format_RGB888);
    QTest::newRow("slides of several sizes keep their own page size")
        << QList<QSize>{{320, 240}, {200, 500}, {1280, 720}} << int(QImage::Format_RGB888);
    QTest::newRow("a size near A4 stays its own size")
        << QList<QSize>{{596, 841}, {842, 594}} << int(QImage::Format_RGB888);
    QTest::newRow("one slide of 8K") << QList<QSize>{{7680, 4320}} << int(QImage::Format_RGB888);
    QTest::newRow("grey slides") << QList<QSize>{{64, 48}} << int(QImage::Format_Grayscale8);
    QTest::newRow("slides of 16 bits with alpha") << QList<QSize>{{64, 48}} << int(QImage::Format_RGBA64);
}

void TestDeck::everySlideIsAPageOfItsOwnSize()
{
    QFETCH(QList<QSize>, sizes);
    QFETCH(int, format);

    QStringList paths;
    for (int i = 0; i < sizes.size(); ++i) {
        const QString path = m_temp.filePath(QStringLiteral("slide_%1.png").arg(i));
        QVERIFY(detailedImage(sizes.at(i).width(), sizes.at(i).height(), QImage::Format(format)).save(path));
        paths.append(path);
    }
    const QString pdf = m_temp.filePath(QStringLiteral("deck.pdf"));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QString errorText = QStringLiteral("<untouched>");
    QVERIFY(writeDeck(&file, QStringLiteral("my talk.mp4"), paths, &errorText));
    QCOMPARE(errorText, QStringLiteral("<untouched>"));
    file.close();

    const QString info = tool(QStringLiteral("pdfinfo"), {QStringLiteral("-l"), QString::number(sizes.size()), pdf});
    QVERIFY2(
        info.contains(QRegularExpression(QStringLiteral("^Title: +my talk.mp4$"), QRegularExpression::MultilineOption)),
        qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("^Pages: +%1$").arg(sizes.size()),
                                              QRegularExpression::MultilineOption)),
             qPrintable(info));
    // "pdfimages -list": page, number, type, width, height, ...
    const QStringList images = tool(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf})
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts)
                                   .mid(2);
    QStringList pictures;
    for (const QString &line : images) {
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        if (fields.value(2) == QLatin1String("image"))
            pictures.append(fields.value(0) + QLatin1Char(':') + fields.value(3) + QLatin1Char('x') + fields.value(4));
    }
    QStringList expectedPictures;
    for (int i = 0; i < sizes.size(); ++i) {
        const QRegularExpression pageSize(QStringLiteral("^Page +%1 size: +%2 x %3 pts( \\(.*\\))?$")
                                              .arg(i + 1)
                                              .arg(sizes.at(i).width())
                                              .arg(sizes.at(i).height()),
                                          QRegularExpression::MultilineOption);
        // pdfinfo names a paper format within a few points, as "(A4)".
        QVERIFY2(info.contains(pageSize), qPrintable(pageSize.pattern() + QStringLiteral(" in\n") + info));
        expectedPictures.append(
            QStringLiteral("%1:%2x%3").arg(i + 1).arg(sizes.at(i).width()).arg(sizes.at(i).height()));
    }
    QCOMPARE(pictures, expectedPictures);
}

void TestDeck::thePictureIsDrawnWithoutLoss()
{
    const QImage slide = detailedImage(160, 90, QImage::Format_RGB888);
    const QString path = m_temp.filePath(QStringLiteral("lossless.png"));
    QVERIFY(slide.save(path));
    const QString pdf = m_temp.filePath(QStringLiteral("lossless.pdf"));
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(writeDeck(&file, QStringLiteral("t"), {path}));
    file.close();

    // The picture as stored in the PDF, written out as PNG.
    const QString extracted =
        tool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf, m_temp.filePath(QStringLiteral("extracted"))});
    QVERIFY2(!extracted.startsWith(QLatin1Char('<')), qPrintable(extracted));
    const QImage stored(m_temp.filePath(QStringLiteral("extracted-000.png")));
    QCOMPARE(stored.size(), slide.size());
    QVERIFY(stored.convertToFormat(QImage::Format_RGB888) == slide);
}

void TestDeck::anUnreadableSlideIsReported()
{
    const QString good = m_temp.filePath(QStringLiteral("good.png"));
    QVERIFY(writeSolidPng(good, Qt::red));
    const QString missing = m_temp.filePath(QStringLiteral("missing.png"));
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QString errorText;
    QVERIFY(!writeDeck(&buffer, QStringLiteral("t"), {good, missing}, &errorText));
    QCOMPARE(errorText, QStringLiteral("cannot read %1: File not found").arg(missing));
}

void TestDeck::aDeviceThatCannotBeWrittenIsReported()
{
    const QString good = m_temp.filePath(QStringLiteral("good.png"));
    QVERIFY(writeSolidPng(good, Qt::red));
    QFile full(QStringLiteral("/dev/full"));
    if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        QSKIP("no /dev/full");
    QString errorText;
    QVERIFY(!writeDeck(&full, QStringLiteral("t"), {good}, &errorText));
    QVERIFY2(errorText.contains(QLatin1String("No space left on device")), qPrintable(errorText));
}

QTEST_GUILESS_MAIN(TestDeck)
#include "tst_deck.moc"

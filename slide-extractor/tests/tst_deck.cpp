/*
 * Tests writeDeck by saving generated PNG slides into a temporary directory, having writeDeck
 * write them into a PDF, and reading that PDF back with poppler's pdfinfo and pdfimages run in the
 * same directory. The tool helper turns a start failure or non-zero exit into a message in angle
 * brackets, so a missing tool shows up as a failed match rather than a crash. The success cases
 * check that the error text is left untouched. The error cases use a missing slide file and
 * /dev/full to check that writeDeck returns false and fills in the error text.
 */
#include "deck.h"

#include "support.h"

#include <QBuffer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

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
    // Returns the program's standard output, or a message in angle brackets when it cannot start
    // or exits non-zero; the callers' patterns never match such a message, and a leading '<' marks
    // it.
    QString tool(const QString &program, const QStringList &arguments);

    // One directory for the whole run; tests use distinct file names except good.png, which both
    // error tests write with the same content.
    QTemporaryDir m_temp;
};

namespace {

// A picture with detail in every pixel, so that any scaling or lossy
// compression changes some of them.
QImage detailedImage(int width, int height, QImage::Format format)
{
    // Drawn in RGB32 and converted afterwards, so every format gets the same pattern; for example,
    // pixel (1,2) is ((37+22)%256, (5+142)%256, ((1^2)*13)%256) = (59,147,39).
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
        return u"<%1 could not be started; scripts/setup.sh installs poppler-utils>"_s.arg(program);
    if (result.exitCode != 0)
        return u"<%1 failed: %2>"_s.arg(program, QString::fromUtf8(result.err));
    return QString::fromUtf8(result.out);
}

void TestDeck::initTestCase()
{
    QVERIFY(m_temp.isValid());
}

void TestDeck::everySlideIsAPageOfItsOwnSize_data()
{
    QTest::addColumn<QList<QSize>>("sizes");
    // Stored as an int and cast back to QImage::Format when the row is used.
    QTest::addColumn<int>("format");

    QTest::newRow("three slides of a 16:9 talk")
        << QList<QSize>{{640, 360}, {640, 360}, {640, 360}} << int(QImage::Format_RGB888);
    QTest::newRow("slides of several sizes keep their own page size")
        << QList<QSize>{{320, 240}, {200, 500}, {1280, 720}} << int(QImage::Format_RGB888);
    // pdfinfo may append a paper name for these sizes, which the optional group in the page-size
    // pattern allows.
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
        const QString path = m_temp.filePath(u"slide_%1.png"_s.arg(i));
        QVERIFY(detailedImage(sizes.at(i).width(), sizes.at(i).height(), QImage::Format(format)).save(path));
        paths.append(path);
    }
    const QString pdf = m_temp.filePath(u"deck.pdf"_s);
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // A sentinel value, so the comparison below shows that writeDeck leaves the error text alone
    // on success.
    QString errorText = u"<untouched>"_s;
    QVERIFY(writeDeck(&file, u"my talk.mp4"_s, paths, &errorText));
    QCOMPARE(errorText, u"<untouched>"_s);
    file.close();

    // With -l N, pdfinfo prints a "Page n size" line for each of pages 1 to N, which the loop
    // below matches.
    const QString info = tool(u"pdfinfo"_s, {u"-l"_s, QString::number(sizes.size()), pdf});
    QVERIFY2(info.contains(QRegularExpression(u"^Title: +my talk.mp4$"_s, QRegularExpression::MultilineOption)),
             qPrintable(info));
    QVERIFY2(
        info.contains(QRegularExpression(u"^Pages: +%1$"_s.arg(sizes.size()), QRegularExpression::MultilineOption)),
        qPrintable(info));
    // "pdfimages -list": page, number, type, width, height, ...
    const QStringList images =
        tool(u"pdfimages"_s, {u"-list"_s, pdf}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    // Each listed row of type "image" becomes "page:WxH", for example "1:640x360". Rows of another
    // type, such as a soft mask, are left out.
    QStringList pictures;
    for (const QString &line : images) {
        // simplified() collapses the column padding into single spaces, so the fields split by
        // position.
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        if (fields.value(2) == QLatin1String("image"))
            pictures.append(fields.value(0) + QLatin1Char(':') + fields.value(3) + QLatin1Char('x') + fields.value(4));
    }
    QStringList expectedPictures;
    for (int i = 0; i < sizes.size(); ++i) {
        const QRegularExpression pageSize(u"^Page +%1 size: +%2 x %3 pts( \\(.*\\))?$"_s.arg(i + 1)
                                              .arg(sizes.at(i).width())
                                              .arg(sizes.at(i).height()),
                                          QRegularExpression::MultilineOption);
        // pdfinfo names a paper format within a few points, as "(A4)".
        QVERIFY2(info.contains(pageSize), qPrintable(pageSize.pattern() + u" in\n"_s + info));
        expectedPictures.append(u"%1:%2x%3"_s.arg(i + 1).arg(sizes.at(i).width()).arg(sizes.at(i).height()));
    }
    // Order matters: exactly one picture per page, in page order, each at its slide's own pixel
    // size.
    QCOMPARE(pictures, expectedPictures);
}

void TestDeck::thePictureIsDrawnWithoutLoss()
{
    const QImage slide = detailedImage(160, 90, QImage::Format_RGB888);
    const QString path = m_temp.filePath(u"lossless.png"_s);
    QVERIFY(slide.save(path));
    const QString pdf = m_temp.filePath(u"lossless.pdf"_s);
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(writeDeck(&file, u"t"_s, {path}));
    file.close();

    // The picture as stored in the PDF, written out as PNG.
    const QString extracted = tool(u"pdfimages"_s, {u"-png"_s, pdf, m_temp.filePath(u"extracted"_s)});
    QVERIFY2(!extracted.startsWith(QLatin1Char('<')), qPrintable(extracted));
    // pdfimages numbers its output from 000, so the only picture is extracted-000.png.
    const QImage stored(m_temp.filePath(u"extracted-000.png"_s));
    QCOMPARE(stored.size(), slide.size());
    // The extracted PNG may load in another format, so it is converted before the comparison.
    // Equality then means no pixel changed in the PDF.
    QVERIFY(stored.convertToFormat(QImage::Format_RGB888) == slide);
}

void TestDeck::anUnreadableSlideIsReported()
{
    const QString good = m_temp.filePath(u"good.png"_s);
    QVERIFY(writeSolidPng(good, Qt::red));
    const QString missing = m_temp.filePath(u"missing.png"_s);
    QBuffer buffer;
    QVERIFY(buffer.open(QIODevice::WriteOnly));
    QString errorText;
    // The first slide is readable; the call still fails as a whole because of the second one.
    QVERIFY(!writeDeck(&buffer, u"t"_s, {good, missing}, &errorText));
    QCOMPARE(errorText, u"cannot read %1: File not found"_s.arg(missing));
}

void TestDeck::aDeviceThatCannotBeWrittenIsReported()
{
    const QString good = m_temp.filePath(u"good.png"_s);
    QVERIFY(writeSolidPng(good, Qt::red));
    QFile full(u"/dev/full"_s);
    // Unbuffered, so the write error surfaces inside writeDeck rather than at a later flush or
    // close.
    if (!full.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        QSKIP("no /dev/full");
    QString errorText;
    QVERIFY(!writeDeck(&full, u"t"_s, {good}, &errorText));
    QVERIFY2(errorText.contains(QLatin1String("No space left on device")), qPrintable(errorText));
}

QTEST_GUILESS_MAIN(TestDeck)
#include "tst_deck.moc"

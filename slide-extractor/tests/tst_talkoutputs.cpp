#include "support.h"

#include "jsonvalidation.h"
#include "media.h"
#include "timestamp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

// The results a person or a script takes away from a talk, made by the real
// ffmpeg from a small generated talk (two slides, a stretch of moving
// picture, a third slide) and read back with the tools a reader uses: the
// JSON document against its schema and the text timeline, the PDF with
// poppler's pdfinfo and pdfimages, the contact sheet as a picture.
class TestTalkOutputs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void theJsonDocumentIsValidAndMatchesTheTimeline();
    void theDeckHasAPagePerSlideAtFullResolution();
    void theContactSheetShowsEverySection();

private:
    QString tool(const QString &program, const QStringList &arguments) const;

    QTemporaryDir m_temp;
    QString m_work;
    QStringList m_options;
    ProgramResult m_text;
    ProgramResult m_results;
};

QString TestTalkOutputs::tool(const QString &program, const QStringList &arguments) const
{
    ProgramSetup setup;
    setup.workingDirectory = m_work;
    const ProgramResult result = runProgram(program, arguments, setup);
    if (!result.started)
        return QStringLiteral("<%1 could not be started; scripts/setup.sh installs poppler-utils>").arg(program);
    return QString::fromUtf8(result.out + result.err);
}

void TestTalkOutputs::initTestCase()
{
    SKIP_WITHOUT_MEDIA_TOOLS();
    QVERIFY(m_temp.isValid());
    m_work = m_temp.path();
    QString log;
    QVERIFY2(
        makeMedia(
            QDir(m_work).filePath(QStringLiteral("talk.mp4")),
            {QStringLiteral("color=c=0x1f3a93:s=160x90:r=10:d=3"), QStringLiteral("smptebars=s=160x90:r=10:d=4"),
             QStringLiteral("testsrc2=s=160x90:r=10:d=5"), QStringLiteral("color=c=0x2e7d32:s=160x90:r=10:d=7")},
            {QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:v"), QStringLiteral("libx264")},
            true, &log),
        qPrintable(log));
    m_options = {QStringLiteral("--input"), QStringLiteral("talk.mp4"),        QStringLiteral("--video-window"),
                 QStringLiteral("5"),       QStringLiteral("--video-changes"), QStringLiteral("3")};
    m_text = runTessary(m_work, m_options);
    QCOMPARE(m_text.err, QByteArray());
    QCOMPARE(m_text.exitCode, 0);
    QCOMPARE(m_text.out, QByteArray("00:00:00 - 00:00:02\tslides/slide_0001.png\n"
                                    "00:00:03 - 00:00:06\tslides/slide_0002.png\n"
                                    "00:00:07 - 00:00:11\tvideo0001\n"
                                    "00:00:12 - 00:00:18\tslides/slide_0003.png\n"));
    m_results = runTessary(
        m_work, m_options
                    + QStringList({QStringLiteral("--json"), QStringLiteral("--pdf"), QStringLiteral("deck.pdf"),
                                   QStringLiteral("--contact-sheet"), QStringLiteral("sheet.png")}));
    QCOMPARE(m_results.err, QByteArray());
    QCOMPARE(m_results.exitCode, 0);
}

void TestTalkOutputs::theJsonDocumentIsValidAndMatchesTheTimeline()
{
    QString fault;
    QVERIFY2(validateJson(QStringLiteral(TESSARY_SCHEMA), m_results.out, &fault), qPrintable(fault));
    const QJsonObject document = QJsonDocument::fromJson(m_results.out).object();
    QCOMPARE(document.value(QStringLiteral("input")).toString(), QStringLiteral("talk.mp4"));
    const QJsonObject settings = document.value(QStringLiteral("settings")).toObject();
    QCOMPARE(settings.value(QStringLiteral("pdf")).toString(), QStringLiteral("deck.pdf"));
    QCOMPARE(settings.value(QStringLiteral("contactSheet")).toString(), QStringLiteral("sheet.png"));
    QCOMPARE(settings.value(QStringLiteral("videoWindow")).toInt(), 5);

    const QJsonArray sections = document.value(QStringLiteral("sections")).toArray();
    const QStringList lines = QString::fromUtf8(m_text.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(sections.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        const QJsonObject section = sections.at(i).toObject();
        const int first = section.value(QStringLiteral("firstFrame")).toInt();
        const int last = section.value(QStringLiteral("lastFrame")).toInt();
        const bool video = section.value(QStringLiteral("kind")).toString() == QLatin1String("video");
        const QString named = section.value(video ? QStringLiteral("name") : QStringLiteral("path")).toString();
        QCOMPARE(formatTimestamp(first, 1) + QStringLiteral(" - ") + formatTimestamp(last, 1) + QLatin1Char('\t')
                     + named,
                 lines.at(i));
        QCOMPARE(section.value(QStringLiteral("start")).toDouble(), double(first));
        QCOMPARE(section.value(QStringLiteral("end")).toDouble(), double(last + 1));
    }
}

void TestTalkOutputs::theDeckHasAPagePerSlideAtFullResolution()
{
    const QString info = tool(QStringLiteral("pdfinfo"), {QStringLiteral("deck.pdf")});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("^Pages: +3$"), QRegularExpression::MultilineOption)),
             qPrintable(info));
    QVERIFY2(
        info.contains(QRegularExpression(QStringLiteral("^Title: +talk.mp4$"), QRegularExpression::MultilineOption)),
        qPrintable(info));
    QVERIFY2(info.contains(
                 QRegularExpression(QStringLiteral("^Page size: +160 x 90 pts$"), QRegularExpression::MultilineOption)),
             qPrintable(info));
    // The pictures in the PDF are the slide files' pixels, page by page.
    const QString extracted =
        tool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), QStringLiteral("deck.pdf"), QStringLiteral("page")});
    QCOMPARE(extracted, QString());
    for (int page = 0; page < 3; ++page) {
        const QImage stored(QDir(m_work).filePath(QStringLiteral("page-%1.png").arg(page, 3, 10, QLatin1Char('0'))));
        const QImage slide(
            QDir(m_work).filePath(QStringLiteral("slides/slide_%1.png").arg(page + 1, 4, 10, QLatin1Char('0'))));
        QCOMPARE(stored.size(), QSize(160, 90));
        QVERIFY(stored.convertToFormat(QImage::Format_RGB888) == slide.convertToFormat(QImage::Format_RGB888));
    }
}

void TestTalkOutputs::theContactSheetShowsEverySection()
{
    const QImage sheet(QDir(m_work).filePath(QStringLiteral("sheet.png")));
    // Four tiles of 320 x 180 in one row, a label strip under each.
    QCOMPARE(sheet.size(), QSize(8 + 4 * 328, 8 + 180 + 24 + 8));
    const QImage first(QDir(m_work).filePath(QStringLiteral("slides/slide_0001.png")));
    QCOMPARE(sheet.pixel(8 + 160, 8 + 90), first.pixel(80, 45));
    QCOMPARE(sheet.pixel(8 + 2 * 328 + 5, 8 + 5), qRgb(0x80, 0x80, 0x80));
    const QImage third(QDir(m_work).filePath(QStringLiteral("slides/slide_0003.png")));
    QCOMPARE(sheet.pixel(8 + 3 * 328 + 160, 8 + 90), third.pixel(80, 45));
}

QTEST_GUILESS_MAIN(TestTalkOutputs)
#include "tst_talkoutputs.moc"

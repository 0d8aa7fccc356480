/*
 * Builds a small four-part talk video with ffmpeg once, runs tessary on it twice, and checks each
 * output with the tool a reader would use. initTestCase must run first, because every test reads
 * files from the shared temporary directory in m_work and the captured runs in m_text and
 * m_results. The JSON sections are checked line by line against the text timeline. The PDF pages
 * are checked against the slide files. The contact sheet is probed at chosen pixels.
 */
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

using namespace Qt::StringLiterals;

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

// Runs the program in the work directory and returns its stdout followed by its stderr, so an
// empty string means the tool printed nothing. If the tool cannot start, the returned hint is
// non-empty, so the checks that use it fail with a readable message.
QString TestTalkOutputs::tool(const QString &program, const QStringList &arguments) const
{
    ProgramSetup setup;
    setup.workingDirectory = m_work;
    const ProgramResult result = runProgram(program, arguments, setup);
    if (!result.started)
        return u"<%1 could not be started; scripts/setup.sh installs poppler-utils>"_s.arg(program);
    return QString::fromUtf8(result.out + result.err);
}

void TestTalkOutputs::initTestCase()
{
    SKIP_WITHOUT_MEDIA_TOOLS();
    QVERIFY(m_temp.isValid());
    m_work = m_temp.path();
    QString log;
    // The parts last 3, 4, 5 and 7 seconds at 10 fps, 19 seconds in all. The expected timeline
    // below maps the two colour parts and the bars to slides and the moving testsrc2 part to
    // video0001.
    QVERIFY2(makeMedia(QDir(m_work).filePath(u"talk.mp4"_s),
                       {u"color=c=0x1f3a93:s=160x90:r=10:d=3"_s, u"smptebars=s=160x90:r=10:d=4"_s,
                        u"testsrc2=s=160x90:r=10:d=5"_s, u"color=c=0x2e7d32:s=160x90:r=10:d=7"_s},
                       {u"-pix_fmt"_s, u"yuv420p"_s, u"-c:v"_s, u"libx264"_s}, true, &log),
             qPrintable(log));
    m_options = {u"--input"_s, u"talk.mp4"_s, u"--video-window"_s, u"5"_s, u"--video-changes"_s, u"3"_s};
    // This plain run prints only the timeline. Its output is kept so the JSON test can compare
    // against it.
    m_text = runTessary(m_work, m_options);
    QCOMPARE(m_text.err, QByteArray());
    QCOMPARE(m_text.exitCode, 0);
    QCOMPARE(m_text.out, QByteArray("00:00:00 - 00:00:02\tslides/slide_0001.png\n"
                                    "00:00:03 - 00:00:06\tslides/slide_0002.png\n"
                                    "00:00:07 - 00:00:11\tvideo0001\n"
                                    "00:00:12 - 00:00:18\tslides/slide_0003.png\n"));
    // Uses the same options plus output flags, so the sections should match the plain run. Its
    // stdout is the JSON document.
    m_results = runTessary(
        m_work,
        m_options + QStringList({u"--json"_s, u"--pdf"_s, u"deck.pdf"_s, u"--contact-sheet"_s, u"sheet.png"_s}));
    QCOMPARE(m_results.err, QByteArray());
    QCOMPARE(m_results.exitCode, 0);
}

void TestTalkOutputs::theJsonDocumentIsValidAndMatchesTheTimeline()
{
    QString fault;
    QVERIFY2(validateJson(QString::fromUtf8(TESSARY_SCHEMA), m_results.out, &fault), qPrintable(fault));
    const QJsonObject document = QJsonDocument::fromJson(m_results.out).object();
    QCOMPARE(document.value(u"input"_s).toString(), u"talk.mp4"_s);
    const QJsonObject settings = document.value(u"settings"_s).toObject();
    QCOMPARE(settings.value(u"pdf"_s).toString(), u"deck.pdf"_s);
    QCOMPARE(settings.value(u"contactSheet"_s).toString(), u"sheet.png"_s);
    QCOMPARE(settings.value(u"videoWindow"_s).toInt(), 5);

    const QJsonArray sections = document.value(u"sections"_s).toArray();
    const QStringList lines = QString::fromUtf8(m_text.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(sections.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        const QJsonObject section = sections.at(i).toObject();
        const int first = section.value(u"firstFrame"_s).toInt();
        const int last = section.value(u"lastFrame"_s).toInt();
        const bool video = section.value(u"kind"_s).toString() == QLatin1String("video");
        // Video sections are identified by their name, as video0001, and slides by their file
        // path.
        const QString named = section.value(video ? u"name"_s : u"path"_s).toString();
        // For the video line, firstFrame 7 and lastFrame 11 must give "00:00:07 - 00:00:11". Its
        // start must then be 7.0 and its end 12.0, so end is one past the last frame.
        QCOMPARE(formatTimestamp(first, 1) + u" - "_s + formatTimestamp(last, 1) + QLatin1Char('\t') + named,
                 lines.at(i));
        QCOMPARE(section.value(u"start"_s).toDouble(), double(first));
        QCOMPARE(section.value(u"end"_s).toDouble(), double(last + 1));
    }
}

void TestTalkOutputs::theDeckHasAPagePerSlideAtFullResolution()
{
    const QString info = tool(u"pdfinfo"_s, {u"deck.pdf"_s});
    QVERIFY2(info.contains(QRegularExpression(u"^Pages: +3$"_s, QRegularExpression::MultilineOption)),
             qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression(u"^Title: +talk.mp4$"_s, QRegularExpression::MultilineOption)),
             qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression(u"^Page size: +160 x 90 pts$"_s, QRegularExpression::MultilineOption)),
             qPrintable(info));
    // The pictures in the PDF are the slide files' pixels, page by page.
    const QString extracted = tool(u"pdfimages"_s, {u"-png"_s, u"deck.pdf"_s, u"page"_s});
    // pdfimages prints nothing on success, so any output, including the hint from tool(), fails
    // here.
    QCOMPARE(extracted, QString());
    for (int page = 0; page < 3; ++page) {
        // pdfimages numbers pages from 000 with three digits, while slides count from 0001 with
        // four, hence page + 1. For example, page-000.png pairs with slide_0001.png.
        const QImage stored(QDir(m_work).filePath(u"page-%1.png"_s.arg(page, 3, 10, QLatin1Char('0'))));
        const QImage slide(QDir(m_work).filePath(u"slides/slide_%1.png"_s.arg(page + 1, 4, 10, QLatin1Char('0'))));
        QCOMPARE(stored.size(), QSize(160, 90));
        // Both images are converted to one format so the comparison is of pixels, not of stored
        // formats.
        QVERIFY(stored.convertToFormat(QImage::Format_RGB888) == slide.convertToFormat(QImage::Format_RGB888));
    }
}

void TestTalkOutputs::theContactSheetShowsEverySection()
{
    const QImage sheet(QDir(m_work).filePath(u"sheet.png"_s));
    // Four tiles of 320 x 180 in one row, a label strip under each.
    QCOMPARE(sheet.size(), QSize(8 + 4 * 328, 8 + 180 + 24 + 8));
    const QImage first(QDir(m_work).filePath(u"slides/slide_0001.png"_s));
    // Pixel (168, 98) is the centre of the first 320 x 180 tile, which matches the centre (80, 45)
    // of the 160 x 90 slide.
    QCOMPARE(sheet.pixel(8 + 160, 8 + 90), first.pixel(80, 45));
    // The third tile belongs to the video section and is expected to be plain grey near its corner
    // rather than a frame.
    QCOMPARE(sheet.pixel(8 + 2 * 328 + 5, 8 + 5), qRgb(0x80, 0x80, 0x80));
    const QImage third(QDir(m_work).filePath(u"slides/slide_0003.png"_s));
    // The fourth tile's centre must match the centre of the third slide.
    QCOMPARE(sheet.pixel(8 + 3 * 328 + 160, 8 + 90), third.pixel(80, 45));
}

QTEST_GUILESS_MAIN(TestTalkOutputs)
#include "tst_talkoutputs.moc"

/*
 * Checks the JSON form of the timeline. sectionJson is given single sections with a frame rate,
 * and its compact output is compared byte for byte with expected text. timelineJson's whole
 * document is parsed back to check its top keys, the order and kinds of its sections, its slide
 * paths against writeTimeline's text lines, and its validity under the schema. The expected
 * strings list keys alphabetically because QJsonObject keeps its keys sorted, so compact output
 * always comes out in that order.
 */
#include "timelinejson.h"

#include "export.h"
#include "jsonvalidation.h"
#include "support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

// Registered so that Section can be a column of the data-driven test below.
Q_DECLARE_METATYPE(Section)

// The JSON form of the timeline, as scripts read it: the numbers must agree
// with the text timeline and with each other.
class TestTimelineJson : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aSectionGivesItsFramesAndSeconds_data();
    void aSectionGivesItsFramesAndSeconds();
    void theDocumentHoldsTheRunAndEverySectionInOrder();
    void slidePathsAreThoseOfTheTextTimeline();
    void theDocumentIsValidUnderTheSchema();
};

void TestTimelineJson::aSectionGivesItsFramesAndSeconds_data()
{
    // Each row holds a section, the frame rate passed to sectionJson and the exact compact JSON it
    // must give.
    QTest::addColumn<Section>("section");
    QTest::addColumn<int>("fps");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("a slide of frames 0 to 7 at 1 fps lasts until second 8")
        << slideSection(0, 7, 0) << 1
        << QByteArray(R"({"end":8,"firstFrame":0,"kind":"slide","lastFrame":7,"path":"p.png","start":0})");
    QTest::newRow("a slide of one frame lasts one frame")
        << slideSection(5, 5, 5) << 1
        << QByteArray(R"({"end":6,"firstFrame":5,"kind":"slide","lastFrame":5,"path":"p.png","start":5})");
    // Frames 3 to 6 at 4 fps give start 3 / 4 = 0.75 and end (6 + 1) / 4 = 1.75.
    QTest::newRow("at 4 fps the seconds have fractions")
        << slideSection(3, 6, 3) << 4
        << QByteArray(R"({"end":1.75,"firstFrame":3,"kind":"slide","lastFrame":6,"path":"p.png","start":0.75})");
    // One third and two thirds are not exact in binary, so the expected text holds the digits Qt
    // writes for the nearest doubles.
    QTest::newRow("at 3 fps a third is the nearest double")
        << slideSection(1, 1, 1) << 3
        << QByteArray(R"({"end":0.6666666666666666,"firstFrame":1,"kind":"slide","lastFrame":1,"path":"p.png",)"
                      R"("start":0.3333333333333333})");
    // lastFrame 15 is one before firstFrame 16, so end is (15 + 1) / 1 = 16, equal to start, and
    // the entry lasts no time.
    QTest::newRow("a slide that ended as it began ends at its start")
        << slideSection(16, 15, 16) << 1
        << QByteArray(R"({"end":16,"firstFrame":16,"kind":"slide","lastFrame":15,"path":"p.png","start":16})");
    // A video row gets name instead of path, and the p.png passed in does not appear; the expected
    // name carries the stretch's number, so 1 becomes video0001.
    QTest::newRow("a stretch of moving picture has its name and no path")
        << videoSection(24, 33, 1) << 1
        << QByteArray(R"({"end":34,"firstFrame":24,"kind":"video","lastFrame":33,"name":"video0001","start":24})");
    // lastFrame + 1 is taken in 64 bits, so end reaches 2147483648, one past the largest int,
    // without wrapping.
    QTest::newRow("the last frame of the largest index still ends after it")
        << videoSection(2147483646, 2147483647, 12) << 1
        << QByteArray(R"({"end":2147483648,"firstFrame":2147483646,"kind":"video","lastFrame":2147483647,)"
                      R"("name":"video0012","start":2147483646})");
}

void TestTimelineJson::aSectionGivesItsFramesAndSeconds()
{
    QFETCH(Section, section);
    QFETCH(int, fps);
    QFETCH(QByteArray, expected);

    // Compact output has no spaces or line breaks, so the comparison is exact text.
    const QJsonObject object = sectionJson(section, fps, u"p.png"_s);
    QCOMPARE(QJsonDocument(object).toJson(QJsonDocument::Compact), expected);
}

void TestTimelineJson::theDocumentHoldsTheRunAndEverySectionInOrder()
{
    TimelineJsonRun run;
    run.inputPath = u"my talk.mp4"_s;
    run.settings = QJsonObject{{u"fps"_s, 2}, {u"compare"_s, u"mean"_s}};
    // Mixes slides, an empty slide and a video, so the order of kinds shows that nothing is
    // dropped or reordered.
    const QList<Section> sections = {slideSection(0, 9, 0), slideSection(10, 9, 10), videoSection(10, 40, 1),
                                     slideSection(41, 45, 44)};
    const QByteArray text = timelineJson(run, QDir(u"out"_s), sections, 2);

    // Indented output ends in a line feed after the closing brace.
    QVERIFY(text.endsWith("}\n"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject top = document.object();
    // keys() returns the keys sorted, so this also shows that there is no extra top-level key.
    QCOMPARE(top.keys(), QStringList({u"formatVersion"_s, u"input"_s, u"program"_s, u"sections"_s, u"settings"_s}));
    QCOMPARE(top.value(u"formatVersion"_s).toInt(), 1);
    QCOMPARE(top.value(u"program"_s).toString(), u"tessary"_s);
    QCOMPARE(top.value(u"input"_s).toString(), u"my talk.mp4"_s);
    QCOMPARE(top.value(u"settings"_s).toObject(), run.settings);
    const QJsonArray entries = top.value(u"sections"_s).toArray();
    QCOMPARE(entries.size(), sections.size());
    QStringList kinds;
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        QCOMPARE(entry.value(u"firstFrame"_s).toInt(), sections.at(i).firstFrame);
        QCOMPARE(entry.value(u"lastFrame"_s).toInt(), sections.at(i).lastFrame);
        kinds.append(entry.value(u"kind"_s).toString());
    }
    QCOMPARE(kinds, QStringList({u"slide"_s, u"slide"_s, u"video"_s, u"slide"_s}));
}

void TestTimelineJson::slidePathsAreThoseOfTheTextTimeline()
{
    const QList<Section> sections = {slideSection(0, 4, 0), videoSection(5, 20, 1), slideSection(21, 22, 21),
                                     videoSection(23, 30, 2), slideSection(31, 31, 31)};
    // A folder name with a space must come out the same in both forms.
    const QDir folder(u"out put"_s);
    QString text;
    QTextStream timeline(&text);
    writeTimeline(folder, sections, 1, timeline);
    timeline.flush();
    // Skipping empty parts drops the empty piece after the final line feed, which leaves one line
    // per section.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    // A default run has no OCR texts or cues, so the entries carry only the section keys.
    const QJsonArray entries = QJsonDocument::fromJson(timelineJson(TimelineJsonRun(), folder, sections, 1))
                                   .object()
                                   .value(u"sections"_s)
                                   .toArray();
    QCOMPARE(entries.size(), lines.size());
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        const QString named =
            entry.contains(u"path"_s) ? entry.value(u"path"_s).toString() : entry.value(u"name"_s).toString();
        // section(tab, 1) takes everything after the first tab; for a slide it must equal the JSON
        // path, and for a video its name.
        QCOMPARE(named, lines.at(i).section(QLatin1Char('\t'), 1));
    }
}

void TestTimelineJson::theDocumentIsValidUnderTheSchema()
{
    TimelineJsonRun run;
    run.inputPath = u"talk.mp4"_s;
    // A full set of settings, including a list value and a null, so the schema is checked against
    // each kind of value.
    run.settings = QJsonObject{
        {u"out"_s, u"slides"_s},        {u"fps"_s, 1},
        {u"threshold"_s, 0.998},        {u"videoChanges"_s, 1},
        {u"videoWindow"_s, 15},         {u"compare"_s, u"robust"_s},
        {u"compareAsked"_s, u"auto"_s}, {u"ignore"_s, QJsonArray{u"0,0,10,10"_s}},
        {u"pdf"_s, u"deck.pdf"_s},      {u"contactSheet"_s, QJsonValue()},
    };
    // An empty slide and a video stretch, where end equals start and name replaces path.
    const QList<Section> sections = {slideSection(0, 15, 0), slideSection(16, 15, 16), videoSection(16, 23, 1)};
    QString fault;
    // On failure, the schema's fault text is printed as the test message.
    QVERIFY2(validateJson(QString::fromUtf8(TESSARY_SCHEMA), timelineJson(run, QDir(u"slides"_s), sections, 1), &fault),
             qPrintable(fault));
}

QTEST_GUILESS_MAIN(TestTimelineJson)
#include "tst_timelinejson.moc"

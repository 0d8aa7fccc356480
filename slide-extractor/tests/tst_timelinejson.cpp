#include "timelinejson.h"

#include "export.h"
#include "jsonvalidation.h"
#include "support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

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
    QTest::addColumn<Section>("section");
    QTest::addColumn<int>("fps");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("a slide of frames 0 to 7 at 1 fps lasts until second 8")
        << slideSection(0, 7, 0) << 1
        << QByteArray(R"({"end":8,"firstFrame":0,"kind":"slide","lastFrame":7,"path":"p.png","start":0})");
    QTest::newRow("a slide of one frame lasts one frame")
        << slideSection(5, 5, 5) << 1
        << QByteArray(R"({"end":6,"firstFrame":5,"kind":"slide","lastFrame":5,"path":"p.png","start":5})");
    QTest::newRow("at 4 fps the seconds have fractions")
        << slideSection(3, 6, 3) << 4
        << QByteArray(R"({"end":1.75,"firstFrame":3,"kind":"slide","lastFrame":6,"path":"p.png","start":0.75})");
    QTest::newRow("at 3 fps a third is the nearest double")
        << slideSection(1, 1, 1) << 3
        << QByteArray(R"({"end":0.6666666666666666,"firstFrame":1,"kind":"slide","lastFrame":1,"path":"p.png",)"
                      R"("start":0.3333333333333333})");
    QTest::newRow("a slide that ended as it began ends at its start")
        << slideSection(16, 15, 16) << 1
        << QByteArray(R"({"end":16,"firstFrame":16,"kind":"slide","lastFrame":15,"path":"p.png","start":16})");
    QTest::newRow("a stretch of moving picture has its name and no path")
        << videoSection(24, 33, 1) << 1
        << QByteArray(R"({"end":34,"firstFrame":24,"kind":"video","lastFrame":33,"name":"video0001","start":24})");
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

    const QJsonObject object = sectionJson(section, fps, QStringLiteral("p.png"));
    QCOMPARE(QJsonDocument(object).toJson(QJsonDocument::Compact), expected);
}

void TestTimelineJson::theDocumentHoldsTheRunAndEverySectionInOrder()
{
    TimelineJsonRun run;
    run.inputPath = QStringLiteral("my talk.mp4");
    run.settings = QJsonObject{{QStringLiteral("fps"), 2}, {QStringLiteral("compare"), QStringLiteral("mean")}};
    const QList<Section> sections = {slideSection(0, 9, 0), slideSection(10, 9, 10), videoSection(10, 40, 1),
                                     slideSection(41, 45, 44)};
    const QByteArray text = timelineJson(run, QDir(QStringLiteral("out")), sections, 2);

    QVERIFY(text.endsWith("}\n"));
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    const QJsonObject top = document.object();
    QCOMPARE(top.keys(),
             QStringList({QStringLiteral("formatVersion"), QStringLiteral("input"), QStringLiteral("program"),
                          QStringLiteral("sections"), QStringLiteral("settings")}));
    QCOMPARE(top.value(QStringLiteral("formatVersion")).toInt(), 1);
    QCOMPARE(top.value(QStringLiteral("program")).toString(), QStringLiteral("tessary"));
    QCOMPARE(top.value(QStringLiteral("input")).toString(), QStringLiteral("my talk.mp4"));
    QCOMPARE(top.value(QStringLiteral("settings")).toObject(), run.settings);
    const QJsonArray entries = top.value(QStringLiteral("sections")).toArray();
    QCOMPARE(entries.size(), sections.size());
    QStringList kinds;
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        QCOMPARE(entry.value(QStringLiteral("firstFrame")).toInt(), sections.at(i).firstFrame);
        QCOMPARE(entry.value(QStringLiteral("lastFrame")).toInt(), sections.at(i).lastFrame);
        kinds.append(entry.value(QStringLiteral("kind")).toString());
    }
    QCOMPARE(kinds, QStringList({QStringLiteral("slide"), QStringLiteral("slide"), QStringLiteral("video"),
                                 QStringLiteral("slide")}));
}

void TestTimelineJson::slidePathsAreThoseOfTheTextTimeline()
{
    const QList<Section> sections = {slideSection(0, 4, 0), videoSection(5, 20, 1), slideSection(21, 22, 21),
                                     videoSection(23, 30, 2), slideSection(31, 31, 31)};
    const QDir folder(QStringLiteral("out put"));
    QString text;
    QTextStream timeline(&text);
    writeTimeline(folder, sections, 1, timeline);
    timeline.flush();
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    const QJsonArray entries = QJsonDocument::fromJson(timelineJson(TimelineJsonRun(), folder, sections, 1))
                                   .object()
                                   .value(QStringLiteral("sections"))
                                   .toArray();
    QCOMPARE(entries.size(), lines.size());
    for (int i = 0; i < entries.size(); ++i) {
        const QJsonObject entry = entries.at(i).toObject();
        const QString named = entry.contains(QStringLiteral("path")) ? entry.value(QStringLiteral("path")).toString()
                                                                     : entry.value(QStringLiteral("name")).toString();
        QCOMPARE(named, lines.at(i).section(QLatin1Char('\t'), 1));
    }
}

void TestTimelineJson::theDocumentIsValidUnderTheSchema()
{
    TimelineJsonRun run;
    run.inputPath = QStringLiteral("talk.mp4");
    run.settings = QJsonObject{
        {QStringLiteral("out"), QStringLiteral("slides")},
        {QStringLiteral("fps"), 1},
        {QStringLiteral("threshold"), 0.998},
        {QStringLiteral("videoChanges"), 1},
        {QStringLiteral("videoWindow"), 15},
        {QStringLiteral("compare"), QStringLiteral("robust")},
        {QStringLiteral("ignore"), QJsonArray{QStringLiteral("0,0,10,10")}},
        {QStringLiteral("pdf"), QStringLiteral("deck.pdf")},
        {QStringLiteral("contactSheet"), QJsonValue()},
    };
    const QList<Section> sections = {slideSection(0, 15, 0), slideSection(16, 15, 16), videoSection(16, 23, 1)};
    QString fault;
    QVERIFY2(validateJson(QStringLiteral(TESSARY_SCHEMA),
                          timelineJson(run, QDir(QStringLiteral("slides")), sections, 1), &fault),
             qPrintable(fault));
}

QTEST_GUILESS_MAIN(TestTimelineJson)
#include "tst_timelinejson.moc"

/*
 * Checks three text formatters with one data-driven test. Each row names a kind, and texts() sends
 * the row's number to formatTimestamp, slideFileName or videoStretchName; for timestamps it also
 * sends the row's fps. The result must equal the expected text exactly.
 */
#include "export.h"
#include "segmentation.h"
#include "timestamp.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestNaming : public QObject
{
    Q_OBJECT

public:
    // Q_ENUM registers Kind with the meta-object system, which is what lets addColumn<Kind> and
    // QFETCH carry it through the rows.
    enum Kind { Timestamp, SlideName, VideoName };
    Q_ENUM(Kind)

private Q_SLOTS:
    void texts_data();
    void texts();
};

void TestNaming::texts_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("fps");
    QTest::addColumn<QString>("expected");

    QTest::newRow("frame 0 at 1 fps is the start") << Timestamp << 0 << 1 << u"00:00:00"_s;
    // 59 frames at 2 fps are 29.5 seconds; the half second is cut off, not rounded, giving
    // 00:00:29.
    QTest::newRow("frame 59 at 2 fps drops the half second") << Timestamp << 59 << 2 << u"00:00:29"_s;
    QTest::newRow("frame 3 at 4 fps is still second 0") << Timestamp << 3 << 4 << u"00:00:00"_s;
    // 7385 seconds split into 2 hours (7200), 3 minutes (180) and 5 seconds.
    QTest::newRow("frame 7385 at 1 fps has hours, minutes, seconds") << Timestamp << 7385 << 1 << u"02:03:05"_s;
    // 7385 frames at 5 fps are 1477 seconds, which is 24 minutes and 37 seconds.
    QTest::newRow("frame 7385 at 5 fps") << Timestamp << 7385 << 5 << u"00:24:37"_s;
    QTest::newRow("one second before the hour") << Timestamp << 3599 << 1 << u"00:59:59"_s;
    QTest::newRow("exactly one hour") << Timestamp << 3600 << 1 << u"01:00:00"_s;
    // The hours field has no fixed width: past 99 it takes as many digits as it needs, up to the
    // largest int frame index in the next row.
    QTest::newRow("a hundred hours take three digits") << Timestamp << 360000 << 1 << u"100:00:00"_s;
    QTest::newRow("the largest frame index") << Timestamp << 2147483647 << 1 << u"596523:14:07"_s;
    // An fps of zero or less is never divided by; the time is simply the start.
    QTest::newRow("fps 0 gives the start") << Timestamp << 12 << 0 << u"00:00:00"_s;
    QTest::newRow("a negative fps gives the start") << Timestamp << 7385 << -3 << u"00:00:00"_s;
    // Name rows leave fps at 0, and texts() reads it only for timestamps.
    QTest::newRow("slide 1") << SlideName << 1 << 0 << u"slide_0001.png"_s;
    QTest::newRow("slide 12") << SlideName << 12 << 0 << u"slide_0012.png"_s;
    QTest::newRow("slide 9999 fills four digits") << SlideName << 9999 << 0 << u"slide_9999.png"_s;
    QTest::newRow("slide 10000 is written in full") << SlideName << 10000 << 0 << u"slide_10000.png"_s;
    QTest::newRow("video 1") << VideoName << 1 << 0 << u"video0001"_s;
    QTest::newRow("video 37") << VideoName << 37 << 0 << u"video0037"_s;
    QTest::newRow("video 123456 is written in full") << VideoName << 123456 << 0 << u"video123456"_s;
}

void TestNaming::texts()
{
    QFETCH(Kind, kind);
    QFETCH(int, number);
    QFETCH(int, fps);
    QFETCH(QString, expected);

    switch (kind) {
    case Timestamp:
        QCOMPARE(formatTimestamp(number, fps), expected);
        break;
    case SlideName:
        QCOMPARE(slideFileName(number), expected);
        break;
    case VideoName:
        QCOMPARE(videoStretchName(number), expected);
        break;
    }
}

QTEST_GUILESS_MAIN(TestNaming)
#include "tst_naming.moc"

#include "export.h"
#include "segmentation.h"
#include "timestamp.h"

#include <QTest>

class TestNaming : public QObject
{
    Q_OBJECT

public:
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

    QTest::newRow("frame 0 at 1 fps is the start") << Timestamp << 0 << 1 << "00:00:00";
    QTest::newRow("frame 59 at 2 fps drops the half second") << Timestamp << 59 << 2 << "00:00:29";
    QTest::newRow("frame 3 at 4 fps is still second 0") << Timestamp << 3 << 4 << "00:00:00";
    QTest::newRow("frame 7385 at 1 fps has hours, minutes, seconds") << Timestamp << 7385 << 1 << "02:03:05";
    QTest::newRow("frame 7385 at 5 fps") << Timestamp << 7385 << 5 << "00:24:37";
    QTest::newRow("one second before the hour") << Timestamp << 3599 << 1 << "00:59:59";
    QTest::newRow("exactly one hour") << Timestamp << 3600 << 1 << "01:00:00";
    QTest::newRow("a hundred hours take three digits") << Timestamp << 360000 << 1 << "100:00:00";
    QTest::newRow("the largest frame index") << Timestamp << 2147483647 << 1 << "596523:14:07";
    QTest::newRow("fps 0 gives the start") << Timestamp << 12 << 0 << "00:00:00";
    QTest::newRow("a negative fps gives the start") << Timestamp << 7385 << -3 << "00:00:00";
    QTest::newRow("slide 1") << SlideName << 1 << 0 << "slide_0001.png";
    QTest::newRow("slide 12") << SlideName << 12 << 0 << "slide_0012.png";
    QTest::newRow("slide 9999 fills four digits") << SlideName << 9999 << 0 << "slide_9999.png";
    QTest::newRow("slide 10000 is written in full") << SlideName << 10000 << 0 << "slide_10000.png";
    QTest::newRow("video 1") << VideoName << 1 << 0 << "video0001";
    QTest::newRow("video 37") << VideoName << 37 << 0 << "video0037";
    QTest::newRow("video 123456 is written in full") << VideoName << 123456 << 0 << "video123456";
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

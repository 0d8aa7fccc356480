#include "timecode.h"

#include <QtTest>

class TimecodeTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void convertTimecode_data();
    void convertTimecode();
};

void TimecodeTest::convertTimecode_data()
{
    QTest::addColumn<QString>("timecode");
    QTest::addColumn<QString>("expected");

    QTest::newRow("twelve frames are 480 ms") << "00:00:01:12" << "00:00:01.480";
    QTest::newRow("hours, minutes and seconds are carried over") << "01:02:03:00" << "01:02:03.000";
    QTest::newRow("frame zero is .000") << "00:00:00:00" << "00:00:00.000";
    QTest::newRow("one frame is 40 ms") << "00:00:00:01" << "00:00:00.040";
    QTest::newRow("the last frame of a second is 960 ms") << "00:00:00:24" << "00:00:00.960";
    QTest::newRow("single-digit fields in range stay as written") << "1:2:3:4" << "1:2:3.160";
    QTest::newRow("a frame part that is no number gives .000") << "00:00:05:xx" << "00:00:05.000";
    QTest::newRow("an empty frame part gives .000") << "00:00:05:" << "00:00:05.000";
    QTest::newRow("three parts come back unchanged") << "00:00:05" << "00:00:05";
    QTest::newRow("five parts come back unchanged") << "00:00:01:02:03" << "00:00:01:02:03";
    QTest::newRow("no colon at all comes back unchanged") << "later" << "later";

    // Fields that run past their range are carried into the next field, so
    // that players accept the time.
    QTest::newRow("frame 25 carries into the seconds") << "00:00:00:25" << "00:00:01.000";
    QTest::newRow("frame 99 carries into the seconds") << "00:00:00:99" << "00:00:03.960";
    QTest::newRow("frames carry through seconds into minutes") << "00:00:59:99" << "00:01:02.960";
    QTest::newRow("minutes of 60 or more carry into the hours") << "00:75:00:00" << "01:15:00.000";
    QTest::newRow("seconds of 60 or more carry into the minutes") << "00:00:60:00" << "00:01:00.000";
    QTest::newRow("everything at its largest") << "99:99:99:99" << "100:40:42.960";
    QTest::newRow("single-digit fields out of range are padded") << "1:2:3:30" << "01:02:04.200";
    QTest::newRow("fields that are not whole numbers are not carried") << "aa:00:00:30" << "aa:00:00.1200";
}

void TimecodeTest::convertTimecode()
{
    QFETCH(QString, timecode);
    QFETCH(QString, expected);
    QCOMPARE(::convertTimecode(timecode), expected);
}

QTEST_APPLESS_MAIN(TimecodeTest)
#include "tst_timecode.moc"

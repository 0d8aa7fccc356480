#include "timecode.h"

#include <QTest>

class TestTimecode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void convertTimecode_data();
    void convertTimecode();
    void parseFrameRate_data();
    void parseFrameRate();
    void readTimecode_data();
    void readTimecode();
};

void TestTimecode::convertTimecode_data()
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

void TestTimecode::convertTimecode()
{
    QFETCH(QString, timecode);
    QFETCH(QString, expected);
    QCOMPARE(::convertTimecode(timecode), expected);
}

void TestTimecode::parseFrameRate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("nominal");
    QTest::addColumn<bool>("ntsc");

    QTest::newRow("24 is film") << "24" << true << 24 << false;
    QTest::newRow("25 is PAL") << "25" << true << 25 << false;
    QTest::newRow("30 is whole-numbered 30") << "30" << true << 30 << false;
    QTest::newRow("48 is high-rate film") << "48" << true << 48 << false;
    QTest::newRow("50 is high-rate PAL") << "50" << true << 50 << false;
    QTest::newRow("60 is whole-numbered 60") << "60" << true << 60 << false;
    QTest::newRow("23.976 counts 24 a second, slowed down") << "23.976" << true << 24 << true;
    QTest::newRow("29.97 counts 30 a second, slowed down") << "29.97" << true << 30 << true;
    QTest::newRow("59.94 counts 60 a second, slowed down") << "59.94" << true << 60 << true;
    QTest::newRow("another whole number is refused") << "29" << false << 0 << false;
    QTest::newRow("a rounded NTSC rate is refused") << "23.98" << false << 0 << false;
    QTest::newRow("a fraction is refused") << "30000/1001" << false << 0 << false;
    QTest::newRow("trailing zeros are refused") << "25.0" << false << 0 << false;
    QTest::newRow("spaces are refused") << " 25" << false << 0 << false;
    QTest::newRow("an empty value is refused") << "" << false << 0 << false;
}

void TestTimecode::parseFrameRate()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, nominal);
    QFETCH(bool, ntsc);

    FrameRate rate;
    rate.nominal = 0;
    QCOMPARE(::parseFrameRate(text, &rate), valid);
    if (valid) {
        QCOMPARE(rate.nominal, nominal);
        QCOMPARE(rate.ntsc, ntsc);
        QCOMPARE(frameRateText(rate), text);
    }
}

void TestTimecode::readTimecode_data()
{
    QTest::addColumn<QString>("fps");
    QTest::addColumn<QString>("timecode");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("carried");
    QTest::addColumn<QString>("readAs");

    // Whole-numbered rates: a frame lasts 1000/rate ms, rounded to the
    // nearest millisecond, halves up.
    QTest::newRow("at 24 one frame is 42 ms") << "24" << "00:00:01:01" << "00:00:01.042" << false << "";
    QTest::newRow("at 24 the last frame is 958 ms") << "24" << "00:00:01:23" << "00:00:01.958" << false << "";
    QTest::newRow("at 30 one frame is 33 ms") << "30" << "00:00:00:01" << "00:00:00.033" << false << "";
    QTest::newRow("at 30 frame 29 is 967 ms") << "30" << "00:00:00:29" << "00:00:00.967" << false << "";
    QTest::newRow("at 48 frame 3 is 62.5 ms, rounded up") << "48" << "00:00:00:03" << "00:00:00.063" << false << "";
    QTest::newRow("at 48 the last frame is 979 ms") << "48" << "00:00:00:47" << "00:00:00.979" << false << "";
    QTest::newRow("at 50 one frame is 20 ms") << "50" << "00:00:00:01" << "00:00:00.020" << false << "";
    QTest::newRow("at 50 the last frame is 980 ms") << "50" << "00:00:00:49" << "00:00:00.980" << false << "";
    QTest::newRow("at 60 one frame is 17 ms") << "60" << "00:00:00:01" << "00:00:00.017" << false << "";
    QTest::newRow("at 60 the last frame is 983 ms") << "60" << "01:02:03:59" << "01:02:03.983" << false << "";
    QTest::newRow("at 30 hours, minutes and seconds stay") << "30" << "12:34:56:00" << "12:34:56.000" << false << "";

    // NTSC rates without drop-frame count frames at 1001/nominal ms each, so
    // the label runs behind real time by 3.6 s an hour.
    QTest::newRow("at 23.976 one frame is 42 ms") << "23.976" << "00:00:00:01" << "00:00:00.042" << false << "";
    QTest::newRow("at 23.976 half a second of frames is 500.5 ms, rounded up")
            << "23.976" << "00:00:00:12" << "00:00:00.501" << false << "";
    QTest::newRow("at 23.976 an hour of frames is 3603.6 s")
            << "23.976" << "01:00:00:00" << "01:00:03.600" << false << "";
    QTest::newRow("at 29.97 non-drop frame 15 is 500.5 ms, rounded up")
            << "29.97" << "00:00:00:15" << "00:00:00.501" << false << "";
    QTest::newRow("at 29.97 non-drop a minute of frames is 60.06 s")
            << "29.97" << "00:01:00:00" << "00:01:00.060" << false << "";
    QTest::newRow("at 29.97 non-drop ten minutes of frames are 600.6 s")
            << "29.97" << "00:10:00:00" << "00:10:00.600" << false << "";
    QTest::newRow("at 59.94 non-drop frame 30 is 500.5 ms, rounded up")
            << "59.94" << "00:00:00:30" << "00:00:00.501" << false << "";
    QTest::newRow("at 59.94 non-drop an hour of frames is 3603.6 s")
            << "59.94" << "01:00:00:00" << "01:00:03.600" << false << "";
    QTest::newRow("at 29.97 fields that are not numbers keep their text")
            << "29.97" << "aa:00:00:15" << "aa:00:00.501" << false << "";

    // Drop-frame: frame numbers 0 and 1 (0 to 3 at 59.94) do not exist at the
    // start of a minute, except every tenth one.
    QTest::newRow("at 29.97 drop-frame starts at zero") << "29.97" << "00:00:00;00" << "00:00:00.000" << false << "";
    QTest::newRow("at 29.97 drop-frame frame 1 is 33 ms") << "29.97" << "00:00:00;01" << "00:00:00.033" << false << "";
    QTest::newRow("at 29.97 drop-frame the last frame of minute 0")
            << "29.97" << "00:00:59;29" << "00:01:00.027" << false << "";
    QTest::newRow("at 29.97 drop-frame the first frame of minute 1 is the next one")
            << "29.97" << "00:01:00;02" << "00:01:00.060" << false << "";
    QTest::newRow("at 29.97 drop-frame the frame after it") << "29.97" << "00:01:00;03" << "00:01:00.093" << false << "";
    QTest::newRow("at 29.97 drop-frame minute 2 starts one frame after the end of minute 1")
            << "29.97" << "00:02:00;02" << "00:02:00.053" << false << "";
    QTest::newRow("at 29.97 drop-frame the last frame of minute 9")
            << "29.97" << "00:09:59;29" << "00:09:59.966" << false << "";
    QTest::newRow("at 29.97 drop-frame the tenth minute keeps frame 0")
            << "29.97" << "00:10:00;00" << "00:09:59.999" << false << "";
    QTest::newRow("at 29.97 drop-frame the tenth minute keeps frame 1")
            << "29.97" << "00:10:00;01" << "00:10:00.033" << false << "";
    QTest::newRow("at 29.97 drop-frame minute 11 drops again")
            << "29.97" << "00:11:00;02" << "00:11:00.059" << false << "";
    QTest::newRow("at 29.97 drop-frame an hour is 3.6 ms short of real time")
            << "29.97" << "01:00:00;00" << "00:59:59.996" << false << "";
    QTest::newRow("at 59.94 drop-frame the last frame of minute 0")
            << "59.94" << "00:00:59;59" << "00:01:00.043" << false << "";
    QTest::newRow("at 59.94 drop-frame the first frame of minute 1 is frame 4")
            << "59.94" << "00:01:00;04" << "00:01:00.060" << false << "";
    QTest::newRow("at 59.94 drop-frame the tenth minute keeps frame 0")
            << "59.94" << "00:10:00;00" << "00:09:59.999" << false << "";
    QTest::newRow("at 59.94 drop-frame the tenth minute keeps frame 1")
            << "59.94" << "00:10:00;01" << "00:10:00.016" << false << "";
    QTest::newRow("at 59.94 drop-frame an hour is 3.6 ms short of real time")
            << "59.94" << "01:00:00;00" << "00:59:59.996" << false << "";

    // Labels that drop-frame skips are read as the first frame of their minute.
    QTest::newRow("at 29.97 frame 0 of minute 1 is skipped")
            << "29.97" << "00:01:00;00" << "00:01:00.060" << false << "00:01:00;02";
    QTest::newRow("at 29.97 frame 1 of minute 1 is skipped")
            << "29.97" << "00:01:00;01" << "00:01:00.060" << false << "00:01:00;02";
    QTest::newRow("at 59.94 frame 3 of minute 1 is skipped")
            << "59.94" << "00:01:00;03" << "00:01:00.060" << false << "00:01:00;04";

    // Fields past their range carry over at every rate.
    QTest::newRow("at 24 frame 24 carries into the seconds") << "24" << "00:00:00:24" << "00:00:01.000" << true << "";
    QTest::newRow("at 24 frames carry through seconds into minutes")
            << "24" << "00:00:59:30" << "00:01:00.250" << true << "";
    QTest::newRow("at 30 frame 45 carries into the seconds") << "30" << "00:00:00:45" << "00:00:01.500" << true << "";
    QTest::newRow("at 30 frame 99 carries into the minutes") << "30" << "00:00:59:99" << "00:01:02.300" << true << "";
    QTest::newRow("at 48 frame 50 carries into the seconds") << "48" << "00:00:00:50" << "00:00:01.042" << true << "";
    QTest::newRow("at 50 frame 75 carries into the seconds") << "50" << "00:00:00:75" << "00:00:01.500" << true << "";
    QTest::newRow("at 60 frame 99 carries into the seconds") << "60" << "00:00:00:99" << "00:00:01.650" << true << "";
    QTest::newRow("at 60 minutes of 60 or more carry into the hours")
            << "60" << "00:75:00:00" << "01:15:00.000" << false << "";
    QTest::newRow("at 23.976 frame 24 carries into the seconds")
            << "23.976" << "00:00:00:24" << "00:00:01.001" << true << "";
    QTest::newRow("at 29.97 non-drop frame 30 carries into the seconds")
            << "29.97" << "00:00:00:30" << "00:00:01.001" << true << "";
    QTest::newRow("at 29.97 drop-frame frame 45 carries, 1501.5 ms rounded up")
            << "29.97" << "00:00:00;45" << "00:00:01.502" << true << "";
    QTest::newRow("at 29.97 drop-frame a carry onto a skipped label moves on")
            << "29.97" << "00:00:59;30" << "00:01:00.060" << true << "00:01:00;02";
    QTest::newRow("at 59.94 drop-frame frame 99 carries into the seconds")
            << "59.94" << "00:00:00;99" << "00:00:01.652" << true << "";
    QTest::newRow("at 59.94 drop-frame seconds of 60 carry onto a skipped label")
            << "59.94" << "00:01:60;00" << "00:02:00.053" << false << "00:02:00;04";

    // Where ';' means nothing it is no separator.
    QTest::newRow("at 25 a ';' leaves three parts, which come back unchanged")
            << "25" << "00:00:01;00" << "00:00:01;00" << false << "";
    QTest::newRow("at 30 a ';' leaves three parts, which come back unchanged")
            << "30" << "00:00:01;00" << "00:00:01;00" << false << "";
}

void TestTimecode::readTimecode()
{
    QFETCH(QString, fps);
    QFETCH(QString, timecode);
    QFETCH(QString, expected);
    QFETCH(bool, carried);
    QFETCH(QString, readAs);

    FrameRate rate;
    QVERIFY(::parseFrameRate(fps, &rate));
    const TimecodeReading reading = ::readTimecode(timecode, rate);
    QCOMPARE(reading.text, expected);
    QCOMPARE(reading.frameCarried, carried);
    QCOMPARE(reading.skippedFrame, !readAs.isEmpty());
    QCOMPARE(reading.skippedReadAs, readAs);
}

QTEST_APPLESS_MAIN(TestTimecode)
#include "tst_timecode.moc"

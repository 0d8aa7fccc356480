/*
 * Tests the timecode functions. convertTimecode turns an H:M:S:F label into H:M:S.mmm and takes no
 * rate; every row fits 25 frames a second. parseFrameRate reads a rate text, and frameRateText
 * must give the same text back. readTimecode converts a label at a given FrameRate into a
 * TimecodeReading that holds the text, whether the frame field carried into the seconds, and
 * whether the label is one drop-frame skips, with the label read instead.
 */
#include "timecode.h"

#include <QTest>

using namespace Qt::StringLiterals;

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

    // 12 frames at 40 ms each are 480 ms.
    QTest::newRow("twelve frames are 480 ms") << u"00:00:01:12"_s << u"00:00:01.480"_s;
    QTest::newRow("hours, minutes and seconds are carried over") << u"01:02:03:00"_s << u"01:02:03.000"_s;
    QTest::newRow("frame zero is .000") << u"00:00:00:00"_s << u"00:00:00.000"_s;
    QTest::newRow("one frame is 40 ms") << u"00:00:00:01"_s << u"00:00:00.040"_s;
    QTest::newRow("the last frame of a second is 960 ms") << u"00:00:00:24"_s << u"00:00:00.960"_s;
    // Without a carry, the fields keep their written form, so one digit stays one digit.
    QTest::newRow("single-digit fields in range stay as written") << u"1:2:3:4"_s << u"1:2:3.160"_s;
    // Text in the frame part that is not a number counts as 0 frames.
    QTest::newRow("a frame part that is no number gives .000") << u"00:00:05:xx"_s << u"00:00:05.000"_s;
    QTest::newRow("an empty frame part gives .000") << u"00:00:05:"_s << u"00:00:05.000"_s;
    // Only labels of exactly four colon-separated parts are converted.
    QTest::newRow("three parts come back unchanged") << u"00:00:05"_s << u"00:00:05"_s;
    QTest::newRow("five parts come back unchanged") << u"00:00:01:02:03"_s << u"00:00:01:02:03"_s;
    QTest::newRow("no colon at all comes back unchanged") << u"later"_s << u"later"_s;

    // Fields that run past their range are carried into the next field, so
    // that players accept the time.
    QTest::newRow("frame 25 carries into the seconds") << u"00:00:00:25"_s << u"00:00:01.000"_s;
    // 99 frames are 3 s and 24 frames, so 3 s go to the seconds and 24 × 40 = 960 ms remain.
    QTest::newRow("frame 99 carries into the seconds") << u"00:00:00:99"_s << u"00:00:03.960"_s;
    // 59 s plus the 3 carried is 62 s, which is one minute and 2 s.
    QTest::newRow("frames carry through seconds into minutes") << u"00:00:59:99"_s << u"00:01:02.960"_s;
    QTest::newRow("minutes of 60 or more carry into the hours") << u"00:75:00:00"_s << u"01:15:00.000"_s;
    QTest::newRow("seconds of 60 or more carry into the minutes") << u"00:00:60:00"_s << u"00:01:00.000"_s;
    // Each carry feeds the next. 99 frames give 3 s and .960, 102 s give 1 min 42 s, and 100 min
    // give 1 h 40 min, so the hours become 100.
    QTest::newRow("everything at its largest") << u"99:99:99:99"_s << u"100:40:42.960"_s;
    // 30 frames carry 1 s and leave 5 × 40 = 200 ms, and the carried result is written with two
    // digits in every field.
    QTest::newRow("single-digit fields out of range are padded") << u"1:2:3:30"_s << u"01:02:04.200"_s;
    QTest::newRow("fields that are not whole numbers are not carried") << u"aa:00:00:30"_s << u"aa:00:00.1200"_s;
}

void TestTimecode::convertTimecode()
{
    QFETCH(QString, timecode);
    QFETCH(QString, expected);
    QCOMPARE(::convertTimecode(timecode), expected);
}

// The accepted rows are six whole rates and three NTSC rates. Each is stored as the whole number
// it counts per second plus the ntsc flag.
void TestTimecode::parseFrameRate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("nominal");
    QTest::addColumn<bool>("ntsc");

    QTest::newRow("24 is film") << u"24"_s << true << 24 << false;
    QTest::newRow("25 is PAL") << u"25"_s << true << 25 << false;
    QTest::newRow("30 is whole-numbered 30") << u"30"_s << true << 30 << false;
    QTest::newRow("48 is high-rate film") << u"48"_s << true << 48 << false;
    QTest::newRow("50 is high-rate PAL") << u"50"_s << true << 50 << false;
    QTest::newRow("60 is whole-numbered 60") << u"60"_s << true << 60 << false;
    QTest::newRow("23.976 counts 24 a second, slowed down") << u"23.976"_s << true << 24 << true;
    QTest::newRow("29.97 counts 30 a second, slowed down") << u"29.97"_s << true << 30 << true;
    QTest::newRow("59.94 counts 60 a second, slowed down") << u"59.94"_s << true << 60 << true;
    QTest::newRow("another whole number is refused") << u"29"_s << false << 0 << false;
    // Only the exact texts count: rounded, fractional, zero-padded or space-led forms are refused,
    // as is an empty value.
    QTest::newRow("a rounded NTSC rate is refused") << u"23.98"_s << false << 0 << false;
    QTest::newRow("a fraction is refused") << u"30000/1001"_s << false << 0 << false;
    QTest::newRow("trailing zeros are refused") << u"25.0"_s << false << 0 << false;
    QTest::newRow("spaces are refused") << u" 25"_s << false << 0 << false;
    QTest::newRow("an empty value is refused") << u""_s << false << 0 << false;
}

void TestTimecode::parseFrameRate()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, nominal);
    QFETCH(bool, ntsc);

    FrameRate rate;
    // Cleared first, so the accepted rows show that parseFrameRate wrote it.
    rate.nominal = 0;
    QCOMPARE(::parseFrameRate(text, &rate), valid);
    if (valid) {
        QCOMPARE(rate.nominal, nominal);
        QCOMPARE(rate.ntsc, ntsc);
        // The text written back must equal the text parsed, so 23.976 gives 23.976 and not 23.98.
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
    QTest::newRow("at 24 one frame is 42 ms") << u"24"_s << u"00:00:01:01"_s << u"00:00:01.042"_s << false << u""_s;
    QTest::newRow("at 24 the last frame is 958 ms")
        << u"24"_s << u"00:00:01:23"_s << u"00:00:01.958"_s << false << u""_s;
    QTest::newRow("at 30 one frame is 33 ms") << u"30"_s << u"00:00:00:01"_s << u"00:00:00.033"_s << false << u""_s;
    QTest::newRow("at 30 frame 29 is 967 ms") << u"30"_s << u"00:00:00:29"_s << u"00:00:00.967"_s << false << u""_s;
    // 3 × 1000 / 48 = 62.5 ms, and the half rounds up to 63.
    QTest::newRow("at 48 frame 3 is 62.5 ms, rounded up")
        << u"48"_s << u"00:00:00:03"_s << u"00:00:00.063"_s << false << u""_s;
    QTest::newRow("at 48 the last frame is 979 ms")
        << u"48"_s << u"00:00:00:47"_s << u"00:00:00.979"_s << false << u""_s;
    QTest::newRow("at 50 one frame is 20 ms") << u"50"_s << u"00:00:00:01"_s << u"00:00:00.020"_s << false << u""_s;
    QTest::newRow("at 50 the last frame is 980 ms")
        << u"50"_s << u"00:00:00:49"_s << u"00:00:00.980"_s << false << u""_s;
    QTest::newRow("at 60 one frame is 17 ms") << u"60"_s << u"00:00:00:01"_s << u"00:00:00.017"_s << false << u""_s;
    QTest::newRow("at 60 the last frame is 983 ms")
        << u"60"_s << u"01:02:03:59"_s << u"01:02:03.983"_s << false << u""_s;
    QTest::newRow("at 30 hours, minutes and seconds stay")
        << u"30"_s << u"12:34:56:00"_s << u"12:34:56.000"_s << false << u""_s;

    // NTSC rates without drop-frame count frames at 1001/nominal ms each, so
    // the label runs behind real time by 3.6 s an hour.
    QTest::newRow("at 23.976 one frame is 42 ms")
        << u"23.976"_s << u"00:00:00:01"_s << u"00:00:00.042"_s << false << u""_s;
    // 12 × 1001 / 24 = 500.5 ms, rounded up to 501.
    QTest::newRow("at 23.976 half a second of frames is 500.5 ms, rounded up")
        << u"23.976"_s << u"00:00:00:12"_s << u"00:00:00.501"_s << false << u""_s;
    // 24 × 3600 = 86400 labelled frames of 1001/24 ms each give 3603600 ms.
    QTest::newRow("at 23.976 an hour of frames is 3603.6 s")
        << u"23.976"_s << u"01:00:00:00"_s << u"01:00:03.600"_s << false << u""_s;
    QTest::newRow("at 29.97 non-drop frame 15 is 500.5 ms, rounded up")
        << u"29.97"_s << u"00:00:00:15"_s << u"00:00:00.501"_s << false << u""_s;
    // 1800 frames × 1001 / 30 = 60060 ms.
    QTest::newRow("at 29.97 non-drop a minute of frames is 60.06 s")
        << u"29.97"_s << u"00:01:00:00"_s << u"00:01:00.060"_s << false << u""_s;
    QTest::newRow("at 29.97 non-drop ten minutes of frames are 600.6 s")
        << u"29.97"_s << u"00:10:00:00"_s << u"00:10:00.600"_s << false << u""_s;
    QTest::newRow("at 59.94 non-drop frame 30 is 500.5 ms, rounded up")
        << u"59.94"_s << u"00:00:00:30"_s << u"00:00:00.501"_s << false << u""_s;
    QTest::newRow("at 59.94 non-drop an hour of frames is 3603.6 s")
        << u"59.94"_s << u"01:00:00:00"_s << u"01:00:03.600"_s << false << u""_s;
    // Text fields are kept as written and only the frame is converted: 15 × 1001 / 30 = 500.5 ms,
    // so .501.
    QTest::newRow("at 29.97 fields that are not numbers keep their text")
        << u"29.97"_s << u"aa:00:00:15"_s << u"aa:00:00.501"_s << false << u""_s;

    // Drop-frame: frame numbers 0 and 1 (0 to 3 at 59.94) do not exist at the
    // start of a minute, except every tenth one.
    QTest::newRow("at 29.97 drop-frame starts at zero")
        << u"29.97"_s << u"00:00:00;00"_s << u"00:00:00.000"_s << false << u""_s;
    // With ';' at 29.97, frames are counted from the label, less two for every minute not
    // divisible by 10, and each lasts 1001/30 ms.
    QTest::newRow("at 29.97 drop-frame frame 1 is 33 ms")
        << u"29.97"_s << u"00:00:00;01"_s << u"00:00:00.033"_s << false << u""_s;
    // 59 × 30 + 29 = 1799 frames, and 1799 × 1001 / 30 = 60026.6 ms, so 00:01:00.027.
    QTest::newRow("at 29.97 drop-frame the last frame of minute 0")
        << u"29.97"_s << u"00:00:59;29"_s << u"00:01:00.027"_s << false << u""_s;
    // 60 × 30 + 2 = 1802 labelled frames less the 2 dropped is 1800, giving 60060 ms, one frame
    // after 1799.
    QTest::newRow("at 29.97 drop-frame the first frame of minute 1 is the next one")
        << u"29.97"_s << u"00:01:00;02"_s << u"00:01:00.060"_s << false << u""_s;
    QTest::newRow("at 29.97 drop-frame the frame after it")
        << u"29.97"_s << u"00:01:00;03"_s << u"00:01:00.093"_s << false << u""_s;
    // 3602 labelled frames less 2 × 2 dropped is 3598, giving 120053.3 ms.
    QTest::newRow("at 29.97 drop-frame minute 2 starts one frame after the end of minute 1")
        << u"29.97"_s << u"00:02:00;02"_s << u"00:02:00.053"_s << false << u""_s;
    QTest::newRow("at 29.97 drop-frame the last frame of minute 9")
        << u"29.97"_s << u"00:09:59;29"_s << u"00:09:59.966"_s << false << u""_s;
    // Minutes 1 to 9 dropped 18 labels and minute 10 drops none, so 18000 − 18 = 17982 frames,
    // 599999.4 ms, just before ten minutes of real time.
    QTest::newRow("at 29.97 drop-frame the tenth minute keeps frame 0")
        << u"29.97"_s << u"00:10:00;00"_s << u"00:09:59.999"_s << false << u""_s;
    QTest::newRow("at 29.97 drop-frame the tenth minute keeps frame 1")
        << u"29.97"_s << u"00:10:00;01"_s << u"00:10:00.033"_s << false << u""_s;
    // Minutes 1 to 9 and 11 have dropped 2 each, so 19802 − 20 = 19782 frames, 660059.4 ms.
    QTest::newRow("at 29.97 drop-frame minute 11 drops again")
        << u"29.97"_s << u"00:11:00;02"_s << u"00:11:00.059"_s << false << u""_s;
    // An hour drops 2 × 54 = 108 labels, so 108000 − 108 = 107892 frames, 3599996.4 ms.
    QTest::newRow("at 29.97 drop-frame an hour is 3.6 ms short of real time")
        << u"29.97"_s << u"01:00:00;00"_s << u"00:59:59.996"_s << false << u""_s;
    // At 59.94 four labels drop per minute and a frame lasts 1001/60 ms: 3599 × 1001 / 60 =
    // 60043.3 ms.
    QTest::newRow("at 59.94 drop-frame the last frame of minute 0")
        << u"59.94"_s << u"00:00:59;59"_s << u"00:01:00.043"_s << false << u""_s;
    QTest::newRow("at 59.94 drop-frame the first frame of minute 1 is frame 4")
        << u"59.94"_s << u"00:01:00;04"_s << u"00:01:00.060"_s << false << u""_s;
    QTest::newRow("at 59.94 drop-frame the tenth minute keeps frame 0")
        << u"59.94"_s << u"00:10:00;00"_s << u"00:09:59.999"_s << false << u""_s;
    // 36001 − 9 × 4 = 35965 frames, 600016.1 ms.
    QTest::newRow("at 59.94 drop-frame the tenth minute keeps frame 1")
        << u"59.94"_s << u"00:10:00;01"_s << u"00:10:00.016"_s << false << u""_s;
    QTest::newRow("at 59.94 drop-frame an hour is 3.6 ms short of real time")
        << u"59.94"_s << u"01:00:00;00"_s << u"00:59:59.996"_s << false << u""_s;

    // Labels that drop-frame skips are read as the first frame of their minute.
    QTest::newRow("at 29.97 frame 0 of minute 1 is skipped")
        << u"29.97"_s << u"00:01:00;00"_s << u"00:01:00.060"_s << false << u"00:01:00;02"_s;
    // A skipped label gets the time of the first real frame of its minute, and readAs names that
    // label, so skippedFrame is set.
    QTest::newRow("at 29.97 frame 1 of minute 1 is skipped")
        << u"29.97"_s << u"00:01:00;01"_s << u"00:01:00.060"_s << false << u"00:01:00;02"_s;
    // At 59.94 labels 0 to 3 are skipped, so 3 is read as 4.
    QTest::newRow("at 59.94 frame 3 of minute 1 is skipped")
        << u"59.94"_s << u"00:01:00;03"_s << u"00:01:00.060"_s << false << u"00:01:00;04"_s;

    // Fields past their range carry over at every rate.
    QTest::newRow("at 24 frame 24 carries into the seconds")
        << u"24"_s << u"00:00:00:24"_s << u"00:00:01.000"_s << true << u""_s;
    // 30 frames at 24 are 1 s and 6 frames. The carried second makes 60 s, one minute, and 6 ×
    // 1000 / 24 = 250 ms remain.
    QTest::newRow("at 24 frames carry through seconds into minutes")
        << u"24"_s << u"00:00:59:30"_s << u"00:01:00.250"_s << true << u""_s;
    QTest::newRow("at 30 frame 45 carries into the seconds")
        << u"30"_s << u"00:00:00:45"_s << u"00:00:01.500"_s << true << u""_s;
    QTest::newRow("at 30 frame 99 carries into the minutes")
        << u"30"_s << u"00:00:59:99"_s << u"00:01:02.300"_s << true << u""_s;
    // 50 frames are 1 s and 2 frames, and 2 × 1000 / 48 = 41.7 ms, so .042.
    QTest::newRow("at 48 frame 50 carries into the seconds")
        << u"48"_s << u"00:00:00:50"_s << u"00:00:01.042"_s << true << u""_s;
    QTest::newRow("at 50 frame 75 carries into the seconds")
        << u"50"_s << u"00:00:00:75"_s << u"00:00:01.500"_s << true << u""_s;
    // 99 frames at 60 are 1 s and 39 frames, 650 ms.
    QTest::newRow("at 60 frame 99 carries into the seconds")
        << u"60"_s << u"00:00:00:99"_s << u"00:00:01.650"_s << true << u""_s;
    // frameCarried stays false because only the minutes carried, not the frame field.
    QTest::newRow("at 60 minutes of 60 or more carry into the hours")
        << u"60"_s << u"00:75:00:00"_s << u"01:15:00.000"_s << false << u""_s;
    // Carries use the nominal 24, so frame 24 becomes second 1, and 24 frames take 1001 ms.
    QTest::newRow("at 23.976 frame 24 carries into the seconds")
        << u"23.976"_s << u"00:00:00:24"_s << u"00:00:01.001"_s << true << u""_s;
    QTest::newRow("at 29.97 non-drop frame 30 carries into the seconds")
        << u"29.97"_s << u"00:00:00:30"_s << u"00:00:01.001"_s << true << u""_s;
    // Minute 0 drops nothing, so 45 × 1001 / 30 = 1501.5 ms, rounded up to 1502.
    QTest::newRow("at 29.97 drop-frame frame 45 carries, 1501.5 ms rounded up")
        << u"29.97"_s << u"00:00:00;45"_s << u"00:00:01.502"_s << true << u""_s;
    // Frame 30 carries the label to 00:01:00;00, which drop-frame skips, so it is read as ;02 and
    // both the carry and the skip are reported.
    QTest::newRow("at 29.97 drop-frame a carry onto a skipped label moves on")
        << u"29.97"_s << u"00:00:59;30"_s << u"00:01:00.060"_s << true << u"00:01:00;02"_s;
    QTest::newRow("at 59.94 drop-frame frame 99 carries into the seconds")
        << u"59.94"_s << u"00:00:00;99"_s << u"00:00:01.652"_s << true << u""_s;
    // Here the seconds carry, so frameCarried is false, yet the result 00:02:00;00 is skipped and
    // read as ;04: 7204 − 8 = 7196 frames, 120053.3 ms.
    QTest::newRow("at 59.94 drop-frame seconds of 60 carry onto a skipped label")
        << u"59.94"_s << u"00:01:60;00"_s << u"00:02:00.053"_s << false << u"00:02:00;04"_s;

    // Where ';' means nothing it is no separator.
    QTest::newRow("at 25 a ';' leaves three parts, which come back unchanged")
        << u"25"_s << u"00:00:01;00"_s << u"00:00:01;00"_s << false << u""_s;
    // ';' separates fields only at the drop-frame rates; at 25 and 30 the label splits into three
    // parts and is returned as given.
    QTest::newRow("at 30 a ';' leaves three parts, which come back unchanged")
        << u"30"_s << u"00:00:01;00"_s << u"00:00:01;00"_s << false << u""_s;
}

void TestTimecode::readTimecode()
{
    QFETCH(QString, fps);
    QFETCH(QString, timecode);
    QFETCH(QString, expected);
    QFETCH(bool, carried);
    QFETCH(QString, readAs);

    FrameRate rate;
    // Rows name only accepted rates; a failed parse stops the row here.
    QVERIFY(::parseFrameRate(fps, &rate));
    const TimecodeReading reading = ::readTimecode(timecode, rate);
    QCOMPARE(reading.text, expected);
    QCOMPARE(reading.frameCarried, carried);
    // An empty readAs means no skip, so skippedFrame must be false and skippedReadAs empty.
    QCOMPARE(reading.skippedFrame, !readAs.isEmpty());
    QCOMPARE(reading.skippedReadAs, readAs);
}

// No application object is created for these tests.
QTEST_APPLESS_MAIN(TestTimecode)
#include "tst_timecode.moc"

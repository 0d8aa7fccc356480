/*
 * Tests parseDuration and formatDuration with Qt's data-driven tests. Each _data slot lays out
 * rows, and its partner slot runs once per row, fetching the row's columns and comparing. Parsing
 * must accept a signed sum of number-and-unit pieces written with no white space, and refuse
 * anything else. Formatting must choose the units by size and round to the nanosecond.
 */
#include "duration.h"

#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

class TestDuration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesValidTexts_data();
    void parsesValidTexts();
    void refusesInvalidTexts_data();
    void refusesInvalidTexts();
    void loneMinusIsNegativeZero();
    void formats_data();
    void formats();
};

void TestDuration::parsesValidTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("seconds");

    QTest::newRow("minutes") << u"5m"_s << 300.0;
    QTest::newRow("one minute") << u"1m"_s << 60.0;
    QTest::newRow("seconds") << u"90s"_s << 90.0;
    QTest::newRow("minutes and seconds") << u"1m30s"_s << 90.0;
    QTest::newRow("fractional minutes") << u"2.5m"_s << 150.0;
    QTest::newRow("hours and minutes") << u"1h30m"_s << 5400.0;
    QTest::newRow("fractional hours") << u"1.5h"_s << 5400.0;
    QTest::newRow("milliseconds") << u"500ms"_s << 0.5;
    QTest::newRow("microseconds with u") << u"1us"_s << 0.000001;
    QTest::newRow("microseconds with the micro sign") << u"10\u00B5s"_s << 0.00001;
    QTest::newRow("nanoseconds") << u"3ns"_s << 0.000000003;
    // Pieces add up rather than clash: 1m1m is 60 + 60 = 120 s, and 30s1h is 30 + 3600 = 3630 s.
    QTest::newRow("a unit repeated is summed") << u"1m1m"_s << 120.0;
    QTest::newRow("units in any order") << u"30s1h"_s << 3630.0;
    // The parser must take ms as one unit before it can read s: 1ms5s is 0.001 + 5 = 5.001 s.
    QTest::newRow("ms followed by s") << u"1ms5s"_s << 5.001;
    QTest::newRow("zero") << u"0s"_s << 0.0;
    QTest::newRow("negative is valid here") << u"-5m"_s << -300.0;
}

void TestDuration::parsesValidTexts()
{
    QFETCH(QString, text);
    QFETCH(double, seconds);
    const std::optional<double> parsed = parseDuration(text);
    QVERIFY(parsed.has_value());
    // QCOMPARE on doubles allows for rounding, so sums such as 0.001 + 5 need not match bit for
    // bit.
    QCOMPARE(*parsed, seconds);
}

void TestDuration::refusesInvalidTexts_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << u""_s;
    QTest::newRow("only white space") << u"  \t "_s;
    QTest::newRow("a number without unit") << u"5"_s;
    // Every number needs its own unit: a trailing 30 makes the whole text fail, even though 5m
    // alone parses.
    QTest::newRow("the last number without unit") << u"5m30"_s;
    QTest::newRow("white space inside") << u"5 m"_s;
    // White space is never trimmed, at either end or inside.
    QTest::newRow("white space around") << u" \t5m \n"_s;
    QTest::newRow("a space before") << u" 5m"_s;
    QTest::newRow("a line feed after") << u"5m\n"_s;
    QTest::newRow("upper-case unit") << u"5M"_s;
    // A minus sign is allowed only once, and only at the very start.
    QTest::newRow("plus sign") << u"+5m"_s;
    QTest::newRow("two minus signs") << u"--5m"_s;
    QTest::newRow("minus inside") << u"1h-5m"_s;
    QTest::newRow("two dots") << u"1.2.3s"_s;
    // After ms, the extra s is a unit with no number before it.
    QTest::newRow("ms followed by another s") << u"1mss"_s;
    QTest::newRow("n without s") << u"1n"_s;
    QTest::newRow("u without s") << u"1u"_s;
    QTest::newRow("micro sign without s") << u"1\u00B5"_s;
    QTest::newRow("unit without number") << u"m"_s;
}

void TestDuration::refusesInvalidTexts()
{
    QFETCH(QString, text);
    QVERIFY(!parseDuration(text).has_value());
}

void TestDuration::loneMinusIsNegativeZero()
{
    // A minus with no pieces after it is accepted and sums to zero with the sign kept.
    const std::optional<double> parsed = parseDuration(u"-"_s);
    QVERIFY(parsed.has_value());
    QCOMPARE(*parsed, 0.0);
    // QCOMPARE cannot tell -0.0 from 0.0, so the sign is checked on its own.
    QVERIFY(std::signbit(*parsed));
}

void TestDuration::formats_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << 0.0 << u"0s"_s;
    // Values are rounded to whole nanoseconds: 0.4 ns gives 0s, and 0.5 ns gives 1ns.
    QTest::newRow("below half a nanosecond") << 0.0000000004 << u"0s"_s;
    QTest::newRow("half a nanosecond rounds up") << 0.0000000005 << u"1ns"_s;
    QTest::newRow("nanoseconds") << 0.00000025 << u"250ns"_s;
    QTest::newRow("microseconds") << 0.0000123 << u"12.3us"_s;
    QTest::newRow("fractional milliseconds") << 0.0015 << u"1.5ms"_s;
    QTest::newRow("milliseconds") << 0.25 << u"250ms"_s;
    // Below a second the value stays in ms, with up to six decimals. 0.9999999995 s rounds to a
    // whole second and becomes 1s, not 1000ms.
    QTest::newRow("just below a second") << 0.999999999 << u"999.999999ms"_s;
    QTest::newRow("rounds up to a second") << 0.9999999995 << u"1s"_s;
    QTest::newRow("one second") << 1.0 << u"1s"_s;
    QTest::newRow("a second and a nanosecond") << 1.000000001 << u"1.000000001s"_s;
    QTest::newRow("fractional seconds") << 12.5 << u"12.5s"_s;
    QTest::newRow("just below a minute") << 59.999 << u"59.999s"_s;
    // From a minute on, every lower unit is written even when it is zero: 60 gives 1m0s, and 3600
    // gives 1h0m0s.
    QTest::newRow("one minute") << 60.0 << u"1m0s"_s;
    QTest::newRow("minutes and fractional seconds") << 90.5 << u"1m30.5s"_s;
    QTest::newRow("minutes and seconds") << 294.0 << u"4m54s"_s;
    QTest::newRow("five minutes") << 300.0 << u"5m0s"_s;
    QTest::newRow("one hour") << 3600.0 << u"1h0m0s"_s;
    QTest::newRow("an hour and a second") << 3601.0 << u"1h0m1s"_s;
    QTest::newRow("all units with milliseconds") << 3661.001 << u"1h1m1.001s"_s;
    QTest::newRow("all units with a fraction") << 3725.25 << u"1h2m5.25s"_s;
    // Hours never roll over into a larger unit: 86400 s gives 24h0m0s.
    QTest::newRow("hours beyond a day") << 86400.0 << u"24h0m0s"_s;
    // The sign is written once, in front of the first unit.
    QTest::newRow("negative") << -90.5 << u"-1m30.5s"_s;
}

void TestDuration::formats()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(formatDuration(seconds), text);
}

// Runs the slots without creating an application object.
QTEST_APPLESS_MAIN(TestDuration)
#include "tst_duration.moc"

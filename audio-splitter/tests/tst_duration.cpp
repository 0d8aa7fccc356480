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

    QTest::newRow("minutes") << "5m" << 300.0;
    QTest::newRow("one minute") << "1m" << 60.0;
    QTest::newRow("seconds") << "90s" << 90.0;
    QTest::newRow("minutes and seconds") << "1m30s" << 90.0;
    QTest::newRow("fractional minutes") << "2.5m" << 150.0;
    QTest::newRow("hours and minutes") << "1h30m" << 5400.0;
    QTest::newRow("fractional hours") << "1.5h" << 5400.0;
    QTest::newRow("milliseconds") << "500ms" << 0.5;
    QTest::newRow("microseconds with u") << "1us" << 0.000001;
    QTest::newRow("microseconds with the micro sign") << u"10\u00B5s"_s << 0.00001;
    QTest::newRow("nanoseconds") << "3ns" << 0.000000003;
    QTest::newRow("a unit repeated is summed") << "1m1m" << 120.0;
    QTest::newRow("units in any order") << "30s1h" << 3630.0;
    QTest::newRow("ms followed by s") << "1ms5s" << 5.001;
    QTest::newRow("zero") << "0s" << 0.0;
    QTest::newRow("negative is valid here") << "-5m" << -300.0;
    QTest::newRow("white space around") << " \t5m \n" << 300.0;
}

void TestDuration::parsesValidTexts()
{
    QFETCH(QString, text);
    QFETCH(double, seconds);
    const std::optional<double> parsed = parseDuration(text);
    QVERIFY(parsed.has_value());
    QCOMPARE(*parsed, seconds);
}

void TestDuration::refusesInvalidTexts_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << "";
    QTest::newRow("only white space") << "  \t ";
    QTest::newRow("a number without unit") << "5";
    QTest::newRow("the last number without unit") << "5m30";
    QTest::newRow("white space inside") << "5 m";
    QTest::newRow("upper-case unit") << "5M";
    QTest::newRow("plus sign") << "+5m";
    QTest::newRow("two minus signs") << "--5m";
    QTest::newRow("minus inside") << "1h-5m";
    QTest::newRow("two dots") << "1.2.3s";
    QTest::newRow("ms followed by another s") << "1mss";
    QTest::newRow("n without s") << "1n";
    QTest::newRow("u without s") << "1u";
    QTest::newRow("micro sign without s") << u"1\u00B5"_s;
    QTest::newRow("unit without number") << "m";
}

void TestDuration::refusesInvalidTexts()
{
    QFETCH(QString, text);
    QVERIFY(!parseDuration(text).has_value());
}

void TestDuration::loneMinusIsNegativeZero()
{
    const std::optional<double> parsed = parseDuration(u"-"_s);
    QVERIFY(parsed.has_value());
    QCOMPARE(*parsed, 0.0);
    QVERIFY(std::signbit(*parsed));
}

void TestDuration::formats_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<QString>("text");

    QTest::newRow("zero") << 0.0 << "0s";
    QTest::newRow("below half a nanosecond") << 0.0000000004 << "0s";
    QTest::newRow("half a nanosecond rounds up") << 0.0000000005 << "1ns";
    QTest::newRow("nanoseconds") << 0.00000025 << "250ns";
    QTest::newRow("microseconds") << 0.0000123 << "12.3us";
    QTest::newRow("fractional milliseconds") << 0.0015 << "1.5ms";
    QTest::newRow("milliseconds") << 0.25 << "250ms";
    QTest::newRow("just below a second") << 0.999999999 << "999.999999ms";
    QTest::newRow("rounds up to a second") << 0.9999999995 << "1s";
    QTest::newRow("one second") << 1.0 << "1s";
    QTest::newRow("a second and a nanosecond") << 1.000000001 << "1.000000001s";
    QTest::newRow("fractional seconds") << 12.5 << "12.5s";
    QTest::newRow("just below a minute") << 59.999 << "59.999s";
    QTest::newRow("one minute") << 60.0 << "1m0s";
    QTest::newRow("minutes and fractional seconds") << 90.5 << "1m30.5s";
    QTest::newRow("minutes and seconds") << 294.0 << "4m54s";
    QTest::newRow("five minutes") << 300.0 << "5m0s";
    QTest::newRow("one hour") << 3600.0 << "1h0m0s";
    QTest::newRow("an hour and a second") << 3601.0 << "1h0m1s";
    QTest::newRow("all units with milliseconds") << 3661.001 << "1h1m1.001s";
    QTest::newRow("all units with a fraction") << 3725.25 << "1h2m5.25s";
    QTest::newRow("hours beyond a day") << 86400.0 << "24h0m0s";
    QTest::newRow("negative") << -90.5 << "-1m30.5s";
}

void TestDuration::formats()
{
    QFETCH(double, seconds);
    QFETCH(QString, text);
    QCOMPARE(formatDuration(seconds), text);
}

QTEST_APPLESS_MAIN(TestDuration)
#include "tst_duration.moc"

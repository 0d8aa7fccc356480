#include "media.h"
#include "quorrinrun.h"
#include "standin.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

// The --quiet-level and --min-pause options as users meet them: the values
// accepted and what a terminal shows. Their refusals and where they are
// checked are rows of tst_program's refusal table.
class TestQuietOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void acceptsValues_data();
    void acceptsValues();
    void helpNamesTheOptionsAfterTheTolerance();
    void namesTheAutomaticLevelOnATerminal_data();
    void namesTheAutomaticLevelOnATerminal();

private:
    QTemporaryDir temp;
    QString work;
    QString toneWav;
    QString risingWav;
    Outcome run(const QStringList &arguments) const;
};

Outcome TestQuietOptions::run(const QStringList &arguments) const
{
    return runQuorrin(arguments, realToolsEnvironment(), work);
}

void TestQuietOptions::initTestCase()
{
    SKIP_WITHOUT_MEDIA_TOOLS();
    QVERIFY(temp.isValid());
    // Three seconds of tone with a second of silence in the middle.
    toneWav = temp.filePath(QStringLiteral("tone.wav"));
    QString log;
    QVERIFY2(makeMedia(toneWav, {QStringLiteral("aevalsrc='0.3*sin(2*PI*440*t)*not(between(t,1,2))':s=8000:d=3")},
                       {}, false, &log),
             qPrintable(log));
    // 100 s of a tone at -20 dBFS RMS, off for the first 0.8 s of every 4 s,
    // over pink noise at -60 dBFS RMS that rises to -36 dBFS at 50 s.
    risingWav = temp.filePath(QStringLiteral("rising.wav"));
    QVERIFY2(makeMedia(risingWav,
                       {QStringLiteral("aevalsrc='0.14*sin(2*PI*1000*t)*gt(mod(t\\,4)\\,0.8)':s=8000:d=100"),
                        QStringLiteral("anoisesrc=color=pink:amplitude=0.1:seed=7:sample_rate=8000:duration=100")},
                       {QStringLiteral("-filter_complex"),
                        QStringLiteral("[1]volume='if(lt(t,50),0.0519,0.822)':eval=frame[n];[0][n]amix=inputs=2:normalize=0"),
                        QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")},
                       false, &log),
             qPrintable(log));
}

void TestQuietOptions::init()
{
    static int count = 0;
    work = temp.filePath(QStringLiteral("work%1").arg(++count));
    QVERIFY(QDir().mkpath(work));
    QVERIFY(QFile::copy(toneWav, work + QStringLiteral("/talk.wav")));
    QVERIFY(QFile::copy(risingWav, work + QStringLiteral("/rising.wav")));
}

void TestQuietOptions::acceptsValues_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("listing");

    // The second of silence (frames 8000 to 16000) is the only pause; with
    // --max 4s --tolerance 2s parts may end at a pause from two seconds on,
    // when the analysis has just passed the last quiet window, or frame
    // 15999: the cut point is the middle of the 8000 frames before.
    const QString atThePause = QStringLiteral("talk_parts/part_001.wav\t0s - 1.499875s\n"
                                              "talk_parts/part_002.wav\t1.499875s - 3s\n");
    const QString forced = QStringLiteral("talk_parts/part_001.wav\t0s - 3s\n");
    // auto measures the speech band: the filter rings for a few milliseconds
    // after the tone stops, so the first quiet window of 10 ms comes one
    // window later and the middle of the quiet run lies 5 ms later.
    const QString atThePauseInBand = QStringLiteral("talk_parts/part_001.wav\t0s - 1.504875s\n"
                                                    "talk_parts/part_002.wav\t1.504875s - 3s\n");

    QTest::newRow("no level: every frame on its own") << QStringList{} << atThePause;
    QTest::newRow("the default level written out: 10 ms windows")
        << QStringList{QStringLiteral("--quiet-level"), QStringLiteral("0.005")} << atThePause;
    QTest::newRow("full scale") << QStringList{QStringLiteral("--quiet-level"), QStringLiteral("1")} << forced;
    QTest::newRow("a fraction without leading zero") << QStringList{QStringLiteral("--quiet-level"), QStringLiteral(".01")} << atThePause;
    QTest::newRow("decibels") << QStringList{QStringLiteral("--quiet-level"), QStringLiteral("-40dB")} << atThePause;
    QTest::newRow("decibels with a fraction, after an equals sign")
        << QStringList{QStringLiteral("--quiet-level=-40.5dB")} << atThePause;
    QTest::newRow("decibels in small letters") << QStringList{QStringLiteral("--quiet-level"), QStringLiteral("-40db")} << atThePause;
    QTest::newRow("zero decibels") << QStringList{QStringLiteral("--quiet-level"), QStringLiteral("0dB")} << forced;
    QTest::newRow("auto") << QStringList{QStringLiteral("--quiet-level"), QStringLiteral("auto")} << atThePauseInBand;
    QTest::newRow("a pause of 300 ms") << QStringList{QStringLiteral("--min-pause"), QStringLiteral("300ms")} << atThePause;
    QTest::newRow("a pause longer than the silence finds none") << QStringList{QStringLiteral("--min-pause"), QStringLiteral("1.1s")} << forced;
    QTest::newRow("a pause of a nanosecond is one frame") << QStringList{QStringLiteral("--min-pause"), QStringLiteral("1ns")} << atThePause;
    QTest::newRow("a pause with a level") << QStringList{QStringLiteral("--min-pause"), QStringLiteral("800ms"), QStringLiteral("--quiet-level"), QStringLiteral("auto")}
                                          << atThePauseInBand;
}

void TestQuietOptions::acceptsValues()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, listing);

    const Outcome outcome = run(QStringList{QStringLiteral("--input"), QStringLiteral("talk.wav"), QStringLiteral("--max"), QStringLiteral("4s"), QStringLiteral("--tolerance"), QStringLiteral("2s")} + arguments);
    QCOMPARE(outcome.err, QString());
    QCOMPARE(outcome.exitCode, 0);
    QString shown = outcome.out;
    QCOMPARE(shown.replace(QStringLiteral("./"), QString()), listing);
}

void TestQuietOptions::helpNamesTheOptionsAfterTheTolerance()
{
    const Outcome outcome = run({QStringLiteral("--help")});
    QCOMPARE(outcome.exitCode, 0);
    const qsizetype tolerance = outcome.out.indexOf(QStringLiteral("--tolerance <duration>"));
    const qsizetype level = outcome.out.indexOf(QStringLiteral("--quiet-level <level>"));
    const qsizetype pause = outcome.out.indexOf(QStringLiteral("--min-pause <duration>"));
    QVERIFY2(tolerance >= 0 && level > tolerance && pause > level, qPrintable(outcome.out));
    QVERIFY(outcome.out.contains(QStringLiteral("auto")));
}

void TestQuietOptions::namesTheAutomaticLevelOnATerminal_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("levelLine"); // a pattern, empty for no line

    const QString talk = QStringLiteral("talk.wav");
    QTest::newRow("auto names the level it chose")
        << talk << QStringList{QStringLiteral("--quiet-level"), QStringLiteral("auto")} << QStringLiteral("Quiet level: -46 dBFS");
    // The level in use follows the noise: -46 dB while it is quiet, above
    // -40 dB once the louder noise fills the last minute.
    QTest::newRow("auto names the range of the levels it used")
        << QStringLiteral("rising.wav") << QStringList{QStringLiteral("--quiet-level"), QStringLiteral("auto")}
        << QStringLiteral("Quiet level: -46 to -3[0-9] dBFS");
    QTest::newRow("an explicit level is not repeated") << talk << QStringList{QStringLiteral("--quiet-level"), QStringLiteral("-40dB")} << QString();
    QTest::newRow("nor the default") << talk << QStringList{} << QString();
}

void TestQuietOptions::namesTheAutomaticLevelOnATerminal()
{
    QFETCH(QString, input);
    QFETCH(QStringList, arguments);
    QFETCH(QString, levelLine);

    // script gives the program a terminal on both streams and copies what
    // appears there to its own standard output.
    const QString script = QStandardPaths::findExecutable(QStringLiteral("script"));
    if (script.isEmpty())
        QSKIP("script (util-linux) is needed for a terminal");
    QStringList command{QStringLiteral(QUORRIN_BIN), QStringLiteral("--input"), input};
    if (input == QLatin1String("talk.wav"))
        command += QStringList{QStringLiteral("--max"), QStringLiteral("2s"), QStringLiteral("--tolerance"), QStringLiteral("1s")};
    else
        command += QStringList{QStringLiteral("--max"), QStringLiteral("10s"), QStringLiteral("--tolerance"), QStringLiteral("3s")};
    command += arguments;
    QString line;
    for (const QString &word : command)
        line += QLatin1Char('\'') + word + QStringLiteral("' ");
    ProgramSetup setup;
    setup.environment = realToolsEnvironment();
    setup.workingDirectory = work;
    const ProgramResult result = runProgram(script, {QStringLiteral("-qec"), line, QStringLiteral("/dev/null")}, setup);
    QVERIFY(result.started);
    QVERIFY2(!result.timedOut, "quorrin hung");
    QCOMPARE(result.exitCode, 0);
    const QString shown = QString::fromUtf8(result.out);

    // The level stands on a line of its own after the cleared progress line,
    // before the listing.
    const QRegularExpression levelPattern(QStringLiteral("(^|[\\r\\n])(Quiet level: [^\\r\\n]*)\\r?\\n"));
    const QRegularExpressionMatch match = levelPattern.match(shown);
    const QString shownLevel = match.hasMatch() ? match.captured(2) : QString();
    if (levelLine.isEmpty())
        QCOMPARE(shownLevel, QString());
    else
        QVERIFY2(QRegularExpression(QLatin1Char('^') + levelLine + QLatin1Char('$')).match(shownLevel).hasMatch(),
                 qPrintable(shownLevel));
    QVERIFY2(shown.contains(QStringLiteral("part_002.wav")), qPrintable(shown));
    if (!levelLine.isEmpty())
        QVERIFY(match.capturedStart(2) < shown.indexOf(QStringLiteral("part_001.wav")));
}

QTEST_APPLESS_MAIN(TestQuietOptions)
#include "tst_quietoptions.moc"

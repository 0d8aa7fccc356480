#include "media.h"
#include "quorrinrun.h"
#include "standin.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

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
    QString hallWav;
    ProgramResult run(const QStringList &arguments) const;
};

ProgramResult TestQuietOptions::run(const QStringList &arguments) const
{
    return runQuorrin(arguments, realToolsEnvironment(), work);
}

void TestQuietOptions::initTestCase()
{
    SKIP_WITHOUT_MEDIA_TOOLS();
    QVERIFY(temp.isValid());
    // Three seconds of tone with a second of silence in the middle.
    toneWav = temp.filePath(u"tone.wav"_s);
    QString log;
    QVERIFY2(makeMedia(toneWav, {u"aevalsrc='0.3*sin(2*PI*440*t)*not(between(t,1,2))':s=8000:d=3"_s}, {}, false, &log),
             qPrintable(log));
    // 100 s of a tone at -20 dBFS RMS, off for the first 0.8 s of every 4 s,
    // over pink noise at -60 dBFS RMS that rises to -36 dBFS at 50 s.
    risingWav = temp.filePath(u"rising.wav"_s);
    QVERIFY2(makeMedia(risingWav,
                       {u"aevalsrc='0.14*sin(2*PI*1000*t)*gt(mod(t\\,4)\\,0.8)':s=8000:d=100"_s,
                        u"anoisesrc=color=pink:amplitude=0.1:seed=7:sample_rate=8000:duration=100"_s},
                       {u"-filter_complex"_s,
                        u"[1]volume='if(lt(t,50),0.0519,0.822)':eval=frame[n];[0][n]amix=inputs=2:normalize=0"_s,
                        u"-c:a"_s, u"pcm_s16le"_s},
                       false, &log),
             qPrintable(log));
    // 30 s of the same tone over pink noise at -45 dBFS RMS all through.
    hallWav = temp.filePath(u"hall.wav"_s);
    QVERIFY2(makeMedia(hallWav,
                       {u"aevalsrc='0.14*sin(2*PI*1000*t)*gt(mod(t\\,4)\\,0.8)':s=8000:d=30"_s,
                        u"anoisesrc=color=pink:amplitude=0.1:seed=7:sample_rate=8000:duration=30"_s},
                       {u"-filter_complex"_s, u"[1]volume=0.292[n];[0][n]amix=inputs=2:normalize=0"_s, u"-c:a"_s,
                        u"pcm_s16le"_s},
                       false, &log),
             qPrintable(log));
}

void TestQuietOptions::init()
{
    static int count = 0;
    work = temp.filePath(u"work%1"_s.arg(++count));
    QVERIFY(QDir().mkpath(work));
    QVERIFY(QFile::copy(toneWav, work + u"/talk.wav"_s));
    QVERIFY(QFile::copy(risingWav, work + u"/rising.wav"_s));
    QVERIFY(QFile::copy(hallWav, work + u"/hall.wav"_s));
}

void TestQuietOptions::acceptsValues_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("listing");

    // The second of silence (frames 8000 to 16000) is the only pause; with
    // --max 4s --tolerance 2s parts may end at a pause from two seconds on,
    // when the analysis has just passed the last quiet window, or frame
    // 15999: the cut point is the middle of the 8000 frames before.
    const QString atThePause = u"talk_parts/part_001.wav\t0s - 1.499875s\n"
                               "talk_parts/part_002.wav\t1.499875s - 3s\n"_s;
    const QString forced = u"talk_parts/part_001.wav\t0s - 3s\n"_s;
    // auto keeps every part but the last at least max - tolerance long: the
    // pause lies before two seconds, and the recording ends before four.
    const QString onePart = u"talk_parts/part_001.wav\t0s - 3s\n"_s;

    QTest::newRow("no level: every frame on its own") << QStringList{} << atThePause;
    QTest::newRow("the default level written out: every frame on its own")
        << QStringList{u"--quiet-level"_s, u"0.005"_s} << atThePause;
    QTest::newRow("full scale") << QStringList{u"--quiet-level"_s, u"1"_s} << forced;
    QTest::newRow("a fraction without leading zero") << QStringList{u"--quiet-level"_s, u".01"_s} << atThePause;
    QTest::newRow("decibels") << QStringList{u"--quiet-level"_s, u"-40dB"_s} << atThePause;
    QTest::newRow("decibels with a fraction, after an equals sign")
        << QStringList{u"--quiet-level=-40.5dB"_s} << atThePause;
    QTest::newRow("decibels in small letters") << QStringList{u"--quiet-level"_s, u"-40db"_s} << atThePause;
    QTest::newRow("zero decibels") << QStringList{u"--quiet-level"_s, u"0dB"_s} << forced;
    QTest::newRow("auto") << QStringList{u"--quiet-level"_s, u"auto"_s} << onePart;
    QTest::newRow("a pause of 300 ms") << QStringList{u"--min-pause"_s, u"300ms"_s} << atThePause;
    QTest::newRow("a pause longer than the silence finds none") << QStringList{u"--min-pause"_s, u"1.1s"_s} << forced;
    QTest::newRow("a pause of a nanosecond is one frame") << QStringList{u"--min-pause"_s, u"1ns"_s} << atThePause;
    QTest::newRow("a pause with a level")
        << QStringList{u"--min-pause"_s, u"800ms"_s, u"--quiet-level"_s, u"auto"_s} << onePart;
}

void TestQuietOptions::acceptsValues()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, listing);

    const ProgramResult outcome =
        run(QStringList{u"--input"_s, u"talk.wav"_s, u"--max"_s, u"4s"_s, u"--tolerance"_s, u"2s"_s} + arguments);
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(outcome.exitStatus, QProcess::NormalExit);
    QCOMPARE(outcome.exitCode, 0);
    QString shown = QString::fromUtf8(outcome.out);
    QCOMPARE(shown.replace(u"./"_s, QString()), listing);
}

void TestQuietOptions::helpNamesTheOptionsAfterTheTolerance()
{
    const ProgramResult outcome = run({u"--help"_s});
    QCOMPARE(outcome.exitStatus, QProcess::NormalExit);
    QCOMPARE(outcome.exitCode, 0);
    const QString out = QString::fromUtf8(outcome.out);
    const qsizetype tolerance = out.indexOf(u"--tolerance <duration>"_s);
    const qsizetype level = out.indexOf(u"--quiet-level <level>"_s);
    const qsizetype pause = out.indexOf(u"--min-pause <duration>"_s);
    QVERIFY2(tolerance >= 0 && level > tolerance && pause > level, qPrintable(out));
    QVERIFY(out.contains(u"auto"_s));
}

void TestQuietOptions::namesTheAutomaticLevelOnATerminal_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("levelLine"); // a pattern, empty for no line
    QTest::addColumn<QString>("measureLine"); // a pattern, empty for no line

    const QString talk = u"talk.wav"_s;
    QTest::newRow("auto names the level it chose")
        << talk << QStringList{u"--quiet-level"_s, u"auto"_s} << u"Quiet level: -46 dBFS"_s << QString();
    // The level in use follows the noise: -46 dB while it is quiet, above
    // -40 dB once the louder noise fills the last minute.
    QTest::newRow("auto names the range of the levels it used")
        << u"rising.wav"_s << QStringList{u"--quiet-level"_s, u"auto"_s} << u"Quiet level: -46 to -3[0-9] dBFS"_s
        << QString();
    QTest::newRow("an explicit level is not repeated")
        << talk << QStringList{u"--quiet-level"_s, u"-40dB"_s} << QString() << QString();
    QTest::newRow("nor the per-frame level given")
        << talk << QStringList{u"--quiet-level"_s, u".005"_s} << QString() << QString();
    // Without the option the measure chosen is named: the first second of
    // the tone holds no quiet stretch at all, so each frame is tested.
    QTest::newRow("nor the default")
        << talk << QStringList{} << QString()
        << u"Quiet measure: each sample frame below 0\\.005, for digital silence \\(0s silent, 0s quiet, in the "
           "first 1s\\)"_s;
    // In noise the pauses of the first 7 s are quiet windows, and none is a
    // pause of the per-frame test.
    QTest::newRow("the default in a room with a noise floor names auto and its levels")
        << u"hall.wav"_s << QStringList{} << u"Quiet level: -[0-9]+( to -[0-9]+)? dBFS"_s
        << u"Quiet measure: auto, for a room with a noise floor \\(0s silent, [0-9.]+s quiet, in the first 7s\\)"_s;
}

void TestQuietOptions::namesTheAutomaticLevelOnATerminal()
{
    QFETCH(QString, input);
    QFETCH(QStringList, arguments);
    QFETCH(QString, levelLine);
    QFETCH(QString, measureLine);

    // script gives the program a terminal on both streams and copies what
    // appears there to its own standard output.
    const QString script = QStandardPaths::findExecutable(u"script"_s);
    if (script.isEmpty())
        QSKIP("script (util-linux) is needed for a terminal");
    QStringList command{QString::fromUtf8(QUORRIN_BIN), u"--input"_s, input};
    if (input == u"talk.wav"_s)
        command += QStringList{u"--max"_s, u"2s"_s, u"--tolerance"_s, u"1s"_s};
    else
        command += QStringList{u"--max"_s, u"10s"_s, u"--tolerance"_s, u"3s"_s};
    command += arguments;
    QString line;
    for (const QString &word : command)
        line += QLatin1Char('\'') + word + u"' "_s;
    ProgramSetup setup;
    setup.environment = realToolsEnvironment();
    setup.workingDirectory = work;
    const ProgramResult result = runProgram(script, {u"-qec"_s, line, u"/dev/null"_s}, setup);
    QVERIFY(result.started);
    QVERIFY2(!result.timedOut, "quorrin hung");
    QCOMPARE(result.exitCode, 0);
    const QString shown = QString::fromUtf8(result.out);

    // The level stands on a line of its own after the cleared progress line,
    // before the listing.
    const QRegularExpression levelPattern(u"(^|[\\r\\n])(Quiet level: [^\\r\\n]*)\\r?\\n"_s);
    const QRegularExpressionMatch match = levelPattern.match(shown);
    const QString shownLevel = match.hasMatch() ? match.captured(2) : QString();
    if (levelLine.isEmpty())
        QCOMPARE(shownLevel, QString());
    else
        QVERIFY2(QRegularExpression(QLatin1Char('^') + levelLine + QLatin1Char('$')).match(shownLevel).hasMatch(),
                 qPrintable(shownLevel));
    QVERIFY2(shown.contains(u"part_002.wav"_s), qPrintable(shown));
    if (!levelLine.isEmpty())
        QVERIFY(match.capturedStart(2) < shown.indexOf(u"part_001.wav"_s));

    // The measure chosen without the option, on a line of its own before.
    const QRegularExpressionMatch measure =
        QRegularExpression(u"(^|[\\r\\n])(Quiet measure: [^\\r\\n]*)\\r?\\n"_s).match(shown);
    if (measureLine.isEmpty()) {
        QVERIFY2(!measure.hasMatch(), qPrintable(shown));
        return;
    }
    QVERIFY2(measure.hasMatch(), qPrintable(shown));
    QVERIFY2(
        QRegularExpression(QLatin1Char('^') + measureLine + QLatin1Char('$')).match(measure.captured(2)).hasMatch(),
        qPrintable(measure.captured(2)));
    QVERIFY(measure.capturedStart(2) < shown.indexOf(u"part_001.wav"_s));
    if (!levelLine.isEmpty())
        QVERIFY(measure.capturedStart(2) < match.capturedStart(2));
}

QTEST_APPLESS_MAIN(TestQuietOptions)
#include "tst_quietoptions.moc"

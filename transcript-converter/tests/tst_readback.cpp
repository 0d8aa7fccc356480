/*
 * Converts transcripts with the lindrow program in a temporary directory, then has ffmpeg read the
 * WebVTT it wrote and print it as SRT. Each row gives the transcript bytes, extra options, the
 * exact standard error lindrow must print and the SRT cues as blocks split on blank lines.
 */
#include "media.h"
#include "samples.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// A real WebVTT reader must accept every cue lindrow writes, with its times
// and its text as written in the transcript: ffmpeg reads the file and writes
// it out as SRT.
class TestReadBack : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsBackThroughFfmpeg_data();
    void readsBackThroughFfmpeg();
};

void TestReadBack::readsBackThroughFfmpeg_data()
{
    QTest::addColumn<QByteArray>("transcript");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("expectedWarnings");
    QTest::addColumn<QStringList>("expectedCues");

    // Cue texts with '&' and '<' must come back from the reader as written in the transcript.
    QTest::newRow("the sample transcript at 25 fps")
        << sampleTranscript << QStringList() << sampleWarnings
        << QStringList{u"1\n00:00:01,480 --> 00:00:04,000\nGood morning, everyone. Let us begin."_s,
                       u"2\n00:00:07,000 --> 00:00:09,520\nThank you, Q&A follows."_s,
                       u"3\n00:00:59,800 --> 00:01:01,200\nIs x < y?"_s};
    // Drop-frame timecodes name frames of a 30000/1001 picture; the reader
    // must see the real times, across minute and ten-minute boundaries.
    QTest::newRow("drop-frame timecodes at 29.97 fps")
        << QByteArray("00:00:00;15 - 00:00:59;29\r\nOpening words.\r\n"
                      "00:01:00;02 - 00:01:59;29\r\nSecond minute.\r\n"
                      "00:09:59;29 - 00:10:00;00\r\nThe tenth minute keeps its first frame.\r\n"
                      "01:00:00;00 - 01:00:01;00\r\nOne hour in.\r\n")
        << QStringList{u"--fps"_s, u"29.97"_s} << QByteArray()
        << QStringList{u"1\n00:00:00,501 --> 00:01:00,027\nOpening words."_s,
                       u"2\n00:01:00,060 --> 00:02:00,020\nSecond minute."_s,
                       u"3\n00:09:59,966 --> 00:09:59,999\nThe tenth minute keeps its first frame."_s,
                       u"4\n00:59:59,996 --> 01:00:00,997\nOne hour in."_s};
}

void TestReadBack::readsBackThroughFfmpeg()
{
    QFETCH(QByteArray, transcript);
    QFETCH(QStringList, options);
    QFETCH(QByteArray, expectedWarnings);
    QFETCH(QStringList, expectedCues);
    SKIP_WITHOUT_MEDIA_TOOLS();

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(u"talk.txt"_s), transcript));
    // The names are relative, so lindrow and ffmpeg both use the temporary directory as working
    // directory and meet on talk.txt and talk.vtt.
    const ProgramResult converted =
        runLindrow(QStringList{u"--input"_s, u"talk.txt"_s, u"--output"_s, u"talk.vtt"_s} + options, dir.path());
    QCOMPARE(converted.exitStatus, QProcess::NormalExit);
    QCOMPARE(converted.err, expectedWarnings);
    QCOMPARE(converted.exitCode, 0);

    ProgramSetup setup;
    setup.workingDirectory = dir.path();
    // -v error keeps ffmpeg's standard error empty unless something fails, which the compare below
    // relies on; -f srt - writes the SRT to standard output.
    const ProgramResult srt = runProgram(
        u"ffmpeg"_s, {u"-nostdin"_s, u"-v"_s, u"error"_s, u"-i"_s, u"talk.vtt"_s, u"-f"_s, u"srt"_s, u"-"_s}, setup);
    QVERIFY(!srt.timedOut);
    QCOMPARE(srt.exitStatus, QProcess::NormalExit);
    QCOMPARE(srt.err, QByteArray());
    QCOMPARE(srt.exitCode, 0);

    // CRs are dropped and the ends trimmed, so only the blank lines between cues split the text
    // and no empty block is left at the end.
    const QString text = QString::fromUtf8(srt.out).remove(u'\r');
    QCOMPARE(text.trimmed().split(u"\n\n"_s), expectedCues);
}

QTEST_GUILESS_MAIN(TestReadBack)
#include "tst_readback.moc"

#include "files.h"
#include "processes.h"
#include "programrun.h"
#include "standin.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

namespace {

// Everything in a folder, hidden files included, by name.
QStringList entriesOf(const QString &path)
{
    return QDir(path).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

} // namespace

class TestInterruption : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void leavesNoPartCutShort_data();
    void leavesNoPartCutShort();
};

void TestInterruption::leavesNoPartCutShort_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("byFileSizeLimit"); // else sent while the stand-in holds the run
    QTest::addColumn<bool>("hiddenFileStays");

    QTest::newRow("SIGTERM while a part is written") << int(SIGTERM) << false << false;
    QTest::newRow("SIGINT while a part is written") << int(SIGINT) << false << false;
    QTest::newRow("SIGHUP while a part is written") << int(SIGHUP) << false << false;
    // Nothing can be done on SIGKILL: the hidden file stays until the next
    // run into the folder.
    QTest::newRow("SIGKILL while a part is written") << int(SIGKILL) << false << true;
    QTest::newRow("SIGXFSZ when a part grows past the file size limit") << int(SIGXFSZ) << true << false;
}

void TestInterruption::leavesNoPartCutShort()
{
    QFETCH(int, signalNumber);
    QFETCH(bool, byFileSizeLimit);
    QFETCH(bool, hiddenFileStays);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // One second of silence at 8000 frames per second, mono: the decoding run
    // sends floats on standard output and 16-bit samples on its second
    // output.
    const QString input = folder.filePath(u"talk.wav"_s);
    QVERIFY(writeFile(input, QByteArray("stand-in recording")));
    const QString floats = folder.filePath(u"decoded.f32"_s);
    QVERIFY(writeFile(floats, QByteArray(4 * 8000, '\0')));
    const QString samples = folder.filePath(u"decoded.s16"_s);
    QVERIFY(writeFile(samples, QByteArray(2 * 8000, '\0')));
    const QString pidFile = folder.filePath(u"decoder.pid"_s);
    const QMap<QString, QString> common{
        {u"FFPROBE_STDOUT"_s, u"8000,1"_s}, {u"FFMPEG_PIPE_FILE"_s, floats}, {u"FFMPEG_SECOND_PIPE_FILE"_s, samples}};
    QMap<QString, QString> stalling = common;
    if (!byFileSizeLimit) {
        // Half of the samples, then the decoding run stays alive.
        stalling.insert(u"FFMPEG_SECOND_PIPE_BYTES"_s, u"8000"_s);
        stalling.insert(u"FFMPEG_LINGER"_s, u"30"_s);
        stalling.insert(u"FFMPEG_PID_FILE"_s, pidFile);
    }

    const QString interruptedDir = folder.filePath(u"interrupted"_s);
    const QString part = QDir(interruptedDir).filePath(u"part_001.wav"_s);
    const QString hidden = QDir(interruptedDir).filePath(u".quorrin-part_001.wav.tmp"_s);
    // The signals take their default effect in quorrin whatever this test
    // was started with; the part (44 + 16000 bytes) cannot be written whole
    // under the limit.
    ProgramSetup interrupted;
    interrupted.environment = standinEnvironment(stalling);
    interrupted.defaultSignals = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};
    if (byFileSizeLimit)
        interrupted.fileSizeLimit = 10000;
    QProcess program;
    QVERIFY(startProgram(&program, QString::fromUtf8(QUORRIN_BIN), {u"--input"_s, input, u"--out"_s, interruptedDir},
                         interrupted));

    if (byFileSizeLimit) {
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitStatus(), QProcess::CrashExit);
        QCOMPARE(program.exitCode(), signalNumber);
    } else {
        // Signalled once the decoding run has delivered its first samples
        // into the part.
        const Interruption seen = interruptAndWait(&program, signalNumber, [&] {
            const qint64 child = processIdInFile(pidFile);
            return QFileInfo(hidden).size() > 44 ? child : 0;
        });
        QVERIFY2(seen.child > 0, "the decoding run never delivered its first samples");
        const QString fault = interruptionFault(seen, signalNumber);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
    // No part cut short, and at most the hidden file the part was written to.
    QVERIFY2(!QFile::exists(part), "a part that is not whole was left behind");
    QStringList expected{u".quorrin.lock"_s};
    if (hiddenFileStays)
        expected.prepend(u".quorrin-part_001.wav.tmp"_s);
    QCOMPARE(entriesOf(interruptedDir), expected);

    // A rerun into the same folder removes what was left and gives what an
    // uninterrupted run gives.
    ProgramSetup setup;
    setup.environment = standinEnvironment(common);
    const QString cleanDir = folder.filePath(u"clean"_s);
    const ProgramResult clean =
        runProgram(QString::fromUtf8(QUORRIN_BIN), {u"--input"_s, input, u"--out"_s, cleanDir}, setup);
    const ProgramResult rerun =
        runProgram(QString::fromUtf8(QUORRIN_BIN), {u"--input"_s, input, u"--out"_s, interruptedDir}, setup);
    QCOMPARE(clean.exitStatus, QProcess::NormalExit);
    QCOMPARE(clean.exitCode, 0);
    QCOMPARE(rerun.exitStatus, QProcess::NormalExit);
    QCOMPARE(rerun.exitCode, 0);
    QCOMPARE(rerun.err, clean.err);
    QCOMPARE(QString::fromUtf8(rerun.out).replace(interruptedDir, u"DIR"_s),
             QString::fromUtf8(clean.out).replace(cleanDir, u"DIR"_s));
    QVERIFY(!clean.out.isEmpty());
    QCOMPARE(entriesOf(interruptedDir), entriesOf(cleanDir));
    QFile rerunPart(part);
    QFile cleanPart(QDir(cleanDir).filePath(u"part_001.wav"_s));
    QVERIFY(rerunPart.open(QIODevice::ReadOnly));
    QVERIFY(cleanPart.open(QIODevice::ReadOnly));
    QCOMPARE(rerunPart.readAll(), cleanPart.readAll());
}

QTEST_GUILESS_MAIN(TestInterruption)
#include "tst_interruption.moc"

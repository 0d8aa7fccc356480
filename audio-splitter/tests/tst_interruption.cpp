#include "processes.h"
#include "programrun.h"
#include "standin.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestInterruption : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void removesThePartUnderWayAndEndsBySignal_data();
    void removesThePartUnderWayAndEndsBySignal();
};

void TestInterruption::removesThePartUnderWayAndEndsBySignal_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM while a part is written") << int(SIGTERM);
    QTest::newRow("SIGINT while a part is written") << int(SIGINT);
    QTest::newRow("SIGHUP while a part is written") << int(SIGHUP);
}

void TestInterruption::removesThePartUnderWayAndEndsBySignal()
{
    QFETCH(int, signalNumber);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // One second of silence at 8000 frames per second, mono: the decoding run
    // sends floats, the writing run 16-bit samples.
    const QString input = folder.filePath(QStringLiteral("talk.wav"));
    QVERIFY(writeFile(input, QByteArray("stand-in recording")));
    const QString floats = folder.filePath(QStringLiteral("decoded.f32"));
    QVERIFY(writeFile(floats, QByteArray(4 * 8000, '\0')));
    const QString samples = folder.filePath(QStringLiteral("decoded.s16"));
    QVERIFY(writeFile(samples, QByteArray(2 * 8000, '\0')));
    const QString pidFile = folder.filePath(QStringLiteral("writer.pid"));
    const QMap<QString, QString> common{{QStringLiteral("FFPROBE_STDOUT"), QStringLiteral("8000,1")},
                                        {QStringLiteral("FFMPEG_PIPE_FILE"), floats},
                                        {QStringLiteral("FFMPEG_S16LE_PIPE_FILE"), samples}};
    QMap<QString, QString> stalling = common;
    // Half of the samples, then the writing run stays alive.
    stalling.insert(QStringLiteral("FFMPEG_S16LE_PIPE_BYTES"), QStringLiteral("8000"));
    stalling.insert(QStringLiteral("FFMPEG_S16LE_LINGER"), QStringLiteral("30"));
    stalling.insert(QStringLiteral("FFMPEG_S16LE_PID_FILE"), pidFile);

    const QString interruptedDir = folder.filePath(QStringLiteral("interrupted"));
    const QString part = QDir(interruptedDir).filePath(QStringLiteral("part_001.wav"));
    QProcess program;
    program.setProgram(QStringLiteral(QUORRIN_BIN));
    program.setArguments({QStringLiteral("--input"), input, QStringLiteral("--out"), interruptedDir});
    program.setProcessEnvironment(standinEnvironment(stalling));
    // The signals take their default effect in quorrin whatever this test
    // was started with.
    program.setChildProcessModifier([] {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        std::signal(SIGHUP, SIG_DFL);
    });
    program.start();
    QVERIFY(program.waitForStarted());

    qint64 child = 0;
    const bool writing = waitUntil(
        [&] {
            QFile file(pidFile);
            if (file.open(QIODevice::ReadOnly))
                child = file.readAll().trimmed().toLongLong();
            return child > 0 && QFileInfo(part).size() > 44;
        },
        20000);
    if (!writing)
        program.kill();
    QVERIFY2(writing, "the writing run never delivered its first samples");
    QVERIFY(processRunning(child));

    QCOMPARE(::kill(pid_t(program.processId()), signalNumber), 0);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    QCOMPARE(program.exitCode(), signalNumber);
    const bool childGone = waitUntil([&] { return !processRunning(child); }, 1000);
    if (!childGone)
        ::kill(pid_t(child), SIGKILL);
    QVERIFY2(childGone, "the writing run outlived quorrin by more than a second");
    QVERIFY2(!QFile::exists(part), "the part under way was left behind");
    QCOMPARE(program.readAllStandardOutput(), QByteArray());

    // A rerun into the same folder gives what an uninterrupted run gives.
    ProgramSetup setup;
    setup.environment = standinEnvironment(common);
    const QString cleanDir = folder.filePath(QStringLiteral("clean"));
    const ProgramResult clean = runProgram(
        QStringLiteral(QUORRIN_BIN), {QStringLiteral("--input"), input, QStringLiteral("--out"), cleanDir}, setup);
    const ProgramResult rerun = runProgram(
        QStringLiteral(QUORRIN_BIN), {QStringLiteral("--input"), input, QStringLiteral("--out"), interruptedDir}, setup);
    QCOMPARE(clean.exitCode, 0);
    QCOMPARE(rerun.exitCode, 0);
    QCOMPARE(rerun.err, clean.err);
    QCOMPARE(QString::fromUtf8(rerun.out).replace(interruptedDir, QStringLiteral("DIR")),
             QString::fromUtf8(clean.out).replace(cleanDir, QStringLiteral("DIR")));
    QVERIFY(!clean.out.isEmpty());
    QFile rerunPart(part);
    QFile cleanPart(QDir(cleanDir).filePath(QStringLiteral("part_001.wav")));
    QVERIFY(rerunPart.open(QIODevice::ReadOnly));
    QVERIFY(cleanPart.open(QIODevice::ReadOnly));
    QCOMPARE(rerunPart.readAll(), cleanPart.readAll());
}

QTEST_GUILESS_MAIN(TestInterruption)
#include "tst_interruption.moc"

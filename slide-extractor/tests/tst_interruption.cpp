#include "support.h"

#include "media.h"
#include "processes.h"

#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// tessary started in folder as from an interactive shell: the usual
// dispositions of the signals a user or a session sends.
void startTessary(QProcess *process, const QString &folder, const QProcessEnvironment &environment)
{
    process->setProgram(QStringLiteral(TESSARY_BIN));
    process->setArguments(
        {QStringLiteral("--input"), QStringLiteral("talk.mkv"), QStringLiteral("--out"), QStringLiteral("out")});
    process->setWorkingDirectory(folder);
    process->setProcessEnvironment(environment);
    process->setChildProcessModifier([] {
        for (const int signalNumber : {SIGINT, SIGHUP, SIGTERM})
            std::signal(signalNumber, SIG_DFL);
    });
    process->start();
}

// Ends program with signalNumber once its ffmpeg runs (told by ready());
// checks that the program ends as killed by that signal and that ffmpeg
// is gone within a second.
void interruptWhileFfmpegRuns(QProcess *program, int signalNumber, const std::function<bool(qint64)> &ready)
{
    QVERIFY(program->waitForStarted());
    qint64 child = 0;
    const bool running = waitUntil(
        [&] {
            child = childProcess(program->processId());
            return child > 0 && ready(child);
        },
        20000);
    if (!running)
        program->kill();
    QVERIFY2(running, "ffmpeg never got going");

    QCOMPARE(::kill(pid_t(program->processId()), signalNumber), 0);
    QVERIFY(program->waitForFinished(20000));
    QCOMPARE(program->exitStatus(), QProcess::CrashExit);
    QCOMPARE(program->exitCode(), signalNumber);
    const bool childGone = waitUntil([&] { return !processRunning(child); }, 1000);
    if (!childGone)
        ::kill(pid_t(child), SIGKILL);
    QVERIFY2(childGone, "ffmpeg outlived tessary by more than a second");
}

} // namespace

// tessary ended by a signal while its ffmpeg runs: ffmpeg ends with it, the
// exit status is that of the signal, and running again gives what a run
// that was never interrupted gives.
class TestInterruption : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ffmpegEndsWithTessary_data();
    void ffmpegEndsWithTessary();
    void aRerunGivesWhatAnUninterruptedRunGives();
};

void TestInterruption::ffmpegEndsWithTessary_data()
{
    QTest::addColumn<int>("signalNumber");

    QTest::newRow("SIGTERM, as from kill") << int(SIGTERM);
    QTest::newRow("SIGINT, as from Ctrl-C") << int(SIGINT);
    QTest::newRow("SIGHUP, as from a closed terminal") << int(SIGHUP);
}

void TestInterruption::ffmpegEndsWithTessary()
{
    QFETCH(int, signalNumber);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString pidFile = folder.filePath(QStringLiteral("ffmpeg.pid"));
    QProcess program;
    startTessary(
        &program, folder.path(),
        standinEnvironment({{QStringLiteral("PID_FILE"), pidFile}, {QStringLiteral("SLEEP"), QStringLiteral("30")}}));
    // The stand-in has written its process id once it waits.
    interruptWhileFfmpegRuns(&program, signalNumber, [&](qint64 child) {
        QFile file(pidFile);
        return file.open(QIODevice::ReadOnly) && file.readAll().trimmed().toLongLong() == child;
    });
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
}

void TestInterruption::aRerunGivesWhatAnUninterruptedRunGives()
{
    SKIP_WITHOUT_MEDIA_TOOLS();
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString video = temp.filePath(QStringLiteral("talk-source.mkv"));
    QVERIFY(makeColourVideo(video, {QStringLiteral("red"), QStringLiteral("lime"), QStringLiteral("blue")}, 4,
                            QStringLiteral("64x48")));
    const QByteArray bytes = readBytes(video);

    // The run to interrupt reads its video from a pipe that is never closed,
    // so its ffmpeg keeps waiting for more after the frames it could write.
    const QString interrupted = temp.filePath(QStringLiteral("interrupted"));
    QVERIFY(QDir().mkpath(interrupted));
    const QByteArray fifo = QFile::encodeName(interrupted + QStringLiteral("/talk.mkv"));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    // Read and write: opening does not wait for a reader, and nobody ever
    // sees the end of the pipe while it is open.
    const int pipe = ::open(fifo.constData(), O_RDWR | O_NONBLOCK);
    QVERIFY(pipe >= 0);
    // Less than the pipe holds, so the write never waits.
    QVERIFY(bytes.size() < 65536);
    QCOMPARE(::write(pipe, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    QProcess program;
    startTessary(&program, interrupted, realToolsEnvironment());
    // The first slide is written as soon as its frame has arrived, while
    // ffmpeg still waits for more of the video; no frame file is written.
    QStringList whileRunning;
    interruptWhileFfmpegRuns(&program, SIGTERM, [&](qint64) {
        whileRunning = directoryNames(interrupted + QStringLiteral("/out"));
        return whileRunning.contains(QStringLiteral("slide_0001.png"));
    });
    if (QTest::currentTestFailed())
        return;
    ::close(pipe);
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
    QCOMPARE(whileRunning, QStringList({QStringLiteral("slide_0001.png")}));
    // Only whole slides stay: nothing half written, no frame file.
    const QStringList left = directoryNames(interrupted + QStringLiteral("/out"));
    QVERIFY(!left.isEmpty());
    for (const QString &name : left) {
        QVERIFY2(QRegularExpression(QStringLiteral("^slide_[0-9]{4}\\.png$")).match(name).hasMatch(), qPrintable(name));
        QImageReader reader(interrupted + QStringLiteral("/out/") + name);
        QVERIFY2(!reader.read().isNull(), qPrintable(name + QStringLiteral(": ") + reader.errorString()));
    }

    // The same command again, now with the whole video in place.
    QVERIFY(QFile::remove(interrupted + QStringLiteral("/talk.mkv")));
    QVERIFY(QFile::copy(video, interrupted + QStringLiteral("/talk.mkv")));
    const ProgramResult rerun = runTessary(interrupted, {QStringLiteral("--input"), QStringLiteral("talk.mkv"),
                                                         QStringLiteral("--out"), QStringLiteral("out")});

    const QString fresh = temp.filePath(QStringLiteral("fresh"));
    QVERIFY(QDir().mkpath(fresh));
    QVERIFY(QFile::copy(video, fresh + QStringLiteral("/talk.mkv")));
    const ProgramResult uninterrupted = runTessary(
        fresh, {QStringLiteral("--input"), QStringLiteral("talk.mkv"), QStringLiteral("--out"), QStringLiteral("out")});

    QCOMPARE(uninterrupted.exitCode, 0);
    QCOMPARE(uninterrupted.out.count('\n'), 3);
    QCOMPARE(rerun.exitCode, uninterrupted.exitCode);
    QCOMPARE(rerun.out, uninterrupted.out);
    const QStringList names = directoryNames(fresh + QStringLiteral("/out"));
    QCOMPARE(directoryNames(interrupted + QStringLiteral("/out")), names);
    for (const QString &name : names)
        QCOMPARE(readBytes(interrupted + QStringLiteral("/out/") + name),
                 readBytes(fresh + QStringLiteral("/out/") + name));
}

QTEST_GUILESS_MAIN(TestInterruption)
#include "tst_interruption.moc"

#include "support.h"

#include "media.h"
#include "processes.h"
#include "programrun.h"

#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// tessary started in folder as from an interactive shell: the usual
// dispositions of the signals a user or a session sends.
bool startTessary(QProcess *process, const QString &folder, const QProcessEnvironment &environment)
{
    ProgramSetup setup;
    setup.workingDirectory = folder;
    setup.environment = environment;
    setup.defaultSignals = {SIGINT, SIGHUP, SIGTERM};
    return startProgram(process, QString::fromUtf8(TESSARY_BIN), {u"--input"_s, u"talk.mkv"_s, u"--out"_s, u"out"_s},
                        setup);
}

// Ends program with signalNumber once its ffmpeg runs (told by ready());
// checks that the program ends as killed by that signal and that ffmpeg
// is gone within a second.
void interruptWhileFfmpegRuns(QProcess *program, int signalNumber, const std::function<bool(qint64)> &ready)
{
    const Interruption seen = interruptAndWait(program, signalNumber, [&] {
        const qint64 child = childProcess(program->processId());
        return child > 0 && ready(child) ? child : qint64(0);
    });
    QVERIFY2(seen.child > 0, "ffmpeg never got going");
    QVERIFY(seen.childRanAtSignal);
    QVERIFY(seen.signalSent);
    QVERIFY(seen.finished);
    QCOMPARE(seen.exitStatus, QProcess::CrashExit);
    QCOMPARE(seen.exitCode, signalNumber);
    QVERIFY2(seen.childGone, "ffmpeg outlived tessary by more than a second");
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
    const QString pidFile = folder.filePath(u"ffmpeg.pid"_s);
    // The stand-in never reads the video; tessary only looks that it is there.
    QVERIFY(writeFile(folder.filePath(u"talk.mkv"_s), QByteArray()));
    QProcess program;
    QVERIFY(
        startTessary(&program, folder.path(), standinEnvironment({{u"PID_FILE"_s, pidFile}, {u"SLEEP"_s, u"30"_s}})));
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
    const QString video = temp.filePath(u"talk-source.mkv"_s);
    QVERIFY(makeColourVideo(video, {u"red"_s, u"lime"_s, u"blue"_s}, 4, u"64x48"_s));
    const QByteArray bytes = readFile(video);

    // The run to interrupt reads its video from a pipe that is never closed,
    // so its ffmpeg keeps waiting for more after the frames it could write.
    const QString interrupted = temp.filePath(u"interrupted"_s);
    QVERIFY(QDir().mkpath(interrupted));
    const QByteArray fifo = QFile::encodeName(interrupted + u"/talk.mkv"_s);
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    // Read and write: opening does not wait for a reader, and nobody ever
    // sees the end of the pipe while it is open.
    const int pipe = ::open(fifo.constData(), O_RDWR | O_NONBLOCK);
    QVERIFY(pipe >= 0);
    // Less than the pipe holds, so the write never waits.
    QVERIFY(bytes.size() < 65536);
    QCOMPARE(::write(pipe, bytes.constData(), size_t(bytes.size())), ssize_t(bytes.size()));
    QProcess program;
    QVERIFY(startTessary(&program, interrupted, realToolsEnvironment()));
    // The first slide is written as soon as its frame has arrived, while
    // ffmpeg still waits for more of the video; no frame file is written.
    QStringList whileRunning;
    interruptWhileFfmpegRuns(&program, SIGTERM, [&](qint64) {
        whileRunning = directoryNames(interrupted + u"/out"_s);
        return whileRunning.contains(u"slide_0001.png"_s);
    });
    if (QTest::currentTestFailed())
        return;
    ::close(pipe);
    QCOMPARE(program.readAllStandardOutput(), QByteArray());
    QCOMPARE(whileRunning, QStringList({u"slide_0001.png"_s}));
    // Only whole slides stay: nothing half written, no frame file.
    const QStringList left = directoryNames(interrupted + u"/out"_s);
    QVERIFY(!left.isEmpty());
    for (const QString &name : left) {
        QVERIFY2(QRegularExpression(u"^slide_[0-9]{4}\\.png$"_s).match(name).hasMatch(), qPrintable(name));
        QImageReader reader(interrupted + u"/out/"_s + name);
        QVERIFY2(!reader.read().isNull(), qPrintable(name + u": "_s + reader.errorString()));
    }

    // The same command again, now with the whole video in place.
    QVERIFY(QFile::remove(interrupted + u"/talk.mkv"_s));
    QVERIFY(QFile::copy(video, interrupted + u"/talk.mkv"_s));
    const ProgramResult rerun = runTessary(interrupted, {u"--input"_s, u"talk.mkv"_s, u"--out"_s, u"out"_s});

    const QString fresh = temp.filePath(u"fresh"_s);
    QVERIFY(QDir().mkpath(fresh));
    QVERIFY(QFile::copy(video, fresh + u"/talk.mkv"_s));
    const ProgramResult uninterrupted = runTessary(fresh, {u"--input"_s, u"talk.mkv"_s, u"--out"_s, u"out"_s});

    QCOMPARE(uninterrupted.exitCode, 0);
    QCOMPARE(uninterrupted.out.count('\n'), 3);
    QCOMPARE(rerun.exitCode, uninterrupted.exitCode);
    QCOMPARE(rerun.out, uninterrupted.out);
    const QStringList names = directoryNames(fresh + u"/out"_s);
    QCOMPARE(directoryNames(interrupted + u"/out"_s), names);
    for (const QString &name : names)
        QCOMPARE(readFile(interrupted + u"/out/"_s + name), readFile(fresh + u"/out/"_s + name));
}

QTEST_GUILESS_MAIN(TestInterruption)
#include "tst_interruption.moc"

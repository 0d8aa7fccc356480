#include "media.h"
#include "quorrinrun.h"
#include "standin.h"
#include "workfolder.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Stand-in settings, named after "STANDIN_" (standinEnvironment).
using Settings = QMap<QString, QString>;

// One second of 16-bit mono at 8000 frames per second: a WAV header (with
// whatever tags ffmpeg adds) and 16000 bytes of samples.
bool isWavOf16000Bytes(const QString &path)
{
    // Passes only when the byte after the 8-byte data chunk header plus 16000 sample bytes is
    // exactly the end of the file, and the chunk's own size field says 16000. With a plain 44-byte
    // header, "data" sits at offset 36, and the file must be 36 + 8 + 16000 = 16044 bytes.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    const qsizetype data = bytes.indexOf("data");
    if (!bytes.startsWith("RIFF") || data < 0 || data + 8 + 16000 != bytes.size())
        return false;
    return qFromLittleEndian<quint32>(bytes.constData() + data + 4) == 16000;
}

} // namespace

// Registers the map alias with Qt's meta-type system, so it can be held in a QVariant.
Q_DECLARE_METATYPE(Settings)

class TestProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void refusesThroughTheProgram_data();
    void refusesThroughTheProgram();
    void showsUsageWithoutInput_data();
    void showsUsageWithoutInput();
    void helpNamesTheOptions();
    void createsTheDefaultFolderBesideTheInput();
    void keepsWrittenPartsWhenALaterOneFails();
    void refusesToWriteOverTheInput_data();
    void refusesToWriteOverTheInput();
    void listsThePartsWithRelativePaths();
    void handlesPathsStartingWithADash();
    void aListingThatCannotBeWrittenFails_data();
    void aListingThatCannotBeWrittenFails();
    void argumentsThatAreNotUtf8AreRefused();
    void refusesAFolderItCannotHave_data();
    void refusesAFolderItCannotHave();

private:
    // Owns every file the tests make, and removes them when the test object is destroyed.
    QTemporaryDir temp;
    // Work folder of the current test. init reassigns it, and run uses it as the program's working
    // directory, so relative arguments resolve inside it.
    QString work;
    // Tone shared by all tests. Each test reads it or copies it, and never writes it.
    QString toneWav;
    ProgramResult run(const QStringList &arguments, const Settings &settings = {}, bool standins = false) const;
};

ProgramResult TestProgram::run(const QStringList &arguments, const Settings &settings, bool standins) const
{
    return runQuorrin(arguments, standins ? standinEnvironment(settings) : realToolsEnvironment(), work);
}

void TestProgram::initTestCase()
{
    SKIP_WITHOUT_MEDIA_TOOLS();
    QVERIFY(temp.isValid());
    toneWav = temp.filePath(u"tone.wav"_s);
    QString log;
    // The listings below cut this tone into 0s to 3s at 8000 frames per second, one channel. So 3
    // s holds 24000 frames, or 48000 sample bytes.
    QVERIFY2(makeTone(toneWav, 3, 8000, 1, &log), qPrintable(log));
}

void TestProgram::init()
{
    // Every test runs in a fresh working folder.
    static int count = 0;
    // The counter is static, so each test and each data row gets its own folder (work1, work2,
    // ...). Nothing left by an earlier run can be seen.
    work = temp.filePath(u"work%1"_s.arg(++count));
    const QString why = fillWorkFolder(work, toneWav);
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

void TestProgram::refusesThroughTheProgram_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");

    // The new/deep/parts folder must not appear, so the duration has to be checked before any
    // folder is made.
    QTest::newRow("a duration without unit, into a new folder")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--out"_s, u"new/deep/parts"_s, u"--max"_s, u"300"_s}
        << u"Invalid duration supplied for --max or --tolerance"_s;
    QTest::newRow("a tolerance above the maximum")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--max"_s, u"1s"_s, u"--tolerance"_s, u"2s"_s}
        << u"Invalid duration window; ensure tolerance is less than max"_s;
    // The 44-byte WAV header alone is above 40 bytes. The check needs the probed format, so it
    // happens after ffprobe runs but before anything is written.
    QTest::newRow("a size cap below one sample frame, found with the real ffprobe")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--out"_s, u"new/deep/parts"_s, u"--max-size"_s, u"40"_s}
        << u"--max-size 40 is too small for a single sample frame of a wav part"_s;
}

void TestProgram::refusesThroughTheProgram()
{
    // What the program itself shows of a refusal: its message on a line of
    // its own on standard error, nothing on standard output, exit code 1,
    // and nothing on disk, not even the default folder or a lock.
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    // Hidden entries are included, so a stray lock file or temporary part would change the
    // listing.
    const QStringList before = QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    const ProgramResult outcome = run(arguments);
    QCOMPARE(QString::fromUtf8(outcome.err), message + u'\n');
    QCOMPARE(outcome.out, QByteArray());
    QCOMPARE(outcome.exitStatus, QProcess::NormalExit);
    QCOMPARE(outcome.exitCode, 1);
    QCOMPARE(QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
}

void TestProgram::showsUsageWithoutInput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no input option") << QStringList{u"--max"_s, u"1m"_s};
    // An empty value is treated like a missing --input.
    QTest::newRow("an empty input value") << QStringList{u"--input"_s, u""_s};
    QTest::newRow("an argument that belongs to no option") << QStringList{u"--input"_s, u"talk.wav"_s, u"talk2.wav"_s};
    QTest::newRow("the input given without its option") << QStringList{u"talk.wav"_s};
}

void TestProgram::showsUsageWithoutInput()
{
    QFETCH(QStringList, arguments);
    const ProgramResult outcome = run(arguments);
    const QString out = QString::fromUtf8(outcome.out);
    // The usage line goes to standard error and the full help text to standard output, yet the
    // exit code is still 1.
    QCOMPARE(QString::fromUtf8(outcome.err),
             u"Usage: quorrin --input AUDIO.(wav|mp3) [--out DIR] [--max 5m] [--tolerance 1m]\n"_s);
    QVERIFY2(out.contains(u"Split audio files into silence-aware segments"_s), qPrintable(out));
    QVERIFY(out.contains(u"--input <file>"_s));
    QCOMPARE(outcome.exitStatus, QProcess::NormalExit);
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY(QDir(work).entryList({u"*_parts"_s}, QDir::Dirs).isEmpty());
}

void TestProgram::helpNamesTheOptions()
{
    const ProgramResult outcome = run({u"--help"_s});
    QCOMPARE(outcome.exitStatus, QProcess::NormalExit);
    QCOMPARE(outcome.exitCode, 0);
    const QString out = QString::fromUtf8(outcome.out);
    const QStringList expected{u"Split audio files into silence-aware segments"_s,
                               u"-h, --help"_s,
                               u"--input <file>"_s,
                               u"Audio file to split"_s,
                               u"--out <dir>"_s,
                               u"Directory for output segments"_s,
                               u"--max <duration>"_s,
                               u"Segment length aimed at"_s,
                               u"--tolerance <duration>"_s,
                               u"Tolerance window"_s,
                               u"--quiet-level <level>"_s,
                               u"--min-pause <duration>"_s,
                               u"--format <format>"_s,
                               u"Format of the parts: wav, flac, mp3 or opus"_s,
                               u"--bitrate <bitrate>"_s,
                               u"Bitrate of mp3 and opus parts"_s,
                               u"--max-size <size>"_s,
                               u"Largest file size of a part"_s};
    // Each search starts just past the previous match, so the pieces must appear in this order and
    // not merely somewhere.
    qsizetype from = 0;
    for (const QString &piece : expected) {
        const qsizetype at = out.indexOf(piece, from);
        QVERIFY2(at >= 0, qPrintable(piece + u" in order in "_s + out));
        from = at + piece.size();
    }
    // The default of --quiet-level is what a run without it does, a measure
    // chosen for the recording; a level given is measured on windows, except
    // the per-frame level.
    const QString flat = out.simplified();
    QVERIFY2(flat.contains(u"--quiet-level <level> Level below which audio is quiet, measured on 10 ms windows"_s),
             qPrintable(flat));
    QVERIFY2(flat.contains(u"0.005 tests each sample frame (default: 0.005 where the pauses are digital silence, "
                           "auto where the room has a noise floor)"_s),
             qPrintable(flat));
    // The help text states its own default sentence. The bracketed default form must not also
    // appear.
    QVERIFY(!flat.contains(u"[default: 0.005]"_s));
    // Both lossy defaults are per channel, and --max is no bound on its own.
    QVERIFY2(flat.contains(u"(default: 64k per channel for mp3, 32k per channel for opus)"_s), qPrintable(flat));
    QVERIFY2(flat.contains(u"a part is cut at max + tolerance at the latest"_s), qPrintable(flat));
}

void TestProgram::createsTheDefaultFolderBesideTheInput()
{
    QVERIFY(QDir(work).mkpath(u"rec/day1"_s));
    QVERIFY(QFile::copy(toneWav, work + u"/rec/day1/Lecture.final.WAV"_s));
    const ProgramResult outcome =
        run({u"--input"_s, u"rec/day1/Lecture.final.WAV"_s, u"--max"_s, u"1s"_s, u"--tolerance"_s, u"0s"_s});
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(QString::fromUtf8(outcome.out), u"rec/day1/Lecture.final_parts/part_001.wav\t0s - 1s\n"
                                             "rec/day1/Lecture.final_parts/part_002.wav\t1s - 2s\n"
                                             "rec/day1/Lecture.final_parts/part_003.wav\t2s - 3s\n"_s);
    QCOMPARE(outcome.exitStatus, QProcess::NormalExit);
    QCOMPARE(outcome.exitCode, 0);
    const QStringList parts = QDir(work + u"/rec/day1/Lecture.final_parts"_s).entryList(QDir::Files);
    QCOMPARE(parts, (QStringList{u"part_001.wav"_s, u"part_002.wav"_s, u"part_003.wav"_s}));
    for (const QString &part : parts)
        QVERIFY(isWavOf16000Bytes(work + u"/rec/day1/Lecture.final_parts/"_s + part));
}

void TestProgram::keepsWrittenPartsWhenALaterOneFails()
{
    // The one decoding run sends the tone file as floats (12019 frames:
    // parts of 4000 frames) but only 10000 16-bit frames, inside the third
    // part, and then fails.
    const QString log = work + u"/ffmpeg.log"_s;
    // 500 ms at 8000 frames per second is 4000 frames per part. The second pipe gives 20000 zero
    // bytes, or 10000 frames: 8000 fill parts 1 and 2, and 2000 reach into part 3 before the
    // failing exit.
    const ProgramResult outcome = run({u"--input"_s, u"talk.wav"_s, u"--max"_s, u"500ms"_s, u"--tolerance"_s, u"0s"_s},
                                      Settings{{u"FFPROBE_STDOUT"_s, u"8000,1"_s},
                                               {u"FFMPEG_LOG"_s, log},
                                               {u"FFMPEG_PIPE_FILE"_s, toneWav},
                                               {u"FFMPEG_SECOND_PIPE_FILE"_s, u"/dev/zero"_s},
                                               {u"FFMPEG_SECOND_PIPE_BYTES"_s, u"20000"_s},
                                               {u"FFMPEG_EXIT"_s, u"1"_s},
                                               {u"FFMPEG_STDERR"_s, u"No space left on device"_s}},
                                      true);
    QCOMPARE(QString::fromUtf8(outcome.err), u"Split failed: ffmpeg exited with code 1: No space left on device\n"_s);
    QCOMPARE(outcome.out, QByteArray());
    QCOMPARE(outcome.exitStatus, QProcess::NormalExit);
    QCOMPARE(outcome.exitCode, 1);
    // One decoding run for everything. Parts 1 and 2 are whole and stay;
    // part 3 was under way and is gone, hidden file and all; part 4 was
    // never begun.
    QFile calls(log);
    QVERIFY(calls.open(QIODevice::ReadOnly));
    QCOMPARE(calls.readAll().count("----\n"), 1);
    const QString dir = work + u"/talk_parts/"_s;
    const QStringList parts = QDir(dir).entryList(QDir::Files);
    QCOMPARE(parts, (QStringList{u"part_001.wav"_s, u"part_002.wav"_s}));
    for (const QString &part : parts)
        QCOMPARE(QFileInfo(dir + part).size(), qint64(44 + 8000));
    // The lock file is left behind, but the temporary file of the third part is not.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden),
             (QStringList{u".quorrin.lock"_s, u"part_001.wav"_s, u"part_002.wav"_s}));
}

void TestProgram::refusesToWriteOverTheInput_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("partPath");

    // The input sits where a part would be written. The message gives the part path built from
    // --out as typed, such as rec/../rec/part_001.wav, while the clash itself is found on the
    // resolved location.
    QTest::newRow("a later part named like the input in its folder")
        << u"talk_parts/part_002.wav"_s << QStringList{u"--out"_s, u"talk_parts"_s} << u"talk_parts/part_002.wav"_s;
    QTest::newRow("the first part, the folder written another way")
        << u"rec/part_001.wav"_s << QStringList{u"--out"_s, u"rec/../rec/"_s} << u"rec/../rec/part_001.wav"_s;
    QTest::newRow("a later part, the folder given with a trailing dot")
        << u"talk_parts/part_002.wav"_s << QStringList{u"--out"_s, u"talk_parts/."_s} << u"talk_parts/./part_002.wav"_s;
}

void TestProgram::refusesToWriteOverTheInput()
{
    QFETCH(QString, input);
    QFETCH(QStringList, options);
    QFETCH(QString, partPath);

    // Creates the input's folder (talk_parts or rec), then puts the tone there under the input's
    // name.
    QVERIFY(QDir(work).mkpath(QFileInfo(input).path()));
    QVERIFY(QFile::copy(toneWav, work + QLatin1Char('/') + input));
    const ProgramResult outcome =
        run(QStringList{u"--input"_s, input, u"--max"_s, u"1s"_s, u"--tolerance"_s, u"0s"_s} + options);
    QCOMPARE(QString::fromUtf8(outcome.err), u"Failed to write segment: %1 is the input file; choose another output "
                                             "directory\n"_s.arg(partPath));
    QCOMPARE(outcome.out, QByteArray());
    QCOMPARE(outcome.exitStatus, QProcess::NormalExit);
    QCOMPARE(outcome.exitCode, 1);
    // The recording is untouched, no part was written, and the folder was
    // not even locked.
    QFile original(toneWav);
    QFile kept(work + QLatin1Char('/') + input);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QVERIFY(kept.readAll() == original.readAll());
    // The input must be the only entry, hidden ones included, so neither a part nor a lock file
    // was made.
    QCOMPARE(QDir(QFileInfo(kept).path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(input).fileName()});
}

void TestProgram::listsThePartsWithRelativePaths()
{
    const ProgramResult outcome =
        run({u"--input"_s, u"talk.wav"_s, u"--out"_s, u"out"_s, u"--max"_s, u"1.25s"_s, u"--tolerance"_s, u"0s"_s});
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(QString::fromUtf8(outcome.out), u"out/part_001.wav\t0s - 1.25s\n"
                                             "out/part_002.wav\t1.25s - 2.5s\n"
                                             "out/part_003.wav\t2.5s - 3s\n"_s);
    QCOMPARE(outcome.exitStatus, QProcess::NormalExit);
    QCOMPARE(outcome.exitCode, 0);
}

void TestProgram::handlesPathsStartingWithADash()
{
    QVERIFY(QFile::copy(toneWav, work + u"/-talk.wav"_s));
    // The --option=value form keeps a value that starts with a dash from being read as an option.
    const ProgramResult outcome = run({u"--input=-talk.wav"_s, u"--out=-parts"_s, u"--max=2s"_s, u"--tolerance=0s"_s});
    QCOMPARE(outcome.err, QByteArray());
    QCOMPARE(QString::fromUtf8(outcome.out), u"-parts/part_001.wav\t0s - 2s\n"
                                             "-parts/part_002.wav\t2s - 3s\n"_s);
    QCOMPARE(outcome.exitStatus, QProcess::NormalExit);
    QCOMPARE(outcome.exitCode, 0);
    // The second part spans 2s to 3s, one second, so it also holds 16000 sample bytes.
    QVERIFY(isWavOf16000Bytes(work + u"/-parts/part_002.wav"_s));
}

void TestProgram::aListingThatCannotBeWrittenFails_data()
{
    QTest::addColumn<QString>("standardOutput");
    QTest::addColumn<QString>("message");

    // Writes to /dev/full fail with ENOSPC. A closed standard output fails with EBADF.
    QTest::newRow("standard output on a full device")
        << u"/dev/full"_s << u"Failed to write the listing: No space left on device\n"_s;
    QTest::newRow("no standard output at all") << QString() << u"Failed to write the listing: Bad file descriptor\n"_s;
}

void TestProgram::aListingThatCannotBeWrittenFails()
{
    QFETCH(QString, standardOutput);
    QFETCH(QString, message);

    ProgramSetup setup;
    setup.environment = realToolsEnvironment();
    setup.workingDirectory = work;
    setup.standardOutputFile = standardOutput;
    // An empty path in a row means standard output is closed instead of redirected.
    setup.closeStandardOutput = standardOutput.isEmpty();
    // Uses runProgram with its own setup so standard output can be redirected or closed.
    const ProgramResult result = runProgram(
        QString::fromUtf8(QUORRIN_BIN),
        {u"--input"_s, u"talk.wav"_s, u"--out"_s, u"out"_s, u"--max"_s, u"1s"_s, u"--tolerance"_s, u"0s"_s}, setup);
    QVERIFY(!result.timedOut);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(QString::fromUtf8(result.err), message);
    QCOMPARE(result.exitCode, 1);
    // The parts are whole; only the listing of them was lost.
    for (const QString &part : {u"part_001.wav"_s, u"part_002.wav"_s, u"part_003.wav"_s})
        QVERIFY2(isWavOf16000Bytes(work + u"/out/"_s + part), qPrintable(part));
}

void TestProgram::argumentsThatAreNotUtf8AreRefused()
{
    // The file is there under its Latin-1 name: the refusal is about the
    // name, not a missing file.
    const QByteArray latin1Name = QFile::encodeName(work) + "/caf\xe9.wav";
    QVERIFY(QFile::copy(toneWav, work + u"/cafe.wav"_s));
    QCOMPARE(::rename(QFile::encodeName(work + u"/cafe.wav"_s).constData(), latin1Name.constData()), 0);

    ProgramSetup setup;
    setup.environment = realToolsEnvironment();
    setup.workingDirectory = work;
    const ProgramResult result =
        runProgramWithByteArguments(QString::fromUtf8(QUORRIN_BIN), {"--input", "caf\xe9.wav", "--max", "2s"}, setup);
    // Qt neither lists nor removes a name it cannot decode, so the test does.
    QCOMPARE(::unlink(latin1Name.constData()), 0);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    // The program shows the undecodable byte as U+FFFD.
    QCOMPARE(QString::fromUtf8(result.err), u"Argument is not valid UTF-8: caf\ufffd.wav\n"_s);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, QByteArray());
    QVERIFY(QDir(work).entryList({u"*_parts"_s}, QDir::Dirs).isEmpty());
}

void TestProgram::refusesAFolderItCannotHave_data()
{
    QTest::addColumn<QString>("holder");
    QTest::addColumn<QString>("message");

    // The first two rows expect the same refusal. The symbolic-link row expects the system's own
    // text for ELOOP, in the local encoding.
    const QString inUse = u"Output directory is in use by another quorrin run: out\n"_s;
    QTest::newRow("a folder whose lock another program holds") << u"lock"_s << inUse;
    QTest::newRow("a folder another quorrin run writes into") << u"quorrin"_s << inUse;
    QTest::newRow("a lock file that is a symbolic link")
        << u"link"_s
        << u"Failed to lock output directory: out: %1\n"_s.arg(QString::fromLocal8Bit(std::strerror(ELOOP)));
}

void TestProgram::refusesAFolderItCannotHave()
{
    QFETCH(QString, holder);
    QFETCH(QString, message);

    const QString out = work + u"/out"_s;
    QVERIFY(QDir().mkpath(out));
    const QByteArray lockPath = QFile::encodeName(out + u"/.quorrin.lock"_s);
    int lock = -1;
    QProcess first;
    if (holder == u"lock"_s) {
        // The test holds an exclusive, non-blocking flock on the lock file. O_CLOEXEC keeps the
        // descriptor out of the program started later.
        lock = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        QVERIFY(lock >= 0);
        QCOMPARE(::flock(lock, LOCK_EX | LOCK_NB), 0);
    } else if (holder == u"link"_s) {
        // The link points at the input, so following it would lock or touch the recording.
        QCOMPARE(::symlink("../talk.wav", lockPath.constData()), 0);
    } else {
        // The first run writes half of its only part, then its decoding run
        // waits.
        ProgramSetup setup;
        setup.workingDirectory = work;
        setup.environment = standinEnvironment({{u"FFPROBE_STDOUT"_s, u"8000,1"_s},
                                                {u"FFMPEG_PIPE_FILE"_s, toneWav},
                                                {u"FFMPEG_SECOND_PIPE_FILE"_s, u"/dev/zero"_s},
                                                {u"FFMPEG_SECOND_PIPE_BYTES"_s, u"12000"_s},
                                                {u"FFMPEG_LINGER"_s, u"30"_s}});
        QVERIFY(startProgram(&first, QString::fromUtf8(QUORRIN_BIN),
                             {u"--input"_s, u"talk.wav"_s, u"--out"_s, u"out"_s}, setup));
        // Polls for up to 20 s until the temporary part holds a 44-byte header plus 12000 bytes,
        // showing that the first run owns the folder.
        const bool writing = QTest::qWaitFor(
            [&] { return QFileInfo(out + u"/.quorrin-part_001.wav.tmp"_s).size() == 44 + 12000; }, 20000);
        // The process is killed before QVERIFY2 can return early, so a failed start leaves no
        // running process.
        if (!writing)
            first.kill();
        QVERIFY2(writing, "the first run never began its part");
    }
    // Hidden and system entries are listed too, so the lock file, the link and the temporary part
    // all count.
    const QStringList before =
        QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);

    // Refused once the input is probed, before ffmpeg runs.
    const QString log = work + u"/calls.log"_s;
    const ProgramResult second = run({u"--input"_s, u"talk.wav"_s, u"--out"_s, u"out"_s},
                                     Settings{{u"FFPROBE_STDOUT"_s, u"8000,1"_s}, {u"FFMPEG_LOG"_s, log}}, true);
    const QStringList after =
        QDir(out).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    // The first run and the held lock are released before any comparison, since a failing QCOMPARE
    // returns at once and would leave them behind.
    if (first.state() != QProcess::NotRunning) {
        first.terminate();
        first.waitForFinished(20000);
    }
    if (lock >= 0)
        ::close(lock);
    QCOMPARE(QString::fromUtf8(second.err), message);
    QCOMPARE(second.out, QByteArray());
    QCOMPARE(second.exitStatus, QProcess::NormalExit);
    QCOMPARE(second.exitCode, 1);
    QVERIFY(!QFile::exists(log));
    // The second run added, removed and changed nothing in the folder.
    QCOMPARE(after, before);
}

// Runs with a QCoreApplication and no GUI, giving QProcess and QTest::qWaitFor the event loop they
// need.
QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"

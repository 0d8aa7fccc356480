#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

namespace {

struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

using Settings = QList<QPair<QString, QString>>;

// One second of 16-bit mono at 8000 frames per second: a WAV header (with
// whatever tags ffmpeg adds) and 16000 bytes of samples.
bool isWavOf16000Bytes(const QString &path)
{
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

Q_DECLARE_METATYPE(Settings)

class TestProgram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void refusesInOrder_data();
    void refusesInOrder();
    void showsUsageWithoutInput_data();
    void showsUsageWithoutInput();
    void helpNamesTheOptions();
    void createsTheDefaultFolderBesideTheInput();
    void createsTheFolderBeforeRefusingDurations();
    void keepsWrittenPartsWhenALaterOneFails();
    void refusesToWriteOverTheInput_data();
    void refusesToWriteOverTheInput();
    void listsThePartsWithRelativePaths();
    void handlesPathsStartingWithADash();

private:
    QTemporaryDir temp;
    QString work;
    QString toneWav;
    Outcome run(const QStringList &arguments, const Settings &settings = {}, bool standins = false) const;
    static bool makeTone(const QString &path, double seconds);
};

Outcome TestProgram::run(const QStringList &arguments, const Settings &settings, bool standins) const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (standins)
        env.insert(QStringLiteral("PATH"), QStringLiteral(STANDIN_DIR ":") + env.value(QStringLiteral("PATH")));
    for (const auto &setting : settings)
        env.insert(setting.first, setting.second);
    QProcess process;
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(work);
    process.start(QStringLiteral(QUORRIN_BIN), arguments);
    Outcome outcome;
    if (!process.waitForFinished(60000))
        return outcome;
    outcome.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

bool TestProgram::makeTone(const QString &path, double seconds)
{
    QProcess make;
    make.start(QStringLiteral("ffmpeg"),
               {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"),
                QStringLiteral("lavfi"), QStringLiteral("-i"),
                QStringLiteral("sine=frequency=440:sample_rate=8000:duration=%1").arg(seconds), path});
    return make.waitForFinished(-1) && make.exitStatus() == QProcess::NormalExit && make.exitCode() == 0;
}

void TestProgram::initTestCase()
{
    QVERIFY(temp.isValid());
    toneWav = temp.filePath(QStringLiteral("tone.wav"));
    QVERIFY(makeTone(toneWav, 3));
}

void TestProgram::init()
{
    // Every test runs in a fresh working folder.
    static int count = 0;
    work = temp.filePath(QStringLiteral("work%1").arg(++count));
    QVERIFY(QDir().mkpath(work));
    QVERIFY(QDir(work).mkpath(QStringLiteral("folder.wav")));
    QVERIFY(QFile::copy(toneWav, work + QStringLiteral("/talk.wav")));
    QFile text(work + QStringLiteral("/notes.txt"));
    QVERIFY(text.open(QIODevice::WriteOnly));
    text.close();
    QVERIFY(QFile::copy(toneWav, work + QStringLiteral("/noext")));
    QVERIFY(QFile::copy(toneWav, work + QStringLiteral("/talk.Flac")));
    QVERIFY(QFile::copy(toneWav, work + QStringLiteral("/occupied")));
}

void TestProgram::refusesInOrder_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<QString>("message");

    const Settings none;
    const Settings goodProbe{{QStringLiteral("FFPROBE_STDOUT"), QStringLiteral("8000,1")}};

    QTest::newRow("a missing input")
        << QStringList{"--input", "absent.wav"} << none << "Input file does not exist: absent.wav\n";
    QTest::newRow("a folder named like a recording")
        << QStringList{"--input", "folder.wav"} << none << "Input file does not exist: folder.wav\n";
    QTest::newRow("a missing input is named before its format")
        << QStringList{"--input", "absent.txt"} << none << "Input file does not exist: absent.txt\n";
    QTest::newRow("an unsupported format")
        << QStringList{"--input", "notes.txt"} << none << "Unsupported audio format: txt\n";
    QTest::newRow("the format in the case of the file name")
        << QStringList{"--input", "talk.Flac"} << none << "Unsupported audio format: Flac\n";
    QTest::newRow("a file name without a dot") << QStringList{"--input", "noext"} << none
                                               << "Unsupported audio format: \n";
    QTest::newRow("an output folder that is a file")
        << QStringList{"--input", "talk.wav", "--out", "occupied"} << none
        << "Failed to create output directory: occupied\n";
    QTest::newRow("a maximum without unit")
        << QStringList{"--input", "talk.wav", "--max", "300"} << none
        << "Invalid duration supplied for --max or --tolerance\n";
    QTest::newRow("a maximum of zero")
        << QStringList{"--input", "talk.wav", "--max", "0s"} << none
        << "Invalid duration supplied for --max or --tolerance\n";
    QTest::newRow("a negative maximum")
        << QStringList{"--input", "talk.wav", "--max=-5m"} << none
        << "Invalid duration supplied for --max or --tolerance\n";
    QTest::newRow("a negative tolerance")
        << QStringList{"--input", "talk.wav", "--tolerance=-1s"} << none
        << "Invalid duration supplied for --max or --tolerance\n";
    QTest::newRow("an invalid tolerance")
        << QStringList{"--input", "talk.wav", "--tolerance", "1 m"} << none
        << "Invalid duration supplied for --max or --tolerance\n";
    QTest::newRow("a durations error comes before the probe")
        << QStringList{"--input", "talk.wav", "--max", "5"}
        << Settings{{"FFPROBE_EXIT", "1"}} << "Invalid duration supplied for --max or --tolerance\n";
    QTest::newRow("a failed probe")
        << QStringList{"--input", "talk.wav"}
        << Settings{{"FFPROBE_EXIT", "1"}, {"FFPROBE_STDERR", "talk.wav: Invalid data found\n"}}
        << "Failed to read audio properties: ffprobe exited with code 1: talk.wav: Invalid data found\n";
    QTest::newRow("a probe without audio stream")
        << QStringList{"--input", "talk.wav"} << none
        << "Failed to read audio properties: ffprobe did not return audio stream metadata\n";
    QTest::newRow("a sample rate below one")
        << QStringList{"--input", "talk.wav"} << Settings{{"FFPROBE_STDOUT", "0.3,1"}}
        << "Invalid audio properties reported for talk.wav\n";
    QTest::newRow("a tolerance equal to the maximum")
        << QStringList{"--input", "talk.wav", "--max", "5m", "--tolerance", "5m"} << goodProbe
        << "Invalid duration window; ensure tolerance is less than max\n";
    QTest::newRow("a tolerance above the maximum")
        << QStringList{"--input", "talk.wav", "--max", "5m", "--tolerance", "6m"} << goodProbe
        << "Invalid duration window; ensure tolerance is less than max\n";
    QTest::newRow("a window below half a frame")
        << QStringList{"--input", "talk.wav", "--max", "1s", "--tolerance", "999.99ms"} << goodProbe
        << "Invalid duration window; ensure tolerance is less than max\n";
    QTest::newRow("a decode without samples")
        << QStringList{"--input", "talk.wav"} << goodProbe
        << "Split failed: Audio decoding produced no samples\n";
    QTest::newRow("a decode that breaks off")
        << QStringList{"--input", "talk.wav"}
        << Settings{{"FFPROBE_STDOUT", "8000,1"}, {"FFMPEG_PCM", "talk.wav"}, {"FFMPEG_EXIT", "69"},
                    {"FFMPEG_STDERR", "Error while decoding stream #0:0\n"}}
        << "Split failed: ffmpeg exited with code 69: Error while decoding stream #0:0\n";
    QTest::newRow("a failing writer")
        << QStringList{"--input", "talk.wav"}
        << Settings{{"FFPROBE_STDOUT", "8000,1"}, {"FFMPEG_PCM", "talk.wav"}, {"FFMPEG_WRITE_EXIT", "1"},
                    {"FFMPEG_WRITE_STDERR", "No space left"}}
        << "Failed to write segment: ffmpeg exited with code 1: No space left\n";
}

void TestProgram::refusesInOrder()
{
    QFETCH(QStringList, arguments);
    QFETCH(Settings, settings);
    QFETCH(QString, message);

    const Outcome outcome = run(arguments, settings, true);
    QCOMPARE(outcome.err, message);
    QCOMPARE(outcome.out, QString());
    QCOMPARE(outcome.exitCode, 1);
    // A run refused before the folder step leaves no folder behind.
    const bool beforeFolder = message.startsWith(QLatin1String("Input file")) || message.startsWith(QLatin1String("Unsupported"));
    if (beforeFolder) {
        const QStringList folders = QDir(work).entryList({QStringLiteral("*_parts")}, QDir::Dirs);
        QVERIFY2(folders.isEmpty(), qPrintable(folders.join(QLatin1Char(' '))));
    }
}

void TestProgram::showsUsageWithoutInput_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("no input option") << QStringList{"--max", "1m"};
    QTest::newRow("an empty input value") << QStringList{"--input", ""};
}

void TestProgram::showsUsageWithoutInput()
{
    QFETCH(QStringList, arguments);
    const Outcome outcome = run(arguments);
    QCOMPARE(outcome.err,
             QStringLiteral("Usage: quorrin --input AUDIO.(wav|mp3) [--out DIR] [--max 5m] [--tolerance 1m]\n"));
    QVERIFY2(outcome.out.contains(QStringLiteral("Split audio files into silence-aware segments")), qPrintable(outcome.out));
    QVERIFY(outcome.out.contains(QStringLiteral("--input <file>")));
    QCOMPARE(outcome.exitCode, 1);
}

void TestProgram::helpNamesTheOptions()
{
    const Outcome outcome = run({QStringLiteral("--help")});
    QCOMPARE(outcome.exitCode, 0);
    const QStringList expected{
        QStringLiteral("Split audio files into silence-aware segments"),
        QStringLiteral("-h, --help"),
        QStringLiteral("--input <file>"), QStringLiteral("Audio file to split"),
        QStringLiteral("--out <dir>"), QStringLiteral("Directory for output segments"),
        QStringLiteral("--max <duration>"), QStringLiteral("Maximum segment length"),
        QStringLiteral("--tolerance <duration>"), QStringLiteral("Tolerance window")};
    qsizetype from = 0;
    for (const QString &piece : expected) {
        const qsizetype at = outcome.out.indexOf(piece, from);
        QVERIFY2(at >= 0, qPrintable(piece + QStringLiteral(" in order in ") + outcome.out));
        from = at + piece.size();
    }
}

void TestProgram::createsTheDefaultFolderBesideTheInput()
{
    QVERIFY(QDir(work).mkpath(QStringLiteral("rec/day1")));
    QVERIFY(QFile::copy(toneWav, work + QStringLiteral("/rec/day1/Lecture.final.WAV")));
    const Outcome outcome = run({QStringLiteral("--input"), QStringLiteral("rec/day1/Lecture.final.WAV"),
                                 QStringLiteral("--max"), QStringLiteral("1s"), QStringLiteral("--tolerance"),
                                 QStringLiteral("0s")});
    QCOMPARE(outcome.err, QString());
    QCOMPARE(outcome.out, QStringLiteral("rec/day1/Lecture.final_parts/part_001.wav\t0s - 1s\n"
                                         "rec/day1/Lecture.final_parts/part_002.wav\t1s - 2s\n"
                                         "rec/day1/Lecture.final_parts/part_003.wav\t2s - 3s\n"));
    QCOMPARE(outcome.exitCode, 0);
    const QStringList parts = QDir(work + QStringLiteral("/rec/day1/Lecture.final_parts")).entryList(QDir::Files);
    QCOMPARE(parts, (QStringList{"part_001.wav", "part_002.wav", "part_003.wav"}));
    for (const QString &part : parts)
        QVERIFY(isWavOf16000Bytes(work + QStringLiteral("/rec/day1/Lecture.final_parts/") + part));
}

void TestProgram::createsTheFolderBeforeRefusingDurations()
{
    const Outcome outcome = run({QStringLiteral("--input"), QStringLiteral("talk.wav"), QStringLiteral("--out"),
                                 QStringLiteral("new/deep/parts"), QStringLiteral("--max"), QStringLiteral("300")});
    QCOMPARE(outcome.err, QStringLiteral("Invalid duration supplied for --max or --tolerance\n"));
    QCOMPARE(outcome.exitCode, 1);
    QVERIFY(QFileInfo(work + QStringLiteral("/new/deep/parts")).isDir());
    QVERIFY(QDir(work + QStringLiteral("/new/deep/parts")).isEmpty());
}

void TestProgram::keepsWrittenPartsWhenALaterOneFails()
{
    // The decoding stand-in sends the tone file as floats (12019 frames:
    // parts of 4000 frames); the writing run breaks off after 10000 frames,
    // inside the third part.
    const QString log = work + QStringLiteral("/ffmpeg.log");
    const Outcome outcome = run({QStringLiteral("--input"), QStringLiteral("talk.wav"), QStringLiteral("--max"),
                                 QStringLiteral("500ms"), QStringLiteral("--tolerance"), QStringLiteral("0s")},
                                Settings{{"FFPROBE_STDOUT", "8000,1"},
                                         {"FFMPEG_LOG", log},
                                         {"FFMPEG_PCM", toneWav},
                                         {"FFMPEG_WRITE_PCM", "/dev/zero"},
                                         {"FFMPEG_WRITE_BYTES", "20000"},
                                         {"FFMPEG_WRITE_EXIT", "1"},
                                         {"FFMPEG_WRITE_STDERR", "No space left on device"}},
                                true);
    QCOMPARE(outcome.err, QStringLiteral("Failed to write segment: ffmpeg exited with code 1: No space left on device\n"));
    QCOMPARE(outcome.out, QString());
    QCOMPARE(outcome.exitCode, 1);
    // One decoding run and one writing run. Parts 1 and 2 are whole and
    // stay; part 3 was under way and is gone; part 4 was never begun.
    QFile calls(log);
    QVERIFY(calls.open(QIODevice::ReadOnly));
    QCOMPARE(calls.readAll().count("----\n"), 2);
    const QString dir = work + QStringLiteral("/talk_parts/");
    const QStringList parts = QDir(dir).entryList(QDir::Files);
    QCOMPARE(parts, (QStringList{"part_001.wav", "part_002.wav"}));
    for (const QString &part : parts)
        QCOMPARE(QFileInfo(dir + part).size(), qint64(44 + 8000));
}

void TestProgram::refusesToWriteOverTheInput_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("partPath");

    QTest::newRow("a later part named like the input in its folder")
        << "talk_parts/part_002.wav" << QStringList{"--out", "talk_parts"} << "talk_parts/part_002.wav";
    QTest::newRow("the first part, the folder written another way")
        << "rec/part_001.wav" << QStringList{"--out", "rec/../rec/"} << "rec/../rec/part_001.wav";
}

void TestProgram::refusesToWriteOverTheInput()
{
    QFETCH(QString, input);
    QFETCH(QStringList, options);
    QFETCH(QString, partPath);

    QVERIFY(QDir(work).mkpath(QFileInfo(input).path()));
    QVERIFY(QFile::copy(toneWav, work + QLatin1Char('/') + input));
    const Outcome outcome = run(QStringList{QStringLiteral("--input"), input, QStringLiteral("--max"),
                                            QStringLiteral("1s"), QStringLiteral("--tolerance"), QStringLiteral("0s")}
                                + options);
    QCOMPARE(outcome.err, QStringLiteral("Failed to write segment: %1 is the input file; choose another output "
                                         "directory\n").arg(partPath));
    QCOMPARE(outcome.out, QString());
    QCOMPARE(outcome.exitCode, 1);
    // The recording is untouched and no part was written.
    QFile original(toneWav);
    QFile kept(work + QLatin1Char('/') + input);
    QVERIFY(original.open(QIODevice::ReadOnly));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QVERIFY(kept.readAll() == original.readAll());
    QCOMPARE(QDir(QFileInfo(kept).path()).entryList(QDir::Files), QStringList{QFileInfo(input).fileName()});
}

void TestProgram::listsThePartsWithRelativePaths()
{
    const Outcome outcome = run({QStringLiteral("--input"), QStringLiteral("talk.wav"), QStringLiteral("--out"),
                                 QStringLiteral("out"), QStringLiteral("--max"), QStringLiteral("1.25s"),
                                 QStringLiteral("--tolerance"), QStringLiteral("0s")});
    QCOMPARE(outcome.err, QString());
    QCOMPARE(outcome.out, QStringLiteral("out/part_001.wav\t0s - 1.25s\n"
                                         "out/part_002.wav\t1.25s - 2.5s\n"
                                         "out/part_003.wav\t2.5s - 3s\n"));
    QCOMPARE(outcome.exitCode, 0);
}

void TestProgram::handlesPathsStartingWithADash()
{
    QVERIFY(QFile::copy(toneWav, work + QStringLiteral("/-talk.wav")));
    const Outcome outcome = run({QStringLiteral("--input=-talk.wav"), QStringLiteral("--out=-parts"),
                                 QStringLiteral("--max=2s"), QStringLiteral("--tolerance=0s")});
    QCOMPARE(outcome.err, QString());
    QCOMPARE(outcome.out, QStringLiteral("-parts/part_001.wav\t0s - 2s\n"
                                         "-parts/part_002.wav\t2s - 3s\n"));
    QCOMPARE(outcome.exitCode, 0);
    QVERIFY(isWavOf16000Bytes(work + QStringLiteral("/-parts/part_002.wav")));
}

QTEST_GUILESS_MAIN(TestProgram)
#include "tst_program.moc"

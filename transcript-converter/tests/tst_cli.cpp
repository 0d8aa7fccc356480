#include <QtTest>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

struct RunResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

RunResult run(const QString &program, const QStringList &arguments, const QString &workingDirectory)
{
    QProcess process;
    process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    RunResult result;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

RunResult runLindrow(const QStringList &arguments, const QString &workingDirectory)
{
    return run(QStringLiteral(LINDROW_BIN), arguments, workingDirectory);
}

bool writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

const QByteArray sampleTranscript = "Recorded at the spring meeting\r\n"
                                    "00:00:01:12 - 00:00:04:00\r\n"
                                    "Good morning, everyone.\r\n"
                                    "  Let us begin.  \r\n"
                                    "\r\n"
                                    "00:00:05:00 - 00:00:06:24\r\n"
                                    "00:00:07:00-00:00:09:13 (applause)\r\n"
                                    "Thank you, Q&A follows.\r\n"
                                    "00:00:59:20 - 00:01:00:30\r\n"
                                    "Is x < y?\r\n";

// The sample's last cue ends on frame 30, past the 24 frames of a second.
const QByteArray sampleWarnings = "warning: line 9: frame 30 in 00:01:00:30 is past the last frame of a second (24) "
                                  "at 25 fps; carried over\n";

const QByteArray sampleWebVtt = "WEBVTT\n\n"
                                "00:00:01.480 --> 00:00:04.000\n"
                                "<v Speaker>Good morning, everyone. Let us begin.\n\n"
                                "00:00:07.000 --> 00:00:09.520\n"
                                "<v Speaker>Thank you, Q&amp;A follows.\n\n"
                                "00:00:59.800 --> 00:01:01.200\n"
                                "<v Speaker>Is x &lt; y?\n\n";

} // namespace

class CliTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void usage_data();
    void usage();
    void fileErrors_data();
    void fileErrors();
    void convertsAndReportsSuccess();
    void emptyInputGivesHeaderOnly();
    void samePathForInputAndOutput();
    void outputReadsBackThroughFfmpeg();
};

void CliTest::usage_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("no options at all") << QStringList();
    QTest::newRow("only --input") << QStringList{ QStringLiteral("--input"), QStringLiteral("a.txt") };
    QTest::newRow("only --output") << QStringList{ QStringLiteral("--output"), QStringLiteral("b.vtt") };
    QTest::newRow("an empty --input value")
            << QStringList{ QStringLiteral("--input="), QStringLiteral("--output"), QStringLiteral("b.vtt") };
    QTest::newRow("an empty --output value")
            << QStringList{ QStringLiteral("--input"), QStringLiteral("a.txt"), QStringLiteral("--output"), QString() };
}

void CliTest::usage()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("a.txt")), "00:00:01:00 - 00:00:02:00\nwords\n"));

    const RunResult help = runLindrow({ QStringLiteral("--help") }, dir.path());
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains("Convert HH:MM:SS:FF transcripts into WebVTT"));
    QVERIFY(help.out.contains("--input <file>"));
    QVERIFY(help.out.contains("Path to the input transcript file"));
    QVERIFY(help.out.contains("--output <file>"));
    QVERIFY(help.out.contains("Path to the output VTT file"));

    const RunResult result = runLindrow(arguments, dir.path());
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, QByteArray("Usage: lindrow --input input.txt --output output.vtt\n"));
    QCOMPARE(result.out, help.out);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{ QStringLiteral("a.txt") });
}

void CliTest::fileErrors_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QByteArray>("expectedError");

    QTest::newRow("a missing input file")
            << QStringLiteral("missing.txt") << QStringLiteral("out.vtt")
            << QByteArray("Error reading input file: No such file or directory\n");
    QTest::newRow("an input that is a directory")
            << QStringLiteral("folder") << QStringLiteral("out.vtt")
            << QByteArray("Error reading input file: file to open is a directory\n");
    QTest::newRow("an output in a directory that does not exist")
            << QStringLiteral("talk.txt") << QStringLiteral("no/such/dir/out.vtt")
            << sampleWarnings + "Error writing output file: No such file or directory\n";
    QTest::newRow("an output on a full device")
            << QStringLiteral("talk.txt") << QStringLiteral("/dev/full")
            << sampleWarnings + "Error writing output file: No space left on device\n";
}

void CliTest::fileErrors()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QByteArray, expectedError);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("talk.txt")), sampleTranscript));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));

    const RunResult result = runLindrow({ QStringLiteral("--input"), input, QStringLiteral("--output"), output },
                                        dir.path());
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, expectedError);
    QCOMPARE(result.out, QByteArray());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.vtt"))));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("talk.txt"))), sampleTranscript);
}

void CliTest::convertsAndReportsSuccess()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("talk.txt")), sampleTranscript));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("talk.vtt")), "an older, much longer file that gets replaced\n"));

    const RunResult result = runLindrow(
            { QStringLiteral("--input"), QStringLiteral("talk.txt"), QStringLiteral("--output=talk.vtt") }, dir.path());
    QCOMPARE(result.err, sampleWarnings);
    QCOMPARE(result.out, QByteArray("Successfully converted talk.txt to talk.vtt\n"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(readFile(dir.filePath(QStringLiteral("talk.vtt"))), sampleWebVtt);
}

void CliTest::emptyInputGivesHeaderOnly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("empty.txt")), QByteArray()));

    const RunResult result = runLindrow(
            { QStringLiteral("--input"), QStringLiteral("empty.txt"), QStringLiteral("--output"), QStringLiteral("empty.vtt") },
            dir.path());
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.out, QByteArray("Successfully converted empty.txt to empty.vtt\n"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(readFile(dir.filePath(QStringLiteral("empty.vtt"))), QByteArray("WEBVTT\n\n"));
}

void CliTest::samePathForInputAndOutput()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("talk.txt"));
    QVERIFY(writeFile(path, sampleTranscript));

    const RunResult result = runLindrow({ QStringLiteral("--input"), path, QStringLiteral("--output"), path }, dir.path());
    QCOMPARE(result.err, sampleWarnings);
    QCOMPARE(result.out, QStringLiteral("Successfully converted %1 to %1\n").arg(path).toUtf8());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(readFile(path), sampleWebVtt);
}

// A real WebVTT reader must accept every cue, with its times and its text as
// written in the transcript: ffmpeg reads the file and writes it out as SRT.
void CliTest::outputReadsBackThroughFfmpeg()
{
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty())
        QFAIL("ffmpeg is not installed; the setup script installs it");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("talk.txt")), sampleTranscript));
    const RunResult converted = runLindrow(
            { QStringLiteral("--input"), QStringLiteral("talk.txt"), QStringLiteral("--output"), QStringLiteral("talk.vtt") },
            dir.path());
    QCOMPARE(converted.exitCode, 0);

    const RunResult srt = run(ffmpeg,
                              { QStringLiteral("-nostdin"), QStringLiteral("-v"), QStringLiteral("error"),
                                QStringLiteral("-i"), QStringLiteral("talk.vtt"), QStringLiteral("-f"),
                                QStringLiteral("srt"), QStringLiteral("-") },
                              dir.path());
    QCOMPARE(srt.err, QByteArray());
    QCOMPARE(srt.exitCode, 0);

    const QString text = QString::fromUtf8(srt.out).remove(QLatin1Char('\r'));
    const QStringList cues = text.trimmed().split(QStringLiteral("\n\n"));
    QCOMPARE(cues.size(), 3);
    QCOMPARE(cues.at(0), QStringLiteral("1\n00:00:01,480 --> 00:00:04,000\nGood morning, everyone. Let us begin."));
    QCOMPARE(cues.at(1), QStringLiteral("2\n00:00:07,000 --> 00:00:09,520\nThank you, Q&A follows."));
    QCOMPARE(cues.at(2), QStringLiteral("3\n00:00:59,800 --> 00:01:01,200\nIs x < y?"));
}

QTEST_GUILESS_MAIN(CliTest)
#include "tst_cli.moc"

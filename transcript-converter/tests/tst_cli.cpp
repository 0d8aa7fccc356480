#include "samples.h"

#include <QtTest>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The system's /dev/null or /dev/full for a user who cannot create files in
// /dev; for root, a node of the same device in a folder of the test, so that a
// faulty build that replaced its output by a rename could never replace the
// system's own device. Empty when no such node can be made.
QString safeDevice(const QString &folder, const QString &name)
{
    const QString system = QStringLiteral("/dev/") + name;
    if (::geteuid() != 0)
        return system;
    struct stat status;
    if (::stat(QFile::encodeName(system).constData(), &status) != 0 || !S_ISCHR(status.st_mode))
        return QString();
    if (!QDir().mkpath(folder))
        return QString();
    const QString own = folder + QLatin1Char('/') + name;
    const QByteArray ownName = QFile::encodeName(own);
    if (::mknod(ownName.constData(), S_IFCHR | 0666, status.st_rdev) != 0)
        return QString();
    // A file system mounted without devices holds the node but does not open it.
    const int fd = ::open(ownName.constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return QString();
    ::close(fd);
    return own;
}

} // namespace

class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void usage_data();
    void usage();
    void fileErrors_data();
    void fileErrors();
    void convertsAndReportsSuccess();
    void aSuccessLineThatCannotBeWrittenFails_data();
    void aSuccessLineThatCannotBeWrittenFails();
    void argumentsThatAreNotUtf8AreRefused_data();
    void argumentsThatAreNotUtf8AreRefused();
    void emptyInputGivesHeaderOnly();
    void samePathForInputAndOutput();
    void fpsErrors_data();
    void fpsErrors();
    void warningsAndEncodings_data();
    void warningsAndEncodings();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void replacesOutputSafely_data();
    void replacesOutputSafely();
    void writesSpecialFilesDirectly_data();
    void writesSpecialFilesDirectly();
};

void TestCli::usage_data()
{
    QTest::addColumn<QStringList>("arguments");

    QTest::newRow("no options at all") << QStringList();
    QTest::newRow("only --input") << QStringList{ QStringLiteral("--input"), QStringLiteral("a.txt") };
    QTest::newRow("only --output") << QStringList{ QStringLiteral("--output"), QStringLiteral("b.vtt") };
    QTest::newRow("an empty --input value")
            << QStringList{ QStringLiteral("--input="), QStringLiteral("--output"), QStringLiteral("b.vtt") };
    QTest::newRow("an empty --output value")
            << QStringList{ QStringLiteral("--input"), QStringLiteral("a.txt"), QStringLiteral("--output"), QString() };
    QTest::newRow("an argument that belongs to no option")
            << QStringList{ QStringLiteral("--input"), QStringLiteral("a.txt"), QStringLiteral("--output"),
                            QStringLiteral("b.vtt"), QStringLiteral("c.vtt") };
    QTest::newRow("a second input given without its option")
            << QStringList{ QStringLiteral("a.txt"), QStringLiteral("--input"), QStringLiteral("a.txt"),
                            QStringLiteral("--output"), QStringLiteral("b.vtt") };
}

void TestCli::usage()
{
    QFETCH(QStringList, arguments);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("a.txt")), "00:00:01:00 - 00:00:02:00\nwords\n"));

    const ProgramResult help = runLindrow({ QStringLiteral("--help") }, dir.path());
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains("Convert HH:MM:SS:FF transcripts into WebVTT"));
    QVERIFY(help.out.contains("--input <file>"));
    QVERIFY(help.out.contains("Path to the input transcript file"));
    QVERIFY(help.out.contains("--output <file>"));
    QVERIFY(help.out.contains("Path to the output VTT file"));
    QVERIFY(help.out.contains("--fps <RATE>"));

    const ProgramResult result = runLindrow(arguments, dir.path());
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, QByteArray("Usage: lindrow --input input.txt --output output.vtt\n"));
    QCOMPARE(result.out, help.out);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
             QStringList{ QStringLiteral("a.txt") });
}

void TestCli::fileErrors_data()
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

void TestCli::fileErrors()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QByteArray, expectedError);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("talk.txt")), sampleTranscript));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));

    if (output == QLatin1String("/dev/full")) {
        output = safeDevice(dir.filePath(QStringLiteral("dev")), QStringLiteral("full"));
        QVERIFY2(!output.isEmpty(), "no device node for the test");
    }

    const ProgramResult result = runLindrow({ QStringLiteral("--input"), input, QStringLiteral("--output"), output },
                                        dir.path());
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, expectedError);
    QCOMPARE(result.out, QByteArray());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.vtt"))));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("talk.txt"))), sampleTranscript);
}

void TestCli::convertsAndReportsSuccess()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("talk.txt")), sampleTranscript));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("talk.vtt")), "an older, much longer file that gets replaced\n"));

    const ProgramResult result = runLindrow(
            { QStringLiteral("--input"), QStringLiteral("talk.txt"), QStringLiteral("--output=talk.vtt") }, dir.path());
    QCOMPARE(result.err, sampleWarnings);
    QCOMPARE(result.out, QByteArray("Successfully converted talk.txt to talk.vtt\n"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(readFile(dir.filePath(QStringLiteral("talk.vtt"))), sampleWebVtt);
}

void TestCli::aSuccessLineThatCannotBeWrittenFails_data()
{
    QTest::addColumn<QString>("standardOutput");
    QTest::addColumn<QByteArray>("expectedError");

    QTest::newRow("standard output on a full device")
            << QStringLiteral("/dev/full") << QByteArray("Error writing standard output: No space left on device\n");
    QTest::newRow("no standard output at all")
            << QString() << QByteArray("Error writing standard output: Bad file descriptor\n");
}

void TestCli::aSuccessLineThatCannotBeWrittenFails()
{
    QFETCH(QString, standardOutput);
    QFETCH(QByteArray, expectedError);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("talk.txt")), sampleTranscript));

    ProgramSetup setup;
    setup.workingDirectory = dir.path();
    setup.standardOutputFile = standardOutput;
    setup.closeStandardOutput = standardOutput.isEmpty();
    const ProgramResult result = runProgram(
            QStringLiteral(LINDROW_BIN),
            { QStringLiteral("--input"), QStringLiteral("talk.txt"), QStringLiteral("--output"), QStringLiteral("talk.vtt") },
            setup);
    QVERIFY(!result.timedOut);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, sampleWarnings + expectedError);
    // The subtitles themselves were written; only the report of it was lost.
    QCOMPARE(readFile(dir.filePath(QStringLiteral("talk.vtt"))), sampleWebVtt);
}

void TestCli::argumentsThatAreNotUtf8AreRefused_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QByteArray>("expectedError");

    QTest::newRow("an input name in Latin-1")
            << QList<QByteArray>{ "--input", "caf\xe9.txt", "--output", "talk.vtt" }
            << QByteArray("Argument is not valid UTF-8: caf\xef\xbf\xbd.txt\n");
    QTest::newRow("an output name in Latin-1, the option and value in one")
            << QList<QByteArray>{ "--input", "talk.txt", "--output=caf\xe9.vtt" }
            << QByteArray("Argument is not valid UTF-8: --output=caf\xef\xbf\xbd.vtt\n");
}

void TestCli::argumentsThatAreNotUtf8AreRefused()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QByteArray, expectedError);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("talk.txt")), sampleTranscript));
    // The file named in Latin-1 is there: the refusal is about the name, not
    // a missing file.
    const QByteArray latin1Name = QFile::encodeName(dir.path()) + "/caf\xe9.txt";
    const int fd = ::open(latin1Name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    QCOMPARE(::write(fd, sampleTranscript.constData(), size_t(sampleTranscript.size())), ssize_t(sampleTranscript.size()));
    ::close(fd);

    ProgramSetup setup;
    setup.workingDirectory = dir.path();
    const ProgramResult result = runProgramWithByteArguments(QStringLiteral(LINDROW_BIN), arguments, setup);
    // Qt neither lists nor removes a name it cannot decode, so the test does.
    QCOMPARE(::unlink(latin1Name.constData()), 0);
    QCOMPARE(::access((QFile::encodeName(dir.path()) + "/caf\xe9.vtt").constData(), F_OK), -1);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, expectedError);
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{ QStringLiteral("talk.txt") });
}

void TestCli::emptyInputGivesHeaderOnly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("empty.txt")), QByteArray()));

    const ProgramResult result = runLindrow(
            { QStringLiteral("--input"), QStringLiteral("empty.txt"), QStringLiteral("--output"), QStringLiteral("empty.vtt") },
            dir.path());
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.out, QByteArray("Successfully converted empty.txt to empty.vtt\n"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(readFile(dir.filePath(QStringLiteral("empty.vtt"))), QByteArray("WEBVTT\n\n"));
}

void TestCli::samePathForInputAndOutput()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("talk.txt"));
    QVERIFY(writeFile(path, sampleTranscript));

    const ProgramResult result = runLindrow({ QStringLiteral("--input"), path, QStringLiteral("--output"), path }, dir.path());
    QCOMPARE(result.err, sampleWarnings);
    QCOMPARE(result.out, QStringLiteral("Successfully converted %1 to %1\n").arg(path).toUtf8());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(readFile(path), sampleWebVtt);
}

void TestCli::fpsErrors_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("expectedError");

    const QStringList files{ QStringLiteral("--input"), QStringLiteral("talk.txt"), QStringLiteral("--output"),
                             QStringLiteral("out.vtt") };
    QTest::newRow("a whole number that is no rate")
            << files + QStringList{ QStringLiteral("--fps"), QStringLiteral("29") } << QByteArray("Invalid fps value: 29\n");
    QTest::newRow("a rounded NTSC rate")
            << files + QStringList{ QStringLiteral("--fps=23.98") } << QByteArray("Invalid fps value: 23.98\n");
    QTest::newRow("a word") << files + QStringList{ QStringLiteral("--fps"), QStringLiteral("pal") }
                            << QByteArray("Invalid fps value: pal\n");
    QTest::newRow("an empty value") << files + QStringList{ QStringLiteral("--fps=") }
                                    << QByteArray("Invalid fps value: \n");
    QTest::newRow("a bad rate is found before a missing input")
            << QStringList{ QStringLiteral("--input"), QStringLiteral("missing.txt"), QStringLiteral("--output"),
                            QStringLiteral("out.vtt"), QStringLiteral("--fps"), QStringLiteral("30.0") }
            << QByteArray("Invalid fps value: 30.0\n");
}

void TestCli::fpsErrors()
{
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, expectedError);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("talk.txt")), sampleTranscript));

    const ProgramResult result = runLindrow(arguments, dir.path());
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, expectedError);
    QCOMPARE(result.out, QByteArray());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("out.vtt"))));
}

namespace {

QByteArray utf16(const QString &text, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder(text);
}

} // namespace

void TestCli::warningsAndEncodings_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("transcript");
    QTest::addColumn<QByteArray>("expectedError");
    QTest::addColumn<QByteArray>("expectedWebVtt");

    QTest::newRow("a Windows-1252 transcript is read as such, with a warning")
            << QStringList() << QByteArray("Caf\xE9\r\n00:00:01:00 - 00:00:02:00\r\nCaf\xE9 cr\xE8me \x96 \x80" "5\r\n")
            << QByteArray("warning: line 1: the input is not valid UTF-8; read as Windows-1252\n")
            << QByteArray("WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<v Speaker>Caf\xC3\xA9 cr\xC3\xA8me \xE2\x80\x93 \xE2\x82\xAC" "5\n\n");
    QTest::newRow("a UTF-16 little-endian transcript with CRLF is read without a warning")
            << QStringList() << utf16(QStringLiteral("00:00:01:00 - 00:00:02:00\r\n\u00E9\u010D\r\n"), QStringConverter::Utf16LE)
            << QByteArray() << QByteArray("WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<v Speaker>\xC3\xA9\xC4\x8D\n\n");
    QTest::newRow("a UTF-16 big-endian transcript is read without a warning")
            << QStringList() << utf16(QStringLiteral("00:00:01:00 - 00:00:02:00\n\u65E5\n"), QStringConverter::Utf16BE)
            << QByteArray() << QByteArray("WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<v Speaker>\xE6\x97\xA5\n\n");
    QTest::newRow("near misses warn on standard error and stay text")
            << QStringList()
            << QByteArray("00:00:01:00 - 00:00:02:00\nfirst\n00:00:03:00 \xE2\x80\x93 00:00:04:00\n"
                          "00:00:05;00 - 00:00:06;00\n")
            << QByteArray("warning: line 3: not taken as a cue line: an en dash between the timecodes\n"
                          "warning: line 4: not taken as a cue line: a ';' before the frames, but 25 fps has no "
                          "drop-frame timecodes\n")
            << QByteArray("WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<v Speaker>first 00:00:03:00 \xE2\x80\x93 "
                          "00:00:04:00 00:00:05;00 - 00:00:06;00\n\n");
    QTest::newRow("cues out of order and backwards warn")
            << QStringList{ QStringLiteral("--fps"), QStringLiteral("30") }
            << QByteArray("00:00:05:00 - 00:00:06:00\nfirst\n00:00:04:29 - 00:00:03:00\nsecond\n")
            << QByteArray("warning: line 3: the cue ends before it starts\n"
                          "warning: line 3: the cue starts before the previous cue\n")
            << QByteArray("WEBVTT\n\n00:00:05.000 --> 00:00:06.000\n<v Speaker>first\n\n"
                          "00:00:04.967 --> 00:00:03.000\n<v Speaker>second\n\n");
    QTest::newRow("a transcript without a cue warns and gives the header")
            << QStringList() << QByteArray("00:00:01:00\xE2\x80\x94" "00:00:02:00\nwords\n")
            << QByteArray("warning: line 1: not taken as a cue line: an em dash between the timecodes\n"
                          "warning: no cue found\n")
            << QByteArray("WEBVTT\n\n");
    QTest::newRow("a clean drop-frame transcript at 29.97 converts without a warning")
            << QStringList{ QStringLiteral("--fps=29.97") }
            << QByteArray("00:00:59;29 - 00:01:00;02\nfirst\n00:09:59;29 - 00:10:00;00\nsecond\n") << QByteArray()
            << QByteArray("WEBVTT\n\n00:01:00.027 --> 00:01:00.060\n<v Speaker>first\n\n"
                          "00:09:59.966 --> 00:09:59.999\n<v Speaker>second\n\n");
    QTest::newRow("the default rate is 25")
            << QStringList{ QStringLiteral("--fps"), QStringLiteral("25") } << sampleTranscript << sampleWarnings
            << sampleWebVtt;
}

void TestCli::warningsAndEncodings()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, transcript);
    QFETCH(QByteArray, expectedError);
    QFETCH(QByteArray, expectedWebVtt);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("talk.txt")), transcript));

    const ProgramResult result = runLindrow(
            QStringList{ QStringLiteral("--input"), QStringLiteral("talk.txt"), QStringLiteral("--output"),
                         QStringLiteral("talk.vtt") } + options,
            dir.path());
    QCOMPARE(result.err, expectedError);
    QCOMPARE(result.out, QByteArray("Successfully converted talk.txt to talk.vtt\n"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(readFile(dir.filePath(QStringLiteral("talk.vtt"))), expectedWebVtt);
}

namespace {

// A transcript whose WebVTT form is some 20 kB, well past the file size
// limit the failing runs get.
QByteArray longTranscript()
{
    QByteArray transcript;
    for (int second = 0; second < 400; ++second)
        transcript += QStringLiteral("00:%1:%2:00 - 00:%1:%2:12\nSentence number %3 of the talk.\n")
                              .arg(second / 60, 2, 10, QLatin1Char('0'))
                              .arg(second % 60, 2, 10, QLatin1Char('0'))
                              .arg(second)
                              .toUtf8();
    return transcript;
}

} // namespace

void TestCli::failedWriteKeepsOldFile_data()
{
    QTest::addColumn<bool>("inPlace");

    QTest::newRow("converting a transcript onto itself") << true;
    QTest::newRow("replacing an earlier WebVTT file") << false;
}

// A file system that takes no more bytes: a small file size limit, with the
// signal for it ignored, makes every write past it fail with EFBIG.
void TestCli::failedWriteKeepsOldFile()
{
    QFETCH(bool, inPlace);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray transcript = longTranscript();
    const QByteArray earlier = "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<v Speaker>An earlier version.\n\n";
    QVERIFY(writeFile(dir.filePath(QStringLiteral("talk.txt")), transcript));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("talk.vtt")), earlier));
    const QString output = inPlace ? QStringLiteral("talk.txt") : QStringLiteral("talk.vtt");

    ProgramSetup setup;
    setup.workingDirectory = dir.path();
    const ProgramResult result = runProgram(QStringLiteral("/bin/sh"),
                                            { QStringLiteral("-c"), QStringLiteral("trap '' XFSZ; ulimit -f 8; exec \"$@\""),
                                              QStringLiteral("sh"), QStringLiteral(LINDROW_BIN), QStringLiteral("--input"),
                                              QStringLiteral("talk.txt"), QStringLiteral("--output"), output },
                                            setup);
    QVERIFY(!result.timedOut);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.err, QByteArray("Error writing output file: File too large\n"));
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(readFile(dir.filePath(QStringLiteral("talk.txt"))), transcript);
    QCOMPARE(readFile(dir.filePath(QStringLiteral("talk.vtt"))), earlier);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
             (QStringList{ QStringLiteral("talk.txt"), QStringLiteral("talk.vtt") }));

    // Without the limit the same run succeeds, so the limit was the reason.
    const ProgramResult unlimited = runLindrow({ QStringLiteral("--input"), QStringLiteral("talk.txt"),
                                             QStringLiteral("--output"), output },
                                           dir.path());
    QCOMPARE(unlimited.exitCode, 0);
    QVERIFY(readFile(dir.filePath(output)).size() > 16 * 1024);
}

void TestCli::replacesOutputSafely_data()
{
    QTest::addColumn<QString>("output");     // what --output names
    QTest::addColumn<QString>("linkTarget"); // when set, the output is a symbolic link to it
    QTest::addColumn<int>("mode");           // permission bits of an existing file, or -1

    QTest::newRow("a new output gets the usual permissions") << "new.vtt" << "" << -1;
    QTest::newRow("an existing output keeps mode 0640") << "talk.vtt" << "" << 0640;
    QTest::newRow("an existing output keeps mode 0604") << "talk.vtt" << "" << 0604;
    QTest::newRow("an existing output keeps mode 0755") << "talk.vtt" << "" << 0755;
    QTest::newRow("a symbolic link updates its target and stays a link")
            << "link.vtt" << "real/target.vtt" << 0640;
    QTest::newRow("a link to a link updates the last target") << "link.vtt" << "second.vtt" << 0600;
    QTest::newRow("a dangling symbolic link gets its target created") << "link.vtt" << "real/new.vtt" << -1;
    QTest::newRow("a symbolic link with an absolute target") << "link.vtt" << "/ABSOLUTE/real/target.vtt" << 0644;
}

void TestCli::replacesOutputSafely()
{
    QFETCH(QString, output);
    QFETCH(QString, linkTarget);
    QFETCH(int, mode);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("real")));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("talk.txt")), sampleTranscript));
    linkTarget.replace(QStringLiteral("/ABSOLUTE"), dir.path());

    // The file that ends up holding the WebVTT text.
    QString target = dir.filePath(output);
    if (!linkTarget.isEmpty()) {
        QVERIFY(QFile::link(linkTarget, dir.filePath(output)));
        target = QDir(dir.path()).absoluteFilePath(linkTarget);
        if (linkTarget == QLatin1String("second.vtt")) {
            QVERIFY(QFile::link(QStringLiteral("real/target.vtt"), target));
            target = dir.filePath(QStringLiteral("real/target.vtt"));
        }
    }
    if (mode >= 0) {
        QVERIFY(writeFile(target, "an older, much longer file that gets replaced\n"));
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(mode)), 0);
    }
    // A file created the ordinary way shows the permissions a new output gets.
    QVERIFY(writeFile(dir.filePath(QStringLiteral("real/reference")), QByteArray()));

    const ProgramResult result = runLindrow({ QStringLiteral("--input"), QStringLiteral("talk.txt"),
                                          QStringLiteral("--output"), output },
                                        dir.path());
    QCOMPARE(result.err, sampleWarnings);
    QCOMPARE(result.out, QStringLiteral("Successfully converted talk.txt to %1\n").arg(output).toUtf8());
    QCOMPARE(result.exitCode, 0);

    QCOMPARE(readFile(target), sampleWebVtt);
    QCOMPARE(QFileInfo(dir.filePath(output)).isSymLink(), !linkTarget.isEmpty());
    struct stat written;
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &written), 0);
    struct stat reference;
    QCOMPARE(::stat(QFile::encodeName(dir.filePath(QStringLiteral("real/reference"))).constData(), &reference), 0);
    QCOMPARE(int(written.st_mode & 07777), mode >= 0 ? mode : int(reference.st_mode & 07777));

    // Nothing is left behind but the files of the test.
    QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    files += QDir(dir.filePath(QStringLiteral("real"))).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &file : files)
        QVERIFY2(!file.startsWith(QLatin1Char('.')), qPrintable(file));
}

void TestCli::writesSpecialFilesDirectly_data()
{
    QTest::addColumn<QString>("output");

    QTest::newRow("the null device") << "/dev/null";
    QTest::newRow("a named pipe") << "pipe.vtt";
    QTest::newRow("standard output, a pipe to the test") << "/dev/stdout";
}

// Outputs that are not regular files are written as they are: a rename would
// replace the device or the pipe by a plain file.
void TestCli::writesSpecialFilesDirectly()
{
    QFETCH(QString, output);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(QStringLiteral("talk.txt")), sampleTranscript));

    const bool pipe = output == QLatin1String("pipe.vtt");
    const bool standardOutput = output == QLatin1String("/dev/stdout");
    if (output == QLatin1String("/dev/null")) {
        output = safeDevice(dir.filePath(QStringLiteral("dev")), QStringLiteral("null"));
        QVERIFY2(!output.isEmpty(), "no device node for the test");
    }
    const QString path = QDir(dir.path()).absoluteFilePath(output);

    QProcess reader;
    if (pipe) {
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        reader.start(QStringLiteral("cat"), { path });
        QVERIFY(reader.waitForStarted());
    }

    const QStringList arguments{ QStringLiteral("--input"), QStringLiteral("talk.txt"), QStringLiteral("--output"),
                                 output };
    const ProgramResult result = runLindrow(arguments, dir.path());
    const QByteArray success = QStringLiteral("Successfully converted talk.txt to %1\n").arg(output).toUtf8();
    QCOMPARE(result.err, sampleWarnings);
    QCOMPARE(result.out, standardOutput ? sampleWebVtt + success : success);
    QCOMPARE(result.exitCode, 0);

    if (pipe) {
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        QVERIFY(S_ISFIFO(status.st_mode));
        QVERIFY(reader.waitForFinished(60000));
        QCOMPARE(reader.readAllStandardOutput(), sampleWebVtt);
    } else if (!standardOutput) {
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        QVERIFY(S_ISCHR(status.st_mode));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             pipe ? (QStringList{ QStringLiteral("pipe.vtt"), QStringLiteral("talk.txt") })
                  : QStringList{ QStringLiteral("talk.txt") });
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"

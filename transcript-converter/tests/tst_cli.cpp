/*
 * Runs the converter as a child process and checks its exit code, standard error, standard output
 * and the files it leaves behind. The cases cover the usage line, file errors, input encodings and
 * warnings, replacing outputs, special files, standard streams and memory use. Helpers from
 * samples.h start the program, write and read files, and supply the sample transcript with its
 * expected warnings and WebVTT text. Each test makes its own temporary folder, so no state passes
 * between tests. Some tests wrap the program in /bin/sh, which sets a file size limit or redirects
 * a stream and then execs the program, so the exit status seen is the program's own.
 */
#include "samples.h"

#include <QTest>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// The system's /dev/null or /dev/full for a user who cannot create files in
// /dev; for root, a node of the same device in a folder of the test, so that a
// faulty build that replaced its output by a rename could never replace the
// system's own device. Empty when no such node can be made.
QString safeDevice(const QString &folder, const QString &name)
{
    // Besides being the path returned for other users, this node supplies the device number that
    // root's copy is made with.
    const QString system = u"/dev/"_s + name;
    // The effective user id is what decides whether files can be created in /dev, so that is the
    // id tested.
    if (::geteuid() != 0)
        return system;
    struct stat status;
    // The device number is copied only from a character device; if the system node is missing or
    // is something else, no copy is made and callers fail the test.
    if (::stat(QFile::encodeName(system).constData(), &status) != 0 || !S_ISCHR(status.st_mode))
        return QString();
    // mkpath also succeeds when the folder already exists; callers pass a "dev" folder inside
    // their temporary folder.
    if (!QDir().mkpath(folder))
        return QString();
    const QString own = folder + u'/' + name;
    const QByteArray ownName = QFile::encodeName(own);
    // mknod refuses a name that already exists, so a second call with the same folder and name
    // returns empty. The 0666 mode is still reduced by the umask.
    if (::mknod(ownName.constData(), S_IFCHR | 0666, status.st_rdev) != 0)
        return QString();
    // A file system mounted without devices holds the node but does not open it.
    const int fd = ::open(ownName.constData(), O_WRONLY | O_CLOEXEC);
    // The node is opened once for writing, so a node that exists but cannot be opened gives an
    // empty result here rather than a puzzling error in the run.
    if (fd < 0)
        return QString();
    ::close(fd);
    // The folder comes from QTemporaryDir::filePath, so the path returned is absolute.
    return own;
}

} // namespace

// QTest runs each private slot as one test. A slot whose name ends in _data fills the table of
// rows for the slot of the same name without the suffix, and that slot then runs once per row.
class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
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
    void anInvalidRateIsRefusedBeforeAnyFile();
    void warningsAndEncodings_data();
    void warningsAndEncodings();
    void failedWriteKeepsOldFile_data();
    void failedWriteKeepsOldFile();
    void replacesOutputSafely_data();
    void replacesOutputSafely();
    void writesSpecialFilesDirectly_data();
    void writesSpecialFilesDirectly();
    void pipelineFormsGiveTheSameWebVtt_data();
    void pipelineFormsGiveTheSameWebVtt();
    void pipelineFailures_data();
    void pipelineFailures();
    void outputAppendedToAFile_data();
    void outputAppendedToAFile();
    void longLinesNeedBoundedMemory_data();
    void longLinesNeedBoundedMemory();
};

// Every refusal of the command line, and their order, are in tst_options.cpp;
// here the one thing only the program shows: the usage line comes with the
// help text on standard output, exit code 1, and nothing is created.
void TestCli::usage()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An input that exists shows that the refusal is about the arguments alone. The last check
    // lists the folder to prove that neither named output was created.
    QVERIFY(writeFile(dir.filePath(u"a.txt"_s), "00:00:01:00 - 00:00:02:00\nwords\n"));

    // The --help run gives the reference text that a usage error must also print on standard
    // output.
    const ProgramResult help = runLindrow({u"--help"_s}, dir.path());
    QCOMPARE(help.exitStatus, QProcess::NormalExit);
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains("Convert HH:MM:SS:FF transcripts into WebVTT"));
    QVERIFY(help.out.contains("--input <file>"));
    QVERIFY(help.out.contains("Path to the input transcript file"));
    QVERIFY(help.out.contains("--output <file>"));
    QVERIFY(help.out.contains("Path to the output VTT file"));
    QVERIFY(help.out.contains("--fps <RATE>"));

    // The extra value c.vtt makes the command line invalid even though both options are given and
    // valid.
    const ProgramResult result =
        runLindrow({u"--input"_s, u"a.txt"_s, u"--output"_s, u"b.vtt"_s, u"c.vtt"_s}, dir.path());
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, QByteArray("Usage: lindrow --input input.txt --output output.vtt\n"));
    // Standard output holds exactly the --help text, byte for byte.
    QCOMPARE(result.out, help.out);
    // Folders are listed too, so not even a folder was made for the outputs.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList{u"a.txt"_s});
}

void TestCli::fileErrors_data()
{
    // Each row names the input and the output as given to the program, and the exact text expected
    // on standard error.
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QByteArray>("expectedError");

    QTest::newRow("a missing input file")
        << u"missing.txt"_s << u"out.vtt"_s << QByteArray("Error reading input file: No such file or directory\n");
    // The "folder" directory is made by the test itself before the run.
    QTest::newRow("an input that is a directory")
        << u"folder"_s << u"out.vtt"_s << QByteArray("Error reading input file: file to open is a directory\n");
    // The output is opened before the transcript is read, so no warning
    // about it comes first.
    QTest::newRow("an output in a directory that does not exist")
        << u"talk.txt"_s << u"no/such/dir/out.vtt"_s
        << QByteArray("Error writing output file: No such file or directory\n");
    // Opening /dev/full succeeds, so the transcript is read and its warnings are printed; only the
    // write fails, and its error comes after the warnings.
    QTest::newRow("an output on a full device")
        << u"talk.txt"_s << u"/dev/full"_s << sampleWarnings + "Error writing output file: No space left on device\n";
}

void TestCli::fileErrors()
{
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QByteArray, expectedError);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(u"talk.txt"_s), sampleTranscript));
    // The directory that the "an input that is a directory" row reads from.
    QVERIFY(QDir(dir.path()).mkdir(u"folder"_s));

    // The row's /dev/full is swapped for the path safeDevice returns; for root that is a node
    // inside the temporary folder.
    if (output == u"/dev/full"_s) {
        output = safeDevice(dir.filePath(u"dev"_s), u"full"_s);
        QVERIFY2(!output.isEmpty(), "no device node for the test");
    }

    const ProgramResult result = runLindrow({u"--input"_s, input, u"--output"_s, output}, dir.path());
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, expectedError);
    QCOMPARE(result.out, QByteArray());
    // In no row does a failed run leave a file named out.vtt behind.
    QVERIFY(!QFile::exists(dir.filePath(u"out.vtt"_s)));
    // A failing run never alters the transcript.
    QCOMPARE(readFile(dir.filePath(u"talk.txt"_s)), sampleTranscript);
}

void TestCli::convertsAndReportsSuccess()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(u"talk.txt"_s), sampleTranscript));
    // An existing output that is longer than the new text checks that the whole file is replaced;
    // a write over the top of it would leave the old tail in place.
    QVERIFY(writeFile(dir.filePath(u"talk.vtt"_s), "an older, much longer file that gets replaced\n"));

    // The output is given as --output=talk.vtt, the option and its value in one argument.
    const ProgramResult result = runLindrow({u"--input"_s, u"talk.txt"_s, u"--output=talk.vtt"_s}, dir.path());
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.err, sampleWarnings);
    // The success line repeats the names exactly as they were given on the command line.
    QCOMPARE(result.out, QByteArray("Successfully converted talk.txt to talk.vtt\n"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(readFile(dir.filePath(u"talk.vtt"_s)), sampleWebVtt);
}

void TestCli::aSuccessLineThatCannotBeWrittenFails_data()
{
    QTest::addColumn<QString>("standardOutput");
    QTest::addColumn<QByteArray>("expectedError");

    // A full device makes writing the success line fail with ENOSPC.
    QTest::newRow("standard output on a full device")
        << u"/dev/full"_s << QByteArray("Error writing standard output: No space left on device\n");
    // An empty name means standard output is closed, so writing to it fails with EBADF.
    QTest::newRow("no standard output at all")
        << QString() << QByteArray("Error writing standard output: Bad file descriptor\n");
}

void TestCli::aSuccessLineThatCannotBeWrittenFails()
{
    QFETCH(QString, standardOutput);
    QFETCH(QByteArray, expectedError);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(u"talk.txt"_s), sampleTranscript));

    ProgramSetup setup;
    setup.workingDirectory = dir.path();
    setup.standardOutputFile = standardOutput;
    // Standard output is closed only in the row that names no file for it.
    setup.closeStandardOutput = standardOutput.isEmpty();
    // runProgram is used here because this run needs its own setup for standard output.
    const ProgramResult result =
        runProgram(QString::fromUtf8(LINDROW_BIN), {u"--input"_s, u"talk.txt"_s, u"--output"_s, u"talk.vtt"_s}, setup);
    // A run that hung and was stopped would make the checks below meaningless, so it fails the
    // test first.
    QVERIFY(!result.timedOut);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, sampleWarnings + expectedError);
    // The subtitles themselves were written; only the report of it was lost.
    QCOMPARE(readFile(dir.filePath(u"talk.vtt"_s)), sampleWebVtt);
}

void TestCli::argumentsThatAreNotUtf8AreRefused_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QByteArray>("expectedError");

    // In the expected message, the byte that is not UTF-8 appears as the UTF-8 form of U+FFFD.
    QTest::newRow("an input name in Latin-1") << QList<QByteArray>{"--input", "caf\xe9.txt", "--output", "talk.vtt"}
                                              << QByteArray("Argument is not valid UTF-8: caf\xef\xbf\xbd.txt\n");
    QTest::newRow("an output name in Latin-1, the option and value in one")
        << QList<QByteArray>{"--input", "talk.txt", "--output=caf\xe9.vtt"}
        << QByteArray("Argument is not valid UTF-8: --output=caf\xef\xbf\xbd.vtt\n");
}

void TestCli::argumentsThatAreNotUtf8AreRefused()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QByteArray, expectedError);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(u"talk.txt"_s), sampleTranscript));
    // The file named in Latin-1 is there: the refusal is about the name, not
    // a missing file.
    const QByteArray latin1Name = QFile::encodeName(dir.path()) + "/caf\xe9.txt";
    // The name is handed to the system as raw bytes, so it holds a byte that is not UTF-8. O_EXCL
    // makes the test fail instead of reusing a file that is already there.
    const int fd = ::open(latin1Name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    QVERIFY(fd >= 0);
    // The file holds the full transcript, so it would convert if the program accepted its name.
    QCOMPARE(::write(fd, sampleTranscript.constData(), size_t(sampleTranscript.size())),
             ssize_t(sampleTranscript.size()));
    ::close(fd);

    ProgramSetup setup;
    setup.workingDirectory = dir.path();
    // Passing the arguments as bytes lets a byte that is not UTF-8 reach the program unchanged.
    const ProgramResult result = runProgramWithByteArguments(QString::fromUtf8(LINDROW_BIN), arguments, setup);
    // Qt neither lists nor removes a name it cannot decode, so the test does.
    QCOMPARE(::unlink(latin1Name.constData()), 0);
    // access returning -1 shows that no output was created under the Latin-1 name.
    QCOMPARE(::access((QFile::encodeName(dir.path()) + "/caf\xe9.vtt").constData(), F_OK), -1);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, expectedError);
    QCOMPARE(result.out, QByteArray());
    // Hidden entries are included in the listing, so no temporary file was left behind either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             QStringList{u"talk.txt"_s});
}

void TestCli::emptyInputGivesHeaderOnly()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // An input of zero bytes.
    QVERIFY(writeFile(dir.filePath(u"empty.txt"_s), QByteArray()));

    const ProgramResult result = runLindrow({u"--input"_s, u"empty.txt"_s, u"--output"_s, u"empty.vtt"_s}, dir.path());
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    // An empty input prints no warning at all, not even the "no cue found" warning that a
    // transcript with text but no cue gives.
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.out, QByteArray("Successfully converted empty.txt to empty.vtt\n"));
    QCOMPARE(result.exitCode, 0);
    // The header is followed by one blank line and nothing else.
    QCOMPARE(readFile(dir.filePath(u"empty.vtt"_s)), QByteArray("WEBVTT\n\n"));
}

void TestCli::samePathForInputAndOutput()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"talk.txt"_s);
    QVERIFY(writeFile(path, sampleTranscript));

    // The same absolute path is given for both options, so the transcript is read before it is
    // replaced.
    const ProgramResult result = runLindrow({u"--input"_s, path, u"--output"_s, path}, dir.path());
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.err, sampleWarnings);
    // The success line shows the absolute path twice, as it was given.
    QCOMPARE(result.out, u"Successfully converted %1 to %1\n"_s.arg(path).toUtf8());
    QCOMPARE(result.exitCode, 0);
    // The transcript file now holds the WebVTT text.
    QCOMPARE(readFile(path), sampleWebVtt);
}

// Each invalid rate is in tst_options.cpp; the program words it, ends with
// 1 and touches no file, not even to find the input missing.
void TestCli::anInvalidRateIsRefusedBeforeAnyFile()
{
    // The input does not exist. If files were checked before the rate, the error would be about
    // the missing input instead.
    const QStringList arguments{u"--input"_s, u"missing.txt"_s, u"--output"_s, u"out.vtt"_s, u"--fps"_s, u"30.0"_s};
    const QByteArray expectedError("Invalid fps value: 30.0\n");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(u"talk.txt"_s), sampleTranscript));

    const ProgramResult result = runLindrow(arguments, dir.path());
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.err, expectedError);
    QCOMPARE(result.out, QByteArray());
    QVERIFY(!QFile::exists(dir.filePath(u"out.vtt"_s)));
}

namespace {

// Encodes the text with a leading byte-order mark in the encoding given, which may be a UTF-16 or
// a UTF-32 encoding.
QByteArray utf16(const QString &text, QStringConverter::Encoding encoding)
{
    QStringEncoder encoder(encoding, QStringConverter::Flag::WriteBom);
    return encoder(text);
}

// `before`, a unit that is no character, and `after`, in a UTF-16 or UTF-32
// encoding with its byte-order mark.
QByteArray withBadUnit(const QString &before, quint32 unit, const QString &after, QStringConverter::Encoding encoding)
{
    // UTF-32 units take four bytes; UTF-16 units take two.
    const bool wide = encoding == QStringConverter::Utf32LE || encoding == QStringConverter::Utf32BE;
    const bool little = encoding == QStringConverter::Utf16LE || encoding == QStringConverter::Utf32LE;
    QByteArray bad;
    // Takes the low bytes of the unit, least significant first. For example, 0xD800 in two bytes
    // gives 00 D8, and 0x110000 in four bytes gives 00 00 11 00.
    for (int i = 0; i < (wide ? 4 : 2); ++i)
        bad += char(unit >> (8 * i));
    // For big-endian, the order is reversed: 0xD800 becomes D8 00.
    if (!little)
        std::reverse(bad.begin(), bad.end());
    // This encoder writes no byte-order mark, so the result has only the one at its start, which
    // comes from utf16(before).
    QStringEncoder tail(encoding);
    // The bad unit falls between "se" and "cond", on the fourth line of twoCues, which is the line
    // the expected warnings name.
    return utf16(before, encoding) + bad + tail(after);
}

} // namespace

void TestCli::warningsAndEncodings_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("transcript");
    QTest::addColumn<QByteArray>("expectedError");
    QTest::addColumn<QByteArray>("expectedWebVtt");

    // The literal is split before "5" because a hex escape would otherwise take the following
    // digit into its value.
    QTest::newRow("a Windows-1252 transcript is read as such, with a warning")
        << QStringList()
        << QByteArray("Caf\xE9\r\n00:00:01:00 - 00:00:02:00\r\nCaf\xE9 cr\xE8me \x96 \x80"
                      "5\r\n")
        << QByteArray("warning: line 1: the input is not valid UTF-8; read as Windows-1252\n")
        << QByteArray(
               "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<v Speaker>Caf\xC3\xA9 cr\xC3\xA8me \xE2\x80\x93 \xE2\x82\xAC"
               "5\n\n");
    // CRLF line ends in UTF-16 give the same cue as LF in UTF-8, and no warning.
    QTest::newRow("a UTF-16 little-endian transcript with CRLF is read without a warning")
        << QStringList() << utf16(u"00:00:01:00 - 00:00:02:00\r\n\u00E9\u010D\r\n"_s, QStringConverter::Utf16LE)
        << QByteArray() << QByteArray("WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<v Speaker>\xC3\xA9\xC4\x8D\n\n");
    QTest::newRow("a UTF-16 big-endian transcript is read without a warning")
        << QStringList() << utf16(u"00:00:01:00 - 00:00:02:00\n\u65E5\n"_s, QStringConverter::Utf16BE) << QByteArray()
        << QByteArray("WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<v Speaker>\xE6\x97\xA5\n\n");
    // A unit that is no character costs that character, not the cues.
    const QString twoCues = u"00:00:01:00 - 00:00:02:00\r\nfirst\r\n00:00:03:00 - 00:00:04:00\r\nse"_s;
    // Only the bad unit becomes U+FFFD, in the middle of the word. Both cues keep their times and
    // text, and the literal is split before "cond" because c and d are hex digits.
    const QByteArray twoCuesWebVtt("WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<v Speaker>first\n\n"
                                   "00:00:03.000 --> 00:00:04.000\n<v Speaker>se\xEF\xBF\xBD"
                                   "cond\n\n");
    QTest::newRow("a lone surrogate in UTF-16 little-endian keeps every cue")
        << QStringList() << withBadUnit(twoCues, 0xD800, u"cond\r\n"_s, QStringConverter::Utf16LE)
        << QByteArray("warning: line 4: an unpaired UTF-16 surrogate; read as U+FFFD\n") << twoCuesWebVtt;
    QTest::newRow("a lone low surrogate in UTF-16 big-endian keeps every cue")
        << QStringList() << withBadUnit(twoCues, 0xDC00, u"cond\n"_s, QStringConverter::Utf16BE)
        << QByteArray("warning: line 4: an unpaired UTF-16 surrogate; read as U+FFFD\n") << twoCuesWebVtt;
    QTest::newRow("a value past U+10FFFF in UTF-32 little-endian keeps every cue")
        << QStringList() << withBadUnit(twoCues, 0x110000, u"cond\r\n"_s, QStringConverter::Utf32LE)
        << QByteArray("warning: line 4: a UTF-32 value that is no character; read as U+FFFD\n") << twoCuesWebVtt;
    QTest::newRow("a surrogate in UTF-32 big-endian keeps every cue")
        << QStringList() << withBadUnit(twoCues, 0xDFFF, u"cond\n"_s, QStringConverter::Utf32BE)
        << QByteArray("warning: line 4: a UTF-32 value that is no character; read as U+FFFD\n") << twoCuesWebVtt;
    // utf16 is called with a UTF-32 encoding; the character above U+FFFF becomes one 32-bit unit
    // there.
    QTest::newRow("a UTF-32 transcript with a character past U+FFFF is read without a warning")
        << QStringList() << utf16(u"00:00:01:00 - 00:00:02:00\n\U0001F600\n"_s, QStringConverter::Utf32BE)
        << QByteArray() << QByteArray("WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<v Speaker>\xF0\x9F\x98\x80\n\n");
    // The CR after "Hello" ends that line, so the next timecode starts a new cue instead of
    // joining the text.
    QTest::newRow("a lone CR in a CRLF transcript ends a line and keeps the cue above it")
        << QStringList() << QByteArray("00:00:01:00 - 00:00:02:00\r\nHello\r00:00:03:00 - 00:00:04:00\r\nWorld\r\n")
        << QByteArray()
        << QByteArray("WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<v Speaker>Hello\n\n"
                      "00:00:03.000 --> 00:00:04.000\n<v Speaker>World\n\n");
    // The length 33 is given because the literal holds a NUL: 26 bytes for the timecode line and 7
    // for "Hel", NUL, "lo" and a newline. Without the length, the array would end at the NUL.
    QTest::newRow("a NUL byte becomes U+FFFD, with a warning")
        << QStringList() << QByteArray("00:00:01:00 - 00:00:02:00\nHel\0lo\n", 33)
        << QByteArray("warning: line 2: a NUL character; read as U+FFFD\n")
        << QByteArray("WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<v Speaker>Hel\xEF\xBF\xBDlo\n\n");
    // Lines that almost match the cue pattern are warned about and then joined, with spaces, into
    // the text of the cue above them.
    QTest::newRow("near misses warn on standard error and stay text")
        << QStringList()
        << QByteArray("00:00:01:00 - 00:00:02:00\nfirst\n00:00:03:00 \xE2\x80\x93 00:00:04:00\n"
                      "00:00:05;00 - 00:00:06;00\n")
        << QByteArray("warning: line 3: not taken as a cue line: an en dash between the timecodes\n"
                      "warning: line 4: not taken as a cue line: a ';' before the frames, but 25 fps has no "
                      "drop-frame timecodes\n")
        << QByteArray("WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<v Speaker>first 00:00:03:00 \xE2\x80\x93 "
                      "00:00:04:00 00:00:05;00 - 00:00:06;00\n\n");
    // At 30 fps, frame 29 of second 4 is 4 + 29/30 ≈ 4.9667 s, printed as 00:00:04.967. Cues that
    // run backwards or out of order are warned about but still written as given.
    QTest::newRow("cues out of order and backwards warn")
        << QStringList{u"--fps"_s, u"30"_s}
        << QByteArray("00:00:05:00 - 00:00:06:00\nfirst\n00:00:04:29 - 00:00:03:00\nsecond\n")
        << QByteArray("warning: line 3: the cue ends before it starts\n"
                      "warning: line 3: the cue starts before the previous cue\n")
        << QByteArray("WEBVTT\n\n00:00:05.000 --> 00:00:06.000\n<v Speaker>first\n\n"
                      "00:00:04.967 --> 00:00:03.000\n<v Speaker>second\n\n");
    // The literal is split before the following timecode because its leading 0 would otherwise be
    // read as part of the hex escape.
    QTest::newRow("a transcript without a cue warns and gives the header")
        << QStringList()
        << QByteArray("00:00:01:00\xE2\x80\x94"
                      "00:00:02:00\nwords\n")
        << QByteArray("warning: line 1: not taken as a cue line: an em dash between the timecodes\n"
                      "warning: no cue found\n")
        << QByteArray("WEBVTT\n\n");
    // With drop-frame counting, 00:00:59;29 is frame 1799, and 1799 / 29.97 ≈ 60.027 s. Minute 1
    // starts its labels at ;02, so 00:01:00;02 is the very next frame, at 60.060 s.
    QTest::newRow("a clean drop-frame transcript at 29.97 converts without a warning")
        << QStringList{u"--fps=29.97"_s}
        << QByteArray("00:00:59;29 - 00:01:00;02\nfirst\n00:09:59;29 - 00:10:00;00\nsecond\n") << QByteArray()
        << QByteArray("WEBVTT\n\n00:01:00.027 --> 00:01:00.060\n<v Speaker>first\n\n"
                      "00:09:59.966 --> 00:09:59.999\n<v Speaker>second\n\n");
    // Passing 25 explicitly gives the same warnings and text as the sample run without --fps,
    // which is what shows that 25 is the default.
    QTest::newRow("the default rate is 25")
        << QStringList{u"--fps"_s, u"25"_s} << sampleTranscript << sampleWarnings << sampleWebVtt;
}

void TestCli::warningsAndEncodings()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, transcript);
    QFETCH(QByteArray, expectedError);
    QFETCH(QByteArray, expectedWebVtt);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(u"talk.txt"_s), transcript));

    // Row options go after --input and --output, so the rate may follow the file names.
    const ProgramResult result =
        runLindrow(QStringList{u"--input"_s, u"talk.txt"_s, u"--output"_s, u"talk.vtt"_s} + options, dir.path());
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.err, expectedError);
    QCOMPARE(result.out, QByteArray("Successfully converted talk.txt to talk.vtt\n"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(readFile(dir.filePath(u"talk.vtt"_s)), expectedWebVtt);
}

namespace {

// A transcript whose WebVTT form is some 20 kB, well past the file size
// limit the failing runs get.
QByteArray longTranscript()
{
    // There are 400 cues, one a second. The minutes are second / 60, from 00 to 06, and each cue
    // ends 12 frames after it starts.
    QByteArray transcript;
    for (int second = 0; second < 400; ++second)
        transcript +=
            u"00:%1:%2:00 - 00:%1:%2:12\nSentence number %3 of the talk.\n"_s.arg(second / 60, 2, 10, QChar(u'0'))
                .arg(second % 60, 2, 10, QChar(u'0'))
                .arg(second)
                .toUtf8();
    return transcript;
}

} // namespace

void TestCli::failedWriteKeepsOldFile_data()
{
    // True converts the transcript onto itself; false writes over a separate earlier WebVTT file.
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
    QVERIFY(writeFile(dir.filePath(u"talk.txt"_s), transcript));
    QVERIFY(writeFile(dir.filePath(u"talk.vtt"_s), earlier));
    // Either way, both files must come out of the failed run unchanged.
    const QString output = inPlace ? u"talk.txt"_s : u"talk.vtt"_s;

    ProgramSetup setup;
    setup.workingDirectory = dir.path();
    // In the sh -c script, "sh" becomes $0, so "$@" is the program and its arguments. trap '' XFSZ
    // ignores the signal so that a write past the limit returns EFBIG instead of killing the
    // process, and exec hands the process to the program.
    const ProgramResult result =
        runProgram(u"/bin/sh"_s,
                   {u"-c"_s, u"trap '' XFSZ; ulimit -f 8; exec \"$@\""_s, u"sh"_s, QString::fromUtf8(LINDROW_BIN),
                    u"--input"_s, u"talk.txt"_s, u"--output"_s, output},
                   setup);
    QVERIFY(!result.timedOut);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.err, QByteArray("Error writing output file: File too large\n"));
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    // Neither the transcript nor the earlier output is touched, whichever of them was the output.
    QCOMPARE(readFile(dir.filePath(u"talk.txt"_s)), transcript);
    QCOMPARE(readFile(dir.filePath(u"talk.vtt"_s)), earlier);
    // Hidden names are included in the listing, so no partly written temporary file is left
    // behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot),
             (QStringList{u"talk.txt"_s, u"talk.vtt"_s}));

    // Without the limit the same run succeeds, so the limit was the reason.
    const ProgramResult unlimited = runLindrow({u"--input"_s, u"talk.txt"_s, u"--output"_s, output}, dir.path());
    QCOMPARE(unlimited.exitStatus, QProcess::NormalExit);
    QCOMPARE(unlimited.exitCode, 0);
    // More than 16 KiB was written, which is past 8 blocks even if a block is 1024 bytes, so the
    // limited run could not have held the output.
    QVERIFY(readFile(dir.filePath(output)).size() > 16 * 1024);
}

void TestCli::replacesOutputSafely_data()
{
    QTest::addColumn<QString>("output"); // what --output names
    QTest::addColumn<QString>("linkTarget"); // when set, the output is a symbolic link to it
    QTest::addColumn<int>("mode"); // permission bits of an existing file, or -1

    // An empty link target means the output is a plain path. A mode of -1 means no file exists
    // before the run.
    QTest::newRow("a new output gets the usual permissions") << u"new.vtt"_s << u""_s << -1;
    QTest::newRow("an existing output keeps mode 0640") << u"talk.vtt"_s << u""_s << 0640;
    QTest::newRow("an existing output keeps mode 0604") << u"talk.vtt"_s << u""_s << 0604;
    QTest::newRow("an existing output keeps mode 0755") << u"talk.vtt"_s << u""_s << 0755;
    QTest::newRow("a symbolic link updates its target and stays a link")
        << u"link.vtt"_s << u"real/target.vtt"_s << 0640;
    // second.vtt is itself made a link to real/target.vtt, so the output reaches its file through
    // two links.
    QTest::newRow("a link to a link updates the last target") << u"link.vtt"_s << u"second.vtt"_s << 0600;
    // The link points at a file that does not exist yet; the program must create it where the link
    // points.
    QTest::newRow("a dangling symbolic link gets its target created") << u"link.vtt"_s << u"real/new.vtt"_s << -1;
    QTest::newRow("a symbolic link with an absolute target") << u"link.vtt"_s << u"/ABSOLUTE/real/target.vtt"_s << 0644;
}

void TestCli::replacesOutputSafely()
{
    QFETCH(QString, output);
    QFETCH(QString, linkTarget);
    QFETCH(int, mode);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(u"real"_s));
    QVERIFY(writeFile(dir.filePath(u"talk.txt"_s), sampleTranscript));
    // Turns the row's target into a path inside the temporary folder, so that row's link uses an
    // absolute path.
    linkTarget.replace(u"/ABSOLUTE"_s, dir.path());

    // The file that ends up holding the WebVTT text.
    QString target = dir.filePath(output);
    if (!linkTarget.isEmpty()) {
        // QFile::link stores the target as given. A relative target is resolved from the link's
        // own folder, which is the temporary folder itself.
        QVERIFY(QFile::link(linkTarget, dir.filePath(output)));
        target = QDir(dir.path()).absoluteFilePath(linkTarget);
        if (linkTarget == u"second.vtt"_s) {
            QVERIFY(QFile::link(u"real/target.vtt"_s, target));
            target = dir.filePath(u"real/target.vtt"_s);
        }
    }
    // With a mode given, the file at the end of any links exists before the run, longer than the
    // new text.
    if (mode >= 0) {
        QVERIFY(writeFile(target, "an older, much longer file that gets replaced\n"));
        // chmod sets the exact bits, which the umask would otherwise reduce when the file is
        // created.
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), mode_t(mode)), 0);
    }
    // A file created the ordinary way shows the permissions a new output gets.
    QVERIFY(writeFile(dir.filePath(u"real/reference"_s), QByteArray()));

    const ProgramResult result = runLindrow({u"--input"_s, u"talk.txt"_s, u"--output"_s, output}, dir.path());
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.err, sampleWarnings);
    QCOMPARE(result.out, u"Successfully converted talk.txt to %1\n"_s.arg(output).toUtf8());
    QCOMPARE(result.exitCode, 0);

    QCOMPARE(readFile(target), sampleWebVtt);
    // The named output is a symbolic link after the run exactly when it was one before.
    QCOMPARE(QFileInfo(dir.filePath(output)).isSymLink(), !linkTarget.isEmpty());
    struct stat written;
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &written), 0);
    struct stat reference;
    QCOMPARE(::stat(QFile::encodeName(dir.filePath(u"real/reference"_s)).constData(), &reference), 0);
    // 07777 keeps the setuid, setgid and sticky bits along with the permission bits. An existing
    // file keeps its own mode; a new one matches the reference file.
    QCOMPARE(int(written.st_mode & 07777), mode >= 0 ? mode : int(reference.st_mode & 07777));

    // Nothing is left behind but the files of the test.
    QStringList files = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    files += QDir(dir.filePath(u"real"_s)).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &file : files)
        QVERIFY2(!file.startsWith(u'.'), qPrintable(file));
}

void TestCli::writesSpecialFilesDirectly_data()
{
    QTest::addColumn<QString>("output");

    // Each row names an output that is not a regular file.
    QTest::newRow("the null device") << u"/dev/null"_s;
    QTest::newRow("a named pipe") << u"pipe.vtt"_s;
    QTest::newRow("standard output, a pipe to the test") << u"/dev/stdout"_s;
}

// Outputs that are not regular files are written as they are: a rename would
// replace the device or the pipe by a plain file.
void TestCli::writesSpecialFilesDirectly()
{
    QFETCH(QString, output);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(u"talk.txt"_s), sampleTranscript));

    const bool pipe = output == u"pipe.vtt"_s;
    const bool standardOutput = output == u"/dev/stdout"_s;
    if (output == u"/dev/null"_s) {
        // Here /dev/null becomes the node from safeDevice, just as /dev/full does in fileErrors.
        output = safeDevice(dir.filePath(u"dev"_s), u"null"_s);
        QVERIFY2(!output.isEmpty(), "no device node for the test");
    }
    // absoluteFilePath leaves an absolute path as it is and resolves pipe.vtt against the
    // temporary folder.
    const QString path = QDir(dir.path()).absoluteFilePath(output);

    QProcess reader;
    if (pipe) {
        // Opening a FIFO for writing blocks until a reader has it open, so cat is started first;
        // otherwise the program would wait forever.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
        QVERIFY(startProgram(&reader, u"cat"_s, {path}));
    }

    const QStringList arguments{u"--input"_s, u"talk.txt"_s, u"--output"_s, output};
    const ProgramResult result = runLindrow(arguments, dir.path());
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    const QByteArray success = u"Successfully converted talk.txt to %1\n"_s.arg(output).toUtf8();
    QCOMPARE(result.err, sampleWarnings);
    // Standard output holds the WebVTT document and nothing else.
    QCOMPARE(result.out, standardOutput ? sampleWebVtt : success);
    QCOMPARE(result.exitCode, 0);

    if (pipe) {
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        QVERIFY(S_ISFIFO(status.st_mode));
        // cat ends when the program closes its end of the pipe, and it has then read the whole
        // document.
        QVERIFY(reader.waitForFinished(60000));
        QCOMPARE(reader.readAllStandardOutput(), sampleWebVtt);
    } else if (!standardOutput) {
        struct stat status;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &status), 0);
        // The device is still a character device, not a regular file put in its place.
        QVERIFY(S_ISCHR(status.st_mode));
    }
    // The FIFO is still in the folder next to the transcript; nothing else was created.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             pipe ? (QStringList{u"pipe.vtt"_s, u"talk.txt"_s}) : QStringList{u"talk.txt"_s});
}

namespace {

// A transcript of some 300 kB: it is read and written in several pieces.
QByteArray manyCues()
{
    // There are 5000 cues, so the hours reach 01. Every cue ends with CRLF and a blank line, and
    // its text holds a '&' that the output escapes.
    QByteArray transcript;
    for (int second = 0; second < 5000; ++second)
        transcript += u"%1:%2:%3:00 - %1:%2:%3:12\r\nSentence number %4 of the talk & more.\r\n\r\n"_s
                          .arg(second / 3600, 2, 10, QChar(u'0'))
                          .arg(second / 60 % 60, 2, 10, QChar(u'0'))
                          .arg(second % 60, 2, 10, QChar(u'0'))
                          .arg(second)
                          .toUtf8();
    return transcript;
}

// Runs lindrow through the shell, with `before` run first (such as "ulimit
// -f 8;") and `redirection` after it (such as "< talk.txt" or ">> talk.txt").
// The shell hands over to lindrow (exec), so a crash of lindrow is the run's.
ProgramResult runThroughShell(const QString &before, const QString &redirection, const QStringList &arguments,
                              const ProgramSetup &setup)
{
    // The path is the first argument after the script, so it becomes "$0" and the caller's
    // arguments become "$@". A redirection placed after exec changes the program's own
    // descriptors. When `before` is empty, the script simply starts with a space.
    return runProgram(
        u"/bin/sh"_s,
        QStringList{u"-c"_s, before + u" exec \"$0\" \"$@\" "_s + redirection, QString::fromUtf8(LINDROW_BIN)}
            + arguments,
        setup);
}

// Lists the names that start with a dot among the folder's files. Subfolders are not searched.
QStringList hiddenFiles(const QString &folder)
{
    QStringList hidden;
    for (const QString &name :
         QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        if (name.startsWith(u'.'))
            hidden.append(name);
    }
    return hidden;
}

} // namespace

void TestCli::pipelineFormsGiveTheSameWebVtt_data()
{
    QTest::addColumn<QByteArray>("transcript");
    QTest::addColumn<QString>("form");

    // Five transcripts, each run in six forms, give 30 rows.
    const QList<QPair<const char *, QByteArray>> transcripts{
        {"the sample", sampleTranscript},
        {"a Windows-1252 transcript", QByteArray("00:00:01:00 - 00:00:02:00\r\nCaf\xE9 \x96 cr\xE8me\r\n")},
        {"a UTF-16 transcript", utf16(QString::fromUtf8(sampleTranscript), QStringConverter::Utf16LE)},
        {"a transcript of many pieces", manyCues()},
        {"an empty transcript", QByteArray()},
    };
    // Each form fixes where the input comes from and where the output goes, and the code below
    // takes its settings from these exact strings.
    const char *forms[] = {"--output /dev/stdout > file", "--output - > file",     "--output - into a pipe",
                           "--input - from a pipe",       "--input - from a file", "--input - --output - in a pipe"};
    for (const auto &transcript : transcripts) {
        for (const char *form : forms)
            QTest::addRow("%s, %s", transcript.first, form) << transcript.second << QString::fromLatin1(form);
    }
}

// Standard input and output give byte for byte what files give, with the
// same warnings; when the text goes to standard output it is all there is.
void TestCli::pipelineFormsGiveTheSameWebVtt()
{
    QFETCH(QByteArray, transcript);
    QFETCH(QString, form);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(writeFile(dir.filePath(u"talk.txt"_s), transcript));
    // Converting file to file gives the reference text and the reference warnings for this
    // transcript.
    const ProgramResult regular =
        runLindrow({u"--input"_s, u"talk.txt"_s, u"--output"_s, u"regular.vtt"_s}, dir.path());
    QCOMPARE(regular.exitStatus, QProcess::NormalExit);
    QCOMPARE(regular.exitCode, 0);
    const QByteArray expected = readFile(dir.filePath(u"regular.vtt"_s));
    // Even the empty transcript gives at least the header.
    QVERIFY(expected.startsWith("WEBVTT\n\n"));

    ProgramSetup setup;
    setup.workingDirectory = dir.path();
    const QString piped = dir.filePath(u"piped.vtt"_s);
    // "--output - into a pipe" does not contain "in a pipe", so in that form the input is
    // talk.txt; only the two forms that read a pipe get the transcript on standard input.
    const bool inputFromPipe = form.startsWith(u"--input - from a pipe"_s) || form.contains(u"in a pipe"_s);
    if (inputFromPipe)
        setup.input = transcript;
    // The "--input - --output - in a pipe" form also reads from standard input.
    const QString input = form.startsWith(u"--input -"_s) ? u"-"_s : u"talk.txt"_s;
    // By default the output is standard output. The "--input - from" forms write to piped.vtt, and
    // "--input - --output - in a pipe" keeps "-".
    QString output = u"-"_s;
    if (form.startsWith(u"--output /dev/stdout"_s))
        output = u"/dev/stdout"_s;
    else if (form.startsWith(u"--input - from"_s))
        output = u"piped.vtt"_s;
    // In the forms ending "> file", standard output is redirected into piped.vtt.
    if (form.endsWith(u"> file"_s))
        setup.standardOutputFile = piped;
    const QStringList arguments{u"--input"_s, input, u"--output"_s, output};

    // A shell redirection makes standard input a regular file rather than a pipe.
    ProgramResult result = form == u"--input - from a file"_s
                               ? runThroughShell(QString(), u"< talk.txt"_s, arguments, setup)
                               : runProgram(QString::fromUtf8(LINDROW_BIN), arguments, setup);
    QVERIFY(!result.timedOut);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.err, regular.err);
    QCOMPARE(result.exitCode, 0);
    if (output == u"piped.vtt"_s) {
        // The success line names the input "-".
        QCOMPARE(result.out, QByteArray("Successfully converted - to piped.vtt\n"));
        QCOMPARE(readFile(piped), expected);
    } else if (!setup.standardOutputFile.isEmpty()) {
        // When the document goes to standard output, no success line is added to it.
        QCOMPARE(result.out, QByteArray());
        QCOMPARE(readFile(piped), expected);
    } else {
        QCOMPARE(result.out, expected);
    }
    // No hidden temporary file is left in the folder, in any form.
    QCOMPARE(hiddenFiles(dir.path()), QStringList());
}

void TestCli::pipelineFailures_data()
{
    QTest::addColumn<QString>("caseName");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("expectedError");

    const QStringList fromStandardInput{u"--input"_s, u"-"_s, u"--output"_s, u"out.vtt"_s};
    const QStringList toStandardOutput{u"--input"_s, u"talk.txt"_s, u"--output"_s, u"-"_s};
    const QStringList bothStandard{u"--input"_s, u"-"_s, u"--output"_s, u"-"_s};
    // closed input: the shell closes standard input before exec.
    QTest::newRow("--input - when the program has no standard input")
        << u"closed input"_s << fromStandardInput << QByteArray("Error reading input file: Bad file descriptor\n");
    QTest::newRow("--output - when the program has no standard output")
        << u"closed output"_s << toStandardOutput << QByteArray("Error writing output file: Bad file descriptor\n");
    QTest::newRow("--output - on a full device")
        << u"full output"_s << toStandardOutput
        << sampleWarnings + "Error writing output file: No space left on device\n";
    // ulimit limits the copy that the program makes of standard input in TMPDIR. manyCues is
    // larger than that limit.
    QTest::newRow("--input - when the copy of standard input meets a file size limit")
        << u"limited copy"_s << bothStandard
        << QByteArray("Error reading input file: could not copy it to TMPDIR: File too large\n");
    // TMPDIR names a subfolder that is never created.
    QTest::newRow("--input - when TMPDIR names a folder that does not exist")
        << u"missing folder"_s << bothStandard
        << QByteArray("Error reading input file: could not copy it to TMPDIR/missing: No such file or directory\n");
}

void TestCli::pipelineFailures()
{
    QFETCH(QString, caseName);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, expectedError);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray transcript = manyCues();
    // The full-output row converts the sample, so the warnings before its error are
    // sampleWarnings.
    QVERIFY(writeFile(dir.filePath(u"talk.txt"_s), caseName == u"full output"_s ? sampleTranscript : transcript));
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    // The word TMPDIR in the expected text becomes the canonical path of the temporary folder,
    // which is also the value given to TMPDIR below.
    expectedError.replace("TMPDIR", QFile::encodeName(folder));

    ProgramSetup setup;
    setup.workingDirectory = dir.path();
    setup.environment = QProcessEnvironment::systemEnvironment();
    setup.environment.insert(u"TMPDIR"_s, caseName == u"missing folder"_s ? folder + u"/missing"_s : folder);
    // The second argument is the input's value. Standard input is fed only when the input is "-",
    // except in the row where the shell closes it.
    if (arguments.at(1) == u"-"_s && caseName != u"closed input"_s)
        setup.input = transcript;
    setup.closeStandardOutput = caseName == u"closed output"_s;
    if (caseName == u"full output"_s) {
        setup.standardOutputFile = safeDevice(dir.filePath(u"dev"_s), u"full"_s);
        QVERIFY2(!setup.standardOutputFile.isEmpty(), "no device node for the test");
    }
    ProgramResult result;
    // "<&-" closes descriptor 0 for the program.
    if (caseName == u"closed input"_s)
        result = runThroughShell(QString(), u"<&-"_s, arguments, setup);
    else if (caseName == u"limited copy"_s)
        result = runThroughShell(u"trap '' XFSZ; ulimit -f 8;"_s, QString(), arguments, setup);
    else
        result = runProgram(QString::fromUtf8(LINDROW_BIN), arguments, setup);
    QVERIFY(!result.timedOut);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.err, expectedError);
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    // Besides the missing output, the copy of standard input must be gone as well: only talk.txt
    // remains.
    QVERIFY(!QFile::exists(dir.filePath(u"out.vtt"_s)));
    QCOMPARE(hiddenFiles(dir.path()), QStringList());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList{u"talk.txt"_s});
}

void TestCli::outputAppendedToAFile_data()
{
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("ownInput"); // standard output is appended to the transcript itself

    // Four names for standard output, each tried both appended to the transcript and appended to
    // another file, give eight rows.
    for (const QString &output : {u"-"_s, u"/dev/stdout"_s, u"/dev/fd/1"_s, u"/proc/self/fd/1"_s}) {
        QTest::addRow("--output %s >> talk.txt, its own input", qPrintable(output)) << output << true;
        QTest::addRow("--output %s >> talks.vtt", qPrintable(output)) << output << false;
    }
}

// Every name of standard output is standard output as the shell set it up:
// appended to, never emptied or replaced, and nothing but the document is
// written there. When it is the input itself (`lindrow --input talk.txt
// --output - >> talk.txt`), read while it grows, the conversion would read
// its own output; the input is copied first, so the file gets the WebVTT
// text after the transcript.
void TestCli::outputAppendedToAFile()
{
    QFETCH(QString, output);
    QFETCH(bool, ownInput);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray transcript = manyCues();
    QVERIFY(writeFile(dir.filePath(u"talk.txt"_s), transcript));
    const ProgramResult regular =
        runLindrow({u"--input"_s, u"talk.txt"_s, u"--output"_s, u"regular.vtt"_s}, dir.path());
    QCOMPARE(regular.exitStatus, QProcess::NormalExit);
    QCOMPARE(regular.exitCode, 0);
    // When the output is appended to the input itself, the transcript is already in that file;
    // otherwise a short earlier document is.
    const QString appendedTo = ownInput ? u"talk.txt"_s : u"talks.vtt"_s;
    const QByteArray before = ownInput ? transcript : QByteArray("WEBVTT\n\nthe talk before\n");
    QVERIFY(writeFile(dir.filePath(appendedTo), before));

    ProgramSetup setup;
    setup.workingDirectory = dir.path();
    // A run that kept reading its own growing output would hang; the timeout ends it and fails the
    // test.
    setup.timeout = 20000;
    const ProgramResult result =
        runThroughShell(QString(), u">> "_s + appendedTo, {u"--input"_s, u"talk.txt"_s, u"--output"_s, output}, setup);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QVERIFY(!result.timedOut);
    QCOMPARE(result.err, regular.err);
    QCOMPARE(result.exitCode, 0);
    // The earlier content is kept whole, and after it comes exactly the text of the file-to-file
    // run.
    QCOMPARE(readFile(dir.filePath(appendedTo)), before + readFile(dir.filePath(u"regular.vtt"_s)));
    // Standard output is never replaced by a rename, so no temporary file is left.
    QCOMPARE(hiddenFiles(dir.path()), QStringList());
}

void TestCli::longLinesNeedBoundedMemory_data()
{
    QTest::addColumn<int>("lineMegabytes");
    QTest::addColumn<bool>("standardStreams");
    QTest::addColumn<bool>("fits");

    // A line is held as text of two bytes a character, with room to grow
    // into: 24 MB need about 64 MB besides the program's own 50-odd MB of
    // libraries. The whole file used to be held some ten times over, which
    // 200 MB could not hold.
    QTest::newRow("a 24 MB line converts within 200 MB of address space") << 24 << false << true;
    QTest::newRow("the same from standard input to standard output") << 24 << true << true;
    // The 96 MB line is too large for the limit, so the run must end with an error, not crash.
    QTest::newRow("a 96 MB line that does not fit ends with a message") << 96 << false << false;
}

void TestCli::longLinesNeedBoundedMemory()
{
    QFETCH(int, lineMegabytes);
    QFETCH(bool, standardStreams);
    QFETCH(bool, fits);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // "spoken words & more " is 20 bytes, so the line has exactly lineMegabytes million bytes. For
    // 24, that is 1,200,000 repetitions, or 24,000,000 bytes.
    const QByteArray words = QByteArray("spoken words & more ").repeated(lineMegabytes * 1000 * 1000 / 20);
    const QByteArray transcript = "00:00:01:00 - 00:00:02:00\n" + words + '\n';
    QVERIFY(writeFile(dir.filePath(u"talk.txt"_s), transcript));
    const QByteArray earlier = "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<v Speaker>An earlier version.\n\n";
    QVERIFY(writeFile(dir.filePath(u"talk.vtt"_s), earlier));

    ProgramSetup setup;
    setup.workingDirectory = dir.path();
    // The limit is 200 MiB of address space, set for the program alone.
    setup.addressSpaceLimit = qint64(200) * 1024 * 1024;
    if (standardStreams)
        setup.input = transcript;
    const QString input = standardStreams ? u"-"_s : u"talk.txt"_s;
    const QString output = standardStreams ? u"-"_s : u"talk.vtt"_s;
    const ProgramResult result =
        runProgram(QString::fromUtf8(LINDROW_BIN), {u"--input"_s, input, u"--output"_s, output}, setup);
    QVERIFY(!result.timedOut);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    // Even a run that fails for lack of memory leaves no hidden file behind.
    QCOMPARE(hiddenFiles(dir.path()), QStringList());
    if (!fits) {
        QCOMPARE(result.err, QByteArray("Error reading input file: not enough memory for line 2\n"));
        QCOMPARE(result.exitCode, 1);
        // The earlier output is still whole after the failure.
        QCOMPARE(readFile(dir.filePath(u"talk.vtt"_s)), earlier);
        return;
    }
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.exitCode, 0);
    // trimmed drops the last repetition's trailing space, as the program does. Each '&' is then
    // escaped as "&amp;".
    QByteArray expected = "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\n<v Speaker>" + words.trimmed() + "\n\n";
    expected.replace("&", "&amp;");
    // The result is compared with standard output or with the file, whichever was the output.
    QCOMPARE(standardStreams ? result.out : readFile(dir.filePath(u"talk.vtt"_s)), expected);
}

// QTEST_GUILESS_MAIN supplies main with a QCoreApplication, so no GUI is needed.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"

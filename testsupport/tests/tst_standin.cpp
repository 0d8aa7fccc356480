/*
 * Runs the programs named ffmpeg and ffprobe in the environment built by standinEnvironment from a
 * map of settings, and checks that they answer as the settings say. Settings cover printed texts,
 * exit codes, crashes, bytes piped or written to files, copied frames, recorded input, delays,
 * call logs and per-call counts. Rows are built before any folder exists, so every '@' in a
 * setting or argument is replaced by the test's temporary folder just before the run. Each test
 * makes its own fresh folder, which matters for the COUNTER tests, whose count file carries state
 * from one call to the next.
 */
#include "files.h"
#include "programrun.h"
#include "standin.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

using Settings = QMap<QString, QString>;
using Files = QMap<QString, QByteArray>;
// The aliases let QFETCH, a macro, name these map types without a comma splitting its arguments.
// Declaring them as metatypes lets QTest store them in data columns.
Q_DECLARE_METATYPE(Settings)
Q_DECLARE_METATYPE(Files)

namespace {

// "@" in a setting or an argument stands for the test's folder.
QString inFolder(QString text, const QString &folder)
{
    // Every '@' is replaced, so "@/pcm" becomes the folder path followed by "/pcm".
    return text.replace(u'@', folder);
}

} // namespace

class TestStandin : public QObject
{
    Q_OBJECT

private slots:
    void answersAsTheTestAsks_data();
    void answersAsTheTestAsks();
    void recordsEveryCall();
    void failsOnlyTheCountedCall();
    void writesTheCountedSizes();
};

void TestStandin::answersAsTheTestAsks_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");
    QTest::addColumn<Files>("files"); // name in the folder -> content

    // In these rows a lone "-" marks a call that writes to standard output. A path argument marks
    // a call that writes to a file.
    const QString pipeCall = u"-"_s;
    QTest::newRow("without settings it succeeds silently")
        << u"ffmpeg"_s << QStringList{pipeCall} << Settings{} << QByteArray() << false << 0 << QByteArray()
        << QByteArray() << Files{};
    QTest::newRow("it prints texts byte for byte and exits with the code")
        << u"ffprobe"_s << QStringList{u"in.wav"_s}
        << Settings{{u"STDOUT"_s, u"44100,2\n\n"_s}, {u"STDERR"_s, u"bad\n"_s}, {u"EXIT"_s, u"7"_s}} << QByteArray()
        << false << 7 << QByteArray("44100,2\n\n") << QByteArray("bad\n") << Files{};
    // A setting prefixed with the tool's upper-case name overrides the plain one. FFMPEG_EXIT does
    // not reach ffprobe, so the exit code stays 0.
    QTest::newRow("the tool's own setting wins, another tool's is ignored")
        << u"ffprobe"_s << QStringList{}
        << Settings{{u"STDOUT"_s, u"shared"_s}, {u"FFPROBE_STDOUT"_s, u"own"_s}, {u"FFMPEG_EXIT"_s, u"5"_s}}
        << QByteArray() << false << 0 << QByteArray("own") << QByteArray() << Files{};
    // The setting prefixed with the tool and the upper-cased name given after -f beats both the
    // tool's setting and the plain one, for EXIT as for STDOUT.
    QTest::newRow("a setting for the format named after -f wins for calls with that format")
        << u"ffmpeg"_s << QStringList{u"-f"_s, u"s16le"_s, pipeCall}
        << Settings{{u"STDOUT"_s, u"shared"_s},
                    {u"FFMPEG_STDOUT"_s, u"tool"_s},
                    {u"FFMPEG_S16LE_STDOUT"_s, u"format"_s},
                    {u"FFMPEG_S16LE_EXIT"_s, u"4"_s}}
        << QByteArray() << false << 4 << QByteArray("format") << QByteArray() << Files{};
    QTest::newRow("a setting for another format is ignored")
        << u"ffmpeg"_s << QStringList{u"-f"_s, u"f32le"_s, pipeCall}
        << Settings{{u"FFMPEG_STDOUT"_s, u"tool"_s},
                    {u"FFMPEG_S16LE_STDOUT"_s, u"format"_s},
                    {u"FFMPEG_S16LE_EXIT"_s, u"4"_s}}
        << QByteArray() << false << 0 << QByteArray("tool") << QByteArray() << Files{};
    // The pcm file the test writes holds four bytes, so PIPE_BYTES of 3 cuts the output to the
    // first three. Their length is given explicitly because the third byte is zero.
    QTest::newRow("a pipe call writes only the bytes asked for, then lingers and ends")
        << u"ffmpeg"_s << QStringList{pipeCall}
        << Settings{{u"PIPE_FILE"_s, u"@/pcm"_s},
                    {u"PIPE_BYTES"_s, u"3"_s},
                    {u"LINGER"_s, u"0.2"_s},
                    {u"EXIT"_s, u"2"_s}}
        << QByteArray() << false << 2 << QByteArray("\x01\x02\x00", 3) << QByteArray() << Files{};
    // SIGNAL names the signal without its SIG prefix. A crashed row expects the exit code to be
    // the signal's number.
    QTest::newRow("it crashes by the signal asked for")
        << u"ffmpeg"_s << QStringList{} << Settings{{u"SIGNAL"_s, u"KILL"_s}} << QByteArray() << true << int(SIGKILL)
        << QByteArray() << QByteArray() << Files{};
    QTest::newRow("a pipe call writes the given file's bytes to standard output")
        << u"ffmpeg"_s << QStringList{u"-i"_s, u"x"_s, pipeCall} << Settings{{u"PIPE_FILE"_s, u"@/pcm"_s}}
        << QByteArray() << false << 0 << QByteArray("\x01\x02\x00\x03", 4) << QByteArray() << Files{};
    // Even though PIPE_FILE is set, a path argument leaves out empty. CREATE_OUTPUT only makes the
    // named file, empty.
    QTest::newRow("a file call leaves standard output alone and creates its file when asked")
        << u"ffmpeg"_s << QStringList{u"@/part_001.wav"_s}
        << Settings{{u"PIPE_FILE"_s, u"@/pcm"_s}, {u"CREATE_OUTPUT"_s, u"1"_s}} << QByteArray() << false << 0
        << QByteArray() << QByteArray() << Files{{u"part_001.wav"_s, {}}};
    // The setting with the tool and format prefix fills the file with that many zero bytes.
    QTest::newRow("a file call writes as many bytes to its file as asked")
        << u"ffmpeg"_s << QStringList{u"-f"_s, u"opus"_s, u"@/part_001.wav"_s}
        << Settings{{u"FFMPEG_OPUS_OUTPUT_BYTES"_s, u"5"_s}} << QByteArray() << false << 0 << QByteArray()
        << QByteArray() << Files{{u"part_001.wav"_s, QByteArray(5, '\0')}};
    // The files in FRAMES_DIR are copied in name order, numbered from 1 and padded to six digits:
    // a.png becomes frame_000001.png and b.png becomes frame_000002.png.
    QTest::newRow("frames are copied to the numbered pattern in name order")
        << u"ffmpeg"_s << QStringList{u"-i"_s, u"v.mp4"_s, u"@/out/frame_%06d.png"_s}
        << Settings{{u"FRAMES_DIR"_s, u"@/frames"_s}} << QByteArray() << false << 0 << QByteArray() << QByteArray()
        << Files{{u"out/frame_000001.png"_s, "first"}, {u"out/frame_000002.png"_s, "second"}};
    // The bytes given as input must end up, unchanged, in the file STDIN_LOG names.
    QTest::newRow("what it reads from its input is recorded")
        << u"ffmpeg"_s << QStringList{} << Settings{{u"STDIN_LOG"_s, u"@/stdin"_s}} << QByteArray("typed") << false << 0
        << QByteArray() << QByteArray() << Files{{u"stdin"_s, "typed"}};
    QTest::newRow("it waits before answering when asked")
        << u"ffmpeg"_s << QStringList{} << Settings{{u"SLEEP"_s, u"0.2"_s}, {u"STDOUT"_s, u"late"_s}} << QByteArray()
        << false << 0 << QByteArray("late") << QByteArray() << Files{};
}

void TestStandin::answersAsTheTestAsks()
{
    QFETCH(QString, tool);
    QFETCH(QStringList, arguments);
    QFETCH(Settings, settings);
    QFETCH(QByteArray, input);
    QFETCH(bool, crashed);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);
    QFETCH(Files, files);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString root = folder.path();
    // QFile does not create missing folders, so frames is made before its files are written. out
    // is made for the frame row's pattern to write into.
    QVERIFY(QDir(root).mkpath(u"frames"_s));
    QVERIFY(QDir(root).mkpath(u"out"_s));
    // Every row gets the same files: four pcm bytes, including a zero, for the piping rows, and
    // two frames whose contents show their order.
    const Files given{
        {u"pcm"_s, QByteArray("\x01\x02\x00\x03", 4)}, {u"frames/a.png"_s, "first"}, {u"frames/b.png"_s, "second"}};
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        QFile file(folder.filePath(it.key()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(it.value());
    }

    // The '@' substitution happens here, now that the folder path is known.
    Settings placed;
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        placed.insert(it.key(), inFolder(it.value(), root));
    QStringList placedArguments;
    for (const QString &argument : arguments)
        placedArguments << inFolder(argument, root);

    ProgramSetup setup;
    setup.environment = standinEnvironment(placed);
    setup.input = input;
    const ProgramResult result = runProgram(tool, placedArguments, setup);
    QVERIFY(result.started);
    QVERIFY(!result.timedOut);
    // Only whether the run crashed is compared, not the exact status value.
    QCOMPARE(result.exitStatus == QProcess::CrashExit, crashed);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.out, out);
    QCOMPARE(result.err, err);
    // Each listed file must hold exactly the given bytes. part_001.wav is checked separately, so
    // rows that list no such file also prove that it was not created unasked.
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        QCOMPARE(readFile(folder.filePath(it.key())), it.value());
    if (!files.contains(u"part_001.wav"_s))
        QVERIFY(!QFile::exists(folder.filePath(u"part_001.wav"_s)));
}

// Two calls to different tools share one LOG. recordedCalls must return each argument list
// unchanged and in call order, spaces, shell characters and the empty argument included. PID_FILE
// must end up holding a positive number.
void TestStandin::recordsEveryCall()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString log = folder.filePath(u"calls"_s);
    const QString pidFile = folder.filePath(u"pid"_s);
    ProgramSetup setup;
    setup.environment = standinEnvironment({{u"LOG"_s, log}, {u"PID_FILE"_s, pidFile}});
    const QStringList first{u"-v"_s, u"error"_s, u"a b.wav"_s};
    const QStringList second{u"-i"_s, u"$x 'y' *"_s, QString(), u"-"_s};
    QCOMPARE(runProgram(u"ffprobe"_s, first, setup).exitCode, 0);
    QCOMPARE(runProgram(u"ffmpeg"_s, second, setup).exitCode, 0);
    QCOMPARE(recordedCalls(log), (QList<QStringList>{first, second}));
    QVERIFY(readFile(pidFile).trimmed().toLongLong() > 0);
}

void TestStandin::failsOnlyTheCountedCall()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    ProgramSetup setup;
    // COUNTER names a file that counts calls across runs. FAIL_AT 2 fails the second counted call,
    // and STDERR and EXIT apply only to that failing call.
    setup.environment = standinEnvironment({{u"COUNTER"_s, folder.filePath(u"count"_s)},
                                            {u"FAIL_AT"_s, u"2"_s},
                                            {u"STDERR"_s, u"disk full"_s},
                                            {u"EXIT"_s, u"1"_s}});
    const QStringList pipeCall{u"-"_s};
    const QStringList fileCall{u"part.wav"_s};
    // Calls that write to standard output are not counted, so only the fourth call here, the
    // second with part.wav, exits 1. The fifth, counted third, succeeds again.
    const QList<QPair<QStringList, int>> calls{
        {pipeCall, 0}, {fileCall, 0}, {pipeCall, 0}, {fileCall, 1}, {fileCall, 0}};
    for (const auto &call : calls) {
        const ProgramResult result = runProgram(u"ffmpeg"_s, call.first, setup);
        QCOMPARE(result.exitCode, call.second);
        // Every other call exits 0 with no error text, even though STDERR and EXIT are set.
        QCOMPARE(result.err, call.second ? QByteArray("disk full") : QByteArray());
    }
}

void TestStandin::writesTheCountedSizes()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    ProgramSetup setup;
    setup.environment =
        standinEnvironment({{u"COUNTER"_s, folder.filePath(u"count"_s)}, {u"OUTPUT_BYTES"_s, u"7 0 3"_s}});
    const QString part = folder.filePath(u"part.opus"_s);
    // The file calls in turn, the last count for the calls after; a pipe
    // call is not counted.
    const QList<QPair<QStringList, qint64>> calls{{{part}, 7}, {{u"-"_s}, 7}, {{part}, 0}, {{part}, 3}, {{part}, 3}};
    for (const auto &call : calls) {
        QCOMPARE(runProgram(u"ffmpeg"_s, call.first, setup).exitCode, 0);
        // The size is checked after every call. The row with "-" shows part.opus still at the 7
        // bytes left by the call before it.
        QCOMPARE(QFileInfo(part).size(), call.second);
    }
}

QTEST_GUILESS_MAIN(TestStandin)
#include "tst_standin.moc"

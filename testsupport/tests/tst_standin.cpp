#include "programrun.h"
#include "standin.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

using Settings = QMap<QString, QString>;
using Files = QMap<QString, QByteArray>;
Q_DECLARE_METATYPE(Settings)
Q_DECLARE_METATYPE(Files)

namespace {

// "@" in a setting or an argument stands for the test's folder.
QString inFolder(QString text, const QString &folder)
{
    return text.replace(QLatin1Char('@'), folder);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return file.readAll();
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

    const QString pipeCall = QStringLiteral("-");
    QTest::newRow("without settings it succeeds silently")
        << QStringLiteral("ffmpeg") << QStringList{pipeCall} << Settings{} << QByteArray() << false << 0
        << QByteArray() << QByteArray() << Files{};
    QTest::newRow("it prints texts byte for byte and exits with the code")
        << QStringLiteral("ffprobe") << QStringList{QStringLiteral("in.wav")}
        << Settings{{QStringLiteral("STDOUT"), QStringLiteral("44100,2\n\n")},
                    {QStringLiteral("STDERR"), QStringLiteral("bad\n")},
                    {QStringLiteral("EXIT"), QStringLiteral("7")}}
        << QByteArray() << false << 7 << QByteArray("44100,2\n\n") << QByteArray("bad\n") << Files{};
    QTest::newRow("the tool's own setting wins, another tool's is ignored")
        << QStringLiteral("ffprobe") << QStringList{}
        << Settings{{QStringLiteral("STDOUT"), QStringLiteral("shared")},
                    {QStringLiteral("FFPROBE_STDOUT"), QStringLiteral("own")},
                    {QStringLiteral("FFMPEG_EXIT"), QStringLiteral("5")}}
        << QByteArray() << false << 0 << QByteArray("own") << QByteArray() << Files{};
    QTest::newRow("a setting for the format named after -f wins for calls with that format")
        << QStringLiteral("ffmpeg") << QStringList{QStringLiteral("-f"), QStringLiteral("s16le"), pipeCall}
        << Settings{{QStringLiteral("STDOUT"), QStringLiteral("shared")},
                    {QStringLiteral("FFMPEG_STDOUT"), QStringLiteral("tool")},
                    {QStringLiteral("FFMPEG_S16LE_STDOUT"), QStringLiteral("format")},
                    {QStringLiteral("FFMPEG_S16LE_EXIT"), QStringLiteral("4")}}
        << QByteArray() << false << 4 << QByteArray("format") << QByteArray() << Files{};
    QTest::newRow("a setting for another format is ignored")
        << QStringLiteral("ffmpeg") << QStringList{QStringLiteral("-f"), QStringLiteral("f32le"), pipeCall}
        << Settings{{QStringLiteral("FFMPEG_STDOUT"), QStringLiteral("tool")},
                    {QStringLiteral("FFMPEG_S16LE_STDOUT"), QStringLiteral("format")},
                    {QStringLiteral("FFMPEG_S16LE_EXIT"), QStringLiteral("4")}}
        << QByteArray() << false << 0 << QByteArray("tool") << QByteArray() << Files{};
    QTest::newRow("a pipe call writes only the bytes asked for, then lingers and ends")
        << QStringLiteral("ffmpeg") << QStringList{pipeCall}
        << Settings{{QStringLiteral("PIPE_FILE"), QStringLiteral("@/pcm")},
                    {QStringLiteral("PIPE_BYTES"), QStringLiteral("3")},
                    {QStringLiteral("LINGER"), QStringLiteral("0.2")},
                    {QStringLiteral("EXIT"), QStringLiteral("2")}}
        << QByteArray() << false << 2 << QByteArray("\x01\x02\x00", 3) << QByteArray() << Files{};
    QTest::newRow("it crashes by the signal asked for")
        << QStringLiteral("ffmpeg") << QStringList{} << Settings{{QStringLiteral("SIGNAL"), QStringLiteral("KILL")}}
        << QByteArray() << true << int(SIGKILL) << QByteArray() << QByteArray() << Files{};
    QTest::newRow("a pipe call writes the given file's bytes to standard output")
        << QStringLiteral("ffmpeg") << QStringList{QStringLiteral("-i"), QStringLiteral("x"), pipeCall}
        << Settings{{QStringLiteral("PIPE_FILE"), QStringLiteral("@/pcm")}} << QByteArray() << false << 0
        << QByteArray("\x01\x02\x00\x03", 4) << QByteArray() << Files{};
    QTest::newRow("a file call leaves standard output alone and creates its file when asked")
        << QStringLiteral("ffmpeg") << QStringList{QStringLiteral("@/part_001.wav")}
        << Settings{{QStringLiteral("PIPE_FILE"), QStringLiteral("@/pcm")},
                    {QStringLiteral("CREATE_OUTPUT"), QStringLiteral("1")}}
        << QByteArray() << false << 0 << QByteArray() << QByteArray() << Files{{QStringLiteral("part_001.wav"), {}}};
    QTest::newRow("frames are copied to the numbered pattern in name order")
        << QStringLiteral("ffmpeg")
        << QStringList{QStringLiteral("-i"), QStringLiteral("v.mp4"), QStringLiteral("@/out/frame_%06d.png")}
        << Settings{{QStringLiteral("FRAMES_DIR"), QStringLiteral("@/frames")}} << QByteArray() << false << 0
        << QByteArray() << QByteArray()
        << Files{{QStringLiteral("out/frame_000001.png"), "first"}, {QStringLiteral("out/frame_000002.png"), "second"}};
    QTest::newRow("what it reads from its input is recorded")
        << QStringLiteral("ffmpeg") << QStringList{} << Settings{{QStringLiteral("STDIN_LOG"), QStringLiteral("@/stdin")}}
        << QByteArray("typed") << false << 0 << QByteArray() << QByteArray()
        << Files{{QStringLiteral("stdin"), "typed"}};
    QTest::newRow("it waits before answering when asked")
        << QStringLiteral("ffmpeg") << QStringList{}
        << Settings{{QStringLiteral("SLEEP"), QStringLiteral("0.2")}, {QStringLiteral("STDOUT"), QStringLiteral("late")}}
        << QByteArray() << false << 0 << QByteArray("late") << QByteArray() << Files{};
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
    QVERIFY(QDir(root).mkpath(QStringLiteral("frames")));
    QVERIFY(QDir(root).mkpath(QStringLiteral("out")));
    const Files given{{QStringLiteral("pcm"), QByteArray("\x01\x02\x00\x03", 4)},
                      {QStringLiteral("frames/a.png"), "first"},
                      {QStringLiteral("frames/b.png"), "second"}};
    for (auto it = given.cbegin(); it != given.cend(); ++it) {
        QFile file(folder.filePath(it.key()));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(it.value());
    }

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
    QCOMPARE(result.exitStatus == QProcess::CrashExit, crashed);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.out, out);
    QCOMPARE(result.err, err);
    for (auto it = files.cbegin(); it != files.cend(); ++it)
        QCOMPARE(readFile(folder.filePath(it.key())), it.value());
    if (!files.contains(QStringLiteral("part_001.wav")))
        QVERIFY(!QFile::exists(folder.filePath(QStringLiteral("part_001.wav"))));
}

void TestStandin::recordsEveryCall()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString log = folder.filePath(QStringLiteral("calls"));
    const QString pidFile = folder.filePath(QStringLiteral("pid"));
    ProgramSetup setup;
    setup.environment = standinEnvironment({{QStringLiteral("LOG"), log}, {QStringLiteral("PID_FILE"), pidFile}});
    const QStringList first{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("a b.wav")};
    const QStringList second{QStringLiteral("-i"), QStringLiteral("$x 'y' *"), QString(), QStringLiteral("-")};
    QCOMPARE(runProgram(QStringLiteral("ffprobe"), first, setup).exitCode, 0);
    QCOMPARE(runProgram(QStringLiteral("ffmpeg"), second, setup).exitCode, 0);
    QCOMPARE(recordedCalls(log), (QList<QStringList>{first, second}));
    QVERIFY(readFile(pidFile).trimmed().toLongLong() > 0);
}

void TestStandin::failsOnlyTheCountedCall()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    ProgramSetup setup;
    setup.environment = standinEnvironment({{QStringLiteral("COUNTER"), folder.filePath(QStringLiteral("count"))},
                                            {QStringLiteral("FAIL_AT"), QStringLiteral("2")},
                                            {QStringLiteral("STDERR"), QStringLiteral("disk full")},
                                            {QStringLiteral("EXIT"), QStringLiteral("1")}});
    const QStringList pipeCall{QStringLiteral("-")};
    const QStringList fileCall{QStringLiteral("part.wav")};
    const QList<QPair<QStringList, int>> calls{{pipeCall, 0}, {fileCall, 0}, {pipeCall, 0}, {fileCall, 1}, {fileCall, 0}};
    for (const auto &call : calls) {
        const ProgramResult result = runProgram(QStringLiteral("ffmpeg"), call.first, setup);
        QCOMPARE(result.exitCode, call.second);
        QCOMPARE(result.err, call.second ? QByteArray("disk full") : QByteArray());
    }
}

QTEST_GUILESS_MAIN(TestStandin)
#include "tst_standin.moc"

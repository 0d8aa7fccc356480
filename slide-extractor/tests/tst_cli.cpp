#include "support.h"

#include "programrun.h"
#include "standin.h"

#include <QImageReader>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// tessary run as users run it, with the stand-in ffmpeg first on its search
// path. The stand-in records its arguments and writes the frames a test
// prepared to its standard output, as ffmpeg writes them into the pipe.
class TestCli : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void ffmpegReceivesTheGuardedSamplingArguments_data();
    void ffmpegReceivesTheGuardedSamplingArguments();
    void ffmpegErrorLinesPassThrough();
    void ffmpegExitCodeIsReported();
    void ffmpegKilledBySignalIsReported();
    void missingFfmpegIsReported();
    void invalidValuesStopBeforeAnything_data();
    void invalidValuesStopBeforeAnything();
    void missingInputShowsUsageAndHelp_data();
    void missingInputShowsUsageAndHelp();
    void argumentsThatAreNotUtf8AreRefused_data();
    void argumentsThatAreNotUtf8AreRefused();
    void edgeValuesAreAccepted_data();
    void edgeValuesAreAccepted();
    void comparisonOptionsDecideWhatIsAChange_data();
    void comparisonOptionsDecideWhatIsAChange();
    void aBrokenFrameStreamStopsTheRun_data();
    void aBrokenFrameStreamStopsTheRun();
    void aFrameOfAnotherSizeIsAChange();
    void noFramesIsReported();
    void leftoverFrameFilesTakeNoPart();
    void aSlideThatCannotBeWrittenEndsTheRun_data();
    void aSlideThatCannotBeWrittenEndsTheRun();
    void aTerminalSeesTheComparisonProgress();

private:
    ProgramResult run(const QStringList &arguments);
    void addFrame(const QColor &colour, int width = 8, int height = 6);
    void addFrameBytes(const QByteArray &bytes);
    QStringList argumentsSeenByFfmpeg() const;
    QImage slideImage(const QString &path) const;

    QTemporaryDir *m_temp = nullptr;
    QString m_work; // working directory of the run
    QString m_stream; // the frame stream the stand-in writes
    QString m_argsFile;
    QProcessEnvironment m_environment;
};

void TestCli::init()
{
    m_temp = new QTemporaryDir;
    QVERIFY(m_temp->isValid());
    QDir root(m_temp->path());
    QVERIFY(root.mkdir(QStringLiteral("work")));
    m_work = root.filePath(QStringLiteral("work"));
    m_stream = root.filePath(QStringLiteral("stream.pam"));
    QVERIFY(writeBytes(m_stream, QByteArray()));
    m_argsFile = root.filePath(QStringLiteral("arguments"));
    m_environment = standinEnvironment({{QStringLiteral("LOG"), m_argsFile}, {QStringLiteral("PIPE_FILE"), m_stream}});
}

void TestCli::cleanup()
{
    delete m_temp;
    m_temp = nullptr;
}

ProgramResult TestCli::run(const QStringList &arguments)
{
    ProgramSetup setup;
    setup.workingDirectory = m_work;
    setup.environment = m_environment;
    return runProgram(QStringLiteral(TESSARY_BIN), arguments, setup);
}

void TestCli::addFrame(const QColor &colour, int width, int height)
{
    addFrameBytes(pamFrame(solidImage(colour, width, height)));
}

void TestCli::addFrameBytes(const QByteArray &bytes)
{
    QVERIFY(writeBytes(m_stream, readBytes(m_stream) + bytes));
}

QImage TestCli::slideImage(const QString &path) const
{
    return QImage(QDir(m_work).filePath(path)).convertToFormat(QImage::Format_RGB888);
}

QStringList TestCli::argumentsSeenByFfmpeg() const
{
    const QList<QStringList> calls = recordedCalls(m_argsFile);
    if (calls.size() != 1)
        return {QStringLiteral("<ffmpeg started %1 times>").arg(calls.size())};
    return calls.first();
}

void TestCli::ffmpegReceivesTheGuardedSamplingArguments_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("expectedInput");
    QTest::addColumn<QString>("expectedRate");
    QTest::addColumn<QString>("slideDir");

    QTest::newRow("the defaults sample one frame per second into slides")
        << QStringList({QStringLiteral("--input"), QStringLiteral("talk.mp4")}) << u"./talk.mp4"_s << u"fps=1"_s
        << u"slides"_s;
    QTest::newRow("the input path is passed as typed behind ./ and the rate in decimal")
        << QStringList({QStringLiteral("--input"), QStringLiteral("videos/../my talk.mkv"), QStringLiteral("--out"),
                        QStringLiteral("out"), QStringLiteral("--fps"), QStringLiteral("12")})
        << u"./videos/../my talk.mkv"_s << u"fps=12"_s << u"out"_s;
    QTest::newRow("a directory several levels deep is created") << QStringList(
        {QStringLiteral("--out"), QStringLiteral("a/b c/d"), QStringLiteral("--input"), QStringLiteral("t.mp4")})
                                                                << u"./t.mp4"_s << u"fps=1"_s << u"a/b c/d"_s;
    QTest::newRow("a percent sign in the directory is just a character") << QStringList(
        {QStringLiteral("--input"), QStringLiteral("t.mp4"), QStringLiteral("--out"), QStringLiteral("100%/x%d")})
                                                                         << u"./t.mp4"_s << u"fps=1"_s << u"100%/x%d"_s;
    QTest::newRow("a directory starting with a dash") << QStringList(
        {QStringLiteral("--input"), QStringLiteral("t.mp4"), QStringLiteral("--out"), QStringLiteral("-slides")})
                                                      << u"./t.mp4"_s << u"fps=1"_s << u"-slides"_s;
    QTest::newRow("an input starting with a dash gets ./ in front") << QStringList(
        {QStringLiteral("--input"), QStringLiteral("-talk.mp4"), QStringLiteral("--out"), QStringLiteral("o")})
                                                                    << u"./-talk.mp4"_s << u"fps=1"_s << u"o"_s;
    QTest::newRow("names ffmpeg would read as protocols get ./ in front") << QStringList(
        {QStringLiteral("--input"), QStringLiteral("pipe:x"), QStringLiteral("--out"), QStringLiteral("http:w")})
                                                                          << u"./pipe:x"_s << u"fps=1"_s << u"http:w"_s;
}

void TestCli::ffmpegReceivesTheGuardedSamplingArguments()
{
    QFETCH(QStringList, options);
    QFETCH(QString, expectedInput);
    QFETCH(QString, expectedRate);
    QFETCH(QString, slideDir);

    addFrame(Qt::red);
    const ProgramResult result = run(options);

    // Quiet but for errors, never reading standard input, frames into the
    // pipe; the output folder is tessary's own business.
    QCOMPARE(argumentsSeenByFfmpeg(),
             QStringList({QStringLiteral("-hide_banner"), QStringLiteral("-nostats"), QStringLiteral("-loglevel"),
                          QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-i"), expectedInput,
                          QStringLiteral("-vf"), expectedRate, QStringLiteral("-f"), QStringLiteral("image2pipe"),
                          QStringLiteral("-c:v"), QStringLiteral("pam"), QStringLiteral("-")}));
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.out, "00:00:00 - 00:00:00\t" + slideDir.toUtf8() + "/slide_0001.png\n");
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(directoryNames(QDir(m_work).filePath(slideDir)), QStringList({QStringLiteral("slide_0001.png")}));
    QCOMPARE(slideImage(slideDir + QStringLiteral("/slide_0001.png")),
             solidImage(Qt::red).convertToFormat(QImage::Format_RGB888));
}

void TestCli::ffmpegErrorLinesPassThrough()
{
    // An error ffmpeg gets over (a damaged stretch of the video) is shown
    // as it words it; the run goes on.
    addFrame(Qt::red);
    addFrame(Qt::blue);
    m_environment.insert(QStringLiteral("STANDIN_STDERR"),
                         QStringLiteral("[h264 @ 0x1] error while decoding MB 3 7\n"));
    const ProgramResult result =
        run({QStringLiteral("--input"), QStringLiteral("talk.mp4"), QStringLiteral("--out"), QStringLiteral("out")});

    QCOMPARE(result.err, QByteArray("[h264 @ 0x1] error while decoding MB 3 7\n"));
    QCOMPARE(result.out, QByteArray("00:00:00 - 00:00:00\tout/slide_0001.png\n"
                                    "00:00:01 - 00:00:01\tout/slide_0002.png\n"));
    QCOMPARE(result.exitCode, 0);
}

void TestCli::ffmpegExitCodeIsReported()
{
    addFrame(Qt::red);
    m_environment.insert(QStringLiteral("STANDIN_EXIT"), QStringLiteral("3"));
    m_environment.insert(QStringLiteral("STANDIN_STDERR"), QStringLiteral("stand-in complaint\n"));
    const ProgramResult result =
        run({QStringLiteral("--input"), QStringLiteral("broken.mp4"), QStringLiteral("--out"), QStringLiteral("out")});

    QCOMPARE(result.err, QByteArray("stand-in complaint\nffmpeg failed: ffmpeg exited with code 3\n"));
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    // The slide made from what arrived before the failure stays.
    QCOMPARE(directoryNames(QDir(m_work).filePath(QStringLiteral("out"))),
             QStringList({QStringLiteral("slide_0001.png")}));
}

void TestCli::ffmpegKilledBySignalIsReported()
{
    m_environment.insert(QStringLiteral("STANDIN_SIGNAL"), QStringLiteral("KILL"));
    const ProgramResult result = run({QStringLiteral("--input"), QStringLiteral("talk.mp4")});

    QCOMPARE(result.err, QByteArray("ffmpeg failed: ffmpeg exited with code 9\n"));
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
}

void TestCli::missingFfmpegIsReported()
{
    const QString emptyBin = QDir(m_temp->path()).filePath(QStringLiteral("empty-bin"));
    QVERIFY(QDir().mkpath(emptyBin));
    m_environment = noToolsEnvironment(emptyBin);

    // The reason is the process facility's own text: ask it the same way.
    QString reason;
    {
        const ScopedEnvironment noTools(m_environment);
        QProcess probe;
        probe.setProgram(QStringLiteral("ffmpeg"));
        probe.start(QIODevice::ReadWrite);
        QVERIFY(!probe.waitForFinished(-1));
        reason = probe.errorString();
    }
    QVERIFY(!reason.isEmpty());

    const ProgramResult result =
        run({QStringLiteral("--input"), QStringLiteral("talk.mp4"), QStringLiteral("--out"), QStringLiteral("out")});
    QCOMPARE(result.err, "ffmpeg failed: Failed to run ffmpeg: " + reason.toUtf8() + "\n");
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    QVERIFY(QFileInfo(QDir(m_work).filePath(QStringLiteral("out"))).isDir());
}

void TestCli::invalidValuesStopBeforeAnything_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("expectedError");

    const QByteArray fps = "Invalid fps value\n";
    const QByteArray threshold = "Invalid threshold value\n";
    const QByteArray changes = "Invalid video-changes value\n";
    const QByteArray window = "Invalid video-window value\n";

    QTest::newRow("fps 2.5 is not an integer") << QStringList({QStringLiteral("--fps"), QStringLiteral("2.5")}) << fps;
    QTest::newRow("fps 0") << QStringList({QStringLiteral("--fps"), QStringLiteral("0")}) << fps;
    QTest::newRow("fps -3") << QStringList({QStringLiteral("--fps"), QStringLiteral("-3")}) << fps;
    QTest::newRow("fps x") << QStringList({QStringLiteral("--fps"), QStringLiteral("x")}) << fps;
    QTest::newRow("fps empty") << QStringList({QStringLiteral("--fps"), QStringLiteral("")}) << fps;
    QTest::newRow("fps too large for 32 bits")
        << QStringList({QStringLiteral("--fps"), QStringLiteral("4294967297")}) << fps;
    QTest::newRow("a bad fps is reported before a bad threshold") << QStringList(
        {QStringLiteral("--threshold"), QStringLiteral("abc"), QStringLiteral("--fps"), QStringLiteral("0")})
                                                                  << fps;
    QTest::newRow("threshold abc") << QStringList({QStringLiteral("--threshold"), QStringLiteral("abc")}) << threshold;
    QTest::newRow("threshold empty") << QStringList({QStringLiteral("--threshold"), QStringLiteral("")}) << threshold;
    QTest::newRow("a bad threshold is reported before bad video values")
        << QStringList({QStringLiteral("--video-window"), QStringLiteral("0"), QStringLiteral("--video-changes"),
                        QStringLiteral("-1"), QStringLiteral("--threshold"), QStringLiteral("1,5")})
        << threshold;
    QTest::newRow("video-changes -1") << QStringList({QStringLiteral("--video-changes"), QStringLiteral("-1")})
                                      << changes;
    QTest::newRow("video-changes 1.5") << QStringList({QStringLiteral("--video-changes"), QStringLiteral("1.5")})
                                       << changes;
    QTest::newRow("video-changes many") << QStringList({QStringLiteral("--video-changes"), QStringLiteral("many")})
                                        << changes;
    QTest::newRow("bad video-changes is reported before a bad window") << QStringList(
        {QStringLiteral("--video-window"), QStringLiteral("x"), QStringLiteral("--video-changes"), QStringLiteral("x")})
                                                                       << changes;
    QTest::newRow("video-window 0") << QStringList({QStringLiteral("--video-window"), QStringLiteral("0")}) << window;
    QTest::newRow("video-window -15") << QStringList({QStringLiteral("--video-window"), QStringLiteral("-15")})
                                      << window;
    QTest::newRow("video-window 1e3") << QStringList({QStringLiteral("--video-window"), QStringLiteral("1e3")})
                                      << window;

    const QByteArray compare = "Invalid compare value\n";
    QTest::newRow("a bad video-window is reported before a bad compare mode") << QStringList(
        {QStringLiteral("--compare"), QStringLiteral("median"), QStringLiteral("--video-window"), QStringLiteral("0")})
                                                                              << window;
    QTest::newRow("compare median is no mode")
        << QStringList({QStringLiteral("--compare"), QStringLiteral("median")}) << compare;
    QTest::newRow("compare empty") << QStringList({QStringLiteral("--compare"), QStringLiteral("")}) << compare;
    QTest::newRow("compare Robust in capitals")
        << QStringList({QStringLiteral("--compare"), QStringLiteral("Robust")}) << compare;
    QTest::newRow("a bad compare mode is reported before a bad ignore area") << QStringList(
        {QStringLiteral("--ignore"), QStringLiteral("x"), QStringLiteral("--compare"), QStringLiteral("fast")})
                                                                             << compare;

    const auto ignore = [](const QByteArray &value) { return "Invalid ignore value: " + value + "\n"; };
    QTest::newRow("ignore with three numbers")
        << QStringList({QStringLiteral("--ignore"), QStringLiteral("1,2,3")}) << ignore("1,2,3");
    QTest::newRow("ignore with five numbers")
        << QStringList({QStringLiteral("--ignore"), QStringLiteral("1,2,3,4,5")}) << ignore("1,2,3,4,5");
    QTest::newRow("ignore with words") << QStringList({QStringLiteral("--ignore"), QStringLiteral("a,b,c,d")})
                                       << ignore("a,b,c,d");
    QTest::newRow("ignore with a fraction")
        << QStringList({QStringLiteral("--ignore"), QStringLiteral("1.5,2,3,4")}) << ignore("1.5,2,3,4");
    QTest::newRow("ignore with x separators")
        << QStringList({QStringLiteral("--ignore"), QStringLiteral("10x20x30x40")}) << ignore("10x20x30x40");
    QTest::newRow("ignore empty") << QStringList({QStringLiteral("--ignore"), QStringLiteral("")}) << ignore("");
    QTest::newRow("ignore with a width of 0")
        << QStringList({QStringLiteral("--ignore"), QStringLiteral("0,0,0,5")}) << ignore("0,0,0,5");
    QTest::newRow("ignore with a negative height")
        << QStringList({QStringLiteral("--ignore"), QStringLiteral("0,0,5,-5")}) << ignore("0,0,5,-5");
    QTest::newRow("ignore reaching past the largest coordinate")
        << QStringList({QStringLiteral("--ignore"), QStringLiteral("2147483647,0,1,1")}) << ignore("2147483647,0,1,1");
    QTest::newRow("ignore with a percentage width of 0")
        << QStringList({QStringLiteral("--ignore"), QStringLiteral("0,0,0%,5")}) << ignore("0,0,0%,5");
    QTest::newRow("ignore with a negative percentage height")
        << QStringList({QStringLiteral("--ignore"), QStringLiteral("0,0,5,-1%")}) << ignore("0,0,5,-1%");
    QTest::newRow("ignore with a bare percent sign")
        << QStringList({QStringLiteral("--ignore"), QStringLiteral("%,0,5,5")}) << ignore("%,0,5,5");
    QTest::newRow("ignore with nan percent")
        << QStringList({QStringLiteral("--ignore"), QStringLiteral("nan%,0,5,5")}) << ignore("nan%,0,5,5");
    QTest::newRow("ignore with an exponent in a percentage")
        << QStringList({QStringLiteral("--ignore"), QStringLiteral("0,0,1e400%,5")}) << ignore("0,0,1e400%,5");
    QTest::newRow("ignore with a percent sign in front")
        << QStringList({QStringLiteral("--ignore"), QStringLiteral("0,0,%5,5")}) << ignore("0,0,%5,5");
    QTest::newRow("ignore with a space before the percent sign")
        << QStringList({QStringLiteral("--ignore"), QStringLiteral("0,0,5 %,5")}) << ignore("0,0,5 %,5");
    QTest::newRow("the first bad of several ignore areas is reported")
        << QStringList({QStringLiteral("--ignore"), QStringLiteral("0,0,10,10"), QStringLiteral("--ignore"),
                        QStringLiteral("9,9,9"), QStringLiteral("--ignore"), QStringLiteral("y")})
        << ignore("9,9,9");
    QTest::newRow("a bad ignore area with robust mode and a bad threshold reports the threshold")
        << QStringList({QStringLiteral("--ignore"), QStringLiteral("1"), QStringLiteral("--compare"),
                        QStringLiteral("robust"), QStringLiteral("--threshold"), QStringLiteral("t")})
        << threshold;
}

void TestCli::invalidValuesStopBeforeAnything()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, expectedError);

    addFrame(Qt::red);
    const ProgramResult result = run(QStringList({QStringLiteral("--input"), QStringLiteral("talk.mp4"),
                                                  QStringLiteral("--out"), QStringLiteral("out")})
                                     + options);

    QCOMPARE(result.err, expectedError);
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(directoryNames(m_work), QStringList());
    QVERIFY(!QFileInfo::exists(m_argsFile));
}

void TestCli::missingInputShowsUsageAndHelp_data()
{
    QTest::addColumn<QStringList>("options");

    QTest::newRow("no options at all") << QStringList();
    QTest::newRow("other options but no input")
        << QStringList({QStringLiteral("--out"), QStringLiteral("out"), QStringLiteral("--fps"), QStringLiteral("2")});
    QTest::newRow("an empty input") << QStringList(
        {QStringLiteral("--input"), QStringLiteral(""), QStringLiteral("--out"), QStringLiteral("out")});
    QTest::newRow("no input wins over bad values") << QStringList({QStringLiteral("--fps"), QStringLiteral("0")});
    QTest::newRow("an argument that belongs to no option")
        << QStringList({QStringLiteral("--input"), QStringLiteral("talk.mp4"), QStringLiteral("other.mp4")});
    QTest::newRow("the input given without its option") << QStringList({QStringLiteral("talk.mp4")});
}

void TestCli::missingInputShowsUsageAndHelp()
{
    QFETCH(QStringList, options);

    const ProgramResult help = run({QStringLiteral("--help")});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains("--input <file>"));
    QVERIFY(help.out.contains("Detect slide changes and export key frames"));

    const ProgramResult result = run(options);
    QCOMPARE(result.err, QByteArray("Usage: tessary --input file [--out DIR] [--fps N]\n"));
    QCOMPARE(result.out, help.out);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(directoryNames(m_work), QStringList());
    QVERIFY(!QFileInfo::exists(m_argsFile));
}

void TestCli::argumentsThatAreNotUtf8AreRefused_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QByteArray>("expectedError");

    QTest::newRow("an input name in Latin-1") << QList<QByteArray>{"--input", "caf\xe9.mp4"}
                                              << QByteArray("Argument is not valid UTF-8: caf\xef\xbf\xbd.mp4\n");
    QTest::newRow("an output folder name in Latin-1")
        << QList<QByteArray>{"--input", "talk.mp4", "--out", "r\xe9sum\xe9"}
        << QByteArray("Argument is not valid UTF-8: r\xef\xbf\xbdsum\xef\xbf\xbd\n");
}

void TestCli::argumentsThatAreNotUtf8AreRefused()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(QByteArray, expectedError);

    ProgramSetup setup;
    setup.workingDirectory = m_work;
    setup.environment = m_environment;
    const ProgramResult result = runProgramWithByteArguments(QStringLiteral(TESSARY_BIN), arguments, setup);
    QCOMPARE(result.err, expectedError);
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    // No folder is made, not even one with U+FFFD in its name, and ffmpeg
    // never starts.
    QCOMPARE(directoryNames(m_work), QStringList());
    QVERIFY(!QFileInfo::exists(m_argsFile));
}

void TestCli::edgeValuesAreAccepted_data()
{
    QTest::addColumn<QStringList>("options");

    QTest::newRow("threshold 5") << QStringList({QStringLiteral("--threshold"), QStringLiteral("5")});
    QTest::newRow("threshold -1") << QStringList({QStringLiteral("--threshold"), QStringLiteral("-1")});
    QTest::newRow("threshold nan") << QStringList({QStringLiteral("--threshold"), QStringLiteral("nan")});
    QTest::newRow("video-changes 0") << QStringList({QStringLiteral("--video-changes"), QStringLiteral("0")});
    QTest::newRow("video-window 1") << QStringList({QStringLiteral("--video-window"), QStringLiteral("1")});
    QTest::newRow("everything large") << QStringList({QStringLiteral("--fps"), QStringLiteral("2147483647"),
                                                      QStringLiteral("--video-window"), QStringLiteral("2147483647"),
                                                      QStringLiteral("--video-changes"), QStringLiteral("2147483647")});
    QTest::newRow("compare mean") << QStringList({QStringLiteral("--compare"), QStringLiteral("mean")});
    QTest::newRow("compare robust") << QStringList({QStringLiteral("--compare"), QStringLiteral("robust")});
    QTest::newRow("compare robust with a threshold of its own") << QStringList(
        {QStringLiteral("--compare"), QStringLiteral("robust"), QStringLiteral("--threshold"), QStringLiteral("0.5")});
    QTest::newRow("ignore an area partly outside the frame")
        << QStringList({QStringLiteral("--ignore"), QStringLiteral("-5,-5,100,100")});
    QTest::newRow("ignore the whole frame and more, twice")
        << QStringList({QStringLiteral("--ignore"), QStringLiteral("0,0,8,6"), QStringLiteral("--ignore"),
                        QStringLiteral("0,0,2147483647,2147483647")});
    QTest::newRow("ignore in robust mode") << QStringList(
        {QStringLiteral("--compare"), QStringLiteral("robust"), QStringLiteral("--ignore"), QStringLiteral("1,1,2,2")});
    QTest::newRow("ignore a band in percent")
        << QStringList({QStringLiteral("--ignore"), QStringLiteral("0,83%,100%,17%")});
    QTest::newRow("ignore with fractions of a percent and a negative corner")
        << QStringList({QStringLiteral("--ignore"), QStringLiteral("-12.5%,-3,200.25%,99999999999999999999%")});
    QTest::newRow("ignore from the smallest coordinates")
        << QStringList({QStringLiteral("--ignore"), QStringLiteral("-2147483648,-2147483648,2147483647,2147483647")});
}

void TestCli::edgeValuesAreAccepted()
{
    QFETCH(QStringList, options);

    addFrame(Qt::blue);
    const ProgramResult result = run(QStringList({QStringLiteral("--input"), QStringLiteral("talk.mp4"),
                                                  QStringLiteral("--out"), QStringLiteral("out")})
                                     + options);

    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.out, QByteArray("00:00:00 - 00:00:00\tout/slide_0001.png\n"));
    QCOMPARE(result.exitCode, 0);
}

void TestCli::comparisonOptionsDecideWhatIsAChange_data()
{
    QTest::addColumn<QList<QImage>>("frames");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("slides");

    // 80x80 pixels: 10x10 blocks of 8x8 for the robust measure.
    const QImage page = solidImage(QColor(220, 220, 220), 80, 80);
    QImage brighter = solidImage(QColor(232, 232, 232), 80, 80);
    QImage inset = page;
    for (int y = 50; y < 80; ++y)
        for (int x = 50; x < 80; ++x)
            inset.setPixelColor(x, y, QColor((x * 37) % 256, (y * 11) % 256, 90));
    QImage oneBlock = page;
    for (int y = 8; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            oneBlock.setPixelColor(x, y, Qt::black);

    const QList<QImage> flicker = {page, brighter, page};
    QTest::newRow("a brightness flicker is a change at the defaults") << flicker << QStringList() << 3;
    QTest::newRow("a brightness flicker is no change in robust mode")
        << flicker << QStringList({QStringLiteral("--compare"), QStringLiteral("robust")}) << 1;
    QTest::newRow("mean mode by name is the default comparison")
        << flicker << QStringList({QStringLiteral("--compare"), QStringLiteral("mean")}) << 3;

    const QList<QImage> moving = {page, inset, page};
    QTest::newRow("a moving corner is a change at the defaults") << moving << QStringList() << 3;
    QTest::newRow("a moving corner left out is no change")
        << moving << QStringList({QStringLiteral("--ignore"), QStringLiteral("50,50,30,30")}) << 1;
    QTest::newRow("an area that leaves a third of the corner in still sees the change")
        << moving << QStringList({QStringLiteral("--ignore"), QStringLiteral("60,50,20,30")}) << 3;
    QTest::newRow("a moving corner left out in robust mode, from two areas")
        << moving
        << QStringList({QStringLiteral("--compare"), QStringLiteral("robust"), QStringLiteral("--ignore"),
                        QStringLiteral("50,50,30,15"), QStringLiteral("--ignore"), QStringLiteral("50,65,99,99")})
        << 1;

    QTest::newRow("a moving corner left out in percent")
        << moving << QStringList({QStringLiteral("--ignore"), QStringLiteral("62.5%,62.5%,37.5%,37.5%")}) << 1;
    QTest::newRow("a moving corner left out in percent in robust mode")
        << moving
        << QStringList({QStringLiteral("--compare"), QStringLiteral("robust"), QStringLiteral("--ignore"),
                        QStringLiteral("50,62.5%,100%,50")})
        << 1;
    QTest::newRow("an area left of the frame from the smallest coordinates leaves the corner in")
        << moving
        << QStringList({QStringLiteral("--ignore"), QStringLiteral("-2147483648,-2147483648,2147483647,2147483647")})
        << 3;

    const QList<QImage> flat = {solidImage(Qt::red, 80, 80), solidImage(Qt::blue, 80, 80),
                                solidImage(Qt::green, 80, 80)};
    QTest::newRow("red, blue, green are three slides in robust mode")
        << flat << QStringList({QStringLiteral("--compare"), QStringLiteral("robust")}) << 3;
    QTest::newRow("red, blue, green 9 pixels square are three slides in robust mode")
        << QList<QImage>({solidImage(Qt::red, 9, 9), solidImage(Qt::blue, 9, 9), solidImage(Qt::green, 9, 9)})
        << QStringList({QStringLiteral("--compare"), QStringLiteral("robust")}) << 3;
    QTest::newRow("black, white, black 5 pixels square are three slides in robust mode")
        << QList<QImage>({solidImage(Qt::black, 5, 5), solidImage(Qt::white, 5, 5), solidImage(Qt::black, 5, 5)})
        << QStringList({QStringLiteral("--compare"), QStringLiteral("robust")}) << 3;

    // One block of a hundred: a robust score of 0.99.
    const QList<QImage> block = {page, oneBlock};
    QTest::newRow("robust mode at its own threshold sees one changed block in a hundred")
        << block << QStringList({QStringLiteral("--compare"), QStringLiteral("robust")}) << 2;
    QTest::newRow("robust mode with a threshold given uses that threshold")
        << block
        << QStringList({QStringLiteral("--compare"), QStringLiteral("robust"), QStringLiteral("--threshold"),
                        QStringLiteral("0.99")})
        << 1;
    QTest::newRow("the mean threshold given in robust mode is taken as given")
        << block
        << QStringList({QStringLiteral("--threshold"), QStringLiteral("0.99"), QStringLiteral("--compare"),
                        QStringLiteral("robust")})
        << 1;
}

void TestCli::comparisonOptionsDecideWhatIsAChange()
{
    QFETCH(QList<QImage>, frames);
    QFETCH(QStringList, options);
    QFETCH(int, slides);

    QVERIFY(writeBytes(m_stream, pamStream(frames)));
    const ProgramResult result = run(QStringList({QStringLiteral("--input"), QStringLiteral("talk.mp4"),
                                                  QStringLiteral("--out"), QStringLiteral("out")})
                                     + options);

    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out.count('\n'), slides);
    QCOMPARE(directoryNames(QDir(m_work).filePath(QStringLiteral("out"))).size(), slides);
    QCOMPARE(argumentsSeenByFfmpeg().size(), 14);
}

void TestCli::aBrokenFrameStreamStopsTheRun_data()
{
    QTest::addColumn<int>("wholeFrames");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QByteArray>("expectedError");

    const QByteArray half = pamFrame(solidImage(Qt::green)).left(60);
    QTest::newRow("the stream ends inside the only frame")
        << 0 << half << QByteArray("ffmpeg failed: Frame stream ended inside frame 1\n");
    QTest::newRow("the stream ends inside the fourth frame")
        << 3 << half << QByteArray("ffmpeg failed: Frame stream ended inside frame 4\n");
    QTest::newRow("a frame that is no picture after two")
        << 2 << QByteArray("\x89PNG\r\n\x1a\n") << QByteArray("ffmpeg failed: Unreadable frame header at frame 3\n");
}

void TestCli::aBrokenFrameStreamStopsTheRun()
{
    QFETCH(int, wholeFrames);
    QFETCH(QByteArray, tail);
    QFETCH(QByteArray, expectedError);

    for (int i = 0; i < wholeFrames; ++i)
        addFrame(i % 2 ? Qt::red : Qt::blue);
    addFrameBytes(tail);
    const ProgramResult result =
        run({QStringLiteral("--input"), QStringLiteral("talk.mp4"), QStringLiteral("--out"), QStringLiteral("out")});

    QCOMPARE(result.err, expectedError);
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    // The first slide is certain as soon as its frame is there; it stays.
    QCOMPARE(directoryNames(QDir(m_work).filePath(QStringLiteral("out"))),
             wholeFrames > 0 ? QStringList({QStringLiteral("slide_0001.png")}) : QStringList());
}

void TestCli::aFrameOfAnotherSizeIsAChange()
{
    addFrame(Qt::red);
    addFrame(Qt::red);
    addFrame(Qt::red, 10, 6);
    addFrame(Qt::red, 10, 6);
    const ProgramResult result =
        run({QStringLiteral("--input"), QStringLiteral("talk.mp4"), QStringLiteral("--out"), QStringLiteral("out")});

    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.out, QByteArray("00:00:00 - 00:00:01\tout/slide_0001.png\n"
                                    "00:00:02 - 00:00:03\tout/slide_0002.png\n"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(slideImage(QStringLiteral("out/slide_0001.png")).size(), QSize(8, 6));
    QCOMPARE(slideImage(QStringLiteral("out/slide_0002.png")).size(), QSize(10, 6));
}

void TestCli::noFramesIsReported()
{
    const ProgramResult result =
        run({QStringLiteral("--input"), QStringLiteral("talk.mp4"), QStringLiteral("--out"), QStringLiteral("out")});

    QCOMPARE(result.err, QByteArray("no frames extracted\n"));
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(argumentsSeenByFfmpeg().size(), 14);
    QCOMPARE(directoryNames(QDir(m_work).filePath(QStringLiteral("out"))), QStringList());
}

void TestCli::leftoverFrameFilesTakeNoPart()
{
    // Frame files of a run of an earlier version stay as they are and are
    // neither compared nor made into slides.
    QVERIFY(QDir(m_work).mkdir(QStringLiteral("out")));
    QVERIFY(writeSolidPng(QDir(m_work).filePath(QStringLiteral("out/frame_000009.png")), Qt::blue));
    QVERIFY(writeSolidPng(QDir(m_work).filePath(QStringLiteral("out/frame_000002.png")), Qt::green));
    const QByteArray green = readBytes(QDir(m_work).filePath(QStringLiteral("out/frame_000002.png")));
    addFrame(Qt::red);
    addFrame(Qt::red);
    addFrame(Qt::red);
    const ProgramResult result = run({QStringLiteral("--input"), QStringLiteral("talk.mp4"), QStringLiteral("--out"),
                                      QStringLiteral("out"), QStringLiteral("--fps"), QStringLiteral("2")});

    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.out, QByteArray("00:00:00 - 00:00:01\tout/slide_0001.png\n"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(directoryNames(QDir(m_work).filePath(QStringLiteral("out"))),
             QStringList({QStringLiteral("frame_000002.png"), QStringLiteral("frame_000009.png"),
                          QStringLiteral("slide_0001.png")}));
    QCOMPARE(slideImage(QStringLiteral("out/slide_0001.png")),
             solidImage(Qt::red).convertToFormat(QImage::Format_RGB888));
    QCOMPARE(readBytes(QDir(m_work).filePath(QStringLiteral("out/frame_000002.png"))), green);
}

void TestCli::aSlideThatCannotBeWrittenEndsTheRun_data()
{
    QTest::addColumn<int>("blockedSlide");

    QTest::newRow("the first slide") << 1;
    QTest::newRow("the third slide") << 3;
}

void TestCli::aSlideThatCannotBeWrittenEndsTheRun()
{
    QFETCH(int, blockedSlide);

    // A folder with something in it where the slide should go.
    const QString blocked = QStringLiteral("out/slide_%1.png").arg(blockedSlide, 4, 10, QLatin1Char('0'));
    QVERIFY(QDir(m_work).mkpath(blocked + QStringLiteral("/taken")));
    const QString reason = saveFileError(QDir(m_work).filePath(blocked));
    // Four slides of four frames each: too slow a change for moving picture.
    const QList<QColor> colours = {Qt::blue, Qt::red, Qt::green, Qt::white};
    for (int i = 0; i < 16; ++i)
        addFrame(colours.at(i / 4));
    const ProgramResult result =
        run({QStringLiteral("--input"), QStringLiteral("talk.mp4"), QStringLiteral("--out"), QStringLiteral("out")});

    QCOMPARE(result.err, "failed to write " + blocked.toUtf8() + ": " + reason.toUtf8() + "\n");
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    // The slides before it stay; none after it is written.
    QStringList expectedNames;
    for (int number = 1; number <= blockedSlide; ++number)
        expectedNames.append(QStringLiteral("slide_%1.png").arg(number, 4, 10, QLatin1Char('0')));
    QCOMPARE(directoryNames(QDir(m_work).filePath(QStringLiteral("out"))), expectedNames);
    QVERIFY(QFileInfo(QDir(m_work).filePath(blocked)).isDir());
}

void TestCli::aTerminalSeesTheComparisonProgress()
{
    if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
        QSKIP("no 'script' program to give tessary a terminal");
    addFrame(Qt::red);
    addFrame(Qt::red);
    addFrame(Qt::blue);
    // script(1) runs the command on a pseudo-terminal and copies what it shows.
    const QString command = QStringLiteral("'%1' --input talk.mp4 --out out").arg(QStringLiteral(TESSARY_BIN));
    ProgramSetup setup;
    setup.workingDirectory = m_work;
    setup.environment = m_environment;
    const ProgramResult result =
        runProgram(QStringLiteral("script"), {QStringLiteral("-qec"), command, QStringLiteral("/dev/null")}, setup);

    QCOMPARE(result.exitCode, 0);
    QByteArray shown = result.out;
    // Updates come at most every tenth of a second, so the middle one may be
    // skipped; the line ends on the full count, shown once.
    shown.replace("\rframe 2", "");
    // The terminal turns each line feed into a carriage return and a line feed.
    QCOMPARE(shown, QByteArray("\rframe 1\rframe 3\r\n"
                               "00:00:00 - 00:00:01\tout/slide_0001.png\r\n"
                               "00:00:02 - 00:00:02\tout/slide_0002.png\r\n"));
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"

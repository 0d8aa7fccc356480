#include "support.h"

#include "programrun.h"
#include "standin.h"

#include <QImageReader>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>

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
    void aRefusalStopsBeforeAnything();
    void aMissingInputLeavesNothing_data();
    void aMissingInputLeavesNothing();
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
    void aTerminalSeesTheComparisonProgress_data();
    void aTerminalSeesTheComparisonProgress();

private:
    ProgramResult run(const QStringList &arguments);
    void addFrame(const QColor &colour, int width = 8, int height = 6);
    void addFrameBytes(const QByteArray &bytes);
    QStringList argumentsSeenByFfmpeg() const;
    QImage slideImage(const QString &path) const;

    // Owned here: created in init and deleted in cleanup. The folder and everything in it
    // disappear with it.
    QTemporaryDir *m_temp = nullptr;
    // Paths and environment filled in by makeStandinFolder from the temporary folder's path.
    StandinFolder m_run;
};

void TestCli::init()
{
    m_temp = new QTemporaryDir;
    QVERIFY(m_temp->isValid());
    // Creates the work folder and an empty frame stream. A test that adds no frames therefore runs
    // tessary on an empty stream.
    QVERIFY(makeStandinFolder(m_temp->path(), &m_run));
}

void TestCli::cleanup()
{
    delete m_temp;
    m_temp = nullptr;
}

ProgramResult TestCli::run(const QStringList &arguments)
{
    // tessary checks that its input exists before starting ffmpeg, so an empty file is placed at
    // the --input path first.
    if (!placeInputFile(m_run.work, arguments))
        QTest::qFail("the stand-in video could not be made", __FILE__, __LINE__);
    return runTessary(m_run.work, arguments, m_run.environment);
}

void TestCli::addFrame(const QColor &colour, int width, int height)
{
    addFrameBytes(pamFrame(solidImage(colour, width, height)));
}

void TestCli::addFrameBytes(const QByteArray &bytes)
{
    // Reads the whole stream and writes it back with the new bytes at the end, so frames arrive in
    // the order they were added.
    QVERIFY(writeFile(m_run.stream, readFile(m_run.stream) + bytes));
}

QImage TestCli::slideImage(const QString &path) const
{
    // Both sides of a pixel comparison are converted to RGB888, so the format the PNG was stored
    // in does not matter.
    return QImage(QDir(m_run.work).filePath(path)).convertToFormat(QImage::Format_RGB888);
}

QStringList TestCli::argumentsSeenByFfmpeg() const
{
    const QList<QStringList> calls = recordedCalls(m_run.argsFile);
    // When ffmpeg started zero times or more than once, the result is a single entry naming the
    // count. A comparison against the 14 expected arguments then fails and shows how often it
    // started.
    if (calls.size() != 1)
        return {u"<ffmpeg started %1 times>"_s.arg(calls.size())};
    return calls.first();
}

void TestCli::ffmpegReceivesTheGuardedSamplingArguments_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("expectedInput");
    QTest::addColumn<QString>("expectedRate");
    QTest::addColumn<QString>("slideDir");

    // The default frame rate gives one frame per second, and the default output folder is slides.
    QTest::newRow("the defaults sample one frame per second into slides")
        << QStringList({u"--input"_s, u"talk.mp4"_s}) << u"./talk.mp4"_s << u"fps=1"_s << u"slides"_s;
    // "videos/.." is passed as written behind "./"; placeInputFile creates the folders it names.
    QTest::newRow("the input path is passed as typed behind ./ and the rate in decimal")
        << QStringList({u"--input"_s, u"videos/../my talk.mkv"_s, u"--out"_s, u"out"_s, u"--fps"_s, u"12"_s})
        << u"./videos/../my talk.mkv"_s << u"fps=12"_s << u"out"_s;
    QTest::newRow("a directory several levels deep is created")
        << QStringList({u"--out"_s, u"a/b c/d"_s, u"--input"_s, u"t.mp4"_s}) << u"./t.mp4"_s << u"fps=1"_s
        << u"a/b c/d"_s;
    QTest::newRow("a percent sign in the directory is just a character")
        << QStringList({u"--input"_s, u"t.mp4"_s, u"--out"_s, u"100%/x%d"_s}) << u"./t.mp4"_s << u"fps=1"_s
        << u"100%/x%d"_s;
    QTest::newRow("a directory starting with a dash")
        << QStringList({u"--input"_s, u"t.mp4"_s, u"--out"_s, u"-slides"_s}) << u"./t.mp4"_s << u"fps=1"_s
        << u"-slides"_s;
    QTest::newRow("an input starting with a dash gets ./ in front")
        << QStringList({u"--input"_s, u"-talk.mp4"_s, u"--out"_s, u"o"_s}) << u"./-talk.mp4"_s << u"fps=1"_s << u"o"_s;
    // Both names contain a colon. The input gets "./" in front; the output folder is expected as
    // given.
    QTest::newRow("names ffmpeg would read as protocols get ./ in front")
        << QStringList({u"--input"_s, u"pipe:x"_s, u"--out"_s, u"http:w"_s}) << u"./pipe:x"_s << u"fps=1"_s
        << u"http:w"_s;
}

void TestCli::ffmpegReceivesTheGuardedSamplingArguments()
{
    QFETCH(QStringList, options);
    QFETCH(QString, expectedInput);
    QFETCH(QString, expectedRate);
    QFETCH(QString, slideDir);

    // A single red frame yields one slide whose start and end times are both 00:00:00.
    addFrame(Qt::red);
    const ProgramResult result = run(options);

    // Quiet but for errors, never reading standard input, frames into the
    // pipe; the output folder is tessary's own business.
    QCOMPARE(argumentsSeenByFfmpeg(), QStringList({u"-hide_banner"_s, u"-nostats"_s, u"-loglevel"_s, u"error"_s,
                                                   u"-nostdin"_s, u"-i"_s, expectedInput, u"-vf"_s, expectedRate,
                                                   u"-f"_s, u"image2pipe"_s, u"-c:v"_s, u"pam"_s, u"-"_s}));
    QCOMPARE(result.err, QByteArray());
    // The slide's path is printed relative to the working folder, joined from the --out value as
    // given.
    QCOMPARE(result.out, "00:00:00 - 00:00:00\t" + slideDir.toUtf8() + "/slide_0001.png\n");
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(directoryNames(QDir(m_run.work).filePath(slideDir)), QStringList({u"slide_0001.png"_s}));
    QCOMPARE(slideImage(slideDir + u"/slide_0001.png"_s), solidImage(Qt::red).convertToFormat(QImage::Format_RGB888));
}

void TestCli::ffmpegErrorLinesPassThrough()
{
    // An error ffmpeg gets over (a damaged stretch of the video) is shown
    // as it words it; the run goes on.
    addFrame(Qt::red);
    addFrame(Qt::blue);
    m_run.environment.insert(u"STANDIN_STDERR"_s, u"[h264 @ 0x1] error while decoding MB 3 7\n"_s);
    const ProgramResult result = run({u"--input"_s, u"talk.mp4"_s, u"--out"_s, u"out"_s});

    QCOMPARE(result.err, QByteArray("[h264 @ 0x1] error while decoding MB 3 7\n"));
    // Red then blue at the default one frame per second gives two slides, the second at 00:00:01.
    QCOMPARE(result.out, QByteArray("00:00:00 - 00:00:00\tout/slide_0001.png\n"
                                    "00:00:01 - 00:00:01\tout/slide_0002.png\n"));
    QCOMPARE(result.exitCode, 0);
}

void TestCli::ffmpegExitCodeIsReported()
{
    addFrame(Qt::red);
    m_run.environment.insert(u"STANDIN_EXIT"_s, u"3"_s);
    m_run.environment.insert(u"STANDIN_STDERR"_s, u"stand-in complaint\n"_s);
    const ProgramResult result = run({u"--input"_s, u"broken.mp4"_s, u"--out"_s, u"out"_s});

    // tessary's own report follows ffmpeg's line; nothing is printed on standard output, even
    // though a slide was written.
    QCOMPARE(result.err, QByteArray("stand-in complaint\nffmpeg failed: ffmpeg exited with code 3\n"));
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    // The slide made from what arrived before the failure stays.
    QCOMPARE(directoryNames(QDir(m_run.work).filePath(u"out"_s)), QStringList({u"slide_0001.png"_s}));
}

void TestCli::ffmpegKilledBySignalIsReported()
{
    m_run.environment.insert(u"STANDIN_SIGNAL"_s, u"KILL"_s);
    const ProgramResult result = run({u"--input"_s, u"talk.mp4"_s});

    QCOMPARE(QString::fromUtf8(result.err),
             u"ffmpeg failed: ffmpeg was killed by signal 9 (%1)\n"_s.arg(QString::fromLocal8Bit(strsignal(SIGKILL))));
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
}

void TestCli::missingFfmpegIsReported()
{
    const QString emptyBin = QDir(m_temp->path()).filePath(u"empty-bin"_s);
    QVERIFY(QDir().mkpath(emptyBin));
    m_run.environment = noToolsEnvironment(emptyBin);

    // The reason is the process facility's own text: ask it the same way.
    QString reason;
    {
        // The environment is applied only while the probe starts. QProcess then searches for
        // ffmpeg exactly as it does inside tessary, and waitForFinished returns false because
        // nothing started.
        const ScopedEnvironment noTools(m_run.environment);
        QProcess probe;
        probe.setProgram(u"ffmpeg"_s);
        probe.start(QIODevice::ReadWrite);
        QVERIFY(!probe.waitForFinished(-1));
        reason = probe.errorString();
    }
    QVERIFY(!reason.isEmpty());

    const ProgramResult result = run({u"--input"_s, u"talk.mp4"_s, u"--out"_s, u"out"_s});
    QCOMPARE(result.err, "ffmpeg failed: Failed to run ffmpeg: " + reason.toUtf8() + "\n");
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    // The output folder exists afterwards, so it is made before ffmpeg is started.
    QVERIFY(QFileInfo(QDir(m_run.work).filePath(u"out"_s)).isDir());
}

void TestCli::aRefusalStopsBeforeAnything()
{
    // Which value is refused, and in which order, is read in-process
    // (tst_options.cpp); here the program shows what only it can: the one
    // line on standard error, nothing on standard output, the exit code,
    // nothing made on disk and no ffmpeg started. The empty name comes
    // before the PDF that could not be opened: no result file is opened
    // before every value has been read.
    addFrame(Qt::red);
    // The empty contact-sheet value comes before a PDF path whose folder does not exist; only the
    // first refusal may be reported.
    const ProgramResult result = run({u"--input"_s, u"talk.mp4"_s, u"--out"_s, u"out"_s, u"--json"_s,
                                      u"--contact-sheet"_s, QString(), u"--pdf"_s, u"missing/deck.pdf"_s});

    QCOMPARE(result.err, QByteArray("Invalid contact-sheet value\n"));
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    // Only the empty input file run placed is left in the working folder.
    QCOMPARE(directoryNames(m_run.work), QStringList{u"talk.mp4"_s});
    QVERIFY(!QFileInfo::exists(m_run.argsFile));
}

void TestCli::aMissingInputLeavesNothing_data()
{
    QTest::addColumn<QString>("input");

    QTest::newRow("a video that is not there") << u"talk.mp4"_s;
    QTest::newRow("a folder named like a video") << u"talk.mkv"_s;
    QTest::newRow("a link to nothing") << u"gone.mp4"_s;
}

void TestCli::aMissingInputLeavesNothing()
{
    // Looked at before the output folder, the result files and ffmpeg: no
    // empty folder is left behind.
    QFETCH(QString, input);
    const QDir work(m_run.work);
    // Prepares the second and third rows: a folder named like a video, and a symbolic link
    // pointing at a name that does not exist.
    QVERIFY(work.mkdir(u"talk.mkv"_s));
    QVERIFY(QFile::link(u"nothing"_s, work.filePath(u"gone.mp4"_s)));
    addFrame(Qt::red);
    // runTessary is called directly rather than run, so placeInputFile does not create the missing
    // input.
    const ProgramResult result = runTessary(m_run.work,
                                            {u"--input"_s, input, u"--out"_s, u"out/deep"_s, u"--pdf"_s, u"deck.pdf"_s,
                                             u"--contact-sheet"_s, u"sheet.png"_s},
                                            m_run.environment);

    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(QString::fromUtf8(result.err), u"Input file does not exist: %1\n"_s.arg(input));
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    // Neither the out/deep folder nor any PDF or sheet file was made. The placed folder and link
    // are the only things in the working folder.
    QCOMPARE(directoryNames(m_run.work), QStringList{u"talk.mkv"_s});
    QVERIFY(QFileInfo(work.filePath(u"gone.mp4"_s)).isSymLink());
    QVERIFY(!QFileInfo::exists(m_run.argsFile));
}

void TestCli::missingInputShowsUsageAndHelp_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("files"); // in the working folder afterwards: the input, if one was named

    // Every command line that meets the usage is in tst_options.cpp; these
    // show the help that follows it, once for each kind of fault.
    QTest::newRow("no options at all") << QStringList() << QStringList();
    QTest::newRow("an argument that belongs to no option")
        << QStringList({u"--input"_s, u"talk.mp4"_s, u"other.mp4"_s}) << QStringList{u"talk.mp4"_s};
}

void TestCli::missingInputShowsUsageAndHelp()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, files);

    // The help text is read first, so the run with bad options can be required to print exactly
    // the same text on standard output.
    const ProgramResult help = run({u"--help"_s});
    QCOMPARE(help.exitCode, 0);
    QVERIFY(help.out.contains("--input <file>"));
    QVERIFY(help.out.contains("Detect slide changes and export key frames"));

    const ProgramResult result = run(options);
    // The one-line usage goes to standard error and the help to standard output.
    QCOMPARE(result.err, QByteArray("Usage: tessary --input file [--out DIR] [--fps N]\n"));
    QCOMPARE(result.out, help.out);
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(directoryNames(m_run.work), files);
    QVERIFY(!QFileInfo::exists(m_run.argsFile));
}

void TestCli::argumentsThatAreNotUtf8AreRefused_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<QByteArray>("expectedError");

    // é in Latin-1 is a single byte that is not valid UTF-8. The message shows it as U+FFFD, which
    // takes three bytes in UTF-8.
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
    setup.workingDirectory = m_run.work;
    setup.environment = m_run.environment;
    // The arguments are handed over as raw bytes, because a list of QStrings cannot hold bytes
    // that are not valid UTF-8.
    const ProgramResult result = runProgramWithByteArguments(QString::fromUtf8(TESSARY_BIN), arguments, setup);
    QCOMPARE(result.err, expectedError);
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    // No folder is made, not even one with U+FFFD in its name, and ffmpeg
    // never starts.
    QCOMPARE(directoryNames(m_run.work), QStringList());
    QVERIFY(!QFileInfo::exists(m_run.argsFile));
}

void TestCli::edgeValuesAreAccepted_data()
{
    QTest::addColumn<QStringList>("options");

    // Each row must still give the one slide of a single blue frame, with nothing on standard
    // error. This one and the next two give thresholds outside 0..1, the third a NaN.
    QTest::newRow("threshold 5") << QStringList({u"--threshold"_s, u"5"_s});
    QTest::newRow("threshold -1") << QStringList({u"--threshold"_s, u"-1"_s});
    QTest::newRow("threshold nan") << QStringList({u"--threshold"_s, u"nan"_s});
    QTest::newRow("video-changes 0") << QStringList({u"--video-changes"_s, u"0"_s});
    QTest::newRow("video-window 1") << QStringList({u"--video-window"_s, u"1"_s});
    // 2147483647 is the largest int, given to all three options at once.
    QTest::newRow("everything large") << QStringList(
        {u"--fps"_s, u"2147483647"_s, u"--video-window"_s, u"2147483647"_s, u"--video-changes"_s, u"2147483647"_s});
    QTest::newRow("compare mean") << QStringList({u"--compare"_s, u"mean"_s});
    QTest::newRow("compare robust") << QStringList({u"--compare"_s, u"robust"_s});
    QTest::newRow("compare robust with a threshold of its own")
        << QStringList({u"--compare"_s, u"robust"_s, u"--threshold"_s, u"0.5"_s});
    QTest::newRow("ignore an area partly outside the frame") << QStringList({u"--ignore"_s, u"-5,-5,100,100"_s});
    // 8x6 is the size addFrame uses by default, so the first area covers the frame exactly and the
    // second reaches far past it.
    QTest::newRow("ignore the whole frame and more, twice")
        << QStringList({u"--ignore"_s, u"0,0,8,6"_s, u"--ignore"_s, u"0,0,2147483647,2147483647"_s});
    QTest::newRow("ignore in robust mode") << QStringList({u"--compare"_s, u"robust"_s, u"--ignore"_s, u"1,1,2,2"_s});
    QTest::newRow("ignore a band in percent") << QStringList({u"--ignore"_s, u"0,83%,100%,17%"_s});
    QTest::newRow("ignore with fractions of a percent and a negative corner")
        << QStringList({u"--ignore"_s, u"-12.5%,-3,200.25%,99999999999999999999%"_s});
    // The area runs from -2147483648 for 2147483647 pixels, so it ends at -1 and lies wholly left
    // of and above the frame.
    QTest::newRow("ignore from the smallest coordinates")
        << QStringList({u"--ignore"_s, u"-2147483648,-2147483648,2147483647,2147483647"_s});
}

void TestCli::edgeValuesAreAccepted()
{
    QFETCH(QStringList, options);

    addFrame(Qt::blue);
    const ProgramResult result = run(QStringList({u"--input"_s, u"talk.mp4"_s, u"--out"_s, u"out"_s}) + options);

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
    // Twelve levels brighter: the mean score is 1 - 12/255 ≈ 0.953, below the mean threshold of
    // 0.99, so mean mode counts a change. The shift lies within the robust measure's flicker limit
    // of 25.5 levels.
    QImage brighter = solidImage(QColor(232, 232, 232), 80, 80);
    QImage inset = page;
    // A 30x30 corner at x and y 50..79 is filled with varied colours. It covers blocks 7..9 fully
    // and block 6 partly in each direction.
    for (int y = 50; y < 80; ++y)
        for (int x = 50; x < 80; ++x)
            inset.setPixelColor(x, y, QColor((x * 37) % 256, (y * 11) % 256, 90));
    QImage oneBlock = page;
    // Fills exactly the block in column 1, row 1: one block in a hundred, a robust score of 0.99.
    for (int y = 8; y < 16; ++y)
        for (int x = 8; x < 16; ++x)
            oneBlock.setPixelColor(x, y, Qt::black);

    const QList<QImage> flicker = {page, brighter, page};
    QTest::newRow("a brightness flicker is no change at the defaults: the robust comparison is chosen")
        << flicker << QStringList() << 1;
    QTest::newRow("a brightness flicker is no change in robust mode")
        << flicker << QStringList({u"--compare"_s, u"robust"_s}) << 1;
    QTest::newRow("a brightness flicker is a change in mean mode")
        << flicker << QStringList({u"--compare"_s, u"mean"_s}) << 3;

    const QList<QImage> moving = {page, inset, page};
    QTest::newRow("a moving corner is a change in mean mode")
        << moving << QStringList({u"--compare"_s, u"mean"_s}) << 3;
    QTest::newRow("a corner that changes and changes back is no change at the defaults: robust, and a visit")
        << moving << QStringList() << 1;
    // The area 50,50,30,30 covers exactly the inset corner.
    QTest::newRow("a moving corner left out is no change")
        << moving << QStringList({u"--ignore"_s, u"50,50,30,30"_s}) << 1;
    // x 60..79 is left out, but columns 50..59 (a third of the corner's width) are still compared.
    QTest::newRow("an area that leaves a third of the corner in still sees the change")
        << moving << QStringList({u"--compare"_s, u"mean"_s, u"--ignore"_s, u"60,50,20,30"_s}) << 3;
    // Rows 50..64 and rows 65 onward are left out separately, and together they cover the corner.
    QTest::newRow("a moving corner left out in robust mode, from two areas")
        << moving
        << QStringList({u"--compare"_s, u"robust"_s, u"--ignore"_s, u"50,50,30,15"_s, u"--ignore"_s, u"50,65,99,99"_s})
        << 1;

    // 62.5 % of 80 is 50 and 37.5 % is 30, the same area as 50,50,30,30.
    QTest::newRow("a moving corner left out in percent")
        << moving << QStringList({u"--ignore"_s, u"62.5%,62.5%,37.5%,37.5%"_s}) << 1;
    // The top edge is 62.5 % of 80, which is 50. A width of 100 % (80 pixels) starting at x 50
    // runs past the frame and is cut off at its edge.
    QTest::newRow("a moving corner left out in percent in robust mode")
        << moving << QStringList({u"--compare"_s, u"robust"_s, u"--ignore"_s, u"50,62.5%,100%,50"_s}) << 1;
    QTest::newRow("a moving corner left out by an area reaching past the largest coordinate")
        << moving << QStringList({u"--ignore"_s, u"50,50,2147483647,2147483647"_s}) << 1;
    // An area starting at 2147483647 lies far to the right of and below the frame, so nothing is
    // left out.
    QTest::newRow("an area from the largest coordinate on leaves the corner in")
        << moving
        << QStringList({u"--compare"_s, u"mean"_s, u"--ignore"_s, u"2147483647,2147483647,2147483647,2147483647"_s})
        << 3;
    QTest::newRow("an area left of the frame from the smallest coordinates leaves the corner in")
        << moving
        << QStringList({u"--compare"_s, u"mean"_s, u"--ignore"_s, u"-2147483648,-2147483648,2147483647,2147483647"_s})
        << 3;

    // Every block changes far beyond the noise tolerance and the flicker limit, so each colour
    // becomes its own slide.
    const QList<QImage> flat = {solidImage(Qt::red, 80, 80), solidImage(Qt::blue, 80, 80),
                                solidImage(Qt::green, 80, 80)};
    QTest::newRow("red, blue, green are three slides in robust mode")
        << flat << QStringList({u"--compare"_s, u"robust"_s}) << 3;
    // A 9x9 frame holds one 8x8 block.
    QTest::newRow("red, blue, green 9 pixels square are three slides in robust mode")
        << QList<QImage>({solidImage(Qt::red, 9, 9), solidImage(Qt::blue, 9, 9), solidImage(Qt::green, 9, 9)})
        << QStringList({u"--compare"_s, u"robust"_s}) << 3;
    // 5x5 is too small for one block, so the frames are compared by the mean.
    QTest::newRow("black, white, black 5 pixels square are three slides in robust mode")
        << QList<QImage>({solidImage(Qt::black, 5, 5), solidImage(Qt::white, 5, 5), solidImage(Qt::black, 5, 5)})
        << QStringList({u"--compare"_s, u"robust"_s}) << 3;

    // One block of a hundred: a robust score of 0.99.
    const QList<QImage> block = {page, oneBlock};
    QTest::newRow("robust mode at its own threshold sees one changed block in a hundred")
        << block << QStringList({u"--compare"_s, u"robust"_s}) << 2;
    // 0.99 changed blocks give a score of 0.99, which reaches a threshold of 0.99, so the frames
    // count as alike.
    QTest::newRow("robust mode with a threshold given uses that threshold")
        << block << QStringList({u"--compare"_s, u"robust"_s, u"--threshold"_s, u"0.99"_s}) << 1;
    // The threshold comes before --compare here, and is still used instead of the robust default
    // of 0.998.
    QTest::newRow("the mean threshold given in robust mode is taken as given")
        << block << QStringList({u"--threshold"_s, u"0.99"_s, u"--compare"_s, u"robust"_s}) << 1;
}

void TestCli::comparisonOptionsDecideWhatIsAChange()
{
    QFETCH(QList<QImage>, frames);
    QFETCH(QStringList, options);
    QFETCH(int, slides);

    // Replaces the stream with all the frames at once, instead of appending them one by one.
    QVERIFY(writeFile(m_run.stream, pamStream(frames)));
    const ProgramResult result = run(QStringList({u"--input"_s, u"talk.mp4"_s, u"--out"_s, u"out"_s}) + options);

    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out.count('\n'), slides);
    QCOMPARE(directoryNames(QDir(m_run.work).filePath(u"out"_s)).size(), slides);
    QCOMPARE(argumentsSeenByFfmpeg().size(), 14);
}

void TestCli::aBrokenFrameStreamStopsTheRun_data()
{
    QTest::addColumn<int>("wholeFrames");
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QByteArray>("expectedError");

    // The first 60 bytes of a PAM frame for an 8x6 picture. Its header is 59 bytes, so this is the
    // header plus one of the 144 pixel bytes.
    const QByteArray half = pamFrame(solidImage(Qt::green)).left(60);
    QTest::newRow("the stream ends inside the only frame")
        << 0 << half << QByteArray("ffmpeg failed: Frame stream ended inside frame 1\n");
    QTest::newRow("the stream ends inside the fourth frame")
        << 3 << half << QByteArray("ffmpeg failed: Frame stream ended inside frame 4\n");
    // A tail of bytes that does not begin with a PAM header.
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
    const ProgramResult result = run({u"--input"_s, u"talk.mp4"_s, u"--out"_s, u"out"_s});

    QCOMPARE(result.err, expectedError);
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    // The first slide is certain as soon as its frame is there; it stays.
    QCOMPARE(directoryNames(QDir(m_run.work).filePath(u"out"_s)),
             wholeFrames > 0 ? QStringList({u"slide_0001.png"_s}) : QStringList());
}

void TestCli::aFrameOfAnotherSizeIsAChange()
{
    addFrame(Qt::red);
    addFrame(Qt::red);
    // The same red at 10x6 differs in size from the 8x6 frames before it. Frames of different
    // sizes score 0.0, so this starts a new slide.
    addFrame(Qt::red, 10, 6);
    addFrame(Qt::red, 10, 6);
    const ProgramResult result = run({u"--input"_s, u"talk.mp4"_s, u"--out"_s, u"out"_s});

    QCOMPARE(result.err, QByteArray());
    // Frames 3 and 4 at one frame per second span 00:00:02 to 00:00:03.
    QCOMPARE(result.out, QByteArray("00:00:00 - 00:00:01\tout/slide_0001.png\n"
                                    "00:00:02 - 00:00:03\tout/slide_0002.png\n"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(slideImage(u"out/slide_0001.png"_s).size(), QSize(8, 6));
    QCOMPARE(slideImage(u"out/slide_0002.png"_s).size(), QSize(10, 6));
}

void TestCli::noFramesIsReported()
{
    const ProgramResult result = run({u"--input"_s, u"talk.mp4"_s, u"--out"_s, u"out"_s});

    QCOMPARE(result.err, QByteArray("no frames extracted\n"));
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(argumentsSeenByFfmpeg().size(), 14);
    QCOMPARE(directoryNames(QDir(m_run.work).filePath(u"out"_s)), QStringList());
}

void TestCli::leftoverFrameFilesTakeNoPart()
{
    // Frame files of a run of an earlier version stay as they are and are
    // neither compared nor made into slides.
    QVERIFY(QDir(m_run.work).mkdir(u"out"_s));
    QVERIFY(writeSolidPng(QDir(m_run.work).filePath(u"out/frame_000009.png"_s), Qt::blue));
    QVERIFY(writeSolidPng(QDir(m_run.work).filePath(u"out/frame_000002.png"_s), Qt::green));
    // The green file's bytes are kept so the test can check afterwards that it was not rewritten.
    const QByteArray green = readFile(QDir(m_run.work).filePath(u"out/frame_000002.png"_s));
    addFrame(Qt::red);
    addFrame(Qt::red);
    addFrame(Qt::red);
    // At two frames per second, three frames lie at 0, 0.5 and 1 seconds, hence the end time of
    // 00:00:01.
    const ProgramResult result = run({u"--input"_s, u"talk.mp4"_s, u"--out"_s, u"out"_s, u"--fps"_s, u"2"_s});

    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.out, QByteArray("00:00:00 - 00:00:01\tout/slide_0001.png\n"));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(directoryNames(QDir(m_run.work).filePath(u"out"_s)),
             QStringList({u"frame_000002.png"_s, u"frame_000009.png"_s, u"slide_0001.png"_s}));
    QCOMPARE(slideImage(u"out/slide_0001.png"_s), solidImage(Qt::red).convertToFormat(QImage::Format_RGB888));
    QCOMPARE(readFile(QDir(m_run.work).filePath(u"out/frame_000002.png"_s)), green);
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
    const QString blocked = u"out/slide_%1.png"_s.arg(blockedSlide, 4, 10, QLatin1Char('0'));
    // A folder containing a file stands where the slide should go, so the slide cannot replace it.
    QVERIFY(QDir(m_run.work).mkpath(blocked + u"/taken"_s));
    // The expected reason is obtained from QSaveFile at the same path, the facility tessary writes
    // with.
    const QString reason = saveFileError(QDir(m_run.work).filePath(blocked));
    // Four slides of four frames each: too slow a change for moving picture.
    const QList<QColor> colours = {Qt::blue, Qt::red, Qt::green, Qt::white};
    // Sixteen frames of blue, red, green and white, four of each, give four slides.
    for (int i = 0; i < 16; ++i)
        addFrame(colours.at(i / 4));
    const ProgramResult result = run({u"--input"_s, u"talk.mp4"_s, u"--out"_s, u"out"_s});

    QCOMPARE(result.err, "failed to write " + blocked.toUtf8() + ": " + reason.toUtf8() + "\n");
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    // The slides before it stay; none after it is written.
    QStringList expectedNames;
    for (int number = 1; number <= blockedSlide; ++number)
        expectedNames.append(u"slide_%1.png"_s.arg(number, 4, 10, QLatin1Char('0')));
    QCOMPARE(directoryNames(QDir(m_run.work).filePath(u"out"_s)), expectedNames);
    QVERIFY(QFileInfo(QDir(m_run.work).filePath(blocked)).isDir());
}

void TestCli::aTerminalSeesTheComparisonProgress_data()
{
    QTest::addColumn<QList<QImage>>("frames");
    QTest::addColumn<QString>("compare");
    QTest::addColumn<QByteArray>("expected");

    // The terminal turns each line feed into a carriage return and a line feed.
    const QByteArray twoSlides = "00:00:00 - 00:00:01\tout/slide_0001.png\r\n"
                                 "00:00:02 - 00:00:02\tout/slide_0002.png\r\n";
    // Red, red and blue give a first slide over frames 1 and 2 and a second at 00:00:02.
    const QList<QImage> clean = {solidImage(Qt::red), solidImage(Qt::red), solidImage(Qt::blue)};
    QTest::newRow("noise-free frames: the mean comparison shows once chosen")
        << clean << QString() << "\rframe 1\rframe 3 (mean comparison)\r\n" + twoSlides;
    QTest::newRow("a comparison asked for shows from the first frame")
        << clean << u"robust"_s << "\rframe 1 (robust comparison)\rframe 3 (robust comparison)\r\n" + twoSlides;
    // A grey page whose pixels move by a few levels in every frame.
    QList<QImage> noisy;
    for (int frame = 0; frame < 3; ++frame) {
        QImage page = solidImage(QColor(200, 200, 200), 16, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                // Levels run from 196 to 204, and the pattern moves by 5 places per frame, so no
                // frame repeats the one before it.
                const int level = 196 + (x * 7 + y * 13 + frame * 5) % 9;
                page.setPixelColor(x, y, QColor(level, level, level));
            }
        noisy.append(page);
    }
    QTest::newRow("frames never the same twice: the robust comparison shows once chosen")
        << noisy << QString()
        << QByteArray("\rframe 1\rframe 3 (robust comparison)\r\n00:00:00 - 00:00:02\tout/slide_0001.png\r\n");
}

void TestCli::aTerminalSeesTheComparisonProgress()
{
    QFETCH(QList<QImage>, frames);
    QFETCH(QString, compare);
    QFETCH(QByteArray, expected);

    // Without script(1) there is no pseudo-terminal to run tessary on, so the test is skipped
    // rather than failed.
    if (QStandardPaths::findExecutable(u"script"_s).isEmpty())
        QSKIP("no 'script' program to give tessary a terminal");
    QVERIFY(writeFile(m_run.stream, pamStream(frames)));
    QVERIFY(placeInputFile(m_run.work, {u"--input"_s, u"talk.mp4"_s}));
    // script(1) runs the command on a pseudo-terminal and copies what it shows.
    QString command = u"'%1' --input talk.mp4 --out out"_s.arg(QString::fromUtf8(TESSARY_BIN));
    if (!compare.isEmpty())
        command += u" --compare "_s + compare;
    ProgramSetup setup;
    setup.workingDirectory = m_run.work;
    setup.environment = m_run.environment;
    // -q suppresses script's own messages, -e returns the command's exit code, -c names the
    // command, and /dev/null discards the typescript file.
    const ProgramResult result = runProgram(u"script"_s, {u"-qec"_s, command, u"/dev/null"_s}, setup);

    QCOMPARE(result.exitCode, 0);
    QByteArray shown = result.out;
    // Updates come at most every tenth of a second, so the middle one may be
    // skipped; the line ends on the full count, shown once.
    shown.replace("\rframe 2 (robust comparison)", "");
    shown.replace("\rframe 2", "");
    QCOMPARE(shown, expected);
}

QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"

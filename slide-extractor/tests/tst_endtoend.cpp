#include "support.h"

#include "media.h"

#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

// tessary with the real ffmpeg on small videos made here. The slide files
// are compared byte for byte with the frames ffmpeg writes when sampling the
// same video on its own, and by colour.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void threeSlides();
    void aMovingStretchBecomesAVideo();
    void awkwardDirectoryNamesReachFfmpegIntact_data();
    void awkwardDirectoryNamesReachFfmpegIntact();
    void namesFfmpegWouldMisreadAreFiles_data();
    void namesFfmpegWouldMisreadAreFiles();
    void anUnreadableInputIsReported();
    void eightKFramesAreCompared();
    void aTimelineThatCannotBeWrittenFails_data();
    void aTimelineThatCannotBeWrittenFails();

private:
    QByteArray referenceFrame(const QString &video, int number);

    QTemporaryDir m_temp;
    QString m_slidesVideo;
    QString m_movingVideo;
};

void TestEndToEnd::aTimelineThatCannotBeWrittenFails_data()
{
    QTest::addColumn<QString>("standardOutput");
    QTest::addColumn<QByteArray>("expectedError");

    QTest::newRow("standard output on a full device")
        << QStringLiteral("/dev/full") << QByteArray("failed to write the timeline: No space left on device\n");
    QTest::newRow("no standard output at all")
        << QString() << QByteArray("failed to write the timeline: Bad file descriptor\n");
}

void TestEndToEnd::aTimelineThatCannotBeWrittenFails()
{
    QFETCH(QString, standardOutput);
    QFETCH(QByteArray, expectedError);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    ProgramSetup setup;
    setup.workingDirectory = work.path();
    setup.environment = realToolsEnvironment();
    setup.standardOutputFile = standardOutput;
    setup.closeStandardOutput = standardOutput.isEmpty();
    const ProgramResult result =
        runProgram(QStringLiteral(TESSARY_BIN), {QStringLiteral("--input"), m_slidesVideo}, setup);
    QVERIFY(!result.timedOut);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    // ffmpeg's own lines come first.
    QVERIFY2(result.err.endsWith(expectedError), result.err.right(200).constData());
    QCOMPARE(result.exitCode, 1);
    // The slides are kept; only the timeline was lost.
    QCOMPARE(directoryNames(work.filePath(QStringLiteral("slides"))),
             QStringList({QStringLiteral("slide_0001.png"), QStringLiteral("slide_0002.png"),
                          QStringLiteral("slide_0003.png")}));
}

QByteArray TestEndToEnd::referenceFrame(const QString &video, int number)
{
    return readBytes(QStringLiteral("%1-reference/frame_%2.png")
                         .arg(video)
                         .arg(number, 6, 10, QLatin1Char('0')));
}

void TestEndToEnd::initTestCase()
{
    SKIP_WITHOUT_MEDIA_TOOLS();
    QVERIFY(m_temp.isValid());
    const QString colour = QStringLiteral("color=c=%1:s=64x48:d=3:r=25");
    // Three still pictures of three seconds each.
    m_slidesVideo = m_temp.filePath(QStringLiteral("slides.mkv"));
    QVERIFY(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       colour.arg(QStringLiteral("red")), QStringLiteral("-f"), QStringLiteral("lavfi"),
                       QStringLiteral("-i"), colour.arg(QStringLiteral("lime")), QStringLiteral("-f"),
                       QStringLiteral("lavfi"), QStringLiteral("-i"), colour.arg(QStringLiteral("blue")),
                       QStringLiteral("-filter_complex"),
                       QStringLiteral("[0][1][2]concat=n=3:v=1:a=0,format=yuv420p"), QStringLiteral("-c:v"),
                       QStringLiteral("ffv1"), m_slidesVideo}));
    // A still picture, six seconds of picture that changes all the time, then
    // another still picture.
    m_movingVideo = m_temp.filePath(QStringLiteral("moving.mkv"));
    QVERIFY(
        runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   colour.arg(QStringLiteral("red")), QStringLiteral("-f"), QStringLiteral("lavfi"),
                   QStringLiteral("-i"),
                   QStringLiteral("nullsrc=s=64x48:d=6:r=25,geq=r='mod(X*4+T*100,256)':g='mod(Y*4+T*70,256)':"
                                  "b='mod(T*50,256)'"),
                   QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                   colour.arg(QStringLiteral("blue")), QStringLiteral("-filter_complex"),
                   QStringLiteral("[0][1][2]concat=n=3:v=1:a=0,format=yuv420p"), QStringLiteral("-c:v"),
                   QStringLiteral("ffv1"), m_movingVideo}));
    for (const QString &video : {m_slidesVideo, m_movingVideo}) {
        QVERIFY(QDir().mkpath(video + QStringLiteral("-reference")));
        QVERIFY(runFfmpeg({QStringLiteral("-i"), video, QStringLiteral("-vf"), QStringLiteral("fps=1"),
                           video + QStringLiteral("-reference/frame_%06d.png")}));
    }
    QCOMPARE(QDir(m_slidesVideo + QStringLiteral("-reference")).entryList(QDir::Files).size(), 9);
    QCOMPARE(QDir(m_movingVideo + QStringLiteral("-reference")).entryList(QDir::Files).size(), 12);
}

void TestEndToEnd::threeSlides()
{
    const QString work = m_temp.filePath(QStringLiteral("three"));
    QVERIFY(QDir().mkpath(work));
    const ProgramResult result = runTessary(work, {QStringLiteral("--input"), m_slidesVideo});

    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QByteArray("00:00:00 - 00:00:02\tslides/slide_0001.png\n"
                                    "00:00:03 - 00:00:05\tslides/slide_0002.png\n"
                                    "00:00:06 - 00:00:08\tslides/slide_0003.png\n"));
    const QDir slides(work + QStringLiteral("/slides"));
    QCOMPARE(directoryNames(slides.path()),
             QStringList({QStringLiteral("slide_0001.png"), QStringLiteral("slide_0002.png"),
                          QStringLiteral("slide_0003.png")}));
    QCOMPARE(readBytes(slides.filePath(QStringLiteral("slide_0001.png"))), referenceFrame(m_slidesVideo, 1));
    QCOMPARE(readBytes(slides.filePath(QStringLiteral("slide_0002.png"))), referenceFrame(m_slidesVideo, 4));
    QCOMPARE(readBytes(slides.filePath(QStringLiteral("slide_0003.png"))), referenceFrame(m_slidesVideo, 7));

    const QList<QColor> expected = {Qt::red, QColor(0, 255, 0), Qt::blue};
    for (int i = 0; i < 3; ++i) {
        const QImage image(slides.filePath(QStringLiteral("slide_000%1.png").arg(i + 1)));
        QCOMPARE(image.size(), QSize(64, 48));
        const QColor centre = image.pixelColor(32, 24);
        QVERIFY2(qAbs(centre.red() - expected.at(i).red()) < 8
                     && qAbs(centre.green() - expected.at(i).green()) < 8
                     && qAbs(centre.blue() - expected.at(i).blue()) < 8,
                 qPrintable(centre.name()));
    }
}

void TestEndToEnd::aMovingStretchBecomesAVideo()
{
    const QString work = m_temp.filePath(QStringLiteral("moving"));
    QVERIFY(QDir().mkpath(work));
    const ProgramResult result
        = runTessary(work,
                     {QStringLiteral("--input"), m_movingVideo, QStringLiteral("--out"),
                      QStringLiteral("out"), QStringLiteral("--video-changes"), QStringLiteral("1"),
                      QStringLiteral("--video-window"), QStringLiteral("2")});

    QCOMPARE(result.exitCode, 0);
    // The first moving frame opens a slide that the next change closes at
    // once; the stretch then runs until two frames are alike again.
    QCOMPARE(result.out, QByteArray("00:00:00 - 00:00:02\tout/slide_0001.png\n"
                                    "00:00:03 - 00:00:02\tout/slide_0002.png\n"
                                    "00:00:03 - 00:00:08\tvideo0001\n"
                                    "00:00:09 - 00:00:11\tout/slide_0003.png\n"));
    const QDir out(work + QStringLiteral("/out"));
    QCOMPARE(directoryNames(out.path()),
             QStringList({QStringLiteral("slide_0001.png"), QStringLiteral("slide_0002.png"),
                          QStringLiteral("slide_0003.png")}));
    QCOMPARE(readBytes(out.filePath(QStringLiteral("slide_0001.png"))), referenceFrame(m_movingVideo, 1));
    QCOMPARE(readBytes(out.filePath(QStringLiteral("slide_0002.png"))), referenceFrame(m_movingVideo, 4));
    QCOMPARE(readBytes(out.filePath(QStringLiteral("slide_0003.png"))), referenceFrame(m_movingVideo, 11));
    QCOMPARE(QImage(out.filePath(QStringLiteral("slide_0003.png"))).pixelColor(32, 24).blue() > 240, true);
}

void TestEndToEnd::awkwardDirectoryNamesReachFfmpegIntact_data()
{
    QTest::addColumn<QString>("outputDir");

    QTest::newRow("a percent sign") << "100%d done";
    QTest::newRow("a leading dash") << "-out";
    QTest::newRow("both") << "-5%";
}

void TestEndToEnd::awkwardDirectoryNamesReachFfmpegIntact()
{
    QFETCH(QString, outputDir);

    const QString work = m_temp.filePath(QStringLiteral("awkward-") + QString::number(qHash(outputDir)));
    QVERIFY(QDir().mkpath(work));
    const ProgramResult result
        = runTessary(work, {QStringLiteral("--input"), m_slidesVideo, QStringLiteral("--out"), outputDir});

    QCOMPARE(result.exitCode, 0);
    const QByteArray dir = outputDir.toUtf8();
    QCOMPARE(result.out, "00:00:00 - 00:00:02\t" + dir + "/slide_0001.png\n"
                         "00:00:03 - 00:00:05\t" + dir + "/slide_0002.png\n"
                         "00:00:06 - 00:00:08\t" + dir + "/slide_0003.png\n");
    QCOMPARE(directoryNames(QDir(work).filePath(outputDir)),
             QStringList({QStringLiteral("slide_0001.png"), QStringLiteral("slide_0002.png"),
                          QStringLiteral("slide_0003.png")}));
    QCOMPARE(directoryNames(work), QStringList({outputDir}));
}

void TestEndToEnd::namesFfmpegWouldMisreadAreFiles_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("outputDir");

    const QStringList names = {QStringLiteral("pipe:x"), QStringLiteral("file:y"), QStringLiteral("http:w"),
                               QStringLiteral("a:b"),    QStringLiteral("10:30"),  QStringLiteral("-x"),
                               QStringLiteral("%d")};
    for (const QString &name : names) {
        QTest::newRow(qPrintable(QStringLiteral("an input named %1").arg(name))) << name << "out";
        QTest::newRow(qPrintable(QStringLiteral("an output folder named %1").arg(name)))
            << "talk.mkv" << name;
    }
}

void TestEndToEnd::namesFfmpegWouldMisreadAreFiles()
{
    QFETCH(QString, input);
    QFETCH(QString, outputDir);

    // Each run in a folder of its own, with nothing else in it.
    const QString work = m_temp.filePath(QStringLiteral("misread-")
                                         + QString::number(qHash(input + QLatin1Char('|') + outputDir)));
    QVERIFY(QDir().mkpath(work));
    QVERIFY(QFile::copy(m_slidesVideo, QDir(work).filePath(input)));
    // A child waiting on its standard input, or a name read as a network
    // address, would hang: the time-out ends such a run.
    const ProgramResult result
        = runTessary(work, {QStringLiteral("--input"), input, QStringLiteral("--out"), outputDir},
                     realToolsEnvironment(), 30000);

    QVERIFY(!result.timedOut);
    QCOMPARE(result.exitCode, 0);
    // Only the timeline on standard output: no picture went there.
    const QByteArray dir = outputDir.toUtf8();
    QCOMPARE(result.out, "00:00:00 - 00:00:02\t" + dir + "/slide_0001.png\n"
                         "00:00:03 - 00:00:05\t" + dir + "/slide_0002.png\n"
                         "00:00:06 - 00:00:08\t" + dir + "/slide_0003.png\n");
    QStringList expectedNames = {input, outputDir};
    expectedNames.sort();
    QCOMPARE(directoryNames(work), expectedNames);
    QCOMPARE(directoryNames(QDir(work).filePath(outputDir)),
             QStringList({QStringLiteral("slide_0001.png"), QStringLiteral("slide_0002.png"),
                          QStringLiteral("slide_0003.png")}));
    QCOMPARE(readBytes(QDir(work).filePath(outputDir + QStringLiteral("/slide_0002.png"))),
             referenceFrame(m_slidesVideo, 4));
}

void TestEndToEnd::anUnreadableInputIsReported()
{
    const QString work = m_temp.filePath(QStringLiteral("unreadable"));
    QVERIFY(QDir().mkpath(work));
    QVERIFY(writeBytes(work + QStringLiteral("/talk.mp4"), QByteArray("this is no video")));
    const ProgramResult result = runTessary(work, {QStringLiteral("--input"), QStringLiteral("talk.mp4")});

    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, QByteArray());
    // ffmpeg's own complaint comes first, through the shared console.
    QVERIFY(result.err.endsWith("\nffmpeg failed: ffmpeg exited with code 1\n"));
    QVERIFY(result.err.contains("talk.mp4"));
    QCOMPARE(directoryNames(work + QStringLiteral("/slides")), QStringList());
}

void TestEndToEnd::eightKFramesAreCompared()
{
    // DCI 8K: each decoded frame is larger than what Qt allows an image by
    // default. One frame per second, two seconds, two colours.
    const QString work = m_temp.filePath(QStringLiteral("eight-k"));
    QVERIFY(QDir().mkpath(work));
    const QString colour = QStringLiteral("color=c=%1:s=8192x4320:d=1:r=1");
    QVERIFY(runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                       colour.arg(QStringLiteral("red")), QStringLiteral("-f"), QStringLiteral("lavfi"),
                       QStringLiteral("-i"), colour.arg(QStringLiteral("blue")),
                       QStringLiteral("-filter_complex"),
                       QStringLiteral("[0][1]concat=n=2:v=1:a=0,format=yuvj420p"), QStringLiteral("-c:v"),
                       QStringLiteral("mjpeg"), work + QStringLiteral("/8k.mkv")}));
    const ProgramResult result = runTessary(work,
                                            {QStringLiteral("--input"), QStringLiteral("8k.mkv"),
                                             QStringLiteral("--out"), QStringLiteral("out")});

    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QByteArray("00:00:00 - 00:00:00\tout/slide_0001.png\n"
                                    "00:00:01 - 00:00:01\tout/slide_0002.png\n"));
    QImageReader reader(work + QStringLiteral("/out/slide_0002.png"));
    QCOMPARE(reader.size(), QSize(8192, 4320));
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"

#include "support.h"

#include "media.h"

#include <QImageReader>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// tessary with the real ffmpeg on small videos made here. The slide images
// are compared pixel for pixel with the frames ffmpeg writes as PNG files
// when it samples the same video on its own (`ffmpeg -i VIDEO -vf fps=1
// DIR/frame_%06d.png`), and by colour.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void threeSlides();
    void aMovingClipIsOneVideoStretchAtTheDefaults();
    void aMovingStretchBecomesAVideo();
    void shortSlidesAfterAClip_data();
    void shortSlidesAfterAClip();
    void deepAndTransparentPicturesKeepWhatPngFramesHold_data();
    void deepAndTransparentPicturesKeepWhatPngFramesHold();
    void awkwardDirectoryNamesReachFfmpegIntact_data();
    void awkwardDirectoryNamesReachFfmpegIntact();
    void namesFfmpegWouldMisreadAreFiles_data();
    void namesFfmpegWouldMisreadAreFiles();
    void anUnreadableInputIsReported();
    void eightKFramesAreCompared();
    void aTimelineThatCannotBeWrittenFails_data();
    void aTimelineThatCannotBeWrittenFails();

private:
    QImage referenceFrame(const QString &video, int number);
    void compareSlides(const QString &folder, const QString &video, const QList<int> &frames);
    bool sampleAsPngFiles(const QString &video);

    QTemporaryDir m_temp;
    QString m_slidesVideo;
    QString m_movingVideo;
    QString m_clipVideo;
    QString m_clipThenSlidesVideo;
};

namespace {

// Whether two pictures hold the same pixels, whatever their formats: every
// red, green, blue and alpha value compared at 16 bits.
bool samePixels(const QImage &first, const QImage &second)
{
    if (first.isNull() || second.isNull() || first.size() != second.size())
        return false;
    return first.convertToFormat(QImage::Format_RGBA64) == second.convertToFormat(QImage::Format_RGBA64);
}

// Whether the PNG file holds 16 bits per channel.
bool sixteenBits(const QImage &image)
{
    return image.format() == QImage::Format_RGBX64 || image.format() == QImage::Format_RGBA64
           || image.format() == QImage::Format_Grayscale16;
}

// The bit depth and colour type of a PNG file, from its header; empty when
// the file is no PNG.
QByteArray pngHeader(const QString &path)
{
    const QByteArray bytes = readFile(path);
    if (!bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.mid(12, 4) != "IHDR")
        return QByteArray();
    return bytes.mid(24, 2).toHex();
}

// The timeline of the three-slide video, its slides written into dir.
QByteArray threeSlidesTimeline(const QByteArray &dir)
{
    return "00:00:00 - 00:00:02\t" + dir + "/slide_0001.png\n" + "00:00:03 - 00:00:05\t" + dir + "/slide_0002.png\n"
           + "00:00:06 - 00:00:08\t" + dir + "/slide_0003.png\n";
}

} // namespace

QImage TestEndToEnd::referenceFrame(const QString &video, int number)
{
    return QImage(u"%1-reference/frame_%2.png"_s.arg(video).arg(number, 6, 10, QLatin1Char('0')));
}

// The folder holds exactly the slides slide_0001.png on, one for each of
// frames, each with the pixels of that frame of video as ffmpeg wrote it.
void TestEndToEnd::compareSlides(const QString &folder, const QString &video, const QList<int> &frames)
{
    QStringList names;
    for (int number = 1; number <= frames.size(); ++number)
        names.append(u"slide_%1.png"_s.arg(number, 4, 10, QLatin1Char('0')));
    QCOMPARE(directoryNames(folder), names);
    for (int i = 0; i < frames.size(); ++i)
        QVERIFY2(samePixels(QImage(QDir(folder).filePath(names.at(i))), referenceFrame(video, frames.at(i))),
                 qPrintable(names.at(i)));
}

// Has ffmpeg sample the video into PNG files on its own, into VIDEO-reference/.
bool TestEndToEnd::sampleAsPngFiles(const QString &video)
{
    return QDir().mkpath(video + u"-reference"_s)
           && runFfmpeg({u"-i"_s, video, u"-vf"_s, u"fps=1"_s, video + u"-reference/frame_%06d.png"_s});
}

void TestEndToEnd::initTestCase()
{
    SKIP_WITHOUT_MEDIA_TOOLS();
    QVERIFY(m_temp.isValid());
    const QString colour = u"color=c=%1:s=64x48:d=3:r=25"_s;
    // Three still pictures of three seconds each.
    m_slidesVideo = m_temp.filePath(u"slides.mkv"_s);
    QVERIFY(runFfmpeg({u"-f"_s, u"lavfi"_s, u"-i"_s, colour.arg(u"red"_s), u"-f"_s, u"lavfi"_s, u"-i"_s,
                       colour.arg(u"lime"_s), u"-f"_s, u"lavfi"_s, u"-i"_s, colour.arg(u"blue"_s), u"-filter_complex"_s,
                       u"[0][1][2]concat=n=3:v=1:a=0,format=yuv420p"_s, u"-c:v"_s, u"ffv1"_s, m_slidesVideo}));
    // A still picture, six seconds of picture that changes all the time, then
    // another still picture.
    m_movingVideo = m_temp.filePath(u"moving.mkv"_s);
    QVERIFY(runFfmpeg({u"-f"_s, u"lavfi"_s, u"-i"_s, colour.arg(u"red"_s), u"-f"_s, u"lavfi"_s, u"-i"_s,
                       u"nullsrc=s=64x48:d=6:r=25,geq=r='mod(X*4+T*100,256)':g='mod(Y*4+T*70,256)':"
                       "b='mod(T*50,256)'"_s,
                       u"-f"_s, u"lavfi"_s, u"-i"_s, colour.arg(u"blue"_s), u"-filter_complex"_s,
                       u"[0][1][2]concat=n=3:v=1:a=0,format=yuv420p"_s, u"-c:v"_s, u"ffv1"_s, m_movingVideo}));
    // A talk as the defaults must handle it: a still picture for five
    // seconds, a clip of ten seconds that changes all the time, then twenty
    // seconds of another still picture.
    m_clipVideo = m_temp.filePath(u"clip.mkv"_s);
    QVERIFY(runFfmpeg({u"-f"_s, u"lavfi"_s, u"-i"_s, u"color=c=red:s=64x48:d=5:r=25"_s, u"-f"_s, u"lavfi"_s, u"-i"_s,
                       u"nullsrc=s=64x48:d=10:r=25,geq=r='mod(X*4+T*100,256)':g='mod(Y*4+T*70,256)':"
                       "b='mod(T*50,256)'"_s,
                       u"-f"_s, u"lavfi"_s, u"-i"_s, u"color=c=blue:s=64x48:d=20:r=25"_s, u"-filter_complex"_s,
                       u"[0][1][2]concat=n=3:v=1:a=0,format=yuv420p"_s, u"-c:v"_s, u"ffv1"_s, m_clipVideo}));
    // Ten seconds of a still picture (so that the comparison chosen is the
    // mean one), a clip of ten seconds, then slides of six, six and ten
    // seconds.
    m_clipThenSlidesVideo = m_temp.filePath(u"clip-then-slides.mkv"_s);
    QVERIFY(runFfmpeg({u"-f"_s,
                       u"lavfi"_s,
                       u"-i"_s,
                       u"color=c=red:s=64x48:d=10:r=25"_s,
                       u"-f"_s,
                       u"lavfi"_s,
                       u"-i"_s,
                       u"nullsrc=s=64x48:d=10:r=25,geq=r='mod(X*4+T*100,256)':g='mod(Y*4+T*70,256)':"
                       "b='mod(T*50,256)'"_s,
                       u"-f"_s,
                       u"lavfi"_s,
                       u"-i"_s,
                       u"color=c=blue:s=64x48:d=6:r=25"_s,
                       u"-f"_s,
                       u"lavfi"_s,
                       u"-i"_s,
                       u"color=c=lime:s=64x48:d=6:r=25"_s,
                       u"-f"_s,
                       u"lavfi"_s,
                       u"-i"_s,
                       u"color=c=yellow:s=64x48:d=10:r=25"_s,
                       u"-filter_complex"_s,
                       u"[0][1][2][3][4]concat=n=5:v=1:a=0,format=yuv420p"_s,
                       u"-c:v"_s,
                       u"ffv1"_s,
                       m_clipThenSlidesVideo}));
    for (const QString &video : {m_slidesVideo, m_movingVideo, m_clipVideo, m_clipThenSlidesVideo})
        QVERIFY(sampleAsPngFiles(video));
    QCOMPARE(QDir(m_slidesVideo + u"-reference"_s).entryList(QDir::Files).size(), 9);
    QCOMPARE(QDir(m_movingVideo + u"-reference"_s).entryList(QDir::Files).size(), 12);
    QCOMPARE(QDir(m_clipVideo + u"-reference"_s).entryList(QDir::Files).size(), 35);
    QCOMPARE(QDir(m_clipThenSlidesVideo + u"-reference"_s).entryList(QDir::Files).size(), 42);
}

void TestEndToEnd::threeSlides()
{
    const QString work = m_temp.filePath(u"three"_s);
    QVERIFY(QDir().mkpath(work));
    const ProgramResult result = runTessary(work, {u"--input"_s, m_slidesVideo});

    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.out, threeSlidesTimeline("slides"));
    const QDir slides(work + u"/slides"_s);
    compareSlides(slides.path(), m_slidesVideo, {1, 4, 7});
    if (QTest::currentTestFailed())
        return;

    const QList<QColor> expected = {Qt::red, QColor(0, 255, 0), Qt::blue};
    for (int i = 0; i < 3; ++i) {
        const QImage image(slides.filePath(u"slide_000%1.png"_s.arg(i + 1)));
        QCOMPARE(image.size(), QSize(64, 48));
        const QColor centre = image.pixelColor(32, 24);
        QVERIFY2(qAbs(centre.red() - expected.at(i).red()) < 8 && qAbs(centre.green() - expected.at(i).green()) < 8
                     && qAbs(centre.blue() - expected.at(i).blue()) < 8,
                 qPrintable(centre.name()));
    }
}

void TestEndToEnd::aMovingClipIsOneVideoStretchAtTheDefaults()
{
    const QString work = m_temp.filePath(u"clip"_s);
    QVERIFY(QDir().mkpath(work));
    const ProgramResult result = runTessary(work, {u"--input"_s, m_clipVideo});

    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QByteArray());
    // The clip is one stretch with no slide inside it; the slide after it is
    // shown by the frame at which the picture had been still for the window.
    QCOMPARE(result.out, QByteArray("00:00:00 - 00:00:04\tslides/slide_0001.png\n"
                                    "00:00:05 - 00:00:14\tvideo0001\n"
                                    "00:00:15 - 00:00:34\tslides/slide_0002.png\n"));
    compareSlides(work + u"/slides"_s, m_clipVideo, {1, 30});
}

void TestEndToEnd::aMovingStretchBecomesAVideo()
{
    const QString work = m_temp.filePath(u"moving"_s);
    QVERIFY(QDir().mkpath(work));
    const ProgramResult result = runTessary(work, {u"--input"_s, m_movingVideo, u"--out"_s, u"out"_s,
                                                   u"--video-changes"_s, u"1"_s, u"--video-window"_s, u"2"_s});

    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QByteArray());
    // The first moving frame opens a slide that the next change closes at
    // once; the stretch then runs until two frames are alike again.
    QCOMPARE(result.out, QByteArray("00:00:00 - 00:00:02\tout/slide_0001.png\n"
                                    "00:00:03 - 00:00:02\tout/slide_0002.png\n"
                                    "00:00:03 - 00:00:08\tvideo0001\n"
                                    "00:00:09 - 00:00:11\tout/slide_0003.png\n"));
    const QDir out(work + u"/out"_s);
    compareSlides(out.path(), m_movingVideo, {1, 4, 11});
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(QImage(out.filePath(u"slide_0003.png"_s)).pixelColor(32, 24).blue() > 240, true);
}

void TestEndToEnd::shortSlidesAfterAClip_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("timeline");
    QTest::addColumn<QList<int>>("slideFrames");

    // The stretch ends where the clip ends; the first slide after it is
    // shown by its last frame, being shorter than the window.
    QTest::newRow("at the defaults the slides after the clip are kept")
        << QStringList()
        << QByteArray("00:00:00 - 00:00:09\tslides/slide_0001.png\n"
                      "00:00:10 - 00:00:19\tvideo0001\n"
                      "00:00:20 - 00:00:25\tslides/slide_0002.png\n"
                      "00:00:26 - 00:00:31\tslides/slide_0003.png\n"
                      "00:00:32 - 00:00:41\tslides/slide_0004.png\n")
        << QList<int>({1, 26, 27, 33});
    // As before the stretch ended where it did: only after 15 alike samples
    // in a row, which the slides after the clip never reach.
    QTest::newRow("the mean comparison asked for keeps its stretch to the end")
        << QStringList({u"--compare"_s, u"mean"_s})
        << QByteArray("00:00:00 - 00:00:09\tslides/slide_0001.png\n"
                      "00:00:10 - 00:00:41\tvideo0001\n")
        << QList<int>({1});
}

void TestEndToEnd::shortSlidesAfterAClip()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, timeline);
    QFETCH(QList<int>, slideFrames);

    const QString work = m_temp.filePath(u"clip-then-slides-"_s + QString::number(options.size()));
    QVERIFY(QDir().mkpath(work));
    const ProgramResult result = runTessary(work, QStringList({u"--input"_s, m_clipThenSlidesVideo}) + options);

    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.out, timeline);
    compareSlides(work + u"/slides"_s, m_clipThenSlidesVideo, slideFrames);
}

void TestEndToEnd::deepAndTransparentPicturesKeepWhatPngFramesHold_data()
{
    QTest::addColumn<QString>("pixelFormat");
    QTest::addColumn<QString>("codec");
    QTest::addColumn<bool>("deep");
    QTest::addColumn<bool>("alpha");

    QTest::newRow("10-bit video keeps 16 bits per channel") << u"yuv420p10le"_s << u"ffv1"_s << true << false;
    QTest::newRow("video with transparency keeps its alpha") << u"yuva420p"_s << u"ffv1"_s << false << true;
    QTest::newRow("grey video") << u"gray"_s << u"ffv1"_s << false << false;
    QTest::newRow("16-bit RGB video with alpha") << u"rgba64le"_s << u"ffv1"_s << true << true;
    QTest::newRow("grey video with alpha stays grey with alpha") << u"ya8"_s << u"ffv1"_s << false << true;
    QTest::newRow("16-bit grey video with alpha") << u"ya16be"_s << u"png"_s << true << true;
}

void TestEndToEnd::deepAndTransparentPicturesKeepWhatPngFramesHold()
{
    QFETCH(QString, pixelFormat);
    QFETCH(QString, codec);
    QFETCH(bool, deep);
    QFETCH(bool, alpha);

    // Two seconds of each of two moving test pictures, so that every sampled
    // frame differs and is kept.
    const QString work = m_temp.filePath(u"deep-"_s + pixelFormat);
    QVERIFY(QDir().mkpath(work));
    const QString video = work + u"/talk.mkv"_s;
    const QString source = u"testsrc2=s=48x32:d=2:r=5,format=%1"_s;
    QVERIFY(runFfmpeg({u"-f"_s, u"lavfi"_s, u"-i"_s, source.arg(pixelFormat), u"-f"_s, u"lavfi"_s, u"-i"_s,
                       u"color=c=0x336699@0.5:s=48x32:d=2:r=5,format=%1"_s.arg(pixelFormat), u"-filter_complex"_s,
                       u"[0][1]concat=n=2:v=1:a=0"_s, u"-c:v"_s, codec, video}));
    QVERIFY(sampleAsPngFiles(video));
    const ProgramResult result =
        runTessary(work, {u"--input"_s, u"talk.mkv"_s, u"--out"_s, u"out"_s, u"--threshold"_s, u"1.5"_s});

    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QByteArray());
    // A threshold above 1 makes every frame a slide of its own.
    QCOMPARE(result.out.count('\n'), 4);
    for (int number = 1; number <= 4; ++number) {
        const QImage slide(work + u"/out/slide_%1.png"_s.arg(number, 4, 10, QLatin1Char('0')));
        const QImage reference = referenceFrame(video, number);
        QVERIFY(!reference.isNull());
        QCOMPARE(sixteenBits(slide), deep);
        QCOMPARE(sixteenBits(reference), deep);
        QCOMPARE(slide.hasAlphaChannel(), alpha);
        QCOMPARE(reference.hasAlphaChannel(), alpha);
        QVERIFY2(samePixels(slide, reference), qPrintable(u"slide %1"_s.arg(number)));
        // The same kind of PNG picture: grey or colour, with or without
        // alpha, 8 or 16 bits.
        const QByteArray slideHeader = pngHeader(work + u"/out/slide_%1.png"_s.arg(number, 4, 10, QLatin1Char('0')));
        QVERIFY(!slideHeader.isEmpty());
        QCOMPARE(slideHeader,
                 pngHeader(u"%1-reference/frame_%2.png"_s.arg(video).arg(number, 6, 10, QLatin1Char('0'))));
    }
}

void TestEndToEnd::awkwardDirectoryNamesReachFfmpegIntact_data()
{
    QTest::addColumn<QString>("outputDir");

    QTest::newRow("a percent sign") << u"100%d done"_s;
    QTest::newRow("a leading dash") << u"-out"_s;
    QTest::newRow("both") << u"-5%"_s;
}

void TestEndToEnd::awkwardDirectoryNamesReachFfmpegIntact()
{
    QFETCH(QString, outputDir);

    const QString work = m_temp.filePath(u"awkward-"_s + QString::number(qHash(outputDir)));
    QVERIFY(QDir().mkpath(work));
    const ProgramResult result = runTessary(work, {u"--input"_s, m_slidesVideo, u"--out"_s, outputDir});

    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.out, threeSlidesTimeline(outputDir.toUtf8()));
    QCOMPARE(directoryNames(QDir(work).filePath(outputDir)),
             QStringList({u"slide_0001.png"_s, u"slide_0002.png"_s, u"slide_0003.png"_s}));
    QCOMPARE(directoryNames(work), QStringList({outputDir}));
}

void TestEndToEnd::namesFfmpegWouldMisreadAreFiles_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("outputDir");

    const QStringList names = {u"pipe:x"_s, u"file:y"_s, u"http:w"_s, u"a:b"_s, u"10:30"_s, u"-x"_s, u"%d"_s};
    for (const QString &name : names) {
        QTest::newRow(qPrintable(u"an input named %1"_s.arg(name))) << name << u"out"_s;
        QTest::newRow(qPrintable(u"an output folder named %1"_s.arg(name))) << u"talk.mkv"_s << name;
    }
}

void TestEndToEnd::namesFfmpegWouldMisreadAreFiles()
{
    QFETCH(QString, input);
    QFETCH(QString, outputDir);

    // Each run in a folder of its own, with nothing else in it.
    const QString work = m_temp.filePath(u"misread-"_s + QString::number(qHash(input + QLatin1Char('|') + outputDir)));
    QVERIFY(QDir().mkpath(work));
    QVERIFY(QFile::copy(m_slidesVideo, QDir(work).filePath(input)));
    // A child waiting on its standard input, or a name read as a network
    // address, would hang: the time-out ends such a run.
    const ProgramResult result =
        runTessary(work, {u"--input"_s, input, u"--out"_s, outputDir}, realToolsEnvironment(), 30000);

    QVERIFY(!result.timedOut);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QByteArray());
    // Only the timeline on standard output: no picture went there.
    QCOMPARE(result.out, threeSlidesTimeline(outputDir.toUtf8()));
    QStringList expectedNames = {input, outputDir};
    expectedNames.sort();
    QCOMPARE(directoryNames(work), expectedNames);
    QCOMPARE(directoryNames(QDir(work).filePath(outputDir)),
             QStringList({u"slide_0001.png"_s, u"slide_0002.png"_s, u"slide_0003.png"_s}));
    QVERIFY(
        samePixels(QImage(QDir(work).filePath(outputDir + u"/slide_0002.png"_s)), referenceFrame(m_slidesVideo, 4)));
}

void TestEndToEnd::anUnreadableInputIsReported()
{
    const QString work = m_temp.filePath(u"unreadable"_s);
    QVERIFY(QDir().mkpath(work));
    QVERIFY(writeFile(work + u"/talk.mp4"_s, QByteArray("this is no video")));
    const ProgramResult result = runTessary(work, {u"--input"_s, u"talk.mp4"_s});

    QCOMPARE(result.exitCode, 1);
    QCOMPARE(result.out, QByteArray());
    // ffmpeg's own complaint comes first, through the shared console, and
    // nothing else of what ffmpeg can print: no banner, no status lines.
    QVERIFY(result.err.endsWith("\nffmpeg failed: ffmpeg exited with code 1\n"));
    QVERIFY(result.err.contains("talk.mp4"));
    QVERIFY(!result.err.contains("ffmpeg version"));
    QVERIFY(!result.err.contains("configuration:"));
    QVERIFY(!result.err.contains("Press [q]"));
    QCOMPARE(directoryNames(work + u"/slides"_s), QStringList());
}

void TestEndToEnd::eightKFramesAreCompared()
{
    // DCI 8K: each decoded frame is larger than what Qt allows an image by
    // default. One frame per second, two seconds, two colours.
    const QString work = m_temp.filePath(u"eight-k"_s);
    QVERIFY(QDir().mkpath(work));
    const QString colour = u"color=c=%1:s=8192x4320:d=1:r=1"_s;
    QVERIFY(runFfmpeg({u"-f"_s, u"lavfi"_s, u"-i"_s, colour.arg(u"red"_s), u"-f"_s, u"lavfi"_s, u"-i"_s,
                       colour.arg(u"blue"_s), u"-filter_complex"_s, u"[0][1]concat=n=2:v=1:a=0,format=yuvj420p"_s,
                       u"-c:v"_s, u"mjpeg"_s, work + u"/8k.mkv"_s}));
    const ProgramResult result = runTessary(work, {u"--input"_s, u"8k.mkv"_s, u"--out"_s, u"out"_s});

    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.out, QByteArray("00:00:00 - 00:00:00\tout/slide_0001.png\n"
                                    "00:00:01 - 00:00:01\tout/slide_0002.png\n"));
    QImageReader reader(work + u"/out/slide_0002.png"_s);
    QCOMPARE(reader.size(), QSize(8192, 4320));
}

void TestEndToEnd::aTimelineThatCannotBeWrittenFails_data()
{
    QTest::addColumn<QString>("standardOutput");
    QTest::addColumn<QByteArray>("expectedError");

    QTest::newRow("standard output on a full device")
        << u"/dev/full"_s << QByteArray("failed to write the timeline: No space left on device\n");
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
    const ProgramResult result = runProgram(QString::fromUtf8(TESSARY_BIN), {u"--input"_s, m_slidesVideo}, setup);
    QVERIFY(!result.timedOut);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    // ffmpeg, quiet on a clean run, adds nothing.
    QCOMPARE(result.err, expectedError);
    QCOMPARE(result.exitCode, 1);
    // The slides are kept; only the timeline was lost.
    QCOMPARE(directoryNames(work.filePath(u"slides"_s)),
             QStringList({u"slide_0001.png"_s, u"slide_0002.png"_s, u"slide_0003.png"_s}));
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"

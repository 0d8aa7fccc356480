#include "sampling.h"

#include "support.h"

#include "standin.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>

using namespace Qt::StringLiterals;

// sampleFrames in this process, with the stand-in ffmpeg first on the search
// path for the span of each call; the stand-in records its arguments in a
// log the test reads and writes the frame stream a test prepared.
class TestSampling : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void samplingArguments_data();
    void samplingArguments();
    void aRateBelowOneTouchesNothing_data();
    void aRateBelowOneTouchesNothing();
    void missingDirectoriesAreCreatedAtEveryLevel();
    void aFileInTheWayOfTheDirectoryIsReported();
    void ffmpegFailuresAreReported_data();
    void ffmpegFailuresAreReported();
    void framesArriveInOrderAsTheyCome();
    void anEmptyStreamIsNoFailure();
    void aStreamEndingInsideAFrameIsReported_data();
    void aStreamEndingInsideAFrameIsReported();
    void anUnreadableStreamIsReported();
    void theConsumerCanStopTheRun();

private:
    // The stand-in's environment: its log, and the settings of the test.
    QProcessEnvironment standin(const QMap<QString, QString> &settings = {}) const;
    // The stream file the stand-in writes, with these frames in it.
    QString streamOf(const QList<QImage> &frames);

    // Shared by every test function; streamOf rewrites the same stream.pam each time it is called.
    QTemporaryDir m_temp;
    // Set once in initTestCase and removed in init before each test.
    QString m_argsFile;
};

namespace {

// A consumer that keeps what it is given.
struct Collected
{
    // Frame numbers in the order the consumer was called.
    QList<int> indexes;
    QList<QImage> frames;
};

// The returned consumer appends each call and always returns true, so it never stops a run;
// collected must outlive the sampling call.
FrameConsumer collectInto(Collected *collected)
{
    return [collected](int frameIndex, const QImage &frame) {
        collected->indexes.append(frameIndex);
        collected->frames.append(frame);
        return true;
    };
}

QList<QImage> fourFrames()
{
    // Three 8 x 6 frames and one of 10 x 4, so the stream holds frames of more than one size.
    return {solidImage(Qt::red), solidImage(Qt::green), solidImage(Qt::blue, 10, 4), solidImage(Qt::white)};
}

} // namespace

QProcessEnvironment TestSampling::standin(const QMap<QString, QString> &settings) const
{
    QMap<QString, QString> all = settings;
    // LOG is inserted last, so a test setting of that name is replaced by the case's own log path.
    all.insert(u"LOG"_s, m_argsFile);
    return standinEnvironment(all);
}

void TestSampling::initTestCase()
{
    QVERIFY(m_temp.isValid());
    m_argsFile = m_temp.filePath(u"arguments"_s);
}

void TestSampling::init()
{
    QFile::remove(m_argsFile);
}

QString TestSampling::streamOf(const QList<QImage> &frames)
{
    const QString path = m_temp.filePath(u"stream.pam"_s);
    // Returns an empty path if the file cannot be written.
    if (!writeFile(path, pamStream(frames)))
        return QString();
    return path;
}

void TestSampling::samplingArguments_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("fps");
    QTest::addColumn<QString>("expectedInput");

    // In every row a relative name gains ./ in front, which keeps ffmpeg from taking a leading
    // dash as an option or a prefix such as pipe: as a protocol; an absolute path keeps its form.
    QTest::newRow("a plain relative input gets ./ in front") << u"talk.mp4"_s << 1 << u"./talk.mp4"_s;
    QTest::newRow("an absolute input stays as it is") << u"/data/talk.mkv"_s << 2 << u"/data/talk.mkv"_s;
    QTest::newRow("spaces need no quoting") << u"my talk.mp4"_s << 1 << u"./my talk.mp4"_s;
    QTest::newRow("a leading dash is no option") << u"-talk.mp4"_s << 1 << u"./-talk.mp4"_s;
    QTest::newRow("a protocol prefix becomes a plain name") << u"pipe:x"_s << 1 << u"./pipe:x"_s;
    QTest::newRow("a time with a colon becomes a plain name") << u"10:30.mp4"_s << 1 << u"./10:30.mp4"_s;
    QTest::newRow("a percent sign is no pattern on input") << u"50%.mp4"_s << 12 << u"./50%.mp4"_s;
    QTest::newRow("a folder above stays as it is, behind ./") << u"../up.mp4"_s << 1 << u"./../up.mp4"_s;
}

void TestSampling::samplingArguments()
{
    QFETCH(QString, input);
    QFETCH(int, fps);
    QFETCH(QString, expectedInput);

    // Quiet but for errors, never reading standard input, PAM pictures on
    // standard output.
    QCOMPARE(::samplingArguments(input, fps),
             QStringList({u"-hide_banner"_s, u"-nostats"_s, u"-loglevel"_s, u"error"_s, u"-nostdin"_s, u"-i"_s,
                          expectedInput, u"-vf"_s, u"fps=%1"_s.arg(fps), u"-f"_s, u"image2pipe"_s, u"-c:v"_s, u"pam"_s,
                          u"-"_s}));
}

void TestSampling::aRateBelowOneTouchesNothing_data()
{
    QTest::addColumn<int>("fps");

    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -4;
}

void TestSampling::aRateBelowOneTouchesNothing()
{
    QFETCH(int, fps);

    // never is a folder the call must not create.
    const QString outputDir = m_temp.filePath(u"never"_s);
    const ScopedEnvironment environment(standin());
    QString errorText;
    Collected collected;
    QVERIFY(!sampleFrames(u"talk.mp4"_s, outputDir, fps, collectInto(&collected), &errorText));
    QCOMPARE(errorText, u"Frames per second must be positive"_s);
    QVERIFY(!QFileInfo::exists(outputDir));
    QVERIFY(!QFileInfo::exists(m_argsFile));
    // A null error pointer is accepted, and the call still returns false.
    QVERIFY(!sampleFrames(u"talk.mp4"_s, outputDir, fps, collectInto(&collected), nullptr));
    QVERIFY(collected.indexes.isEmpty());
}

void TestSampling::missingDirectoriesAreCreatedAtEveryLevel()
{
    const QString outputDir = m_temp.filePath(u"one/two/three"_s);
    const ScopedEnvironment environment(standin());
    QString errorText = u"untouched"_s;
    Collected collected;
    // An input name with a space and a rate of 3; errorText stays untouched on success.
    QVERIFY(sampleFrames(u"in put.mkv"_s, outputDir, 3, collectInto(&collected), &errorText));
    QCOMPARE(errorText, u"untouched"_s);
    QVERIFY(QFileInfo(outputDir).isDir());
    // Nothing is written into it: the frames come through the pipe.
    QCOMPARE(directoryNames(outputDir), QStringList());
    // Exactly one call, with the arguments samplingArguments builds.
    QCOMPARE(recordedCalls(m_argsFile), QList<QStringList>({::samplingArguments(u"in put.mkv"_s, 3)}));

    // An existing directory is used as it is.
    QVERIFY(writeFile(outputDir + u"/keep.txt"_s, QByteArray("kept")));
    QVERIFY(sampleFrames(u"in put.mkv"_s, outputDir, 1, collectInto(&collected), nullptr));
    QCOMPARE(readFile(outputDir + u"/keep.txt"_s), QByteArray("kept"));
    QCOMPARE(directoryNames(outputDir), QStringList({u"keep.txt"_s}));
}

void TestSampling::aFileInTheWayOfTheDirectoryIsReported()
{
    const QString file = m_temp.filePath(u"plain-file"_s);
    QVERIFY(writeFile(file, QByteArray("x")));
    const ScopedEnvironment environment(standin());
    QString errorText;
    Collected collected;
    QVERIFY(!sampleFrames(u"talk.mp4"_s, file, 1, collectInto(&collected), &errorText));
    QCOMPARE(errorText, u"Failed to create output directory: %1"_s.arg(file));
    QVERIFY(!sampleFrames(u"talk.mp4"_s, file + u"/below"_s, 1, collectInto(&collected), &errorText));
    QCOMPARE(errorText, u"Failed to create output directory: %1/below"_s.arg(file));
    QVERIFY(!QFileInfo::exists(m_argsFile));
}

void TestSampling::ffmpegFailuresAreReported_data()
{
    QTest::addColumn<QString>("exitCode");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<bool>("withFrames");
    QTest::addColumn<QString>("expected");

    QTest::newRow("exit code 1") << u"1"_s << QString() << false << u"ffmpeg exited with code 1"_s;
    QTest::newRow("exit code 254") << u"254"_s << QString() << false << u"ffmpeg exited with code 254"_s;
    const QString killed = u"ffmpeg was killed by signal %1 (%2)"_s;
    QTest::newRow("killed by a signal") << QString() << u"TERM"_s << false
                                        << killed.arg(SIGTERM).arg(QString::fromLocal8Bit(strsignal(SIGTERM)));
    // With frames in the pipe, all four whole frames reach the consumer before the failure is
    // reported.
    QTest::newRow("exit code 1 after whole frames") << u"1"_s << QString() << true << u"ffmpeg exited with code 1"_s;
    QTest::newRow("killed by a signal after whole frames")
        << QString() << u"KILL"_s << true << killed.arg(SIGKILL).arg(QString::fromLocal8Bit(strsignal(SIGKILL)));
}

void TestSampling::ffmpegFailuresAreReported()
{
    QFETCH(QString, exitCode);
    QFETCH(QString, signal);
    QFETCH(bool, withFrames);
    QFETCH(QString, expected);

    QMap<QString, QString> settings;
    if (!exitCode.isEmpty())
        settings.insert(u"EXIT"_s, exitCode);
    if (!signal.isEmpty())
        settings.insert(u"SIGNAL"_s, signal);
    if (withFrames)
        settings.insert(u"PIPE_FILE"_s, streamOf(fourFrames()));
    const ScopedEnvironment environment(standin(settings));
    QString errorText;
    Collected collected;
    QVERIFY(!sampleFrames(u"talk.mp4"_s, m_temp.filePath(u"failing"_s), 1, collectInto(&collected), &errorText));
    QCOMPARE(errorText, expected);
    QCOMPARE(collected.frames.size(), withFrames ? 4 : 0);
    QVERIFY(QFileInfo::exists(m_argsFile));
    // The failure is still reported as false without an error pointer.
    QVERIFY(!sampleFrames(u"talk.mp4"_s, m_temp.filePath(u"failing"_s), 1, collectInto(&collected), nullptr));
}

void TestSampling::framesArriveInOrderAsTheyCome()
{
    const QList<QImage> frames = fourFrames();
    const ScopedEnvironment environment(standin({{u"PIPE_FILE"_s, streamOf(frames)}}));
    Collected collected;
    QString errorText = u"untouched"_s;
    // The rate is 2 here, and the indexes count the frames in stream order from 0.
    QVERIFY(sampleFrames(u"talk.mp4"_s, m_temp.filePath(u"in-order"_s), 2, collectInto(&collected), &errorText));
    QCOMPARE(errorText, u"untouched"_s);
    QCOMPARE(collected.indexes, QList<int>({0, 1, 2, 3}));
    // Frames reach the consumer as RGB888, so the expected images are converted before they are
    // compared.
    for (int i = 0; i < frames.size(); ++i)
        QCOMPARE(collected.frames.at(i), frames.at(i).convertToFormat(QImage::Format_RGB888));
}

void TestSampling::anEmptyStreamIsNoFailure()
{
    // The driver says "no frames extracted"; for the sampling it is a
    // complete run.
    const ScopedEnvironment environment(standin());
    Collected collected;
    QString errorText = u"untouched"_s;
    QVERIFY(sampleFrames(u"talk.mp4"_s, m_temp.filePath(u"empty"_s), 1, collectInto(&collected), &errorText));
    QCOMPARE(errorText, u"untouched"_s);
    QVERIFY(collected.indexes.isEmpty());
}

void TestSampling::aStreamEndingInsideAFrameIsReported_data()
{
    QTest::addColumn<int>("cutAfter"); // bytes of the stream written
    QTest::addColumn<int>("wholeFrames");

    // Size of one 8 x 6 frame in PAM form; the first two frames of fourFrames have this size, the
    // third is 10 x 4.
    const int frameBytes = int(pamFrame(solidImage(Qt::red)).size());
    QTest::newRow("inside the first header") << 5 << 0;
    // Taking away the 144 pixel bytes (8 * 6 pixels, 3 bytes each) leaves the header alone, so the
    // cut falls just before the first pixel.
    QTest::newRow("right after the first header") << frameBytes - 8 * 6 * 3 << 0;
    QTest::newRow("one byte short of the second frame") << 2 * frameBytes - 1 << 1;
    // 2 * frameBytes is exactly where the third, 10 x 4 frame begins, so one byte more cuts into
    // it.
    QTest::newRow("one byte into the third frame") << 2 * frameBytes + 1 << 2;
}

void TestSampling::aStreamEndingInsideAFrameIsReported()
{
    QFETCH(int, cutAfter);
    QFETCH(int, wholeFrames);

    const ScopedEnvironment environment(
        standin({{u"PIPE_FILE"_s, streamOf(fourFrames())}, {u"PIPE_BYTES"_s, QString::number(cutAfter)}}));
    Collected collected;
    QString errorText;
    QVERIFY(!sampleFrames(u"talk.mp4"_s, m_temp.filePath(u"cut"_s), 1, collectInto(&collected), &errorText));
    // The message counts frames from 1: after two whole frames it names frame 3.
    QCOMPARE(errorText, u"Frame stream ended inside frame %1"_s.arg(wholeFrames + 1));
    QCOMPARE(collected.frames.size(), wholeFrames);
}

void TestSampling::anUnreadableStreamIsReported()
{
    const QString path = m_temp.filePath(u"not-pam"_s);
    // One good frame, then a header in the P6 form instead of the PAM form, followed by 144 bytes
    // that would fit an 8 x 6 picture.
    QVERIFY(writeFile(path, pamFrame(solidImage(Qt::red)) + QByteArray("P6\n8 6\n255\n") + QByteArray(144, 'x')));
    const ScopedEnvironment environment(standin({{u"PIPE_FILE"_s, path}}));
    Collected collected;
    QString errorText;
    QVERIFY(!sampleFrames(u"talk.mp4"_s, m_temp.filePath(u"unreadable"_s), 1, collectInto(&collected), &errorText));
    // The first frame is delivered before the bad header is reported.
    QCOMPARE(errorText, u"Unreadable frame header at frame 2"_s);
    QCOMPARE(collected.frames.size(), 1);
}

void TestSampling::theConsumerCanStopTheRun()
{
    const ScopedEnvironment environment(standin({{u"PIPE_FILE"_s, streamOf(fourFrames())}}));
    QList<int> seen;
    const FrameConsumer stopAtSecond = [&](int frameIndex, const QImage &) {
        seen.append(frameIndex);
        // True only for frame 0, so the second frame stops the run.
        return frameIndex < 1;
    };
    QString errorText = u"untouched"_s;
    // A stop by the consumer returns false but sets no error text.
    QVERIFY(!sampleFrames(u"talk.mp4"_s, m_temp.filePath(u"stopped"_s), 1, stopAtSecond, &errorText));
    QCOMPARE(errorText, u"untouched"_s);
    // Frames 2 and 3 are never offered.
    QCOMPARE(seen, QList<int>({0, 1}));
}

QTEST_GUILESS_MAIN(TestSampling)
#include "tst_sampling.moc"

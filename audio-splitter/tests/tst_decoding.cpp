/*
 * Tests the decoding side of splitAndWriteParts and the level analysis it feeds. Whole frames of
 * little-endian floats become one level each, the mean magnitude over the channels, however the
 * bytes are split into blocks. Each test drives the ffmpeg of standinEnvironment() through
 * environment variables it sets itself, choosing the bytes it emits, its exit code, a signal and
 * its error output. init gives every test a fresh log and byte file and that environment, and
 * cleanup hands the environment back. The split() helper declares the decoder format "flt", which
 * takes the floats-only path, so exactly one ffmpeg call is expected per run.
 */
#include "scanhelpers.h"
#include "splitwrite.h"

#include "media.h"
#include "programrun.h"
#include "standin.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <cmath>
#include <csignal>
#include <cstring>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Packs samples as consecutive 4-byte little-endian floats, the layout f32le decoding produces, so
// {0.5f, -0.25f} gives 8 bytes, one stereo frame.
QByteArray floatBytes(const QList<float> &samples)
{
    QByteArray bytes(samples.size() * 4, Qt::Uninitialized);
    for (int k = 0; k < samples.size(); ++k)
        qToLittleEndian<float>(samples.at(k), bytes.data() + 4 * k);
    return bytes;
}

} // namespace

class TestDecoding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void cleanupTestCase();
    void levelOfAFrame_data();
    void levelOfAFrame();
    void analyzesEachFrameOnceAcrossBlocks_data();
    void analyzesEachFrameOnceAcrossBlocks();
    void passesTheExactArguments_data();
    void passesTheExactArguments();
    void streamsALongRecordingLikeOneBlock();
    void dropsBytesLeftOverAtTheEnd();
    void endsOfDecodingRuns_data();
    void endsOfDecodingRuns();
    void keepsOnlyTheEndOfALongErrorOutput();
    void reportsAMissingProgram();
    void needsAResultAndStartsNothingWithout_data();
    void needsAResultAndStartsNothingWithout();

private:
    // One directory shared by every test of this object; init removes the two files tests write
    // into it, so a log or byte file from an earlier test can never be read.
    QTemporaryDir temp;
    // The tools this process's children find, for the span of one test.
    ScopedTools tools;
    QString logPath() const { return temp.filePath(u"ffmpeg.log"_s); }
    QString pcmPath() const { return temp.filePath(u"stream.f32"_s); }
    // Writes the bytes the next ffmpeg run is to emit and names the file in
    // STANDIN_FFMPEG_PIPE_FILE; it must be called before split() so the run finds it.
    void writePcm(const QByteArray &bytes);
    // Each call gives a new, empty output folder (parts1, parts2, ...), because the counter is
    // static and outlives single tests while temp stays the same.
    QString freshDir();
    bool split(const QString &inputPath, AudioInfo audio, const SplitFrameCounts &counts, SplitResult *result,
               QString *error = nullptr, SplitWriteFailure *stage = nullptr);
};

void TestDecoding::init()
{
    QVERIFY(temp.isValid());
    QFile::remove(logPath());
    QFile::remove(pcmPath());
    // Every test starts against the environment of standinEnvironment(); a test that needs no
    // tools at all switches with tools.use() itself, and cleanup() undoes either choice.
    tools.use(standinEnvironment());
}

// Each test starts from the environment the test program was given.
void TestDecoding::cleanup()
{
    tools.release();
}

void TestDecoding::cleanupTestCase()
{
    tools.release();
}

void TestDecoding::writePcm(const QByteArray &bytes)
{
    QFile file(pcmPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    qputenv("STANDIN_FFMPEG_PIPE_FILE", QFile::encodeName(pcmPath()));
}

QString TestDecoding::freshDir()
{
    // Static, so folder names keep increasing across tests and a folder that still holds parts
    // from an earlier test is never reused.
    static int count = 0;
    const QString dir = temp.filePath(u"parts%1"_s.arg(++count));
    QDir().mkpath(dir);
    return dir;
}

// What quorrin runs for a recording whose decoder gives floats: one decoding
// run to 32-bit floats, which the search reads and the parts' 16-bit samples
// are converted from.
bool TestDecoding::split(const QString &inputPath, AudioInfo audio, const SplitFrameCounts &counts, SplitResult *result,
                         QString *error, SplitWriteFailure *stage)
{
    SplitWriteSetup setup;
    setup.inputPath = inputPath;
    setup.parts.outputDir = freshDir();
    setup.parts.sampleRate = audio.sampleRate;
    setup.parts.channels = audio.channels;
    setup.counts = counts;
    // "flt" makes samplesFollowFromFloats true, so the run decodes to floats alone and the parts'
    // samples are converted from them; passesTheExactArguments depends on there being one call.
    setup.sampleFormat = u"flt"_s;
    QList<Segment> written;
    // A local failure stage, so callers may pass no stage pointer while splitAndWriteParts still
    // gets a valid one.
    SplitWriteFailure seen = SplitWriteFailure::None;
    const bool done = splitAndWriteParts(setup, result, &written, error, &seen);
    if (stage)
        *stage = seen;
    return done;
}

void TestDecoding::levelOfAFrame_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<QList<float>>("samples");
    QTest::addColumn<double>("level");

    QTest::newRow("two channels: mean of the magnitudes") << 2 << QList<float>{0.5f, -0.25f} << 0.375;
    // The expected level is the float widened to double, not the literal 0.004, because the
    // analysis reads a float and the two doubles differ in their last bits.
    QTest::newRow("one channel: the magnitude, widened") << 1 << QList<float>{-0.004f} << double(0.004f);
    QTest::newRow("silence") << 1 << QList<float>{0.0f} << 0.0;
    QTest::newRow("three channels summed in double precision")
        << 3 << QList<float>{0.1f, -0.2f, 0.3f} << (double(0.1f) + double(0.2f) + double(0.3f)) / 3.0;
    // A channel count of 0 is treated as 1: the frame is one 4-byte sample and its level is that
    // sample's magnitude.
    QTest::newRow("a channel count below one reads one sample") << 0 << QList<float>{-0.75f} << 0.75;
}

void TestDecoding::levelOfAFrame()
{
    QFETCH(int, channels);
    QFETCH(QList<float>, samples);
    QFETCH(double, level);

    QByteArray buffer = floatBytes(samples);
    QList<double> levels;
    analyzeChunk(&buffer, channels, [&](double value) { levels.append(value); });
    QCOMPARE(levels, QList<double>{level});
    // The one frame is consumed entirely, so analyzeChunk leaves nothing in the buffer.
    QVERIFY(buffer.isEmpty());
}

void TestDecoding::analyzesEachFrameOnceAcrossBlocks_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<QList<int>>("blockSizes");
    QTest::addColumn<QList<int>>("framesAfterBlock");
    QTest::addColumn<QList<int>>("bytesLeftAfterBlock");

    // The stream is always four frames whose samples are 0.1, 0.2, ... in turn.
    QTest::newRow("whole frames in one block") << 2 << QList<int>{32} << QList<int>{4} << QList<int>{0};
    // Stereo frames are 8 bytes: 12 bytes give one frame and leave 4, then 4 + 20 = 24 bytes give
    // three more frames and leave nothing.
    QTest::newRow("a block ending inside a frame, on a sample boundary")
        << 2 << QList<int>{12, 20} << QList<int>{1, 4} << QList<int>{4, 0};
    QTest::newRow("a block ending inside a sample") << 2 << QList<int>{10, 22} << QList<int>{1, 4} << QList<int>{2, 0};
    // 3 and 6 bytes hold no whole frame; at 9 bytes one frame is read and 1 byte stays, and 1 + 23
    // = 24 bytes finish the remaining three frames.
    QTest::newRow("blocks shorter than a frame")
        << 2 << QList<int>{3, 3, 3, 23} << QList<int>{0, 0, 1, 4} << QList<int>{3, 6, 1, 0};
    QTest::newRow("one byte at a time, one channel")
        << 1 << QList<int>(16, 1) << QList<int>{0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4}
        << QList<int>{1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3, 0};
    // With four-byte frames, 6 bytes give one frame and leave 2, then 2 + 10 = 12 bytes give three
    // more frames.
    QTest::newRow("a channel count below one uses four-byte frames")
        << 0 << QList<int>{6, 10} << QList<int>{1, 4} << QList<int>{2, 0};
    // 30 bytes hold three 8-byte frames; the 6 bytes of the fourth frame are never analysed,
    // because no more bytes follow.
    QTest::newRow("bytes left over at the end stay unread") << 2 << QList<int>{30} << QList<int>{3} << QList<int>{6};
}

void TestDecoding::analyzesEachFrameOnceAcrossBlocks()
{
    QFETCH(int, channels);
    QFETCH(QList<int>, blockSizes);
    QFETCH(QList<int>, framesAfterBlock);
    QFETCH(QList<int>, bytesLeftAfterBlock);

    // Mirrors the analysis rule that a count below one reads one sample per frame.
    const int width = channels < 1 ? 1 : channels;
    QList<float> samples;
    for (int k = 0; k < 4 * width; ++k)
        samples.append(0.1f * float(k + 1) * (k % 2 ? -1.0f : 1.0f));
    const QByteArray stream = floatBytes(samples);

    QList<double> expectedLevels;
    for (int frame = 0; frame < 4; ++frame) {
        double sum = 0.0;
        for (int c = 0; c < width; ++c)
            sum += std::fabs(double(samples.at(frame * width + c)));
        // Each expected level is computed in double from the widened floats, the same way
        // levelOfAFrame_data builds its rows.
        expectedLevels.append(sum / double(width));
    }

    QByteArray pcmBuffer;
    QList<double> levels;
    qsizetype offset = 0;
    for (int block = 0; block < blockSizes.size(); ++block) {
        pcmBuffer.append(stream.mid(offset, blockSizes.at(block)));
        offset += blockSizes.at(block);
        analyzeChunk(&pcmBuffer, channels, [&](double level) { levels.append(level); });
        QCOMPARE(levels.size(), framesAfterBlock.at(block));
        QCOMPARE(pcmBuffer.size(), bytesLeftAfterBlock.at(block));
        // What stays is the start of the next frame, unchanged.
        QCOMPARE(pcmBuffer, stream.mid(offset - pcmBuffer.size(), pcmBuffer.size()));
    }
    // Only a prefix is compared because the last row never completes its fourth frame.
    QCOMPARE(levels, expectedLevels.mid(0, levels.size()));

    // The same stream fed to a scanner counts the same frames.
    SplitScanner scanner = makeSplitScanner({100, 100, 100, 5});
    QByteArray again = stream.left(offset);
    analyzeChunk(&again, channels, &scanner);
    QCOMPARE(scanner.position, qint64(levels.size()));
}

void TestDecoding::passesTheExactArguments_data()
{
    QTest::addColumn<QString>("inputPath");
    QTest::addColumn<QString>("toolArgument");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("channelArgument");

    QTest::newRow("stereo") << u"talks/lecture.mp3"_s << u"./talks/lecture.mp3"_s << 2 << u"2"_s;
    QTest::newRow("an absolute path with a colon stays as it is")
        << u"/rec/10:30.wav"_s << u"/rec/10:30.wav"_s << 1 << u"1"_s;
    QTest::newRow("an input starting with a dash stays an option value")
        << u"-talk.wav"_s << u"./-talk.wav"_s << 1 << u"1"_s;
}

void TestDecoding::passesTheExactArguments()
{
    QFETCH(QString, inputPath);
    QFETCH(QString, toolArgument);
    QFETCH(int, channels);
    QFETCH(QString, channelArgument);

    qputenv("STANDIN_FFMPEG_LOG", QFile::encodeName(logPath()));
    // Eight floats give 4 frames in stereo and 8 in mono, which is what the last comparison of
    // this test checks.
    writePcm(floatBytes(QList<float>(8, 0.5f)));
    SplitResult result;
    QString error;
    QVERIFY2(split(inputPath, {22050, channels}, {100, 70, 130, 5}, &result, &error), qPrintable(error));
    const QList<QStringList> calls = recordedCalls(logPath());
    // Exactly one decoding call, since the "flt" format lets one run serve both the search and the
    // parts.
    QCOMPARE(calls.size(), 1);
    // A relative input gets "./" in front, so a name like "-talk.wav" cannot be read as an option;
    // an absolute path passes unchanged, colon and all.
    const QStringList expected{u"-hide_banner"_s, u"-loglevel"_s,      u"error"_s, u"-i"_s,         toolArgument,
                               u"-f"_s,           u"f32le"_s,          u"-ac"_s,   channelArgument, u"-ar"_s,
                               u"22050"_s,        u"-flush_packets"_s, u"0"_s,     u"-"_s};
    QCOMPARE(calls.first(), expected);
    QCOMPARE(result.totalFrames, qint64(8 / channels));
}

void TestDecoding::streamsALongRecordingLikeOneBlock()
{
    // Several megabytes arrive through the pipe in blocks of whatever size;
    // the parts must be those of the whole stream analysed at once.
    const int channels = 3;
    const qint64 frames = 400000;
    QList<float> samples;
    samples.reserve(frames * channels);
    for (qint64 i = 0; i < frames; ++i) {
        // Blocks of 7919 frames in a cycle of three, the middle one quiet. Quiet frames have a
        // level of (0 + 0.001 + 0.002) / 3 = 0.001, loud ones (0.2 + 0.3 + 0.2) / 3, about 0.233.
        const bool quiet = (i / 7919) % 3 == 1;
        for (int c = 0; c < channels; ++c)
            samples.append(quiet ? 0.001f * float(c) : (c == 1 ? -0.3f : 0.2f));
    }
    const QByteArray stream = floatBytes(samples);
    writePcm(stream);

    // The reference scanner reads the whole 4.8 MB stream in one call, while the decoding run
    // receives it from the pipe in blocks of any size; their segments must agree exactly.
    SplitScanner reference = makeSplitScanner({30000, 20000, 40000, 4000});
    QCOMPARE(analyzeBytes(stream.constData(), stream.size(), channels, &reference), stream.size());
    SplitResult expected;
    QVERIFY(closeSplitScanner(&reference, &expected));
    // More than ten segments makes sure the comparison covers many cuts, not one part that spans
    // the whole stream.
    QVERIFY(expected.segments.size() > 10);

    SplitResult result;
    QString error;
    QVERIFY2(split(u"long.wav"_s, {8000, channels}, {30000, 20000, 40000, 4000}, &result, &error), qPrintable(error));
    QCOMPARE(result.totalFrames, frames);
    QCOMPARE(result.segments.size(), expected.segments.size());
    for (int k = 0; k < result.segments.size(); ++k) {
        QCOMPARE(result.segments.at(k).start, expected.segments.at(k).start);
        QCOMPARE(result.segments.at(k).end, expected.segments.at(k).end);
    }
}

void TestDecoding::dropsBytesLeftOverAtTheEnd()
{
    QByteArray stream = floatBytes(QList<float>(10, 0.5f));
    // Seven trailing bytes are less than one 8-byte stereo frame, so the 40 bytes before them give
    // 5 frames and the tail is dropped without error.
    stream.append(QByteArray(7, '\x01'));
    writePcm(stream);
    SplitResult result;
    QVERIFY(split(u"talk.wav"_s, {8000, 2}, {100, 70, 130, 5}, &result));
    QCOMPARE(result.totalFrames, qint64(5));
    QCOMPARE(result.segments.size(), 1);
    QCOMPARE(result.segments.first().end, qint64(5));
}

void TestDecoding::endsOfDecodingRuns_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QByteArray>("exitCode");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QByteArray>("errorOutput");
    QTest::addColumn<QString>("message");

    // 40 bytes of stereo floats are 5 frames; error output on a zero exit is not a failure.
    QTest::newRow("a clean run with frames succeeds") << 40 << QByteArray("0") << QByteArray() << QByteArray() << u""_s;
    QTest::newRow("a clean run with error output still succeeds")
        << 40 << QByteArray("0") << QByteArray() << QByteArray("a warning") << u""_s;
    // Blank lines and leading spaces of the error output are trimmed before it is appended to the
    // message.
    QTest::newRow("a non-zero exit after some frames fails with the end of the error output")
        << 40 << QByteArray("1") << QByteArray() << QByteArray("\n  talk.wav: corrupt frame\n")
        << u"ffmpeg exited with code 1: talk.wav: corrupt frame"_s;
    QTest::newRow("a crash after some frames fails")
        << 40 << QByteArray() << QByteArray("KILL") << QByteArray("dying")
        << u"ffmpeg was killed by signal %1 (%2)"_s.arg(SIGKILL).arg(QString::fromLocal8Bit(strsignal(SIGKILL)))
               + u": dying"_s;
    // With no frames decoded, the missing-samples message is given instead of the exit code or the
    // error output.
    QTest::newRow("no bytes and a non-zero exit: no samples")
        << 0 << QByteArray("1") << QByteArray() << QByteArray("talk.wav: No such file or directory")
        << u"Audio decoding produced no samples"_s;
    QTest::newRow("no bytes and a clean exit: no samples")
        << 0 << QByteArray("0") << QByteArray() << QByteArray() << u"Audio decoding produced no samples"_s;
    // Seven bytes hold no whole stereo frame, so they count as no samples at all.
    QTest::newRow("less than one frame: no samples")
        << 7 << QByteArray("0") << QByteArray() << QByteArray() << u"Audio decoding produced no samples"_s;
    QTest::newRow("no bytes and a crash: no samples")
        << 0 << QByteArray() << QByteArray("KILL") << QByteArray() << u"Audio decoding produced no samples"_s;
}

void TestDecoding::endsOfDecodingRuns()
{
    QFETCH(int, bytes);
    QFETCH(QByteArray, exitCode);
    QFETCH(QByteArray, signal);
    QFETCH(QByteArray, errorOutput);
    QFETCH(QString, message);

    writePcm(QByteArray(bytes, '\0'));
    if (!exitCode.isEmpty())
        qputenv("STANDIN_FFMPEG_EXIT", exitCode);
    if (!signal.isEmpty())
        qputenv("STANDIN_FFMPEG_SIGNAL", signal);
    if (!errorOutput.isEmpty())
        qputenv("STANDIN_FFMPEG_STDERR", errorOutput);

    SplitResult result;
    // Sentinel values: a success must not touch error, and a failure must leave totalFrames at 99,
    // the stage set to Split and no segments.
    result.totalFrames = 99;
    QString error = u"untouched"_s;
    SplitWriteFailure stage = SplitWriteFailure::Write;
    const bool ok = split(u"talk.wav"_s, {8000, 2}, {100, 70, 130, 5}, &result, &error, &stage);
    if (message.isEmpty()) {
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(error, u"untouched"_s);
        // Stereo float frames are 8 bytes, so 40 bytes give 5 frames.
        QCOMPARE(result.totalFrames, qint64(bytes / 8));
        return;
    }
    QVERIFY(!ok);
    QCOMPARE(stage, SplitWriteFailure::Split);
    if (message.endsWith(QLatin1Char(' ')))
        QVERIFY2(error.startsWith(message), qPrintable(error));
    else
        QCOMPARE(error, message);
    QCOMPARE(result.totalFrames, qint64(99));
    QVERIFY(result.segments.isEmpty());
}

void TestDecoding::keepsOnlyTheEndOfALongErrorOutput()
{
    // 80 bytes are 20 mono frames, so this failure happens after audio arrived and reports the
    // error output rather than missing samples.
    writePcm(QByteArray(80, '\0'));
    QByteArray longOutput;
    for (int k = 0; k < 2000; ++k)
        longOutput += "line " + QByteArray::number(k) + " \xc3\xa9\n";
    longOutput += "last words\n";
    qputenv("STANDIN_FFMPEG_STDERR", longOutput);
    qputenv("STANDIN_FFMPEG_EXIT", "1");
    SplitResult result;
    QString error;
    QVERIFY(!split(u"talk.wav"_s, {8000, 1}, {100, 70, 130, 5}, &result, &error));
    const QString prefix = u"ffmpeg exited with code 1: "_s;
    QVERIFY2(error.startsWith(prefix), qPrintable(error.left(100)));
    // One line: ffmpeg's lines are joined by "; ".
    QVERIFY(!error.contains(QLatin1Char('\n')));
    QVERIFY(error.endsWith(u"line 1999 \u00e9; last words"_s));
    // Putting the newlines back recovers the byte length of the kept tail: at most 4096 bytes, and
    // more than 4000, so close to that limit.
    const qsizetype keptBytes = error.mid(prefix.size()).replace(u"; "_s, u"\n"_s).toUtf8().size();
    QVERIFY(keptBytes <= 4096);
    QVERIFY(keptBytes > 4000);
    QVERIFY(!error.contains(QChar(QChar::ReplacementCharacter)));
}

void TestDecoding::reportsAMissingProgram()
{
    QTemporaryDir empty;
    // A PATH holding only an empty folder, so ffmpeg cannot be started at all.
    tools.use(noToolsEnvironment(empty.path()));
    SplitWriteSetup setup;
    setup.inputPath = u"talk.wav"_s;
    setup.parts.outputDir = freshDir();
    setup.parts.sampleRate = 8000;
    setup.parts.channels = 1;
    setup.counts = {100, 70, 130, 5};
    SplitResult result;
    QList<Segment> written;
    QString error;
    SplitWriteFailure stage = SplitWriteFailure::Write;
    QVERIFY(!splitAndWriteParts(setup, &result, &written, &error, &stage));
    // QProcess's own words for the same missing program.
    const ProgramResult reference = runProgram(u"ffmpeg"_s, {});
    QVERIFY(!reference.started);
    QCOMPARE(error, u"Failed to start ffmpeg: %1"_s.arg(reference.errorString));
    QCOMPARE(stage, SplitWriteFailure::Split);
    QVERIFY(result.segments.isEmpty());
    QVERIFY(written.isEmpty());
    // No part file is created when the decoding never started.
    QVERIFY(QDir(setup.parts.outputDir).isEmpty());
}

void TestDecoding::needsAResultAndStartsNothingWithout_data()
{
    QTest::addColumn<bool>("withResult");
    QTest::addColumn<bool>("withParts");

    QTest::newRow("no result to fill") << false << true;
    QTest::newRow("no list of parts to fill") << true << false;
}

void TestDecoding::needsAResultAndStartsNothingWithout()
{
    QFETCH(bool, withResult);
    QFETCH(bool, withParts);

    qputenv("STANDIN_FFMPEG_LOG", QFile::encodeName(logPath()));
    // Valid input is supplied, so that the false return can only come from the missing output
    // pointer.
    writePcm(QByteArray(80, '\0'));
    SplitWriteSetup setup;
    setup.inputPath = u"talk.wav"_s;
    setup.parts.outputDir = freshDir();
    setup.parts.sampleRate = 8000;
    setup.parts.channels = 1;
    setup.counts = {100, 70, 130, 5};
    setup.sampleFormat = u"flt"_s;
    SplitResult result;
    QList<Segment> written;
    QString error = u"untouched"_s;
    QVERIFY(
        !splitAndWriteParts(setup, withResult ? &result : nullptr, withParts ? &written : nullptr, &error, nullptr));
    QCOMPARE(error, u"untouched"_s);
    // The missing log shows that ffmpeg was never started; error keeps its sentinel and nothing is
    // written to the folder.
    QVERIFY(!QFile::exists(logPath()));
    QVERIFY(written.isEmpty());
    QVERIFY(QDir(setup.parts.outputDir).isEmpty());
}

// A test main without a GUI application, because the tests need only QCoreApplication and child
// processes.
QTEST_GUILESS_MAIN(TestDecoding)
#include "tst_decoding.moc"

/*
 * Drives splitAndWriteParts end to end against an ffmpeg whose behaviour is set through
 * standinEnvironment variables given to tools.use. One ffmpeg run decodes the input, the split
 * search cuts the floats, and each part is written as WAV or through an encoder. initTestCase
 * writes two input files once: a mono float stream silent from frame 8000 to 16000, and a 16-bit
 * pattern, each 24000 frames long. setupFor builds the setup every test uses. The tests check the
 * recorded ffmpeg arguments, the cut positions, the bytes of each part, the failure stage and
 * message, and that only finished parts remain in the output folder.
 */
#include "splitwrite.h"
#include "writer.h"

#include "files.h"
#include "standin.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cerrno>
#include <csignal>
#include <cstring>

using namespace Qt::StringLiterals;

using Settings = QMap<QString, QString>;
// Registers the settings map so it can serve as a QTest data column.
Q_DECLARE_METATYPE(Settings)

namespace {

// Mono floats: loud, with a second of silence from frame 8000 on, 24000
// frames at 8000 per second. With --max 1s --tolerance 0.5s the search cuts
// in the pause at 9999 and, the silence going on, at 12000 and 13999.
QByteArray floatStream(qint64 frames, qint64 silentFrom, qint64 silentTo)
{
    // Four bytes per mono float frame; silentFrom is inclusive and silentTo exclusive.
    QByteArray bytes(4 * frames, Qt::Uninitialized);
    for (qint64 k = 0; k < frames; ++k)
        qToLittleEndian<float>(k >= silentFrom && k < silentTo ? 0.0f : 0.5f, bytes.data() + 4 * k);
    return bytes;
}

} // namespace

class TestSplitWrite : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void splitsAndWritesFromOneRun();
    void takesTheSamplesFromTheFloatsWhereTheyFollow_data();
    void takesTheSamplesFromTheFloatsWhereTheyFollow();
    void reportsFailuresByStage_data();
    void reportsFailuresByStage();
    void keepsEncodedPartsToTheSizeCap_data();
    void keepsEncodedPartsToTheSizeCap();

private:
    // Holds the input streams, logs and output folders of every test for the whole run.
    QTemporaryDir temp;
    // Applies the ffmpeg environment; each test sets its own through use.
    ScopedTools tools;
    // Path of the float stream ffmpeg gives as its first output.
    QString floats;
    // Path of the 16-bit pattern ffmpeg gives as its second output.
    QString samples;
    // Mono 8000 Hz setup for the relative input talks/talk.wav, with frame counts for a one-second
    // maximum and half a second of tolerance; WAV unless told otherwise.
    SplitWriteSetup setupFor(const QString &dir, PartFormat format = PartFormat::Wav) const;
};

void TestSplitWrite::initTestCase()
{
    QVERIFY(temp.isValid());
    floats = temp.filePath(u"stream.f32"_s);
    samples = temp.filePath(u"stream.s16"_s);
    QVERIFY(writeFile(floats, floatStream(24000, 8000, 16000)));
    // Two bytes per 16-bit mono frame, so both files hold 24000 frames.
    QVERIFY(writeFile(samples, patternBytes(2 * 24000)));
}

void TestSplitWrite::cleanup()
{
    // Runs after each test function and releases what its tools.use call set, so no setting
    // carries into the next function.
    tools.release();
}

SplitWriteSetup TestSplitWrite::setupFor(const QString &dir, PartFormat format) const
{
    SplitWriteSetup setup;
    setup.inputPath = u"talks/talk.wav"_s;
    setup.parts.outputDir = dir;
    setup.parts.sampleRate = 8000;
    setup.parts.channels = 1;
    setup.parts.encoding.format = format;
    setup.counts = splitFrameCounts(1.0, 0.5, 8000);
    return setup;
}

void TestSplitWrite::splitsAndWritesFromOneRun()
{
    const QString log = temp.filePath(u"one.log"_s);
    tools.use(standinEnvironment(
        {{u"FFMPEG_PIPE_FILE"_s, floats}, {u"FFMPEG_SECOND_PIPE_FILE"_s, samples}, {u"FFMPEG_LOG"_s, log}}));
    const QString dir = temp.filePath(u"one"_s);
    QVERIFY(QDir().mkpath(dir));
    SplitResult result;
    QList<Segment> written;
    QString error = u"untouched"_s;
    // Preset to a failure so the test sees a successful run set it to None.
    SplitWriteFailure failure = SplitWriteFailure::Split;
    QVERIFY(splitAndWriteParts(setupFor(dir), &result, &written, &error, &failure));
    QCOMPARE(error, u"untouched"_s);
    QCOMPARE(failure, SplitWriteFailure::None);

    // One run, its second output named by the descriptor it has.
    const QList<QStringList> calls = recordedCalls(log);
    QCOMPARE(calls.size(), 1);
    // The expected list has 25 entries: the float output to stdout ("-") and the 16-bit output
    // ending in toolSecondOutputArgument(); the input appears as ./talks/talk.wav.
    QStringList expected = splitWritingArguments(u"talks/talk.wav"_s, AudioInfo{8000, 1});
    QCOMPARE(expected.mid(0, 14),
             (QStringList{u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-i"_s, u"./talks/talk.wav"_s, u"-f"_s,
                          u"f32le"_s, u"-ac"_s, u"1"_s, u"-ar"_s, u"8000"_s, u"-flush_packets"_s, u"0"_s, u"-"_s}));
    QCOMPARE(expected.mid(14),
             (QStringList{u"-f"_s, u"s16le"_s, u"-acodec"_s, u"pcm_s16le"_s, u"-ac"_s, u"1"_s, u"-ar"_s, u"8000"_s,
                          u"-flush_packets"_s, u"0"_s, toolSecondOutputArgument()}));
    // Only the first 24 arguments are compared because the 25th is the second output, which the
    // real call names as pipe: with a descriptor above 2, outside stdin, stdout and stderr.
    QCOMPARE(calls.first().mid(0, 24), expected.mid(0, 24));
    QCOMPARE(calls.first().size(), 25);
    QVERIFY(calls.first().at(24).startsWith(u"pipe:"_s));
    QVERIFY(calls.first().at(24).mid(5).toInt() > 2);

    // The parts the search found, each with its own samples.
    QCOMPARE(result.totalFrames, qint64(24000));
    QCOMPARE(written.size(), result.segments.size());
    QVERIFY(written.size() >= 2);
    // Written samples come from the 16-bit pattern, two bytes per frame, not from the floats.
    const QByteArray stream = patternBytes(2 * 24000);
    QStringList names;
    for (int k = 0; k < written.size(); ++k) {
        const Segment &part = written.at(k);
        QCOMPARE(part.start, result.segments.at(k).start);
        QCOMPARE(part.end, result.segments.at(k).end);
        QCOMPARE(part.path, QDir(dir).filePath(partFileName(k)));
        // Each part is a WAV header for its frame count followed by exactly its slice of the
        // pattern.
        QVERIFY(readFile(part.path)
                == wavHeader(part.end - part.start, 1, 8000) + stream.mid(2 * part.start, 2 * (part.end - part.start)));
        names.append(partFileName(k));
    }
    // The cuts are those the floatStream comment gives, and the last part runs to 24000.
    QCOMPARE(written.size(), 4);
    QCOMPARE(written.at(0).end, qint64(9999));
    QCOMPARE(written.at(1).end, qint64(12000));
    QCOMPARE(written.at(2).end, qint64(13999));
    // Listing hidden files too shows that no other file is left beside the parts.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), names);
}

void TestSplitWrite::takesTheSamplesFromTheFloatsWhereTheyFollow_data()
{
    QTest::addColumn<QString>("sampleFormat");
    QTest::addColumn<bool>("floatsAlone");

    QTest::newRow("a decoder that gives planar floats") << u"fltp"_s << true;
    QTest::newRow("a decoder that gives floats") << u"flt"_s << true;
    QTest::newRow("a decoder that gives 16-bit samples") << u"s16"_s << true;
    QTest::newRow("a decoder that gives planar 16-bit samples") << u"s16p"_s << true;
    QTest::newRow("a decoder that gives 32-bit integers") << u"s32"_s << false;
    QTest::newRow("a decoder that gives doubles") << u"dblp"_s << false;
    QTest::newRow("a format ffprobe does not know") << u"unknown"_s << false;
    QTest::newRow("no format") << QString() << false;
}

void TestSplitWrite::takesTheSamplesFromTheFloatsWhereTheyFollow()
{
    QFETCH(QString, sampleFormat);
    QFETCH(bool, floatsAlone);

    // The answer decides which arguments the single run gets: the float-only list when true, the
    // two-output list otherwise.
    QCOMPARE(samplesFollowFromFloats(sampleFormat), floatsAlone);
    const QString log = temp.filePath(u"alone.log"_s);
    // Every row shares this log, so it is cleared first to count only this row's run.
    QFile::remove(log);
    tools.use(standinEnvironment(
        {{u"FFMPEG_PIPE_FILE"_s, floats}, {u"FFMPEG_SECOND_PIPE_FILE"_s, samples}, {u"FFMPEG_LOG"_s, log}}));
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    SplitWriteSetup setup = setupFor(dir.path());
    setup.sampleFormat = sampleFormat;
    SplitResult result;
    QList<Segment> written;
    QString error;
    SplitWriteFailure failure = SplitWriteFailure::Split;
    QVERIFY2(splitAndWriteParts(setup, &result, &written, &error, &failure), qPrintable(error));
    QCOMPARE(failure, SplitWriteFailure::None);

    const QList<QStringList> calls = recordedCalls(log);
    QCOMPARE(calls.size(), 1);
    const AudioInfo audio{8000, 1};
    if (floatsAlone)
        QCOMPARE(calls.first(), floatWritingArguments(u"talks/talk.wav"_s, audio));
    else
        QCOMPARE(calls.first().mid(0, 24), splitWritingArguments(u"talks/talk.wav"_s, audio).mid(0, 24));

    // The same cuts either way; the samples are the floats' (0.5 and
    // silence) or the second output's.
    QByteArray stream = patternBytes(2 * 24000);
    if (floatsAlone) {
        const QByteArray floatBytes = floatStream(24000, 8000, 16000);
        // When the floats are converted, the expected bytes are their 16-bit values instead of the
        // pattern.
        floatsToSamples(floatBytes.constData(), 24000, stream.data());
    }
    QCOMPARE(written.size(), 4);
    QCOMPARE(written.at(0).end, qint64(9999));
    QCOMPARE(written.at(3).end, qint64(24000));
    for (const Segment &part : written) {
        QVERIFY(readFile(part.path)
                == wavHeader(part.end - part.start, 1, 8000) + stream.mid(2 * part.start, 2 * (part.end - part.start)));
    }
    if (floatsAlone) {
        // 0.5 becomes 16384, half the 16-bit range, at the last loud frame 7999, and the first
        // silent frame 8000 becomes 0.
        QCOMPARE(qFromLittleEndian<qint16>(stream.constData() + 2 * 7999), qint16(16384));
        QCOMPARE(qFromLittleEndian<qint16>(stream.constData() + 2 * 8000), qint16(0));
    }
}

void TestSplitWrite::reportsFailuresByStage_data()
{
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("blockSecondPart"); // a folder stands at part_002's name
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("message"); // a prefix when it ends in a space
    QTest::addColumn<int>("partsKept");

    // The expected text carries the signal number and its name from strsignal.
    const QString killed =
        u"ffmpeg was killed by signal %1 (%2)"_s.arg(SIGKILL).arg(QString::fromLocal8Bit(strsignal(SIGKILL)));
    const int split = int(SplitWriteFailure::Split);
    const int write = int(SplitWriteFailure::Write);
    // 60000 float bytes and 30000 sample bytes both hold 15000 frames, so both outputs stop at the
    // same frame before ffmpeg exits with 69.
    QTest::newRow("a decoder that breaks off after some frames")
        << Settings{{u"FFMPEG_PIPE_BYTES"_s, u"60000"_s},
                    {u"FFMPEG_SECOND_PIPE_BYTES"_s, u"30000"_s},
                    {u"FFMPEG_EXIT"_s, u"69"_s},
                    {u"FFMPEG_STDERR"_s, u"Error while decoding"_s}}
        << int(PartFormat::Wav) << false << split << u"ffmpeg exited with code 69: Error while decoding"_s << 2;
    QTest::newRow("a decoder that crashes after some frames")
        << Settings{{u"FFMPEG_PIPE_BYTES"_s, u"60000"_s}, {u"FFMPEG_SIGNAL"_s, u"KILL"_s}} << int(PartFormat::Wav)
        << false << split << killed << 2;
    QTest::newRow("a decoder that gives no audio")
        << Settings{{u"FFMPEG_PIPE_BYTES"_s, u"0"_s},
                    {u"FFMPEG_SECOND_PIPE_BYTES"_s, u"0"_s},
                    {u"FFMPEG_EXIT"_s, u"1"_s}}
        << int(PartFormat::Wav) << false << split << u"Audio decoding produced no samples"_s << 0;
    // 47998 bytes are 23999 16-bit frames against 24000 floats; the parts ending at 9999, 12000
    // and 13999 are already written when the mismatch shows.
    QTest::newRow("a second stream shorter than the first")
        << Settings{{u"FFMPEG_SECOND_PIPE_BYTES"_s, u"47998"_s}} << int(PartFormat::Wav) << false << write
        << u"ffmpeg's two streams differ: the split search counted 24000 sample frames, writing received 23999"_s << 3;
    // 95996 float bytes are 23999 frames, one short of the 24000 in the sample file.
    QTest::newRow("a second stream longer than the first")
        << Settings{{u"FFMPEG_PIPE_BYTES"_s, u"95996"_s}} << int(PartFormat::Wav) << false << write
        << u"ffmpeg's two streams differ: the split search counted 23999 sample frames, writing received 24000"_s << 3;
    // A folder already named like the second part makes writing it fail with EISDIR, and only the
    // first part stays.
    QTest::newRow("a part that cannot take its name")
        << Settings() << int(PartFormat::Wav) << true << write
        << u"PART2: %1"_s.arg(QString::fromLocal8Bit(std::strerror(EISDIR))) << 1;
    // With FLAC parts the first encoding fails, so no part is kept.
    QTest::newRow("an encoder that fails")
        << Settings{{u"FFMPEG_FLAC_EXIT"_s, u"1"_s}, {u"FFMPEG_FLAC_STDERR"_s, u"Invalid sample rate"_s}}
        << int(PartFormat::Flac) << false << write << u"PART1: ffmpeg exited with code 1: Invalid sample rate"_s << 0;
    // The samples come first, so each cut ends a part once the search finds
    // it, and the next part then waits for the encoding before it, which
    // fails: the part that waited goes, hidden file and all.
    QTest::newRow("an encoder that fails while the part after it waits")
        << Settings{{u"FFMPEG_SECOND_FIRST"_s, u"1"_s},
                    {u"FFMPEG_FLAC_EXIT"_s, u"1"_s},
                    {u"FFMPEG_FLAC_STDERR"_s, u"Invalid sample rate"_s}}
        << int(PartFormat::Flac) << false << write << u"PART1: ffmpeg exited with code 1: Invalid sample rate"_s << 0;
    QTest::newRow("an encoder killed by a signal")
        << Settings{{u"FFMPEG_FLAC_SIGNAL"_s, u"KILL"_s}} << int(PartFormat::Flac) << false << write
        << u"PART1: "_s + killed << 0;
}

void TestSplitWrite::reportsFailuresByStage()
{
    QFETCH(Settings, settings);
    QFETCH(int, format);
    QFETCH(bool, blockSecondPart);
    QFETCH(int, failure);
    QFETCH(QString, message);
    QFETCH(int, partsKept);

    // Both inputs and output creation are on by default; each row's settings are laid over them.
    Settings all{
        {u"FFMPEG_PIPE_FILE"_s, floats}, {u"FFMPEG_SECOND_PIPE_FILE"_s, samples}, {u"FFMPEG_CREATE_OUTPUT"_s, u"1"_s}};
    for (auto it = settings.cbegin(); it != settings.cend(); ++it)
        all.insert(it.key(), it.value());
    tools.use(standinEnvironment(all));
    // Each row gets its own output folder, numbered by this counter that outlives the calls.
    static int row = 0;
    const QString dir = temp.filePath(u"failing%1"_s.arg(++row));
    QVERIFY(QDir().mkpath(dir));
    const PartFormat partFormat = PartFormat(format);
    if (blockSecondPart)
        QVERIFY(QDir(dir).mkdir(partFileName(1, partFormat)));
    // The PART1 and PART2 marks become full part paths, which the error messages carry.
    message.replace(u"PART1"_s, QDir(dir).filePath(partFileName(0, partFormat)));
    message.replace(u"PART2"_s, QDir(dir).filePath(partFileName(1, partFormat)));

    SplitResult result;
    // An odd total shows that a failing run leaves the result as it was.
    result.totalFrames = -7;
    QList<Segment> written;
    QString error;
    SplitWriteFailure stage = SplitWriteFailure::None;
    QVERIFY(!splitAndWriteParts(setupFor(dir, partFormat), &result, &written, &error, &stage));
    QCOMPARE(int(stage), failure);
    if (message.endsWith(QLatin1Char(' ')))
        QVERIFY2(error.startsWith(message), qPrintable(error));
    else
        QCOMPARE(error, message);
    QCOMPARE(result.totalFrames, qint64(-7));
    // The parts finished before the failure stay, and nothing hidden.
    QCOMPARE(written.size(), partsKept);
    QStringList names;
    for (int k = 0; k < partsKept; ++k)
        names.append(partFileName(k, partFormat));
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), names);
}

void TestSplitWrite::keepsEncodedPartsToTheSizeCap_data()
{
    QTest::addColumn<QString>("sizes"); // bytes each encoding writes, in turn
    QTest::addColumn<QString>("message"); // empty: success
    QTest::addColumn<int>("encodings");

    // The cap is 500 bytes.
    QTest::newRow("parts within the cap are encoded once") << u"400"_s << QString() << 4;
    // 900 exceeds the cap, so the first part is encoded a second time and yields 500, which the
    // cap allows: four parts and one repeat make five encodings.
    QTest::newRow("a part above the cap is encoded again at a hard constant bitrate") << u"900 500"_s << QString() << 5;
    // The repeat gives 501, still over the cap, so the run stops after two encodings with no part
    // kept.
    QTest::newRow("a part still above the cap fails")
        << u"900 501"_s << u"PART1: the encoded part takes 501 bytes, more than the 500 of --max-size"_s << 2;
}

void TestSplitWrite::keepsEncodedPartsToTheSizeCap()
{
    QFETCH(QString, sizes);
    QFETCH(QString, message);
    QFETCH(int, encodings);

    static int row = 0;
    const QString dir = temp.filePath(u"capped%1"_s.arg(++row));
    QVERIFY(QDir().mkpath(dir));
    const QString log = temp.filePath(u"capped%1.log"_s.arg(row));
    // The Opus log records each encoder call apart from the decoding run.
    tools.use(standinEnvironment({{u"FFMPEG_PIPE_FILE"_s, floats},
                                  {u"FFMPEG_SECOND_PIPE_FILE"_s, samples},
                                  {u"FFMPEG_OPUS_LOG"_s, log},
                                  {u"FFMPEG_OPUS_COUNTER"_s, temp.filePath(u"capped%1.count"_s.arg(row))},
                                  {u"FFMPEG_OPUS_OUTPUT_BYTES"_s, sizes}}));
    SplitWriteSetup setup = setupFor(dir, PartFormat::Opus);
    // The size cap every encoded part must stay within.
    setup.parts.maxBytes = 500;
    SplitResult result;
    QList<Segment> written;
    QString error;
    SplitWriteFailure stage = SplitWriteFailure::None;
    const bool done = splitAndWriteParts(setup, &result, &written, &error, &stage);
    // Success comes exactly when no message is expected, and on failure no part is reported as
    // written.
    QCOMPARE(done, message.isEmpty());
    QCOMPARE(error, QString(message).replace(u"PART1"_s, QDir(dir).filePath(partFileName(0, PartFormat::Opus))));
    QCOMPARE(written.size(), done ? 4 : 0);

    // Every encoding at the constrained bitrate, and the one after an
    // encoding above the cap at a hard constant bitrate, of the same part.
    const QList<QStringList> calls = recordedCalls(log);
    QCOMPARE(calls.size(), encodings);
    const QStringList firstSizes = sizes.split(u' ');
    for (int k = 0; k < calls.size(); ++k) {
        const QStringList &call = calls.at(k);
        // A call repeats when the encoding before it went over 500; past the end of the size list
        // value() gives an empty string, read as 0, so there is no repeat.
        const bool again = k > 0 && firstSizes.value(k - 1).toInt() > 500;
        QCOMPARE(call.value(call.indexOf(u"-vbr"_s) + 1), again ? u"off"_s : u"constrained"_s);
        if (again)
            QCOMPARE(call, QStringList(calls.at(k - 1)).replaceInStrings(u"constrained"_s, u"off"_s));
    }
    // Every kept file meets the cap on disk.
    for (const Segment &part : written)
        QVERIFY(QFileInfo(part.path).size() <= 500);
}

QTEST_GUILESS_MAIN(TestSplitWrite)
#include "tst_splitwrite.moc"

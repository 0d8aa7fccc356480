#include "splitwrite.h"
#include "writer.h"

#include "files.h"
#include "media.h"
#include "programrun.h"
#include "standin.h"

#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>

#include <cerrno>
#include <csignal>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

using Ends = QList<qint64>;

// Little-endian 32-bit floats of channels channels: loud (0.5) in every
// channel but for a silence from frame silentFrom to silentTo.
QByteArray floatStream(qint64 frames, int channels, qint64 silentFrom = -1, qint64 silentTo = -1)
{
    // Four bytes per sample and channels samples per frame, so 20 stereo frames take 4 * 20 * 2 =
    // 160 bytes; the loop below writes every one of them.
    QByteArray bytes(4 * frames * channels, Qt::Uninitialized);
    for (qint64 k = 0; k < frames * channels; ++k) {
        // Samples are interleaved, so sample k belongs to frame k / channels; in stereo, samples 6
        // and 7 both fall in frame 3.
        const qint64 frame = k / channels;
        // The range is half-open. With the defaults of -1 no frame is below -1, so the whole
        // stream stays loud; with 8000 and 16000, frames 8000 to 15999 are silent.
        qToLittleEndian<float>(frame >= silentFrom && frame < silentTo ? 0.0f : 0.5f, bytes.data() + 4 * k);
    }
    return bytes;
}

// Parts of exactly ten frames, cut where they reach the longest length.
constexpr SplitFrameCounts tenFrameParts{10, 10, 10, 5};

// Builds the writer's setup from the stream's rate and channel count; every other field keeps its
// default unless a test changes it afterwards, as replacesAnExistingPart does with the sample
// format.
SplitWriteSetup setupOf(const QString &inputPath, const QString &dir, AudioInfo audio, const SplitFrameCounts &counts)
{
    SplitWriteSetup setup;
    setup.inputPath = inputPath;
    setup.parts.outputDir = dir;
    setup.parts.sampleRate = audio.sampleRate;
    setup.parts.channels = audio.channels;
    setup.counts = counts;
    return setup;
}

// Reads an unsigned little-endian 32-bit field at a byte offset, the form RIFF uses for its sizes;
// the caller keeps at + 4 within the array.
quint32 le32(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// The 64-bit counterpart, for the sizes and frame count in an RF64 ds64 chunk.
quint64 le64(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint64>(bytes.constData() + at);
}

} // namespace

class TestWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    // A last release once all tests are done.
    void cleanupTestCase();
    void namesParts_data();
    void namesParts();
    void writesHeaders_data();
    void writesHeaders();
    void switchesToRf64BySize_data();
    void switchesToRf64BySize();
    void passesTheExactArguments_data();
    void passesTheExactArguments();
    void slicesTheStreamIntoParts_data();
    void slicesTheStreamIntoParts();
    void reportsFailedRuns_data();
    void reportsFailedRuns();
    void reportsAPartThatCannotBeCreated();
    void replacesAnExistingPart_data();
    void replacesAnExistingPart();

private:
    // Holds the log, both stream files and the numbered parts folders from freshDir, shared by
    // every test and removed with the test object.
    QTemporaryDir temp;
    // The tools this process's children find, for the span of one test.
    ScopedTools tools;
    QString logPath() const { return temp.filePath(u"ffmpeg.log"_s); }
    QString pcmPath() const { return temp.filePath(u"stream.s16"_s); }
    QString floatPath() const { return temp.filePath(u"stream.f32"_s); }
    QString freshDir();
    void sendStreams(const QByteArray &floats, const QByteArray &samples);
    bool split(const SplitWriteSetup &setup, QList<Segment> *written, QString *error);
};

void TestWriter::init()
{
    // Every path helper below lives in temp, so no test can run without it.
    QVERIFY(temp.isValid());
    // Removing what the previous test left keeps recordedCalls to this test's runs and its streams
    // to its own bytes.
    QFile::remove(logPath());
    QFile::remove(pcmPath());
    QFile::remove(floatPath());
    tools.use(standinEnvironment());
    // Set in this process's environment, so every child run started afterwards inherits it.
    qputenv("STANDIN_FFMPEG_LOG", QFile::encodeName(logPath()));
}

// Each test starts from the environment the test program was given.
void TestWriter::cleanup()
{
    tools.release();
}

void TestWriter::cleanupTestCase()
{
    tools.release();
}

QString TestWriter::freshDir()
{
    // The counter lives for the whole run, so each call gives a new folder, parts1, parts2 and so
    // on, and a listing never counts a part from an earlier test.
    static int count = 0;
    const QString dir = temp.filePath(u"parts%1"_s.arg(++count));
    // Makes the folder together with any missing parents.
    QDir().mkpath(dir);
    return dir;
}

// What quorrin runs for a recording whose decoder gives neither floats nor
// 16-bit samples: one decoding run, the floats for the search on standard
// output and the 16-bit samples of the parts on the second output. The
// stand-in sends these bytes as the two streams.
void TestWriter::sendStreams(const QByteArray &floats, const QByteArray &samples)
{
    // Both files are written before the variables point at them, so the next child run reads
    // complete streams.
    QVERIFY(writeFile(floatPath(), floats));
    QVERIFY(writeFile(pcmPath(), samples));
    qputenv("STANDIN_FFMPEG_PIPE_FILE", QFile::encodeName(floatPath()));
    // The second output: the samples that become the parts' data.
    qputenv("STANDIN_FFMPEG_SECOND_PIPE_FILE", QFile::encodeName(pcmPath()));
}

bool TestWriter::split(const SplitWriteSetup &setup, QList<Segment> *written, QString *error)
{
    // splitAndWriteParts also fills a SplitResult and a failure stage, but the tests see only the
    // written segments, the error text and the returned success flag.
    SplitResult result;
    SplitWriteFailure stage = SplitWriteFailure::None;
    return splitAndWriteParts(setup, &result, written, error, &stage);
}

void TestWriter::namesParts_data()
{
    // index is zero-based, and the number in the name is index + 1.
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");

    QTest::newRow("the first part") << 0 << u"part_001.wav"_s;
    QTest::newRow("the tenth part") << 9 << u"part_010.wav"_s;
    // Index 998 is number 999, the last that fits three zero-padded digits.
    QTest::newRow("the last three-digit part") << 998 << u"part_999.wav"_s;
    // Wider numbers are neither cut nor wrapped, so part 1000 follows part 999.
    QTest::newRow("numbers from 1000 on are written in full") << 999 << u"part_1000.wav"_s;
    QTest::newRow("and further") << 12344 << u"part_12345.wav"_s;
}

void TestWriter::namesParts()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QCOMPARE(partFileName(index), name);
}

void TestWriter::writesHeaders_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<QByteArray>("fmtHex"); // the whole "fmt " chunk, as ffmpeg writes it

    QTest::newRow("mono at 8000 per second")
        << 1 << qint64(8000) << qint64(80) << QByteArray("666d74201000000001000100401f0000803e000002001000");
    QTest::newRow("stereo at 44100 per second")
        << 2 << qint64(44100) << qint64(3) << QByteArray("666d7420100000000100020044ac000010b1020004001000");
    QTest::newRow("three channels: extensible, 2.1")
        << 3 << qint64(8000) << qint64(1)
        << QByteArray("666d742028000000feff0300401f000080bb00000600100016001000"
                      "0b0000000100000000001000800000aa00389b71");
    QTest::newRow("six channels: extensible, 5.1")
        << 6 << qint64(48000) << qint64(10)
        << QByteArray("666d742028000000feff060080bb000000ca08000c00100016001000"
                      "3f0000000100000000001000800000aa00389b71");
    QTest::newRow("eight channels: extensible, 7.1")
        << 8 << qint64(8000) << qint64(10)
        << QByteArray("666d742028000000feff0800401f000000f40100100010001600100"
                      "03f0600000100000000001000800000aa00389b71");
    QTest::newRow("nine channels, no standard layout: plain")
        << 9 << qint64(8000) << qint64(10)
        << QByteArray("666d74201000000001000900401f000080320200120010"
                      "00");
    // Zero frames still get a full header; both sizes then count only the header itself.
    QTest::newRow("an empty part") << 1 << qint64(8000) << qint64(0)
                                   << QByteArray("666d74201000000001000100401f0000803e000002001000");
}

void TestWriter::writesHeaders()
{
    QFETCH(int, channels);
    QFETCH(qint64, rate);
    QFETCH(qint64, frames);
    QFETCH(QByteArray, fmtHex);

    // Comparing as hex makes a failure print both byte strings readably.
    const QByteArray fmt = QByteArray::fromHex(fmtHex);
    const QByteArray header = wavHeader(frames, channels, rate);
    // 16-bit samples take two bytes per channel in each frame, so 80 mono frames give 160 bytes of
    // data.
    const qint64 dataBytes = frames * 2 * channels;
    // RIFF, its size and WAVE take 12 bytes, and the data chunk's id and size take 8, with the fmt
    // chunk between them and nothing else.
    QCOMPARE(header.size(), 12 + fmt.size() + 8);
    QCOMPARE(header.left(4), QByteArray("RIFF"));
    // The RIFF size counts everything after its own 8 bytes, samples included: a 44-byte mono
    // header with 80 frames gives 44 - 8 + 160 = 196.
    QCOMPARE(qint64(le32(header, 4)), header.size() - 8 + dataBytes);
    QCOMPARE(header.mid(8, 4), QByteArray("WAVE"));
    QCOMPARE(header.mid(12, fmt.size()).toHex(), fmt.toHex());
    QCOMPARE(header.mid(12 + fmt.size(), 4), QByteArray("data"));
    // The data size follows the data id, 12 + fmt size + 4 bytes in.
    QCOMPARE(qint64(le32(header, 16 + fmt.size())), dataBytes);
}

void TestWriter::switchesToRf64BySize_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<bool>("rf64");

    // RIFF counts 4 + the fmt chunk + 8 + the samples in 32 bits.
    QTest::newRow("mono, the largest part that fits 32 bits") << 1 << qint64(0x7FFFFFED) << false;
    // A mono header is 44 bytes, so its fmt chunk is 24, and 0x7FFFFFED frames give 4 + 24 + 8 +
    // 0xFFFFFFDA = 0xFFFFFFFE; one frame more adds 2 bytes and passes 0xFFFFFFFF.
    QTest::newRow("mono, one frame more") << 1 << qint64(0x7FFFFFEE) << true;
    QTest::newRow("six channels, the largest part that fits") << 6 << qint64(357913936) << false;
    QTest::newRow("six channels, one frame more") << 6 << qint64(357913937) << true;
    // 48000 * 36000 = 1,728,000,000 frames of 4 bytes, 6,912,000,000 bytes, far past the 32-bit
    // limit.
    QTest::newRow("stereo, ten hours at 48000 per second") << 2 << qint64(1728000000) << true;
}

void TestWriter::switchesToRf64BySize()
{
    QFETCH(int, channels);
    QFETCH(qint64, frames);
    QFETCH(bool, rf64);

    const QByteArray header = wavHeader(frames, channels, 48000);
    // A plain header is 12 + fmt + 8 bytes, and RF64 adds a 36-byte ds64 chunk, so taking away 20,
    // and 36 more for RF64, leaves the fmt length. The bytes come from a zero-frame header, which
    // is always plain.
    const QByteArray fmt = wavHeader(0, channels, 48000).mid(12, header.size() - 20 - (rf64 ? 36 : 0));
    // Computed in 64 bits, since for the six-channel rows the product exceeds what 32 bits hold.
    const quint64 dataBytes = quint64(frames) * quint64(2 * channels);
    if (!rf64) {
        QCOMPARE(header.left(4), QByteArray("RIFF"));
        QCOMPARE(quint64(le32(header, 4)), 4 + quint64(fmt.size()) + 8 + dataBytes);
        // In the plain form, the data size is the last four bytes of the header.
        QCOMPARE(quint64(le32(header, header.size() - 4)), dataBytes);
        return;
    }
    QCOMPARE(header.left(4), QByteArray("RF64"));
    // In RF64, the 32-bit RIFF size is the 0xFFFFFFFF marker, and the real sizes move into ds64.
    QCOMPARE(le32(header, 4), 0xFFFFFFFFu);
    QCOMPARE(header.mid(8, 4), QByteArray("WAVE"));
    QCOMPARE(header.mid(12, 4), QByteArray("ds64"));
    // The ds64 body is 28 bytes: the RIFF size, the data size and the frame count in 64 bits each,
    // then a 32-bit table length, here 0.
    QCOMPARE(le32(header, 16), 28u);
    QCOMPARE(le64(header, 20), quint64(header.size()) - 8 + dataBytes); // the whole file less 8
    QCOMPARE(le64(header, 28), dataBytes);
    // A count of frames, not of bytes.
    QCOMPARE(le64(header, 36), quint64(frames));
    QCOMPARE(le32(header, 44), 0u);
    // fmt begins after the 12 bytes of RF64, size and WAVE plus the 36-byte ds64 chunk.
    QCOMPARE(header.mid(48, 4), QByteArray("fmt "));
    // The rest must equal the plain layout's fmt chunk, followed by a data chunk whose 32-bit size
    // is the 0xFFFFFFFF marker.
    QCOMPARE(header.mid(48),
             wavHeader(1, channels, 48000).mid(12, header.size() - 48 - 8) + QByteArray("data\xff\xff\xff\xff", 8));
}

void TestWriter::passesTheExactArguments_data()
{
    // inputPath is what the writer is given; toolArgument is what ffmpeg must receive after -i.
    QTest::addColumn<QString>("inputPath");
    QTest::addColumn<QString>("toolArgument");
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("channelArgument");

    // Relative paths are passed with ./ in front; absolute ones are passed unchanged, colon or
    // not.
    QTest::newRow("stereo at 44100 per second")
        << u"talks/lecture.mp3"_s << u"./talks/lecture.mp3"_s << qint64(44100) << 2 << u"2"_s;
    QTest::newRow("an absolute path with a colon stays as it is")
        << u"/rec/10:30.wav"_s << u"/rec/10:30.wav"_s << qint64(8000) << 1 << u"1"_s;
    QTest::newRow("mono at 8000 per second") << u"talk.wav"_s << u"./talk.wav"_s << qint64(8000) << 1 << u"1"_s;
    // With ./ in front, -talk.wav can no longer be taken as an option.
    QTest::newRow("an input starting with a dash stays the value of -i")
        << u"-talk.wav"_s << u"./-talk.wav"_s << qint64(8000) << 1 << u"1"_s;
}

void TestWriter::passesTheExactArguments()
{
    QFETCH(QString, inputPath);
    QFETCH(QString, toolArgument);
    QFETCH(qint64, rate);
    QFETCH(int, channels);
    QFETCH(QString, channelArgument);

    // 20 loud frames and as many 16-bit frames, which tenFrameParts cuts into two parts of ten.
    sendStreams(floatStream(20, channels), patternBytes(20 * 2 * channels));
    const QString dir = freshDir();
    QList<Segment> written;
    // A sentinel: success must leave error as it was.
    QString error = u"untouched"_s;
    QVERIFY2(split(setupOf(inputPath, dir, {rate, channels}, tenFrameParts), &written, &error), qPrintable(error));
    QCOMPARE(error, u"untouched"_s);
    const QList<QStringList> calls = recordedCalls(logPath());
    // A single decoding run feeds both the search and the writing.
    QCOMPARE(calls.size(), 1);
    // The floats of the search, then the 16-bit samples of the parts on the
    // descriptor the run was given.
    const QStringList each{u"-ac"_s, channelArgument, u"-ar"_s, QString::number(rate), u"-flush_packets"_s, u"0"_s};
    // The same channel, rate and flush options follow each output format; the float output goes to
    // -, that is, standard output.
    const QStringList expected =
        QStringList{u"-hide_banner"_s, u"-loglevel"_s, u"error"_s, u"-i"_s, toolArgument, u"-f"_s, u"f32le"_s} + each
        + QStringList{u"-"_s, u"-f"_s, u"s16le"_s, u"-acodec"_s, u"pcm_s16le"_s} + each;
    // There is one argument beyond the expected list, the pipe: target for the samples; its
    // descriptor number is not fixed, so only its prefix is checked.
    QCOMPARE(calls.first().size(), expected.size() + 1);
    QCOMPARE(calls.first().mid(0, expected.size()), expected);
    QVERIFY(calls.first().last().startsWith(u"pipe:"_s));
    QCOMPARE(written.size(), 2);
    // A part's path joins the output folder and the part's name.
    QCOMPARE(written.at(1).path, QDir(dir).filePath(u"part_002.wav"_s));
}

void TestWriter::slicesTheStreamIntoParts_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<qint64>("frames"); // at 8000 per second, parts of 1 s + 0.5 s at most
    QTest::addColumn<bool>("pause"); // a second of silence from frame 8000 on
    // ends are exclusive end frames; each part starts at the previous end, and the first at 0.
    QTest::addColumn<Ends>("ends");

    // The pause is cut in its middle once it has lasted half a second, and
    // again where the parts begun inside it reach a part's longest length.
    QTest::newRow("mono, parts of different lengths") << 1 << qint64(24000) << true << Ends{9999, 12000, 13999, 24000};
    // Seven frames, shorter than any cut, come out as a single part.
    QTest::newRow("stereo, one part") << 2 << qint64(7) << false << Ends{7};
    // Six channels take 12 bytes a frame, so the 24000 frames are 288000 bytes.
    QTest::newRow("six channels, parts larger than a read")
        << 6 << qint64(24000) << true << Ends{9999, 12000, 13999, 24000};
}

void TestWriter::slicesTheStreamIntoParts()
{
    QFETCH(int, channels);
    QFETCH(qint64, frames);
    QFETCH(bool, pause);
    QFETCH(Ends, ends);

    // Two bytes per channel, so a stereo frame is 4 bytes.
    const qint64 frameBytes = 2 * channels;
    const QByteArray stream = patternBytes(frames * frameBytes);
    // Only the floats carry the pause, and only when the row asks; the samples are the same
    // pattern either way, so the floats alone decide where the cuts fall.
    sendStreams(floatStream(frames, channels, pause ? 8000 : -1, 16000), stream);
    const QString dir = freshDir();
    QList<Segment> written;
    QString error;
    QVERIFY2(split(setupOf(u"talk.wav"_s, dir, {8000, channels}, splitFrameCounts(1.0, 0.5, 8000)), &written, &error),
             qPrintable(error));
    QCOMPARE(written.size(), ends.size());
    for (int k = 0; k < ends.size(); ++k) {
        const qint64 start = k == 0 ? 0 : ends.at(k - 1);
        QCOMPARE(written.at(k).start, start);
        QCOMPARE(written.at(k).end, ends.at(k));
        QCOMPARE(written.at(k).path, QDir(dir).filePath(partFileName(k)));
        // Each file must be exactly the header for its length followed by its own slice: part k
        // holds bytes start * frameBytes up to end * frameBytes.
        const QByteArray expected = wavHeader(ends.at(k) - start, channels, 8000)
                                    + stream.mid(start * frameBytes, (ends.at(k) - start) * frameBytes);
        QVERIFY2(readFile(written.at(k).path) == expected, qPrintable(written.at(k).path));
    }
    // No other file, such as one half-written, is left beside the parts.
    QCOMPARE(QDir(dir).entryList(QDir::Files).size(), ends.size());
}

void TestWriter::reportsFailedRuns_data()
{
    QTest::addColumn<int>("bytes"); // of 16-bit samples; parts of 10 mono frames (20 bytes), 29 frames in all
    QTest::addColumn<QByteArray>("exitCode");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QByteArray>("errorOutput");
    QTest::addColumn<QString>("message"); // a prefix when it ends in a space
    QTest::addColumn<int>("partsKept");

    // 30 bytes are 15 frames: the first part of ten is complete, and the second stops after five.
    QTest::newRow("a crash in the middle of the second part")
        << 30 << QByteArray() << QByteArray("KILL") << QByteArray("dying")
        << u"ffmpeg was killed by signal %1 (%2)"_s.arg(SIGKILL).arg(QString::fromLocal8Bit(strsignal(SIGKILL)))
               + u": dying"_s
        << 1;
    // The error output is trimmed of its surrounding whitespace and newlines before it joins the
    // message.
    QTest::newRow("a non-zero exit in the middle of the second part")
        << 30 << QByteArray("1") << QByteArray() << QByteArray("\n talk.wav: Invalid data found\n")
        << u"ffmpeg exited with code 1: talk.wav: Invalid data found"_s << 1;
    // 40 bytes are exactly 20 frames, so both whole parts stay despite the exit code.
    QTest::newRow("a non-zero exit right after a part ends")
        << 40 << QByteArray("1") << QByteArray() << QByteArray("gone") << u"ffmpeg exited with code 1: gone"_s << 2;
    // 58 bytes are all 29 frames, yet the 9-frame last part is dropped because the run did not
    // exit with 0.
    QTest::newRow("a non-zero exit after every frame: the last part is not confirmed")
        << 58 << QByteArray("187") << QByteArray() << QByteArray("late") << u"ffmpeg exited with code 187: late"_s << 2;
    // The exit is 0, but 25 frames arrived against the 29 the floats counted, so the counts
    // differ; the two whole parts stay.
    QTest::newRow("a stream shorter than counted")
        << 50 << QByteArray("0") << QByteArray() << QByteArray()
        << u"ffmpeg's two streams differ: the split search counted 29 sample frames, writing received 25"_s << 2;
    // 40 frames arrived against 29: too many is a failure as well.
    QTest::newRow("a stream longer than counted")
        << 80 << QByteArray("0") << QByteArray() << QByteArray()
        << u"ffmpeg's two streams differ: the split search counted 29 sample frames, writing received 40"_s << 2;
    // Nothing arrives, so no part is written at all.
    QTest::newRow("no stream at all")
        << 0 << QByteArray("0") << QByteArray() << QByteArray()
        << u"ffmpeg's two streams differ: the split search counted 29 sample frames, writing received 0"_s << 0;
}

void TestWriter::reportsFailedRuns()
{
    QFETCH(int, bytes);
    QFETCH(QByteArray, exitCode);
    QFETCH(QByteArray, signal);
    QFETCH(QByteArray, errorOutput);
    QFETCH(QString, message);
    QFETCH(int, partsKept);

    // Every float arrives first: the cuts are known before the samples. The
    // last part, of 9 frames, ends with the stream, not at a cut.
    const QByteArray stream = patternBytes(bytes);
    // Only the sample bytes differ between rows; the floats always describe 29 loud mono frames,
    // which tenFrameParts cuts at 10 and 20.
    sendStreams(floatStream(29, 1), stream);
    if (!exitCode.isEmpty())
        qputenv("STANDIN_FFMPEG_EXIT", exitCode);
    if (!signal.isEmpty())
        qputenv("STANDIN_FFMPEG_SIGNAL", signal);
    if (!errorOutput.isEmpty())
        qputenv("STANDIN_FFMPEG_STDERR", errorOutput);

    const QString dir = freshDir();
    QList<Segment> written;
    QString error;
    QVERIFY(!split(setupOf(u"talk.wav"_s, dir, {8000, 1}, tenFrameParts), &written, &error));
    // A message ending in a space is checked only as a prefix.
    if (message.endsWith(QLatin1Char(' ')))
        QVERIFY2(error.startsWith(message), qPrintable(error));
    else
        QCOMPARE(error, message);

    // The whole parts stay, exactly; the part under way is gone.
    QCOMPARE(written.size(), partsKept);
    QStringList expectedFiles;
    for (int k = 0; k < partsKept; ++k) {
        expectedFiles.append(partFileName(k));
        QCOMPARE(written.at(k).path, QDir(dir).filePath(partFileName(k)));
        // Every kept part is a ten-frame part: the header for 10 frames, then bytes 20k to 20k +
        // 20 of the stream.
        QVERIFY(readFile(written.at(k).path) == wavHeader(10, 1, 8000) + stream.mid(20 * k, 20));
    }
    // Even with hidden files listed, only the kept parts remain, so no partly written file is left
    // under another name.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), expectedFiles);
}

void TestWriter::reportsAPartThatCannotBeCreated()
{
    // A folder stands where the second part would go.
    sendStreams(floatStream(30, 1), patternBytes(60));
    const QString dir = freshDir();
    // A folder named like the second part makes writing that part fail with EISDIR.
    QVERIFY(QDir(dir).mkdir(partFileName(1)));
    const QString blocked = QDir(dir).filePath(partFileName(1));

    QList<Segment> written;
    QString error;
    QVERIFY(!split(setupOf(u"talk.wav"_s, dir, {8000, 1}, tenFrameParts), &written, &error));
    // The error names the blocked path and gives the system's text for EISDIR.
    QCOMPARE(error, u"%1: %2"_s.arg(blocked, QString::fromLocal8Bit(std::strerror(EISDIR))));
    // The first part, written before the blocked one, stays.
    QCOMPARE(written.size(), 1);
    // The folder itself is left in place.
    QVERIFY(QFileInfo(blocked).isDir());
    QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{partFileName(0)});
}

void TestWriter::replacesAnExistingPart_data()
{
    QTest::addColumn<QString>("standing"); // what stands in the folder, by name
    QTest::addColumn<QString>("link"); // where it leads, when it is a symbolic link

    // 100000 bytes, far more than a new part's 8044, so a part written into the old file without
    // truncating it would show the wrong size.
    QTest::newRow("a file of the same name") << u"part_001.wav"_s << QString();
    // The link is replaced; what it leads to is never written.
    QTest::newRow("a link to a file outside the folder") << u"part_001.wav"_s << u"../precious.txt"_s;
    // A dangling link: writing through it would create missing.txt.
    QTest::newRow("a link that leads nowhere") << u"part_002.wav"_s << u"../missing.txt"_s;
    // The temporary hidden name must not be followed through a link either.
    QTest::newRow("a link under the hidden name a part is written to")
        << u".quorrin-part_001.wav.tmp"_s << u"../precious.txt"_s;
}

void TestWriter::replacesAnExistingPart()
{
    QFETCH(QString, standing);
    QFETCH(QString, link);

    // Needs the real ffmpeg, so the test is skipped where the tools are absent.
    SKIP_WITHOUT_MEDIA_TOOLS();
    tools.use(realToolsEnvironment());
    const QString outputDir = freshDir();
    const QString input = temp.filePath(u"tone.wav"_s);
    QString log;
    // One second of tone at 8000 per second: 8000 mono frames.
    QVERIFY2(makeTone(input, 1, 8000, 1, &log), qPrintable(log));
    const QString precious = temp.filePath(u"precious.txt"_s);
    // Removed first because temp is shared, and an earlier row has already written this file.
    QFile::remove(precious);
    QFile outside(precious);
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.write("keep me");
    outside.close();
    const QString standingPath = QDir(outputDir).filePath(standing);
    if (link.isEmpty()) {
        QFile old(standingPath);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
        old.close();
    } else {
        QVERIFY(QFile::link(link, standingPath));
    }

    // A 16-bit WAV: quorrin takes the samples from the floats. A tone has no
    // pause, so the parts end where they reach 4000 frames.
    SplitWriteSetup setup = setupOf(input, outputDir, {8000, 1}, {4000, 2000, 4000, 400});
    setup.sampleFormat = u"s16"_s;
    QList<Segment> written;
    QString error;
    QVERIFY2(split(setup, &written, &error), qPrintable(error));
    // 8000 frames cut at 4000 give exactly two parts.
    QCOMPARE(written.size(), 2);
    for (const Segment &part : written) {
        QVERIFY(!QFileInfo(part.path).isSymLink());
        // 44 header bytes plus 4000 frames of 2 bytes each.
        QCOMPARE(QFileInfo(part.path).size(), qint64(44 + 8000));
        QVERIFY(readFile(part.path).startsWith(wavHeader(4000, 1, 8000)));
    }
    // The link's target keeps its bytes, so the writer replaced the link rather than writing
    // through it.
    QCOMPARE(readFile(precious), QByteArray("keep me"));
    // Nor was any file created where the dangling link pointed.
    QVERIFY(!QFile::exists(temp.filePath(u"missing.txt"_s)));
    // Hidden and System widen the listing so that a leftover temporary name would be counted; only
    // the two parts may stand.
    QCOMPARE(QDir(outputDir).entryList(QDir::Files | QDir::Hidden | QDir::System),
             (QStringList{partFileName(0), partFileName(1)}));
}

// Runs the tests with a core application only, without a GUI.
QTEST_GUILESS_MAIN(TestWriter)
#include "tst_writer.moc"

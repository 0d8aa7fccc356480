/*
 * Runs the splitter end to end on recordings made with ffmpeg and checks that the parts tile the
 * input. The parts must start at frame 0, each must start where the one before ended, and decoded
 * and joined they must give the same samples as decoding the whole input. The helpers in the
 * anonymous namespace build the inputs: WAVs of several sample formats, and MP3s that are CBR, VBR
 * without a Xing header, tagged, narrow, joined at two rates, damaged, or preceded by junk.
 * initTestCase runs first: it skips everything without the media tools and checks the temporary
 * folder that every test writes into.
 */
#include "duration.h"
#include "recordings.h"
#include "splitscanner.h"

#include "media.h"
#include "programrun.h"
#include "standin.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cerrno>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// The "fmt " chunk of a RIFF/WAVE file, or nothing.
QByteArray fmtChunkOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.read(4096);
    const qsizetype at = bytes.indexOf("fmt ");
    // A real chunk follows the 12-byte RIFF/WAVE header, and its 4-byte id and 4-byte size must
    // both lie within what was read. A match earlier than that, or one cut off, counts as none.
    // Only the first 4096 bytes are searched, and only the first match is used.
    if (at < 12 || at + 8 > bytes.size())
        return {};
    const quint32 size = qFromLittleEndian<quint32>(bytes.constData() + at + 4);
    // Gives the id, the size field and the body, 8 + size bytes: a 16-byte PCM body gives 24. mid
    // stops at the end of the buffer if the size claims more.
    return bytes.mid(at, 8 + qsizetype(size));
}

QByteArray readAllOf(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened reads as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeAllTo(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when the file opened and the whole array went out in one write.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Bytes that look like nothing in particular, the same on every run.
QByteArray junk(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype k = 0; k < size; ++k) {
        // Each byte is the top 8 bits of the seed after one linear congruential step, so a given
        // seed always yields the same bytes.
        seed = seed * 1664525u + 1013904223u;
        bytes[k] = char(seed >> 24);
    }
    return bytes;
}

// Sound whose loudness and texture change, so that a VBR encoder varies its
// frame sizes; three seconds of it.
const QString variedSound =
    u"aevalsrc='0.4*sin(2*PI*440*t)*lt(mod(t\\,1.5)\\,1)+0.2*(2*random(0)-1)*gt(mod(t\\,0.7)\\,0.4)':s=%1:d=%2"_s;

// Makes a test input of the given kind; see tilesEveryKindOfInput_data.
bool makeInput(const QString &kind, const QString &path, const QString &scratch)
{
    // An unknown kind leaves ok false, so the caller's QVERIFY fails instead of going on without
    // an input.
    bool ok = false;
    // Wraps a generated source as ffmpeg input. With variedSound, %1 is the sample rate and %2 the
    // length in seconds.
    auto lavfi = [](const QString &source) { return QStringList{u"-f"_s, u"lavfi"_s, u"-i"_s, source}; };
    const QStringList mp3{u"-c:a"_s, u"libmp3lame"_s};
    // The three WAV kinds differ in sample format (16-bit, 24-bit, 32-bit float), channel count
    // and rate.
    if (kind == u"wav16-stereo"_s) {
        runFfmpeg(lavfi(variedSound.arg(44100).arg(5)) + QStringList{u"-ac"_s, u"2"_s, u"-c:a"_s, u"pcm_s16le"_s, path},
                  &ok);
    } else if (kind == u"wav24-6ch"_s) {
        runFfmpeg(lavfi(variedSound.arg(48000).arg(3)) + QStringList{u"-ac"_s, u"6"_s, u"-c:a"_s, u"pcm_s24le"_s, path},
                  &ok);
    } else if (kind == u"wav-float"_s) {
        runFfmpeg(lavfi(variedSound.arg(22050).arg(4)) + QStringList{u"-ac"_s, u"2"_s, u"-c:a"_s, u"pcm_f32le"_s, path},
                  &ok);
    } else if (kind == u"mp3-cbr"_s) {
        runFfmpeg(lavfi(variedSound.arg(44100).arg(5)) + QStringList{u"-ac"_s, u"2"_s} + mp3
                      + QStringList{u"-b:a"_s, u"128k"_s, path},
                  &ok);
    } else if (kind == u"mp3-vbr-no-xing"_s) {
        // -write_xing 0 leaves out the Xing header, so nothing at the start of the file states the
        // number of frames.
        runFfmpeg(lavfi(variedSound.arg(44100).arg(5)) + QStringList{u"-ac"_s, u"2"_s} + mp3
                      + QStringList{u"-q:a"_s, u"5"_s, u"-write_xing"_s, u"0"_s, path},
                  &ok);
    } else if (kind == u"mp3-id3-cover"_s) {
        // Two inputs: the tone as audio, and one 64x64 red PNG frame stored as an attached picture
        // inside an ID3v2.3 tag with a title.
        runFfmpeg(lavfi(variedSound.arg(44100).arg(4)) + lavfi(u"color=c=red:s=64x64:d=1"_s)
                      + QStringList{u"-map"_s, u"0:a"_s, u"-map"_s, u"1:v"_s, u"-frames:v"_s, u"1"_s} + mp3
                      + QStringList{u"-b:a"_s, u"96k"_s, u"-c:v"_s, u"png"_s, u"-disposition:v"_s, u"attached_pic"_s,
                                    u"-id3v2_version"_s, u"3"_s, u"-metadata"_s, u"title=Talk"_s, path},
                  &ok);
    } else if (kind == u"mp3-8k-mono"_s) {
        runFfmpeg(lavfi(variedSound.arg(8000).arg(5)) + mp3 + QStringList{u"-b:a"_s, u"16k"_s, path}, &ok);
    } else if (kind == u"mp3-joined-rates"_s) {
        const QString first = scratch + u"/first.mp3"_s;
        const QString second = scratch + u"/second.mp3"_s;
        runFfmpeg(lavfi(variedSound.arg(44100).arg(3)) + QStringList{u"-ac"_s, u"2"_s} + mp3
                      + QStringList{u"-b:a"_s, u"64k"_s, first},
                  &ok);
        // The second encoding runs only if the first succeeded, and the write only if both did.
        if (ok)
            runFfmpeg(lavfi(variedSound.arg(22050).arg(3)) + QStringList{u"-ac"_s, u"2"_s} + mp3
                          + QStringList{u"-b:a"_s, u"32k"_s, second},
                      &ok);
        // The bytes are joined as cat would join them, so the rate drops from 44100 to 22050 three
        // seconds in.
        ok = ok && writeAllTo(path, readAllOf(first) + readAllOf(second));
    } else if (kind == u"mp3-damaged"_s || kind == u"mp3-junk-first"_s) {
        const QString clean = scratch + u"/clean.mp3"_s;
        runFfmpeg(lavfi(variedSound.arg(44100).arg(5)) + QStringList{u"-ac"_s, u"2"_s} + mp3
                      + QStringList{u"-b:a"_s, u"64k"_s, clean},
                  &ok);
        QByteArray bytes = readAllOf(clean);
        // mp3-damaged overwrites 3000 bytes, starting a third of the way in, with junk of the same
        // length, so the file size stays the same. mp3-junk-first puts 5000 bytes of junk before
        // the first frame.
        if (kind == u"mp3-damaged"_s)
            bytes.replace(bytes.size() / 3, 3000, junk(3000, 7));
        else
            bytes.prepend(junk(5000, 11));
        ok = ok && writeAllTo(path, bytes);
    }
    return ok;
}

} // namespace

// Every test writes under temp, which lasts as long as the test object, so inputs and parts stay
// until all tests end.
class TestEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void tilesTheRecordingAndCutsInPauses_data();
    void tilesTheRecordingAndCutsInPauses();
    void cutsWhereThePausesAre();
    void tilesEveryKindOfInput_data();
    void tilesEveryKindOfInput();

private:
    QTemporaryDir temp;
    QList<Part> split(const QString &input, const QStringList &options, qint64 rate);
};

void TestEndToEnd::initTestCase()
{
    SKIP_WITHOUT_MEDIA_TOOLS();
    QVERIFY(temp.isValid());
}

// rate is the recording's frames per second, which is the unit of each part's start and end.
QList<Part> TestEndToEnd::split(const QString &input, const QStringList &options, qint64 rate)
{
    return splitRecording(input, options, rate);
}

void TestEndToEnd::tilesTheRecordingAndCutsInPauses_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("codec");
    QTest::addColumn<int>("channels");
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<Pauses>("pauses");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<qint64>("maxFrames");
    QTest::addColumn<qint64>("rate");

    // Each pause is a first and last frame at 8000 frames per second: 1 to 2 s, 2.75 to 3.35 s,
    // and 9.5 to 10.5 s.
    const Pauses pauses{{8000, 15999}, {22000, 26799}, {76000, 83999}};
    const QStringList window{u"--max"_s, u"3s"_s, u"--tolerance"_s, u"1s"_s};
    const QStringList wav{u"-c:a"_s, u"pcm_s16le"_s};
    const QStringList mp3{u"-c:a"_s, u"libmp3lame"_s, u"-b:a"_s, u"32k"_s};
    const QStringList short_{u"--max"_s, u"700ms"_s, u"--tolerance"_s, u"100ms"_s};

    // maxFrames is (--max + --tolerance) × rate, rounded down. (3 s + 1 s) × 8000 = 32000; (700 +
    // 100) ms × 8000 = 6400; and (301 + 50) ms × 44100 = 15479.1, giving 15479.
    QTest::newRow("a WAV recording with pauses")
        << u"pauses.wav"_s << wav << 1 << qint64(92000) << pauses << window << qint64(32000) << qint64(8000);
    QTest::newRow("an MP3 recording with pauses")
        << u"pauses.mp3"_s << mp3 << 1 << qint64(92000) << pauses << window << qint64(32000) << qint64(8000);
    QTest::newRow("a two-channel WAV recording without pauses")
        << u"steady.wav"_s << wav << 2 << qint64(30000) << Pauses() << short_ << qint64(6400) << qint64(8000);
    QTest::newRow("a two-channel MP3 recording without pauses")
        << u"steady.mp3"_s << mp3 << 2 << qint64(30000) << Pauses() << short_ << qint64(6400) << qint64(8000);
    // At 44100 frames per second the cut times are not whole microseconds.
    QTest::newRow("a two-channel MP3 recording at 44100 frames per second")
        << u"cd.mp3"_s << QStringList{u"-c:a"_s, u"libmp3lame"_s, u"-b:a"_s, u"128k"_s} << 2 << qint64(88200)
        << Pauses() << QStringList{u"--max"_s, u"301ms"_s, u"--tolerance"_s, u"50ms"_s} << qint64(15479)
        << qint64(44100);
}

void TestEndToEnd::tilesTheRecordingAndCutsInPauses()
{
    QFETCH(QString, name);
    QFETCH(QStringList, codec);
    QFETCH(int, channels);
    QFETCH(qint64, frames);
    QFETCH(Pauses, pauses);
    QFETCH(QStringList, options);
    QFETCH(qint64, maxFrames);
    QFETCH(qint64, rate);

    const QString input = temp.filePath(name);
    QVERIFY(makeRecording(input, frames, pauses, channels, codec, rate));
    const QByteArray whole = decode(input, u"s16le"_s, rate, channels);
    const qint64 frameBytes = 2 * channels;
    // s16le gives 2 bytes per sample and channel, so the whole decoding must be exactly frames ×
    // frameBytes long.
    QCOMPARE(qint64(whole.size()), frames * frameBytes);

    const QList<Part> parts = split(input, options, rate);
    QVERIFY(!parts.isEmpty());

    // Decoding the parts one after the other gives the recording, sample for sample.
    QByteArray joined;
    qint64 expectedStart = 0;
    for (int k = 0; k < parts.size(); ++k) {
        const Part &part = parts.at(k);
        QCOMPARE(part.start, expectedStart);
        QVERIFY(part.end > part.start);
        QVERIFY(part.end - part.start <= maxFrames);
        // Parts are numbered from 1, zero-padded to three digits: part_001.wav, part_002.wav, and
        // so on.
        QCOMPARE(QFileInfo(part.path).fileName(), u"part_%1.wav"_s.arg(k + 1, 3, 10, QLatin1Char('0')));
        const QByteArray samples = decode(part.path, u"s16le"_s, rate, channels);
        QCOMPARE(qint64(samples.size()), (part.end - part.start) * frameBytes);
        joined += samples;
        expectedStart = part.end;
    }
    // The last part must end exactly at the recording's last frame, so nothing is dropped at the
    // end.
    QCOMPARE(expectedStart, frames);
    QVERIFY(joined == whole);

    // Every cut is either forced at the maximum length or lies in a pause:
    // the decoded recording is quiet for a while on both sides of it.
    const QByteArray floats = decode(input, u"f32le"_s, rate, channels);
    QList<double> levels;
    // One level per frame, in frame order, so levels can be indexed by the frame numbers of the
    // parts.
    forEachFrameLevel(floats.constData(), floats.size(), channels, [&](double level) { levels.append(level); });
    QCOMPARE(qint64(levels.size()), frames);
    for (int k = 0; k + 1 < parts.size(); ++k) {
        const Part &part = parts.at(k);
        // A part cut at exactly maxFrames is a forced cut and need not lie in a pause.
        if (part.end - part.start == maxFrames)
            continue;
        // 400 frames on each side: 50 ms at 8000 frames per second.
        for (qint64 i = part.end - 400; i <= part.end + 400; ++i)
            QVERIFY2(levels.at(i) < defaultQuietLevel, qPrintable(u"cut %1, frame %2"_s.arg(part.end).arg(i)));
    }
    // Without pauses, every part except the last must reach the full maximum before it is cut.
    if (pauses.isEmpty()) {
        for (int k = 0; k + 1 < parts.size(); ++k)
            QCOMPARE(parts.at(k).end - parts.at(k).start, maxFrames);
    }
}

void TestEndToEnd::cutsWhereThePausesAre()
{
    // 8000 frames per second, --max 3s and --tolerance 1s: a part may end at
    // a pause from 16000 frames on, at once from 24000, and is forced at 32000.
    const QString input = temp.filePath(u"exact.wav"_s);
    QVERIFY(
        makeRecording(input, 92000, {{8000, 15999}, {22000, 26799}, {76000, 83999}}, 1, {u"-c:a"_s, u"pcm_s16le"_s}));
    ProgramSetup setup;
    setup.environment = realToolsEnvironment();
    const ProgramResult result = runProgram(
        QString::fromUtf8(QUORRIN_BIN),
        {u"--input"_s, input, u"--out"_s, temp.filePath(u"exact"_s), u"--max"_s, u"3s"_s, u"--tolerance"_s, u"1s"_s},
        setup);
    QVERIFY(result.started);
    QVERIFY(!result.timedOut);
    // A clean run writes nothing to standard error.
    QCOMPARE(result.err, QByteArray());
    const QString dir = temp.filePath(u"exact"_s);
    // 1: the pause before the minimum, cut in its middle once the minimum is reached.
    // 2: the pause that ended before the minimum, its middle.
    // 3: no pause within reach: forced at the maximum.
    // 4: a pause reached after the minimum, taken at once at the target length,
    //    in the middle of what had passed of it by then.
    // 5: the rest.
    const QString expected = u"%1/part_001.wav\t0s - 1.499875s\n"
                             "%1/part_002.wav\t1.499875s - 3.049875s\n"
                             "%1/part_003.wav\t3.049875s - 7.049875s\n"
                             "%1/part_004.wav\t7.049875s - 9.774875s\n"
                             "%1/part_005.wav\t9.774875s - 11.5s\n"_s.arg(dir);
    // Standard output has one line per part: its path, a tab, then start and end as formatDuration
    // writes them. The frame numbers come from these steps. The first cut, 11999, is the midpoint
    // of 8000 and 15999 rounded down, which is 1.499875 s. The second cut, 24399, is the second
    // pause's midpoint. The forced cut is 24399 + 32000 = 56399. The fourth part reaches 24000
    // frames at 80399, inside the third pause, and is cut at the midpoint of 76000 and 80399,
    // 78199. The end, 92000 frames, is 11.5 s.
    QCOMPARE(QString::fromUtf8(result.out), expected);
    QCOMPARE(result.exitCode, 0);
}

void TestEndToEnd::tilesEveryKindOfInput_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("fileSizeBlocks"); // largest file quorrin may write, in 512-byte blocks; 0: no limit
    QTest::addColumn<int>("failingPart"); // the part whose writing fails, 0: none

    const QStringList window{u"--max"_s, u"1500ms"_s, u"--tolerance"_s, u"300ms"_s};
    QTest::newRow("a 16-bit stereo WAV") << u"wav16-stereo"_s << u"stereo.wav"_s << window << 0 << 0;
    QTest::newRow("a 24-bit six-channel WAV") << u"wav24-6ch"_s << u"six.wav"_s << window << 0 << 0;
    QTest::newRow("a float WAV") << u"wav-float"_s << u"float.wav"_s << window << 0 << 0;
    QTest::newRow("a CBR MP3") << u"mp3-cbr"_s << u"cbr.mp3"_s << window << 0 << 0;
    QTest::newRow("a VBR MP3 without Xing header") << u"mp3-vbr-no-xing"_s << u"vbr.mp3"_s << window << 0 << 0;
    QTest::newRow("an MP3 with an ID3v2 tag and a cover picture")
        << u"mp3-id3-cover"_s << u"cover.mp3"_s << window << 0 << 0;
    QTest::newRow("an MP3 at 8 kHz mono") << u"mp3-8k-mono"_s << u"narrow.mp3"_s << window << 0 << 0;
    // Until parts were cut from one decoding run, these three ended in a
    // false success: parts of no samples, or parts short by an MP3 frame.
    QTest::newRow("MP3s at 44.1 and 22.05 kHz joined with cat")
        << u"mp3-joined-rates"_s << u"joined.mp3"_s << window << 0 << 0;
    QTest::newRow("an MP3 with a damaged stretch") << u"mp3-damaged"_s << u"damaged.mp3"_s << window << 0 << 0;
    QTest::newRow("an MP3 with junk before the first frame")
        << u"mp3-junk-first"_s << u"junk.mp3"_s << window << 0 << 0;
    // Parts of 2.4 s, 2.45 s and 3.9 s of 8000 16-bit mono frames per
    // second; a file may hold 49664 bytes, so the disk is full in the last.
    QTest::newRow("the disk filling up during the last part")
        << u"pauses"_s << u"full.wav"_s << QStringList{u"--max"_s, u"3s"_s, u"--tolerance"_s, u"1s"_s} << 97 << 3;
}

void TestEndToEnd::tilesEveryKindOfInput()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QStringList, options);
    QFETCH(int, fileSizeBlocks);
    QFETCH(int, failingPart);

    // Each kind gets its own scratch folder, so the intermediate and reference files of different
    // rows never collide.
    const QString scratch = temp.filePath(u"scratch-"_s + kind);
    QVERIFY(QDir().mkpath(scratch));
    const QString input = temp.filePath(name);
    if (kind == u"pauses"_s)
        QVERIFY(makeRecording(input, 70000, {{16000, 22399}, {36800, 40799}}, 1, {u"-c:a"_s, u"pcm_s16le"_s}));
    else
        QVERIFY(makeInput(kind, input, scratch));
    // Rate and channels come from the input itself, since each kind uses its own.
    const Probe info = probe(input);
    QVERIFY(info.rate > 0 && info.channels > 0);
    const QByteArray whole = decode(input, u"s16le"_s, info.rate, info.channels);
    QVERIFY(!whole.isEmpty());

    // What ffmpeg itself writes for this format.
    const QString reference = scratch + u"/reference.wav"_s;
    bool ok = false;
    runFfmpeg({u"-i"_s, input, u"-acodec"_s, u"pcm_s16le"_s, u"-ac"_s, QString::number(info.channels), u"-ar"_s,
               QString::number(info.rate), reference},
              &ok);
    QVERIFY(ok);
    const QByteArray referenceFmt = fmtChunkOf(reference);
    QVERIFY(!referenceFmt.isEmpty());

    const QString outputDir = temp.filePath(name + u"_out"_s);
    const QStringList arguments = QStringList{u"--input"_s, input, u"--out"_s, outputDir} + options;
    ProgramSetup setup;
    setup.environment = realToolsEnvironment();
    setup.timeout = 120000;
    ProgramResult result;
    // sh ignores SIGXFSZ and sets the limit, in 512-byte blocks, and the setting passes on through
    // exec. exec then replaces the shell with the binary: $0 is the binary's path, the first
    // argument after the script, and $@ holds the splitter's arguments.
    if (fileSizeBlocks > 0) {
        // Past the limit a write fails with EFBIG instead of ending the process.
        result =
            runProgram(u"/bin/sh"_s,
                       QStringList{u"-c"_s, u"trap '' XFSZ; ulimit -f %1; exec \"$0\" \"$@\""_s.arg(fileSizeBlocks),
                                   QString::fromUtf8(QUORRIN_BIN)}
                           + arguments,
                       setup);
    } else {
        result = runProgram(QString::fromUtf8(QUORRIN_BIN), arguments, setup);
    }
    QVERIFY(result.started);
    QVERIFY(!result.timedOut);
    // Even on a failed write the process must exit normally, with an exit code, not by a signal.
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    const QString out = QString::fromUtf8(result.out);
    const QString err = QString::fromUtf8(result.err);
    const qint64 frameBytes = 2 * info.channels;

    QList<QString> parts;
    if (failingPart == 0) {
        QCOMPARE(err, QString());
        QCOMPARE(result.exitCode, 0);
        // On success the first tab-separated field of each output line is the part's path.
        const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &line : lines)
            parts.append(line.section(QLatin1Char('\t'), 0, 0));
        QVERIFY(parts.size() >= 2);
    } else {
        const QString failing = QDir(outputDir).filePath(u"part_%1.wav"_s.arg(failingPart, 3, 10, QLatin1Char('0')));
        // The failure must be one exact line on standard error, naming the part and the system's
        // text for EFBIG.
        QCOMPARE(err, u"Failed to write segment: %1: %2\n"_s.arg(failing, QString::fromLocal8Bit(strerror(EFBIG))));
        QCOMPARE(out, QString());
        QCOMPARE(result.exitCode, 1);
        // The part that could not be written must not be left behind; the parts before it stay.
        QVERIFY(!QFile::exists(failing));
        for (int k = 1; k < failingPart; ++k)
            parts.append(QDir(outputDir).filePath(u"part_%1.wav"_s.arg(k, 3, 10, QLatin1Char('0'))));
    }
    // The folder must hold the listed parts and nothing more. The hidden lock file is not counted,
    // since Hidden is not asked for.
    QCOMPARE(QDir(outputDir).entryList(QDir::Files).size(), parts.size());

    // The parts, decoded and joined, are the recording (or, after a failure,
    // its beginning), and each carries the format header ffmpeg would write.
    QByteArray joined;
    for (const QString &part : parts) {
        QCOMPARE(fmtChunkOf(part).toHex(), referenceFmt.toHex());
        const QByteArray samples = decode(part, u"s16le"_s, info.rate, info.channels);
        QVERIFY(!samples.isEmpty());
        QCOMPARE(samples.size() % frameBytes, qsizetype(0));
        // Nothing follows the samples that a header would not account for.
        QCOMPARE(QFileInfo(part).size(), qint64(fmtChunkOf(part).size() + 20 + samples.size()));
        joined += samples;
    }
    if (failingPart == 0) {
        QCOMPARE(joined.size(), whole.size());
        QVERIFY(joined == whole);
    } else {
        QVERIFY(joined.size() < whole.size());
        // After a failure the kept parts must be an exact prefix of the recording: shorter, and
        // equal to its start.
        QVERIFY(joined == whole.left(joined.size()));
    }
}

// Runs the slots with an application object but no windows.
QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"

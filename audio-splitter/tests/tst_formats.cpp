#include "partformat.h"
#include "pcmstream.h"
#include "probe.h"
#include "recordings.h"
#include "splitwrite.h"

#include "media.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>

using namespace Qt::StringLiterals;

// Parts in every format, from real recordings through the quorrin binary:
// named for their format, tiling the recording, sample for sample where the
// format is lossless, as long as their share within a codec frame where it
// is not, and within --max-size.
class TestFormats : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void writesEveryFormat_data();
    void writesEveryFormat();
    void mp3PartsTileAtEveryRateOfMp3_data();
    void mp3PartsTileAtEveryRateOfMp3();
    void anEncodedPartThatMeetsAFileSizeLimitIsNotKept_data();
    void anEncodedPartThatMeetsAFileSizeLimitIsNotKept();
    void decodesBothStreamsAsTwoRunsWould_data();
    void decodesBothStreamsAsTwoRunsWould();
    void convertsTheFloatsAsFfmpegDoes_data();
    void convertsTheFloatsAsFfmpegDoes();

private:
    QTemporaryDir temp;
};

void TestFormats::initTestCase()
{
    SKIP_WITHOUT_MEDIA_TOOLS();
    QVERIFY(temp.isValid());
}

void TestFormats::writesEveryFormat_data()
{
    QTest::addColumn<QString>("recording"); // pauses: 8000 mono WAV; cd: 44100 stereo MP3; noise, long: see below
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<qint64>("maxBytes"); // the --max-size each part must keep to; 0: none
    QTest::addColumn<double>("fill"); // the least share of maxBytes each part but the last takes

    const QStringList window{u"--max"_s, u"3s"_s, u"--tolerance"_s, u"1s"_s};
    const QStringList cdWindow{u"--max"_s, u"301ms"_s, u"--tolerance"_s, u"50ms"_s};
    QTest::newRow("FLAC parts of a WAV recording with pauses")
        << u"pauses"_s << u"flac"_s << window << qint64(0) << 0.0;
    QTest::newRow("FLAC parts of a two-channel MP3 at 44100") << u"cd"_s << u"flac"_s << cdWindow << qint64(0) << 0.0;
    QTest::newRow("MP3 parts of a WAV recording with pauses") << u"pauses"_s << u"mp3"_s << window << qint64(0) << 0.0;
    QTest::newRow("MP3 parts of a two-channel MP3 at 44100") << u"cd"_s << u"mp3"_s << cdWindow << qint64(0) << 0.0;
    QTest::newRow("Opus parts of a WAV recording with pauses")
        << u"pauses"_s << u"opus"_s << window << qint64(0) << 0.0;
    QTest::newRow("Opus parts of a two-channel MP3 at 44100, at 48k")
        << u"cd"_s << u"opus"_s << (cdWindow + QStringList{u"--bitrate"_s, u"48k"_s}) << qint64(0) << 0.0;
    // Five seconds of full-scale stereo noise at 44100 frames per second:
    // nothing to compress, so FLAC is larger than the samples themselves.
    const QStringList long_{u"--max"_s, u"10m"_s};
    QTest::newRow("WAV parts of at most 100 kB")
        << u"noise"_s << u"wav"_s << (long_ + QStringList{u"--max-size"_s, u"100k"_s}) << qint64(100000) << 0.0;
    QTest::newRow("FLAC parts of noise of at most 200 kB")
        << u"noise"_s << u"flac"_s << (long_ + QStringList{u"--max-size"_s, u"200k"_s}) << qint64(200000) << 0.0;
    QTest::newRow("MP3 parts of at most 12 KiB")
        << u"noise"_s << u"mp3"_s << (long_ + QStringList{u"--max-size"_s, u"12KiB"_s}) << qint64(12288) << 0.0;
    QTest::newRow("Opus parts of at most 10 kB at 16k")
        << u"noise"_s << u"opus"_s << (long_ + QStringList{u"--max-size"_s, u"10k"_s, u"--bitrate"_s, u"16k"_s})
        << qint64(10000) << 0.0;
    // Three minutes of a speech-like tone with a pause every two seconds,
    // in faint noise: FLAC parts are cut by what FLAC makes of them, so
    // under a cap they fill it nearly (at the pause before the estimate of
    // FLAC's size reaches 96 % of it; FLAC's linear prediction does a little
    // better than the estimate).
    QTest::newRow("FLAC parts of speech fill at least 80 % of a 2 MB cap")
        << u"talk"_s << u"flac"_s
        << QStringList{u"--max"_s, u"1h"_s, u"--tolerance"_s, u"20s"_s, u"--max-size"_s, u"2M"_s} << qint64(2000000)
        << 0.8;
    // Three minutes of 48000 stereo, 34.6 MB as WAV.
    QTest::newRow("WAV parts of at most 25 MB")
        << u"long"_s << u"wav"_s << (long_ + QStringList{u"--max-size"_s, u"25M"_s}) << qint64(25000000) << 0.0;
}

void TestFormats::writesEveryFormat()
{
    QFETCH(QString, recording);
    QFETCH(QString, format);
    QFETCH(QStringList, options);
    QFETCH(qint64, maxBytes);
    QFETCH(double, fill);

    // The recordings, made once.
    const QString input = temp.filePath(recording + (recording == u"cd"_s ? u".mp3"_s : u".wav"_s));
    if (!QFile::exists(input)) {
        bool ok = false;
        if (recording == u"pauses"_s)
            ok = makeRecording(input, 92000, {{8000, 15999}, {22000, 26799}, {76000, 83999}}, 1,
                               {u"-c:a"_s, u"pcm_s16le"_s});
        else if (recording == u"cd"_s)
            ok = makeRecording(input, 88200, {}, 2, {u"-c:a"_s, u"libmp3lame"_s, u"-b:a"_s, u"128k"_s}, 44100);
        else if (recording == u"talk"_s)
            runFfmpeg({u"-f"_s, u"lavfi"_s, u"-i"_s,
                       u"aevalsrc='0.3*sin(2*PI*220*t)*(0.6+0.4*sin(2*PI*3*t))*gt(mod(t\\,2)\\,0.6)"
                       "+0.003*(2*random(0)-1)':s=44100:d=180"_s,
                       u"-c:a"_s, u"pcm_s16le"_s, input},
                      &ok);
        else if (recording == u"noise"_s)
            runFfmpeg({u"-f"_s, u"lavfi"_s, u"-i"_s, u"anoisesrc=a=1:c=white:r=44100:d=5"_s, u"-f"_s, u"lavfi"_s,
                       u"-i"_s, u"anoisesrc=a=1:c=white:r=44100:d=5:seed=7"_s, u"-filter_complex"_s,
                       u"[0][1]amerge=inputs=2"_s, u"-c:a"_s, u"pcm_s16le"_s, input},
                      &ok);
        else
            runFfmpeg({u"-f"_s, u"lavfi"_s, u"-i"_s,
                       u"aevalsrc='0.3*sin(2*PI*440*t)|0.2*(2*random(0)-1)':s=48000:d=180"_s, u"-c:a"_s, u"pcm_s16le"_s,
                       input},
                      &ok);
        QVERIFY(ok);
    }
    const Probe info = probe(input);
    QVERIFY(info.rate > 0 && info.channels > 0);
    const QByteArray whole = decode(input, u"s16le"_s, info.rate, info.channels);
    const qint64 frameBytes = 2 * info.channels;
    const qint64 frames = whole.size() / frameBytes;
    QVERIFY(frames > 0);

    const QString outputDir =
        temp.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
    const QList<Part> parts =
        splitRecording(input, QStringList{u"--out"_s, outputDir, u"--format"_s, format} + options, info.rate);
    QVERIFY(parts.size() >= 2);

    // The parts tile the recording and are named for their format; nothing
    // else but the lock is left in the folder.
    QStringList names{u".quorrin.lock"_s};
    qint64 expectedStart = 0;
    for (int k = 0; k < parts.size(); ++k) {
        QCOMPARE(parts.at(k).start, expectedStart);
        QVERIFY(parts.at(k).end > parts.at(k).start);
        expectedStart = parts.at(k).end;
        names.append(u"part_%1.%2"_s.arg(k + 1, 3, 10, QLatin1Char('0')).arg(format));
        QCOMPARE(parts.at(k).path, QDir(outputDir).filePath(names.last()));
        const qint64 size = QFileInfo(parts.at(k).path).size();
        if (maxBytes > 0)
            QVERIFY2(size <= maxBytes, qPrintable(u"%1: %2 bytes"_s.arg(parts.at(k).path).arg(size)));
        if (k + 1 < parts.size())
            QVERIFY2(double(size) >= fill * double(maxBytes),
                     qPrintable(u"%1: %2 bytes"_s.arg(parts.at(k).path).arg(size)));
    }
    QCOMPARE(expectedStart, frames);
    QCOMPARE(QDir(outputDir).entryList(QDir::Files | QDir::Hidden, QDir::Name), names);

    // WAV and FLAC: decoded and joined, the parts are the recording, sample
    // for sample. MP3 at the recording's rate: each part as long as its share
    // of the recording. Otherwise (Opus, or MP3 at another rate): each part
    // plays, as long as its share of the recording within one frame of the
    // codec.
    const PartFormat partFormat = *parsePartFormat(format);
    const EncodedShape shape = encodedShape(PartEncoding{partFormat, 0}, info.rate, info.channels);
    const qint64 codecFrame = partFormat == PartFormat::Mp3
                                  ? (shape.sampleRate >= 32000 ? 1152 : 576) * info.rate / shape.sampleRate + 1
                                  : 960 * info.rate / 48000 + 1;
    QByteArray joined;
    qint64 decodedFrames = 0;
    for (const Part &part : parts) {
        const QByteArray samples = decode(part.path, u"s16le"_s, info.rate, info.channels);
        QVERIFY2(!samples.isEmpty(), qPrintable(part.path));
        const qint64 length = samples.size() / frameBytes;
        decodedFrames += length;
        if (partFormat == PartFormat::Wav || partFormat == PartFormat::Flac) {
            QCOMPARE(length, part.end - part.start);
            joined += samples;
        } else if (partFormat == PartFormat::Mp3 && shape.sampleRate == info.rate) {
            QCOMPARE(length, part.end - part.start);
        } else {
            QVERIFY2(qAbs(length - (part.end - part.start)) <= codecFrame,
                     qPrintable(u"%1: %2 frames for %3"_s.arg(part.path).arg(length).arg(part.end - part.start)));
        }
    }
    if (partFormat == PartFormat::Wav || partFormat == PartFormat::Flac)
        QVERIFY(joined == whole);
    else
        QVERIFY(qAbs(decodedFrames - frames) <= codecFrame * parts.size());
}

void TestFormats::mp3PartsTileAtEveryRateOfMp3_data()
{
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<int>("channels");

    for (const qint64 rate : {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000})
        QTest::addRow("mono at %lld frames per second", rate) << rate << 1;
    QTest::newRow("stereo at 8000 frames per second") << qint64(8000) << 2;
}

// At a rate MP3 has, each part decodes to exactly its share of the
// recording, whatever its length. The parts end in pauses at uneven places,
// so that their lengths fall differently against the codec's frames.
void TestFormats::mp3PartsTileAtEveryRateOfMp3()
{
    QFETCH(qint64, rate);
    QFETCH(int, channels);

    const QString input = temp.filePath(u"uneven-%1-%2.wav"_s.arg(rate).arg(channels));
    Pauses pauses;
    for (int k = 1; k <= 11; ++k) {
        const qint64 start = rate * k + rate * ((k * 37) % 50) / 100;
        pauses.append({start, start + rate / 5});
    }
    QVERIFY(makeRecording(input, rate * 13, pauses, channels, {u"-c:a"_s, u"pcm_s16le"_s}, rate));
    const QString outputDir = temp.filePath(u"uneven-%1-%2"_s.arg(rate).arg(channels));
    const QList<Part> parts = splitRecording(input,
                                             {u"--out"_s, outputDir, u"--format"_s, u"mp3"_s, u"--max"_s, u"2s"_s,
                                              u"--tolerance"_s, u"1s"_s, u"--min-pause"_s, u"100ms"_s},
                                             rate);
    QVERIFY(parts.size() >= 10);
    qint64 expectedStart = 0;
    for (const Part &part : parts) {
        QCOMPARE(part.start, expectedStart);
        expectedStart = part.end;
        const qint64 decoded = decode(part.path, u"s16le"_s, rate, channels).size() / (2 * channels);
        QVERIFY2(decoded == part.end - part.start,
                 qPrintable(u"%1: %2 sample frames for %3"_s.arg(part.path).arg(decoded).arg(part.end - part.start)));
    }
    QCOMPARE(expectedStart, rate * 13);
}

void TestFormats::anEncodedPartThatMeetsAFileSizeLimitIsNotKept_data()
{
    QTest::addColumn<int>("keptPercent"); // the limit, in percent of the whole part (100: one byte less)

    QTest::newRow("the last write of an Opus part cut short") << 100;
    QTest::newRow("an Opus part cut off near its end") << 90;
}

// ffmpeg writes the encoded part; the disk fills up (a file size limit,
// SIGXFSZ ignored) while it does. Opus at 256k holds twice the bytes of the
// 8000-per-second samples it is made from, so only ffmpeg's file meets the
// limit. The run fails with one line and leaves no part cut short: the part
// encoded beside it, if any, is whole.
void TestFormats::anEncodedPartThatMeetsAFileSizeLimitIsNotKept()
{
    QFETCH(int, keptPercent);

    const QString input = temp.filePath(u"noise-8000.wav"_s);
    if (!QFile::exists(input)) {
        bool ok = false;
        runFfmpeg(
            {u"-f"_s, u"lavfi"_s, u"-i"_s, u"anoisesrc=a=0.5:c=white:r=8000:d=25"_s, u"-c:a"_s, u"pcm_s16le"_s, input},
            &ok);
        QVERIFY(ok);
    }
    const QStringList options{u"--format"_s, u"opus"_s, u"--bitrate"_s,   u"256k"_s,
                              u"--max"_s,    u"20s"_s,  u"--tolerance"_s, u"0s"_s};
    const QString whole = temp.filePath(u"limit-whole"_s);
    const QList<Part> parts = splitRecording(input, QStringList{u"--out"_s, whole} + options, 8000);
    QCOMPARE(parts.size(), 2);
    const qint64 partSize = QFileInfo(parts.first().path).size();
    QVERIFY(partSize > 2 * 20 * 8000 * 2 * 9 / 10);

    const QString outputDir = temp.filePath(u"limit-%1"_s.arg(keptPercent));
    ProgramSetup setup;
    setup.environment = realToolsEnvironment();
    setup.fileSizeLimit = keptPercent == 100 ? partSize - 1 : partSize * keptPercent / 100;
    setup.ignoredSignals = {SIGXFSZ};
    const ProgramResult result = runProgram(QString::fromUtf8(QUORRIN_BIN),
                                            QStringList{u"--input"_s, input, u"--out"_s, outputDir} + options, setup);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    const QString err = QString::fromUtf8(result.err);
    const QString part = QDir(outputDir).filePath(u"part_001.opus"_s);
    QVERIFY2(err.startsWith(u"Failed to write segment: %1: ffmpeg exited with code "_s.arg(part)), qPrintable(err));
    QVERIFY2(err.contains(QString::fromLocal8Bit(std::strerror(EFBIG))), qPrintable(err));
    QCOMPARE(err.count(QLatin1Char('\n')), 1);
    QVERIFY(err.endsWith(QLatin1Char('\n')));
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    for (const QString &name : QDir(outputDir).entryList(QDir::Files | QDir::Hidden)) {
        if (name == u".quorrin.lock"_s)
            continue;
        QVERIFY2(name == u"part_002.opus"_s, qPrintable(name));
        // The same samples as in a run without a limit (the Ogg stream's
        // serial number differs from run to run).
        const QByteArray samples = decode(QDir(outputDir).filePath(name), u"s16le"_s, 8000, 1);
        QVERIFY(!samples.isEmpty());
        QVERIFY(samples == decode(parts.at(1).path, u"s16le"_s, 8000, 1));
    }
}

void TestFormats::decodesBothStreamsAsTwoRunsWould_data()
{
    QTest::addColumn<QStringList>("making"); // the ffmpeg arguments that make the input
    QTest::addColumn<QString>("name");

    const QString sound = u"aevalsrc='0.4*sin(2*PI*440*t)+0.2*(2*random(0)-1)':s=%1:d=3"_s;
    QTest::newRow("a 24-bit six-channel WAV")
        << QStringList{u"-f"_s, u"lavfi"_s, u"-i"_s, sound.arg(48000), u"-ac"_s, u"6"_s, u"-c:a"_s, u"pcm_s24le"_s}
        << u"six.wav"_s;
    QTest::newRow("a float WAV") << QStringList{u"-f"_s,          u"lavfi"_s, u"-i"_s,
                                                sound.arg(22050), u"-c:a"_s,  u"pcm_f32le"_s}
                                 << u"float.wav"_s;
    QTest::newRow("a stereo MP3") << QStringList{u"-f"_s,  u"lavfi"_s, u"-i"_s,   sound.arg(44100),
                                                 u"-ac"_s, u"2"_s,     u"-c:a"_s, u"libmp3lame"_s}
                                  << u"stereo.mp3"_s;
}

void TestFormats::decodesBothStreamsAsTwoRunsWould()
{
    QFETCH(QStringList, making);
    QFETCH(QString, name);

    const QString input = temp.filePath(name);
    bool ok = false;
    runFfmpeg(making + QStringList{input}, &ok);
    QVERIFY(ok);
    const Probe info = probe(input);
    QVERIFY(info.rate > 0 && info.channels > 0);

    const ScopedEnvironment realTools(realToolsEnvironment());
    QByteArray floats;
    QByteArray samples;
    const ToolResult end = streamFloatsAndSamples(
        splitWritingArguments(input, AudioInfo{info.rate, info.channels}),
        [&](const char *data, qsizetype size) {
            floats.append(data, size);
            return size;
        },
        [&](const char *data, qsizetype size) {
            samples.append(data, size);
            return size;
        });
    QVERIFY(toolSucceeded(end));
    QVERIFY(!samples.isEmpty());
    QVERIFY(floats == decode(input, u"f32le"_s, info.rate, info.channels));
    QVERIFY(samples == decode(input, u"s16le"_s, info.rate, info.channels));
    QCOMPARE(floats.size(), 2 * samples.size());
}

void TestFormats::convertsTheFloatsAsFfmpegDoes_data()
{
    QTest::addColumn<QStringList>("making"); // the ffmpeg arguments that make the input
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("follows"); // the 16-bit samples follow from the floats

    // Noise three times full scale, and a quiet stretch: samples beyond the
    // 16-bit range, exact halves and small values.
    const QString sound = u"aevalsrc='0.4*sin(2*PI*440*t)+0.2*(2*random(0)-1)':s=%1:d=3"_s;
    const QString loud = u"anoisesrc=color=white:amplitude=1:r=%1:d=3,volume=3,"
                         u"volume='if(lt(t,1),0.0001,1)':eval=frame"_s;
    QTest::newRow("a stereo MP3 louder than full scale")
        << QStringList{u"-f"_s, u"lavfi"_s, u"-i"_s, loud.arg(44100), u"-ac"_s, u"2"_s, u"-c:a"_s, u"libmp3lame"_s}
        << u"loud.mp3"_s << true;
    QTest::newRow("an MP3 at 8000 frames a second")
        << QStringList{u"-f"_s, u"lavfi"_s, u"-i"_s, sound.arg(8000), u"-c:a"_s, u"libmp3lame"_s} << u"low.mp3"_s
        << true;
    QTest::newRow("a float WAV louder than full scale")
        << QStringList{u"-f"_s, u"lavfi"_s, u"-i"_s, loud.arg(22050), u"-c:a"_s, u"pcm_f32le"_s} << u"loud.wav"_s
        << true;
    QTest::newRow("a 16-bit stereo WAV") << QStringList{u"-f"_s,  u"lavfi"_s, u"-i"_s,   sound.arg(48000),
                                                        u"-ac"_s, u"2"_s,     u"-c:a"_s, u"pcm_s16le"_s}
                                         << u"sixteen.wav"_s << true;
    // Rounded, not cut to 16 bits, on the way through the floats.
    QTest::newRow("a 24-bit WAV") << QStringList{u"-f"_s,          u"lavfi"_s, u"-i"_s,
                                                 sound.arg(48000), u"-c:a"_s,  u"pcm_s24le"_s}
                                  << u"deep.wav"_s << false;
}

void TestFormats::convertsTheFloatsAsFfmpegDoes()
{
    QFETCH(QStringList, making);
    QFETCH(QString, name);
    QFETCH(bool, follows);

    const QString input = temp.filePath(name);
    bool ok = false;
    runFfmpeg(making + QStringList{input}, &ok);
    QVERIFY(ok);
    const ScopedEnvironment realTools(realToolsEnvironment());
    AudioInfo info;
    QString sampleFormat;
    QVERIFY(probeAudio(input, &info, nullptr, &sampleFormat));
    QCOMPARE(samplesFollowFromFloats(sampleFormat), follows);

    const QByteArray floats = decode(input, u"f32le"_s, info.sampleRate, info.channels);
    const QByteArray samples = decode(input, u"s16le"_s, info.sampleRate, info.channels);
    QVERIFY(!samples.isEmpty());
    QCOMPARE(floats.size(), 2 * samples.size());
    QByteArray converted(samples.size(), Qt::Uninitialized);
    floatsToSamples(floats.constData(), floats.size() / 4, converted.data());
    QCOMPARE(converted == samples, follows);
}

QTEST_GUILESS_MAIN(TestFormats)
#include "tst_formats.moc"

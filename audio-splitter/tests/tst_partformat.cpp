/*
 * Checks the pure functions that turn command-line text and stream properties into part settings.
 * Format names, bitrates and byte sizes are parsed. Each format's encoded rate, channel count and
 * bitrate are derived, the ffmpeg encoder arguments are assembled, and the largest frame count
 * under a byte cap is found. The last test narrows the split window from splitFrameCounts to fit
 * under such a cap. In every data table an empty optional or -1 marks input that must be refused,
 * or a value that is only checked against its bounds.
 */
#include "partformat.h"
#include "splitwrite.h"
#include "writer.h"

#include <QTest>

#include <optional>

using namespace Qt::StringLiterals;

namespace {

using Size = std::optional<qint64>;

} // namespace

class TestPartFormat : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsFormats_data();
    void readsFormats();
    void readsBitrates_data();
    void readsBitrates();
    void readsSizes_data();
    void readsSizes();
    void shapesTheEncodedParts_data();
    void shapesTheEncodedParts();
    void passesTheEncoderItsArguments_data();
    void passesTheEncoderItsArguments();
    void fitsPartsIntoASize_data();
    void fitsPartsIntoASize();
    void movesTheWindowUnderASizeCap_data();
    void movesTheWindowUnderASizeCap();
};

void TestPartFormat::readsFormats_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("format"); // -1: refused
    QTest::addColumn<QString>("extension");

    // Format names match in any case but must not carry a dot, and partExtension gives the
    // lowercase suffix without one.
    QTest::newRow("wav") << u"wav"_s << int(PartFormat::Wav) << u"wav"_s;
    QTest::newRow("flac") << u"flac"_s << int(PartFormat::Flac) << u"flac"_s;
    QTest::newRow("mp3 in capitals") << u"MP3"_s << int(PartFormat::Mp3) << u"mp3"_s;
    QTest::newRow("opus in mixed case") << u"Opus"_s << int(PartFormat::Opus) << u"opus"_s;
    QTest::newRow("another format") << u"ogg"_s << -1 << QString();
    QTest::newRow("a suffix with its dot") << u".wav"_s << -1 << QString();
    QTest::newRow("nothing") << u""_s << -1 << QString();
}

void TestPartFormat::readsFormats()
{
    QFETCH(QString, text);
    QFETCH(int, format);
    QFETCH(QString, extension);

    const std::optional<PartFormat> read = parsePartFormat(text);
    QCOMPARE(read.has_value(), format >= 0);
    if (read) {
        QCOMPARE(int(*read), format);
        QCOMPARE(partExtension(*read), extension);
    }
}

void TestPartFormat::readsBitrates_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Size>("bitrate");

    // A bitrate is plain decimal digits with an optional k or K for thousands, so 64k reads as
    // 64000. The text is taken whole, so surrounding spaces, a line feed, a sign, a fraction, M, a
    // longer unit or zero each refuse it.
    QTest::newRow("kilobits") << u"64k"_s << Size(64000);
    QTest::newRow("kilobits with a capital") << u"96K"_s << Size(96000);
    QTest::newRow("bits") << u"48000"_s << Size(48000);
    QTest::newRow("white space around") << u" 32k "_s << Size();
    QTest::newRow("a space before") << u" 64k"_s << Size();
    QTest::newRow("a line feed after") << u"64k\n"_s << Size();
    QTest::newRow("a fraction") << u"32.5k"_s << Size();
    QTest::newRow("megabits") << u"1M"_s << Size();
    QTest::newRow("another unit") << u"64kbps"_s << Size();
    QTest::newRow("zero") << u"0"_s << Size();
    QTest::newRow("a sign") << u"+64k"_s << Size();
    QTest::newRow("nothing") << u""_s << Size();
}

void TestPartFormat::readsBitrates()
{
    QFETCH(QString, text);
    QFETCH(Size, bitrate);
    QCOMPARE(parseBitrate(text), bitrate);
}

void TestPartFormat::readsSizes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Size>("bytes");

    // Decimal units count in powers of 1000 and the i forms in powers of 1024, with an optional B,
    // in any case. So 25MiB is 25 × 1048576 = 26214400 and 2.5Ki is 2.5 × 1024 = 2560. A fraction
    // may stand on either side of the point and is cut, not rounded, to whole bytes, so 100.9
    // gives 100.
    QTest::newRow("bytes") << u"26214400"_s << Size(26214400);
    QTest::newRow("megabytes of 1000 kilobytes") << u"25M"_s << Size(25000000);
    QTest::newRow("with B, in small letters") << u"25mb"_s << Size(25000000);
    QTest::newRow("kilobytes") << u"500k"_s << Size(500000);
    QTest::newRow("gigabytes with a fraction") << u"1.5G"_s << Size(1500000000);
    QTest::newRow("mebibytes") << u"25MiB"_s << Size(26214400);
    QTest::newRow("kibibytes with a fraction") << u"2.5Ki"_s << Size(2560);
    QTest::newRow("gibibytes") << u"1gi"_s << Size(1073741824);
    QTest::newRow("a fraction without a whole part") << u".5M"_s << Size(500000);
    QTest::newRow("a point without a fraction") << u"25.M"_s << Size(25000000);
    QTest::newRow("a fraction of a byte is dropped") << u"100.9"_s << Size(100);
    QTest::newRow("bytes written with B") << u"100B"_s << Size(100);
    QTest::newRow("white space around") << u" 25M "_s << Size();
    QTest::newRow("a line feed after") << u"25M\n"_s << Size();
    // A value that cuts down to no bytes, such as 0.4, is refused as zero is. 99999999999G is
    // about 1e20 bytes, more than a qint64 holds.
    QTest::newRow("less than a byte") << u"0.4"_s << Size();
    QTest::newRow("zero") << u"0M"_s << Size();
    QTest::newRow("a space before the unit") << u"25 M"_s << Size();
    QTest::newRow("terabytes") << u"1T"_s << Size();
    QTest::newRow("a sign") << u"-25M"_s << Size();
    QTest::newRow("an exponent") << u"1e6"_s << Size();
    QTest::newRow("a unit alone") << u"M"_s << Size();
    QTest::newRow("too many bytes to count") << u"99999999999G"_s << Size();
    QTest::newRow("nothing") << u""_s << Size();
}

void TestPartFormat::readsSizes()
{
    QFETCH(QString, text);
    QFETCH(Size, bytes);
    QCOMPARE(parseByteSize(text), bytes);
}

void TestPartFormat::shapesTheEncodedParts_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<qint64>("askedBitrate");
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<qint64>("shapeRate");
    QTest::addColumn<int>("shapeChannels");
    QTest::addColumn<qint64>("shapeBitrate");

    const int wav = int(PartFormat::Wav);
    const int flac = int(PartFormat::Flac);
    const int mp3 = int(PartFormat::Mp3);
    const int opus = int(PartFormat::Opus);
    // Each row gives the format, the asked bitrate (0 for the default), the input rate and
    // channels, then the expected rate, channels and bitrate. Lossless formats keep even odd rates
    // and channel counts unchanged and report a bitrate of 0.
    QTest::newRow("WAV keeps everything") << wav << qint64(0) << qint64(96000) << 6 << qint64(96000) << 6 << qint64(0);
    QTest::newRow("FLAC keeps everything") << flac << qint64(0) << qint64(7999) << 3 << qint64(7999) << 3 << qint64(0);
    // The default MP3 bitrate follows the output channels: 64000 for mono and 128000 for two,
    // which includes six channels mixed down to two.
    QTest::newRow("MP3 mono by default") << mp3 << qint64(0) << qint64(44100) << 1 << qint64(44100) << 1
                                         << qint64(64000);
    QTest::newRow("MP3 stereo by default")
        << mp3 << qint64(0) << qint64(48000) << 2 << qint64(48000) << 2 << qint64(128000);
    QTest::newRow("MP3 mixes six channels down to two")
        << mp3 << qint64(0) << qint64(48000) << 6 << qint64(48000) << 2 << qint64(128000);
    // 37800 is not an MP3 rate, so it rounds up to 44100. A rate above 48000 is brought down to
    // 48000.
    QTest::newRow("MP3 at a rate it lacks takes the next one up")
        << mp3 << qint64(0) << qint64(37800) << 1 << qint64(44100) << 1 << qint64(64000);
    QTest::newRow("MP3 above its rates takes 48000")
        << mp3 << qint64(0) << qint64(96000) << 1 << qint64(48000) << 1 << qint64(64000);
    // The asked bitrate snaps to the nearest allowed value. 90000 is 6000 from 96000 and 10000
    // from 80000. 88000 is 8000 from both, and the lower one wins.
    QTest::newRow("MP3 takes the nearest allowed bitrate")
        << mp3 << qint64(90000) << qint64(44100) << 1 << qint64(44100) << 1 << qint64(96000);
    QTest::newRow("MP3 takes the lower of two equally near")
        << mp3 << qint64(88000) << qint64(44100) << 1 << qint64(44100) << 1 << qint64(80000);
    // The allowed bitrates depend on the rate. At 16000 an asked 320000 is capped at 160000, while
    // at 32000 an asked 8000 is raised to 32000.
    QTest::newRow("MP3 below 32000 per second allows at most 160k")
        << mp3 << qint64(320000) << qint64(16000) << 2 << qint64(16000) << 2 << qint64(160000);
    QTest::newRow("MP3 from 32000 per second allows at least 32k")
        << mp3 << qint64(8000) << qint64(32000) << 1 << qint64(32000) << 1 << qint64(32000);
    // Opus defaults to 32000 for mono and 64000 for stereo, resamples 44100 to 48000, mixes six
    // channels down to two, and keeps an asked bitrate as given.
    QTest::newRow("Opus mono by default")
        << opus << qint64(0) << qint64(16000) << 1 << qint64(16000) << 1 << qint64(32000);
    QTest::newRow("Opus resamples 44100 to 48000")
        << opus << qint64(0) << qint64(44100) << 2 << qint64(48000) << 2 << qint64(64000);
    QTest::newRow("Opus keeps the bitrate asked for")
        << opus << qint64(24000) << qint64(48000) << 6 << qint64(48000) << 2 << qint64(24000);
}

void TestPartFormat::shapesTheEncodedParts()
{
    QFETCH(int, format);
    QFETCH(qint64, askedBitrate);
    QFETCH(qint64, rate);
    QFETCH(int, channels);
    QFETCH(qint64, shapeRate);
    QFETCH(int, shapeChannels);
    QFETCH(qint64, shapeBitrate);

    // Only the format and the asked bitrate are given here; the third field, strict, is not set.
    const EncodedShape shape = encodedShape(PartEncoding{PartFormat(format), askedBitrate}, rate, channels);
    QCOMPARE(shape.sampleRate, shapeRate);
    QCOMPARE(shape.channels, shapeChannels);
    QCOMPARE(shape.bitrate, shapeBitrate);
}

void TestPartFormat::passesTheEncoderItsArguments_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QStringList>("encoding"); // after the input
    QTest::addColumn<bool>("strict");

    // Each row lists only the arguments after the input. -ar and -ac appear only when encodedShape
    // changes the rate or channels, as when six channels at 96000 become two at 48000.
    QTest::newRow("FLAC in blocks of a fixed size")
        << int(PartFormat::Flac) << qint64(44100) << 2
        << QStringList{u"-c:a"_s, u"flac"_s, u"-frame_size"_s, u"4096"_s, u"-f"_s, u"flac"_s} << false;
    QTest::newRow("MP3 at a constant bitrate")
        << int(PartFormat::Mp3) << qint64(44100) << 1
        << QStringList{u"-c:a"_s, u"libmp3lame"_s, u"-b:a"_s, u"64000"_s, u"-f"_s, u"mp3"_s} << false;
    // Strict changes nothing for MP3, which is already at a constant bitrate, but it turns Opus
    // from -vbr constrained to -vbr off.
    QTest::newRow("MP3 strictly, the same constant bitrate")
        << int(PartFormat::Mp3) << qint64(44100) << 1
        << QStringList{u"-c:a"_s, u"libmp3lame"_s, u"-b:a"_s, u"64000"_s, u"-f"_s, u"mp3"_s} << true;
    QTest::newRow("MP3 of six channels at 96000 per second")
        << int(PartFormat::Mp3) << qint64(96000) << 6
        << QStringList{u"-ar"_s,        u"48000"_s, u"-ac"_s,    u"2"_s,  u"-c:a"_s,
                       u"libmp3lame"_s, u"-b:a"_s,  u"128000"_s, u"-f"_s, u"mp3"_s}
        << false;
    QTest::newRow("Opus at a bitrate constrained on average, resampled")
        << int(PartFormat::Opus) << qint64(44100) << 1
        << QStringList{u"-ar"_s,   u"48000"_s, u"-c:a"_s,        u"libopus"_s, u"-b:a"_s,
                       u"32000"_s, u"-vbr"_s,  u"constrained"_s, u"-f"_s,      u"opus"_s}
        << false;
    QTest::newRow("Opus strictly at a constant bitrate")
        << int(PartFormat::Opus) << qint64(48000) << 1
        << QStringList{u"-c:a"_s, u"libopus"_s, u"-b:a"_s, u"32000"_s, u"-vbr"_s, u"off"_s, u"-f"_s, u"opus"_s} << true;
}

void TestPartFormat::passesTheEncoderItsArguments()
{
    QFETCH(int, format);
    QFETCH(qint64, rate);
    QFETCH(int, channels);
    QFETCH(QStringList, encoding);
    QFETCH(bool, strict);

    // A bitrate of 0 asks for the format's default. The raw input path is relative and starts with
    // a dash, so it must come back with ./ in front. The absolute output path is passed unchanged
    // after -y.
    const QStringList arguments =
        encodingArguments(PartEncoding{PartFormat(format), 0, strict}, rate, channels,
                          u"-out/.quorrin-part_001.x.raw.tmp"_s, u"/abs/.quorrin-part_001.x.tmp"_s);
    // Every call first describes the raw input as s16le at the source's rate and channel count,
    // since a raw file carries no header to tell the encoder these.
    const QStringList expected = QStringList{u"-hide_banner"_s, u"-xerror"_s,
                                             u"-loglevel"_s,    u"error"_s,
                                             u"-f"_s,           u"s16le"_s,
                                             u"-ar"_s,          QString::number(rate),
                                             u"-ac"_s,          QString::number(channels),
                                             u"-i"_s,           u"./-out/.quorrin-part_001.x.raw.tmp"_s}
                                 + encoding + QStringList{u"-y"_s, u"/abs/.quorrin-part_001.x.tmp"_s};
    QCOMPARE(arguments, expected);
}

void TestPartFormat::fitsPartsIntoASize_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qint64>("frames"); // -1: only checked against the bound

    const int wav = int(PartFormat::Wav);
    // WAV: the header and two bytes per sample, exactly.
    QTest::newRow("WAV, 25 MB below the window")
        << wav << qint64(44100) << 1 << qint64(25000000) << qint64(100000000) << qint64(12499978);
    // 1047 − 44 = 1003 bytes hold 250 stereo frames of 4 bytes with 3 to spare, while a 251st
    // frame would need 1048.
    QTest::newRow("WAV, stereo: a frame short of a byte too many")
        << wav << qint64(48000) << 2 << qint64(1047) << qint64(100000) << qint64(250);
    // With six channels the header is 68 bytes, and 10 frames of 12 bytes fill the rest exactly.
    QTest::newRow("WAV, six channels: the longer header")
        << wav << qint64(48000) << 6 << qint64(68 + 12 * 10) << qint64(100000) << qint64(10);
    // 45 bytes leave one byte after the header, less than one frame, so nothing fits. The next row
    // shows the answer never passes the window limit.
    QTest::newRow("WAV, not even one frame") << wav << qint64(8000) << 1 << qint64(45) << qint64(100000) << qint64(0);
    QTest::newRow("WAV, the window is shorter")
        << wav << qint64(8000) << 1 << qint64(1000000) << qint64(300) << qint64(300);
    // FLAC and the lossy rows give -1. They are only checked to be the largest count that fits
    // and, for lossy formats, to be close to the bitrate estimate.
    QTest::newRow("FLAC, stereo") << int(PartFormat::Flac) << qint64(44100) << 2 << qint64(25000000)
                                  << qint64(100000000) << qint64(-1);
    QTest::newRow("MP3, mono at 64k: about 52 minutes in 25 MB")
        << int(PartFormat::Mp3) << qint64(44100) << 1 << qint64(25000000) << qint64(1000000000) << qint64(-1);
    QTest::newRow("Opus, mono at 32k") << int(PartFormat::Opus) << qint64(16000) << 1 << qint64(25000000)
                                       << qint64(1000000000) << qint64(-1);
}

void TestPartFormat::fitsPartsIntoASize()
{
    QFETCH(int, format);
    QFETCH(qint64, rate);
    QFETCH(int, channels);
    QFETCH(qint64, maxBytes);
    QFETCH(qint64, limit);
    QFETCH(qint64, frames);

    const PartEncoding encoding{PartFormat(format), 0};
    // The checks below together make fitting the largest count whose largestPartBytes stays within
    // maxBytes, unless the limit stopped it first.
    const qint64 fitting = framesWithinSize(encoding, rate, channels, maxBytes, limit);
    if (frames >= 0)
        QCOMPARE(fitting, frames);
    QVERIFY(fitting <= limit);
    if (fitting > 0)
        QVERIFY(largestPartBytes(encoding, rate, channels, fitting) <= maxBytes);
    if (fitting < limit)
        QVERIFY(largestPartBytes(encoding, rate, channels, fitting + 1) > maxBytes);
    // For WAV the bound is exact: the header for those frames plus 2 bytes per sample.
    if (PartFormat(format) == PartFormat::Wav)
        QCOMPARE(largestPartBytes(encoding, rate, channels, 1000),
                 wavHeader(1000, channels, rate).size() + 1000 * 2 * qint64(channels));
    // The lossy bounds stay close to what the bitrate alone gives: within
    // a twentieth for lengths of minutes.
    if (PartFormat(format) == PartFormat::Mp3 || PartFormat(format) == PartFormat::Opus) {
        const qint64 bitrate = encodedShape(encoding, rate, channels).bitrate;
        const double seconds = double(fitting) / double(rate);
        // At 64000 bits per second MP3 writes 8000 bytes a second, so 25000000 bytes last 3125 s,
        // about 52 minutes. The fitted length must reach more than 95 percent of that.
        QVERIFY2(seconds * double(bitrate) / 8.0 > 0.95 * double(maxBytes), qPrintable(QString::number(seconds)));
    }
}

void TestPartFormat::movesTheWindowUnderASizeCap_data()
{
    QTest::addColumn<qint64>("largest");
    QTest::addColumn<qint64>("target");
    QTest::addColumn<qint64>("minimum");
    QTest::addColumn<qint64>("maximum");

    // The window of the defaults at 100 frames per second: 24000 to 36000,
    // aiming at 30000.
    QTest::newRow("a cap above the window changes nothing")
        << qint64(36000) << qint64(30000) << qint64(24000) << qint64(36000);
    // A cap of 28000 lowers the maximum by 8000 and moves the target and minimum down with it,
    // keeping 6000 frames on each side of the target.
    QTest::newRow("a cap inside the window moves it down whole")
        << qint64(28000) << qint64(22000) << qint64(16000) << qint64(28000);
    // Moving the window down whole would put the minimum at −3000. Instead the tolerance becomes a
    // third of the cap, 3000, which gives a target of 6000 and a minimum of 3000.
    QTest::newRow("a small cap narrows the tolerance to a third")
        << qint64(9000) << qint64(6000) << qint64(3000) << qint64(9000);
    // With a cap of one frame, the target, minimum and maximum all equal the cap.
    QTest::newRow("a cap of one frame") << qint64(1) << qint64(1) << qint64(1) << qint64(1);
}

void TestPartFormat::movesTheWindowUnderASizeCap()
{
    QFETCH(qint64, largest);
    QFETCH(qint64, target);
    QFETCH(qint64, minimum);
    QFETCH(qint64, maximum);

    // The arguments are a 300 s target, 60 s tolerance, 100 frames a second and 0.5 s of silence.
    // The cap leaves the minimum silence at 50 frames.
    const SplitFrameCounts counts = countsWithinSize(splitFrameCounts(300.0, 60.0, 100, 0.5), largest);
    QCOMPARE(counts.targetFrames, target);
    QCOMPARE(counts.minFrames, minimum);
    QCOMPARE(counts.maxFrames, maximum);
    QCOMPARE(counts.minSilenceFrames, qint64(50));
}

QTEST_GUILESS_MAIN(TestPartFormat)
#include "tst_partformat.moc"

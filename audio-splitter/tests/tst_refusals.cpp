#include "options.h"
#include "progressline.h"
#include "run.h"
#include "standin.h"
#include "workfolder.h"
#include "writer.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <cerrno>
#include <cmath>
#include <cstring>

using namespace Qt::StringLiterals;

// Stand-in settings, named after "STANDIN_" (standinEnvironment).
using Settings = QMap<QString, QString>;
// The alias is needed because the macro cannot take QMap<QString, QString> directly: the
// preprocessor would split its argument at the comma. Registering the type lets
// addColumn<Settings> and QFETCH carry it.
Q_DECLARE_METATYPE(Settings)

// How quorrin refuses what it is given, run in this process with the
// stand-ins for ffprobe and ffmpeg: every refusal, its message and its
// order, and what stays on disk.
class TestRefusals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void refusesInOrder_data();
    void refusesInOrder();

private:
    // Holds the tone file and every row's working folder. QTemporaryDir removes it by default when
    // the test object is destroyed.
    QTemporaryDir temp;
    // The current row's working folder, set by init and listed before and after the run.
    QString work;
    // Built once in initTestCase and handed to fillWorkFolder for every row.
    QString toneWav;
};

void TestRefusals::initTestCase()
{
    // Every path below is built inside temp, so nothing can run without it.
    QVERIFY(temp.isValid());
    // A 16-bit mono WAV at 8000 per second of 48078 bytes, the size of a
    // 3-second tone as ffmpeg writes it: sent by the stand-in as floats, it
    // is 12019 frames.
    const qint64 frames = 24017;
    // Two bytes per mono 16-bit frame gives 48034 sample bytes. With the 44-byte header that
    // wavHeader must produce, the file is the 48078 checked at the end. Split into 4-byte floats,
    // 48078 is 12019 frames with 2 bytes left over.
    QByteArray samples(2 * frames, Qt::Uninitialized);
    for (qint64 k = 0; k < frames; ++k)
        qToLittleEndian<qint16>(qint16(std::lround(8000.0 * std::sin(double(k) * 0.3))), samples.data() + 2 * k);
    toneWav = temp.filePath(u"tone.wav"_s);
    QFile file(toneWav);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // Comparing the byte count catches a short write and a header of an unexpected size in one
    // check. The frame counts in the encoder rows depend on this size.
    QCOMPARE(file.write(wavHeader(frames, 1, 8000) + samples), qint64(48078));
}

void TestRefusals::init()
{
    // Every test runs in a fresh working folder.
    static int count = 0;
    // The static counter gives each row its own folder (work1, work2, …), so leftovers from one
    // row cannot change the listing compared in the next.
    work = temp.filePath(u"work%1"_s.arg(++count));
    // fillWorkFolder reports failure as a non-empty reason, which becomes the failure text.
    const QString why = fillWorkFolder(work, toneWav);
    QVERIFY2(why.isEmpty(), qPrintable(why));
}

void TestRefusals::refusesInOrder_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("folderMade"); // talk_parts; otherwise nothing changes in the working folder

    const Settings none;
    // The first field is read as the sample rate, as the "sample rate below one" row shows. This
    // answer stands for an 8000-per-second mono recording like the tone.
    const Settings goodProbe{{u"FFPROBE_STDOUT"_s, u"8000,1"_s}};

    // The input is checked before anything else. Unset settings leave the probe with no answer,
    // yet these rows never reach it.
    QTest::newRow("a missing input") << QStringList{u"--input"_s, u"absent.wav"_s} << none
                                     << u"Input file does not exist: absent.wav"_s << false;
    QTest::newRow("a folder named like a recording")
        << QStringList{u"--input"_s, u"folder.wav"_s} << none << u"Input file does not exist: folder.wav"_s << false;
    QTest::newRow("a missing input is named before its format")
        << QStringList{u"--input"_s, u"absent.txt"_s} << none << u"Input file does not exist: absent.txt"_s << false;
    // Names the system cannot take: one longer than a file name may be, and
    // a path longer than a path may be, of short names.
    const QString tooLong = QString::fromLocal8Bit(std::strerror(ENAMETOOLONG));
    // 300 characters plus ".wav" exceeds the 255-byte name limit common on Linux.
    const QString longName = QString(300, u'a') + u".wav"_s;
    QTest::newRow("an input name longer than a file name may be")
        << QStringList{u"--input"_s, longName} << none << u"Failed to read input file: %1: %2"_s.arg(longName, tooLong)
        << false;
    QString longPath;
    // 2100 "x/" pieces make 4200 characters, plus 8 for talk.wav. That is 4208, above the usual
    // 4096-byte path limit, while each name stays one character long.
    for (int k = 0; k < 2100; ++k)
        longPath += u"x/"_s;
    longPath += u"talk.wav"_s;
    QTest::newRow("an input path longer than a path may be")
        << QStringList{u"--input"_s, longPath} << none << u"Failed to read input file: %1: %2"_s.arg(longPath, tooLong)
        << false;
    QTest::newRow("an unsupported format")
        << QStringList{u"--input"_s, u"notes.txt"_s} << none << u"Unsupported audio format: txt"_s << false;
    // The extension is echoed as typed ("Flac"), even though flac is a valid output format
    // elsewhere.
    QTest::newRow("the format in the case of the file name")
        << QStringList{u"--input"_s, u"talk.Flac"_s} << none << u"Unsupported audio format: Flac"_s << false;
    // With no dot the extension is empty, so the message ends in the colon and space.
    QTest::newRow("a file name without a dot")
        << QStringList{u"--input"_s, u"noext"_s} << none << u"Unsupported audio format: "_s << false;
    // A good probe is required here because the output folder is made only after the probe
    // answers. The non-zero exit of a failing probe would otherwise be reported first.
    QTest::newRow("an output folder that is a file")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--out"_s, u"occupied"_s} << goodProbe
        << u"Failed to create output directory: occupied"_s << false;
    QTest::newRow("a maximum without unit") << QStringList{u"--input"_s, u"talk.wav"_s, u"--max"_s, u"300"_s} << none
                                            << u"Invalid duration supplied for --max or --tolerance"_s << false;
    QTest::newRow("a maximum of zero") << QStringList{u"--input"_s, u"talk.wav"_s, u"--max"_s, u"0s"_s} << none
                                       << u"Invalid duration supplied for --max or --tolerance"_s << false;
    QTest::newRow("a negative maximum") << QStringList{u"--input"_s, u"talk.wav"_s, u"--max=-5m"_s} << none
                                        << u"Invalid duration supplied for --max or --tolerance"_s << false;
    QTest::newRow("a negative tolerance") << QStringList{u"--input"_s, u"talk.wav"_s, u"--tolerance=-1s"_s} << none
                                          << u"Invalid duration supplied for --max or --tolerance"_s << false;
    QTest::newRow("an invalid tolerance") << QStringList{u"--input"_s, u"talk.wav"_s, u"--tolerance"_s, u"1 m"_s}
                                          << none << u"Invalid duration supplied for --max or --tolerance"_s << false;
    // The probe is set to fail, so only the durations check running first can produce this
    // message. The same pattern recurs in later "before the probe" rows.
    QTest::newRow("a durations error comes before the probe")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--max"_s, u"5"_s} << Settings{{u"FFPROBE_EXIT"_s, u"1"_s}}
        << u"Invalid duration supplied for --max or --tolerance"_s << false;
    QTest::newRow("a failed probe")
        << QStringList{u"--input"_s, u"talk.wav"_s}
        << Settings{{u"FFPROBE_EXIT"_s, u"1"_s}, {u"FFPROBE_STDERR"_s, u"talk.wav: Invalid data found\n"_s}}
        << u"Failed to read audio properties: ffprobe exited with code 1: talk.wav: Invalid data found"_s << false;
    // With no settings the probe exits cleanly but prints nothing, which counts as having no audio
    // stream.
    QTest::newRow("a probe without audio stream")
        << QStringList{u"--input"_s, u"talk.wav"_s} << none
        << u"Failed to read audio properties: ffprobe did not return audio stream metadata"_s << false;
    // A rate of 0.3 is below one frame per second and is refused even though the probe succeeded.
    QTest::newRow("a sample rate below one")
        << QStringList{u"--input"_s, u"talk.wav"_s} << Settings{{u"FFPROBE_STDOUT"_s, u"0.3,1"_s}}
        << u"Invalid audio properties reported for talk.wav"_s << false;
    // A tolerance not below max needs no probe: with none, the probe would
    // fail first.
    QTest::newRow("a tolerance equal to the maximum")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--max"_s, u"5m"_s, u"--tolerance"_s, u"5m"_s} << none
        << u"Invalid duration window; ensure tolerance is less than max"_s << false;
    QTest::newRow("a tolerance above the maximum")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--max"_s, u"5m"_s, u"--tolerance"_s, u"6m"_s} << none
        << u"Invalid duration window; ensure tolerance is less than max"_s << false;
    // The window is 1 s minus 999.99 ms, or 10 µs. At 8000 per second a frame is 125 µs, so half a
    // frame is 62.5 µs and the window is narrower. This check needs the rate, hence goodProbe.
    QTest::newRow("a window below half a frame")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--max"_s, u"1s"_s, u"--tolerance"_s, u"999.99ms"_s} << goodProbe
        << u"Invalid duration window; ensure tolerance is less than max"_s << false;
    QTest::newRow("a decode without samples") << QStringList{u"--input"_s, u"talk.wav"_s} << goodProbe
                                              << u"Split failed: Audio decoding produced no samples"_s << true;
    QTest::newRow("a decode that breaks off")
        << QStringList{u"--input"_s, u"talk.wav"_s}
        << Settings{{u"FFPROBE_STDOUT"_s, u"8000,1"_s},
                    {u"FFMPEG_PIPE_FILE"_s, u"talk.wav"_s},
                    {u"FFMPEG_EXIT"_s, u"69"_s},
                    {u"FFMPEG_STDERR"_s, u"Error while decoding stream #0:0\n"_s}}
        << u"Split failed: ffmpeg exited with code 69: Error while decoding stream #0:0"_s << true;
    // The decoding run sends the tone file as floats (12019 frames) and as
    // many 16-bit frames; the encoder fails on the only part.
    QTest::newRow("a failing encoder")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--format"_s, u"flac"_s}
        << Settings{{u"FFPROBE_STDOUT"_s, u"8000,1"_s},
                    {u"FFMPEG_PIPE_FILE"_s, u"talk.wav"_s},
                    {u"FFMPEG_SECOND_PIPE_FILE"_s, u"/dev/zero"_s},
                    {u"FFMPEG_SECOND_PIPE_BYTES"_s, u"24038"_s},
                    {u"FFMPEG_FLAC_EXIT"_s, u"1"_s},
                    {u"FFMPEG_FLAC_STDERR"_s, u"No space left"_s}}
        << u"Failed to write segment: ./talk_parts/part_001.flac: ffmpeg exited with code 1: No space left"_s << true;
    // The first stream is 12019 float frames. 24000 zero bytes read as 16-bit mono make 12000
    // frames, so the counts differ by 19, and the message reports both.
    QTest::newRow("second stream shorter than the first")
        << QStringList{u"--input"_s, u"talk.wav"_s}
        << Settings{{u"FFPROBE_STDOUT"_s, u"8000,1"_s},
                    {u"FFMPEG_PIPE_FILE"_s, u"talk.wav"_s},
                    {u"FFMPEG_SECOND_PIPE_FILE"_s, u"/dev/zero"_s},
                    {u"FFMPEG_SECOND_PIPE_BYTES"_s, u"24000"_s}}
        << u"Failed to write segment: ffmpeg's two streams differ: the split search counted 12019 sample frames, "
           "writing received 12000"_s
        << true;
    QTest::newRow("an unknown format") << QStringList{u"--input"_s, u"talk.wav"_s, u"--format"_s, u"ogg"_s} << none
                                       << u"Invalid format: ogg (choose wav, flac, mp3 or opus)"_s << false;
    QTest::newRow("the durations are checked before the format")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--max"_s, u"0s"_s, u"--format"_s, u"ogg"_s} << none
        << u"Invalid duration supplied for --max or --tolerance"_s << false;
    QTest::newRow("a pause is checked before the format")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--min-pause"_s, u"0s"_s, u"--format"_s, u"ogg"_s} << none
        << u"Invalid duration supplied for --min-pause"_s << false;
    QTest::newRow("a bitrate for WAV parts") << QStringList{u"--input"_s, u"talk.wav"_s, u"--bitrate"_s, u"64k"_s}
                                             << none << u"--bitrate is for --format mp3 or opus only"_s << false;
    QTest::newRow("a bitrate for FLAC parts")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--format"_s, u"flac"_s, u"--bitrate"_s, u"64k"_s} << none
        << u"--bitrate is for --format mp3 or opus only"_s << false;
    QTest::newRow("the format is checked before the bitrate")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--format"_s, u"aac"_s, u"--bitrate"_s, u"x"_s} << none
        << u"Invalid format: aac (choose wav, flac, mp3 or opus)"_s << false;
    QTest::newRow("an MP3 bitrate above the format's range")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--format"_s, u"mp3"_s, u"--bitrate"_s, u"384k"_s} << none
        << u"Invalid bitrate: 384k (mp3 takes 8k to 320k)"_s << false;
    // 5999 is one below 6k, read as 6000. Plain numbers and the k suffix both count as bitrates,
    // as the message's ranges show.
    QTest::newRow("an Opus bitrate below the format's range")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--format"_s, u"opus"_s, u"--bitrate"_s, u"5999"_s} << none
        << u"Invalid bitrate: 5999 (opus takes 6k to 256k)"_s << false;
    QTest::newRow("a bitrate with another unit")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--format"_s, u"mp3"_s, u"--bitrate"_s, u"64kbps"_s} << none
        << u"Invalid bitrate: 64kbps (mp3 takes 8k to 320k)"_s << false;
    // The value is echoed as typed, so the leading space shows up as a second space after the
    // colon.
    QTest::newRow("a bitrate with a space before it")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--format"_s, u"mp3"_s, u"--bitrate"_s, u" 64k"_s} << none
        << u"Invalid bitrate:  64k (mp3 takes 8k to 320k)"_s << false;
    QTest::newRow("a bitrate with a fraction")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--format"_s, u"opus"_s, u"--bitrate"_s, u"32.5k"_s} << none
        << u"Invalid bitrate: 32.5k (opus takes 6k to 256k)"_s << false;
    // Both the bitrate 0 and the size "x" are bad, and the bitrate's message must win.
    QTest::newRow("the bitrate is checked before the size")
        << QStringList{u"--input"_s,   u"talk.wav"_s, u"--format"_s,   u"mp3"_s,
                       u"--bitrate"_s, u"0"_s,        u"--max-size"_s, u"x"_s}
        << none << u"Invalid bitrate: 0 (mp3 takes 8k to 320k)"_s << false;
    QTest::newRow("a size of nothing") << QStringList{u"--input"_s, u"talk.wav"_s, u"--max-size"_s, u"0"_s} << none
                                       << u"Invalid size supplied for --max-size: 0"_s << false;
    QTest::newRow("a size with a space before its unit")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--max-size"_s, u"25 M"_s} << none
        << u"Invalid size supplied for --max-size: 25 M"_s << false;
    QTest::newRow("a size with an unknown unit") << QStringList{u"--input"_s, u"talk.wav"_s, u"--max-size"_s, u"25T"_s}
                                                 << none << u"Invalid size supplied for --max-size: 25T"_s << false;
    QTest::newRow("a negative size") << QStringList{u"--input"_s, u"talk.wav"_s, u"--max-size=-25M"_s} << none
                                     << u"Invalid size supplied for --max-size: -25M"_s << false;
    QTest::newRow("the size is checked before the probe")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--max-size"_s, u"M"_s} << Settings{{u"FFPROBE_EXIT"_s, u"1"_s}}
        << u"Invalid size supplied for --max-size: M"_s << false;
    // These size rows need goodProbe because the smallest part depends on the recording's rate and
    // channels, known only after the probe.
    QTest::newRow("a size below a header and one frame of WAV")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--max-size"_s, u"45"_s} << goodProbe
        << u"--max-size 45 is too small for a single sample frame of a wav part"_s << false;
    QTest::newRow("a size below the headers of MP3")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--format"_s, u"mp3"_s, u"--max-size"_s, u"1k"_s} << goodProbe
        << u"--max-size 1k is too small for a single sample frame of an mp3 part"_s << false;
    QTest::newRow("a size below the headers of Opus")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--format"_s, u"opus"_s, u"--max-size"_s, u"1k"_s} << goodProbe
        << u"--max-size 1k is too small for a single sample frame of an opus part"_s << false;
    QTest::newRow("a size below the headers of FLAC")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--format"_s, u"flac"_s, u"--max-size"_s, u"8k"_s} << goodProbe
        << u"--max-size 8k is too small for a single sample frame of a flac part"_s << false;
    // A max-size of 1 would also be refused, so matching the window message shows the window is
    // checked first.
    QTest::newRow("the duration window is checked before the size")
        << QStringList{u"--input"_s,     u"talk.wav"_s, u"--max"_s,      u"5m"_s,
                       u"--tolerance"_s, u"5m"_s,       u"--max-size"_s, u"1"_s}
        << goodProbe << u"Invalid duration window; ensure tolerance is less than max"_s << false;

    // The quiet level and the pause.
    const QStringList talk{u"--input"_s, u"talk.wav"_s};
    // A failing probe proves that a check comes earlier when its own message still appears.
    const Settings failedProbe{{u"FFPROBE_EXIT"_s, u"1"_s}};
    const QString badLevel = u"Invalid quiet level: %1"_s;
    const QString badPause = u"Invalid duration supplied for --min-pause"_s;
    QTest::newRow("a level above full scale")
        << talk + QStringList{u"--quiet-level"_s, u"1.5"_s} << none << badLevel.arg(u"1.5"_s) << false;
    QTest::newRow("a level of zero") << talk + QStringList{u"--quiet-level"_s, u"0"_s} << none << badLevel.arg(u"0"_s)
                                     << false;
    QTest::newRow("a negative fraction") << talk + QStringList{u"--quiet-level=-0.1"_s} << none
                                         << badLevel.arg(u"-0.1"_s) << false;
    QTest::newRow("decibels above zero") << talk + QStringList{u"--quiet-level"_s, u"6dB"_s} << none
                                         << badLevel.arg(u"6dB"_s) << false;
    QTest::newRow("decibels with a space, named as typed")
        << talk + QStringList{u"--quiet-level"_s, u"-40 dB"_s} << none << badLevel.arg(u"-40 dB"_s) << false;
    QTest::newRow("a word other than auto")
        << talk + QStringList{u"--quiet-level"_s, u"loud"_s} << none << badLevel.arg(u"loud"_s) << false;
    QTest::newRow("an empty level") << talk + QStringList{u"--quiet-level"_s, u""_s} << none << badLevel.arg(u""_s)
                                    << false;
    // One syntax, with no white space around the value.
    for (const QString &level : {u" 0.5"_s, u"0.5\n"_s, u" auto"_s})
        QTest::addRow("the level \"%s\" with white space", qPrintable(level))
            << talk + QStringList{u"--quiet-level"_s, level} << none << badLevel.arg(level) << false;
    QTest::newRow("a maximum with white space around")
        << talk + QStringList{u"--max"_s, u" 5m\n"_s} << none << u"Invalid duration supplied for --max or --tolerance"_s
        << false;
    QTest::newRow("a pause with white space after")
        << talk + QStringList{u"--min-pause"_s, u"1s "_s} << none << badPause << false;
    QTest::newRow("a pause without unit")
        << talk + QStringList{u"--min-pause"_s, u"300"_s} << none << badPause << false;
    QTest::newRow("a pause of zero") << talk + QStringList{u"--min-pause"_s, u"0s"_s} << none << badPause << false;
    QTest::newRow("a negative pause") << talk + QStringList{u"--min-pause=-1s"_s} << none << badPause << false;
    QTest::newRow("a pause with a space")
        << talk + QStringList{u"--min-pause"_s, u"1 s"_s} << none << badPause << false;
    QTest::newRow("the durations are checked before the level")
        << talk + QStringList{u"--max"_s, u"5"_s, u"--quiet-level"_s, u"2"_s} << none
        << u"Invalid duration supplied for --max or --tolerance"_s << false;
    QTest::newRow("the level is checked before the pause")
        << talk + QStringList{u"--min-pause"_s, u"0s"_s, u"--quiet-level"_s, u"2"_s} << none << badLevel.arg(u"2"_s)
        << false;
    QTest::newRow("the level is checked before the probe")
        << talk + QStringList{u"--quiet-level"_s, u"2"_s} << failedProbe << badLevel.arg(u"2"_s) << false;
    QTest::newRow("the pause is checked before the probe")
        << talk + QStringList{u"--min-pause"_s, u"0s"_s} << failedProbe << badPause << false;
    // goodProbe lets the run past the probe if the pause were not checked, and tolerance equal to
    // max would then be refused instead.
    QTest::newRow("and before the duration window")
        << talk + QStringList{u"--max"_s, u"5m"_s, u"--tolerance"_s, u"5m"_s, u"--min-pause"_s, u"0s"_s} << goodProbe
        << badPause << false;

    // The output folder is made only once every option has passed and the
    // probe has answered, and the checks at the recording's rate are done.
    QTest::newRow("no folder is made for a refused duration")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--out"_s, u"new/deep/parts"_s, u"--max"_s, u"300"_s} << none
        << u"Invalid duration supplied for --max or --tolerance"_s << false;
    QTest::newRow("the options are checked before the output folder")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--out"_s, u"occupied"_s, u"--format"_s, u"ogg"_s} << none
        << u"Invalid format: ogg (choose wav, flac, mp3 or opus)"_s << false;
    // "occupied" would fail as an output folder, so the probe's message shows the probe runs
    // first.
    QTest::newRow("the probe comes before the output folder")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--out"_s, u"occupied"_s}
        << Settings{{u"FFPROBE_EXIT"_s, u"1"_s}, {u"FFPROBE_STDERR"_s, u"talk.wav: Invalid data found\n"_s}}
        << u"Failed to read audio properties: ffprobe exited with code 1: talk.wav: Invalid data found"_s << false;
    QTest::newRow("the tolerance is checked before the output folder")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--out"_s, u"occupied"_s, u"--tolerance"_s, u"6m"_s} << none
        << u"Invalid duration window; ensure tolerance is less than max"_s << false;
    // A size cap of 45 is refused after the probe and before "occupied" is tried as a folder.
    QTest::newRow("the size cap is checked before the output folder")
        << QStringList{u"--input"_s, u"talk.wav"_s, u"--out"_s, u"occupied"_s, u"--max-size"_s, u"45"_s} << goodProbe
        << u"--max-size 45 is too small for a single sample frame of a wav part"_s << false;
}

void TestRefusals::refusesInOrder()
{
    QFETCH(QStringList, arguments);
    QFETCH(Settings, settings);
    QFETCH(QString, message);
    QFETCH(bool, folderMade);

    // Hidden entries are included so that any file the run leaves, dotted or not, changes the
    // listing. The listing is sorted by name, so the two lists compare directly.
    const QStringList before = QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    QCommandLineParser parser;
    const OptionList options = declareOptions();
    addOptions(&parser, options);
    // The program name goes first, as argv[0] would. The parse itself must succeed, so every
    // expected refusal comes from readOptions or runSplit rather than from the parser.
    QVERIFY2(parser.parse(QStringList{u"quorrin"_s} + arguments), qPrintable(parser.errorText()));
    QuorrinOptions values;
    QString refusal;
    ProgressLine progress; // not a terminal
    {
        // The run works in the test's folder with the stand-ins, as the
        // program would from there.
        const ScopedEnvironment tools(standinEnvironment(settings));
        // Relative names such as talk.wav, occupied and ./talk_parts resolve against the row's
        // folder.
        QVERIFY(QDir::setCurrent(work));
        const bool ran = readOptions(parser, options, &values, &refusal) && runSplit(values, &progress, &refusal);
        // The folder is restored before checking ran, because a failed QVERIFY returns at once and
        // would otherwise leave later rows in this folder.
        QVERIFY(QDir::setCurrent(temp.path()));
        QVERIFY(!ran);
    }
    // An exact comparison, so a different message means either a different wording or a different
    // check firing first.
    QCOMPARE(refusal, message);
    if (folderMade) {
        // Rows that pass the probe and the size checks end with talk_parts made, whatever else is
        // in it.
        QVERIFY(QFileInfo(work + u"/talk_parts"_s).isDir());
    } else {
        const QStringList after = QDir(work).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        // Refusals before the output folder must leave the working folder exactly as init made it,
        // including no "new/deep/parts".
        QCOMPARE(after, before);
    }
}

// Runs the tests with a QCoreApplication, with no GUI. The moc include below is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestRefusals)
#include "tst_refusals.moc"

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

using Ranges = QList<QPair<qint64, qint64>>;

QList<Segment> segmentsOf(const Ranges &ranges)
{
    QList<Segment> segments;
    for (const auto &range : ranges)
        segments.append(Segment{range.first, range.second, QString()});
    return segments;
}

quint32 le32(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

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
    void reportsAMissingProgram();
    void reportsAPartThatCannotBeCreated();
    void refusesWhatDoesNotTile_data();
    void refusesWhatDoesNotTile();
    void refusesToReplaceTheInput();
    void replacesAnExistingPart_data();
    void replacesAnExistingPart();

private:
    QTemporaryDir temp;
    // The tools this process's children find, for the span of one test.
    ScopedTools tools;
    QString logPath() const { return temp.filePath(u"ffmpeg.log"_s); }
    QString pcmPath() const { return temp.filePath(u"stream.s16"_s); }
    QString freshDir();
    void sendStream(const QByteArray &bytes);
};

void TestWriter::init()
{
    QVERIFY(temp.isValid());
    QFile::remove(logPath());
    QFile::remove(pcmPath());
    tools.use(standinEnvironment());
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
    static int count = 0;
    const QString dir = temp.filePath(u"parts%1"_s.arg(++count));
    QDir().mkpath(dir);
    return dir;
}

// The writing stand-in sends these bytes as its stream.
void TestWriter::sendStream(const QByteArray &bytes)
{
    QFile file(pcmPath());
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    file.close();
    qputenv("STANDIN_FFMPEG_S16LE_PIPE_FILE", QFile::encodeName(pcmPath()));
}

void TestWriter::namesParts_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");

    QTest::newRow("the first part") << 0 << u"part_001.wav"_s;
    QTest::newRow("the tenth part") << 9 << u"part_010.wav"_s;
    QTest::newRow("the last three-digit part") << 998 << u"part_999.wav"_s;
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
    QTest::newRow("an empty part") << 1 << qint64(8000) << qint64(0)
                                   << QByteArray("666d74201000000001000100401f0000803e000002001000");
}

void TestWriter::writesHeaders()
{
    QFETCH(int, channels);
    QFETCH(qint64, rate);
    QFETCH(qint64, frames);
    QFETCH(QByteArray, fmtHex);

    const QByteArray fmt = QByteArray::fromHex(fmtHex);
    const QByteArray header = wavHeader(frames, channels, rate);
    const qint64 dataBytes = frames * 2 * channels;
    QCOMPARE(header.size(), 12 + fmt.size() + 8);
    QCOMPARE(header.left(4), QByteArray("RIFF"));
    QCOMPARE(qint64(le32(header, 4)), header.size() - 8 + dataBytes);
    QCOMPARE(header.mid(8, 4), QByteArray("WAVE"));
    QCOMPARE(header.mid(12, fmt.size()).toHex(), fmt.toHex());
    QCOMPARE(header.mid(12 + fmt.size(), 4), QByteArray("data"));
    QCOMPARE(qint64(le32(header, 16 + fmt.size())), dataBytes);
}

void TestWriter::switchesToRf64BySize_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<qint64>("frames");
    QTest::addColumn<bool>("rf64");

    // RIFF counts 4 + the fmt chunk + 8 + the samples in 32 bits.
    QTest::newRow("mono, the largest part that fits 32 bits") << 1 << qint64(0x7FFFFFED) << false;
    QTest::newRow("mono, one frame more") << 1 << qint64(0x7FFFFFEE) << true;
    QTest::newRow("six channels, the largest part that fits") << 6 << qint64(357913936) << false;
    QTest::newRow("six channels, one frame more") << 6 << qint64(357913937) << true;
    QTest::newRow("stereo, ten hours at 48000 per second") << 2 << qint64(1728000000) << true;
}

void TestWriter::switchesToRf64BySize()
{
    QFETCH(int, channels);
    QFETCH(qint64, frames);
    QFETCH(bool, rf64);

    const QByteArray header = wavHeader(frames, channels, 48000);
    const QByteArray fmt = wavHeader(0, channels, 48000).mid(12, header.size() - 20 - (rf64 ? 36 : 0));
    const quint64 dataBytes = quint64(frames) * quint64(2 * channels);
    if (!rf64) {
        QCOMPARE(header.left(4), QByteArray("RIFF"));
        QCOMPARE(quint64(le32(header, 4)), 4 + quint64(fmt.size()) + 8 + dataBytes);
        QCOMPARE(quint64(le32(header, header.size() - 4)), dataBytes);
        return;
    }
    QCOMPARE(header.left(4), QByteArray("RF64"));
    QCOMPARE(le32(header, 4), 0xFFFFFFFFu);
    QCOMPARE(header.mid(8, 4), QByteArray("WAVE"));
    QCOMPARE(header.mid(12, 4), QByteArray("ds64"));
    QCOMPARE(le32(header, 16), 28u);
    QCOMPARE(le64(header, 20), quint64(header.size()) - 8 + dataBytes); // the whole file less 8
    QCOMPARE(le64(header, 28), dataBytes);
    QCOMPARE(le64(header, 36), quint64(frames));
    QCOMPARE(le32(header, 44), 0u);
    QCOMPARE(header.mid(48, 4), QByteArray("fmt "));
    QCOMPARE(header.mid(48),
             wavHeader(1, channels, 48000).mid(12, header.size() - 48 - 8) + QByteArray("data\xff\xff\xff\xff", 8));
}

void TestWriter::passesTheExactArguments_data()
{
    QTest::addColumn<QString>("inputPath");
    QTest::addColumn<QString>("toolArgument");
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("channelArgument");

    QTest::newRow("stereo at 44100 per second")
        << u"talks/lecture.mp3"_s << u"./talks/lecture.mp3"_s << qint64(44100) << 2 << u"2"_s;
    QTest::newRow("an absolute path with a colon stays as it is")
        << u"/rec/10:30.wav"_s << u"/rec/10:30.wav"_s << qint64(8000) << 1 << u"1"_s;
    QTest::newRow("mono at 8000 per second") << u"talk.wav"_s << u"./talk.wav"_s << qint64(8000) << 1 << u"1"_s;
    QTest::newRow("a channel count below one is passed as one")
        << u"talk.wav"_s << u"./talk.wav"_s << qint64(22050) << 0 << u"1"_s;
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

    const int width = channels < 1 ? 1 : channels;
    sendStream(patternBytes(10 * 2 * width));
    const QString dir = freshDir();
    QList<Segment> written;
    QString error = u"untouched"_s;
    QVERIFY2(writeParts({inputPath, dir, {rate, channels}}, segmentsOf({{0, 4}, {4, 10}}), &written, &error),
             qPrintable(error));
    QCOMPARE(error, u"untouched"_s);
    const QList<QStringList> calls = recordedCalls(logPath());
    QCOMPARE(calls.size(), 1);
    const QStringList expected{u"-hide_banner"_s,     u"-loglevel"_s, u"error"_s,      u"-i"_s,
                               toolArgument,          u"-f"_s,        u"s16le"_s,      u"-acodec"_s,
                               u"pcm_s16le"_s,        u"-ac"_s,       channelArgument, u"-ar"_s,
                               QString::number(rate), u"-"_s};
    QCOMPARE(calls.first(), expected);
    QCOMPARE(written.size(), 2);
    QCOMPARE(written.at(1).path, QDir(dir).filePath(u"part_002.wav"_s));
}

void TestWriter::slicesTheStreamIntoParts_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<Ranges>("parts");

    QTest::newRow("mono, parts of different lengths") << 1 << Ranges{{0, 3}, {3, 10}, {10, 11}};
    QTest::newRow("stereo, one part") << 2 << Ranges{{0, 7}};
    QTest::newRow("six channels, parts larger than a read") << 6 << Ranges{{0, 30000}, {30000, 30001}, {30001, 65537}};
}

void TestWriter::slicesTheStreamIntoParts()
{
    QFETCH(int, channels);
    QFETCH(Ranges, parts);

    const qint64 frameBytes = 2 * channels;
    const QByteArray stream = patternBytes(parts.last().second * frameBytes);
    sendStream(stream);
    const QString dir = freshDir();
    QList<Segment> written;
    QList<int> begun;
    QString error;
    QVERIFY2(writeParts({u"talk.wav"_s, dir, {8000, channels}}, segmentsOf(parts), &written, &error,
                        [&](int index, int count) {
                            QCOMPARE(count, int(parts.size()));
                            begun.append(index);
                        }),
             qPrintable(error));
    QCOMPARE(written.size(), parts.size());
    QCOMPARE(begun.size(), parts.size());
    for (int k = 0; k < parts.size(); ++k) {
        QCOMPARE(begun.at(k), k);
        const auto &range = parts.at(k);
        QCOMPARE(written.at(k).start, range.first);
        QCOMPARE(written.at(k).end, range.second);
        QCOMPARE(written.at(k).path, QDir(dir).filePath(partFileName(k)));
        const QByteArray expected = wavHeader(range.second - range.first, channels, 8000)
                                    + stream.mid(range.first * frameBytes, (range.second - range.first) * frameBytes);
        QVERIFY2(readFile(written.at(k).path) == expected, qPrintable(written.at(k).path));
    }
    QCOMPARE(QDir(dir).entryList(QDir::Files).size(), parts.size());
}

void TestWriter::reportsFailedRuns_data()
{
    QTest::addColumn<int>("bytes"); // sent by ffmpeg; parts of 10 mono frames (20 bytes), 30 frames in all
    QTest::addColumn<QByteArray>("exitCode");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QByteArray>("errorOutput");
    QTest::addColumn<QString>("message"); // a prefix when it ends in a space
    QTest::addColumn<int>("partsKept");

    QTest::newRow("a crash in the middle of the second part")
        << 30 << QByteArray() << QByteArray("KILL") << QByteArray("dying")
        << u"ffmpeg was killed by signal %1 (%2)"_s.arg(SIGKILL).arg(QString::fromLocal8Bit(strsignal(SIGKILL)))
               + u": dying"_s
        << 1;
    QTest::newRow("a non-zero exit in the middle of the second part")
        << 30 << QByteArray("1") << QByteArray() << QByteArray("\n talk.wav: Invalid data found\n")
        << u"ffmpeg exited with code 1: talk.wav: Invalid data found"_s << 1;
    QTest::newRow("a non-zero exit right after a part ends")
        << 40 << QByteArray("1") << QByteArray() << QByteArray("gone") << u"ffmpeg exited with code 1: gone"_s << 2;
    QTest::newRow("a non-zero exit after every frame: the last part is not confirmed")
        << 60 << QByteArray("187") << QByteArray() << QByteArray("late") << u"ffmpeg exited with code 187: late"_s << 2;
    QTest::newRow("a stream shorter than counted")
        << 50 << QByteArray("0") << QByteArray() << QByteArray()
        << u"the input changed while it was split: the split search counted 30 sample frames, writing received 25"_s
        << 2;
    QTest::newRow("a stream longer than counted")
        << 80 << QByteArray("0") << QByteArray() << QByteArray()
        << u"the input changed while it was split: the split search counted 30 sample frames, writing received 40"_s
        << 2;
    QTest::newRow("no stream at all")
        << 0 << QByteArray("0") << QByteArray() << QByteArray()
        << u"the input changed while it was split: the split search counted 30 sample frames, writing received 0"_s
        << 0;
}

void TestWriter::reportsFailedRuns()
{
    QFETCH(int, bytes);
    QFETCH(QByteArray, exitCode);
    QFETCH(QByteArray, signal);
    QFETCH(QByteArray, errorOutput);
    QFETCH(QString, message);
    QFETCH(int, partsKept);

    const QByteArray stream = patternBytes(bytes);
    sendStream(stream);
    if (!exitCode.isEmpty())
        qputenv("STANDIN_FFMPEG_S16LE_EXIT", exitCode);
    if (!signal.isEmpty())
        qputenv("STANDIN_FFMPEG_S16LE_SIGNAL", signal);
    if (!errorOutput.isEmpty())
        qputenv("STANDIN_FFMPEG_S16LE_STDERR", errorOutput);

    const QString dir = freshDir();
    QList<Segment> written;
    QString error;
    QVERIFY(!writeParts({u"talk.wav"_s, dir, {8000, 1}}, segmentsOf({{0, 10}, {10, 20}, {20, 30}}), &written, &error));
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
        QVERIFY(readFile(written.at(k).path) == wavHeader(10, 1, 8000) + stream.mid(20 * k, 20));
    }
    QCOMPARE(QDir(dir).entryList(QDir::Files), expectedFiles);
}

void TestWriter::reportsAMissingProgram()
{
    QTemporaryDir empty;
    tools.use(noToolsEnvironment(empty.path()));
    const QString dir = freshDir();
    QList<Segment> written;
    QString error;
    QVERIFY(!writeParts({u"talk.wav"_s, dir, {8000, 1}}, segmentsOf({{0, 10}}), &written, &error));
    // QProcess's own words for the same missing program.
    const ProgramResult reference = runProgram(u"ffmpeg"_s, {});
    QVERIFY(!reference.started);
    QCOMPARE(error, u"Failed to run ffmpeg: %1"_s.arg(reference.errorString));
    QVERIFY(written.isEmpty());
    QVERIFY(QDir(dir).isEmpty());
}

void TestWriter::reportsAPartThatCannotBeCreated()
{
    // A folder stands where the second part would go.
    sendStream(patternBytes(60));
    const QString dir = freshDir();
    QVERIFY(QDir(dir).mkdir(partFileName(1)));
    const QString blocked = QDir(dir).filePath(partFileName(1));

    QList<Segment> written;
    QString error;
    QVERIFY(!writeParts({u"talk.wav"_s, dir, {8000, 1}}, segmentsOf({{0, 10}, {10, 20}, {20, 30}}), &written, &error));
    QCOMPARE(error, u"%1: %2"_s.arg(blocked, QString::fromLocal8Bit(std::strerror(EISDIR))));
    QCOMPARE(written.size(), 1);
    QVERIFY(QFileInfo(blocked).isDir());
    QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{partFileName(0)});
}

void TestWriter::refusesWhatDoesNotTile_data()
{
    QTest::addColumn<Ranges>("parts");
    QTest::addColumn<bool>("withTarget");

    QTest::newRow("no parts") << Ranges() << true;
    QTest::newRow("an empty part") << Ranges{{0, 10}, {10, 10}, {10, 20}} << true;
    QTest::newRow("a part that ends before it starts") << Ranges{{0, 10}, {10, 5}} << true;
    QTest::newRow("a gap between parts") << Ranges{{0, 10}, {11, 20}} << true;
    QTest::newRow("a first part not at the start") << Ranges{{5, 10}} << true;
    QTest::newRow("no list to fill") << Ranges{{0, 10}} << false;
}

void TestWriter::refusesWhatDoesNotTile()
{
    QFETCH(Ranges, parts);
    QFETCH(bool, withTarget);

    sendStream(patternBytes(40));
    const QString dir = freshDir();
    QList<Segment> written;
    QString error = u"untouched"_s;
    QVERIFY(!writeParts({u"talk.wav"_s, dir, {8000, 1}}, segmentsOf(parts), withTarget ? &written : nullptr, &error));
    QCOMPARE(error, u"untouched"_s);
    QVERIFY(!QFile::exists(logPath()));
    QVERIFY(written.isEmpty());
    QVERIFY(QDir(dir).isEmpty());
}

void TestWriter::refusesToReplaceTheInput()
{
    sendStream(patternBytes(40));
    const QString dir = freshDir();
    const QString input = QDir(dir).filePath(u"part_002.wav"_s);
    QFile file(input);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("the recording");
    file.close();

    QList<Segment> written;
    QString error;
    QVERIFY(!writeParts({input, dir + u"/."_s, {8000, 1}}, segmentsOf({{0, 10}, {10, 20}}), &written, &error));
    QCOMPARE(error, u"%1/./part_002.wav is the input file; choose another output directory"_s.arg(dir));
    QVERIFY(!QFile::exists(logPath()));
    QCOMPARE(readFile(input), QByteArray("the recording"));
    QCOMPARE(QDir(dir).entryList(QDir::Files), QStringList{u"part_002.wav"_s});
}

void TestWriter::replacesAnExistingPart_data()
{
    QTest::addColumn<QString>("standing"); // what stands in the folder, by name
    QTest::addColumn<QString>("link"); // where it leads, when it is a symbolic link

    QTest::newRow("a file of the same name") << u"part_001.wav"_s << QString();
    // The link is replaced; what it leads to is never written.
    QTest::newRow("a link to a file outside the folder") << u"part_001.wav"_s << u"../precious.txt"_s;
    QTest::newRow("a link that leads nowhere") << u"part_002.wav"_s << u"../missing.txt"_s;
    QTest::newRow("a link under the hidden name a part is written to")
        << u".quorrin-part_001.wav.tmp"_s << u"../precious.txt"_s;
}

void TestWriter::replacesAnExistingPart()
{
    QFETCH(QString, standing);
    QFETCH(QString, link);

    SKIP_WITHOUT_MEDIA_TOOLS();
    tools.use(realToolsEnvironment());
    const QString outputDir = freshDir();
    const QString input = temp.filePath(u"tone.wav"_s);
    QString log;
    QVERIFY2(makeTone(input, 1, 8000, 1, &log), qPrintable(log));
    const QString precious = temp.filePath(u"precious.txt"_s);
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

    QList<Segment> written;
    QString error;
    QVERIFY2(writeParts({input, outputDir, {8000, 1}}, segmentsOf({{0, 4000}, {4000, 8000}}), &written, &error),
             qPrintable(error));
    QCOMPARE(written.size(), 2);
    for (const Segment &part : written) {
        QVERIFY(!QFileInfo(part.path).isSymLink());
        QCOMPARE(QFileInfo(part.path).size(), qint64(44 + 8000));
        QVERIFY(readFile(part.path).startsWith(wavHeader(4000, 1, 8000)));
    }
    QCOMPARE(readFile(precious), QByteArray("keep me"));
    QVERIFY(!QFile::exists(temp.filePath(u"missing.txt"_s)));
    QCOMPARE(QDir(outputDir).entryList(QDir::Files | QDir::Hidden | QDir::System),
             (QStringList{partFileName(0), partFileName(1)}));
}

QTEST_GUILESS_MAIN(TestWriter)
#include "tst_writer.moc"

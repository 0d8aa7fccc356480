#include "splitscanner.h"
#include "duration.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

using Pauses = QList<QPair<qint64, qint64>>;

struct Part
{
    QString path;
    qint64 start = 0;
    qint64 end = 0;
};

QByteArray runFfmpeg(const QStringList &arguments, bool *ok)
{
    QProcess process;
    process.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                                        QStringLiteral("error"), QStringLiteral("-y")} + arguments);
    *ok = process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!*ok)
        qWarning("%s", process.readAllStandardError().constData());
    return process.readAllStandardOutput();
}

// The decoded samples of a file at the given rate and channel count.
QByteArray decode(const QString &path, const QString &format, qint64 rate, int channels)
{
    bool ok = false;
    const QByteArray bytes = runFfmpeg({QStringLiteral("-i"), path, QStringLiteral("-f"), format, QStringLiteral("-ac"),
                                        QString::number(channels), QStringLiteral("-ar"), QString::number(rate),
                                        QStringLiteral("-")},
                                       &ok);
    return ok ? bytes : QByteArray();
}

// A recording of a tone, silent over the given inclusive frame ranges. At
// 8000 frames per second no sample of the tone comes near zero. The
// boundaries lie half a frame away from any sample time, so no rounding
// moves them.
bool makeRecording(const QString &path, qint64 frames, const Pauses &pauses,
                   int channels, const QStringList &codec, qint64 rate = 8000)
{
    QString gate = QStringLiteral("1");
    for (const auto &pause : pauses)
        gate += QStringLiteral("*(1-between(t,%1,%2))")
                    .arg((double(pause.first) - 0.5) / double(rate), 0, 'f', 10)
                    .arg((double(pause.second) + 0.5) / double(rate), 0, 'f', 10);
    const QString tone = QStringLiteral("0.5*sin(2*PI*1000*t+PI/8)*%1").arg(gate);
    const QString expression = channels == 2 ? tone + QLatin1Char('|') + tone : tone;
    bool ok = false;
    runFfmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                          QStringLiteral("aevalsrc='%1':s=%2").arg(expression).arg(rate), QStringLiteral("-af"),
                          QStringLiteral("atrim=end_sample=%1").arg(frames)}
                  + codec + QStringList{path},
              &ok);
    return ok;
}

} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void tilesTheRecordingAndCutsInPauses_data();
    void tilesTheRecordingAndCutsInPauses();
    void cutsWhereThePausesAre();

private:
    QTemporaryDir temp;
    QList<Part> split(const QString &input, const QStringList &options, qint64 rate);
};

void TestEndToEnd::initTestCase()
{
    QVERIFY(temp.isValid());
}

QList<Part> TestEndToEnd::split(const QString &input, const QStringList &options, qint64 rate)
{
    QProcess process;
    process.start(QStringLiteral(QUORRIN_BIN), QStringList{QStringLiteral("--input"), input} + options);
    if (!process.waitForFinished(-1))
        return {};
    const QString err = QString::fromUtf8(process.readAllStandardError());
    if (process.exitCode() != 0 || !err.isEmpty()) {
        qWarning("quorrin: %s", qPrintable(err));
        return {};
    }
    QList<Part> parts;
    const QStringList lines = QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (line.isEmpty())
            continue;
        const QStringList fields = line.split(QLatin1Char('\t'));
        const QStringList times = fields.value(1).split(QStringLiteral(" - "));
        Part part;
        part.path = fields.at(0);
        part.start = std::llround(parseDuration(times.value(0)).value_or(-1.0) * double(rate));
        part.end = std::llround(parseDuration(times.value(1)).value_or(-1.0) * double(rate));
        parts.append(part);
    }
    return parts;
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

    const Pauses pauses{{8000, 15999}, {22000, 26799}, {76000, 83999}};
    const QStringList window{QStringLiteral("--max"), QStringLiteral("3s"), QStringLiteral("--tolerance"),
                             QStringLiteral("1s")};
    const QStringList wav{QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")};
    const QStringList mp3{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                          QStringLiteral("32k")};
    const QStringList short_{QStringLiteral("--max"), QStringLiteral("700ms"), QStringLiteral("--tolerance"),
                             QStringLiteral("100ms")};

    QTest::newRow("a WAV recording with pauses") << "pauses.wav" << wav << 1 << qint64(92000) << pauses << window
                                                 << qint64(32000) << qint64(8000);
    QTest::newRow("an MP3 recording with pauses") << "pauses.mp3" << mp3 << 1 << qint64(92000) << pauses << window
                                                  << qint64(32000) << qint64(8000);
    QTest::newRow("a two-channel WAV recording without pauses")
        << "steady.wav" << wav << 2 << qint64(30000) << Pauses() << short_ << qint64(6400) << qint64(8000);
    QTest::newRow("a two-channel MP3 recording without pauses")
        << "steady.mp3" << mp3 << 2 << qint64(30000) << Pauses() << short_ << qint64(6400) << qint64(8000);
    // At 44100 frames per second the cut times are not whole microseconds.
    QTest::newRow("a two-channel MP3 recording at 44100 frames per second")
        << "cd.mp3" << QStringList{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-b:a"),
                                   QStringLiteral("128k")}
        << 2 << qint64(88200) << Pauses() << QStringList{"--max", "301ms", "--tolerance", "50ms"} << qint64(15479)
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
    const QByteArray whole = decode(input, QStringLiteral("s16le"), rate, channels);
    const qint64 frameBytes = 2 * channels;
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
        QCOMPARE(QFileInfo(part.path).fileName(), QStringLiteral("part_%1.wav").arg(k + 1, 3, 10, QLatin1Char('0')));
        const QByteArray samples = decode(part.path, QStringLiteral("s16le"), rate, channels);
        QCOMPARE(qint64(samples.size()), (part.end - part.start) * frameBytes);
        joined += samples;
        expectedStart = part.end;
    }
    QCOMPARE(expectedStart, frames);
    QVERIFY(joined == whole);

    // Every cut is either forced at the maximum length or lies in a pause:
    // the decoded recording is quiet for a while on both sides of it.
    const QByteArray floats = decode(input, QStringLiteral("f32le"), rate, channels);
    QList<double> levels;
    forEachFrameLevel(floats.constData(), floats.size(), channels, [&](double level) { levels.append(level); });
    QCOMPARE(qint64(levels.size()), frames);
    for (int k = 0; k + 1 < parts.size(); ++k) {
        const Part &part = parts.at(k);
        if (part.end - part.start == maxFrames)
            continue;
        for (qint64 i = part.end - 400; i <= part.end + 400; ++i)
            QVERIFY2(levels.at(i) < quietLevel, qPrintable(QStringLiteral("cut %1, frame %2").arg(part.end).arg(i)));
    }
    if (pauses.isEmpty()) {
        for (int k = 0; k + 1 < parts.size(); ++k)
            QCOMPARE(parts.at(k).end - parts.at(k).start, maxFrames);
    }
}

void TestEndToEnd::cutsWhereThePausesAre()
{
    // 8000 frames per second, --max 3s and --tolerance 1s: a part may end at
    // a pause from 16000 frames on, at once from 24000, and is forced at 32000.
    const QString input = temp.filePath(QStringLiteral("exact.wav"));
    QVERIFY(makeRecording(input, 92000, {{8000, 15999}, {22000, 26799}, {76000, 83999}}, 1,
                          {QStringLiteral("-c:a"), QStringLiteral("pcm_s16le")}));
    QProcess process;
    process.start(QStringLiteral(QUORRIN_BIN), {QStringLiteral("--input"), input, QStringLiteral("--out"),
                                                temp.filePath(QStringLiteral("exact")), QStringLiteral("--max"),
                                                QStringLiteral("3s"), QStringLiteral("--tolerance"),
                                                QStringLiteral("1s")});
    QVERIFY(process.waitForFinished(-1));
    QCOMPARE(process.readAllStandardError(), QByteArray());
    const QString dir = temp.filePath(QStringLiteral("exact"));
    // 1: the pause before the minimum, cut in its middle once the minimum is reached.
    // 2: the pause that ended before the minimum, its middle.
    // 3: no pause within reach: forced at the maximum.
    // 4: a pause reached after the minimum, taken at once at the target length,
    //    in the middle of what had passed of it by then.
    // 5: the rest.
    const QString expected = QStringLiteral("%1/part_001.wav\t0s - 1.499875s\n"
                                            "%1/part_002.wav\t1.499875s - 3.049875s\n"
                                            "%1/part_003.wav\t3.049875s - 7.049875s\n"
                                            "%1/part_004.wav\t7.049875s - 9.774875s\n"
                                            "%1/part_005.wav\t9.774875s - 11.5s\n")
                                 .arg(dir);
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), expected);
    QCOMPARE(process.exitCode(), 0);
}

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"

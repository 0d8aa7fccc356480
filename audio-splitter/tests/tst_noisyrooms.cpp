#include "duration.h"
#include "media.h"
#include "programrun.h"
#include "standin.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace Qt::StringLiterals;

// Speech-like recordings in rooms of three noise levels, split end to end
// with the real ffmpeg: where the cuts fall with the automatic level, with a
// level chosen above the noise, and at the defaults.

using Span = QPair<double, double>;

namespace {

// Phrases of 2 to 5 seconds with pauses of 0.6 to 1.5 seconds between them,
// over the first 59 seconds of a minute.
QList<Span> phrases()
{
    const double lengths[] = {3.2, 2.1, 4.6, 2.8, 3.9, 2.4, 4.9};
    const double pauses[] = {0.8, 1.3, 0.6, 1.1, 1.5, 0.7, 1.0, 0.9};
    QList<Span> result;
    double t = 0.5;
    for (int i = 0;; ++i) {
        const double end = t + lengths[i % 7];
        if (end > 59.0)
            break;
        result.append({t, end});
        t = end + pauses[i % 8];
    }
    return result;
}

constexpr double recordingSeconds = 60.0;

// A voice of 180 Hz with two harmonics whose loudness follows syllables
// (the gaps between them are far shorter than a pause), on during the
// phrases, plus pink noise of the given RMS level. Pink noise from ffmpeg
// has an RMS 14.32 dB below its amplitude parameter.
bool makeRecording(const QString &path, double noiseDecibels, QString *log)
{
    QString gate;
    for (const Span &phrase : phrases())
        gate += u"%1between(t,%2,%3)"_s.arg(gate.isEmpty() ? QString() : u"+"_s)
                    .arg(phrase.first, 0, 'f', 3)
                    .arg(phrase.second, 0, 'f', 3);
    const QString voice = u"0.3*max(0,sin(2*PI*3.7*t))*(sin(2*PI*180*t)+0.5*sin(2*PI*360*t+1)"
                          "+0.25*sin(2*PI*540*t+2))/1.75*(%1)"_s.arg(gate);
    const double amplitude = std::pow(10.0, (noiseDecibels + 14.32) / 20.0);
    return makeMedia(
        path,
        {u"aevalsrc='%1':s=16000:d=%2"_s.arg(voice).arg(recordingSeconds),
         u"anoisesrc=color=pink:amplitude=%1:seed=7:sample_rate=16000:duration=%2"_s.arg(amplitude, 0, 'g', 6)
             .arg(recordingSeconds)},
        {u"-filter_complex"_s, u"amix=inputs=2:normalize=0"_s, u"-c:a"_s, u"pcm_s16le"_s}, false, log);
}

// Whether second t lies in a pause: between two phrases, or after the last.
bool inPause(double t)
{
    const QList<Span> all = phrases();
    for (int k = 0; k < all.size(); ++k) {
        const double next = k + 1 < all.size() ? all.at(k + 1).first : recordingSeconds;
        if (t > all.at(k).second && t < next)
            return true;
    }
    return false;
}

} // namespace

class TestNoisyRooms : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cutsInPauses_data();
    void cutsInPauses();
    void thePerFrameTestForcesItsCutsInNoise();

private:
    QTemporaryDir temp;
    QString recording(int noiseDecibels) const;
    QList<Span> split(int noiseDecibels, const QStringList &options, QString *problem) const;
};

QString TestNoisyRooms::recording(int noiseDecibels) const
{
    return temp.filePath(u"room%1.wav"_s.arg(-noiseDecibels));
}

void TestNoisyRooms::initTestCase()
{
    SKIP_WITHOUT_MEDIA_TOOLS();
    QVERIFY(temp.isValid());
    for (int noise : {-70, -50, -35}) {
        QString log;
        QVERIFY2(makeRecording(recording(noise), noise, &log), qPrintable(log));
    }
}

// Runs quorrin with --max 10s --tolerance 3s and the options; returns the
// parts' start and end seconds from its listing, after checking that they
// join up over the minute.
QList<Span> TestNoisyRooms::split(int noiseDecibels, const QStringList &options, QString *problem) const
{
    const QString out = temp.filePath(u"parts%1-%2"_s.arg(-noiseDecibels).arg(options.join(QString())));
    ProgramSetup setup;
    setup.environment = realToolsEnvironment();
    const ProgramResult result = runProgram(QString::fromUtf8(QUORRIN_BIN),
                                            QStringList{u"--input"_s, recording(noiseDecibels), u"--out"_s, out,
                                                        u"--max"_s, u"10s"_s, u"--tolerance"_s, u"3s"_s}
                                                + options,
                                            setup);
    if (!result.started || result.timedOut || result.exitStatus != QProcess::NormalExit || result.exitCode != 0) {
        *problem = u"quorrin failed: "_s + QString::fromUtf8(result.err);
        return {};
    }
    QList<Span> parts;
    const QStringList lines = QString::fromUtf8(result.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : lines) {
        const QStringList times = line.section(QLatin1Char('\t'), 1).split(u" - "_s);
        const std::optional<double> start = parseDuration(times.value(0));
        const std::optional<double> end = parseDuration(times.value(1));
        if (!start || !end || *start != (parts.isEmpty() ? 0.0 : parts.last().second)) {
            *problem = u"parts do not join: "_s + line;
            return {};
        }
        parts.append({*start, *end});
    }
    if (parts.isEmpty() || std::fabs(parts.last().second - recordingSeconds) > 1e-9) {
        *problem = u"parts do not end with the recording"_s;
        return {};
    }
    return parts;
}

void TestNoisyRooms::cutsInPauses_data()
{
    QTest::addColumn<int>("noise");
    QTest::addColumn<QStringList>("options");

    for (int noise : {-70, -50, -35}) {
        QTest::addRow("the automatic level in noise at %d dBFS", noise)
            << noise << QStringList{u"--quiet-level"_s, u"auto"_s};
        QTest::addRow("a level 10 dB above noise at %d dBFS", noise)
            << noise << QStringList{u"--quiet-level"_s, u"%1dB"_s.arg(noise + 10)};
    }
    // Without the option the measure fits the room: each frame on its own
    // in the faint noise, the automatic level in the louder rooms.
    for (int noise : {-70, -50, -35})
        QTest::addRow("the defaults in noise at %d dBFS", noise) << noise << QStringList{};
}

void TestNoisyRooms::cutsInPauses()
{
    QFETCH(int, noise);
    QFETCH(QStringList, options);

    QString problem;
    const QList<Span> parts = split(noise, options, &problem);
    QVERIFY2(!parts.isEmpty(), qPrintable(problem));
    // A minute in parts of 7 to 13 seconds.
    QVERIFY2(parts.size() >= 5, qPrintable(QString::number(parts.size())));
    for (int k = 0; k + 1 < parts.size(); ++k)
        QVERIFY2(inPause(parts.at(k).second), qPrintable(u"cut at %1 s"_s.arg(parts.at(k).second)));
}

void TestNoisyRooms::thePerFrameTestForcesItsCutsInNoise()
{
    // At -50 dBFS, noise peaks rise above 0.005 of full scale many times a
    // second, so the per-frame test (the program's only measure before it
    // chose one for the recording) finds no pause at all: every part but
    // the last is cut at max + tolerance, some in the middle of a phrase.
    // This is why the measure is chosen.
    QString problem;
    const QList<Span> parts = split(-50, {u"--quiet-level"_s, u"0.005"_s}, &problem);
    QVERIFY2(!parts.isEmpty(), qPrintable(problem));
    int inPhrases = 0;
    for (int k = 0; k + 1 < parts.size(); ++k) {
        QCOMPARE(parts.at(k).second - parts.at(k).first, 13.0);
        if (!inPause(parts.at(k).second))
            ++inPhrases;
    }
    QCOMPARE(parts.size(), 5);
    QVERIFY(inPhrases >= 1);
}

QTEST_APPLESS_MAIN(TestNoisyRooms)
#include "tst_noisyrooms.moc"

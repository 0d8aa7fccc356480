#include "flacestimate.h"
#include "partformat.h"
#include "recordings.h"

#include "media.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The estimate of what FLAC makes of a stretch of sound, against what
// ffmpeg writes (the parts it cuts are checked in tst_formats).
class TestFlacEstimate : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void boundsWhatFlacWrites_data();
    void boundsWhatFlacWrites();

private:
    QTemporaryDir temp;
};

namespace {

// The estimate of every whole block of floats, frames of channels.
FlacEstimate estimateOf(const QByteArray &floats, int channels)
{
    FlacEstimate estimate = makeFlacEstimate(channels);
    const qint64 frameBytes = 4 * channels;
    const qint64 frames = floats.size() / frameBytes;
    for (qint64 at = 0; at + flacEstimateBlockFrames <= frames; at += flacEstimateBlockFrames)
        estimateFlacFrames(&estimate, floats.constData() + at * frameBytes, flacEstimateBlockFrames);
    return estimate;
}

} // namespace

void TestFlacEstimate::initTestCase()
{
    SKIP_WITHOUT_MEDIA_TOOLS();
    QVERIFY(temp.isValid());
}

void TestFlacEstimate::boundsWhatFlacWrites_data()
{
    QTest::addColumn<QString>("source"); // lavfi, 44100 frames per second
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("usualWithin"); // the usual encoding takes at most the estimate

    // The strict encoding (fixed predictors, every partition order, the best
    // Rice parameters) is one the estimate counts with, so it takes at most
    // the estimate, give or take its rounding of the Rice codes: the margin
    // the window leaves (1 %) covers that. The usual encoding, with linear
    // prediction, does as well or better on most sound; where it does not,
    // a part above the cap is encoded again strictly.
    QTest::newRow("full-scale white noise") << u"anoisesrc=color=white:amplitude=1:d=30"_s << 1 << true;
    QTest::newRow("pink noise at -30 dBFS") << u"anoisesrc=color=pink:amplitude=0.1:d=30:seed=3"_s << 1 << true;
    QTest::newRow("a tone with faint noise, where prediction gains")
        << u"aevalsrc='0.3*sin(2*PI*220*t)+0.003*(2*random(0)-1)':d=30"_s << 1 << true;
    QTest::newRow("a square wave, where fixed predictors beat linear prediction")
        << u"aevalsrc='0.9*sgn(sin(2*PI*440*t))':d=30"_s << 1 << false;
    QTest::newRow("two channels alike: the side channel")
        << u"aevalsrc='0.3*sin(2*PI*330*t)|0.3*sin(2*PI*330*t)':d=30"_s << 2 << true;
    QTest::newRow("two channels apart")
        << u"anoisesrc=color=pink:amplitude=0.2:d=30:seed=5,aformat=channel_layouts=stereo"_s << 2 << true;
}

void TestFlacEstimate::boundsWhatFlacWrites()
{
    QFETCH(QString, source);
    QFETCH(int, channels);
    QFETCH(bool, usualWithin);

    const QString input = temp.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_') + u".wav"_s);
    bool ok = false;
    runFfmpeg({u"-f"_s, u"lavfi"_s, u"-i"_s, source, u"-ar"_s, u"44100"_s, u"-ac"_s, QString::number(channels),
               u"-c:a"_s, u"pcm_s16le"_s, input},
              &ok);
    QVERIFY(ok);
    const QByteArray floats = decode(input, u"f32le"_s, 44100, channels);
    const FlacEstimate estimate = estimateOf(floats, channels);
    QVERIFY(estimate.blocks > 300);

    // The blocks the estimate took, encoded by ffmpeg with each encoding.
    const QString raw = temp.filePath(u"blocks.raw"_s);
    const QByteArray samples = decode(input, u"s16le"_s, 44100, channels);
    QFile file(raw);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(samples.left(estimate.blocks * flacEstimateBlockFrames * 2 * channels));
    file.close();
    for (const bool strict : {true, false}) {
        const QString encoded = temp.filePath(strict ? u"strict.flac"_s : u"usual.flac"_s);
        // runFfmpeg gives its own banner and log level options.
        const QStringList arguments =
            encodingArguments(PartEncoding{PartFormat::Flac, 0, strict}, 44100, channels, raw, encoded);
        runFfmpeg(arguments.mid(arguments.indexOf(u"-loglevel"_s) + 2), &ok);
        QVERIFY(ok);
        const double share = double(QFileInfo(encoded).size() - flacMetadataBytes) / estimate.bytes;
        if (strict)
            QVERIFY2(share <= 1.01, qPrintable(QString::number(share)));
        else
            QVERIFY2((share <= 1.0) == usualWithin, qPrintable(QString::number(share)));
    }
}

QTEST_GUILESS_MAIN(TestFlacEstimate)
#include "tst_flacestimate.moc"

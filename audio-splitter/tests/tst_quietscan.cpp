#include "scanhelpers.h"
#include "splitscanner.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

using Range = QPair<qint64, qint64>;
using Bins = QList<QPair<double, qint64>>;

namespace {

// A mono recording of total frames with the sample value amplitude, except
// the given stretches [first, last] with other values.
struct Stretch
{
    qint64 first;
    qint64 last;
    float value;
};

QList<float> samples(qint64 total, float amplitude, const QList<Stretch> &stretches = {})
{
    QList<float> result(total, amplitude);
    for (const Stretch &stretch : stretches)
        for (qint64 i = stretch.first; i <= stretch.last; ++i)
            result[i] = stretch.value;
    return result;
}

// Quiet room noise at amplitude 0.001 with one sample of 0.01 in every ten
// frames: single samples above 0.005, the 10 ms mean power well below it.
QList<float> withPeakyNoise(QList<float> values, qint64 first, qint64 last)
{
    for (qint64 i = first; i <= last; ++i)
        values[i] = (i % 10 == 3) ? 0.01f : ((i % 2) ? -0.001f : 0.001f);
    return values;
}

float decibels(double level)
{
    return float(std::pow(10.0, level / 20.0));
}

QByteArray bytesOf(const QList<float> &values)
{
    QByteArray bytes(values.size() * 4, Qt::Uninitialized);
    for (qsizetype k = 0; k < values.size(); ++k)
        qToLittleEndian<float>(values.at(k), bytes.data() + 4 * k);
    return bytes;
}

QList<Range> partsOf(const SplitScanner &scanner, qint64 total)
{
    SplitScanner closing = scanner;
    SplitResult result;
    if (!closeSplitScanner(&closing, &result) || result.totalFrames != total)
        return {};
    QList<Range> parts;
    for (const Segment &segment : result.segments)
        parts.append({segment.start, segment.end});
    return parts;
}

// The parts of a mono recording at rate, split frame by frame with the
// windowed measure of quiet; empty when splitting the same bytes in uneven
// blocks gives other parts.
QList<Range> windowedParts(const QList<float> &values, const QuietLevel &quiet, const SplitFrameCounts &counts,
                           qint64 rate, std::optional<DecibelRange> *levels = nullptr)
{
    SplitScanner frames = makeSplitScanner(counts, quiet, rate);
    for (float value : values)
        scanFramePower(&frames, double(value) * double(value));
    const QByteArray bytes = bytesOf(values);
    SplitScanner blocks = makeSplitScanner(counts, quiet, rate);
    QByteArray pcmBuffer;
    for (qsizetype at = 0; at < bytes.size(); at += 4099) {
        pcmBuffer.append(bytes.mid(at, 4099));
        analyzeChunk(&pcmBuffer, 1, &blocks);
    }
    const QList<Range> parts = partsOf(frames, values.size());
    if (partsOf(blocks, values.size()) != parts)
        return {};
    if (levels) {
        SplitResult result;
        if (!closeSplitScanner(&frames, &result))
            return {};
        *levels = result.quietLevelDecibels;
    }
    return parts;
}

} // namespace

Q_DECLARE_METATYPE(QuietMeasure)
Q_DECLARE_METATYPE(Stretch)

class TestQuietScan : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsQuietLevels_data();
    void readsQuietLevels();
    void countsPauseFrames_data();
    void countsPauseFrames();
    void windowsOfOneFrameDecideLikeTheFrameTest_data();
    void windowsOfOneFrameDecideLikeTheFrameTest();
    void splitsHandMadeRecordings_data();
    void splitsHandMadeRecordings();
    void binsWindowLevels_data();
    void binsWindowLevels();
    void choosesTheAutomaticLevel_data();
    void choosesTheAutomaticLevel();
    void reportsTheAutomaticLevelOnly();
    void neverEndsAPartInThePauseItBeganIn_data();
    void neverEndsAPartInThePauseItBeganIn();
    void theAutomaticLevelFollowsTheRoom();
    void measuresTheSpeechBand_data();
    void measuresTheSpeechBand();
    void blockAnalysisDecidesLikeFrameByFrame_data();
    void blockAnalysisDecidesLikeFrameByFrame();
    void choosesTheMeasureForTheRecording_data();
    void choosesTheMeasureForTheRecording();
};

void TestQuietScan::readsQuietLevels_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QuietMeasure>("measure");
    QTest::addColumn<double>("level");

    const QuietMeasure window = QuietMeasure::Window;
    QTest::newRow("auto") << u"auto"_s << true << QuietMeasure::Automatic << 0.0;
    QTest::newRow("auto in capitals, like dB in any case") << u"AUTO"_s << true << QuietMeasure::Automatic << 0.0;
    QTest::newRow("a fraction") << u"0.01"_s << true << window << 0.01;
    // The per-frame level written out tests every sample frame on its own,
    // as the program without the option did before it chose for the
    // recording; any way of writing that fraction does.
    const QuietMeasure sample = QuietMeasure::Sample;
    QTest::newRow("the per-frame level written out tests each frame") << u"0.005"_s << true << sample << 0.005;
    QTest::newRow("the per-frame level without leading zero") << u".005"_s << true << sample << 0.005;
    QTest::newRow("the per-frame level with a trailing zero and a sign") << u"+0.0050"_s << true << sample << 0.005;
    QTest::newRow("a level just beside it measures windows") << u"0.0051"_s << true << window << 0.0051;
    QTest::newRow("the same level in decibels measures windows")
        << u"-46dB"_s << true << window << std::pow(10.0, -46.0 / 20.0);
    QTest::newRow("full scale") << u"1"_s << true << window << 1.0;
    QTest::newRow("a fraction without leading zero") << u".25"_s << true << window << 0.25;
    QTest::newRow("a fraction with a trailing dot") << u"1."_s << true << window << 1.0;
    QTest::newRow("a fraction with a plus sign, like decibels") << u"+0.5"_s << true << window << 0.5;
    QTest::newRow("decibels with a plus sign") << u"+0dB"_s << true << window << 1.0;
    QTest::newRow("decibels with a trailing dot") << u"-20.dB"_s << true << window << 0.1;
    QTest::newRow("decibels without leading zero") << u"-.5dB"_s << true << window << std::pow(10.0, -0.5 / 20.0);
    QTest::newRow("whole decibels") << u"-40dB"_s << true << window << 0.01;
    QTest::newRow("decibels with a fraction") << u"-40.5dB"_s << true << window << std::pow(10.0, -40.5 / 20.0);
    QTest::newRow("decibels in any letter case") << u"-20db"_s << true << window << 0.1;
    QTest::newRow("decibels in capitals") << u"-20DB"_s << true << window << 0.1;
    QTest::newRow("zero decibels") << u"0dB"_s << true << window << 1.0;
    QTest::newRow("minus zero decibels") << u"-0dB"_s << true << window << 1.0;
    QTest::newRow("very low decibels") << u"-200dB"_s << true << window << 1e-10;

    QTest::newRow("zero") << u"0"_s << false << window << 0.0;
    QTest::newRow("zero with decimals") << u"0.000"_s << false << window << 0.0;
    QTest::newRow("above full scale") << u"1.5"_s << false << window << 0.0;
    QTest::newRow("a negative fraction") << u"-0.1"_s << false << window << 0.0;
    QTest::newRow("a minus zero fraction") << u"-0"_s << false << window << 0.0;
    QTest::newRow("a whole number above full scale with a trailing dot") << u"5."_s << false << window << 0.0;
    QTest::newRow("decibels above zero") << u"3dB"_s << false << window << 0.0;
    QTest::newRow("signed decibels above zero") << u"+0.5dB"_s << false << window << 0.0;
    QTest::newRow("decibels too low to tell from zero") << u"-4000dB"_s << false << window << 0.0;
    QTest::newRow("decibels without a number") << u"dB"_s << false << window << 0.0;
    QTest::newRow("decibels with a space") << u"-40 dB"_s << false << window << 0.0;
    QTest::newRow("decibels without the B") << u"-40d"_s << false << window << 0.0;
    QTest::newRow("an exponent") << u"1e-3"_s << false << window << 0.0;
    QTest::newRow("not a number") << u"nan"_s << false << window << 0.0;
    QTest::newRow("infinity") << u"inf"_s << false << window << 0.0;
    QTest::newRow("two dots") << u"0.0.1"_s << false << window << 0.0;
    QTest::newRow("a sign alone") << u"+"_s << false << window << 0.0;
    QTest::newRow("a dot alone") << u"."_s << false << window << 0.0;
    QTest::newRow("a sign before decibels without a number") << u"-dB"_s << false << window << 0.0;
    QTest::newRow("two signs") << u"+-0.1"_s << false << window << 0.0;
    QTest::newRow("a percentage") << u"5%"_s << false << window << 0.0;
    QTest::newRow("empty") << u""_s << false << window << 0.0;
    QTest::newRow("auto with white space around") << u" Auto "_s << false << window << 0.0;
    QTest::newRow("white space around") << u" 0.5 "_s << false << window << 0.0;
    QTest::newRow("a space before a fraction") << u" 0.5"_s << false << window << 0.0;
    QTest::newRow("a line feed after a fraction") << u"0.5\n"_s << false << window << 0.0;
    QTest::newRow("a space after decibels") << u"-40dB "_s << false << window << 0.0;
}

void TestQuietScan::readsQuietLevels()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QuietMeasure, measure);
    QFETCH(double, level);

    const std::optional<QuietLevel> parsed = parseQuietLevel(text);
    QCOMPARE(parsed.has_value(), valid);
    if (!valid)
        return;
    QCOMPARE(parsed->measure, measure);
    if (measure != QuietMeasure::Automatic)
        QVERIFY2(std::fabs(parsed->level - level) <= 1e-12 * level,
                 qPrintable(QString::number(parsed->level, 'g', 17)));
}

void TestQuietScan::countsPauseFrames_data()
{
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<qint64>("frames");

    QTest::newRow("half a second at 44100") << 0.5 << qint64(44100) << qint64(22050);
    QTest::newRow("half a second rounds half a frame away from zero") << 0.5 << qint64(22051) << qint64(11026);
    QTest::newRow("300 ms at 48000") << 0.3 << qint64(48000) << qint64(14400);
    QTest::newRow("two seconds at 8000") << 2.0 << qint64(8000) << qint64(16000);
    QTest::newRow("less than a frame is one frame") << 1e-9 << qint64(44100) << qint64(1);
    QTest::newRow("beyond any recording stays countable") << 1e300 << qint64(44100) << qint64(1000000000000000000);
}

void TestQuietScan::countsPauseFrames()
{
    QFETCH(double, seconds);
    QFETCH(qint64, rate);
    QFETCH(qint64, frames);

    const SplitFrameCounts counts = splitFrameCounts(300.0, 60.0, rate, seconds);
    QCOMPARE(counts.minSilenceFrames, frames);
    // The other counts do not depend on the pause.
    const SplitFrameCounts usual = splitFrameCounts(300.0, 60.0, rate);
    QCOMPARE(counts.targetFrames, usual.targetFrames);
    QCOMPARE(counts.minFrames, usual.minFrames);
    QCOMPARE(counts.maxFrames, usual.maxFrames);
    QCOMPARE(usual.minSilenceFrames, std::llround(double(rate) * 0.5));
}

void TestQuietScan::windowsOfOneFrameDecideLikeTheFrameTest_data()
{
    QTest::addColumn<QList<Range>>("quiet");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QList<qint64>>("counts"); // target, min, max, minSilence
    QTest::addColumn<QList<Range>>("parts");
    QTest::addColumn<QList<Range>>("windowedParts");
    QTest::addColumn<QList<Range>>("autoParts");

    // The windowed measures never cut inside the pause in which a part
    // began and keep every part at least a pause long unless the maximum
    // ends it; where the per-frame test does otherwise, the parts differ.
    // The automatic level keeps every part but the last at least minFrames
    // long: from the target on it ends a part at its longest pause from
    // minFrames on, and at the maximum in the middle of its longest quiet
    // stretch from minFrames on, if it has one. In the worked example the
    // last pause comes before the last part reaches its target.
    const QList<qint64> usual{100, 70, 130, 5};
    const QList<Range> example{{0, 83}, {83, 187}, {187, 317}, {317, 403}, {403, 410}};
    QTest::newRow("the worked example of 410 frames")
        << QList<Range>{{80, 87}, {185, 189}, {400, 409}} << qint64(410) << usual << example << example
        << QList<Range>{{0, 83}, {83, 187}, {187, 317}, {317, 410}};
    // The automatic level: the middle of the pause so far at the target.
    QTest::newRow("a long pause goes on after the cut and is cut again, but not by the windows")
        << QList<Range>{{80, 109}} << qint64(300) << usual << QList<Range>{{0, 83}, {83, 94}, {94, 224}, {224, 300}}
        << QList<Range>{{0, 83}, {83, 213}, {213, 300}} << QList<Range>{{0, 89}, {89, 219}, {219, 300}};
    // The pause lies before the minimum of the automatic level.
    QTest::newRow("two cuts in one frame when the window is a single length; the windows measure the part again")
        << QList<Range>{{40, 49}} << qint64(250) << QList<qint64>{100, 100, 100, 5}
        << QList<Range>{{0, 44}, {44, 100}, {100, 200}, {200, 250}}
        << QList<Range>{{0, 44}, {44, 144}, {144, 244}, {244, 250}} << QList<Range>{{0, 100}, {100, 200}, {200, 250}};
    // The three quiet frames before the maximum, too short for a pause, are
    // the automatic level's cut: their middle.
    QTest::newRow("a forced cut forgets the quiet run before it; the windows never cut the pause it fell in")
        << QList<Range>{{127, 134}} << qint64(200) << usual << QList<Range>{{0, 130}, {130, 132}, {132, 200}}
        << QList<Range>{{0, 130}, {130, 200}} << QList<Range>{{0, 128}, {128, 200}};
    // The automatic level takes the middle of the silence so far at the
    // target (frames 50 to 99), then the middle of the quiet frames from 70
    // into each part up to its maximum, until sound comes.
    QTest::newRow("a silence of several lengths is cut at the maximum")
        << QList<Range>{{50, 499}} << qint64(600) << usual
        << QList<Range>{{0, 59}, {59, 189}, {189, 319}, {319, 449}, {449, 474}, {474, 600}}
        << QList<Range>{{0, 59}, {59, 189}, {189, 319}, {319, 449}, {449, 579}, {579, 600}}
        << QList<Range>{{0, 74}, {74, 173}, {173, 272}, {272, 371}, {371, 470}, {470, 600}};
    // The automatic level: the silence from 70 to 100, its middle 84.
    QTest::newRow("a leading silence is cut at its middle once sound comes, but not by the windows")
        << QList<Range>{{0, 99}} << qint64(300) << usual << QList<Range>{{0, 49}, {49, 179}, {179, 300}}
        << QList<Range>{{0, 130}, {130, 260}, {260, 300}} << QList<Range>{{0, 84}, {84, 214}, {214, 300}};
    QTest::newRow("two pauses after the minimum: the automatic level takes the longer")
        << QList<Range>{{75, 80}, {85, 94}} << qint64(200) << usual << QList<Range>{{0, 77}, {77, 89}, {89, 200}}
        << QList<Range>{{0, 77}, {77, 89}, {89, 200}} << QList<Range>{{0, 89}, {89, 200}};
    QTest::newRow("a pause one frame too short sets no candidate")
        << QList<Range>{{20, 23}} << qint64(200) << usual << QList<Range>{{0, 130}, {130, 200}}
        << QList<Range>{{0, 130}, {130, 200}} << QList<Range>{{0, 130}, {130, 200}};
}

void TestQuietScan::windowsOfOneFrameDecideLikeTheFrameTest()
{
    QFETCH(QList<Range>, quiet);
    QFETCH(qint64, total);
    QFETCH(QList<qint64>, counts);
    QFETCH(QList<Range>, parts);
    QFETCH(QList<Range>, windowedParts);
    QFETCH(QList<Range>, autoParts);

    // At 10 frames per second a 10 ms window is one frame long.
    const SplitFrameCounts frameCounts{counts.at(0), counts.at(1), counts.at(2), counts.at(3)};
    QList<Stretch> stretches;
    for (const Range &range : quiet)
        stretches.append({range.first, range.second, 0.0f});
    const QList<float> values = samples(total, 0.1f, stretches);

    SplitScanner perFrame = makeSplitScanner(frameCounts);
    for (float value : values)
        scanFrame(&perFrame, std::fabs(double(value)));
    QCOMPARE(partsOf(perFrame, total), parts);

    for (const QuietMeasure measure : {QuietMeasure::Window, QuietMeasure::Automatic}) {
        SplitScanner windows = makeSplitScanner(frameCounts, QuietLevel{measure, 0.005}, 10);
        QCOMPARE(windows.windowFrames, qint64(1));
        for (float value : values)
            scanFramePower(&windows, double(value) * double(value));
        QCOMPARE(partsOf(windows, total), measure == QuietMeasure::Window ? windowedParts : autoParts);
    }
}

void TestQuietScan::splitsHandMadeRecordings_data()
{
    QTest::addColumn<QList<float>>("values");
    QTest::addColumn<QuietMeasure>("measure");
    QTest::addColumn<double>("level");
    QTest::addColumn<QList<qint64>>("counts"); // target, min, max, minSilence
    QTest::addColumn<QList<Range>>("parts");

    // 1000 frames per second: windows of 10 frames, pauses of half a second.
    const QList<qint64> usual{10000, 7000, 13000, 500};
    const QList<float> speech = samples(20000, 0.1f);
    const QList<float> peaky = withPeakyNoise(speech, 8000, 8599);
    const QList<Range> forced{{0, 13000}, {13000, 20000}};
    const QList<Range> middle{{0, 8299}, {8299, 20000}};
    const QuietMeasure sample = QuietMeasure::Sample;
    const QuietMeasure window = QuietMeasure::Window;
    const QuietMeasure automatic = QuietMeasure::Automatic;

    QTest::newRow("single noise peaks break every pause of the per-frame test")
        << peaky << sample << 0.005 << usual << forced;
    QTest::newRow("the 10 ms root mean square of the same noise keeps the pause, cut at its middle")
        << peaky << window << 0.005 << usual << middle;
    QTest::newRow("a window at exactly the level is not quiet")
        << samples(20000, 0.1f, {{8000, 8599, 0.0625f}}) << window << 0.0625 << usual << forced;
    QTest::newRow("a window just below the level is quiet")
        << samples(20000, 0.1f, {{8000, 8599, 0.0625f}}) << window << std::nextafter(0.0625, 1.0) << usual << middle;
    QTest::newRow("windows lie on the stream, so a pause between them loses its partial windows")
        << withPeakyNoise(speech, 8005, 8604) << window << 0.005 << usual << QList<Range>{{0, 8304}, {8304, 20000}};
    QTest::newRow("quiet windows covering less than the pause length set no cut point")
        << withPeakyNoise(speech, 8000, 8489) << window << 0.005 << usual << forced;
    QTest::newRow("a sample that is not a number makes its window loud")
        << samples(20000, 0.1f, {{8000, 8599, 0.001f}, {8305, 8305, std::numeric_limits<float>::quiet_NaN()}}) << window
        << 0.005 << usual << forced;
    QTest::newRow("a shorter pause length finds the shorter pause")
        << withPeakyNoise(speech, 8000, 8299) << window << 0.005 << QList<qint64>{10000, 7000, 13000, 300}
        << QList<Range>{{0, 8149}, {8149, 20000}};

    // Noise at -40.5 dBFS, above the per-frame default, between speech at
    // -20.5 dBFS: two short noise stretches give the level a floor before
    // the first decision (80 of 700 windows), the third is the pause.
    const float noise = decibels(-40.5);
    const QList<float> room =
        samples(20000, decibels(-20.5), {{2000, 2399, noise}, {4000, 4399, noise}, {8000, 8599, noise}});
    QTest::newRow("room noise above 0.005 hides the pause from the per-frame test")
        << room << sample << 0.005 << usual << forced;
    QTest::newRow("and from a windowed level at the default") << room << window << 0.005 << usual << forced;
    QTest::newRow("an explicit level above the noise finds it")
        << room << window << double(decibels(-36.0)) << usual << middle;
    QTest::newRow("the automatic level finds it") << room << automatic << 0.0 << usual << middle;
    QTest::newRow("the automatic level in a silent room is the default")
        << samples(20000, decibels(-20.5), {{2000, 2399, 0.0f}, {4000, 4399, 0.0f}, {8000, 8599, decibels(-47.0)}})
        << automatic << 0.0 << usual << middle;
    // Silence for more than a tenth of the windows up to the forced cut
    // keeps the level the noise gives at the default; the pause in noise
    // louder than that is found a decibel higher, far below the speech.
    QTest::newRow("and finds a pause in noise louder than the default there, a decibel higher") << samples(
        20000, decibels(-20.5),
        {{2000, 2399, 0.0f}, {3000, 3399, 0.0f}, {4000, 4399, 0.0f}, {5000, 5399, 0.0f}, {8000, 8599, decibels(-45.5)}})
                                                                                                << automatic << 0.0
                                                                                                << usual << middle;
    // But not in noise as loud as 8 dB below the speech: the highest level
    // the speech allows is -29 dB.
    QTest::newRow("and not in noise louder than the speech allows") << samples(
        20000, decibels(-20.5),
        {{2000, 2399, 0.0f}, {3000, 3399, 0.0f}, {4000, 4399, 0.0f}, {5000, 5399, 0.0f}, {8000, 8599, decibels(-28.6)}})
                                                                    << automatic << 0.0 << usual << forced;
    QTest::newRow("the automatic level keeps 8 dB below the speech")
        << samples(20000, decibels(-20.5),
                   {{2000, 2399, decibels(-30.5)}, {4000, 4399, decibels(-30.5)}, {8000, 8599, decibels(-27.5)}})
        << automatic << 0.0 << usual << forced;
    QTest::newRow("so noise 10 dB below the speech still gives the pause")
        << samples(20000, decibels(-20.5),
                   {{2000, 2399, decibels(-30.5)}, {4000, 4399, decibels(-30.5)}, {8000, 8599, decibels(-30.5)}})
        << automatic << 0.0 << usual << middle;
}

void TestQuietScan::splitsHandMadeRecordings()
{
    QFETCH(QList<float>, values);
    QFETCH(QuietMeasure, measure);
    QFETCH(double, level);
    QFETCH(QList<qint64>, counts);
    QFETCH(QList<Range>, parts);

    const SplitFrameCounts frameCounts{counts.at(0), counts.at(1), counts.at(2), counts.at(3)};
    const QuietLevel quiet{measure, level};
    const qint64 total = values.size();

    // Frame by frame, the way each measure takes its frames.
    SplitScanner frames = makeSplitScanner(frameCounts, quiet, 1000);
    QCOMPARE(frames.windowFrames, qint64(10));
    for (float value : values) {
        if (measure == QuietMeasure::Sample)
            scanFrame(&frames, std::fabs(double(value)));
        else
            scanFramePower(&frames, double(value) * double(value));
    }
    QCOMPARE(partsOf(frames, total), parts);

    // And as bytes arriving in uneven blocks.
    const QByteArray bytes = bytesOf(values);
    SplitScanner blocks = makeSplitScanner(frameCounts, quiet, 1000);
    QByteArray pcmBuffer;
    for (qsizetype at = 0; at < bytes.size(); at += 4099) {
        pcmBuffer.append(bytes.mid(at, 4099));
        analyzeChunk(&pcmBuffer, 1, &blocks);
    }
    QVERIFY(pcmBuffer.isEmpty());
    QCOMPARE(partsOf(blocks, total), parts);
}

void TestQuietScan::binsWindowLevels_data()
{
    QTest::addColumn<double>("power");
    QTest::addColumn<int>("bin");
    QTest::addColumn<int>("firstQuiet"); // the lowest level in dB at which the window is quiet

    // Bin b holds the window levels from -100 + (b - 1) / 4 up to
    // -100 + b / 4 dB; the levels in use are whole decibels up to -10 dB.
    QTest::newRow("silence") << 0.0 << 0 << -100;
    QTest::newRow("below -100 dB") << 1e-10 * 0.99 << 0 << -100;
    QTest::newRow("-100 dB exactly") << 1e-10 << 1 << -99;
    QTest::newRow("-50.5 dB") << std::pow(10.0, -5.05) << 199 << -50;
    QTest::newRow("just below -50 dB") << 1e-5 * 0.999 << 200 << -50;
    QTest::newRow("-50 dB exactly") << 1e-5 << 201 << -49;
    QTest::newRow("-49.75 dB exactly") << std::pow(10.0, -4.975) << 202 << -49;
    QTest::newRow("just below -10 dB") << 0.1 * 0.999 << 360 << -10;
    QTest::newRow("-10 dB exactly, quiet at none of the levels") << 0.1 << 361 << -9;
    QTest::newRow("full scale") << 1.0 << 361 << -9;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << 361 << -9;
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << 361 << -9;
}

void TestQuietScan::binsWindowLevels()
{
    QFETCH(double, power);
    QFETCH(int, bin);
    QFETCH(int, firstQuiet);
    QCOMPARE(windowLevelBin(power), bin);
    QCOMPARE(autoLevelDecibels(firstQuietLevel(bin)), firstQuiet);
}

void TestQuietScan::choosesTheAutomaticLevel_data()
{
    QTest::addColumn<Bins>("windows"); // window level in dB, windows at that level
    QTest::addColumn<int>("level");

    // The quietest tenth ends at -40 dB (the upper edge of the bin of
    // -40.1 dB) unless stated otherwise.
    QTest::newRow("before the first window, the default") << Bins{} << -46;
    QTest::newRow("a silent room keeps the default") << Bins{{-120.0, 20}, {-20.1, 80}} << -46;
    QTest::newRow("quiet noise keeps the default") << Bins{{-50.1, 20}, {-20.1, 80}} << -46;
    QTest::newRow("1.5 dB above the quietest tenth of steady noise") << Bins{{-40.1, 20}, {-20.1, 80}} << -38;
    QTest::newRow("one and a half times the spread down to the quietest fiftieth above that")
        << Bins{{-44.1, 2}, {-40.1, 18}, {-20.1, 80}} << -32;
    QTest::newRow("the windows below the quietest fiftieth do not count")
        << Bins{{-60.1, 1}, {-44.1, 1}, {-40.1, 18}, {-20.1, 80}} << -32;
    QTest::newRow("a spread of more than 4 dB counts as 4 dB") << Bins{{-60.1, 2}, {-40.1, 18}, {-20.1, 80}} << -32;
    QTest::newRow("the quietest tenth is counted up to the window that completes it")
        << Bins{{-43.1, 1}, {-40.1, 1}, {-20.1, 9}} << -34;
    QTest::newRow("exactly a tenth in the lowest bin") << Bins{{-45.1, 1}, {-20.1, 9}} << -43;
    QTest::newRow("mostly room tone keeps its level") << Bins{{-40.1, 90}, {-20.1, 10}} << -38;
    QTest::newRow("never closer than 8 dB to the median of the louder windows")
        << Bins{{-29.1, 20}, {-20.1, 80}} << -28;
    QTest::newRow("the louder windows are those from the level on")
        << Bins{{-33.1, 20}, {-31.1, 30}, {-25.1, 50}} << -33;
    QTest::newRow("never above -20 dB") << Bins{{-20.6, 10}, {-5.0, 10}} << -20;
    QTest::newRow("a recording without quieter stretches keeps the default") << Bins{{-20.1, 100}} << -46;
}

void TestQuietScan::choosesTheAutomaticLevel()
{
    QFETCH(Bins, windows);
    QFETCH(int, level);

    SplitScanner scanner = makeSplitScanner({100, 70, 130, 5}, QuietLevel{QuietMeasure::Automatic, 0.0}, 8000);
    for (const auto &window : windows) {
        const int bin = windowLevelBin(std::pow(10.0, window.first / 10.0));
        scanner.recentWindows[size_t(bin)] += qint32(window.second);
        scanner.recentCount += qint32(window.second);
    }
    QCOMPARE(autoLevelDecibels(chooseAutoLevel(scanner)), level);
}

void TestQuietScan::reportsTheAutomaticLevelOnly()
{
    // Noise at -40.4 dB for a fifth of the windows, speech at -20.5 dB.
    QList<float> values = samples(10000, decibels(-20.5), {{0, 1999, decibels(-40.4)}});
    for (const QuietMeasure measure : {QuietMeasure::Sample, QuietMeasure::Window, QuietMeasure::Automatic}) {
        SplitScanner scanner = makeSplitScanner({100000, 70000, 130000, 500}, QuietLevel{measure, 0.005}, 1000);
        const QByteArray bytes = bytesOf(values);
        QCOMPARE(analyzeBytes(bytes.constData(), bytes.size(), 1, &scanner), bytes.size());
        SplitResult result;
        QVERIFY(closeSplitScanner(&scanner, &result));
        QCOMPARE(result.quietLevelDecibels.has_value(), measure == QuietMeasure::Automatic);
        if (measure == QuietMeasure::Automatic) {
            // One part: the level the end of the recording gives.
            QCOMPARE(result.quietLevelDecibels->lowest, -38);
            QCOMPARE(result.quietLevelDecibels->highest, -38);
        }
    }
}

void TestQuietScan::neverEndsAPartInThePauseItBeganIn_data()
{
    QTest::addColumn<QList<float>>("values");
    QTest::addColumn<QuietMeasure>("measure");
    QTest::addColumn<double>("level");
    QTest::addColumn<QList<Range>>("parts");

    // 1000 frames per second: windows of 10 frames; parts aim at 10 s, may
    // end at a pause from 7 s and are forced at 13 s; pauses of half a
    // second. Speech at -20.5 dBFS; two short quiet stretches (0.4 s, no
    // pause) give the automatic level its floor before the first decision.
    const float speech = decibels(-20.5);
    const QuietMeasure window = QuietMeasure::Window;
    const QuietMeasure automatic = QuietMeasure::Automatic;

    // Noise at -30.5 dBFS. A pause of 510 frames reaches half a second at
    // frame 10199, when the first part has passed its target, and ends it at
    // once at its middle so far, frame 9949. The pause goes on for one more
    // window, which moves its middle 5 frames on, and no other pause follows:
    // the rule of the latest pause used to end the second part there when it
    // reached 7 s, a part of 5 ms.
    const float noise = decibels(-30.5);
    const QList<float> afterTarget =
        samples(25000, speech, {{2000, 2399, noise}, {4000, 4399, noise}, {9700, 10209, noise}});
    const QList<Range> forcedAfterTarget{{0, 9949}, {9949, 22949}, {22949, 25000}};
    QTest::newRow("speech in noise at -30 dBFS, the automatic level: no part of 5 ms")
        << afterTarget << automatic << 0.0 << forcedAfterTarget;
    QTest::newRow("speech in noise at -30 dBFS, a level of -25 dB: no part of 5 ms")
        << afterTarget << window << double(decibels(-25.0)) << forcedAfterTarget;

    // A music bed at -36.5 dBFS between the phrases. Its pause of 1360
    // frames from frame 7600 ends the first part at frame 8089 once the
    // analysis is half a second past the middle so far (the frames of a
    // window under way count as going on with the pause); the pause goes on,
    // its middle moves to 8279, and the second part used to end there, 0.19 s
    // long.
    const float bed = decibels(-36.5);
    const QList<float> longPause = samples(25000, speech, {{2000, 2399, bed}, {4000, 4399, bed}, {7600, 8959, bed}});
    const QList<Range> forcedAfterLongPause{{0, 8089}, {8089, 21089}, {21089, 25000}};
    // The automatic level ends the first part at its target, at the middle
    // of the whole pause.
    QTest::newRow("a music bed, the automatic level: no part of 0.19 s")
        << longPause << automatic << 0.0 << QList<Range>{{0, 8279}, {8279, 21279}, {21279, 25000}};
    QTest::newRow("a music bed, a level of -30 dB: no part of 0.19 s")
        << longPause << window << double(decibels(-30.0)) << forcedAfterLongPause;

    // A later pause ends the part as usual, the automatic level's at least
    // minFrames into it.
    QTest::newRow("a later pause ends the part that began in a pause")
        << samples(25000, speech, {{2000, 2399, bed}, {4000, 4399, bed}, {7600, 8959, bed}, {15500, 16099, bed}})
        << automatic << 0.0 << QList<Range>{{0, 8279}, {8279, 15799}, {15799, 25000}};
    QTest::newRow("but not one earlier than minFrames into it")
        << samples(25000, speech, {{2000, 2399, bed}, {4000, 4399, bed}, {7600, 8959, bed}, {14000, 14599, bed}})
        << automatic << 0.0 << QList<Range>{{0, 8279}, {8279, 21279}, {21279, 25000}};

    // A forced cut just before a pause: the middle of the pause lies 265
    // frames into the new part, less than a pause long, so it is no cut
    // point for that part.
    QTest::newRow("a part is at least a pause long unless the maximum ends it")
        << samples(30000, speech, {{13010, 13519, bed}}) << window << double(decibels(-30.0))
        << QList<Range>{{0, 13000}, {13000, 26000}, {26000, 30000}};
    QTest::newRow("a pause that ends a part after the maximum has been forced")
        << samples(30000, speech, {{13010, 13519, bed}, {20500, 21099, bed}}) << window << double(decibels(-30.0))
        << QList<Range>{{0, 13000}, {13000, 20799}, {20799, 30000}};
}

void TestQuietScan::neverEndsAPartInThePauseItBeganIn()
{
    QFETCH(QList<float>, values);
    QFETCH(QuietMeasure, measure);
    QFETCH(double, level);
    QFETCH(QList<Range>, parts);

    const SplitFrameCounts counts{10000, 7000, 13000, 500};
    QCOMPARE(windowedParts(values, QuietLevel{measure, level}, counts, 1000), parts);
    // The frame test keeps its documented rule of the latest pause.
    SplitScanner perFrame = makeSplitScanner(counts);
    for (float value : values)
        scanFrame(&perFrame, std::fabs(double(value)));
    QVERIFY(perFrame.segments.size() >= 1);
}

void TestQuietScan::theAutomaticLevelFollowsTheRoom()
{
    // Three minutes at 1000 frames per second of phrases of 4.2 s and
    // pauses of 0.8 s. The room noise is at -50.5 dBFS for the first 100 s
    // and at -36.5 dBFS after that; the speech stays at -20.5 dBFS. The
    // level the last minute gives stays at the default for half a minute
    // after the step, below the louder noise; the pauses in it are found at
    // once a few decibels higher, where the speech leaves room (up to 8 dB
    // below it, -28 dB rounded up).
    const float speech = decibels(-20.5);
    QList<Stretch> pauses;
    for (qint64 start = 4200; start + 800 <= 180000; start += 5000)
        pauses.append({start, start + 799, start < 100000 ? decibels(-50.5) : decibels(-36.5)});
    const QList<float> values = samples(180000, speech, pauses);

    std::optional<DecibelRange> levels;
    const QList<Range> parts =
        windowedParts(values, QuietLevel{QuietMeasure::Automatic, 0.0}, {11000, 7000, 15000, 500}, 1000, &levels);
    // A part may end at a pause from 7 s into it: the middle of every second
    // pause (the earlier of its two middle frames), the one after the step
    // too, taken half a second after its middle, 10.5 s into the part.
    QCOMPARE(parts.size(), 18);
    for (int k = 0; k + 1 < parts.size(); ++k)
        QCOMPARE(parts.at(k).second, 9599 + 10000 * qint64(k));
    QVERIFY(levels.has_value());
    QVERIFY2(levels->lowest == -46 && levels->highest >= -36 && levels->highest <= -28,
             qPrintable(u"%1 to %2"_s.arg(levels->lowest).arg(levels->highest)));
}

void TestQuietScan::measuresTheSpeechBand_data()
{
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<double>("humFrequency");
    QTest::addColumn<double>("humDecibels");
    QTest::addColumn<double>("notANumberAt"); // seconds, or below 0 for none
    QTest::addColumn<QuietMeasure>("measure");
    QTest::addColumn<double>("level");
    QTest::addColumn<int>("cut"); // where the first part ends

    const int atTheMiddle = 0; // of the pause, give or take a window
    const int forced = 1; // at the maximum
    const int inTheLongerPiece = 2; // of the pause a sample breaks at 7.95 s: 7.95 to 8.4 s
    const QuietMeasure automatic = QuietMeasure::Automatic;
    QTest::newRow("a hum at 50 Hz louder than the level a window measure needs, at 8 kHz")
        << qint64(8000) << 50.0 << -26.0 << -1.0 << automatic << 0.0 << atTheMiddle;
    QTest::newRow("a hum at 50 Hz, at 44.1 kHz in groups of 4 frames")
        << qint64(44100) << 50.0 << -26.0 << -1.0 << automatic << 0.0 << atTheMiddle;
    QTest::newRow("a hum at 100 Hz, two channels at 48 kHz")
        << qint64(48000) << 100.0 << -26.0 << -1.0 << automatic << 0.0 << atTheMiddle;
    QTest::newRow("measured over the whole spectrum, the hum is as loud as a level 8 dB below the speech")
        << qint64(8000) << 50.0 << -26.0 << -1.0 << QuietMeasure::Window << double(decibels(-27.0)) << forced;
    QTest::newRow("a tone in the speech band 3 dB below the speech is no pause")
        << qint64(8000) << 2000.0 << -23.0 << -1.0 << automatic << 0.0 << forced;
    QTest::newRow("a sample that is not a number in the speech: the filter starts afresh")
        << qint64(44100) << 50.0 << -26.0 << 5.0 << automatic << 0.0 << atTheMiddle;
    // The pieces of 0.35 and 0.45 s are no pause; the part reaches the
    // maximum and ends in the middle of the longer, the longest quiet
    // stretch since minFrames.
    QTest::newRow("a sample that is not a number makes its window loud and breaks the pause")
        << qint64(44100) << 50.0 << -26.0 << 7.95 << automatic << 0.0 << inTheLongerPiece;
}

void TestQuietScan::measuresTheSpeechBand()
{
    QFETCH(qint64, rate);
    QFETCH(double, humFrequency);
    QFETCH(double, humDecibels);
    QFETCH(double, notANumberAt);
    QFETCH(QuietMeasure, measure);
    QFETCH(double, level);
    QFETCH(int, cut);

    // 20 s of a tone of 1 kHz at -20 dBFS RMS standing for the speech, off
    // from 2.0 to 2.4 s and from 4.0 to 4.4 s (too short for pauses) and in
    // the pause from 7.6 to 8.4 s; a hum throughout (at -26 dBFS RMS and
    // 50 Hz it measures about -42 dBFS in the speech band). Two channels at
    // 48 kHz, the second one the first one's copy at half the amplitude.
    const int channels = rate == 48000 ? 2 : 1;
    const double pi = 3.14159265358979323846;
    const double toneAmplitude = std::sqrt(2.0) * std::pow(10.0, -20.0 / 20.0);
    const double humAmplitude = std::sqrt(2.0) * std::pow(10.0, humDecibels / 20.0);
    const qint64 total = 20 * rate;
    QByteArray bytes(total * 4 * channels, Qt::Uninitialized);
    for (qint64 i = 0; i < total; ++i) {
        const double t = double(i) / double(rate);
        const bool off = (t >= 2.0 && t < 2.4) || (t >= 4.0 && t < 4.4) || (t >= 7.6 && t < 8.4);
        double sample = humAmplitude * std::sin(2.0 * pi * humFrequency * t);
        if (!off)
            sample += toneAmplitude * std::sin(2.0 * pi * 1000.0 * t);
        float value = float(sample);
        if (notANumberAt >= 0.0 && i == qint64(notANumberAt * double(rate)))
            value = std::numeric_limits<float>::quiet_NaN();
        for (int c = 0; c < channels; ++c)
            qToLittleEndian<float>(c == 0 ? value : value / 2, bytes.data() + 4 * (i * channels + c));
    }

    const SplitFrameCounts counts{10 * rate, 7 * rate, 13 * rate, rate / 2};
    SplitScanner frames = makeSplitScanner(counts, QuietLevel{measure, level}, rate);
    QCOMPARE(frames.speechBand, measure == QuietMeasure::Automatic);
    for (qint64 i = 0; i < total; ++i) {
        const char *frame = bytes.constData() + 4 * i * channels;
        if (frames.speechBand)
            scanFrameInBand(&frames, frame, channels);
        else
            scanFramePower(&frames, framePower(frame, channels));
    }
    const QList<Range> parts = partsOf(frames, total);
    SplitScanner blocks = makeSplitScanner(counts, QuietLevel{measure, level}, rate);
    QByteArray pcmBuffer;
    for (qsizetype at = 0; at < bytes.size(); at += 65537) {
        pcmBuffer.append(bytes.mid(at, 65537));
        analyzeChunk(&pcmBuffer, channels, &blocks);
    }
    QCOMPARE(partsOf(blocks, total), parts);

    QCOMPARE(parts.size(), 2);
    const qint64 end = parts.first().second;
    if (cut == 0) // the middle of the pause, give or take a window
        QVERIFY2(std::abs(end - 8 * rate) <= rate / 100, qPrintable(QString::number(end)));
    else if (cut == 1)
        QCOMPARE(end, 13 * rate);
    else // the middle of 7.95 to 8.4 s, give or take a window
        QVERIFY2(std::abs(end - 8175 * rate / 1000) <= rate / 100, qPrintable(QString::number(end)));
}

void TestQuietScan::blockAnalysisDecidesLikeFrameByFrame_data()
{
    QTest::addColumn<QuietMeasure>("measure");
    QTest::addColumn<int>("channels");
    QTest::addColumn<qint64>("rate");
    QTest::addColumn<QList<qint64>>("counts"); // target, min, max, minSilence

    const QuietMeasure window = QuietMeasure::Window;
    const QuietMeasure automatic = QuietMeasure::Automatic;
    QTest::newRow("a level, one channel, windows of 10 frames")
        << window << 1 << qint64(1000) << QList<qint64>{1000, 700, 1300, 50};
    QTest::newRow("a level, two channels, windows of 7 frames")
        << window << 2 << qint64(700) << QList<qint64>{1000, 700, 1300, 50};
    QTest::newRow("a level, a single length, pauses shorter than a window")
        << window << 3 << qint64(1500) << QList<qint64>{1000, 1000, 1000, 4};
    QTest::newRow("auto, one channel, windows of 10 frames")
        << automatic << 1 << qint64(1000) << QList<qint64>{1000, 700, 1300, 50};
    QTest::newRow("auto, two channels, a target below the minimum")
        << automatic << 2 << qint64(1200) << QList<qint64>{300, 700, 1300, 50};
    QTest::newRow("auto, pauses longer than the window")
        << automatic << 1 << qint64(441) << QList<qint64>{100, 70, 130, 40};
    QTest::newRow("auto in the speech band, one channel, groups of one frame")
        << automatic << 1 << qint64(8000) << QList<qint64>{3000, 2000, 4000, 300};
    QTest::newRow("auto in the speech band, one channel, groups of 4 frames")
        << automatic << 1 << qint64(44100) << QList<qint64>{3000, 2000, 4000, 900};
    QTest::newRow("auto in the speech band, two channels, groups of 4 frames")
        << automatic << 2 << qint64(48000) << QList<qint64>{3000, 2000, 4000, 900};
    // No part can end at a pause here: every one is minFrames long at least.
    QTest::newRow("auto in the speech band, three channels, groups of 2 frames, a single length")
        << automatic << 3 << qint64(22050) << QList<qint64>{3000, 3000, 3000, 450};
    QTest::newRow("auto in the speech band, three channels, groups of 2 frames, a narrow window")
        << automatic << 3 << qint64(22050) << QList<qint64>{3000, 2800, 3200, 450};
    QTest::newRow("auto in the speech band, one channel, groups of 9 frames")
        << automatic << 1 << qint64(96000) << QList<qint64>{3000, 2000, 4000, 963};
}

void TestQuietScan::blockAnalysisDecidesLikeFrameByFrame()
{
    QFETCH(QuietMeasure, measure);
    QFETCH(int, channels);
    QFETCH(qint64, rate);
    QFETCH(QList<qint64>, counts);

    // Runs of loud and quiet frames of pseudo-random lengths and levels from
    // silence to full scale, and a few samples that are not numbers.
    PseudoRandom next{4242};
    QByteArray stream;
    while (stream.size() < 300000 * 4 * channels) {
        const float level = float(std::pow(10.0, -double(next(100)) / 20.0)) * (next(8) == 0 ? 0.0f : 1.0f);
        const quint32 run = 1 + next(quint32(counts.at(3)) * 3 + 40);
        for (quint32 f = 0; f < run; ++f) {
            for (int c = 0; c < channels; ++c) {
                float sample = level * (next(2) ? 1.0f : -0.7f);
                if (next(200000) == 0)
                    sample = std::numeric_limits<float>::quiet_NaN();
                char bytes[4];
                qToLittleEndian<float>(sample, bytes);
                stream.append(bytes, 4);
            }
        }
    }

    const SplitFrameCounts frameCounts{counts.at(0), counts.at(1), counts.at(2), counts.at(3)};
    const QuietLevel quiet{measure, 0.01};
    SplitScanner reference = makeSplitScanner(frameCounts, quiet, rate);
    QCOMPARE(reference.speechBand, measure == QuietMeasure::Automatic && rate >= 8000);
    const qsizetype frameBytes = 4 * channels;
    for (qsizetype at = 0; at + frameBytes <= stream.size(); at += frameBytes) {
        if (reference.speechBand)
            scanFrameInBand(&reference, stream.constData() + at, channels);
        else
            scanFramePower(&reference, framePower(stream.constData() + at, channels));
    }

    SplitScanner blocks = makeSplitScanner(frameCounts, quiet, rate);
    analyzeInRandomBlocks(stream, channels, &blocks, &next);

    QCOMPARE(blocks.position, reference.position);
    QCOMPARE(blocks.windowCount, reference.windowCount);
    QCOMPARE(blocks.framesInWindow, reference.framesInWindow);
    QVERIFY(blocks.runWindows == reference.runWindows);
    QCOMPARE(blocks.candidate, reference.candidate);
    QCOMPARE(blocks.pauseStart, reference.pauseStart);
    QCOMPARE(blocks.levelChosenAt, reference.levelChosenAt);
    QVERIFY(blocks.pauseMiddles == reference.pauseMiddles);
    QVERIFY(blocks.gapMiddles == reference.gapMiddles);
    QVERIFY(blocks.recentWindows == reference.recentWindows);
    QCOMPARE(blocks.recentCount, reference.recentCount);
    QVERIFY(blocks.slotWindows == reference.slotWindows);
    QCOMPARE(blocks.lowestUsed, reference.lowestUsed);
    QCOMPARE(blocks.highestUsed, reference.highestUsed);
    QCOMPARE(blocks.framesInGroup, reference.framesInGroup);
    QCOMPARE(blocks.groupSum, reference.groupSum);
    QCOMPARE(blocks.band.previousMean, reference.band.previousMean);
    QCOMPARE(blocks.band.output, reference.band.output);

    const qint64 total = reference.position;
    const QList<Range> parts = partsOf(reference, total);
    QCOMPARE(partsOf(blocks, total), parts);
    // Enough cuts before the maximum to matter (the last part aside), and
    // parts that tile the stream.
    int atPauses = 0;
    qint64 end = 0;
    for (const Range &part : parts) {
        QCOMPARE(part.first, end);
        QVERIFY(part.second > part.first);
        QVERIFY(part.second - part.first <= counts.at(2));
        if (part.second - part.first < counts.at(2) && part.second < total)
            ++atPauses;
        end = part.second;
    }
    QCOMPARE(end, total);
    if (measure == QuietMeasure::Automatic && counts.at(1) == counts.at(2))
        QCOMPARE(atPauses, 0);
    else
        QVERIFY2(atPauses > 20, qPrintable(QString::number(atPauses)));
}

void TestQuietScan::choosesTheMeasureForTheRecording_data()
{
    QTest::addColumn<QList<float>>("values");
    QTest::addColumn<bool>("perSample");
    QTest::addColumn<qint64>("decidedAt");
    QTest::addColumn<qint64>("silentFrames"); // in windows of frames all quiet to the per-frame test

    // 1000 frames per second, windows of 10 frames; parts may end from 7 s
    // on, so the measure is chosen from the first 7 s. Speech at -20.5 dBFS.
    const float speech = decibels(-20.5);
    const float noise = decibels(-40.5);
    // Digital silence: the per-frame test's pauses hold the quiet windows.
    QTest::newRow("pauses of digital silence keep the per-frame test")
        << samples(30000, speech, {{2000, 2599, 0.0f}, {5000, 5799, 0.0f}, {12000, 12599, 0.0f}}) << true
        << qint64(7000) << qint64(1400);
    // Noise that single samples keep below 0.005.
    QTest::newRow("pauses of faint noise keep it")
        << samples(30000, speech, {{2000, 2599, 0.002f}, {5000, 5799, 0.002f}, {12000, 12599, 0.002f}}) << true
        << qint64(7000) << qint64(1400);
    QTest::newRow("pauses in room noise above 0.005 choose the automatic level")
        << samples(30000, speech, {{2000, 2599, noise}, {5000, 5799, noise}, {12000, 12599, noise}}) << false
        << qint64(7000) << qint64(0);
    QTest::newRow("so do pauses whose single samples rise above it, the windows quieter")
        << withPeakyNoise(withPeakyNoise(samples(30000, speech), 2000, 2599), 5000, 5799) << false << qint64(7000)
        << qint64(0);
    // Digital silence before the first sound is not the room's quiet.
    QTest::newRow("two seconds of digital silence before a room with noise choose the automatic level")
        << samples(30000, speech, {{0, 1999, 0.0f}, {3000, 3799, noise}, {5000, 5799, noise}}) << false << qint64(7000)
        << qint64(0);
    QTest::newRow("and before pauses of digital silence keep the per-frame test")
        << samples(30000, speech, {{0, 1999, 0.0f}, {3000, 3799, 0.0f}, {5000, 5799, 0.0f}}) << true << qint64(7000)
        << qint64(1600);
    QTest::newRow("nothing quiet at all keeps the per-frame test")
        << samples(30000, speech) << true << qint64(7000) << qint64(0);
    QTest::newRow("a recording shorter than the first part chooses at its end")
        << samples(5000, speech, {{1000, 1999, noise}}) << false << qint64(5000) << qint64(0);
}

void TestQuietScan::choosesTheMeasureForTheRecording()
{
    QFETCH(QList<float>, values);
    QFETCH(bool, perSample);
    QFETCH(qint64, decidedAt);
    QFETCH(qint64, silentFrames);

    const SplitFrameCounts counts{10000, 7000, 13000, 500};
    const QByteArray bytes = bytesOf(values);
    PseudoRandom random{77};
    SplitScanner fitted = makeSplitScanner(counts, fittedQuietLevel, 1000);
    analyzeInRandomBlocks(bytes, 1, &fitted, &random);
    SplitScanner closing = fitted;
    SplitResult result;
    QVERIFY(closeSplitScanner(&closing, &result));
    QVERIFY(result.fitted.has_value());
    QCOMPARE(result.fitted->perSample, perSample);
    QCOMPARE(result.fitted->decidedAt, decidedAt);
    QCOMPARE(result.fitted->silentFrames, silentFrames);
    // The rule holds on the frames counted.
    QCOMPARE(result.fitted->perSample,
             result.fitted->quietFrames == 0 || 2 * result.fitted->silentFrames >= result.fitted->quietFrames);

    // The parts are those of the measure chosen, as if it had run alone.
    SplitScanner alone =
        makeSplitScanner(counts, perSample ? QuietLevel() : QuietLevel{QuietMeasure::Automatic, 0.0}, 1000);
    QCOMPARE(analyzeBytes(bytes.constData(), bytes.size(), 1, &alone), bytes.size());
    QCOMPARE(partsOf(fitted, values.size()), partsOf(alone, values.size()));
    QVERIFY(partsOf(fitted, values.size()).size() >= (values.size() > 13000 ? 2 : 1));
    QCOMPARE(result.quietLevelDecibels.has_value(), !perSample);
}

QTEST_APPLESS_MAIN(TestQuietScan)
#include "tst_quietscan.moc"

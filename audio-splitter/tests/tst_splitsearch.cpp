/*
 * Checks the split search of SplitScanner. Frame levels go in one at a time through scanFrame, or
 * as raw little-endian float bytes through analyzeBytes and analyzeInRandomBlocks.
 * closeSplitScanner then turns the scanner state into a SplitResult of consecutive [start, end)
 * segments. Every scanner is built by makeSplitScanner from four frame counts in the order target,
 * minimum, maximum and minimum silence. The data rows pin exact cut positions on small hand-made
 * level lists. The block test builds a long pseudo-random stream and requires the block path to
 * end in the same position, quiet run and segments as the frame-by-frame path.
 */
#include "scanhelpers.h"
#include "splitscanner.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

using Range = QPair<qint64, qint64>;

namespace {

// Levels of a recording of total frames: 0.1 everywhere except the given
// inclusive ranges of quiet frames (level 0).
QList<double> levels(qint64 total, const QList<Range> &quiet = {})
{
    // Every frame starts loud at 0.1, well above the 0.005 quiet limit the rows probe; each quiet
    // range is inclusive, so {80, 87} silences eight frames.
    QList<double> result(total, 0.1);
    for (const Range &range : quiet)
        for (qint64 i = range.first; i <= range.second; ++i)
            result[i] = 0.0;
    return result;
}

// Overwrites an inclusive range with one level, used for levels at or around the quiet limit and
// for NaN; the list is taken by value, so the caller's copy stays as it was.
QList<double> withLevel(QList<double> values, const Range &range, double level)
{
    for (qint64 i = range.first; i <= range.second; ++i)
        values[i] = level;
    return values;
}

} // namespace

class TestSplitSearch : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void splitsLevelSequences_data();
    void splitsLevelSequences();
    void failsWithoutFramesAndLeavesTheResult();
    void comparesSingleSamplesInDoublePrecision();
    void blockAnalysisDecidesLikeFrameByFrame_data();
    void blockAnalysisDecidesLikeFrameByFrame();
};

void TestSplitSearch::splitsLevelSequences_data()
{
    QTest::addColumn<QList<double>>("levels");
    QTest::addColumn<QList<qint64>>("counts"); // target, min, max, minSilence
    QTest::addColumn<QList<Range>>("parts");

    // Target 100, minimum 70, maximum 130 and five quiet frames for a pause, shared by most rows.
    const QList<qint64> usual{100, 70, 130, 5};

    // Expected parts are half-open and adjacent: each start is the previous end and the last end
    // is the frame total. Here the pauses 80..87 and 185..189 give their middles (80 + 87) / 2 =
    // 83 and (185 + 189) / 2 = 187, and 187 + 130 = 317 is a cut forced at the maximum.
    QTest::newRow("the worked example of 410 frames")
        << levels(410, {{80, 87}, {185, 189}, {400, 409}}) << usual
        << QList<Range>{{0, 83}, {83, 187}, {187, 317}, {317, 403}, {403, 410}};
    QTest::newRow("a candidate equal to the start of the part is ignored")
        << levels(410, {{80, 87}, {185, 190}, {400, 409}}) << usual
        << QList<Range>{{0, 83}, {83, 187}, {187, 317}, {317, 403}, {403, 410}};
    QTest::newRow("an early pause is taken when the part reaches the minimum")
        << levels(200, {{20, 29}}) << usual << QList<Range>{{0, 24}, {24, 154}, {154, 200}};
    // Quiet frames 20..24 are exactly five, so the pause counts and its middle (20 + 24) / 2 = 22
    // ends the first part; the next cut is forced at 22 + 130 = 152.
    QTest::newRow("a pause of exactly the minimum sets its middle")
        << levels(200, {{20, 24}}) << usual << QList<Range>{{0, 22}, {22, 152}, {152, 200}};
    QTest::newRow("a long pause goes on after the cut and is cut again")
        << levels(300, {{80, 109}}) << usual << QList<Range>{{0, 83}, {83, 94}, {94, 224}, {224, 300}};
    QTest::newRow("two cuts in one frame when the window is a single length")
        << levels(250, {{40, 49}}) << QList<qint64>{100, 100, 100, 5}
        << QList<Range>{{0, 44}, {44, 100}, {100, 200}, {200, 250}};
    QTest::newRow("a pause ending just before the minimum is taken after it")
        << levels(200, {{80, 84}}) << QList<qint64>{90, 85, 130, 5} << QList<Range>{{0, 82}, {82, 200}};
    QTest::newRow("a later pause replaces the pending one")
        << levels(300, {{10, 14}, {60, 64}}) << QList<qint64>{100, 90, 130, 5}
        << QList<Range>{{0, 62}, {62, 192}, {192, 300}};
    QTest::newRow("shorter than the minimum, without pauses") << levels(50) << usual << QList<Range>{{0, 50}};
    QTest::newRow("shorter than the minimum, with a pause") << levels(60, {{10, 30}}) << usual << QList<Range>{{0, 60}};
    QTest::newRow("a single frame") << levels(1) << usual << QList<Range>{{0, 1}};
    QTest::newRow("exactly three maximum lengths without pauses")
        << levels(390) << usual << QList<Range>{{0, 130}, {130, 260}, {260, 390}};
    // 390 is three forced cuts at the maximum; the one frame left still becomes its own part,
    // 390..391.
    QTest::newRow("one frame more than three maximum lengths")
        << levels(391) << usual << QList<Range>{{0, 130}, {130, 260}, {260, 390}, {390, 391}};
    // Quiet means strictly below 0.005, so these frames count as loud and only the forced cut at
    // 130 remains; one step lower, the next row gets the pause middle 24.
    QTest::newRow("a level of exactly 0.005 is not quiet")
        << withLevel(levels(200), {20, 29}, 0.005) << usual << QList<Range>{{0, 130}, {130, 200}};
    QTest::newRow("a level just below 0.005 is quiet") << withLevel(levels(200), {20, 29}, std::nextafter(0.005, 0.0))
                                                       << usual << QList<Range>{{0, 24}, {24, 154}, {154, 200}};
    // A NaN level fails the below-limit comparison, so it acts like a loud frame.
    QTest::newRow("a level that is not a number is not quiet")
        << withLevel(levels(200), {20, 29}, std::numeric_limits<double>::quiet_NaN()) << usual
        << QList<Range>{{0, 130}, {130, 200}};
    QTest::newRow("a pause one frame too short sets no candidate")
        << levels(200, {{20, 23}}) << usual << QList<Range>{{0, 130}, {130, 200}};
    QTest::newRow("a loud frame breaks a pause in two short ones")
        << levels(200, {{20, 23}, {25, 28}}) << usual << QList<Range>{{0, 130}, {130, 200}};
    // The forced cut at 130 falls inside quiet frames 127..134; the run is counted again from 130,
    // so its five frames 130..134 give the middle 132, although that part is only two frames long.
    QTest::newRow("a forced cut forgets the quiet run before it")
        << levels(200, {{127, 134}}) << usual << QList<Range>{{0, 130}, {130, 132}, {132, 200}};
    // After forced cuts at 189, 319 and 449, each the maximum apart, the run counted from 449 ends
    // when sound returns at 500 and gives the middle (449 + 499) / 2 = 474.
    QTest::newRow("a silence of several lengths is cut at the maximum, not into one-frame parts")
        << levels(600, {{50, 499}}) << usual
        << QList<Range>{{0, 59}, {59, 189}, {189, 319}, {319, 449}, {449, 474}, {474, 600}};
    QTest::newRow("a silent recording is cut at the maximum")
        << levels(400, {{0, 399}}) << usual << QList<Range>{{0, 130}, {130, 260}, {260, 390}, {390, 400}};
    // The middle of quiet frames 0..99 is (0 + 99) / 2 = 49, and 49 + 130 = 179 is then forced.
    QTest::newRow("a leading silence longer than the minimum is cut at its middle once sound comes")
        << levels(300, {{0, 99}}) << usual << QList<Range>{{0, 49}, {49, 179}, {179, 300}};
}

void TestSplitSearch::splitsLevelSequences()
{
    QFETCH(QList<double>, levels);
    QFETCH(QList<qint64>, counts);
    QFETCH(QList<Range>, parts);

    SplitScanner scanner = makeSplitScanner({counts.at(0), counts.at(1), counts.at(2), counts.at(3)});
    for (double level : levels)
        scanFrame(&scanner, level);
    SplitResult result;
    // The sentinel text shows that a successful close leaves the error string untouched.
    QString error = u"untouched"_s;
    QVERIFY(closeSplitScanner(&scanner, &result, &error));
    QCOMPARE(error, u"untouched"_s);
    QCOMPARE(result.totalFrames, qint64(levels.size()));

    QList<Range> got;
    for (const Segment &segment : result.segments) {
        got.append({segment.start, segment.end});
        // The search only finds ranges; no part carries a file path yet.
        QVERIFY(segment.path.isEmpty());
    }
    QCOMPARE(got, parts);
}

// Closing a scanner that saw no frame fails with the decoding message and keeps every field of the
// result that was filled in beforehand.
void TestSplitSearch::failsWithoutFramesAndLeavesTheResult()
{
    SplitScanner scanner = makeSplitScanner({100, 70, 130, 5});
    SplitResult result;
    result.segments.append(Segment{1, 2, u"kept"_s});
    result.totalFrames = 2;
    QString error;
    QVERIFY(!closeSplitScanner(&scanner, &result, &error));
    QCOMPARE(error, u"Audio decoding produced no samples"_s);
    QCOMPARE(result.segments.size(), 1);
    QCOMPARE(result.segments.first().path, u"kept"_s);
    QCOMPARE(result.totalFrames, qint64(2));
}

void TestSplitSearch::comparesSingleSamplesInDoublePrecision()
{
    // The single-precision value nearest to 0.005 lies just below it.
    const float nearest = 0.005f;
    // Negated, this value checks that a sample is judged by magnitude: a signed comparison would
    // call it quiet and keep the run going.
    const float above = std::nextafter(nearest, 1.0f);
    // Compared with the float 0.005f the sample would be equal and so not quiet; only a comparison
    // in double makes it count as quiet.
    QVERIFY(double(nearest) < 0.005);

    QByteArray bytes(8, Qt::Uninitialized);
    qToLittleEndian<float>(nearest, bytes.data());
    qToLittleEndian<float>(-above, bytes.data() + 4);

    // A minimum silence of one lets a single quiet frame form a run, so sampleRun.frames reads 1
    // after the first sample and 0 after the loud one.
    SplitScanner scanner = makeSplitScanner({100, 70, 130, 1});
    // Four bytes at one channel are one frame, and analyzeBytes reports all four as used.
    QCOMPARE(analyzeBytes(bytes.constData(), 4, 1, &scanner), qsizetype(4));
    QCOMPARE(scanner.sampleRun.frames, qint64(1));
    QCOMPARE(analyzeBytes(bytes.constData() + 4, 4, 1, &scanner), qsizetype(4));
    QCOMPARE(scanner.sampleRun.frames, qint64(0));
    QCOMPARE(scanner.position, qint64(2));
}

void TestSplitSearch::blockAnalysisDecidesLikeFrameByFrame_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<QList<qint64>>("counts"); // target, min, max, minSilence

    QTest::newRow("one channel, a usual window") << 1 << QList<qint64>{1000, 700, 1300, 50};
    QTest::newRow("two channels, a usual window") << 2 << QList<qint64>{1000, 700, 1300, 50};
    QTest::newRow("three channels, a single length") << 3 << QList<qint64>{1000, 1000, 1000, 50};
    QTest::newRow("a target below the minimum") << 2 << QList<qint64>{300, 700, 1300, 50};
    QTest::newRow("one quiet frame makes a pause") << 1 << QList<qint64>{400, 300, 500, 1};
    QTest::newRow("pauses longer than the window") << 2 << QList<qint64>{100, 70, 130, 40};
}

void TestSplitSearch::blockAnalysisDecidesLikeFrameByFrame()
{
    QFETCH(int, channels);
    QFETCH(QList<qint64>, counts);

    // Runs of loud and quiet frames of pseudo-random lengths, with quiet
    // samples right at the limit and a few that are not numbers.
    PseudoRandom next{12345};
    QByteArray stream;
    const float limit = 0.005f;
    // At least 400000 frames of channels floats each, enough that the reference finds more than a
    // hundred segments, as checked below.
    while (stream.size() < 400000 * 4 * channels) {
        const bool quiet = next(2) == 0;
        // The run bound grows with the minimum silence, so runs fall both below and well above the
        // pause length.
        const quint32 run = 1 + next(quint32(counts.at(3)) * 3 + 20);
        for (quint32 f = 0; f < run; ++f) {
            for (int c = 0; c < channels; ++c) {
                // Loud runs sometimes hold samples right around the quiet
                // level times the channel count, and near-silent ones.
                const float edge = float(0.005 * channels);
                const float nearEdge[] = {std::nextafter(edge, 0.0f), edge, std::nextafter(edge, 1.0f),
                                          -std::nextafter(edge, 1.0f), 0.0001f};
                // Quiet frames mix the limit value 0.005f with 0.001 times the channel index, so
                // channel 0 is silent; loud frames alternate 0.2 and -0.3 by channel, sometimes
                // swapped for a near-edge value.
                float sample = quiet ? (next(4) == 0 ? limit : 0.001f * float(c))
                                     : (next(64) == 0 ? nearEdge[next(5)] : (c % 2 ? -0.3f : 0.2f));
                if (next(100000) == 0)
                    sample = std::numeric_limits<float>::quiet_NaN();
                char bytes[4];
                qToLittleEndian<float>(sample, bytes);
                stream.append(bytes, 4);
            }
        }
    }

    SplitScanner reference = makeSplitScanner({counts.at(0), counts.at(1), counts.at(2), counts.at(3)});
    const qsizetype frameBytes = 4 * channels;
    // The reference takes whole frames only, one frameLevel per frame fed to scanFrame; this is
    // the result the block analysis must match.
    for (qsizetype at = 0; at + frameBytes <= stream.size(); at += frameBytes)
        scanFrame(&reference, frameLevel(stream.constData() + at, channels));

    SplitScanner blocks = makeSplitScanner({counts.at(0), counts.at(1), counts.at(2), counts.at(3)});
    // The same bytes go through in blocks sized by the shared generator, so block edges fall at
    // varying places in the stream.
    analyzeInRandomBlocks(stream, channels, &blocks, &next);

    // Beyond the segments, the position, the open quiet run, its pending cut and the current
    // segment start must agree, so both paths end in the same state.
    QCOMPARE(blocks.position, reference.position);
    QCOMPARE(blocks.sampleRun.frames, reference.sampleRun.frames);
    QCOMPARE(blocks.sampleRun.cutPoint, reference.sampleRun.cutPoint);
    QCOMPARE(blocks.segmentStart, reference.segmentStart);
    // Guards against a stream that cuts too rarely to test much.
    QVERIFY(reference.segments.size() > 100);
    QCOMPARE(blocks.segments.size(), reference.segments.size());
    for (int k = 0; k < reference.segments.size(); ++k) {
        QCOMPARE(blocks.segments.at(k).start, reference.segments.at(k).start);
        QCOMPARE(blocks.segments.at(k).end, reference.segments.at(k).end);
    }
}

QTEST_APPLESS_MAIN(TestSplitSearch)
#include "tst_splitsearch.moc"

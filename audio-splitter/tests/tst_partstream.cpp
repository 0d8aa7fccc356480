/*
 * Drives PartStream through feedPartStream, followCuts and finishPartStream. Raw 16-bit samples
 * arrive in blocks, and cuts become known only some frames after the stream has passed them. Each
 * finished part must be a WAV file holding the header for its length followed by exactly its slice
 * of the input. Parts must be named by partFileName in order, partBegun must be reported once per
 * part, and no hidden file may be left. A second test abandons the stream midway and expects only
 * the part under way to be removed.
 */
#include "partstream.h"
#include "writer.h"

#include "files.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using Ranges = QList<QPair<qint64, qint64>>;

} // namespace

class TestPartStream : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void movesFramesPastALateCut_data();
    void movesFramesPastALateCut();
    void removesThePartUnderWayWhenAbandoned();

private:
    QTemporaryDir temp;
};

void TestPartStream::movesFramesPastALateCut_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<Ranges>("parts");
    QTest::addColumn<qint64>("block"); // frames handed at once
    QTest::addColumn<qint64>("lag"); // a cut becomes known this many frames after it passed

    const Ranges three{{0, 300}, {300, 1000}, {1000, 1100}};
    QTest::newRow("cuts known as the frames reach them") << 1 << three << qint64(64) << qint64(0);
    QTest::newRow("each cut known well after it passed") << 1 << three << qint64(64) << qint64(250);
    QTest::newRow("cuts known only at the end") << 2 << three << qint64(100) << qint64(2000);
    // The cuts at 40 and 100 both fall inside the first 300-frame block, and with a lag of 60 both
    // become known after it.
    QTest::newRow("two cuts known at once, one block holding both")
        << 2 << Ranges{{0, 40}, {40, 100}, {100, 260}} << qint64(300) << qint64(60);
    // With no lag and 64-frame blocks, the cuts at 128 and 256 fall exactly on block ends.
    QTest::newRow("a cut known exactly where the writing stands")
        << 1 << Ranges{{0, 128}, {128, 256}, {256, 300}} << qint64(64) << qint64(0);
    QTest::newRow("six channels, a tail larger than a copy block")
        << 6 << Ranges{{0, 10}, {10, 200000}} << qint64(30000) << qint64(150000);
}

void TestPartStream::movesFramesPastALateCut()
{
    QFETCH(int, channels);
    QFETCH(Ranges, parts);
    QFETCH(qint64, block);
    QFETCH(qint64, lag);

    // All rows share the test object's directory, so this counter gives each row its own folder
    // for the final listing check.
    static int row = 0;
    const QString dir = temp.filePath(u"late%1"_s.arg(++row));
    QVERIFY(QDir().mkpath(dir));
    // Samples are 2 bytes each, one per channel in every frame.
    const qint64 frameBytes = 2 * channels;
    const qint64 total = parts.last().second;
    const QByteArray samples = patternBytes(total * frameBytes);

    PartStream stream;
    stream.settings.outputDir = dir;
    stream.settings.sampleRate = 8000;
    stream.settings.channels = channels;
    QList<int> begun;
    stream.partBegun = [&](int index) { begun.append(index); };
    QList<Segment> known;
    QString error;
    auto reveal = [&](qint64 position) {
        // The cuts the search would have decided by now: all but the last
        // part, each once the stream is lag frames past its end.
        while (known.size() + 1 < parts.size() && parts.at(known.size()).second + lag <= position)
            known.append(Segment{parts.at(known.size()).first, parts.at(known.size()).second, QString()});
    };
    // Each round feeds one block with the cuts known so far, reveals the cuts the new position
    // uncovers, then lets the stream act on them. With a lag, the stream has already received
    // frames beyond a cut by the time it learns of it.
    for (qint64 at = 0; at < total; at += block) {
        const qint64 frames = qMin(block, total - at);
        QVERIFY2(feedPartStream(&stream, samples.constData() + at * frameBytes, frames, known, &error),
                 qPrintable(error));
        reveal(at + frames);
        QVERIFY2(followCuts(&stream, known, &error), qPrintable(error));
    }
    QList<Segment> all;
    for (const auto &range : parts)
        all.append(Segment{range.first, range.second, QString()});
    // The last part is ended only here, where the full list of segments is given.
    QVERIFY2(finishPartStream(&stream, all, &error), qPrintable(error));

    QCOMPARE(stream.written.size(), parts.size());
    QCOMPARE(begun.size(), parts.size());
    QStringList names;
    for (int k = 0; k < parts.size(); ++k) {
        const auto &range = parts.at(k);
        QCOMPARE(begun.at(k), k);
        QCOMPARE(stream.written.at(k).start, range.first);
        QCOMPARE(stream.written.at(k).end, range.second);
        QCOMPARE(stream.written.at(k).path, QDir(dir).filePath(partFileName(k)));
        const QByteArray expected = wavHeader(range.second - range.first, channels, 8000)
                                    + samples.mid(range.first * frameBytes, (range.second - range.first) * frameBytes);
        QVERIFY2(readFile(stream.written.at(k).path) == expected, qPrintable(stream.written.at(k).path));
        names.append(partFileName(k));
    }
    // No hidden file stays behind.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), names);
}

void TestPartStream::removesThePartUnderWayWhenAbandoned()
{
    const QString dir = temp.filePath(u"abandoned"_s);
    QVERIFY(QDir().mkpath(dir));
    PartStream stream;
    stream.settings.outputDir = dir;
    stream.settings.sampleRate = 8000;
    stream.settings.channels = 1;
    const QByteArray samples = patternBytes(2 * 500);
    // With 500 frames fed and one cut known at 200, the first part is committed under its own
    // name. The second part, begun at 200, stays under its hidden temporary name.
    const QList<Segment> first{Segment{0, 200, QString()}};
    QString error;
    QVERIFY(feedPartStream(&stream, samples.constData(), 500, first, &error));
    QVERIFY(followCuts(&stream, first, &error));
    // The listing is sorted, so the hidden name starting with a dot comes first.
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden),
             (QStringList{u".quorrin-part_002.wav.tmp"_s, u"part_001.wav"_s}));
    // Abandoning the stream deletes only the unfinished temporary file, and written still holds
    // the one committed part.
    abandonPartStream(&stream);
    QCOMPARE(QDir(dir).entryList(QDir::Files | QDir::Hidden), QStringList{u"part_001.wav"_s});
    QCOMPARE(stream.written.size(), 1);
}

QTEST_GUILESS_MAIN(TestPartStream)
#include "tst_partstream.moc"

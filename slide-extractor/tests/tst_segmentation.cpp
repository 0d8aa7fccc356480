#include "segmentation.h"

#include "support.h"

#include <QTest>

#include <cmath>
#include <limits>

namespace {

// Frames written as one character each:
//   'a' to 's'  grey levels 0, 10, ..., 180: neighbours differ clearly;
//   '0' to '9'  grey levels 200 to 209: a step of 1 or 2 is alike at 0.99,
//               a step of 3 or more is a change;
//   'w'         grey 0 but one pixel wider than every other frame.
QImage frameFor(QChar c)
{
    if (c == QLatin1Char('w'))
        return solidImage(Qt::black, 9, 6);
    const int grey = c.isDigit() ? 200 + c.digitValue() : (c.toLatin1() - 'a') * 10;
    return solidImage(QColor(grey, grey, grey), 8, 6);
}

QStringList pathsFor(int count)
{
    QStringList paths;
    for (int i = 0; i < count; ++i)
        paths.append(QStringLiteral("f%1").arg(i));
    return paths;
}

// QStringLiteral("S0-9@0") is a slide from frame 0 to 9 shown by f0; QStringLiteral("V10-12:video0001") a
// video stretch.
QString describe(const QList<Section> &sections)
{
    QStringList parts;
    for (const Section &section : sections) {
        if (section.isVideo) {
            parts.append(
                QStringLiteral("V%1-%2:%3")
                    .arg(section.firstFrame)
                    .arg(section.lastFrame)
                    .arg(section.videoName
                         + (section.framePath.isEmpty() ? QStringLiteral("") : QStringLiteral("+path"))));
        } else {
            parts.append(
                QStringLiteral("S%1-%2@%3")
                    .arg(section.firstFrame)
                    .arg(section.lastFrame)
                    .arg(section.framePath.mid(1)
                         + (section.videoName.isEmpty() ? QStringLiteral("") : QStringLiteral("+name"))));
        }
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TestSegmentation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scenarios_data();
    void scenarios();
    void aFrameThatCannotBeLoadedStopsTheWalkThere_data();
    void aFrameThatCannotBeLoadedStopsTheWalkThere();
};

void TestSegmentation::scenarios_data()
{
    QTest::addColumn<QString>("frames");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<int>("videoChanges");
    QTest::addColumn<int>("videoWindow");
    QTest::addColumn<int>("fps");
    QTest::addColumn<QString>("expected");

    const double nan = std::numeric_limits<double>::quiet_NaN();

    QTest::newRow("one frame is one slide")
        << "a" << 0.99 << 5 << 15 << 1 << "S0-0@0";
    QTest::newRow("all frames alike are one slide shown by the first")
        << "cccccc" << 0.99 << 5 << 15 << 1 << "S0-5@0";
    QTest::newRow("a single change starts a second slide at the change")
        << "aaaaaaaaaabbbbbbbbbb" << 0.99 << 5 << 15 << 1 << "S0-9@0 S10-19@10";
    QTest::newRow("with the defaults every change is a slide, however often")
        << "abababab" << 0.99 << 5 << 15 << 1
        << "S0-0@0 S1-1@1 S2-2@2 S3-3@3 S4-4@4 S5-5@5 S6-6@6 S7-7@7";
    QTest::newRow("two or more changes required never enter video mode")
        << "abcdefgh" << 0.99 << 2 << 15 << 1
        << "S0-0@0 S1-1@1 S2-2@2 S3-3@3 S4-4@4 S5-5@5 S6-6@6 S7-7@7";
    QTest::newRow("a slow drift stays one slide: slide mode compares neighbours")
        << "0123456789" << 0.99 << 5 << 15 << 1 << "S0-9@0";
    QTest::newRow("video-changes 1: a second change in the window leaves an empty slide")
        << "aaaaaaaaaabbcccccccccccccccccc" << 0.99 << 1 << 15 << 1
        << "S0-9@0 S10-9@10 V10-11:video0001 S12-29@26";
    QTest::newRow("video-changes 1: a second change past the window is a plain slide")
        << "aaabbbbc" << 0.99 << 1 << 2 << 1 << "S0-2@0 S3-6@3 S7-7@7";
    QTest::newRow("video-changes 0: a change enters video, the window of alike frames ends it")
        << "aaabbbbbb" << 0.99 << 0 << 4 << 1 << "S0-2@0 V3-2:video0001 S3-8@6";
    QTest::newRow("video mode still on after the last frame reaches the end")
        << "aabcd" << 0.99 << 0 << 15 << 1 << "S0-1@0 V2-4:video0001";
    QTest::newRow("video-window 1 ends video at the first alike frame")
        << "aabccc" << 0.99 << 0 << 1 << 1 << "S0-1@0 V2-2:video0001 S3-5@4";
    QTest::newRow("video mode compares with the first frame of the run, not the neighbour")
        << "ab0123333" << 0.99 << 0 << 4 << 1 << "S0-0@0 V1-4:video0001 S5-8@8";
    QTest::newRow("the slide-mode window is seconds times frames per second")
        << "aabbbbc" << 0.99 << 1 << 2 << 2 << "S0-1@0 S2-1@2 V2-6:video0001";
    QTest::newRow("the same frames at one frame per second stay slides")
        << "aabbbbc" << 0.99 << 1 << 2 << 1 << "S0-1@0 S2-5@2 S6-6@6";
    QTest::newRow("leaving video mode counts window frames, not times frames per second")
        << "abb" << 0.99 << 0 << 2 << 2 << "S0-0@0 V1-0:video0001 S1-2@2";
    QTest::newRow("video stretches are numbered in order")
        << "abbcc" << 0.99 << 0 << 2 << 1
        << "S0-0@0 V1-0:video0001 S1-2@2 V3-2:video0002 S3-4@4";
    QTest::newRow("threshold 0 makes every frame alike, even one of another size")
        << "awbw" << 0.0 << 5 << 15 << 1 << "S0-3@0";
    QTest::newRow("a negative threshold makes every frame alike")
        << "abc" << -1.0 << 0 << 15 << 1 << "S0-2@0";
    QTest::newRow("a threshold above 1 makes every frame a change")
        << "aaa" << 1.5 << 5 << 15 << 1 << "S0-0@0 S1-1@1 S2-2@2";
    QTest::newRow("threshold 1 keeps identical frames together")
        << "aab" << 1.0 << 5 << 15 << 1 << "S0-1@0 S2-2@2";
    QTest::newRow("a NaN threshold makes every frame a change")
        << "aa" << nan << 5 << 15 << 1 << "S0-0@0 S1-1@1";
    QTest::newRow("a frame of another size is a change at the default threshold")
        << "aaw" << 0.99 << 5 << 15 << 1 << "S0-1@0 S2-2@2";
    QTest::newRow("a window too large for 32 bits keeps every change in it")
        << "aabc" << 0.99 << 1 << 2000000000 << 2000000000 << "S0-1@0 S2-1@2 V2-3:video0001";
}

void TestSegmentation::scenarios()
{
    QFETCH(QString, frames);
    QFETCH(double, threshold);
    QFETCH(int, videoChanges);
    QFETCH(int, videoWindow);
    QFETCH(int, fps);
    QFETCH(QString, expected);

    QList<QImage> images;
    for (QChar c : frames)
        images.append(frameFor(c));
    const QStringList paths = pathsFor(images.size());
    QList<int> requested;
    const FrameLoader loader = [&](int index, QImage *image, QString *) {
        requested.append(index);
        *image = images.at(index);
        return true;
    };

    SegmentationOptions options;
    options.comparison.threshold = threshold;
    options.videoChanges = videoChanges;
    options.videoWindow = videoWindow;
    options.fps = fps;
    QList<Section> sections;
    QSet<QString> kept;
    QString errorText = QStringLiteral("untouched");
    QVERIFY(segmentFrames(paths, options, loader, &sections, &kept, &errorText));

    QCOMPARE(describe(sections), expected);
    QSet<QString> slidePaths;
    for (const Section &section : sections) {
        if (!section.isVideo)
            slidePaths.insert(section.framePath);
    }
    QCOMPARE(kept, slidePaths);
    QCOMPARE(errorText, QStringLiteral("untouched"));
    // Each frame is decoded once, in order, as the walk reaches it.
    QList<int> everyIndex;
    for (int i = 0; i < images.size(); ++i)
        everyIndex.append(i);
    QCOMPARE(requested, everyIndex);
}

void TestSegmentation::aFrameThatCannotBeLoadedStopsTheWalkThere_data()
{
    QTest::addColumn<int>("frameCount");
    QTest::addColumn<int>("failingFrame");

    QTest::newRow("the first of several frames") << 5 << 0;
    QTest::newRow("a single frame") << 1 << 0;
    QTest::newRow("a frame in the middle") << 6 << 3;
    QTest::newRow("the last frame") << 4 << 3;
}

void TestSegmentation::aFrameThatCannotBeLoadedStopsTheWalkThere()
{
    QFETCH(int, frameCount);
    QFETCH(int, failingFrame);

    QList<int> requested;
    const FrameLoader loader = [&](int index, QImage *image, QString *errorText) {
        requested.append(index);
        if (index >= failingFrame) {
            *errorText = QStringLiteral("cannot read frame %1").arg(index);
            return false;
        }
        *image = frameFor(index % 2 ? QLatin1Char('a') : QLatin1Char('b'));
        return true;
    };

    QList<Section> sections = {Section()};
    QSet<QString> kept = {QStringLiteral("earlier")};
    QString errorText;
    QVERIFY(
        !segmentFrames(pathsFor(frameCount), SegmentationOptions(), loader, &sections, &kept, &errorText));
    QCOMPARE(errorText, QStringLiteral("cannot read frame %1").arg(failingFrame));
    QList<int> expectedRequests;
    for (int i = 0; i <= failingFrame; ++i)
        expectedRequests.append(i);
    QCOMPARE(requested, expectedRequests);
    QCOMPARE(sections.size(), 1);
    QCOMPARE(kept, QSet<QString>({QStringLiteral("earlier")}));
}

QTEST_GUILESS_MAIN(TestSegmentation)
#include "tst_segmentation.moc"

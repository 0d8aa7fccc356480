#include "segmentation.h"

#include "support.h"

#include <QTest>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(CompareMode)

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

// "S0-9@0" is a slide from frame 0 to 9 shown by frame 0; "V10-12:video0001" a
// video stretch.
QString describe(const QList<Section> &sections)
{
    QStringList parts;
    for (const Section &section : sections) {
        if (section.isVideo) {
            parts.append(u"V%1-%2:%3"_s.arg(section.firstFrame)
                             .arg(section.lastFrame)
                             .arg(section.videoName + (section.imageFrame == -1 ? u""_s : u"+image"_s)));
        } else {
            parts.append(
                u"S%1-%2@%3"_s.arg(section.firstFrame)
                    .arg(section.lastFrame)
                    .arg(QString::number(section.imageFrame) + (section.videoName.isEmpty() ? u""_s : u"+name"_s)));
        }
    }
    return parts.join(QLatin1Char(' '));
}

// Frames written as text: each character is one frame (see frameFor), and
// "N*c" repeats c N times, so that "a 5*b c" is "abbbbbc". Spaces are left out.
QString expand(const QString &text)
{
    QString frames;
    for (const QString &part : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype star = part.indexOf(QLatin1Char('*'));
        if (star < 0)
            frames += part;
        else
            frames += part.mid(star + 1).repeated(part.left(star).toInt());
    }
    return frames;
}

} // namespace

class TestSegmentation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void scenarios_data();
    void scenarios();
    void noFrameGivesAnEmptyTimeline();
    void stretchesOfTheMeanComparisonAskedFor_data();
    void stretchesOfTheMeanComparisonAskedFor();
    void transitionsInRobustMode_data();
    void transitionsInRobustMode();
    void busyAreasInRobustMode_data();
    void busyAreasInRobustMode();
    void comparisonChosenByItself_data();
    void comparisonChosenByItself();
};

namespace {

// A row of the scenarios at the defaults: threshold 0.99, moving picture
// after more than five changes within 15 seconds, one frame a second.
void addAtDefaults(const char *name, const QString &frames, const QString &expected)
{
    QTest::newRow(name) << frames << 0.99 << 5 << 15 << 1 << expected;
}

} // namespace

void TestSegmentation::scenarios_data()
{
    QTest::addColumn<QString>("frames");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<int>("videoChanges");
    QTest::addColumn<int>("videoWindow");
    QTest::addColumn<int>("fps");
    QTest::addColumn<QString>("expected");

    const double nan = std::numeric_limits<double>::quiet_NaN();

    addAtDefaults("one frame is one slide", u"a"_s, u"S0-0@0"_s);
    addAtDefaults("all frames alike are one slide shown by the first", u"cccccc"_s, u"S0-5@0"_s);
    addAtDefaults("a single change starts a second slide at the change", u"aaaaaaaaaabbbbbbbbbb"_s,
                  u"S0-9@0 S10-19@10"_s);
    addAtDefaults("with the defaults five quick changes are five slides", u"ababab"_s,
                  u"S0-0@0 S1-1@1 S2-2@2 S3-3@3 S4-4@4 S5-5@5"_s);
    addAtDefaults("with the defaults a sixth quick change makes them all moving picture", u"abababab"_s,
                  u"S0-0@0 V1-7:video0001"_s);
    QTest::newRow("with two changes required a third in the window enters video mode")
        << u"abcdefgh"_s << 0.99 << 2 << 15 << 1 << u"S0-0@0 V1-7:video0001"_s;
    addAtDefaults("a slow drift stays one slide: slide mode compares neighbours", u"0123456789"_s, u"S0-9@0"_s);
    QTest::newRow("video-changes 1: a second change in the window leaves an empty slide")
        << u"aaaaaaaaaabbcccccccccccccccccc"_s << 0.99 << 1 << 15 << 1
        << u"S0-9@0 S10-9@10 V10-11:video0001 S12-29@26"_s;
    QTest::newRow("video-changes 1: a second change past the window is a plain slide")
        << u"aaabbbbc"_s << 0.99 << 1 << 2 << 1 << u"S0-2@0 S3-6@3 S7-7@7"_s;
    QTest::newRow("video-changes 0: a change enters video, the window of alike frames ends it")
        << u"aaabbbbbb"_s << 0.99 << 0 << 4 << 1 << u"S0-2@0 V3-2:video0001 S3-8@6"_s;
    QTest::newRow("video mode still on after the last frame reaches the end")
        << u"aabcd"_s << 0.99 << 0 << 15 << 1 << u"S0-1@0 V2-4:video0001"_s;
    QTest::newRow("video-window 1 ends video at the first alike frame")
        << u"aabccc"_s << 0.99 << 0 << 1 << 1 << u"S0-1@0 V2-2:video0001 S3-5@4"_s;
    QTest::newRow("video mode compares with the first frame of the run, not the neighbour")
        << u"ab0123333"_s << 0.99 << 0 << 4 << 1 << u"S0-0@0 V1-4:video0001 S5-8@8"_s;
    QTest::newRow("the slide-mode window is seconds times frames per second")
        << u"aabbbbc"_s << 0.99 << 1 << 2 << 2 << u"S0-1@0 S2-1@2 V2-6:video0001"_s;
    QTest::newRow("the same frames at one frame per second stay slides")
        << u"aabbbbc"_s << 0.99 << 1 << 2 << 1 << u"S0-1@0 S2-5@2 S6-6@6"_s;
    QTest::newRow("leaving video mode counts window frames, not times frames per second")
        << u"abb"_s << 0.99 << 0 << 2 << 2 << u"S0-0@0 V1-0:video0001 S1-2@2"_s;
    QTest::newRow("video stretches are numbered in order")
        << u"abbcc"_s << 0.99 << 0 << 2 << 1 << u"S0-0@0 V1-0:video0001 S1-2@2 V3-2:video0002 S3-4@4"_s;
    QTest::newRow("threshold 0 makes every frame alike, even one of another size")
        << u"awbw"_s << 0.0 << 5 << 15 << 1 << u"S0-3@0"_s;
    QTest::newRow("a negative threshold makes every frame alike") << u"abc"_s << -1.0 << 0 << 15 << 1 << u"S0-2@0"_s;
    QTest::newRow("a threshold above 1 makes every frame a change")
        << u"aaa"_s << 1.5 << 5 << 15 << 1 << u"S0-0@0 S1-1@1 S2-2@2"_s;
    QTest::newRow("threshold 1 keeps identical frames together")
        << u"aab"_s << 1.0 << 5 << 15 << 1 << u"S0-1@0 S2-2@2"_s;
    QTest::newRow("a NaN threshold makes every frame a change") << u"aa"_s << nan << 5 << 15 << 1 << u"S0-0@0 S1-1@1"_s;
    addAtDefaults("a frame of another size is a change at the default threshold", u"aaw"_s, u"S0-1@0 S2-2@2"_s);
    QTest::newRow("a window too large for 32 bits keeps every change in it")
        << u"aabc"_s << 0.99 << 1 << 2000000000 << 2000000000 << u"S0-1@0 S2-1@2 V2-3:video0001"_s;
    QTest::newRow("a window too large for 32 bits at the default count")
        << u"aabcdefgh"_s << 0.99 << 5 << 2000000000 << 2000000000 << u"S0-1@0 V2-8:video0001"_s;

    // Video detection counts every change of the window, across slides.
    addAtDefaults("five changes in the window stay five slides", u"5*a bcdef 10*f"_s,
                  u"S0-4@0 S5-5@5 S6-6@6 S7-7@7 S8-8@8 S9-19@9"_s);
    addAtDefaults("six changes in the window are one stretch from the oldest, its slides taken back",
                  u"5*a bcdefg 20*g"_s, u"S0-4@0 V5-9:video0001 S10-30@24"_s);
    addAtDefaults("seven changes in the window: the stretch still begins at the oldest", u"5*a bcdefgh 20*h"_s,
                  u"S0-4@0 V5-10:video0001 S11-31@25"_s);
    QTest::newRow("three changes required: three in the window stay slides")
        << u"3*a bcd 6*d"_s << 0.99 << 3 << 4 << 1 << u"S0-2@0 S3-3@3 S4-4@4 S5-11@5"_s;
    QTest::newRow("three changes required: a fourth in the window enters video mode")
        << u"3*a bcde 6*e"_s << 0.99 << 3 << 4 << 1 << u"S0-2@0 V3-5:video0001 S6-12@9"_s;
    addAtDefaults("six changes spread over exactly the window are moving picture", u"5*a 3*b 3*c 3*d 3*e 3*f 20*g"_s,
                  u"S0-4@0 V5-19:video0001 S20-39@34"_s);
    addAtDefaults("six changes spread one frame wider than the window stay slides", u"5*a 3*b 3*c 3*d 3*e 4*f 20*g"_s,
                  u"S0-4@0 S5-7@5 S8-10@8 S11-13@11 S14-16@14 S17-20@17 S21-40@21"_s);
    addAtDefaults("two bursts of three split by more than the window stay slides", u"5*a bcd 16*d efg 5*g"_s,
                  u"S0-4@0 S5-5@5 S6-6@6 S7-23@7 S24-24@24 S25-25@25 S26-31@26"_s);
    addAtDefaults("a clip at the start leaves the first frame as a slide", u"bcdefgh 20*h"_s,
                  u"S0-0@0 V1-5:video0001 S6-26@20"_s);
    addAtDefaults("a clip at the end runs to the last frame", u"10*a bcdefghij"_s, u"S0-9@0 V10-18:video0001"_s);
    addAtDefaults("two clips are two stretches with a slide between", u"10*a bcdefg 20*g hijklm 20*m"_s,
                  u"S0-9@0 V10-14:video0001 S15-35@29 V36-40:video0002 S41-61@55"_s);
    addAtDefaults("a slide of eleven frames just before a clip becomes part of it", u"5*a 11*b cdefghij 20*j"_s,
                  u"S0-4@0 V5-22:video0001 S23-43@37"_s);
    addAtDefaults("a slide of twelve frames just before a clip stays a slide", u"5*a 12*b cdefghij 20*j"_s,
                  u"S0-4@0 S5-16@5 V17-23:video0001 S24-44@38"_s);
    // A stretch ends where the moving picture ends: at the last change
    // before a picture that stands still for 4 frames (more than 15 / 5).
    addAtDefaults("short slides after a clip are kept, the first shown by its last frame",
                  u"10*a bcdefghijk 6*l 8*m 5*n 20*o"_s,
                  u"S0-9@0 V10-19:video0001 S20-25@25 S26-33@26 S34-38@34 S39-58@39"_s);
    addAtDefaults("a picture of three frames after a clip stays in the stretch", u"10*a bcdefghijk 3*l 10*m"_s,
                  u"S0-9@0 V10-22:video0001 S23-32@32"_s);
    addAtDefaults("a still moment inside moving picture is taken back by the burst after it: one stretch",
                  u"10*a bcdef 5*g hijklm 20*m"_s, u"S0-9@0 V10-24:video0001 S25-45@39"_s);
    addAtDefaults("a still picture longer than a burst reaches back stays a slide between two stretches",
                  u"10*a bcdefg 12*g hijklm 20*m"_s, u"S0-9@0 V10-14:video0001 S15-27@27 V28-32:video0002 S33-53@47"_s);
    QTest::newRow("at two frames per second a picture must stand still for twice the frames")
        << u"4*a bcdefg 5*g 8*h"_s << 0.99 << 5 << 15 << 2 << u"S0-3@0 V4-14:video0001 S15-22@22"_s;
    QStringList everyFrameASlide;
    for (int i = 0; i < 40; ++i)
        everyFrameASlide.append(u"S%1-%1@%1"_s.arg(i));
    QTest::newRow("more changes required than the window has frames: every change is a slide")
        << u"20*ab"_s << 0.99 << 16 << 15 << 1 << everyFrameASlide.join(QLatin1Char(' '));
    QTest::newRow("fifteen changes required in a window of fifteen frames: sixteen in a row enter video")
        << u"20*ab"_s << 0.99 << 15 << 15 << 1 << u"S0-0@0 V1-39:video0001"_s;
    addAtDefaults("slow slide changes stay slides", u"4*a 4*b 4*c 4*d 4*e 4*f 4*g 4*h"_s,
                  u"S0-3@0 S4-7@4 S8-11@8 S12-15@12 S16-19@16 S20-23@20 S24-27@24 S28-31@28"_s);
    QTest::newRow("at two frames per second the window holds twice the frames")
        << u"3*a 3*b 3*c 3*d 3*e"_s << 0.99 << 2 << 3 << 2 << u"S0-2@0 V3-8:video0001 S9-11@11 S12-14@12"_s;
    QTest::newRow("the same frames at one frame per second stay slides, two changes required")
        << u"3*a 3*b 3*c 3*d 3*e"_s << 0.99 << 2 << 3 << 1 << u"S0-2@0 S3-5@3 S6-8@6 S9-11@9 S12-14@12"_s;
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
    for (QChar c : expand(frames))
        images.append(frameFor(c));

    SegmentationOptions options;
    options.comparison.threshold = threshold;
    options.videoChanges = videoChanges;
    options.videoWindow = videoWindow;
    options.fps = fps;
    const qint64 windowFrames = qint64(videoWindow) * fps;
    SlideWalk walk = startSlideWalk(options);
    QList<SlideImage> settled;
    for (int i = 0; i < images.size(); ++i) {
        walkFrame(&walk, images.at(i));
        settled += takeSettledSlides(&walk);
        // A slide is held back only while a stretch of moving picture could
        // still swallow it: for at most the window after it began.
        for (const SlideImage &slide : walk.pending)
            QVERIFY2(slide.frameIndex > i - windowFrames,
                     qPrintable(u"frame %1 still held at frame %2"_s.arg(slide.frameIndex).arg(i)));
        if (videoChanges < 2)
            QVERIFY(walk.pending.isEmpty());
    }
    finishSlideWalk(&walk);
    settled += takeSettledSlides(&walk);
    QVERIFY(walk.pending.isEmpty());

    QCOMPARE(describe(walk.sections), expected);
    // The slides handed out, in order, are the slides of the timeline, each
    // with the picture of its frame.
    QList<int> slideFrames;
    for (const Section &section : walk.sections) {
        if (!section.isVideo)
            slideFrames.append(section.imageFrame);
    }
    QList<int> settledFrames;
    for (const SlideImage &slide : settled) {
        settledFrames.append(slide.frameIndex);
        QCOMPARE(slide.image, images.at(slide.frameIndex));
    }
    QCOMPARE(settledFrames, slideFrames);
    // The entries tile the frames.
    int next = 0;
    for (const Section &section : walk.sections) {
        QCOMPARE(section.firstFrame, next);
        next = section.lastFrame + 1;
    }
    QCOMPARE(next, int(images.size()));
}

void TestSegmentation::stretchesOfTheMeanComparisonAskedFor_data()
{
    QTest::addColumn<QString>("frames");
    QTest::addColumn<int>("fps");
    QTest::addColumn<QString>("whereMotionEnds");
    QTest::addColumn<QString>("afterTheWindow");

    // At the defaults: a stretch ends where the moving picture ends, or, as
    // the mean comparison asked for by name keeps it, only after 15 alike
    // frames in a row.
    QTest::newRow("short slides after a clip") << u"10*a bcdefghijk 6*l 8*m 5*n 20*o"_s << 1
                                               << u"S0-9@0 V10-19:video0001 S20-25@25 S26-33@26 S34-38@34 S39-58@39"_s
                                               << u"S0-9@0 V10-38:video0001 S39-58@53"_s;
    QTest::newRow("a still picture shorter than the window at the end")
        << u"10*a bcdefghijk 3*l 10*m"_s << 1 << u"S0-9@0 V10-22:video0001 S23-32@32"_s << u"S0-9@0 V10-32:video0001"_s;
    QTest::newRow("a still picture between two clips")
        << u"10*a bcdefg 12*g hijklm 20*m"_s << 1 << u"S0-9@0 V10-14:video0001 S15-27@27 V28-32:video0002 S33-53@47"_s
        << u"S0-9@0 V10-32:video0001 S33-53@47"_s;
    QTest::newRow("two frames per second")
        << u"4*a bcdefg 5*g 8*h"_s << 2 << u"S0-3@0 V4-14:video0001 S15-22@22"_s << u"S0-3@0 V4-22:video0001"_s;
}

void TestSegmentation::stretchesOfTheMeanComparisonAskedFor()
{
    QFETCH(QString, frames);
    QFETCH(int, fps);
    QFETCH(QString, whereMotionEnds);
    QFETCH(QString, afterTheWindow);

    QList<QImage> images;
    for (QChar c : expand(frames))
        images.append(frameFor(c));
    const auto timeline = [&](bool endsWithMotion) {
        SegmentationOptions options;
        options.fps = fps;
        options.stretchEndsWithMotion = endsWithMotion;
        SlideWalk walk = startSlideWalk(options);
        QList<int> settled;
        for (const QImage &image : images) {
            walkFrame(&walk, image);
            for (const SlideImage &slide : takeSettledSlides(&walk))
                settled.append(slide.frameIndex);
        }
        finishSlideWalk(&walk);
        for (const SlideImage &slide : takeSettledSlides(&walk))
            settled.append(slide.frameIndex);
        // The slides handed out are those of the timeline.
        QList<int> slides;
        for (const Section &section : std::as_const(walk.sections))
            if (!section.isVideo)
                slides.append(section.imageFrame);
        return settled == slides ? describe(walk.sections) : u"slides handed out differ"_s;
    };
    QCOMPARE(timeline(true), whereMotionEnds);
    QCOMPARE(timeline(false), afterTheWindow);
}

void TestSegmentation::noFrameGivesAnEmptyTimeline()
{
    SlideWalk walk = startSlideWalk(SegmentationOptions());
    finishSlideWalk(&walk);
    QVERIFY(walk.sections.isEmpty());
    QVERIFY(takeSettledSlides(&walk).isEmpty());
}

namespace {

// Pictures for the robust comparison, 64x64 on a light page: 'A' has two
// dark bars across, 'B' two others, 'C' two red bars down; each has blocks
// that are dark where the other two are light. 'D' is A with a short line
// more, 'M' moving picture (movingPicture), and a page followed by '+' or
// '#' has a busy corner (withBusyCorner), one followed by '~' noise
// (withNoise), one followed by '_' a caption band (withBand), "A@3" a figure
// in block column 3 (withFigure). "A>B:30" is A dissolved 30 % of the way to
// B (":50" when left out).
QImage pageFor(QChar name)
{
    QImage page = solidImage(QColor(230, 230, 230), 64, 64);
    const auto fill = [&](const QRect &rect, const QColor &colour) {
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                page.setPixelColor(x, y, colour);
    };
    const QColor dark(20, 20, 40);
    if (name == QLatin1Char('A') || name == QLatin1Char('D')) {
        fill(QRect(8, 8, 48, 8), dark);
        fill(QRect(8, 40, 48, 8), dark);
        // D: A with a line of text more, as a bullet line appearing.
        if (name == QLatin1Char('D'))
            fill(QRect(8, 24, 24, 4), dark);
    } else if (name == QLatin1Char('B')) {
        fill(QRect(8, 24, 48, 8), dark);
        fill(QRect(8, 56, 48, 8), dark);
    } else {
        fill(QRect(16, 0, 8, 64), QColor(150, 20, 40));
        fill(QRect(40, 0, 8, 64), QColor(150, 20, 40));
    }
    return page;
}

// A corner that changes colour in every frame, as a speaker inset or a
// clock does: "+" after a page is a 16x16 corner (4 of the 64 blocks, 9
// with the margin), "#" a 32x32 one (16 blocks, 25 with the margin: more
// than a quarter of the page).
QImage withBusyCorner(QImage page, int side, int frameIndex)
{
    const QColor colour((frameIndex * 70) % 256, (frameIndex * 130) % 256, (frameIndex * 200) % 256);
    for (int y = 64 - side; y < 64; ++y)
        for (int x = 64 - side; x < 64; ++x)
            page.setPixelColor(x, y, colour);
    return page;
}

// Every block a colour of its own that changes in every frame: moving
// picture over the whole page.
QImage movingPicture(int frameIndex)
{
    QImage page = solidImage(Qt::white, 64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const int block = (y / 8) * 8 + x / 8;
            page.setPixelColor(x, y,
                               QColor((block * 37 + frameIndex * 70) % 256, (block * 11 + frameIndex * 130) % 256, 90));
        }
    return page;
}

// The page with every pixel moved by up to 4 levels, differently in every
// frame, as sensor noise moves it.
QImage withNoise(QImage page, int frameIndex)
{
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QColor colour = page.pixelColor(x, y);
            const int shift = (x * 7 + y * 13 + frameIndex * 5) % 9 - 4;
            const auto moved = [&](int level) { return std::clamp(level + shift, 0, 255); };
            page.setPixelColor(x, y, QColor(moved(colour.red()), moved(colour.green()), moved(colour.blue())));
        }
    return page;
}

// A figure, one block wide and four tall, standing in block column `column`
// of the page, as a presenter in front of the slides. It is as bright as
// the page, so that on a page this small it does not draw the shift search
// (on a talk the slide's text holds it).
QImage withFigure(QImage page, int column)
{
    for (int y = 24; y < 56; ++y)
        for (int x = 8 * column; x < 8 * column + 8; ++x)
            page.setPixelColor(x, y, QColor(140, 255, 255));
    return page;
}

// A band over the bottom two rows of blocks, as a caption.
QImage withBand(QImage page)
{
    for (int y = 48; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            page.setPixelColor(x, y, QColor(140, 255, 255));
    return page;
}

QImage robustFrameFor(QString token, int frameIndex)
{
    if (token == QLatin1String("M"))
        return movingPicture(frameIndex);
    const qsizetype at = token.indexOf(QLatin1Char('@'));
    if (at > 0)
        return withFigure(robustFrameFor(token.left(at), frameIndex), token.mid(at + 1).toInt());
    if (token.endsWith(QLatin1Char('_'))) {
        token.chop(1);
        return withBand(robustFrameFor(token, frameIndex));
    }
    if (token.endsWith(QLatin1Char('~'))) {
        token.chop(1);
        return withNoise(robustFrameFor(token, frameIndex), frameIndex);
    }
    if (token.endsWith(QLatin1Char('+')) || token.endsWith(QLatin1Char('#'))) {
        const int side = token.endsWith(QLatin1Char('+')) ? 16 : 32;
        token.chop(1);
        return withBusyCorner(robustFrameFor(token, frameIndex), side, frameIndex);
    }
    if (token.size() == 1)
        return pageFor(token.at(0));
    const QImage from = pageFor(token.at(0));
    const QImage to = pageFor(token.at(2));
    const double share = token.size() > 3 ? token.mid(4).toDouble() / 100.0 : 0.5;
    QImage result = from;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const QColor a = from.pixelColor(x, y);
            const QColor b = to.pixelColor(x, y);
            const auto mix = [&](int p, int q) { return int(std::lround(p * (1.0 - share) + q * share)); };
            result.setPixelColor(x, y,
                                 QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue())));
        }
    return result;
}

} // namespace

void TestSegmentation::transitionsInRobustMode_data()
{
    QTest::addColumn<QString>("frames");
    QTest::addColumn<int>("videoChanges");
    QTest::addColumn<int>("fps");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a cut is one change shown by the frame at the change")
        << u"3*A 3*B"_s << 5 << 1 << u"S0-2@0 S3-5@3"_s;
    QTest::newRow("a dissolve caught once is one change shown by the settled picture")
        << u"3*A A>B 3*B"_s << 5 << 1 << u"S0-2@0 S3-6@4"_s;
    QTest::newRow("a dissolve caught twice is one change shown by the settled picture")
        << u"3*A A>B:33 A>B:67 3*B"_s << 5 << 1 << u"S0-2@0 S3-7@5"_s;
    QTest::newRow("a dissolve caught 90 % of the way is not the slide's picture")
        << u"3*A A>B:90 3*B"_s << 5 << 1 << u"S0-2@0 S3-6@4"_s;
    QTest::newRow("a dissolve ending on the last frame is shown by it")
        << u"3*A A>B B"_s << 5 << 1 << u"S0-2@0 S3-4@4"_s;
    QTest::newRow("a dissolve over more than two seconds is cut after two")
        << u"2*A A>B:20 A>B:40 A>B:60 A>B:80 2*B"_s << 5 << 1 << u"S0-1@0 S2-4@4 S5-7@6"_s;
    QTest::newRow("at two frames per second a dissolve may last four frames")
        << u"2*A A>B:20 A>B:40 A>B:60 A>B:80 2*B"_s << 5 << 2 << u"S0-1@0 S2-7@6"_s;
    QTest::newRow("three slides a frame apart stay three slides")
        << u"2*A B 2*C"_s << 5 << 1 << u"S0-1@0 S2-2@2 S3-4@3"_s;
    QTest::newRow("a flash of another slide and back stays three slides")
        << u"2*A B 2*A"_s << 5 << 1 << u"S0-1@0 S2-2@2 S3-4@3"_s;
    QTest::newRow("with video-changes 1 the slide still waits for its transition")
        << u"3*A A>B 3*B"_s << 1 << 1 << u"S0-2@0 S3-6@4"_s;
    QTest::newRow("a dissolve counts as one change towards moving picture")
        << u"2*A A>B 2*B B>C 2*C C>A 2*A"_s << 3 << 1 << u"S0-1@0 S2-4@3 S5-7@6 S8-10@9"_s;
    QTest::newRow("cuts as many as those dissolves are moving picture")
        << u"2*A B 2*C A 2*B C 2*A"_s << 3 << 1 << u"S0-1@0 V2-10:video0001"_s;
}

namespace {

// The pictures of frames written as in the tables of robust mode ("3*A A>B B+").
QList<QImage> robustFrames(const QString &frames)
{
    QList<QImage> images;
    for (const QString &part : frames.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const qsizetype star = part.indexOf(QLatin1Char('*'));
        const int count = star < 0 ? 1 : part.left(star).toInt();
        for (int k = 0; k < count; ++k)
            images.append(robustFrameFor(part.mid(star + 1), int(images.size())));
    }
    return images;
}

// Walks the frames (as in the tables of robust mode: "3*A A>B B+") in robust
// mode at its default threshold and checks that the slides handed out are
// those of the timeline; returns the timeline (as describe writes it).
QString walkRobustly(const QString &frames, int videoChanges, int fps)
{
    const QList<QImage> images = robustFrames(frames);
    SegmentationOptions options;
    options.comparison.mode = CompareMode::Robust;
    options.comparison.threshold = robustDefaultThreshold;
    options.videoChanges = videoChanges;
    options.fps = fps;
    SlideWalk walk = startSlideWalk(options);
    QList<SlideImage> settled;
    for (const QImage &image : images) {
        walkFrame(&walk, image);
        settled += takeSettledSlides(&walk);
    }
    finishSlideWalk(&walk);
    settled += takeSettledSlides(&walk);

    QList<int> slideFrames;
    for (const Section &section : walk.sections) {
        if (!section.isVideo)
            slideFrames.append(section.imageFrame);
    }
    QList<int> settledFrames;
    for (const SlideImage &slide : settled) {
        settledFrames.append(slide.frameIndex);
        if (slide.image != images.at(slide.frameIndex))
            return u"slide image of frame %1 is another picture"_s.arg(slide.frameIndex);
    }
    if (settledFrames != slideFrames)
        return u"slides handed out are not those of the timeline"_s;
    return describe(walk.sections);
}

} // namespace

void TestSegmentation::transitionsInRobustMode()
{
    QFETCH(QString, frames);
    QFETCH(int, videoChanges);
    QFETCH(int, fps);
    QFETCH(QString, expected);

    QCOMPARE(walkRobustly(frames, videoChanges, fps), expected);
}

void TestSegmentation::busyAreasInRobustMode_data()
{
    QTest::addColumn<QString>("frames");
    QTest::addColumn<int>("videoChanges");
    QTest::addColumn<int>("fps");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a corner that changes in every frame is no change") << u"20*A+"_s << 5 << 1 << u"S0-19@0"_s;
    QTest::newRow("a slide change beside a busy corner is one change shown by the frame at the change")
        << u"10*A+ 12*B+"_s << 5 << 1 << u"S0-9@0 S10-21@10"_s;
    QTest::newRow("a line appearing once beside a busy corner is a change")
        << u"10*A+ 12*D+"_s << 5 << 1 << u"S0-9@0 S10-21@10"_s;
    QTest::newRow("a dissolve beside a busy corner is one change shown by the settled picture")
        << u"10*A+ A>B+ 12*B+"_s << 5 << 1 << u"S0-9@0 S10-22@11"_s;
    QTest::newRow("slide changes a few seconds apart are never a busy area")
        << u"4*A 4*B 4*C 4*A 4*B 4*C 4*A"_s << 5 << 1
        << u"S0-3@0 S4-7@4 S8-11@8 S12-15@12 S16-19@16 S20-23@20 S24-27@24"_s;
    QTest::newRow("a busy corner found at two frames per second as well")
        << u"30*A+ 30*B+"_s << 5 << 2 << u"S0-29@0 S30-59@30"_s;
    QTest::newRow("a busy area over more than a quarter of the page is moving picture")
        << u"3*A 20*A#"_s << 5 << 1 << u"S0-2@0 V3-22:video0001"_s;
    QTest::newRow("moving picture over the whole page stays moving picture")
        << u"3*A 20*M 20*B"_s << 5 << 1 << u"S0-2@0 V3-22:video0001 S23-42@37"_s;
    QTest::newRow("a corner that changes in every frame is no change even in a walk shorter than a window")
        << u"4*A+"_s << 5 << 1 << u"S0-3@0"_s;

    // A presenter in front of the slides, and what comes and goes.
    QTest::newRow("a figure walking in, across and out of a slide is no change")
        << u"A A@0 A@1 A@2 A@3 A@4 A@5 A@6 A@7 2*A"_s << 5 << 1 << u"S0-10@0"_s;
    QTest::newRow("a slide change while the figure walks is one change")
        << u"A A@0 A@1 A@2 B@3 B@4 B@5 B@6 B@7 2*B"_s << 5 << 1 << u"S0-3@0 S4-10@4"_s;
    QTest::newRow("a slide change behind the figure standing is one change")
        << u"A A@0 A@1 A@2 3*A@3 3*B@3 B@4 B@5 B@6 B@7 B"_s << 5 << 1 << u"S0-6@0 S7-14@7"_s;
    QTest::newRow("a caption that comes and goes is no change") << u"3*A 4*A_ 3*A"_s << 5 << 1 << u"S0-9@0"_s;
    QTest::newRow("a line that stays until the next slide is a change")
        << u"3*A 4*D 3*B"_s << 5 << 1 << u"S0-2@0 S3-6@3 S7-9@7"_s;
    QTest::newRow("a line that comes and goes by itself is taken for a visit")
        << u"3*A 4*D 3*A"_s << 5 << 1 << u"S0-9@0"_s;
}

void TestSegmentation::busyAreasInRobustMode()
{
    QFETCH(QString, frames);
    QFETCH(int, videoChanges);
    QFETCH(int, fps);
    QFETCH(QString, expected);

    QCOMPARE(walkRobustly(frames, videoChanges, fps), expected);
}

void TestSegmentation::comparisonChosenByItself_data()
{
    QTest::addColumn<QString>("frames");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<bool>("thresholdGiven");
    QTest::addColumn<CompareMode>("chosen");
    QTest::addColumn<double>("chosenThreshold");

    QTest::newRow("identical samples of still slides choose the mean comparison")
        << u"10*A 10*B"_s << 0.99 << false << CompareMode::Mean << 0.99;
    QTest::newRow("samples never the same twice choose the robust comparison at its own threshold")
        << u"10*A~ 10*B~"_s << 0.99 << false << CompareMode::Robust << robustDefaultThreshold;
    QTest::newRow("a threshold given stays with the comparison chosen")
        << u"10*A~ 10*B~"_s << 0.5 << true << CompareMode::Robust << 0.5;
    QTest::newRow("a talk shorter than the samples looked at is judged by the pairs it has")
        << u"3*A~"_s << 0.99 << false << CompareMode::Robust << robustDefaultThreshold;
    QTest::newRow("a talk of one frame keeps the mean comparison")
        << u"A~"_s << 0.99 << false << CompareMode::Mean << 0.99;
    QTest::newRow("8 pairs of 15 nearly identical are enough for the mean comparison")
        << u"9*A 7*M"_s << 0.99 << false << CompareMode::Mean << 0.99;
    QTest::newRow("7 pairs of 15 nearly identical are not")
        << u"8*A 8*M"_s << 0.99 << false << CompareMode::Robust << robustDefaultThreshold;
    QTest::newRow("moving picture over most of the first samples chooses the robust comparison")
        << u"4*A 12*M 4*B"_s << 0.99 << false << CompareMode::Robust << robustDefaultThreshold;
    QTest::newRow("moving picture after the first samples leaves the mean comparison")
        << u"16*A 12*M 4*B"_s << 0.99 << false << CompareMode::Mean << 0.99;
}

void TestSegmentation::comparisonChosenByItself()
{
    QFETCH(QString, frames);
    QFETCH(double, threshold);
    QFETCH(bool, thresholdGiven);
    QFETCH(CompareMode, chosen);
    QFETCH(double, chosenThreshold);

    const QList<QImage> images = robustFrames(frames);
    int outAtFirstFrame = 0;
    const auto walkWith = [&](CompareMode mode, double modeThreshold, QList<SlideImage> *settled) {
        SegmentationOptions options;
        options.comparison.mode = mode;
        options.comparison.threshold = modeThreshold;
        options.thresholdGiven = thresholdGiven;
        SlideWalk walk = startSlideWalk(options);
        for (const QImage &image : images) {
            walkFrame(&walk, image);
            *settled += takeSettledSlides(&walk);
            if (walk.frameCount == 1)
                outAtFirstFrame = int(settled->size());
        }
        finishSlideWalk(&walk);
        *settled += takeSettledSlides(&walk);
        return walk;
    };
    QList<SlideImage> chosenSlides;
    const SlideWalk walk = walkWith(CompareMode::Auto, threshold, &chosenSlides);
    // The first slide is shown by the first frame whatever the comparison, so
    // it is handed out at once.
    QCOMPARE(outAtFirstFrame, 1);
    QCOMPARE(walk.options.comparison.mode, chosen);
    QCOMPARE(walk.options.comparison.threshold, chosenThreshold);

    // The frames held while choosing are walked as the comparison chosen
    // walks them from the start.
    QList<SlideImage> givenSlides;
    const SlideWalk given = walkWith(chosen, chosenThreshold, &givenSlides);
    QCOMPARE(describe(walk.sections), describe(given.sections));
    QCOMPARE(chosenSlides.size(), givenSlides.size());
    for (int k = 0; k < chosenSlides.size(); ++k) {
        QCOMPARE(chosenSlides.at(k).frameIndex, givenSlides.at(k).frameIndex);
        QCOMPARE(chosenSlides.at(k).image, givenSlides.at(k).image);
    }
}

QTEST_GUILESS_MAIN(TestSegmentation)
#include "tst_segmentation.moc"

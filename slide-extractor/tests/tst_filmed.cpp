#include "support.h"

#include "media.h"

#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// tessary with the real ffmpeg on short generated talks of the kinds that are
// hard for a plain mean difference: a filmed screen with sensor noise and
// flicker, a moving speaker picture in a corner, bullet lines that appear one
// by one. The robust comparison at its own threshold must find exactly the
// known changes in each.
class TestFilmed : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void robustModeFindsTheKnownChanges_data();
    void robustModeFindsTheKnownChanges();

private:
    bool makeTalk(const QString &path, const QString &graph);

    QTemporaryDir m_temp;
};

namespace {

const char fontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

const char boldFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// A line of text on the slide shown from `from` to `to` seconds.
QString text(const QString &words, int size, int y, double from, double to, const char *font = fontFile)
{
    return u",drawtext=fontfile=%1:text='%2':fontsize=%3:fontcolor=black:x=40:y=%4:"
           "enable='between(t,%5,%6)'"_s.arg(QLatin1String(font), words)
               .arg(size)
               .arg(y)
               .arg(from)
               .arg(to);
}

// Twelve seconds of slides on a white page with a title bar, 640x360 at five
// frames per second: three slides of a title and two lines, changing at 4.5
// and 8.5 seconds.
QString threeSlides()
{
    QString graph = u"color=c=white:s=640x360:r=5:d=12,format=yuv420p,"
                    "drawbox=x=0:y=0:w=640:h=50:color=0x1f3b73:t=fill"_s;
    const double starts[] = {0, 4.5, 8.5, 12};
    const QStringList titles = {u"Why we measured"_s, u"What we found"_s, u"What comes next"_s};
    const QStringList firsts = {u"- Complaints doubled in a year"_s, u"- Most delays came from one step"_s,
                                u"- Try the new form in spring"_s};
    const QStringList seconds = {u"- Nobody knew where time went"_s, u"- Costs fell when it was skipped"_s,
                                 u"- Report back in the autumn"_s};
    for (int i = 0; i < 3; ++i) {
        graph += text(titles.at(i), 26, 70, starts[i], starts[i + 1]);
        graph += text(firsts.at(i), 18, 130, starts[i], starts[i + 1]);
        graph += text(seconds.at(i), 18, 170, starts[i], starts[i + 1]);
    }
    return graph;
}

// One slide whose second and third bullet lines appear at 3.5 and 6.5
// seconds, then a new slide at 9.5 seconds.
QString bulletReveals()
{
    QString graph = u"color=c=white:s=640x360:r=5:d=12,format=yuv420p,"
                    "drawbox=x=0:y=0:w=640:h=50:color=0x1f3b73:t=fill"_s;
    graph += text(u"Results so far"_s, 26, 70, 0, 9.5);
    graph += text(u"- Costs fell by a third"_s, 18, 130, 0, 9.5);
    graph += text(u"- Waiting times halved"_s, 18, 170, 3.5, 9.5);
    graph += text(u"- Nobody left the scheme"_s, 18, 210, 6.5, 9.5);
    graph += text(u"Next steps"_s, 26, 70, 9.5, 12);
    graph += text(u"- Ask the users again"_s, 18, 130, 9.5, 12);
    return graph;
}

// The three slides of threeSlides(), each a picture of its own, cross-faded
// by ffmpeg's xfade over the second after 4.5 and after 8.5 seconds, while
// the exposure drifts up by 3 percent over the talk.
QString crossFadedSlides()
{
    const QString page = u"color=c=white:s=640x360:r=5:d=%1,format=yuv420p,"
                         "drawbox=x=0:y=0:w=640:h=50:color=0x1f3b73:t=fill"_s;
    // Large type, so that the picture halfway through a fade differs from
    // both its neighbours as a change.
    const QStringList titles = {u"Why we measured"_s, u"What we found"_s, u"What comes next"_s};
    const QStringList firsts = {u"- Complaints doubled"_s, u"- Delays in one step"_s, u"- Try the new form"_s};
    const QStringList seconds = {u"- Nobody knew why"_s, u"- Costs fell without it"_s, u"- Report in autumn"_s};
    const double lengths[] = {5.5, 5, 3.5};
    QString graph;
    for (int i = 0; i < 3; ++i) {
        graph += page.arg(lengths[i]) + text(titles.at(i), 40, 70, 0, 20, boldFontFile)
                 + text(firsts.at(i), 32, 140, 0, 20, boldFontFile) + text(seconds.at(i), 32, 200, 0, 20, boldFontFile)
                 + u"[p%1];"_s.arg(i);
    }
    return graph
           + u"[p0][p1]xfade=transition=fade:duration=1:offset=4.5[x1];"
             "[x1][p2]xfade=transition=fade:duration=1:offset=8.5,"
             "eq=brightness='0.03*t/12':eval=frame,noise=alls=6:allf=t"_s;
}

// A hand-held camera: the picture moves by a whole 0 to 3 pixels each way from
// frame to frame, under sensor noise.
const char shaking[] = ",crop=636:356:x='floor(3.999*mod(abs(sin((n+1)*12.9898))*43758.5453,1))':"
                       "y='floor(3.999*mod(abs(sin((n+1)*78.233))*43758.5453,1))',noise=alls=12:allf=t";

// A caption band over the bottom sixth of the picture, shown from 1 to 4 and
// from 7 to 10 seconds.
const char caption[] = "[s];color=c=0x202a40:s=640x61:r=5:d=12[c];"
                       "[s][c]overlay=x=0:y=299:enable='between(mod(t,6),1,4)',noise=alls=6:allf=t";

// Slides filmed from a screen: slightly blurred, strong sensor noise, the
// brightness going up and down by 2.5 percent.
const char filmed[] = ",gblur=sigma=1,eq=brightness='0.025*sin(2*PI*t/2.3)':eval=frame,"
                      "noise=alls=20:allf=t";

// Seconds at which the timeline's entries start.
QList<int> entryStarts(const QByteArray &timeline)
{
    QList<int> starts;
    static const QRegularExpression line(u"^(\\d\\d):(\\d\\d):(\\d\\d) - "_s);
    for (const QString &entry : QString::fromUtf8(timeline).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = line.match(entry);
        if (!match.hasMatch())
            return {-1};
        starts.append(match.captured(1).toInt() * 3600 + match.captured(2).toInt() * 60 + match.captured(3).toInt());
    }
    return starts;
}

} // namespace

bool TestFilmed::makeTalk(const QString &path, const QString &graph)
{
    return makeMedia(
        path, {graph},
        {u"-c:v"_s, u"libx264"_s, u"-preset"_s, u"ultrafast"_s, u"-crf"_s, u"23"_s, u"-pix_fmt"_s, u"yuv420p"_s});
}

void TestFilmed::initTestCase()
{
    SKIP_WITHOUT_MEDIA_TOOLS();
    QVERIFY(m_temp.isValid());
    QVERIFY2(QFileInfo::exists(QLatin1String(fontFile)), "the DejaVu fonts are needed to draw slides");
    QVERIFY2(QFileInfo::exists(QLatin1String(boldFontFile)), "the DejaVu fonts are needed to draw slides");
}

void TestFilmed::robustModeFindsTheKnownChanges_data()
{
    QTest::addColumn<QString>("graph");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QList<int>>("expectedStarts");
    QTest::addColumn<int>("slides");

    QTest::newRow("a clean screen recording") << threeSlides() << QStringList() << QList<int>({0, 5, 9}) << 3;
    QTest::newRow("filmed slides with noise and flicker")
        << threeSlides() + QLatin1String(filmed) << QStringList() << QList<int>({0, 5, 9}) << 3;
    QTest::newRow("a moving speaker picture left out with --ignore")
        << threeSlides() + u"[s];testsrc2=s=160x120:r=5:d=12[i];[s][i]overlay=470:230,noise=alls=6:allf=t"_s
        << QStringList({u"--ignore"_s, u"470,230,160,120"_s}) << QList<int>({0, 5, 9}) << 3;
    QTest::newRow("a hand-held camera shaking by up to 3 pixels")
        << threeSlides() + QLatin1String(shaking) << QStringList() << QList<int>({0, 5, 9}) << 3;
    QTest::newRow("slides cross-fading over a second under a drifting exposure")
        << crossFadedSlides() << QStringList() << QList<int>({0, 5, 9}) << 3;
    QTest::newRow("a caption band coming and going, left out in percent")
        << threeSlides() + QLatin1String(caption) << QStringList({u"--ignore"_s, u"0,83%,100%,17%"_s})
        << QList<int>({0, 5, 9}) << 3;
    QTest::newRow("bullet lines appearing one by one on a filmed slide")
        << bulletReveals() + QLatin1String(filmed) << QStringList() << QList<int>({0, 4, 7, 10}) << 4;
    QTest::newRow("a moving speaker picture found and left out by itself")
        << threeSlides() + u"[s];testsrc2=s=160x120:r=5:d=12[i];[s][i]overlay=470:230,noise=alls=6:allf=t"_s
        << QStringList() << QList<int>({0, 5, 9}) << 3;
    QTest::newRow("a clip over the whole picture from 3 seconds on stays moving picture")
        << threeSlides()
               + u"[s];testsrc2=s=640x360:r=5:d=12[v];[s][v]overlay=0:0:enable='gte(t,3)',noise=alls=6:allf=t"_s
        << QStringList() << QList<int>({0, 3}) << 1;
    QTest::newRow("a clip over half the picture from 3 seconds on is no inset")
        << threeSlides()
               + u"[s];testsrc2=s=400x260:r=5:d=12[v];[s][v]overlay=120:60:enable='gte(t,3)',noise=alls=6:allf=t"_s
        << QStringList() << QList<int>({0, 3}) << 1;
}

void TestFilmed::robustModeFindsTheKnownChanges()
{
    QFETCH(QString, graph);
    QFETCH(QStringList, options);
    QFETCH(QList<int>, expectedStarts);
    QFETCH(int, slides);

    const QString work =
        m_temp.filePath(QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-')));
    QVERIFY(QDir().mkpath(work));
    QVERIFY(makeTalk(work + u"/talk.mp4"_s, graph));

    const ProgramResult result = runTessary(
        work, QStringList({u"--input"_s, u"talk.mp4"_s, u"--out"_s, u"out"_s, u"--compare"_s, u"robust"_s}) + options);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(entryStarts(result.out), expectedStarts);
    QCOMPARE(directoryNames(work + u"/out"_s).size(), slides);
}

QTEST_GUILESS_MAIN(TestFilmed)
#include "tst_filmed.moc"

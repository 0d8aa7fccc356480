/*
 * Runs tessary end to end on a generated talk and checks what users get: a searchable PDF deck, a
 * handout that puts every transcript cue under its section, chapters a WebVTT parser accepts, and
 * early failures that leave the working directory untouched. initTestCase draws talk.mp4 from
 * three text slides and a moving test pattern, writes talk.vtt, and places both in one temporary
 * directory that the first three tests share. Those tests run tessary there through runOnTalk,
 * each with its own output folder, and read the results back with outside programs through tool.
 * The failure cases instead build a fresh folder of their own for each row.
 */
#include "support.h"

#include "files.h"
#include "jsonvalidation.h"
#include "media.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Slides people can search and read with what was said, as users run
// tessary: a talk whose slides carry text drawn with a font, read with the
// real Tesseract; its deck read back with poppler's tools, its chapters with
// a WebVTT parser (Python's webvtt, Debian's python3-webvtt).
class TestSearchable : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Skips the suite when the media tools are absent. Otherwise it builds the two inputs the
    // shared tests read, so a failure here stops them all.
    void initTestCase();
    void theSearchableDeckKeepsThePicturesAndGivesTheWords();
    void theHandoutHoldsEveryCueOnceUnderItsSection();
    // Each _data slot fills the rows that its namesake slot then runs once per row.
    void theChaptersParseAsWebVtt_data();
    void theChaptersParseAsWebVtt();
    void whatCannotBeReadStopsBeforeTheVideo_data();
    void whatCannotBeReadStopsBeforeTheVideo();

private:
    // Runs tessary in the shared directory with --input talk.mp4 ahead of the given arguments, so
    // relative output paths land beside the talk.
    ProgramResult runOnTalk(const QStringList &arguments);
    // Returns the program's standard output, or a message starting with '<' when it could not
    // start or failed; callers test for that marker or let it fail a comparison.
    QString tool(const QString &program, const QStringList &arguments);

    // Holds talk.mp4, talk.vtt and every output of the shared tests; it is removed when the test
    // object is destroyed.
    QTemporaryDir m_temp;
};

namespace {

// Both fonts must exist, or initTestCase fails before drawing anything.
const char fontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char boldFontFile[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// The talk's slides: a title and bullets each, shown for the seconds given;
// the third part is moving picture.
struct DrawnSlide
{
    // Drawn bold at 36 pixels; the checks expect it back as the section title and as the first
    // line of the text.
    QString title;
    // Each bullet is drawn 24 pixels high, 50 pixels below the previous one, starting at y 130.
    QStringList bullets;
    // The lengths 10, 16 and 20, with 10 seconds of pattern after the second slide, give the
    // section times 0-10, 10-26, 26-36 and 36-56.
    int seconds;
    // A colour value for the lavfi color source, either a name or a 0xRRGGBB number.
    QString background;
};

// The order here is the order of the video, with the moving picture between the second and third
// entries; titles and texts are compared in this order.
const QList<DrawnSlide> slides{
    {u"Searching recorded talks"_s, {u"Slides carry the words"_s, u"Spoken words fill the gaps"_s}, 10, u"white"_s},
    {u"Three programs in one suite"_s, {u"Pictures from the video"_s, u"Parts of the recording"_s}, 16, u"0xfff3d6"_s},
    {u"Questions welcome"_s, {u"Thank you for listening"_s}, 20, u"0xdff0ff"_s},
};

// The lavfi source of one slide, 640x360 at 5 frames a second.
QString slideSource(const DrawnSlide &slide)
{
    // For the first slide this begins "color=c=white:s=640x360:r=5:d=10".
    QString source = u"color=c=%1:s=640x360:r=5:d=%2"_s.arg(slide.background).arg(slide.seconds);
    source += u",drawtext=fontfile=%1:text='%2':fontsize=36:fontcolor=black:x=30:y=24"_s.arg(
        QLatin1String(boldFontFile), slide.title);
    // Bullet i goes at y 130 + 50 i, so two bullets sit at 130 and 180.
    for (int i = 0; i < slide.bullets.size(); ++i)
        source += u",drawtext=fontfile=%1:text='%2':fontsize=24:fontcolor=black:x=48:y=%3"_s.arg(
            QLatin1String(fontFile), slide.bullets.at(i), QString::number(130 + 50 * i));
    return source;
}

// The transcript: cues well inside each part (0-10 s, 10-26 s, the moving
// picture 26-36 s, 36-56 s) and one after the end of the talk. The second
// slide gets enough to fill several pages of the handout. Every cue holds a
// word of its own, "remarkNN".
struct TalkCue
{
    // Index of the section, 0 to 3, under which the handout must place the cue.
    int section;
    int start; // milliseconds
    QString text;
};

QList<TalkCue> talkCues()
{
    // An entity and a voice tag, so the expected words must pass through cueWords before they are
    // compared.
    QList<TalkCue> cues{{0, 1000, u"remark01 good morning &amp; welcome"_s},
                        {0, 5500, u"remark02 <v Ann>we begin</v> with the search"_s}};
    // Forty cues 300 ms apart, from 11.0 s to 22.7 s, named remark10 to remark49.
    for (int i = 0; i < 40; ++i)
        cues.append({1, 11000 + i * 300,
                     u"remark%1 on the second slide with enough words to need more than one line of the handout"_s.arg(
                         10 + i)});
    cues.append({2, 27000, u"remark60 while the clip plays"_s});
    cues.append({3, 37000, u"remark61 any questions"_s});
    // At 59 s this cue falls past the 56-second end, yet it is still expected under the last
    // section.
    cues.append({3, 59000, u"remark62 said after the recording ended"_s});
    return cues;
}

// Formats milliseconds as 00:MM:SS.mmm with hours always 00, which covers every time this talk
// uses; 11300 gives 00:00:11.300.
QByteArray webVttTime(int milliseconds)
{
    return u"00:%1:%2.%3"_s.arg(milliseconds / 60000, 2, 10, QLatin1Char('0'))
        .arg(milliseconds / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(milliseconds % 1000, 3, 10, QLatin1Char('0'))
        .toUtf8();
}

QByteArray transcriptVtt(const QList<TalkCue> &cues)
{
    QByteArray vtt = "WEBVTT\n";
    // Each cue lasts 250 ms, shorter than the 300 ms spacing, so no two cues overlap.
    for (const TalkCue &cue : cues)
        vtt += "\n" + webVttTime(cue.start) + " --> " + webVttTime(cue.start + 250) + "\n" + cue.text.toUtf8() + "\n";
    return vtt;
}

// The words of a cue as tessary shows them.
QString cueWords(const QString &text)
{
    QString words = text;
    // Strips every tag, such as a voice span, so "remark02 <v …>we begin</v>" becomes "remark02 we
    // begin".
    words.remove(QRegularExpression(u"<[^>]*>"_s));
    return words.replace(u"&amp;"_s, u"&"_s);
}

QJsonArray sectionsOf(const QByteArray &json)
{
    // An output that is not JSON, or that has no sections array, gives an empty array, and the
    // later count comparisons then fail.
    return QJsonDocument::fromJson(json).object().value(u"sections"_s).toArray();
}

} // namespace

void TestSearchable::initTestCase()
{
    SKIP_WITHOUT_MEDIA_TOOLS();
    QVERIFY(m_temp.isValid());
    QVERIFY2(QFileInfo::exists(QLatin1String(fontFile)) && QFileInfo::exists(QLatin1String(boldFontFile)),
             "the DejaVu fonts are needed to draw slides; scripts/setup.sh installs fonts-dejavu-core");
    // The test pattern is the third source, so the video runs slide, slide, moving picture, slide.
    QStringList sources{slideSource(slides.at(0)), slideSource(slides.at(1)), u"testsrc2=s=640x360:r=5:d=10"_s,
                        slideSource(slides.at(2))};
    QString log;
    // Encodes with libx264 in yuv420p; the log filled by makeMedia becomes the failure message.
    QVERIFY2(makeMedia(m_temp.filePath(u"talk.mp4"_s), sources, {u"-c:v"_s, u"libx264"_s, u"-pix_fmt"_s, u"yuv420p"_s},
                       true, &log),
             qPrintable(log));
    QVERIFY(writeFile(m_temp.filePath(u"talk.vtt"_s), transcriptVtt(talkCues())));
}

ProgramResult TestSearchable::runOnTalk(const QStringList &arguments)
{
    return runTessary(m_temp.path(), QStringList{u"--input"_s, u"talk.mp4"_s} + arguments);
}

QString TestSearchable::tool(const QString &program, const QStringList &arguments)
{
    ProgramSetup setup;
    setup.workingDirectory = m_temp.path();
    const ProgramResult result = runProgram(program, arguments, setup);
    // A program that never started is reported apart from one that ran and failed, and its message
    // points to installing it.
    if (!result.started)
        return u"<%1 could not be started; scripts/setup.sh installs it>"_s.arg(program);
    // A crash or a non-zero exit returns the error text and output inside the '<' marker.
    if (result.exitStatus != QProcess::NormalExit || result.exitCode != 0)
        return u"<%1 failed: %2>"_s.arg(program, QString::fromUtf8(result.err + result.out));
    return QString::fromUtf8(result.out);
}

void TestSearchable::theSearchableDeckKeepsThePicturesAndGivesTheWords()
{
    // With --ocr eng the slides get their recognised words; the deck, the slide files and the JSON
    // all come from this one run.
    const ProgramResult result =
        runOnTalk({u"--out"_s, u"deck-slides"_s, u"--ocr"_s, u"eng"_s, u"--pdf"_s, u"deck.pdf"_s, u"--json"_s});
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    // Any text on stderr, even a warning, fails the test.
    QCOMPARE(QString::fromUtf8(result.err), QString());
    QCOMPARE(result.exitCode, 0);
    QString invalid;
    // The output is checked against the schema before any of its fields are read.
    QVERIFY2(validateJson(QString::fromUtf8(TESSARY_SCHEMA), result.out, &invalid), qPrintable(invalid));

    // The JSON: each slide's lines as drawn, its title the large top line.
    QStringList titles;
    QStringList texts;
    for (const QJsonValue &section : sectionsOf(result.out)) {
        // Only slide sections count; the video section has no drawn words.
        if (section[u"kind"_s] == u"slide"_s) {
            titles.append(section[u"title"_s].toString());
            texts.append(section[u"text"_s].toString());
        }
    }
    QStringList drawnTitles;
    QStringList drawnTexts;
    for (const DrawnSlide &slide : slides) {
        drawnTitles.append(slide.title);
        // The expected text is the title and bullets one per line, for example "Questions
        // welcome\nThank you for listening".
        drawnTexts.append((QStringList{slide.title} + slide.bullets).join(QLatin1Char('\n')));
    }
    QCOMPARE(titles, drawnTitles);
    QCOMPARE(texts, drawnTexts);

    // The PDF: one page per slide, each picture exactly the slide file's
    // pixels, each page's text the slide's words, each word where the slide
    // shows it.
    const QString extracted = tool(u"pdfimages"_s, {u"-png"_s, u"deck.pdf"_s, u"picture"_s});
    QVERIFY2(!extracted.startsWith(QLatin1Char('<')), qPrintable(extracted));
    for (int k = 1; k <= slides.size(); ++k) {
        // Slide files count from 1 with four digits (slide_0001.png) and pdfimages counts from 0
        // with three (picture-000.png), hence k against k - 1.
        const QImage slide(m_temp.filePath(u"deck-slides/slide_%1.png"_s.arg(k, 4, 10, QLatin1Char('0'))));
        const QImage stored(m_temp.filePath(u"picture-%1.png"_s.arg(k - 1, 3, 10, QLatin1Char('0'))));
        QVERIFY(!slide.isNull());
        QCOMPARE(stored.size(), slide.size());
        // Both are converted to 24-bit RGB, so a difference of format alone does not fail pixels
        // that are identical.
        QVERIFY2(stored.convertToFormat(QImage::Format_RGB888) == slide.convertToFormat(QImage::Format_RGB888),
                 qPrintable(u"page %1"_s.arg(k)));
        const QString page =
            tool(u"pdftotext"_s, {u"-f"_s, QString::number(k), u"-l"_s, QString::number(k), u"deck.pdf"_s, u"-"_s});
        // simplified() folds line breaks and spacing, so only the words and their order are
        // compared.
        QCOMPARE(page.simplified(), drawnTexts.at(k - 1).simplified());
    }
    // There are exactly three pictures, one per slide, and none for the moving picture.
    QVERIFY(!QFileInfo::exists(m_temp.filePath(u"picture-003.png"_s)));
    // The title's first word is drawn at x 30, y 24 (the top of the line box
    // of 36-pixel letters); the hidden word lies on it.
    const QString boxes = tool(u"pdftotext"_s, {u"-bbox"_s, u"-f"_s, u"1"_s, u"-l"_s, u"1"_s, u"deck.pdf"_s, u"-"_s});
    // The box that pdftotext -bbox gives the word Searching, the first word of slide one's title.
    const QRegularExpressionMatch word =
        QRegularExpression(u"xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">Searching<"_s)
            .match(boxes);
    QVERIFY2(word.hasMatch(), qPrintable(boxes));
    const QRectF box(QPointF(word.captured(1).toDouble(), word.captured(2).toDouble()),
                     QPointF(word.captured(3).toDouble(), word.captured(4).toDouble()));
    // The box must lie within x 26-256 and y 20-70, and must be wider than 150 and taller than 20,
    // which leaves a few pixels of slack around the drawn position.
    QVERIFY2(QRectF(26, 20, 230, 50).contains(box) && box.width() > 150 && box.height() > 20,
             qPrintable(u"%1,%2 %3x%4"_s.arg(box.x()).arg(box.y()).arg(box.width()).arg(box.height())));
}

void TestSearchable::theHandoutHoldsEveryCueOnceUnderItsSection()
{
    const ProgramResult result = runOnTalk(
        {u"--out"_s, u"handout-slides"_s, u"--transcript"_s, u"talk.vtt"_s, u"--pdf"_s, u"handout.pdf"_s, u"--json"_s});
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(QString::fromUtf8(result.err), QString());
    QCOMPARE(result.exitCode, 0);
    QString invalid;
    QVERIFY2(validateJson(QString::fromUtf8(TESSARY_SCHEMA), result.out, &invalid), qPrintable(invalid));

    const QList<TalkCue> cues = talkCues();
    const QJsonArray sections = sectionsOf(result.out);
    QStringList kinds;
    for (const QJsonValue &section : sections)
        kinds.append(u"%1 %2-%3"_s.arg(section[u"kind"_s].toString())
                         .arg(section[u"start"_s].toInt())
                         .arg(section[u"end"_s].toInt()));
    // Start and end are read as whole seconds; they are the running sums of the part lengths 10,
    // 16, 10 and 20.
    QCOMPARE(kinds, QStringList({u"slide 0-10"_s, u"slide 10-26"_s, u"video 26-36"_s, u"slide 36-56"_s}));

    // The JSON: each section's cues, in order, with their words.
    QList<QStringList> expected(sections.size());
    for (const TalkCue &cue : cues)
        expected[cue.section].append(cueWords(cue.text));
    for (qsizetype i = 0; i < sections.size(); ++i) {
        QStringList texts;
        for (const QJsonValue &cue : sections.at(i)[u"cues"_s].toArray())
            texts.append(cue[u"text"_s].toString());
        QCOMPARE(texts, expected.at(i));
    }

    // The PDF: a section begins on a page with a slide's picture or the grey
    // tile of the moving picture; its cues follow on that page and the
    // pages after it, up to the next section.
    QList<int> sectionPages;
    // pdfimages -list prints two header lines, hence mid(2); each remaining line begins with the
    // page number of one picture.
    const QStringList imageLines =
        tool(u"pdfimages"_s, {u"-list"_s, u"handout.pdf"_s}).split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
    for (const QString &line : imageLines)
        sectionPages.append(line.simplified().section(QLatin1Char(' '), 0, 0).toInt());
    // pdftotext separates pages with form feeds, so index 0 is page 1.
    const QStringList pages = tool(u"pdftotext"_s, {u"handout.pdf"_s, u"-"_s}).split(QLatin1Char('\f'));
    for (int page = 0; page < pages.size(); ++page) {
        // The moving-picture section is found by the name video0001 in the page text rather than
        // in the picture list.
        if (pages.at(page).contains(u"video0001"_s))
            sectionPages.append(page + 1);
    }
    // Sorting merges the two lists into section order, since each section starts on a later page
    // than the one before.
    std::sort(sectionPages.begin(), sectionPages.end());
    QCOMPARE(sectionPages.size(), sections.size());
    QCOMPARE(sectionPages.first(), 1);
    // The second slide's forty cues do not fit under it.
    QVERIFY2(sectionPages.at(2) - sectionPages.at(1) >= 3,
             qPrintable(u"pages %1 and %2"_s.arg(sectionPages.at(1)).arg(sectionPages.at(2))));

    // All pages joined into one string, so that each cue's position can be compared in reading
    // order.
    const QString whole = pages.join(QLatin1Char(' ')).simplified();
    qsizetype previous = -1;
    for (const TalkCue &cue : cues) {
        const QString words = cueWords(cue.text).simplified();
        const QString token = words.section(QLatin1Char(' '), 0, 0);
        // Each remarkNN token must occur exactly once, so no cue is dropped or repeated.
        QCOMPARE(whole.count(token), 1);
        const qsizetype at = whole.indexOf(words);
        // Each cue must start after the previous one, so the cues keep transcript order across
        // pages.
        QVERIFY2(at > previous, qPrintable(words));
        previous = at;
        int page = 0;
        // The first page holding the token; one exists because its count was just checked as one.
        while (!pages.at(page).contains(token))
            ++page;
        const int first = sectionPages.at(cue.section);
        // The last section runs to one past the final page, so remark62, said after the end, must
        // still land on the last section's pages.
        const int next = cue.section + 1 < sectionPages.size() ? sectionPages.at(cue.section + 1) : pages.size() + 1;
        QVERIFY2(page + 1 >= first && page + 1 < next, qPrintable(u"%1 on page %2"_s.arg(token).arg(page + 1)));
    }
}

void TestSearchable::theChaptersParseAsWebVtt_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QStringList>("titles");

    // Without --ocr the chapters are named by kind and number, with slides and videos counted
    // separately.
    QTest::newRow("numbered without text recognition")
        << QStringList() << QStringList{u"Slide 1"_s, u"Slide 2"_s, u"Video 1"_s, u"Slide 3"_s};
    // With --ocr the slides take their recognised titles, while the video keeps its numbered name.
    QTest::newRow("titled by the slides' titles with text recognition")
        << QStringList{u"--ocr"_s, u"eng"_s}
        << QStringList{slides.at(0).title, slides.at(1).title, u"Video 1"_s, slides.at(2).title};
}

void TestSearchable::theChaptersParseAsWebVtt()
{
    QFETCH(QStringList, options);
    QFETCH(QStringList, titles);

    const ProgramResult result = runOnTalk(
        options + QStringList{u"--out"_s, u"chapter-slides"_s, u"--chapters"_s, u"chapters.vtt"_s, u"--json"_s});
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(QString::fromUtf8(result.err), QString());
    QCOMPARE(result.exitCode, 0);

    // The cues as a WebVTT parser reads them: start, end and text.
    static const char script[] = R"(
import sys, webvtt
for cue in webvtt.read(sys.argv[1]):
    print(cue.start + "|" + cue.end + "|" + cue.text)
)";
    // Python's webvtt package reads the chapters file and prints each cue as start|end|text.
    const QString parsed = tool(u"/usr/bin/python3"_s, {u"-c"_s, QString::fromUtf8(script), u"chapters.vtt"_s});
    QVERIFY2(!parsed.startsWith(QLatin1Char('<')), qPrintable(parsed + u" (python3-webvtt is needed)"_s));
    // Seconds are truncated to whole numbers and written with zero milliseconds, so 26 becomes
    // 00:00:26.000, matching the parser's form.
    const auto time = [](double seconds) {
        const int whole = int(seconds);
        return u"%1:%2:%3.000"_s.arg(whole / 3600, 2, 10, QLatin1Char('0'))
            .arg(whole / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(whole % 60, 2, 10, QLatin1Char('0'));
    };
    QStringList expected;
    const QJsonArray sections = sectionsOf(result.out);
    QCOMPARE(sections.size(), titles.size());
    for (qsizetype i = 0; i < sections.size(); ++i)
        expected.append(time(sections.at(i)[u"start"_s].toDouble()) + u"|"_s + time(sections.at(i)[u"end"_s].toDouble())
                        + u"|"_s + titles.at(i));
    // Empty lines are dropped, so a trailing newline adds no entry.
    QCOMPARE(parsed.split(QLatin1Char('\n'), Qt::SkipEmptyParts), expected);
}

void TestSearchable::whatCannotBeReadStopsBeforeTheVideo_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<bool>("noLanguageData");
    QTest::addColumn<QString>("message");

    // For this row TESSDATA_PREFIX points at the empty temporary directory, so no language data is
    // found.
    QTest::newRow("no language data at all")
        << QStringList{u"--ocr"_s, u"eng"_s} << true
        << u"no text recognition data for language eng: install the package tesseract-ocr-eng"_s;
    // Only the missing language of the plus-joined list is named, and the package name turns
    // chi_sim into chi-sim.
    QTest::newRow("one language of several missing")
        << QStringList{u"--ocr"_s, u"eng+chi_sim"_s} << false
        << u"no text recognition data for language chi_sim: install the package tesseract-ocr-chi-sim"_s;
    // missing.vtt is absent too, yet the message is about zzz, because the language check comes
    // first.
    QTest::newRow("the language data is looked at before the transcript")
        << QStringList{u"--transcript"_s, u"missing.vtt"_s, u"--ocr"_s, u"zzz"_s} << false
        << u"no text recognition data for language zzz: install the package tesseract-ocr-zzz"_s;
    QTest::newRow("a missing transcript") << QStringList{u"--transcript"_s, u"missing.vtt"_s} << false
                                          << u"cannot read the transcript missing.vtt: No such file or directory"_s;
    QTest::newRow("a transcript that is not WebVTT")
        << QStringList{u"--transcript"_s, u"talk.txt"_s} << false
        << u"malformed WebVTT in talk.txt at line 1: the first line is not WEBVTT"_s;
    QTest::newRow("a transcript with a bad timing line, with a deck and chapters asked for")
        << QStringList{u"--transcript"_s, u"bad.vtt"_s, u"--pdf"_s, u"deck.pdf"_s, u"--chapters"_s, u"ch.vtt"_s}
        << false << u"malformed WebVTT in bad.vtt at line 4: a timing line that is not \"start --> end\""_s;
}

void TestSearchable::whatCannotBeReadStopsBeforeTheVideo()
{
    QFETCH(QStringList, options);
    QFETCH(bool, noLanguageData);
    QFETCH(QString, message);

    // The stand-in ffmpeg shows whether the video was ever asked for.
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    StandinFolder folder;
    QVERIFY(makeStandinFolder(temp.path(), &folder));
    QVERIFY(writeFile(QDir(folder.work).filePath(u"talk.txt"_s), "00:00:01:00 - 00:00:02:00\nHello\n"));
    QVERIFY(writeFile(QDir(folder.work).filePath(u"bad.vtt"_s), "WEBVTT\n\n1\n00:01.000 --> 00:02\nx\n"));
    // talk.mp4 is empty, so every row must fail before any frame is read.
    QVERIFY(writeFile(QDir(folder.work).filePath(u"talk.mp4"_s), QByteArray()));
    // Listed after the inputs are written, so the final check sees only what tessary itself would
    // add, such as out.
    const QStringList before = directoryNames(folder.work);
    QProcessEnvironment environment = folder.environment;
    if (noLanguageData)
        environment.insert(u"TESSDATA_PREFIX"_s, temp.path());
    const ProgramResult result =
        runTessary(folder.work, QStringList{u"--input"_s, u"talk.mp4"_s, u"--out"_s, u"out"_s} + options, environment);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    // The message is the only line on stderr, and stdout stays empty.
    QCOMPARE(QString::fromUtf8(result.err), message + u"\n"_s);
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    // No output folder or file may be created.
    QCOMPARE(directoryNames(folder.work), before);
    QVERIFY(!QFileInfo::exists(folder.argsFile));
}

// Creates a QCoreApplication and runs the slots in the order they are declared.
QTEST_GUILESS_MAIN(TestSearchable)
#include "tst_searchable.moc"

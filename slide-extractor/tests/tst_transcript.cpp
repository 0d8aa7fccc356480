/*
 * Tests the reading of WebVTT and the placing of cues. parseWebVtt is fed texts that must either
 * give the listed cues or be refused at a given line with a given reason. readTranscript is
 * checked for the two messages it builds around a file's path. cuesBySection is checked for which
 * section each cue lands in. Cues are compared through describe, which writes each as
 * start-end:text in milliseconds, so that a whole list compares as strings.
 */
#include "chapters.h"
#include "transcript.h"

#include "support.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The transcript read for --transcript: which WebVTT texts are cues and
// which are refused with their line, and which section each cue goes with.
class TestTranscript : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsCues_data();
    void readsCues();
    void refusesWhatIsNotWebVtt_data();
    void refusesWhatIsNotWebVtt();
    void aFileIsNamedInItsMessage();
    void cuesGoWithTheSectionTheyStartIn_data();
    void cuesGoWithTheSectionTheyStartIn();
};

namespace {

// "start-end:text" for each cue.
QStringList describe(const QList<Cue> &cues)
{
    QStringList lines;
    for (const Cue &cue : cues)
        lines.append(u"%1-%2:%3"_s.arg(cue.start).arg(cue.end).arg(cue.text));
    return lines;
}

} // namespace

void TestTranscript::readsCues_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("cues");

    // 01.480 seconds is 1480 ms; the voice tags are dropped, and &amp;, &lt; and &gt; are read
    // after tags are gone, so <all> stays as text.
    QTest::newRow("lindrow's output: voice tags and character references")
        << u"WEBVTT\n\n00:00:01.480 --> 00:00:04.000\n<v Speaker>Good morning, &amp; welcome &lt;all&gt;.\n\n"
           "00:00:07.000 --> 00:00:09.520\n<v Speaker>Thank you.\n\n"_s
        << QStringList{u"1480-4000:Good morning, & welcome <all>."_s, u"7000-9520:Thank you."_s};
    // The byte order mark is dropped, text after WEBVTT and the Kind line stay in the header
    // block, and STYLE and NOTE blocks are skipped, even a bare NOTE. Identifiers come before
    // timing lines, and timing settings are ignored. 01:02.500 is 62500 ms and 10 hours is
    // 36000000 ms. &#233; and &#xE9; both give é, &nbsp; collapses with the space before it, and
    // &lrm; disappears.
    QTest::newRow("identifiers, settings, a header text, notes, styles and several text lines")
        << u"\uFEFFWEBVTT - a talk\nKind: captions\n\nSTYLE\n::cue { color: red }\n\nNOTE a comment\nover lines\n\n"
           "intro\n01:02.500 --> 01:03.000 align:start line:0\n<i>first</i> line\n<c.loud>second</c> line\n\n"
           "NOTE\n\n2\n10:00:00.000 --> 10:00:01.001\nlate &#233;&#xE9; &nbsp;x&lrm;\n"_s
        << QStringList{u"62500-63000:first line second line"_s, u"36000000-36001001:late \u00e9\u00e9 x"_s};
    // A CRLF pair counts as one line end, and 100 hours is 360000000 ms.
    QTest::newRow("lines ending in carriage returns, and hours of three digits")
        << u"WEBVTT\r\n\r\n100:00:00.000 --> 100:00:02.000\r\nhi\r\n"_s << QStringList{u"360000000-360002000:hi"_s};
    QTest::newRow("a header alone has no cue") << u"WEBVTT"_s << QStringList();
    // A timing line followed at once by a blank line makes a cue with empty text.
    QTest::newRow("a cue with no text is still a cue")
        << u"WEBVTT\n\n00:01.000 --> 00:02.000\n\n00:03.000 --> 00:04.000\nx\n"_s
        << QStringList{u"1000-2000:"_s, u"3000-4000:x"_s};
}

void TestTranscript::readsCues()
{
    QFETCH(QString, text);
    QFETCH(QStringList, cues);

    QList<Cue> read;
    WebVttFault fault;
    QVERIFY2(parseWebVtt(text, &read, &fault), qPrintable(u"line %1: %2"_s.arg(fault.line).arg(fault.reason)));
    QCOMPARE(describe(read), cues);
}

void TestTranscript::refusesWhatIsNotWebVtt_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("reason");

    // The reasons as the messages give them; each row also names the line of the refusal, counted
    // from 1.
    const QString header = u"the first line is not WEBVTT"_s;
    const QString noTiming = u"a cue without a timing line"_s;
    const QString badTiming = u"a timing line that is not \"start --> end\""_s;
    const QString arrow = u"\"-->\" in a cue's text (a blank line missing before a cue?)"_s;
    // An empty text splits into one empty line, which is not a header.
    QTest::newRow("an empty file") << QString() << 1 << header;
    QTest::newRow("lindrow's input, not its output") << u"00:00:01:12 - 00:00:04:00\nHello\n"_s << 1 << header;
    QTest::newRow("a header word run on") << u"WEBVTTX\n"_s << 1 << header;
    QTest::newRow("a header in small letters") << u"webvtt\n"_s << 1 << header;
    QTest::newRow("timecodes with frames, as in a transcript")
        << u"WEBVTT\n\n00:00:01:12 --> 00:00:04:00\nHello\n"_s << 3 << badTiming;
    QTest::newRow("a comma before the milliseconds, as in SubRip")
        << u"WEBVTT\n\n1\n00:00:01,000 --> 00:00:02,000\nHello\n"_s << 4 << badTiming;
    // Minutes and seconds must begin with a digit from 0 to 5.
    QTest::newRow("sixty seconds") << u"WEBVTT\n\n00:00:60.000 --> 00:01:00.000\nx\n"_s << 3 << badTiming;
    QTest::newRow("no space before the arrow") << u"WEBVTT\n\n00:01.000--> 00:02.000\nx\n"_s << 3 << badTiming;
    QTest::newRow("a text block with no timing")
        << u"WEBVTT\n\n00:01.000 --> 00:02.000\nx\n\nstray words\nmore words\n"_s << 7 << noTiming;
    QTest::newRow("an identifier with nothing after it") << u"WEBVTT\n\n\n\nlonely\n"_s << 5 << noTiming;
    QTest::newRow("a blank line missing between two cues")
        << u"WEBVTT\n\n00:01.000 --> 00:02.000\nx\n00:03.000 --> 00:04.000\ny\n"_s << 5 << arrow;
    QTest::newRow("the line is counted over carriage returns")
        << u"WEBVTT\r\n\r\n00:01.000 --> 00:02.000\r\nx\r\n\r\n00:03.000 -> 00:04.000\r\n"_s << 6 << noTiming;
}

void TestTranscript::refusesWhatIsNotWebVtt()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    QFETCH(QString, reason);

    // A list filled beforehand shows that a refused text leaves the caller's cues as they were.
    QList<Cue> cues{Cue{1, 2, u"untouched"_s}};
    WebVttFault fault;
    QVERIFY(!parseWebVtt(text, &cues, &fault));
    QCOMPARE(fault.line, line);
    QCOMPARE(fault.reason, reason);
    QCOMPARE(describe(cues), QStringList{u"1-2:untouched"_s});
}

void TestTranscript::aFileIsNamedInItsMessage()
{
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    // A space and a percent sign in the name check that the path goes into the message as it is.
    const QString bad = temp.filePath(u"talk 100%.vtt"_s);
    QVERIFY(writeFile(bad, "WEBVTT\n\n00:01.000 --> 00:02.000\nfine\n\n00:03 --> 00:04\nx\n"));
    QList<Cue> cues;
    QString errorText;
    QVERIFY(!readTranscript(bad, &cues, &errorText));
    QCOMPARE(errorText, u"malformed WebVTT in %1 at line 6: a timing line that is not \"start --> end\""_s.arg(bad));
    const QString missing = temp.filePath(u"missing.vtt"_s);
    QVERIFY(!readTranscript(missing, &cues, &errorText));
    // The reason comes from the file's error string; this is the text given for a missing file.
    QCOMPARE(errorText, u"cannot read the transcript %1: No such file or directory"_s.arg(missing));
    // Neither failure wrote anything to cues.
    QVERIFY(cues.isEmpty());
}

void TestTranscript::cuesGoWithTheSectionTheyStartIn_data()
{
    QTest::addColumn<int>("fps");
    QTest::addColumn<QList<Section>>("sections");
    QTest::addColumn<QList<Cue>>("cues");
    QTest::addColumn<QStringList>("bySection"); // the cues' texts of each section, joined by "|"

    // At 1 fps the three sections start at 0, 10000 and 20000 ms.
    const QList<Section> three{slideSection(0, 9, 0), videoSection(10, 19, 1), slideSection(20, 29, 20)};
    // 9999 is still before 10000, so b stays in the first section although it ends in the second;
    // d starts at 19999 and goes with the video.
    QTest::newRow("a cue goes where it starts, whatever its end") << 1 << three
                                                                  << QList<Cue>{{0, 500, u"a"_s},
                                                                                {9999, 15000, u"b"_s},
                                                                                {10000, 10001, u"c"_s},
                                                                                {19999, 40000, u"d"_s},
                                                                                {20000, 21000, u"e"_s}}
                                                                  << QStringList{u"a|b"_s, u"c|d"_s, u"e"_s};
    QTest::newRow("cues after the end of the talk go with the last section")
        << 1 << three << QList<Cue>{{29999, 30000, u"a"_s}, {30000, 31000, u"b"_s}, {99000000, 99000001, u"c"_s}}
        << QStringList{QString(), QString(), u"a|b|c"_s};
    // Stable sorting by start gives y, x, z, late; x and z both start at 5000 and keep their
    // order.
    QTest::newRow("cues out of order are put in the order of their start, equal starts kept as they came")
        << 1 << three
        << QList<Cue>{{21000, 22000, u"late"_s}, {5000, 6000, u"x"_s}, {1000, 2000, u"y"_s}, {5000, 5500, u"z"_s}}
        << QStringList{u"y|x|z"_s, QString(), u"late"_s};
    // The second section starts at frame 5, so 5 × 1000 = 5000 is compared with start × 4: 1249 ×
    // 4 = 4996 falls short, while 1250 × 4 = 5000 reaches it.
    QTest::newRow("at 4 frames a second a section starts at a quarter second")
        << 4 << QList<Section>{slideSection(0, 4, 0), slideSection(5, 9, 5)}
        << QList<Cue>{{1249, 1300, u"a"_s}, {1250, 1300, u"b"_s}} << QStringList{u"a"_s, u"b"_s};
    // The empty entry and the video both start at frame 16, and the cue goes to the later of them,
    // which leaves the empty one without cues.
    QTest::newRow("an entry that ended as it began gets nothing")
        << 1 << QList<Section>{slideSection(0, 15, 0), slideSection(16, 15, 16), videoSection(16, 30, 1)}
        << QList<Cue>{{16000, 17000, u"a"_s}} << QStringList{QString(), QString(), u"a"_s};
}

void TestTranscript::cuesGoWithTheSectionTheyStartIn()
{
    QFETCH(int, fps);
    QFETCH(QList<Section>, sections);
    QFETCH(QList<Cue>, cues);
    QFETCH(QStringList, bySection);

    QStringList texts;
    // One string per section, so a section with no cues shows as an empty string.
    for (const QList<Cue> &sectionCues : cuesBySection(sections, fps, cues)) {
        QStringList words;
        for (const Cue &cue : sectionCues)
            words.append(cue.text);
        texts.append(words.join(QLatin1Char('|')));
    }
    QCOMPARE(texts, bySection);
}

QTEST_GUILESS_MAIN(TestTranscript)
#include "tst_transcript.moc"

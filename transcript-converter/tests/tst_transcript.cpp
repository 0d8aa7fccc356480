/*
 * Table-driven QtTest cases for the transcript converter, covering three things: the WebVTT text
 * it writes at the default rate, the times it writes at other frame rates, and the warnings it
 * collects. Each test slot reads its rows from the matching _data slot, and QFETCH picks up the
 * columns by name. The tests treat a timing line as two frame timecodes joined by a hyphen. A
 * timing line becomes a cue only when text follows it, and every cue is written with a "<v
 * Speaker>" voice tag under a fixed "WEBVTT" header. The warnings test also checks that asking for
 * warnings never changes the output.
 */
#include "transcript.h"

#include <QTest>

using namespace Qt::StringLiterals;

// QTEST_APPLESS_MAIN at the end creates this object and runs each private slot in turn, with no
// application object.
class TestTranscript : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest pairs each X_data slot with slot X by name and runs X once for each row that X_data
    // adds.
    void convertTranscript_data();
    void convertTranscript();
    void convertAtRate_data();
    void convertAtRate();
    void warnings_data();
    void warnings();
};

void TestTranscript::convertTranscript_data()
{
    QTest::addColumn<QString>("transcript");
    QTest::addColumn<QString>("expected");

    // Every expected output starts with this header, even when no cue is found.
    const QString header = u"WEBVTT\n\n"_s;

    // At 25 fps a frame is 40 ms, so 01:12 gives 1 s + 12 × 40 = 1.480 and 09:13 gives 9.520. The
    // first line has no timing and is dropped. The 05:00 pair is followed at once by another
    // timing line, so it makes no cue. Text lines are trimmed and joined with single spaces.
    QTest::newRow("the worked example of a meeting") << u"Recorded at the spring meeting\n"
                                                        "00:00:01:12 - 00:00:04:00\n"
                                                        "Good morning, everyone.\n"
                                                        "  Let us begin.  \n"
                                                        "\n"
                                                        "00:00:05:00 - 00:00:06:24\n"
                                                        "00:00:07:00-00:00:09:13 (applause)\n"
                                                        "Thank you.\n"_s
                                                     << header
                                                            + u"00:00:01.480 --> 00:00:04.000\n"
                                                              "<v Speaker>Good morning, everyone. Let us begin.\n\n"
                                                              "00:00:07.000 --> 00:00:09.520\n"
                                                              "<v Speaker>Thank you.\n\n"_s;
    // A null QString behaves like an empty transcript.
    QTest::newRow("an empty transcript gives only the header") << QString() << header;
    QTest::newRow("a transcript without timing lines gives only the header")
        << u"just words\nand more words\n"_s << header;
    QTest::newRow("lines ending in CRLF are handled like LF")
        << u"00:00:01:00 - 00:00:02:00\r\nHello\r\nthere\r\n"_s
        << header + u"00:00:01.000 --> 00:00:02.000\n<v Speaker>Hello there\n\n"_s;
    // A CR on its own splits "Hello" from "there" exactly as a LF would.
    QTest::newRow("a lone carriage return ends a line")
        << u"00:00:01:00 - 00:00:02:00\nHello\rthere\n"_s
        << header + u"00:00:01.000 --> 00:00:02.000\n<v Speaker>Hello there\n\n"_s;
    // The bare CR before the second timing line has to end "Hello" there, or the second pair would
    // be read as cue text.
    QTest::newRow("a lone carriage return in a CRLF transcript keeps the cue above it")
        << u"00:00:01:00 - 00:00:02:00\r\nHello\r00:00:03:00 - 00:00:04:00\r\nWorld\r\n"_s
        << header
               + u"00:00:01.000 --> 00:00:02.000\n<v Speaker>Hello\n\n"
                 "00:00:03.000 --> 00:00:04.000\n<v Speaker>World\n\n"_s;
    // The "\r\r" makes a blank line, and a blank line does not end the cue.
    QTest::newRow("old Mac line ends, a lone carriage return after each line")
        << u"00:00:01:00 - 00:00:02:00\rHello\r\rthere\r"_s
        << header + u"00:00:01.000 --> 00:00:02.000\n<v Speaker>Hello there\n\n"_s;
    // The NUL is replaced in place, and the characters around it are kept.
    QTest::newRow("a NUL becomes U+FFFD") << u"00:00:01:00 - 00:00:02:00\nHel"_s + QChar(0) + u"lo\n"_s
                                          << header + u"00:00:01.000 --> 00:00:02.000\n<v Speaker>Hel\uFFFDlo\n\n"_s;
    QTest::newRow("a NUL on a timing line does not change its times")
        << u"00:00:01:00 - 00:00:02:00"_s + QChar(0) + u"\nwords\n"_s
        << header + u"00:00:01.000 --> 00:00:02.000\n<v Speaker>words\n\n"_s;
    // Whitespace-only lines are dropped like empty ones, and the tabs around "second" are trimmed.
    QTest::newRow("blank lines inside a cue do not end it")
        << u"00:00:01:00 - 00:00:02:00\nfirst\n\n   \n\tsecond\t\n\nthird"_s
        << header + u"00:00:01.000 --> 00:00:02.000\n<v Speaker>first second third\n\n"_s;
    // The final pair has no text after it, so only the first cue is written.
    QTest::newRow("a timing line at the end makes no cue")
        << u"00:00:01:00 - 00:00:02:00\nwords\n00:00:03:00 - 00:00:04:00\n"_s
        << header + u"00:00:01.000 --> 00:00:02.000\n<v Speaker>words\n\n"_s;
    QTest::newRow("of two timing lines in a row only the second makes a cue")
        << u"00:00:01:00 - 00:00:02:00\n00:00:03:00 - 00:00:04:00\nwords\n"_s
        << header + u"00:00:03.000 --> 00:00:04.000\n<v Speaker>words\n\n"_s;
    // Any mix of spaces and tabs on either side of the hyphen is accepted.
    QTest::newRow("spaces and a tab around the hyphen still make a timing line")
        << u"00:00:01:00 \t-  00:00:02:00\nwords\n"_s
        << header + u"00:00:01.000 --> 00:00:02.000\n<v Speaker>words\n\n"_s;
    // A malformed timing line inside a cue is kept as text and joins the cue's line.
    QTest::newRow("a single-digit field makes a text line")
        << u"00:00:01:00 - 00:00:02:00\nwords\n0:00:01:00 - 00:00:02:00\n"_s
        << header
               + u"00:00:01.000 --> 00:00:02.000\n"
                 "<v Speaker>words 0:00:01:00 - 00:00:02:00\n\n"_s;
    // Only the timecode pair is read, and the words before and after it are discarded.
    QTest::newRow("text around the pair on a timing line is ignored")
        << u"Speaker A 00:00:01:00 - 00:00:02:00 (laughs)\nwords\n"_s
        << header + u"00:00:01.000 --> 00:00:02.000\n<v Speaker>words\n\n"_s;
    // "100" is read from its last two digits as hour 00, so the start becomes 00:00:01.480.
    QTest::newRow("a longer digit run is matched at its last two digits")
        << u"100:00:01:12 - 00:00:02:00\nwords\n"_s
        << header + u"00:00:01.480 --> 00:00:02.000\n<v Speaker>words\n\n"_s;
    // Cue times are neither swapped nor clamped.
    QTest::newRow("an end before its start passes unchanged")
        << u"00:00:09:00 - 00:00:02:00\nwords\n"_s << header + u"00:00:09.000 --> 00:00:02.000\n<v Speaker>words\n\n"_s;
    // Frame 25 carries to 1.000. 59 s + 99 frames is 1475 + 99 = 1574 frames × 40 ms = 62.960 s,
    // written as 00:01:02.960.
    QTest::newRow("frame fields past 24 give carried times")
        << u"00:00:00:25 - 00:00:59:99\nwords\n"_s << header + u"00:00:01.000 --> 00:01:02.960\n<v Speaker>words\n\n"_s;
    // Each '&' is escaped, including the one that already starts "&amp;". The '>' of an arrow in
    // the text becomes "&gt;".
    QTest::newRow("ampersands and angle brackets in the text are escaped")
        << u"00:00:01:00 - 00:00:02:00\nQ&A: is x < y?\nthen --> done &amp;\n"_s
        << header
               + u"00:00:01.000 --> 00:00:02.000\n"
                 "<v Speaker>Q&amp;A: is x &lt; y? then --&gt; done &amp;amp;\n\n"_s;
    // Text is written in runs of 16384 characters; a pair of surrogates at
    // the end of a run must not be cut in two.
    QTest::newRow("a long line with a character past U+FFFF where a run of text ends")
        << u"00:00:01:00 - 00:00:02:00\n"_s + QString(16383, u'a') + u"\U0001F600 & b\n"_s
        << header + u"00:00:01.000 --> 00:00:02.000\n<v Speaker>"_s + QString(16383, u'a')
               + u"\U0001F600 &amp; b\n\n"_s;
    // Non-ASCII text is not escaped or altered.
    QTest::newRow("text in other scripts passes unchanged")
        << u"00:00:01:00 - 00:00:02:00\nGrüße, 你好\n"_s
        << header + u"00:00:01.000 --> 00:00:02.000\n<v Speaker>Grüße, 你好\n\n"_s;
}

void TestTranscript::convertTranscript()
{
    QFETCH(QString, transcript);
    QFETCH(QString, expected);
    // The leading :: calls the free function rather than this slot of the same name.
    QCOMPARE(::convertTranscript(transcript), expected);
}

void TestTranscript::convertAtRate_data()
{
    QTest::addColumn<QString>("fps");
    QTest::addColumn<QString>("transcript");
    QTest::addColumn<QString>("expected");

    const QString header = u"WEBVTT\n\n"_s;

    // A timing line of 06:24 that is followed by nothing makes no cue here either.
    QTest::newRow("at 25 the worked example comes out as without a rate")
        << u"25"_s << u"Recorded\n00:00:01:12 - 00:00:04:00\nGood morning.\n00:00:05:00 - 00:00:06:24\n"_s
        << header + u"00:00:01.480 --> 00:00:04.000\n<v Speaker>Good morning.\n\n"_s;
    // At 30 fps, frame 15 is 500 ms. Frame 29 is 29000/30 = 966.7 ms, rounded to .967.
    QTest::newRow("at 30 frames count in thirtieths")
        << u"30"_s << u"00:00:01:15 - 00:00:02:29\nwords\n"_s
        << header + u"00:00:01.500 --> 00:00:02.967\n<v Speaker>words\n\n"_s;
    // Drop-frame at 29.97: 00:00:59;29 is frame 1799, and 1799 × 1001/30 rounds to 60027 ms.
    // 00:01:00;02 is label 1802 less 2 dropped frames, so frame 1800, which is 60060 ms. At minute
    // 10 nothing is dropped: 00:10:00;00 is frame 18000 − 2 × 9 = 17982, about 599999.4 ms,
    // written .999.
    QTest::newRow("at 29.97 drop-frame pairs across a minute boundary are cues")
        << u"29.97"_s << u"00:00:59;29 - 00:01:00;02\nfirst\n00:09:59;29 - 00:10:00;00\nsecond\n"_s
        << header
               + u"00:01:00.027 --> 00:01:00.060\n<v Speaker>first\n\n"
                 "00:09:59.966 --> 00:09:59.999\n<v Speaker>second\n\n"_s;
    // The non-drop end is still counted from its frame number at an NTSC rate: 61 × 30 = 1830
    // frames × 1001/30 = 61061 ms.
    QTest::newRow("at 29.97 a drop-frame start may pair with a non-drop end")
        << u"29.97"_s << u"00:01:00;02 - 00:01:01:00\nwords\n"_s
        << header + u"00:01:00.060 --> 00:01:01.061\n<v Speaker>words\n\n"_s;
    // At 59.94, 4 labels are dropped each minute: 00:01:00;04 is frame 3604 − 4 = 3600, which is
    // 60060 ms.
    QTest::newRow("at 59.94 drop-frame pairs are cues")
        << u"59.94"_s << u"00:00:59;59 - 00:01:00;04\nwords\n"_s
        << header + u"00:01:00.043 --> 00:01:00.060\n<v Speaker>words\n\n"_s;
    QTest::newRow("at 25 a drop-frame pair stays a text line")
        << u"25"_s << u"00:00:01:00 - 00:00:02:00\nwords\n00:00:03;00 - 00:00:04;00\nmore\n"_s
        << header
               + u"00:00:01.000 --> 00:00:02.000\n"
                 "<v Speaker>words 00:00:03;00 - 00:00:04;00 more\n\n"_s;
    // 23.976 has no drop-frame, so the line is plain text. With no cue before it, only the header
    // is written.
    QTest::newRow("at 23.976 a drop-frame pair stays a text line")
        << u"23.976"_s << u"00:00:03;00 - 00:00:04;00\nmore\n"_s << header;
}

void TestTranscript::convertAtRate()
{
    QFETCH(QString, fps);
    QFETCH(QString, transcript);
    QFETCH(QString, expected);

    FrameRate rate;
    // The test stops here if any fps text in the table is not a known rate.
    QVERIFY(parseFrameRate(fps, &rate));
    QList<TranscriptWarning> warnings;
    // The warnings list is filled but only the output is compared here.
    QCOMPARE(::convertTranscript(transcript, rate, &warnings), expected);
}

void TestTranscript::warnings_data()
{
    QTest::addColumn<QString>("fps");
    QTest::addColumn<QString>("transcript");
    QTest::addColumn<QStringList>("expected"); // "line: text", line 0 for the whole transcript

    const QString cue = u"00:00:01:00 - 00:00:02:00\nfirst\n"_s;

    QTest::newRow("a clean transcript warns of nothing")
        << u"25"_s << cue + u"00:00:03:00 - 00:00:04:00\nsecond\n"_s << QStringList();
    QTest::newRow("an empty transcript warns of nothing") << u"25"_s << QString() << QStringList();
    QTest::newRow("a transcript of blank lines warns of nothing") << u"25"_s << u"\n  \n\t\n"_s << QStringList();
    // "12:00 - 13:00" has only two fields per side, so it is plain text and not a near miss.
    QTest::newRow("a clock time range in the text is no near miss")
        << u"25"_s << cue + u"Lunch 12:00 - 13:00\n"_s << QStringList();

    // Lines that look like a cue line but are not taken as one.
    QTest::newRow("an en dash between the timecodes")
        << u"25"_s << cue + u"00:00:03:00 \u2013 00:00:04:00\nsecond\n"_s
        << QStringList{u"3: not taken as a cue line: an en dash between the timecodes"_s};
    QTest::newRow("an em dash between the timecodes")
        << u"25"_s << cue + u"00:00:03:00\u201400:00:04:00\n"_s
        << QStringList{u"3: not taken as a cue line: an em dash between the timecodes"_s};
    QTest::newRow("two hyphens between the timecodes")
        << u"25"_s << cue + u"00:00:03:00 -- 00:00:04:00\n"_s
        << QStringList{u"3: not taken as a cue line: '--' between the timecodes"_s};
    QTest::newRow("a WebVTT arrow between the timecodes")
        << u"25"_s << cue + u"00:00:03:00 --> 00:00:04:00\n"_s
        << QStringList{u"3: not taken as a cue line: '-->' between the timecodes"_s};
    QTest::newRow("a ';' before the frames at 25")
        << u"25"_s << cue + u"00:00:03;00 - 00:00:04;00\n"_s
        << QStringList{
               u"3: not taken as a cue line: a ';' before the frames, but 25 fps has no drop-frame timecodes"_s};
    QTest::newRow("a ';' before the frames at 30")
        << u"30"_s << cue + u"00:00:03:00 - 00:00:04;00\n"_s
        << QStringList{
               u"3: not taken as a cue line: a ';' before the frames, but 30 fps has no drop-frame timecodes"_s};
    QTest::newRow("a ';' before the frames at 23.976")
        << u"23.976"_s << cue + u"00:00:03;00 - 00:00:04;00\n"_s
        << QStringList{
               u"3: not taken as a cue line: a ';' before the frames, but 23.976 fps has no drop-frame timecodes"_s};
    QTest::newRow("';' between every field at 29.97")
        << u"29.97"_s << cue + u"00;00;03;00 - 00;00;04;00\n"_s
        << QStringList{u"3: not taken as a cue line: a separator other than ':' between hours, minutes and seconds"_s};
    QTest::newRow("a '.' before the frames") << u"25"_s << cue + u"00:00:03.00 - 00:00:04.00\n"_s
                                             << QStringList{u"3: not taken as a cue line: a '.' before the frames"_s};
    QTest::newRow("a single-digit hour") << u"25"_s << cue + u"0:00:05:00 - 00:00:06:00\n"_s
                                         << QStringList{
                                                u"3: not taken as a cue line: a field that is not two digits wide"_s};
    // An overlong hour in the end time rejects the line, while the start row below is still read.
    QTest::newRow("an end hour of 100") << u"25"_s << cue + u"00:00:05:00 - 100:00:06:00\n"_s
                                        << QStringList{
                                               u"3: not taken as a cue line: a field that is not two digits wide"_s};

    // Lines taken as cue lines all the same.
    QTest::newRow("a start hour of 100 is read at its last two digits")
        << u"25"_s << u"100:00:01:12 - 00:00:02:00\nwords\n"_s
        << QStringList{u"1: a field that is not two digits wide; read as 00:00:01:12 - 00:00:02:00"_s};
    QTest::newRow("three-digit end frames are read at their first two digits")
        << u"25"_s << u"00:00:01:12 - 00:00:02:000\nwords\n"_s
        << QStringList{u"1: a field that is not two digits wide; read as 00:00:01:12 - 00:00:02:00"_s};

    // Cues that players would not show, or show out of turn.
    QTest::newRow("a cue that ends before it starts")
        << u"25"_s << u"00:00:09:00 - 00:00:02:00\nwords\n"_s << QStringList{u"1: the cue ends before it starts"_s};
    QTest::newRow("a cue that ends where it starts")
        << u"25"_s << u"00:00:02:00 - 00:00:02:00\nwords\n"_s << QStringList{u"1: the cue ends where it starts"_s};
    // 04:24 is 4.960 s, one frame before the previous start of 5.000 s.
    QTest::newRow("a cue that starts before the previous one")
        << u"25"_s << u"00:00:05:00 - 00:00:06:00\nfirst\n00:00:04:24 - 00:00:07:00\nsecond\n"_s
        << QStringList{u"3: the cue starts before the previous cue"_s};
    // An equal start does not warn; only a start before the previous one does.
    QTest::newRow("a cue that starts with the previous one is in order")
        << u"25"_s << u"00:00:05:00 - 00:00:06:00\nfirst\n00:00:05:00 - 00:00:07:00\nsecond\n"_s << QStringList();
    // The first pair is followed at once by another timing line, so its reversed times and frame
    // 99 raise nothing.
    QTest::newRow("times of a timing line that makes no cue are not checked")
        << u"25"_s << u"00:00:09:00 - 00:00:02:99\n00:00:03:00 - 00:00:04:00\nwords\n"_s << QStringList();
    // In frame numbers, 00:09:59;29 is 17999 − 2 × 9 = 17981, one frame before 00:10:00;00 at
    // 17982.
    QTest::newRow("order is compared in real time at 29.97 drop-frame")
        << u"29.97"_s << u"00:10:00;00 - 00:10:01;00\nfirst\n00:09:59;29 - 00:10:01;00\nsecond\n"_s
        << QStringList{u"3: the cue starts before the previous cue"_s};

    // Fields past their range, carried over.
    QTest::newRow("frame 25 at 25")
        << u"25"_s << u"00:00:00:25 - 00:00:02:00\nwords\n"_s
        << QStringList{u"1: frame 25 in 00:00:00:25 is past the last frame of a second (24) at 25 fps; carried over"_s};
    QTest::newRow("frame 30 at 30, in the end time")
        << u"30"_s << u"00:00:00:00 - 00:00:01:30\nwords\n"_s
        << QStringList{u"1: frame 30 in 00:00:01:30 is past the last frame of a second (29) at 30 fps; carried over"_s};
    QTest::newRow("frame 29 at 30 is in range") << u"30"_s << u"00:00:00:00 - 00:00:01:29\nwords\n"_s << QStringList();
    QTest::newRow("frame 60 at 59.94 drop-frame")
        << u"59.94"_s << u"00:00:00;60 - 00:00:02;00\nwords\n"_s
        << QStringList{
               u"1: frame 60 in 00:00:00;60 is past the last frame of a second (59) at 59.94 fps; carried over"_s};
    // Minute 1 is not a multiple of ten, so labels ;00 and ;01 do not exist and the reading moves
    // up to ;02.
    QTest::newRow("a label that drop-frame skips")
        << u"29.97"_s << u"00:01:00;00 - 00:01:02;00\nwords\n"_s
        << QStringList{u"1: 00:01:00;00 names a frame that drop-frame timecodes skip; read as 00:01:00;02"_s};

    // Nothing to show at all.
    QTest::newRow("text without any cue line") << u"25"_s << u"just words\n"_s << QStringList{u"0: no cue found"_s};
    QTest::newRow("a near miss as the only cue line")
        << u"25"_s << u"00:00:01:00 \u2013 00:00:02:00\nwords\n"_s
        << QStringList{u"1: not taken as a cue line: an en dash between the timecodes"_s, u"0: no cue found"_s};
    QTest::newRow("a timing line without text")
        << u"25"_s << u"00:00:01:00 - 00:00:02:00\n"_s << QStringList{u"0: no cue found"_s};

    // Characters that have no place in subtitles.
    QTest::newRow("a NUL in the text") << u"25"_s << cue + u"more"_s + QChar(0) + QChar(0) + u"\n"_s
                                       << QStringList{u"3: a NUL character; read as U+FFFD"_s};
    QTest::newRow("a NUL before the first cue")
        << u"25"_s << QChar(0) + u"\n"_s + cue << QStringList{u"1: a NUL character; read as U+FFFD"_s};
    QTest::newRow("a NUL on a timing line") << u"25"_s << u"00:00:01:00 - 00:00:02:00 "_s + QChar(0) + u"\nfirst\n"_s
                                            << QStringList{u"1: a NUL character; read as U+FFFD"_s};
    // A transcript of NULs alone is one line, which gives one NUL warning and then "no cue found".
    QTest::newRow("a transcript of NULs has no cue")
        << u"25"_s << QString(3, QChar(0))
        << QStringList{u"1: a NUL character; read as U+FFFD"_s, u"0: no cue found"_s};

    // A cue's warnings name its timing line, also when lines of its own
    // warnings come between that line and the cue's first text.
    QTest::newRow("a cue's warnings come before those of its later lines")
        << u"25"_s << u"00:00:05:00 - 00:00:04:00\n\n00:00:06.00 - 00:00:07.00\nmore\n"_s
        << QStringList{u"1: the cue ends before it starts"_s, u"3: not taken as a cue line: a '.' before the frames"_s};
    QTest::newRow("a lone CR ends a line for the warnings' line numbers")
        << u"25"_s << u"00:00:01:00 - 00:00:02:00\rfirst\r00:00:03:00 \u2013 00:00:04:00\r\n"_s
        << QStringList{u"3: not taken as a cue line: an en dash between the timecodes"_s};

    // The carried frame 30 at 25 fps puts the start at 1.000 s, before 5.000 s. For the same line,
    // the frame warning comes before the order warning.
    QTest::newRow("several warnings come in line order")
        << u"25"_s
        << u"00:00:05:00 - 00:00:02:00\nfirst\n00:00:03.00 - 00:00:04.00\n"
           "00:00:01:00 - 00:00:01:30\nsecond\n"_s
        << QStringList{u"1: the cue ends before it starts"_s, u"3: not taken as a cue line: a '.' before the frames"_s,
                       u"4: frame 30 in 00:00:01:30 is past the last frame of a second (24) at 25 fps; carried over"_s,
                       u"4: the cue starts before the previous cue"_s};
}

void TestTranscript::warnings()
{
    QFETCH(QString, fps);
    QFETCH(QString, transcript);
    QFETCH(QStringList, expected);

    FrameRate rate;
    QVERIFY(parseFrameRate(fps, &rate));
    QList<TranscriptWarning> warnings;
    const QString output = ::convertTranscript(transcript, rate, &warnings);
    // Warnings are turned into "line: text" strings so that QCOMPARE can show which entry differs.
    QStringList found;
    for (const TranscriptWarning &warning : warnings)
        found.append(u"%1: %2"_s.arg(warning.line).arg(warning.text));
    QCOMPARE(found, expected);

    // Warnings never change what is written.
    QCOMPARE(output, ::convertTranscript(transcript, rate, nullptr));
    // Only at 25 fps is the output expected to match the call without a rate.
    if (fps == u"25"_s)
        QCOMPARE(output, ::convertTranscript(transcript));
}

QTEST_APPLESS_MAIN(TestTranscript)
#include "tst_transcript.moc"

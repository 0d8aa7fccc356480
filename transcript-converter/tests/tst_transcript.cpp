#include "transcript.h"

#include <QtTest>

class TranscriptTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void convertTranscript_data();
    void convertTranscript();
};

void TranscriptTest::convertTranscript_data()
{
    QTest::addColumn<QString>("transcript");
    QTest::addColumn<QString>("expected");

    const QString header = QStringLiteral("WEBVTT\n\n");

    QTest::newRow("the worked example of a meeting")
            << QStringLiteral("Recorded at the spring meeting\n"
                              "00:00:01:12 - 00:00:04:00\n"
                              "Good morning, everyone.\n"
                              "  Let us begin.  \n"
                              "\n"
                              "00:00:05:00 - 00:00:06:24\n"
                              "00:00:07:00-00:00:09:13 (applause)\n"
                              "Thank you.\n")
            << header + QStringLiteral("00:00:01.480 --> 00:00:04.000\n"
                                       "<v Speaker>Good morning, everyone. Let us begin.\n\n"
                                       "00:00:07.000 --> 00:00:09.520\n"
                                       "<v Speaker>Thank you.\n\n");
    QTest::newRow("an empty transcript gives only the header") << QString() << header;
    QTest::newRow("a transcript without timing lines gives only the header")
            << QStringLiteral("just words\nand more words\n") << header;
    QTest::newRow("lines ending in CRLF are handled like LF")
            << QStringLiteral("00:00:01:00 - 00:00:02:00\r\nHello\r\nthere\r\n")
            << header + QStringLiteral("00:00:01.000 --> 00:00:02.000\n<v Speaker>Hello there\n\n");
    QTest::newRow("a lone carriage return does not end a line")
            << QStringLiteral("00:00:01:00 - 00:00:02:00\nHello\rthere\n")
            << header + QStringLiteral("00:00:01.000 --> 00:00:02.000\n<v Speaker>Hello\rthere\n\n");
    QTest::newRow("blank lines inside a cue do not end it")
            << QStringLiteral("00:00:01:00 - 00:00:02:00\nfirst\n\n   \n\tsecond\t\n\nthird")
            << header + QStringLiteral("00:00:01.000 --> 00:00:02.000\n<v Speaker>first second third\n\n");
    QTest::newRow("a timing line at the end makes no cue")
            << QStringLiteral("00:00:01:00 - 00:00:02:00\nwords\n00:00:03:00 - 00:00:04:00\n")
            << header + QStringLiteral("00:00:01.000 --> 00:00:02.000\n<v Speaker>words\n\n");
    QTest::newRow("of two timing lines in a row only the second makes a cue")
            << QStringLiteral("00:00:01:00 - 00:00:02:00\n00:00:03:00 - 00:00:04:00\nwords\n")
            << header + QStringLiteral("00:00:03.000 --> 00:00:04.000\n<v Speaker>words\n\n");
    QTest::newRow("spaces and a tab around the hyphen still make a timing line")
            << QStringLiteral("00:00:01:00 \t-  00:00:02:00\nwords\n")
            << header + QStringLiteral("00:00:01.000 --> 00:00:02.000\n<v Speaker>words\n\n");
    QTest::newRow("a single-digit field makes a text line")
            << QStringLiteral("00:00:01:00 - 00:00:02:00\nwords\n0:00:01:00 - 00:00:02:00\n")
            << header + QStringLiteral("00:00:01.000 --> 00:00:02.000\n"
                                       "<v Speaker>words 0:00:01:00 - 00:00:02:00\n\n");
    QTest::newRow("text around the pair on a timing line is ignored")
            << QStringLiteral("Speaker A 00:00:01:00 - 00:00:02:00 (laughs)\nwords\n")
            << header + QStringLiteral("00:00:01.000 --> 00:00:02.000\n<v Speaker>words\n\n");
    QTest::newRow("a longer digit run is matched at its last two digits")
            << QStringLiteral("100:00:01:12 - 00:00:02:00\nwords\n")
            << header + QStringLiteral("00:00:01.480 --> 00:00:02.000\n<v Speaker>words\n\n");
    QTest::newRow("an end before its start passes unchanged")
            << QStringLiteral("00:00:09:00 - 00:00:02:00\nwords\n")
            << header + QStringLiteral("00:00:09.000 --> 00:00:02.000\n<v Speaker>words\n\n");
    QTest::newRow("frame fields past 24 give carried times")
            << QStringLiteral("00:00:00:25 - 00:00:59:99\nwords\n")
            << header + QStringLiteral("00:00:01.000 --> 00:01:02.960\n<v Speaker>words\n\n");
    QTest::newRow("ampersands and angle brackets in the text are escaped")
            << QStringLiteral("00:00:01:00 - 00:00:02:00\nQ&A: is x < y?\nthen --> done &amp;\n")
            << header + QStringLiteral("00:00:01.000 --> 00:00:02.000\n"
                                       "<v Speaker>Q&amp;A: is x &lt; y? then --&gt; done &amp;amp;\n\n");
    QTest::newRow("text in other scripts passes unchanged")
            << QStringLiteral("00:00:01:00 - 00:00:02:00\nGrüße, 你好\n")
            << header + QStringLiteral("00:00:01.000 --> 00:00:02.000\n<v Speaker>Grüße, 你好\n\n");
}

void TranscriptTest::convertTranscript()
{
    QFETCH(QString, transcript);
    QFETCH(QString, expected);
    QCOMPARE(::convertTranscript(transcript), expected);
}

QTEST_APPLESS_MAIN(TranscriptTest)
#include "tst_transcript.moc"

/*
 * Tests the console helpers on real descriptors, one data row per case. writeConsole writes to a
 * temporary file that is read back by descriptor. writeResult writes to a full device, a pipe with
 * no reader and a plain file. invalidUtf8Argument is called on argument lists holding valid and
 * invalid UTF-8.
 */
#include "console.h"

#include <QTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

class TestConsole : public QObject
{
    Q_OBJECT

private slots:
    void writesTheTextAsUtf8_data();
    void writesTheTextAsUtf8();
    void aResultThatDoesNotArriveIsReported_data();
    void aResultThatDoesNotArriveIsReported();
    void argumentsThatAreNotUtf8AreFound_data();
    void argumentsThatAreNotUtf8AreFound();
};

void TestConsole::writesTheTextAsUtf8_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("one message line arrives whole")
        << QStringList{u"Invalid fps value\n"_s} << QByteArray("Invalid fps value\n");
    QTest::newRow("texts of separate calls follow each other in order")
        << QStringList{u"a\t"_s, u"b"_s, u" - c\n"_s} << QByteArray("a\tb - c\n");
    QTest::newRow("non-ASCII text is written as UTF-8") << QStringList{u"Vortrag \u00fcber \u20ac\n"_s}
                                                        << QByteArray("Vortrag \xc3\xbc"
                                                                      "ber \xe2\x82\xac\n");
    QTest::newRow("carriage returns and no final line feed pass as they are")
        << QStringList{u"\rframe 1 of 2"_s, u"\rframe 2 of 2"_s} << QByteArray("\rframe 1 of 2\rframe 2 of 2");
    // An empty text must leave the file empty.
    QTest::newRow("an empty text writes nothing") << QStringList{QString()} << QByteArray();
}

void TestConsole::writesTheTextAsUtf8()
{
    QFETCH(QStringList, texts);
    QFETCH(QByteArray, bytes);

    FILE *stream = std::tmpfile();
    QVERIFY(stream);
    for (const QString &text : texts)
        writeConsole(stream, text);
    // Read past the C stream's buffer: each call must have flushed its text.
    QByteArray written(bytes.size() + 16, '\0');
    // pread at offset 0 reads the descriptor directly without moving the stream position, so it
    // sees only bytes already flushed out of stdio.
    const ssize_t got = ::pread(fileno(stream), written.data(), size_t(written.size()), 0);
    QVERIFY(got >= 0);
    // Asking for 16 bytes more than expected lets any surplus output fail the comparison; truncate
    // keeps only what arrived.
    written.truncate(qsizetype(got));
    std::fclose(stream);
    QCOMPARE(written, bytes);
}

void TestConsole::aResultThatDoesNotArriveIsReported_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("arrives");
    QTest::addColumn<QString>("reason");

    // /dev/full opens but fails every write with ENOSPC, whose system message is the expected
    // reason.
    QTest::newRow("a full device") << u"/dev/full"_s << false << u"No space left on device"_s;
    QTest::newRow("a pipe whose reader went away") << u"pipe"_s << false << u"Broken pipe"_s;
    QTest::newRow("an ordinary file") << u"file"_s << true << QString();
}

void TestConsole::aResultThatDoesNotArriveIsReported()
{
    QFETCH(QString, target);
    QFETCH(bool, arrives);
    QFETCH(QString, reason);

    FILE *stream = nullptr;
    if (target == u"pipe"_s) {
        int ends[2];
        QCOMPARE(::pipe(ends), 0);
        ::close(ends[0]);
        stream = ::fdopen(ends[1], "w");
    } else if (target == u"file"_s) {
        stream = std::tmpfile();
    } else {
        stream = std::fopen(QFile::encodeName(target).constData(), "w");
    }
    QVERIFY(stream);
    // A program would end by SIGPIPE; the test looks at the write itself.
    const auto previous = std::signal(SIGPIPE, SIG_IGN);
    // The sentinel shows that a successful write leaves errorText alone.
    QString errorText = u"untouched"_s;
    const bool written = writeResult(stream, u"00:00:00 - 00:00:07\tslides/slide_0001.png\n"_s, &errorText);
    // The old disposition is restored before any check, because a failing QCOMPARE returns at once
    // and would leave SIGPIPE ignored.
    std::signal(SIGPIPE, previous);
    std::fclose(stream);
    QCOMPARE(written, arrives);
    // Rows that arrive expect the sentinel; the others expect the system's message for the failed
    // write.
    QCOMPARE(errorText, arrives ? u"untouched"_s : reason);
}

void TestConsole::argumentsThatAreNotUtf8AreFound_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");
    QTest::addColumn<int>("position");

    // -1 means every argument is valid UTF-8; otherwise the expected value is the index of the
    // first bad argument, counting the program name as 0.
    QTest::newRow("plain ASCII") << QList<QByteArray>{"tessary", "--input", "talk.mp4"} << -1;
    QTest::newRow("accents and symbols in UTF-8")
        << QList<QByteArray>{"quorrin", "--input", "caf\xc3\xa9 \xe2\x82\xac.wav"} << -1;
    QTest::newRow("an empty argument") << QList<QByteArray>{"lindrow", ""} << -1;
    QTest::newRow("a Latin-1 byte") << QList<QByteArray>{"quorrin", "--input", "caf\xe9.wav"} << 2;
    // Arguments 2 and 4 are both bad; the lower index is expected.
    QTest::newRow("only the first bad one is named")
        << QList<QByteArray>{"tessary", "--out", "\xff", "--input", "\xfe"} << 2;
    QTest::newRow("a sequence cut short at the end") << QList<QByteArray>{"lindrow", "ab\xe2\x82"} << 1;
    // The overlong and surrogate rows have the byte shapes of valid sequences, so the check must
    // go beyond lead and continuation bits.
    QTest::newRow("an overlong encoding of a slash") << QList<QByteArray>{"lindrow", "a\xc0\xaf"
                                                                                     "b"}
                                                     << 1;
    QTest::newRow("an encoded surrogate") << QList<QByteArray>{"lindrow", "\xed\xa0\x80"} << 1;
    // Index 0 shows that the program name is checked too.
    QTest::newRow("the program name itself") << QList<QByteArray>{"t\xe9ssary", "--help"} << 0;
}

void TestConsole::argumentsThatAreNotUtf8AreFound()
{
    QFETCH(QList<QByteArray>, arguments);
    QFETCH(int, position);

    // The pointers stay valid because arguments outlives the call. The list has no trailing null
    // entry, so only the count bounds it.
    QList<const char *> argv;
    for (const QByteArray &argument : arguments)
        argv.append(argument.constData());
    QCOMPARE(invalidUtf8Argument(int(argv.size()), argv.constData()), position);
}

QTEST_GUILESS_MAIN(TestConsole)
#include "tst_console.moc"

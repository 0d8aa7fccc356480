/*
 * Tests the progress line: on a pseudo-terminal each row's steps must produce exactly the expected
 * bytes, and on a file or pipe nothing at all. Steps are written as short texts and turned into
 * calls by apply. Terminal gives a raw pty whose written bytes are read back unchanged on the
 * controller side, up to a '#' mark.
 */
#include "progressline.h"

#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// One step done to a progress line in a table row: "show:TEXT",
// "force:TEXT", "clear" or "end".
void apply(ProgressLine *line, const QString &step)
{
    // "show:" is five characters and "force:" six, so mid takes the text after the prefix; a force
    // step passes true to showProgress.
    if (step.startsWith(u"show:"_s))
        showProgress(line, step.mid(5));
    else if (step.startsWith(u"force:"_s))
        showProgress(line, step.mid(6), true);
    else if (step == u"clear"_s)
        clearProgress(line);
    else if (step == u"end"_s)
        endProgress(line);
    else
        QFAIL(qPrintable(u"unknown step "_s + step));
}

// A pseudo-terminal in raw mode: what is written to `terminal` is read back
// unchanged from `controller`.
struct Terminal
{
    int controller = -1;
    FILE *terminal = nullptr;

    bool open()
    {
        // O_NOCTTY keeps the pty from becoming the test's controlling terminal; grantpt and
        // unlockpt must succeed before the terminal side can be opened through its ptsname.
        controller = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (controller < 0 || ::grantpt(controller) != 0 || ::unlockpt(controller) != 0)
            return false;
        const int fd = ::open(::ptsname(controller), O_RDWR | O_NOCTTY);
        if (fd < 0)
            return false;
        termios mode;
        if (::tcgetattr(fd, &mode) != 0)
            return false;
        ::cfmakeraw(&mode);
        if (::tcsetattr(fd, TCSANOW, &mode) != 0)
            return false;
        terminal = ::fdopen(fd, "w");
        return terminal != nullptr;
    }

    // Everything written so far: a mark is written last and read up to.
    QByteArray readAll()
    {
        // Bytes still in the FILE buffer are flushed along with the mark; reading stops once the
        // data ends in '#', which no expected screen contains.
        std::fputs("#", terminal);
        std::fflush(terminal);
        QByteArray bytes;
        while (!bytes.endsWith('#')) {
            pollfd ready{controller, POLLIN, 0};
            // Nothing for ten seconds, or a failed read, returns what came so far with "<no mark>"
            // added, so the comparison fails and shows it.
            if (::poll(&ready, 1, 10000) <= 0)
                return bytes + "<no mark>";
            char chunk[256];
            const ssize_t got = ::read(controller, chunk, sizeof chunk);
            if (got <= 0)
                return bytes + "<no mark>";
            bytes.append(chunk, got);
        }
        bytes.chop(1);
        return bytes;
    }

    ~Terminal()
    {
        if (terminal)
            std::fclose(terminal);
        if (controller >= 0)
            ::close(controller);
    }
};

} // namespace

class TestProgressLine : public QObject
{
    Q_OBJECT

private slots:
    void drawsOnATerminal_data();
    void drawsOnATerminal();
    void staysSilentElsewhere_data();
    void staysSilentElsewhere();
};

void TestProgressLine::drawsOnATerminal_data()
{
    QTest::addColumn<qint64>("interval");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QByteArray>("screen");

    // A whole hour between updates: a quick second update is skipped for
    // sure. None at all: every update is shown.
    const qint64 hour = 3600 * 1000;
    QTest::newRow("the first update is shown at once")
        << hour << QStringList{u"show:frame 1 of 3"_s} << QByteArray("\rframe 1 of 3");
    QTest::newRow("a quick second update is skipped")
        << hour << QStringList{u"show:frame 1 of 3"_s, u"show:frame 2 of 3"_s} << QByteArray("\rframe 1 of 3");
    QTest::newRow("a forced update is shown however quick")
        << hour << QStringList{u"show:frame 1 of 3"_s, u"force:frame 3 of 3"_s}
        << QByteArray("\rframe 1 of 3\rframe 3 of 3");
    QTest::newRow("an update after the interval is shown")
        << qint64(0) << QStringList{u"show:a"_s, u"show:b"_s} << QByteArray("\ra\rb");
    // The first text has 24 characters and the second 19, so five spaces follow the second to
    // cover the rest.
    QTest::newRow("a shorter text is padded over a longer one")
        << hour << QStringList{u"show:Scanned 1:00:00 of audio"_s, u"force:Writing part 1 of 9"_s}
        << QByteArray("\rScanned 1:00:00 of audio\rWriting part 1 of 9     ");
    // Clearing writes a return, as many spaces as the shown text has (three for "abc") and another
    // return.
    QTest::newRow("clearing blanks the line and returns to its start")
        << hour << QStringList{u"show:abc"_s, u"clear"_s} << QByteArray("\rabc\r   \r");
    QTest::newRow("ending keeps the text and moves to the next line")
        << hour << QStringList{u"show:frame 2 of 2"_s, u"end"_s} << QByteArray("\rframe 2 of 2\n");
    QTest::newRow("clearing or ending with nothing shown writes nothing")
        << hour << QStringList{u"clear"_s, u"end"_s} << QByteArray();
    QTest::newRow("a cleared line is cleared only once")
        << hour << QStringList{u"show:ab"_s, u"clear"_s, u"clear"_s, u"end"_s} << QByteArray("\rab\r  \r");
    // The cleared line counts as empty, so the next text starts with its own return and needs no
    // padding.
    QTest::newRow("after clearing the next update is shown at once and padded over nothing")
        << hour << QStringList{u"show:abcdef"_s, u"clear"_s, u"show:xy"_s} << QByteArray("\rabcdef\r      \r\rxy");
    // The literal is split because a hex escape takes every following hex digit: "\xbcber" would
    // swallow "be" into the escape.
    QTest::newRow("non-ASCII text is written as UTF-8") << hour << QStringList{u"show:\u00fcber"_s}
                                                        << QByteArray("\r\xc3\xbc"
                                                                      "ber");
}

void TestProgressLine::drawsOnATerminal()
{
    QFETCH(qint64, interval);
    QFETCH(QStringList, steps);
    QFETCH(QByteArray, screen);

    Terminal terminal;
    if (!terminal.open())
        QSKIP("no pseudo-terminal available");
    ProgressLine line = progressLineOn(terminal.terminal);
    QVERIFY(line.enabled);
    line.interval = interval;
    for (const QString &step : steps)
        apply(&line, step);
    QCOMPARE(terminal.readAll(), screen);
}

void TestProgressLine::staysSilentElsewhere_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a file sees nothing") << u"file"_s;
    QTest::newRow("a pipe sees nothing") << u"pipe"_s;
}

void TestProgressLine::staysSilentElsewhere()
{
    QFETCH(QString, kind);

    int readEnd = -1;
    FILE *stream = nullptr;
    if (kind == u"file"_s) {
        stream = std::tmpfile();
        QVERIFY(stream);
        // The descriptor is duplicated so the bytes can still be read after fclose closes the
        // stream's own one; pread from offset 0 then reads them whatever the shared offset.
        readEnd = ::dup(fileno(stream));
    } else {
        int ends[2];
        QCOMPARE(::pipe(ends), 0);
        readEnd = ends[0];
        stream = ::fdopen(ends[1], "w");
        QVERIFY(stream);
    }

    ProgressLine line = progressLineOn(stream);
    QVERIFY(!line.enabled);
    line.interval = 0;
    for (const QString &step : {u"show:frame 1 of 2"_s, u"force:frame 2 of 2"_s, u"clear"_s, u"show:x"_s, u"end"_s})
        apply(&line, step);
    // The mark goes through the same stream, so it proves the stream works and any other byte read
    // back came from the progress line.
    std::fputs("#", stream);
    std::fclose(stream);

    QByteArray bytes(64, '\0');
    const ssize_t got = kind == u"file"_s ? ::pread(readEnd, bytes.data(), 64, 0) : ::read(readEnd, bytes.data(), 64);
    ::close(readEnd);
    QVERIFY(got >= 0);
    bytes.truncate(qsizetype(got));
    QCOMPARE(bytes, QByteArray("#"));
}

QTEST_GUILESS_MAIN(TestProgressLine)
#include "tst_progressline.moc"

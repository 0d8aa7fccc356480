#include "mediatool.h"

#include "files.h"
#include "standin.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

using Settings = QMap<QString, QString>;
// Lets the settings map be a QTest data column.
Q_DECLARE_METATYPE(Settings)

class TestMediaTool : public QObject
{
    Q_OBJECT

private slots:
    void classifiesHowTheRunEnded_data();
    void classifiesHowTheRunEnded();
    void reportsAMissingProgram_data();
    void reportsAMissingProgram();
    void boundsTheErrorTail_data();
    void boundsTheErrorTail();
    void givesTheChildNoInput_data();
    void givesTheChildNoInput();
    void passesTheArgumentsAsTheyAre();
    void capturesNothingWhenForwarding();
    void streamsBytesInOrder_data();
    void streamsBytesInOrder();
    void stopsWhenTheConsumerAsks();
    void streamsTwoOutputsAtOnce_data();
    void streamsTwoOutputsAtOnce();
    void stopsTwoStreamsWhenEitherConsumerAsks_data();
    void stopsTwoStreamsWhenEitherConsumerAsks();
    void runsAJobBesideAStream();
    void stopsAJob();
    void streamsWhileForwardingStandardError();

private:
    // One temporary folder for the whole test object; file names carry a size or a row number so
    // rows do not overwrite each other.
    QTemporaryDir m_folder;
};

void TestMediaTool::classifiesHowTheRunEnded_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<Settings>("settings");
    QTest::addColumn<int>("startTimeout");
    QTest::addColumn<bool>("succeeded");
    QTest::addColumn<bool>("crashed");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QByteArray>("standardOutput");
    QTest::addColumn<QString>("errorText");

    // The expected errorText shows what toolErrorText does here: "  a warning\n" comes back as "a
    // warning", without the leading spaces or the final line feed.
    QTest::newRow("a clean run keeps its answer and its messages")
        << u"ffprobe"_s << Settings{{u"STDOUT"_s, u"44100,2\n"_s}, {u"STDERR"_s, u"  a warning\n"_s}} << -1 << true
        << false << 0 << QByteArray("44100,2\n") << u"a warning"_s;
    // startTimeout -1 waits without bound; 30000 bounds the start. Both must end the same way.
    QTest::newRow("a run with a bounded start ends the same way")
        << u"ffprobe"_s << Settings{{u"STDOUT"_s, u"8000,1"_s}} << 30000 << true << false << 0 << QByteArray("8000,1")
        << QString();
    QTest::newRow("an exit code is passed on with the messages")
        << u"ffmpeg"_s << Settings{{u"EXIT"_s, u"3"_s}, {u"STDERR"_s, u"in.wav: Invalid data found\n"_s}} << -1 << false
        << false << 3 << QByteArray() << u"in.wav: Invalid data found"_s;
    // FFMPEG_EXIT, named after the tool, outranks the shared EXIT, so the exit code is 4, not 9.
    QTest::newRow("the tool's own setting wins over the shared one")
        << u"ffmpeg"_s << Settings{{u"EXIT"_s, u"9"_s}, {u"FFMPEG_EXIT"_s, u"4"_s}} << 30000 << false << false << 4
        << QByteArray() << QString();
    // FFPROBE_EXIT is ignored when running ffmpeg, which then exits 0.
    QTest::newRow("another tool's setting does not apply") << u"ffmpeg"_s << Settings{{u"FFPROBE_EXIT"_s, u"4"_s}} << -1
                                                           << true << false << 0 << QByteArray() << QString();
    // The -1 exit code is never compared, because the test skips exitCode when crashed is true.
    QTest::newRow("a crash is told from an exit")
        << u"ffmpeg"_s << Settings{{u"SIGNAL"_s, u"KILL"_s}, {u"STDERR"_s, u"dying"_s}} << -1 << false << true << -1
        << QByteArray() << u"dying"_s;
    QTest::newRow("a crash after a bounded start is told from an exit")
        << u"ffprobe"_s << Settings{{u"SIGNAL"_s, u"TERM"_s}} << 30000 << false << true << -1 << QByteArray()
        << QString();
}

void TestMediaTool::classifiesHowTheRunEnded()
{
    QFETCH(QString, program);
    QFETCH(Settings, settings);
    QFETCH(int, startTimeout);
    QFETCH(bool, succeeded);
    QFETCH(bool, crashed);
    QFETCH(int, exitCode);
    QFETCH(QByteArray, standardOutput);
    QFETCH(QString, errorText);

    const ScopedEnvironment standins(standinEnvironment(settings));
    ToolRun run;
    run.program = program;
    run.startTimeout = startTimeout;
    const ToolResult result = runTool(run);
    // started, finished and an empty errorString hold for every row: a crash counts as a finished
    // run, not as a failed start.
    QVERIFY(result.started);
    QVERIFY(result.finished);
    QVERIFY(result.errorString.isEmpty());
    QCOMPARE(toolSucceeded(result), succeeded);
    QCOMPARE(result.crashed, crashed);
    if (!crashed)
        QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.standardOutput, standardOutput);
    QCOMPARE(toolErrorText(result), errorText);
}

void TestMediaTool::reportsAMissingProgram_data()
{
    QTest::addColumn<int>("startTimeout");
    QTest::addColumn<QString>("kind");

    // kind picks the entry point: "block", "stream", "two" or "job", the same modes the helper
    // program takes.
    QTest::newRow("a run that waits for its end") << -1 << u"block"_s;
    QTest::newRow("a run with a bounded start") << 30000 << u"block"_s;
    QTest::newRow("a streaming run") << -1 << u"stream"_s;
    QTest::newRow("a streaming run with a bounded start") << 30000 << u"stream"_s;
    QTest::newRow("a run read on two streams") << -1 << u"two"_s;
    QTest::newRow("a run read on two streams, with a bounded start") << 30000 << u"two"_s;
    QTest::newRow("a job") << -1 << u"job"_s;
}

void TestMediaTool::reportsAMissingProgram()
{
    QFETCH(int, startTimeout);
    QFETCH(QString, kind);

    QTemporaryDir empty;
    QVERIFY(empty.isValid());
    // With tools looked up only in an empty folder, ffmpeg cannot be found, so every entry point
    // must fail to start.
    const ScopedEnvironment noTools(noToolsEnvironment(empty.path()));
    ToolRun run;
    run.program = u"ffmpeg"_s;
    run.startTimeout = startTimeout;
    int calls = 0;
    const ToolBytesConsumer count = [&](const char *, qsizetype size) {
        ++calls;
        return size;
    };
    ToolResult result;
    if (kind == u"stream"_s) {
        result = runToolStreaming(run, ToolStream(), count);
    } else if (kind == u"two"_s) {
        run.arguments = {u"-"_s, toolSecondOutputArgument()};
        result = runToolTwoStreams(run, ToolStream(), count, count);
    } else if (kind == u"job"_s) {
        ToolJob job = startToolJob(run);
        result = finishToolJob(&job);
        // A job that never started leaves no process behind.
        QVERIFY(!job.process);
    } else {
        result = runTool(run);
    }
    QVERIFY(!result.started);
    QVERIFY(!result.finished);
    QVERIFY(!toolSucceeded(result));
    QVERIFY2(!result.errorString.isEmpty(), "a failed start names its reason");
    // No consumer may be called when nothing started.
    QCOMPARE(calls, 0);
}

void TestMediaTool::boundsTheErrorTail_data()
{
    QTest::addColumn<QString>("unit");
    QTest::addColumn<qsizetype>("limit");

    // limit becomes errorTailLimit in bytes. The error is 5000 units plus markers, far over each
    // limit.
    QTest::newRow("a long ASCII error keeps its end") << u"x"_s << qsizetype(100);
    // With ü: 101 bytes minus the 4 of " END" leaves 97, an odd number of two-byte characters'
    // bytes, so a plain 101-byte cut would start inside one.
    QTest::newRow("a long error in two-byte characters never starts inside one") << u"\u00fc"_s << qsizetype(101);
    QTest::newRow("a long error in three-byte characters never starts inside one") << u"\u20ac"_s << qsizetype(100);
    // A negative limit keeps the whole error.
    QTest::newRow("no limit keeps everything") << u"ab"_s << qsizetype(-1);
}

void TestMediaTool::boundsTheErrorTail()
{
    QFETCH(QString, unit);
    QFETCH(qsizetype, limit);

    // START and END mark both ends, so a kept tail must end with the last unit and " END".
    const QString error = u"START "_s + unit.repeated(5000) + u" END"_s;
    const QByteArray bytes = error.toUtf8();
    // Both runners must apply the same bound.
    for (const bool streaming : {false, true}) {
        const ScopedEnvironment standins(standinEnvironment({{u"STDERR"_s, error}, {u"EXIT"_s, u"1"_s}}));
        ToolRun run;
        run.program = u"ffmpeg"_s;
        run.errorTailLimit = limit;
        const ToolResult result =
            streaming ? runToolStreaming(run, ToolStream(), [](const char *, qsizetype size) { return size; })
                      : runTool(run);
        QCOMPARE(result.exitCode, 1);
        if (limit < 0) {
            QCOMPARE(result.errorTail, bytes);
            continue;
        }
        QVERIFY(result.errorTail.size() <= limit);
        // At most two bytes may be dropped to reach a character start, since no unit here is
        // longer than three bytes.
        QVERIFY(result.errorTail.size() > limit - 3);
        QVERIFY(bytes.endsWith(result.errorTail));
        // A first byte of the form 10xxxxxx is a UTF-8 continuation byte, that is, a cut inside a
        // character.
        QVERIFY((uchar(result.errorTail.at(0)) & 0xC0) != 0x80);
        QVERIFY(QString::fromUtf8(result.errorTail).endsWith(unit + u" END"_s));
        // Round-tripping through QString proves the tail is valid UTF-8, since invalid bytes would
        // come back replaced.
        QCOMPARE(QString::fromUtf8(result.errorTail).toUtf8(), result.errorTail);
    }
}

void TestMediaTool::givesTheChildNoInput_data()
{
    QTest::addColumn<bool>("streaming");
    QTest::newRow("a run that waits for its end") << false;
    QTest::newRow("a streaming run") << true;
}

void TestMediaTool::givesTheChildNoInput()
{
    QFETCH(bool, streaming);

    // The stand-in reads its input to the end before it answers: with an
    // open pipe nobody writes to, it would wait for ever.
    const QString stdinLog = m_folder.filePath(u"stdin-%1"_s.arg(streaming));
    const ScopedEnvironment standins(standinEnvironment({{u"STDIN_LOG"_s, stdinLog}, {u"STDOUT"_s, u"done"_s}}));
    ToolRun run;
    run.program = u"ffmpeg"_s;
    // pipe:0 makes the child read standard input, the case the existing comment above describes.
    run.arguments = {u"-i"_s, u"pipe:0"_s};
    QByteArray streamed;
    const ToolResult result = streaming ? runToolStreaming(run, ToolStream(),
                                                           [&](const char *data, qsizetype size) {
                                                               streamed.append(data, size);
                                                               return size;
                                                           })
                                        : runTool(run);
    QVERIFY(toolSucceeded(result));
    QCOMPARE(streaming ? streamed : result.standardOutput, QByteArray("done"));
    // An empty log means the child saw end of input at once, with no bytes.
    QCOMPARE(readFile(stdinLog), QByteArray());
}

void TestMediaTool::passesTheArgumentsAsTheyAre()
{
    const QString log = m_folder.filePath(u"arguments"_s);
    const ScopedEnvironment standins(standinEnvironment({{u"LOG"_s, log}}));
    // Shell characters, an empty argument and non-ASCII text must arrive unchanged, so no shell
    // expansion or quoting may touch the list.
    const QStringList arguments{u"-i"_s,       u"./a b.wav"_s,  u"$HOME"_s, u"*"_s,
                                u"'quoted'"_s, u"; rm -rf x"_s, QString(),  u"\u00fcber"_s};
    ToolRun run;
    run.program = u"ffprobe"_s;
    run.arguments = arguments;
    QVERIFY(toolSucceeded(runTool(run)));
    run.program = u"ffmpeg"_s;
    QVERIFY(toolSucceeded(runToolStreaming(run, ToolStream(), [](const char *, qsizetype size) { return size; })));
    // One recorded call per run, each with exactly the list given.
    QCOMPARE(recordedCalls(log), (QList<QStringList>{arguments, arguments}));
}

void TestMediaTool::capturesNothingWhenForwarding()
{
    // The child talks to the user directly: its texts appear in this test's
    // own output, and the result keeps none of them.
    const ScopedEnvironment standins(
        standinEnvironment({{u"STDOUT"_s, u"forwarded\n"_s}, {u"STDERR"_s, u"forwarded\n"_s}, {u"EXIT"_s, u"2"_s}}));
    ToolRun run;
    run.program = u"ffmpeg"_s;
    run.channels = QProcess::ForwardedChannels;
    const ToolResult result = runTool(run);
    QVERIFY(result.started);
    QVERIFY(result.finished);
    QVERIFY(!result.crashed);
    // The exit code still comes through although nothing is captured.
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.standardOutput.isEmpty());
    QVERIFY(result.errorTail.isEmpty());
}

void TestMediaTool::streamsBytesInOrder_data()
{
    QTest::addColumn<qsizetype>("streamSize");
    QTest::addColumn<qsizetype>("recordSize");
    QTest::addColumn<qsizetype>("blockSize");
    QTest::addColumn<qsizetype>("pipeSize");

    // recordSize 1 lets the consumer take every byte; blockSize bounds each read; a nonzero
    // pipeSize asks for a larger pipe.
    QTest::newRow("a consumer that takes every byte")
        << qsizetype(300000) << qsizetype(1) << qsizetype(1 << 18) << qsizetype(0);
    QTest::newRow("whole records across small blocks")
        << qsizetype(300000) << qsizetype(12) << qsizetype(1000) << qsizetype(0);
    // 300007 bytes in 8-byte records give 37500 whole records, with 7 bytes left over.
    QTest::newRow("a stream that ends inside a record leaves its start over")
        << qsizetype(300007) << qsizetype(8) << qsizetype(4096) << qsizetype(0);
    // 5000-byte records over 1024-byte reads: unaccepted bytes must be offered again together with
    // new ones until a whole record has gathered.
    QTest::newRow("records larger than a block are gathered")
        << qsizetype(100000) << qsizetype(5000) << qsizetype(1024) << qsizetype(0);
    QTest::newRow("an enlarged pipe delivers the same bytes")
        << qsizetype(3000000) << qsizetype(4) << qsizetype(1 << 18) << qsizetype(1 << 20);
    QTest::newRow("an empty stream calls nothing") << qsizetype(0) << qsizetype(4) << qsizetype(4096) << qsizetype(0);
}

void TestMediaTool::streamsBytesInOrder()
{
    QFETCH(qsizetype, streamSize);
    QFETCH(qsizetype, recordSize);
    QFETCH(qsizetype, blockSize);
    QFETCH(qsizetype, pipeSize);

    const QByteArray bytes = patternBytes(streamSize);
    const QString pipeFile = m_folder.filePath(u"stream-%1"_s.arg(streamSize));
    QVERIFY(writeFile(pipeFile, bytes));
    const ScopedEnvironment standins(standinEnvironment({{u"PIPE_FILE"_s, pipeFile}}));

    ToolRun run;
    run.program = u"ffmpeg"_s;
    run.arguments = {u"-f"_s, u"f32le"_s, u"-"_s};
    ToolStream stream;
    stream.blockSize = blockSize;
    stream.pipeSize = pipeSize;
    QByteArray taken;
    int calls = 0;
    int passes = 0;
    bool blocksFit = true;
    const ToolResult result = runToolStreaming(
        run, stream,
        [&](const char *data, qsizetype size) {
            ++calls;
            // A block holds at most what was left (less than a record) and
            // one read.
            if (size <= 0 || size > blockSize + recordSize)
                blocksFit = false;
            // Taking fewer bytes than offered leaves the rest for the next call. For example, 1000
            // bytes in 12-byte records give 996 taken and 4 held back.
            const qsizetype whole = size / recordSize * recordSize;
            taken.append(data, whole);
            return whole;
        },
        [&] { ++passes; });

    QVERIFY(toolSucceeded(result));
    QVERIFY(blocksFit);
    // bytesStreamed counts every byte read; bytesLeftOver is what the consumer never took, for
    // example 7 for 300007 bytes in 8-byte records.
    QCOMPARE(result.bytesStreamed, qint64(streamSize));
    QCOMPARE(result.bytesLeftOver, streamSize % recordSize);
    QCOMPARE(taken.size(), streamSize - streamSize % recordSize);
    // The taken bytes must be a prefix of the file, in order, with nothing repeated.
    QVERIFY(taken == bytes.left(taken.size()));
    QVERIFY(result.standardOutput.isEmpty());
    if (streamSize == 0)
        QCOMPARE(calls, 0);
    else
        QVERIFY(calls >= int(streamSize / (blockSize + recordSize)));
    QVERIFY(passes >= 1);
}

void TestMediaTool::stopsWhenTheConsumerAsks()
{
    // A child that would go on for half a minute after its first bytes.
    const QString pipeFile = m_folder.filePath(u"stop-stream"_s);
    QVERIFY(writeFile(pipeFile, patternBytes(1000)));
    const ScopedEnvironment standins(
        standinEnvironment({{u"PIPE_FILE"_s, pipeFile}, {u"LINGER"_s, u"30"_s}, {u"EXIT"_s, u"0"_s}}));
    ToolRun run;
    run.program = u"ffmpeg"_s;
    run.arguments = {u"-"_s};
    int calls = 0;
    const ToolResult result = runToolStreaming(run, ToolStream(), [&](const char *, qsizetype) {
        ++calls;
        // A negative return asks the runner to stop.
        return qsizetype(-1);
    });
    QVERIFY(result.started);
    QVERIFY(result.stoppedByConsumer);
    // Exactly one call: nothing is offered after the stop request.
    QCOMPARE(calls, 1);
    // Killed, not ended by itself after lingering.
    QVERIFY(result.crashed);
    QVERIFY(!toolSucceeded(result));
}

void TestMediaTool::streamsTwoOutputsAtOnce_data()
{
    QTest::addColumn<qsizetype>("firstSize");
    QTest::addColumn<qsizetype>("secondSize");
    QTest::addColumn<qsizetype>("recordSize");
    QTest::addColumn<bool>("secondFirst");
    QTest::addColumn<qsizetype>("pipeSize");

    QTest::newRow("standard output, then the second output")
        << qsizetype(300000) << qsizetype(150000) << qsizetype(4) << false << qsizetype(0);
    // A runner that read standard output to its end before the other would
    // wait for ever: the child cannot finish the second output first.
    QTest::newRow("the second output first, larger than any pipe")
        << qsizetype(200000) << qsizetype(3000000) << qsizetype(2) << true << qsizetype(0);
    QTest::newRow("enlarged pipes deliver the same bytes")
        << qsizetype(3000000) << qsizetype(1500000) << qsizetype(4) << false << qsizetype(1 << 20);
    // 100003 bytes in 8-byte records leave 3 over; 50001 leave 1.
    QTest::newRow("streams that end inside a record leave their starts over")
        << qsizetype(100003) << qsizetype(50001) << qsizetype(8) << true << qsizetype(0);
    QTest::newRow("nothing on standard output")
        << qsizetype(0) << qsizetype(70000) << qsizetype(2) << false << qsizetype(0);
    QTest::newRow("nothing on the second output")
        << qsizetype(70000) << qsizetype(0) << qsizetype(4) << false << qsizetype(0);
}

void TestMediaTool::streamsTwoOutputsAtOnce()
{
    QFETCH(qsizetype, firstSize);
    QFETCH(qsizetype, secondSize);
    QFETCH(qsizetype, recordSize);
    QFETCH(bool, secondFirst);
    QFETCH(qsizetype, pipeSize);

    const QByteArray first = patternBytes(firstSize);
    const QByteArray second = patternBytes(secondSize + 7).mid(7);
    // row is static, so each data row gets fresh file names in the shared folder.
    static int row = 0;
    ++row;
    const QString firstFile = m_folder.filePath(u"first-%1"_s.arg(row));
    const QString secondFile = m_folder.filePath(u"second-%1"_s.arg(row));
    const QString log = m_folder.filePath(u"two-%1.log"_s.arg(row));
    QVERIFY(writeFile(firstFile, first));
    QVERIFY(writeFile(secondFile, second));
    const ScopedEnvironment standins(standinEnvironment({{u"PIPE_FILE"_s, firstFile},
                                                         {u"SECOND_PIPE_FILE"_s, secondFile},
                                                         {u"SECOND_FIRST"_s, secondFirst ? u"1"_s : QString()},
                                                         {u"STDERR"_s, u"done with both"_s},
                                                         {u"LOG"_s, log}}));

    ToolRun run;
    run.program = u"ffmpeg"_s;
    run.arguments = {u"-i"_s, u"x"_s, u"-"_s, toolSecondOutputArgument()};
    ToolStream stream;
    stream.pipeSize = pipeSize;
    QByteArray takenFirst;
    QByteArray takenSecond;
    int passes = 0;
    auto wholeRecords = [&](QByteArray *taken) {
        // Each consumer appends only whole records to its own array. The inner lambda captures the
        // pointer and recordSize by value, so it remains usable after wholeRecords returns.
        return [taken, recordSize](const char *data, qsizetype size) {
            const qsizetype whole = size / recordSize * recordSize;
            taken->append(data, whole);
            return whole;
        };
    };
    const ToolResult result =
        runToolTwoStreams(run, stream, wholeRecords(&takenFirst), wholeRecords(&takenSecond), [&] { ++passes; });

    QVERIFY(toolSucceeded(result));
    QCOMPARE(result.bytesStreamed, qint64(firstSize));
    QCOMPARE(result.secondBytesStreamed, qint64(secondSize));
    QCOMPARE(result.bytesLeftOver, firstSize % recordSize);
    QCOMPARE(result.secondBytesLeftOver, secondSize % recordSize);
    QVERIFY(takenFirst == first.left(firstSize - firstSize % recordSize));
    QVERIFY(takenSecond == second.left(secondSize - secondSize % recordSize));
    // Standard error is still captured while both outputs stream.
    QCOMPARE(toolErrorText(result), u"done with both"_s);
    QVERIFY(passes >= 1);

    // The child was told the descriptor of its second output, and had it.
    const QList<QStringList> calls = recordedCalls(log);
    QCOMPARE(calls.size(), 1);
    // The first three arguments must pass unchanged; the fourth, from toolSecondOutputArgument, is
    // checked on its own below.
    QCOMPARE(calls.first().mid(0, 3), run.arguments.mid(0, 3));
    const QString named = calls.first().value(3);
    QVERIFY2(named.startsWith(u"pipe:"_s), qPrintable(named));
    // The descriptor must be above 2, so it is none of the standard streams.
    QVERIFY2(named.mid(5).toInt() > 2, qPrintable(named));
}

void TestMediaTool::stopsTwoStreamsWhenEitherConsumerAsks_data()
{
    QTest::addColumn<int>("stopping");
    QTest::newRow("the consumer of standard output") << 0;
    QTest::newRow("the consumer of the second output") << 1;
}

void TestMediaTool::stopsTwoStreamsWhenEitherConsumerAsks()
{
    QFETCH(int, stopping);

    // A child that would go on for half a minute after its first bytes.
    const QString pipeFile = m_folder.filePath(u"stop-two"_s);
    QVERIFY(writeFile(pipeFile, patternBytes(1000)));
    const ScopedEnvironment standins(
        standinEnvironment({{u"PIPE_FILE"_s, pipeFile}, {u"SECOND_PIPE_FILE"_s, pipeFile}, {u"LINGER"_s, u"30"_s}}));
    ToolRun run;
    run.program = u"ffmpeg"_s;
    run.arguments = {u"-"_s, toolSecondOutputArgument()};
    int calls[2] = {0, 0};
    // consumer(which) builds a consumer that returns -1 if it is the stopping one and takes every
    // byte otherwise.
    auto consumer = [&](int which) {
        return [&calls, which, stopping](const char *, qsizetype size) {
            ++calls[which];
            return which == stopping ? qsizetype(-1) : size;
        };
    };
    const ToolResult result = runToolTwoStreams(run, ToolStream(), consumer(0), consumer(1));
    QVERIFY(result.started);
    QVERIFY(result.stoppedByConsumer);
    // Only the stopping consumer's count is fixed; the other may have been called any number of
    // times before the stop.
    QCOMPARE(calls[stopping], 1);
    QVERIFY(result.crashed);
    QVERIFY(!toolSucceeded(result));
}

void TestMediaTool::runsAJobBesideAStream()
{
    // The job ends with an error after a moment; the streaming run goes on
    // meanwhile, and each result is its own.
    const QString pipeFile = m_folder.filePath(u"beside"_s);
    QVERIFY(writeFile(pipeFile, patternBytes(500000)));
    const QString log = m_folder.filePath(u"job.log"_s);
    // job is declared outside the block so that it outlives jobTools, the settings it was started
    // with.
    ToolJob job;
    {
        const ScopedEnvironment jobTools(standinEnvironment(
            {{u"SLEEP"_s, u"0.5"_s}, {u"STDERR"_s, u"encoder broke"_s}, {u"EXIT"_s, u"3"_s}, {u"LOG"_s, log}}));
        ToolRun run;
        run.program = u"ffmpeg"_s;
        run.arguments = {u"-i"_s, u"part.raw"_s, u"part.flac"_s};
        // The child starts while jobTools is in place and keeps that environment after the block
        // ends; the streaming run below gets its own.
        job = startToolJob(run);
    }
    QVERIFY(job.process);
    const ScopedEnvironment streamTools(standinEnvironment({{u"PIPE_FILE"_s, pipeFile}}));
    ToolRun run;
    run.program = u"ffmpeg"_s;
    run.arguments = {u"-"_s};
    qint64 streamed = 0;
    const ToolResult streaming = runToolStreaming(run, ToolStream(), [&](const char *, qsizetype size) {
        streamed += size;
        return size;
    });
    QVERIFY(toolSucceeded(streaming));
    // All 500000 bytes arrive in full although the job failed meanwhile.
    QCOMPARE(streamed, qint64(500000));

    const ToolResult ended = finishToolJob(&job);
    QVERIFY(!job.process);
    QVERIFY(ended.started);
    QVERIFY(ended.finished);
    QVERIFY(!ended.crashed);
    QCOMPARE(ended.exitCode, 3);
    QCOMPARE(toolErrorText(ended), u"encoder broke"_s);
    // The job's child received exactly its own arguments, once.
    QCOMPARE(recordedCalls(log), (QList<QStringList>{{u"-i"_s, u"part.raw"_s, u"part.flac"_s}}));
    // A job finished once gives nothing more.
    QVERIFY(!finishToolJob(&job).started);
}

void TestMediaTool::stopsAJob()
{
    const ScopedEnvironment standins(standinEnvironment({{u"SLEEP"_s, u"30"_s}}));
    ToolRun run;
    run.program = u"ffmpeg"_s;
    ToolJob job = startToolJob(run);
    // The true argument asks finishToolJob to stop the 30-second child rather than wait for it;
    // the result then counts as crashed.
    const ToolResult ended = finishToolJob(&job, true);
    QVERIFY(ended.started);
    QVERIFY(ended.crashed);
    QVERIFY(!toolSucceeded(ended));
}

void TestMediaTool::streamsWhileForwardingStandardError()
{
    // Standard output is read as it comes; standard error goes to the
    // user directly (this test's own output) and is not kept.
    const QByteArray bytes = patternBytes(100000);
    const QString pipeFile = m_folder.filePath(u"forwarded-stream"_s);
    QVERIFY(writeFile(pipeFile, bytes));
    const ScopedEnvironment standins(
        standinEnvironment({{u"PIPE_FILE"_s, pipeFile}, {u"STDERR"_s, u"forwarded\n"_s}, {u"EXIT"_s, u"3"_s}}));
    ToolRun run;
    run.program = u"ffmpeg"_s;
    run.arguments = {u"-"_s};
    // ForwardedErrorChannel sends standard error straight to this process's own, so errorTail
    // stays empty while standard output is still read.
    run.channels = QProcess::ForwardedErrorChannel;
    QByteArray taken;
    const ToolResult result = runToolStreaming(run, ToolStream(), [&](const char *data, qsizetype size) {
        taken.append(data, size);
        return size;
    });
    QVERIFY(result.started);
    QVERIFY(result.finished);
    QVERIFY(!result.crashed);
    // The exit code 3 is reported even though standard error is not kept.
    QCOMPARE(result.exitCode, 3);
    QVERIFY(taken == bytes);
    QVERIFY(result.errorTail.isEmpty());
}

QTEST_GUILESS_MAIN(TestMediaTool)
#include "tst_mediatool.moc"

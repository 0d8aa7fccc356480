/*
 * Runs small sh scripts through runProgram, runProgramWithByteArguments and startProgram, then
 * checks what each one reports: output and error bytes kept apart, exit code and exit status,
 * timeouts, a program that cannot be found, and how ProgramSetup's folder, environment, input,
 * output redirection, resource limits and signal dispositions reach the program. Most tests fill
 * only the ProgramSetup fields they care about and compare the ProgramResult fields. Tests that
 * need known files work in a QTemporaryDir. The SIGINT test changes this process's own disposition
 * only for the length of one run.
 */
#include "programrun.h"

#include "standin.h"

#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

// Each slot ending in _data fills the rows that QTest feeds, one at a time, to the slot of the
// same name, which reads them by column name.
class TestProgramRun : public QObject
{
    Q_OBJECT

private slots:
    void reportsWhatTheProgramDid_data();
    void reportsWhatTheProgramDid();
    void stopsAProgramThatRunsTooLong();
    void reportsAProgramThatIsNotThere();
    void standardOutputCanBeAFileOrMissing_data();
    void standardOutputCanBeAFileOrMissing();
    void byteArgumentsArriveAsTheyAre_data();
    void byteArgumentsArriveAsTheyAre();
    void addressSpaceCanBeLimited();
    void fileSizeCanBeLimited();
    void signalsCanStartIgnored_data();
    void signalsCanStartIgnored();
    void signalsCanTakeTheirDefaultEffect_data();
    void signalsCanTakeTheirDefaultEffect();
    void aStartedProgramRunsAsRunProgramWouldRunIt();
};

// Each row gives a script for sh -c, the bytes fed to its standard input and the expected result.
// Every row runs in the same kind of folder and environment, which the test builds.
void TestProgramRun::reportsWhatTheProgramDid_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QProcess::ExitStatus>("exitStatus");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

    // printf adds no newline, so the two streams come back as exactly the given words, with
    // nothing between them.
    QTest::newRow("both streams and the exit code are kept apart")
        << u"printf 'to out'; printf 'to err' >&2; exit 3"_s << QByteArray() << 3 << QProcess::NormalExit
        << QByteArray("to out") << QByteArray("to err");
    QTest::newRow("the input is handed over and then ends")
        << u"cat"_s << QByteArray("line 1\nline 2\n") << 0 << QProcess::NormalExit << QByteArray("line 1\nline 2\n")
        << QByteArray();
    // wc only prints once its input ends, so the count 0 shows that an empty input was closed at
    // once rather than left open.
    QTest::newRow("without input the program sees the end at once")
        << u"wc -c"_s << QByteArray() << 0 << QProcess::NormalExit << QByteArray("0\n") << QByteArray();
    QTest::newRow("the given environment is the program's")
        << u"printf '%s' \"$TALK_MARK\""_s << QByteArray() << 0 << QProcess::NormalExit << QByteArray("marked")
        << QByteArray();
    // ls prints only-file because the test creates exactly that one file in the temporary folder
    // it passes as the working directory.
    QTest::newRow("the given folder is the program's working folder")
        << u"ls"_s << QByteArray() << 0 << QProcess::NormalExit << QByteArray("only-file\n") << QByteArray();
    // The shell kills itself with SIGTERM. The row expects CrashExit, with the exit code holding
    // the signal number rather than a shell status.
    QTest::newRow("a crash is told from an exit")
        << u"kill -s TERM $$"_s << QByteArray() << int(SIGTERM) << QProcess::CrashExit << QByteArray() << QByteArray();
}

void TestProgramRun::reportsWhatTheProgramDid()
{
    QFETCH(QString, script);
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QProcess::ExitStatus, exitStatus);
    QFETCH(QByteArray, out);
    QFETCH(QByteArray, err);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // An empty file is enough. It only gives the ls row one known entry.
    QFile only(folder.filePath(u"only-file"_s));
    QVERIFY(only.open(QIODevice::WriteOnly));
    only.close();

    ProgramSetup setup;
    setup.workingDirectory = folder.path();
    // The system environment is copied first so that sh still finds cat, wc and ls. TALK_MARK is
    // added on top of it for the environment row.
    setup.environment = QProcessEnvironment::systemEnvironment();
    setup.environment.insert(u"TALK_MARK"_s, u"marked"_s);
    setup.input = input;
    const ProgramResult result = runProgram(u"sh"_s, {u"-c"_s, script}, setup);
    QVERIFY(result.started);
    QVERIFY(!result.timedOut);
    QCOMPARE(result.exitStatus, exitStatus);
    QCOMPARE(result.exitCode, exitCode);
    // Output is compared trimmed so padding or trailing breaks from tools like wc do not matter.
    // The error stream must match exactly.
    QCOMPARE(result.out.trimmed(), out.trimmed());
    QCOMPARE(result.err, err);
}

void TestProgramRun::stopsAProgramThatRunsTooLong()
{
    ProgramSetup setup;
    setup.timeout = 2000;
    // exec lets sleep replace the shell, so the process stopped at the timeout is the one holding
    // the output. The bytes printed before the stop must still be in the result.
    const ProgramResult result = runProgram(u"sh"_s, {u"-c"_s, u"printf early; exec sleep 60"_s}, setup);
    QVERIFY(result.started);
    QVERIFY(result.timedOut);
    QCOMPARE(result.exitStatus, QProcess::CrashExit);
    QCOMPARE(result.out, QByteArray("early"));
}

void TestProgramRun::reportsAProgramThatIsNotThere()
{
    // This path cannot exist. The error text must contain the system's message for ENOENT, in the
    // local encoding.
    const ProgramResult result = runProgram(u"/nonexistent/talk-program"_s, {});
    QVERIFY(!result.started);
    QVERIFY(!result.timedOut);
    QCOMPARE(result.exitStatus, QProcess::CrashExit);
    QVERIFY(result.out.isEmpty());
    QVERIFY2(result.errorString.contains(QString::fromLocal8Bit(std::strerror(ENOENT))),
             qPrintable(result.errorString));

    // A program its search path does not hold is not started either.
    ProgramSetup setup;
    // Only PATH is set, to a folder that cannot exist. Not finding sh shows that the bare name is
    // looked up through the given environment, not through this process's PATH.
    setup.environment.insert(u"PATH"_s, u"/nonexistent"_s);
    const ProgramResult notOnPath = runProgram(u"sh"_s, {u"-c"_s, u"exit 0"_s}, setup);
    QVERIFY(!notOnPath.started);
    QCOMPARE(notOnPath.exitStatus, QProcess::CrashExit);
}

void TestProgramRun::standardOutputCanBeAFileOrMissing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QByteArray>("err");

    // The shell's printf reports a write error on its standard error and
    // fails, which the script passes on.
    QTest::newRow("a full device refuses the write") << u"/dev/full"_s << false << QByteArray("failed\n");
    // An empty file name together with closeStandardOutput leaves the program no standard output
    // at all, so printf fails just as it does on /dev/full.
    QTest::newRow("a missing standard output refuses the write") << QString() << true << QByteArray("failed\n");
    QTest::newRow("the null device takes it") << u"/dev/null"_s << false << QByteArray("written\n");
}

void TestProgramRun::standardOutputCanBeAFileOrMissing()
{
    QFETCH(QString, file);
    QFETCH(bool, closed);
    QFETCH(QByteArray, err);

    ProgramSetup setup;
    setup.standardOutputFile = file;
    setup.closeStandardOutput = closed;
    // printf's own error message goes to /dev/null, so err holds only the script's verdict. The
    // script exits 0 either way because echo is its last command.
    const ProgramResult result = runProgram(u"sh"_s,
                                            {u"-c"_s, u"if printf 'text\\n' 2>/dev/null; then echo written >&2; "
                                                      "else echo failed >&2; fi"_s},
                                            setup);
    QVERIFY(result.started);
    QCOMPARE(result.exitCode, 0);
    // out stays empty in every row: the text went to a file or nowhere, never to the captured
    // stream.
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.err, err);
}

void TestProgramRun::byteArgumentsArriveAsTheyAre_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");

    // A lone 0xE9 byte is not valid UTF-8, so any step that turned arguments into QString and back
    // would change it.
    QTest::newRow("a byte that is not UTF-8") << QList<QByteArray>{QByteArray("caf\xe9.wav")};
    QTest::newRow("quotes, spaces, dollars and backslashes")
        << QList<QByteArray>{QByteArray("it's \"a\" $HOME \\n"), QByteArray("-x")};
    // The empty argument must stay a separate argument rather than vanish or merge with its
    // neighbours.
    QTest::newRow("an empty argument among others")
        << QList<QByteArray>{QByteArray("a"), QByteArray(), QByteArray("b")};
}

void TestProgramRun::byteArgumentsArriveAsTheyAre()
{
    QFETCH(QList<QByteArray>, arguments);

    // od shows every byte of every argument, one argument per line.
    const ProgramResult result = runProgramWithByteArguments(
        u"/bin/sh"_s, QList<QByteArray>{QByteArray("-c"),
                                        QByteArray("for a; do printf '%s' \"$a\" | od -An -tx1 | tr -d ' \\n'; "
                                                   "echo; done"),
                                        QByteArray("sh")}
                          + arguments);
    QVERIFY(result.started);
    QCOMPARE(result.exitCode, 0);
    QByteArray expected;
    for (const QByteArray &argument : arguments)
        expected += argument.toHex() + '\n';
    QCOMPARE(result.out, expected);
}

// The limit is the program's own (the shell's ulimit reports it in KiB), and
// also the output closing still works beside it.
void TestProgramRun::addressSpaceCanBeLimited()
{
    ProgramSetup setup;
    // 300 MiB in bytes. ulimit -v divides this by 1024, so it prints 307200.
    setup.addressSpaceLimit = qint64(300) * 1024 * 1024;
    setup.closeStandardOutput = true;
    const ProgramResult result =
        runProgram(u"sh"_s,
                   {u"-c"_s, u"ulimit -v >&2; if printf 'text\\n' 2>/dev/null; then echo written >&2; "
                             "else echo failed >&2; fi"_s},
                   setup);
    QVERIFY(result.started);
    QCOMPARE(result.exitCode, 0);
    // The limit line and the verdict both go to err, so one comparison checks the limit and the
    // closed output together.
    QCOMPARE(result.err, QByteArray("307200\nfailed\n"));

    // Without it, the program has the test's own limit.
    struct rlimit own;
    QCOMPARE(::getrlimit(RLIMIT_AS, &own), 0);
    const ProgramResult inherited = runProgram(u"sh"_s, {u"-c"_s, u"ulimit -v"_s});
    // The text is built the way the shell prints it: "unlimited" for RLIM_INFINITY, otherwise the
    // soft limit in KiB. For example, a soft limit of 8589934592 bytes prints 8388608.
    QCOMPARE(inherited.out, own.rlim_cur == RLIM_INFINITY ? QByteArray("unlimited\n")
                                                          : QByteArray::number(quint64(own.rlim_cur / 1024)) + '\n');
}

// Writes past the limit fail (the signal for them ignored here); without the
// limit the whole file is written.
void TestProgramRun::fileSizeCanBeLimited()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    ProgramSetup setup;
    setup.workingDirectory = folder.path();
    // head inherits the shell's ignored SIGXFSZ, and wc then reports how many bytes reached the
    // file in the temporary working folder.
    const QStringList arguments{u"-c"_s, u"trap '' XFSZ; head -c 20000 /dev/zero > file; wc -c < file"_s};
    const ProgramResult unlimited = runProgram(u"sh"_s, arguments, setup);
    QCOMPARE(unlimited.exitStatus, QProcess::NormalExit);
    QCOMPARE(unlimited.out.trimmed(), QByteArray("20000"));

    // The second run reuses the same folder. "> file" truncates the 20000-byte file left by the
    // first run, so wc sees only what the limited run wrote.
    setup.fileSizeLimit = 10000;
    const ProgramResult limited = runProgram(u"sh"_s, arguments, setup);
    QCOMPARE(limited.exitStatus, QProcess::NormalExit);
    QCOMPARE(limited.out.trimmed(), QByteArray("10000"));
}

void TestProgramRun::signalsCanStartIgnored_data()
{
    QTest::addColumn<bool>("ignored");
    QTest::addColumn<QByteArray>("expectedStatus"); // the shell's $? for the writer

    // The shell reports a command ended by a signal as 128 plus the signal number. The file still
    // holds 10000 bytes because the writes below the limit succeed.
    QTest::newRow("SIGXFSZ ends a writer past the limit by default") << false << QByteArray("153");
    // Here head's write past the limit fails, head exits with status 1, and the shell goes on to
    // wc.
    QTest::newRow("with SIGXFSZ ignored the write fails and the writer goes on") << true << QByteArray("1");
}

// The writer is a child of the program: what the program starts with
// ignored, its children inherit.
void TestProgramRun::signalsCanStartIgnored()
{
    QFETCH(bool, ignored);
    QFETCH(QByteArray, expectedStatus);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    ProgramSetup setup;
    setup.workingDirectory = folder.path();
    setup.fileSizeLimit = 10000;
    // Both rows list SIGXFSZ as a default signal. The ignored row also lists it as ignored and
    // expects ignoring to win, so a signal in both lists ends up ignored.
    setup.defaultSignals = {SIGXFSZ};
    if (ignored)
        setup.ignoredSignals = {SIGXFSZ};
    const ProgramResult result =
        runProgram(u"sh"_s, {u"-c"_s, u"head -c 20000 /dev/zero > file; echo $?; wc -c < file"_s}, setup);
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    // The first line is echo $?, the writer's status. The second line is wc's count, trimmed of
    // padding.
    QCOMPARE(result.out.split('\n').value(0), expectedStatus);
    QCOMPARE(result.out.split('\n').value(1).trimmed(), QByteArray("10000"));
}

void TestProgramRun::signalsCanTakeTheirDefaultEffect_data()
{
    QTest::addColumn<bool>("setToDefault");

    QTest::newRow("an ignored SIGINT is inherited by default") << false;
    QTest::newRow("SIGINT set back to its default ends the program") << true;
}

// The test ignores SIGINT, as a test started in the background does; the
// program sends it to itself.
void TestProgramRun::signalsCanTakeTheirDefaultEffect()
{
    QFETCH(bool, setToDefault);

    ProgramSetup setup;
    if (setToDefault)
        setup.defaultSignals = {SIGINT};
    // The old handler is restored before any check runs, so a failing check cannot leave SIGINT
    // ignored for later tests. The child starts while SIGINT is ignored here, and that is what it
    // inherits unless defaultSignals resets it.
    const auto previous = std::signal(SIGINT, SIG_IGN);
    const ProgramResult result = runProgram(u"sh"_s, {u"-c"_s, u"kill -s INT $$; echo survived"_s}, setup);
    std::signal(SIGINT, previous);
    QVERIFY(result.started);
    // With the default restored, the shell dies of its own SIGINT before echo runs. Left ignored,
    // the kill has no effect and echo prints.
    if (setToDefault) {
        QCOMPARE(result.exitStatus, QProcess::CrashExit);
        QCOMPARE(result.exitCode, int(SIGINT));
        QCOMPARE(result.out, QByteArray());
    } else {
        QCOMPARE(result.exitStatus, QProcess::NormalExit);
        QCOMPARE(result.exitCode, 0);
        QCOMPARE(result.out, QByteArray("survived\n"));
    }
}

// startProgram only starts the process: the caller waits and reads. The script echoes its input
// and then prints its working folder, showing that the input and the folder are applied as
// runProgram applies them.
void TestProgramRun::aStartedProgramRunsAsRunProgramWouldRunIt()
{
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    ProgramSetup setup;
    setup.workingDirectory = folder.path();
    setup.input = "handed over\n";
    QProcess process;
    QVERIFY(startProgram(&process, u"sh"_s, {u"-c"_s, u"cat; pwd"_s}, setup));
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // The folder is canonicalized because its temporary path may pass through symbolic links that
    // pwd resolves. encodeName turns it into bytes for comparison with the raw output.
    QCOMPARE(process.readAllStandardOutput(),
             "handed over\n" + QFile::encodeName(QFileInfo(folder.path()).canonicalFilePath()) + '\n');

    QProcess missing;
    // A missing program makes startProgram return false, so there is no process to wait on.
    QVERIFY(!startProgram(&missing, u"/nonexistent/talk-program"_s, {}));
}

QTEST_GUILESS_MAIN(TestProgramRun)
#include "tst_programrun.moc"

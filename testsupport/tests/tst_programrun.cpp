#include "programrun.h"

#include "standin.h"

#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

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
};

void TestProgramRun::reportsWhatTheProgramDid_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QProcess::ExitStatus>("exitStatus");
    QTest::addColumn<QByteArray>("out");
    QTest::addColumn<QByteArray>("err");

    QTest::newRow("both streams and the exit code are kept apart")
        << QStringLiteral("printf 'to out'; printf 'to err' >&2; exit 3") << QByteArray() << 3
        << QProcess::NormalExit << QByteArray("to out") << QByteArray("to err");
    QTest::newRow("the input is handed over and then ends")
        << QStringLiteral("cat") << QByteArray("line 1\nline 2\n") << 0 << QProcess::NormalExit
        << QByteArray("line 1\nline 2\n") << QByteArray();
    QTest::newRow("without input the program sees the end at once")
        << QStringLiteral("wc -c") << QByteArray() << 0 << QProcess::NormalExit << QByteArray("0\n") << QByteArray();
    QTest::newRow("the given environment is the program's")
        << QStringLiteral("printf '%s' \"$TALK_MARK\"") << QByteArray() << 0 << QProcess::NormalExit
        << QByteArray("marked") << QByteArray();
    QTest::newRow("the given folder is the program's working folder")
        << QStringLiteral("ls") << QByteArray() << 0 << QProcess::NormalExit << QByteArray("only-file\n")
        << QByteArray();
    QTest::newRow("a crash is told from an exit") << QStringLiteral("kill -s TERM $$") << QByteArray()
                                                   << int(SIGTERM) << QProcess::CrashExit << QByteArray()
                                                   << QByteArray();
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
    QFile only(folder.filePath(QStringLiteral("only-file")));
    QVERIFY(only.open(QIODevice::WriteOnly));
    only.close();

    ProgramSetup setup;
    setup.workingDirectory = folder.path();
    setup.environment = QProcessEnvironment::systemEnvironment();
    setup.environment.insert(QStringLiteral("TALK_MARK"), QStringLiteral("marked"));
    setup.input = input;
    const ProgramResult result = runProgram(QStringLiteral("sh"), {QStringLiteral("-c"), script}, setup);
    QVERIFY(result.started);
    QVERIFY(!result.timedOut);
    QCOMPARE(result.exitStatus, exitStatus);
    QCOMPARE(result.exitCode, exitCode);
    QCOMPARE(result.out.trimmed(), out.trimmed());
    QCOMPARE(result.err, err);
}

void TestProgramRun::stopsAProgramThatRunsTooLong()
{
    ProgramSetup setup;
    setup.timeout = 2000;
    const ProgramResult result =
        runProgram(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf early; exec sleep 60")}, setup);
    QVERIFY(result.started);
    QVERIFY(result.timedOut);
    QCOMPARE(result.exitStatus, QProcess::CrashExit);
    QCOMPARE(result.out, QByteArray("early"));
}

void TestProgramRun::reportsAProgramThatIsNotThere()
{
    const ProgramResult result = runProgram(QStringLiteral("/nonexistent/talk-program"), {});
    QVERIFY(!result.started);
    QVERIFY(!result.timedOut);
    QVERIFY(result.out.isEmpty());
}

void TestProgramRun::standardOutputCanBeAFileOrMissing_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QByteArray>("err");

    // The shell's printf reports a write error on its standard error and
    // fails, which the script passes on.
    QTest::newRow("a full device refuses the write") << QStringLiteral("/dev/full") << false
                                                     << QByteArray("failed\n");
    QTest::newRow("a missing standard output refuses the write") << QString() << true << QByteArray("failed\n");
    QTest::newRow("the null device takes it") << QStringLiteral("/dev/null") << false << QByteArray("written\n");
}

void TestProgramRun::standardOutputCanBeAFileOrMissing()
{
    QFETCH(QString, file);
    QFETCH(bool, closed);
    QFETCH(QByteArray, err);

    ProgramSetup setup;
    setup.standardOutputFile = file;
    setup.closeStandardOutput = closed;
    const ProgramResult result = runProgram(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("if printf 'text\\n' 2>/dev/null; then echo written >&2; "
                                              "else echo failed >&2; fi")},
        setup);
    QVERIFY(result.started);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.err, err);
}

void TestProgramRun::byteArgumentsArriveAsTheyAre_data()
{
    QTest::addColumn<QList<QByteArray>>("arguments");

    QTest::newRow("a byte that is not UTF-8") << QList<QByteArray>{QByteArray("caf\xe9.wav")};
    QTest::newRow("quotes, spaces, dollars and backslashes")
        << QList<QByteArray>{QByteArray("it's \"a\" $HOME \\n"), QByteArray("-x")};
    QTest::newRow("an empty argument among others")
        << QList<QByteArray>{QByteArray("a"), QByteArray(), QByteArray("b")};
}

void TestProgramRun::byteArgumentsArriveAsTheyAre()
{
    QFETCH(QList<QByteArray>, arguments);

    // od shows every byte of every argument, one argument per line.
    const ProgramResult result = runProgramWithByteArguments(
        QStringLiteral("/bin/sh"),
        QList<QByteArray>{QByteArray("-c"), QByteArray("for a; do printf '%s' \"$a\" | od -An -tx1 | tr -d ' \\n'; "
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
    setup.addressSpaceLimit = qint64(300) * 1024 * 1024;
    setup.closeStandardOutput = true;
    const ProgramResult result = runProgram(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("ulimit -v >&2; if printf 'text\\n' 2>/dev/null; then echo written >&2; "
                                              "else echo failed >&2; fi")},
        setup);
    QVERIFY(result.started);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(result.err, QByteArray("307200\nfailed\n"));

    // Without it, the program has the test's own limit.
    struct rlimit own;
    QCOMPARE(::getrlimit(RLIMIT_AS, &own), 0);
    const ProgramResult inherited = runProgram(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("ulimit -v")});
    QCOMPARE(inherited.out, own.rlim_cur == RLIM_INFINITY ? QByteArray("unlimited\n")
                                                          : QByteArray::number(quint64(own.rlim_cur / 1024)) + '\n');
}

QTEST_GUILESS_MAIN(TestProgramRun)
#include "tst_programrun.moc"

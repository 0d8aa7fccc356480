/*
 * Tests interruptAndWait and interruptionFault on /bin/sh scripts that write a pid to a file.
 * processIdInFile reads that file as the readiness callback. Each row sets the signal and whether
 * the watched process should appear and whether it should end with the program. Every case also
 * checks that the program is not left running.
 */
#include "processes.h"
#include "programrun.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

// interruptAndWait: what it reports, and that it leaves nothing running.
class TestProcesses : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void interruptAndWaitReports_data();
    void interruptAndWaitReports();
};

void TestProcesses::interruptAndWaitReports_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<bool>("childComes");
    QTest::addColumn<bool>("childGone");

    // The script writes the id of the process to watch to the file "$1".
    QTest::newRow("a child that ends with the program")
        << u"echo $$ > \"$1\"; exec sleep 30"_s << int(SIGTERM) << true << true;
    // SIGKILL ends the shell, but the background sleep survives. interruptAndWait must then report
    // childGone false and kill the sleep.
    QTest::newRow("a child that outlives the program is ended all the same")
        << u"sleep 30 & echo $! > \"$1\"; wait"_s << int(SIGKILL) << true << false;
    // No pid is written, so readyChild keeps returning 0, and a 500 ms wait suffices before the
    // program is killed.
    QTest::newRow("a child that never comes: the program is ended")
        << u"exec sleep 30"_s << int(SIGTERM) << false << false;
}

void TestProcesses::interruptAndWaitReports()
{
    QFETCH(QString, script);
    QFETCH(int, signalNumber);
    QFETCH(bool, childComes);
    QFETCH(bool, childGone);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString pidFile = folder.filePath(u"child.pid"_s);
    ProgramSetup setup;
    // SIGTERM is given its default effect, so the run does not depend on whether the test itself
    // was started with it ignored.
    setup.defaultSignals = {SIGTERM};
    QProcess program;
    // "sh" becomes $0 and pidFile becomes $1, which the scripts write to.
    QVERIFY(startProgram(&program, u"/bin/sh"_s, {u"-c"_s, script, u"sh"_s, pidFile}, setup));

    const Interruption seen = interruptAndWait(
        &program, signalNumber, [&] { return processIdInFile(pidFile); }, childComes ? 20000 : 500);
    QCOMPARE(program.state(), QProcess::NotRunning);
    QCOMPARE(seen.child > 0, childComes);
    if (!childComes) {
        QCOMPARE(interruptionFault(seen, signalNumber), u"the child never came"_s);
        return;
    }
    QVERIFY(seen.childRanAtSignal);
    QVERIFY(seen.signalSent);
    QVERIFY(seen.finished);
    QCOMPARE(seen.exitStatus, QProcess::CrashExit);
    QCOMPARE(seen.exitCode, signalNumber);
    QCOMPARE(seen.childGone, childGone);
    QCOMPARE(interruptionFault(seen, signalNumber),
             childGone ? QString() : u"the child outlived the program by more than a second"_s);
    // Passing the next signal number triggers the mismatch message, with the actual signal first.
    QCOMPARE(interruptionFault(seen, signalNumber + 1),
             u"the program ended by signal %1 instead of %2"_s.arg(signalNumber).arg(signalNumber + 1));
    // In the surviving-child row this confirms that the SIGKILL from interruptAndWait did end the
    // sleep.
    QVERIFY(QTest::qWaitFor([&] { return !processRunning(seen.child); }, 5000));
}

QTEST_GUILESS_MAIN(TestProcesses)
#include "tst_processes.moc"

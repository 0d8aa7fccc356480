#include "processes.h"
#include "standin.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

class TestParentDeath : public QObject
{
    Q_OBJECT

private slots:
    void childEndsWithTheProgram_data();
    void childEndsWithTheProgram();
};

void TestParentDeath::childEndsWithTheProgram_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("mode");

    QTest::newRow("SIGTERM during a run waited for to its end") << int(SIGTERM) << QStringLiteral("block");
    QTest::newRow("SIGINT during a run waited for to its end") << int(SIGINT) << QStringLiteral("block");
    QTest::newRow("SIGHUP during a run waited for to its end") << int(SIGHUP) << QStringLiteral("block");
    QTest::newRow("SIGKILL, as after a crash, during a run waited for to its end")
        << int(SIGKILL) << QStringLiteral("block");
    QTest::newRow("SIGTERM during a streaming run") << int(SIGTERM) << QStringLiteral("stream");
    QTest::newRow("SIGKILL during a streaming run") << int(SIGKILL) << QStringLiteral("stream");
    QTest::newRow("SIGTERM during a run read on two streams") << int(SIGTERM) << QStringLiteral("two");
    QTest::newRow("SIGKILL during a run read on two streams") << int(SIGKILL) << QStringLiteral("two");
    QTest::newRow("SIGTERM during a job") << int(SIGTERM) << QStringLiteral("job");
    QTest::newRow("SIGKILL during a job") << int(SIGKILL) << QStringLiteral("job");
}

void TestParentDeath::childEndsWithTheProgram()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, mode);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString pidFile = folder.filePath(QStringLiteral("child.pid"));
    QProcess program;
    program.setProgram(QStringLiteral(COMMON_RUNHELPER_BIN));
    program.setArguments({mode});
    program.setProcessEnvironment(standinEnvironment(
        {{QStringLiteral("PID_FILE"), pidFile}, {QStringLiteral("SLEEP"), QStringLiteral("30")}}));
    program.start();
    QVERIFY(program.waitForStarted());

    qint64 child = 0;
    const bool childRuns = waitUntil(
        [&] {
            QFile file(pidFile);
            if (!file.open(QIODevice::ReadOnly))
                return false;
            child = file.readAll().trimmed().toLongLong();
            return child > 0;
        },
        20000);
    if (!childRuns)
        program.kill();
    QVERIFY2(childRuns, "the child never started");
    QVERIFY(processRunning(child));

    QCOMPARE(::kill(pid_t(program.processId()), signalNumber), 0);
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::CrashExit);
    QCOMPARE(program.exitCode(), signalNumber);

    const bool childGone = waitUntil([&] { return !processRunning(child); }, 1000);
    if (!childGone)
        ::kill(pid_t(child), SIGKILL);
    QVERIFY2(childGone, "the media child outlived its parent by more than a second");
}

QTEST_GUILESS_MAIN(TestParentDeath)
#include "tst_parentdeath.moc"

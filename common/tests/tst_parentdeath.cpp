#include "processes.h"
#include "programrun.h"
#include "standin.h"

#include <QTemporaryDir>
#include <QTest>

#include <csignal>

using namespace Qt::StringLiterals;

class TestParentDeath : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void childEndsWithTheProgram_data();
    void childEndsWithTheProgram();
};

void TestParentDeath::childEndsWithTheProgram_data()
{
    QTest::addColumn<int>("signalNumber");
    QTest::addColumn<QString>("mode");

    QTest::newRow("SIGTERM during a run waited for to its end") << int(SIGTERM) << u"block"_s;
    QTest::newRow("SIGINT during a run waited for to its end") << int(SIGINT) << u"block"_s;
    QTest::newRow("SIGHUP during a run waited for to its end") << int(SIGHUP) << u"block"_s;
    // SIGKILL cannot be caught or handled, so these rows cover a program that gets no chance to
    // end its child itself.
    QTest::newRow("SIGKILL, as after a crash, during a run waited for to its end") << int(SIGKILL) << u"block"_s;
    QTest::newRow("SIGTERM during a streaming run") << int(SIGTERM) << u"stream"_s;
    QTest::newRow("SIGKILL during a streaming run") << int(SIGKILL) << u"stream"_s;
    QTest::newRow("SIGTERM during a run read on two streams") << int(SIGTERM) << u"two"_s;
    QTest::newRow("SIGKILL during a run read on two streams") << int(SIGKILL) << u"two"_s;
    QTest::newRow("SIGTERM during a job") << int(SIGTERM) << u"job"_s;
    QTest::newRow("SIGKILL during a job") << int(SIGKILL) << u"job"_s;
}

void TestParentDeath::childEndsWithTheProgram()
{
    QFETCH(int, signalNumber);
    QFETCH(QString, mode);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString pidFile = folder.filePath(u"child.pid"_s);
    ProgramSetup setup;
    setup.environment = standinEnvironment({{u"PID_FILE"_s, pidFile}, {u"SLEEP"_s, u"30"_s}});
    QProcess program;
    QVERIFY(startProgram(&program, QString::fromUtf8(COMMON_RUNHELPER_BIN), {mode}, setup));

    const Interruption seen = interruptAndWait(&program, signalNumber, [&] { return processIdInFile(pidFile); });
    const QString fault = interruptionFault(seen, signalNumber);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

QTEST_GUILESS_MAIN(TestParentDeath)
#include "tst_parentdeath.moc"

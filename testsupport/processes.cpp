/*
 * Reads Linux /proc to tell whether a process runs and to find a child of a given parent. On top
 * of that, interruptAndWait signals a started program, records each step in an Interruption, and
 * kills whatever is left. interruptionFault then turns that record into the first deviation from a
 * clean signal death. Tests usually pass processIdInFile as the readyChild callback.
 */
#include "processes.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QTest>

#include <csignal>
#include <sys/types.h>

using namespace Qt::StringLiterals;

namespace {

// The fields of /proc/PID/stat after the command name, from the state on.
QList<QByteArray> statFields(qint64 pid)
{
    QFile stat(u"/proc/%1/stat"_s.arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    const QByteArray line = stat.readAll();
    // The command name may hold spaces and brackets; it ends at the last ')'.
    const qsizetype close = line.lastIndexOf(')');
    if (close < 0)
        return {};
    // Skipping ") " means field 0 is the state letter and field 1 the parent's pid.
    return line.mid(close + 2).split(' ');
}

} // namespace

bool processRunning(qint64 pid)
{
    const QList<QByteArray> fields = statFields(pid);
    // Z (zombie) and X (dead) mean the process has ended even though its /proc entry may still be
    // present.
    return !fields.isEmpty() && fields.first() != "Z" && fields.first() != "X";
}

qint64 childProcess(qint64 parent)
{
    const QStringList entries = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isNumber = false;
        const qint64 pid = entry.toLongLong(&isNumber);
        if (!isNumber)
            continue;
        const QList<QByteArray> fields = statFields(pid);
        // The directory order decides which child is returned when there are several.
        if (fields.size() > 1 && fields.at(1).toLongLong() == parent)
            return pid;
    }
    return 0;
}

Interruption interruptAndWait(QProcess *program, int signalNumber, const std::function<qint64()> &readyChild,
                              int readyMilliseconds)
{
    Interruption seen;
    // The lambda stores each polled value in seen.child, so on success the ready pid is already
    // recorded.
    if (!QTest::qWaitFor([&] { return (seen.child = readyChild()) > 0; }, readyMilliseconds)) {
        // When readyChild never gave a positive pid, child is reset to 0, which is what
        // interruptionFault reports as "never came".
        seen.child = 0;
        program->kill();
        program->waitForFinished(20000);
        return seen;
    }
    // This is checked before the signal, so a child that had already ended is told apart from one
    // the signal ended.
    seen.childRanAtSignal = processRunning(seen.child);
    seen.signalSent = ::kill(pid_t(program->processId()), signalNumber) == 0;
    seen.finished = program->waitForFinished(20000);
    if (!seen.finished) {
        program->kill();
        program->waitForFinished(20000);
    }
    seen.exitStatus = program->exitStatus();
    seen.exitCode = program->exitCode();
    const qint64 child = seen.child;
    // The pid is captured by value, because seen is still being filled in and is returned by copy.
    seen.childGone = QTest::qWaitFor([child] { return !processRunning(child); }, 1000);
    if (!seen.childGone)
        ::kill(pid_t(child), SIGKILL);
    return seen;
}

QString interruptionFault(const Interruption &seen, int signalNumber)
{
    if (seen.child <= 0)
        return u"the child never came"_s;
    if (!seen.childRanAtSignal)
        return u"the child had ended before the signal"_s;
    if (!seen.signalSent)
        return u"the signal could not be sent"_s;
    if (!seen.finished)
        return u"the program outlived the signal by 20 s"_s;
    // The checks run in the order events happened, so only the earliest failure is named.
    if (seen.exitStatus != QProcess::CrashExit)
        return u"the program exited with code %1 instead of ending by signal %2"_s.arg(seen.exitCode).arg(signalNumber);
    if (seen.exitCode != signalNumber)
        return u"the program ended by signal %1 instead of %2"_s.arg(seen.exitCode).arg(signalNumber);
    if (!seen.childGone)
        return u"the child outlived the program by more than a second"_s;
    return QString();
}

qint64 processIdInFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

#ifndef TALK_TESTSUPPORT_PROCESSES_H
#define TALK_TESTSUPPORT_PROCESSES_H

// Watching processes from outside (Linux /proc): for tests that end a
// program while its media child runs.

#include <QProcess>
#include <QString>
#include <QtGlobal>

#include <functional>

// Whether the process runs: it exists and has not merely ended unreaped.
[[nodiscard]] bool processRunning(qint64 pid);

// The process id of a child of parent, or 0 when it has none.
qint64 childProcess(qint64 parent);

// What interruptAndWait saw, for the test to assert on.
struct Interruption
{
    qint64 child = 0; // the child the program was interrupted at; 0 if it never came
    bool childRanAtSignal = false; // that child was running when the signal was sent
    bool signalSent = false; // kill() took the signal
    bool finished = false; // the program ended within 20 s of the signal
    QProcess::ExitStatus exitStatus = QProcess::NormalExit;
    int exitCode = -1; // for a CrashExit, the signal that ended the program
    bool childGone = false; // the child ended within a second of the program
};

// Waits up to readyMilliseconds until readyChild() gives the process id of program's
// child (0: not ready yet), sends program signalNumber, waits up to 20 s for
// its end and then up to a second for the child's. Whatever fails, nothing
// is left running: a program whose child never came, or that outlives the
// wait, is killed, and so is a child that outlives the program.
Interruption interruptAndWait(QProcess *program, int signalNumber, const std::function<qint64()> &readyChild,
                              int readyMilliseconds = 20000);

// Why an interruption did not go as it does for a program that signalNumber
// ends (its default effect) and that takes its child with it: the first
// thing that went otherwise, or nothing when all went so.
QString interruptionFault(const Interruption &seen, int signalNumber);

// The process id written in the file at path, or 0 while there is none.
qint64 processIdInFile(const QString &path);

#endif

#ifndef TALK_TESTSUPPORT_PROGRAMRUN_H
#define TALK_TESTSUPPORT_PROGRAMRUN_H

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// How a program is run by runProgram.
struct ProgramSetup
{
    QString workingDirectory;         // empty: the test's own
    QProcessEnvironment environment;  // empty: the test's own
    QByteArray input;                 // written to standard input, which is then closed
    int timeout = 60000;              // milliseconds before the program is killed
};

// What a program did.
struct ProgramResult
{
    bool started = false;
    bool timedOut = false;            // killed after setup.timeout
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QByteArray out;
    QByteArray err;
};

// Runs program (a path, or a name looked up on the search path of the
// environment it is given) with arguments, as a user would from a shell, and
// waits for its end. A program still running
// after setup.timeout is killed; its result then has timedOut set and keeps
// what it wrote until then.
ProgramResult runProgram(const QString &program, const QStringList &arguments,
                         const ProgramSetup &setup = ProgramSetup());

#endif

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
    QString standardOutputFile;       // when set, standard output goes to this file (e.g. /dev/full)
                                      // and ProgramResult::out stays empty
    bool closeStandardOutput = false; // start the program without a standard output (`>&-`)
    qint64 addressSpaceLimit = 0;     // when set, the program's address space in bytes (RLIMIT_AS,
                                      // as `ulimit -v`): allocations past it fail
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

// Like runProgram, with arguments given as bytes that need not be UTF-8
// (QProcess can only pass text, which it encodes as UTF-8): the shell's
// printf builds each argument from octal escapes and execs the program.
// Arguments must not end with a line feed.
ProgramResult runProgramWithByteArguments(const QString &program, const QList<QByteArray> &arguments,
                                          const ProgramSetup &setup = ProgramSetup());

#endif

#ifndef TALK_TESTSUPPORT_PROGRAMRUN_H
#define TALK_TESTSUPPORT_PROGRAMRUN_H

// The one way tests run a program. One crash convention: a run that did not
// come to its own end (never started, killed after its time-out, or ended by
// a signal) has exitStatus QProcess::CrashExit; only a NormalExit run has an
// exit code the program chose.

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// How a program is run by runProgram (or started by startProgram).
struct ProgramSetup
{
    QString workingDirectory; // empty: the test's own
    QProcessEnvironment environment; // empty: the test's own
    QByteArray input; // written to standard input, which is then closed
    int timeout = 60000; // milliseconds before the program is killed
    QString standardOutputFile; // when set, standard output goes to this file (e.g. /dev/full)
        // and ProgramResult::out stays empty
    bool closeStandardOutput = false; // start the program without a standard output (`>&-`)
    qint64 addressSpaceLimit = 0; // when set, the program's address space in bytes (RLIMIT_AS,
        // as `ulimit -v`): allocations past it fail
    qint64 fileSizeLimit = 0; // when set, the largest file the program may write, in bytes
        // (RLIMIT_FSIZE, as `ulimit -f`): SIGXFSZ past it
    QList<int> defaultSignals; // signals that take their default effect in the program, as
        // from an interactive shell, whatever the test was started with
        // (a test started in the background has SIGINT ignored)
    QList<int> ignoredSignals; // signals the program starts with ignored, as after `trap '' SIGNAL`
        // in a shell (SIGXFSZ: a write past fileSizeLimit then fails with EFBIG)
};

// What a program did.
struct ProgramResult
{
    bool started = false;
    QString errorString; // when it did not start: QProcess's reason (empty when the search path
        // of the environment it was given does not hold it)
    bool timedOut = false; // killed after setup.timeout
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

// Starts program in process as runProgram would, hands it setup.input and
// returns once it runs (false when it could not start within setup.timeout),
// for a test that acts on it while it runs; ending it and waiting for it are
// the caller's (interruptAndWait in processes.h).
[[nodiscard]] bool startProgram(QProcess *process, const QString &program, const QStringList &arguments,
                                const ProgramSetup &setup = ProgramSetup());

#endif

/*
 * Runs test programs through QProcess under a ProgramSetup. startProgram resolves the executable,
 * applies the directory, environment, output redirection, signal dispositions and resource limits,
 * starts the process, then feeds and closes stdin. runProgram builds on it by waiting with a
 * time-out and collecting the exit state and output into a ProgramResult.
 * runProgramWithByteArguments routes arbitrary argument bytes through /bin/sh and printf.
 */
#include "programrun.h"

#include <QStandardPaths>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

bool startProgram(QProcess *process, const QString &program, const QStringList &arguments, const ProgramSetup &setup)
{
    // A bare name is looked up on the search path the program will have,
    // not on the test's own: that is how stand-ins are put in front.
    QString executable = program;
    // A name containing '/' is used as given. With an empty environment, QProcess searches the
    // test's own PATH.
    if (!program.contains(u'/') && !setup.environment.isEmpty()) {
        const QStringList path = setup.environment.value(u"PATH"_s).split(u':', Qt::SkipEmptyParts);
        executable = QStandardPaths::findExecutable(program, path);
        // Returning before start() leaves process->error() other than FailedToStart, so
        // runProgram's errorString stays empty in this case.
        if (executable.isEmpty())
            return false;
    }
    process->setProgram(executable);
    process->setArguments(arguments);
    if (!setup.workingDirectory.isEmpty())
        process->setWorkingDirectory(setup.workingDirectory);
    if (!setup.environment.isEmpty())
        process->setProcessEnvironment(setup.environment);
    if (!setup.standardOutputFile.isEmpty())
        process->setStandardOutputFile(setup.standardOutputFile);
    // The modifier is installed only when some setting needs it.
    if (setup.closeStandardOutput || setup.addressSpaceLimit > 0 || setup.fileSizeLimit > 0
        || !setup.defaultSignals.isEmpty() || !setup.ignoredSignals.isEmpty()) {
        const bool closeOutput = setup.closeStandardOutput;
        const rlim_t limit = rlim_t(setup.addressSpaceLimit);
        const rlim_t fileLimit = rlim_t(setup.fileSizeLimit);
        const QList<int> defaultSignals = setup.defaultSignals;
        const QList<int> ignoredSignals = setup.ignoredSignals;
        // This runs in the child after fork and before exec, so it changes only the program. It
        // uses copies captured by value, not setup.
        process->setChildProcessModifier([closeOutput, limit, fileLimit, defaultSignals, ignoredSignals] {
            for (const int signalNumber : defaultSignals)
                std::signal(signalNumber, SIG_DFL);
            for (const int signalNumber : ignoredSignals)
                std::signal(signalNumber, SIG_IGN);
            if (closeOutput)
                ::close(STDOUT_FILENO);
            if (limit > 0) {
                const struct rlimit addressSpace = {limit, limit};
                ::setrlimit(RLIMIT_AS, &addressSpace);
            }
            if (fileLimit > 0) {
                const struct rlimit fileSize = {fileLimit, fileLimit};
                ::setrlimit(RLIMIT_FSIZE, &fileSize);
            }
        });
    }
    // Input is written only after the start is confirmed. The write channel is then always closed,
    // so a program that reads stdin sees end of file even with no input.
    process->start();
    if (!process->waitForStarted(setup.timeout))
        return false;
    if (!setup.input.isEmpty())
        process->write(setup.input);
    process->closeWriteChannel();
    return true;
}

ProgramResult runProgram(const QString &program, const QStringList &arguments, const ProgramSetup &setup)
{
    ProgramResult result;
    QProcess process;
    if (!startProgram(&process, program, arguments, setup)) {
        if (process.error() == QProcess::FailedToStart)
            result.errorString = process.errorString();
        return result;
    }
    result.started = true;
    if (!process.waitForFinished(setup.timeout)) {
        result.timedOut = true;
        process.kill();
        // After kill() the wait has no limit, so the exit code and output are read from a finished
        // process.
        process.waitForFinished(-1);
    }
    result.exitCode = process.exitCode();
    // A program that ended on its own just as its time ran out still did
    // not finish in time: it counts as killed.
    result.exitStatus = result.timedOut ? QProcess::CrashExit : process.exitStatus();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

ProgramResult runProgramWithByteArguments(const QString &program, const QList<QByteArray> &arguments,
                                          const ProgramSetup &setup)
{
    // The program is passed as $0 and exec'd, so the shell is replaced and signals reach the
    // program directly.
    QString script = u"exec \"$0\""_s;
    for (const QByteArray &argument : arguments) {
        script += u" \"$(printf '"_s;
        for (const char byte : argument)
            script += u"\\%1"_s.arg(uint(uchar(byte)), 3, 8, QChar(u'0'));
        script += u"')\""_s;
    }
    return runProgram(u"/bin/sh"_s, {u"-c"_s, script, program}, setup);
}

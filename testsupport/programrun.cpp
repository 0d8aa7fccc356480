#include "programrun.h"

#include <QStandardPaths>

#include <sys/resource.h>
#include <unistd.h>

ProgramResult runProgram(const QString &program, const QStringList &arguments, const ProgramSetup &setup)
{
    ProgramResult result;
    // A bare name is looked up on the search path the program will have,
    // not on the test's own: that is how stand-ins are put in front.
    QString executable = program;
    if (!program.contains(QLatin1Char('/')) && !setup.environment.isEmpty()) {
        const QStringList path =
            setup.environment.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
        executable = QStandardPaths::findExecutable(program, path);
        if (executable.isEmpty())
            return result;
    }
    QProcess process;
    process.setProgram(executable);
    process.setArguments(arguments);
    if (!setup.workingDirectory.isEmpty())
        process.setWorkingDirectory(setup.workingDirectory);
    if (!setup.environment.isEmpty())
        process.setProcessEnvironment(setup.environment);
    if (!setup.standardOutputFile.isEmpty())
        process.setStandardOutputFile(setup.standardOutputFile);
    if (setup.closeStandardOutput || setup.addressSpaceLimit > 0) {
        const bool closeOutput = setup.closeStandardOutput;
        const rlim_t limit = rlim_t(setup.addressSpaceLimit);
        process.setChildProcessModifier([closeOutput, limit] {
            if (closeOutput)
                ::close(STDOUT_FILENO);
            if (limit > 0) {
                const struct rlimit addressSpace = { limit, limit };
                ::setrlimit(RLIMIT_AS, &addressSpace);
            }
        });
    }
    process.start();
    if (!process.waitForStarted(setup.timeout))
        return result;
    result.started = true;
    if (!setup.input.isEmpty())
        process.write(setup.input);
    process.closeWriteChannel();
    if (!process.waitForFinished(setup.timeout)) {
        result.timedOut = true;
        process.kill();
        process.waitForFinished(-1);
    }
    result.exitCode = process.exitCode();
    result.exitStatus = process.exitStatus();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
}

ProgramResult runProgramWithByteArguments(const QString &program, const QList<QByteArray> &arguments,
                                          const ProgramSetup &setup)
{
    QString script = QStringLiteral("exec \"$0\"");
    for (const QByteArray &argument : arguments) {
        script += QStringLiteral(" \"$(printf '");
        for (const char byte : argument)
            script += QStringLiteral("\\%1").arg(uint(uchar(byte)), 3, 8, QLatin1Char('0'));
        script += QStringLiteral("')\"");
    }
    return runProgram(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script, program}, setup);
}

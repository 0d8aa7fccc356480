#include "programrun.h"

ProgramResult runProgram(const QString &program, const QStringList &arguments, const ProgramSetup &setup)
{
    ProgramResult result;
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    if (!setup.workingDirectory.isEmpty())
        process.setWorkingDirectory(setup.workingDirectory);
    if (!setup.environment.isEmpty())
        process.setProcessEnvironment(setup.environment);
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

#ifndef QUORRIN_TESTS_QUORRINRUN_H
#define QUORRIN_TESTS_QUORRINRUN_H

#include "programrun.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Runs the quorrin binary in workDirectory with the given environment. A run
// that did not start, hung or crashed has exitStatus QProcess::CrashExit
// (runProgram's one convention), which every test checks before it trusts
// the exit code.
inline ProgramResult runQuorrin(const QStringList &arguments, const QProcessEnvironment &environment,
                                const QString &workDirectory)
{
    ProgramSetup setup;
    setup.environment = environment;
    setup.workingDirectory = workDirectory;
    return runProgram(QString::fromUtf8(QUORRIN_BIN), arguments, setup);
}

#endif

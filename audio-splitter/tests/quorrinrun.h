#ifndef QUORRIN_TESTS_QUORRINRUN_H
#define QUORRIN_TESTS_QUORRINRUN_H

#include "programrun.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What a quorrin run showed: its exit code (-1 when it did not start or ran
// out of time, -2 when it crashed) and its two streams as text.
struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the quorrin binary in workDirectory with the given environment.
inline Outcome runQuorrin(const QStringList &arguments, const QProcessEnvironment &environment,
                          const QString &workDirectory)
{
    ProgramSetup setup;
    setup.environment = environment;
    setup.workingDirectory = workDirectory;
    const ProgramResult result = runProgram(QString::fromUtf8(QUORRIN_BIN), arguments, setup);
    Outcome outcome;
    if (!result.started || result.timedOut)
        return outcome;
    outcome.exitCode = result.exitStatus == QProcess::NormalExit ? result.exitCode : -2;
    outcome.out = QString::fromUtf8(result.out);
    outcome.err = QString::fromUtf8(result.err);
    return outcome;
}

#endif

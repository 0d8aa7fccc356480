#ifndef TALK_PACKAGING_TESTS_SUPPORT_H
#define TALK_PACKAGING_TESTS_SUPPORT_H

#include "programrun.h"

#include <QByteArray>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// How the packaging tests run a program, through the shared runner: in the
// folder given, with the minutes a package build may take on a busy machine.
inline ProgramSetup packagingSetup(const QString &workingDirectory = QString())
{
    ProgramSetup setup;
    setup.workingDirectory = workingDirectory;
    setup.timeout = 240000;
    return setup;
}

// Whether a run came to its own end: started, neither killed nor crashed.
inline bool ranToEnd(const ProgramResult &result)
{
    return result.started && !result.timedOut && result.exitStatus == QProcess::NormalExit;
}

inline QString programPath(const QString &name)
{
    if (name == QLatin1String("tessary"))
        return QStringLiteral(TESSARY_BIN);
    if (name == QLatin1String("quorrin"))
        return QStringLiteral(QUORRIN_BIN);
    return QStringLiteral(LINDROW_BIN);
}

// The options the program itself accepts, as its help text lists them.
inline QStringList acceptedOptions(const QByteArray &help)
{
    QStringList names;
    bool inOptions = false;
    for (const QString &line : QString::fromUtf8(help).split(QLatin1Char('\n'))) {
        if (line == QLatin1String("Options:")) {
            inOptions = true;
            continue;
        }
        if (!inOptions || !line.startsWith(QLatin1String("  -")))
            continue;
        const QString column = line.trimmed().split(QRegularExpression(QStringLiteral("\\s{2,}"))).first();
        for (const QString &part : column.split(QStringLiteral(", ")))
            names.append(part.section(QLatin1Char(' '), 0, 0));
    }
    return names;
}

#endif

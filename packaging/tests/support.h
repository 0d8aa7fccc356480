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
// A run that did not come to its own end (not started, killed, crashed) has
// exitStatus QProcess::CrashExit.
inline ProgramSetup packagingSetup(const QString &workingDirectory = QString())
{
    ProgramSetup setup;
    setup.workingDirectory = workingDirectory;
    setup.timeout = 240000;
    return setup;
}

inline QString programPath(const QString &name)
{
    using namespace Qt::StringLiterals;
    if (name == u"tessary"_s)
        return QString::fromUtf8(TESSARY_BIN);
    if (name == u"quorrin"_s)
        return QString::fromUtf8(QUORRIN_BIN);
    return QString::fromUtf8(LINDROW_BIN);
}

// The options the program itself accepts, as its help text lists them.
inline QStringList acceptedOptions(const QByteArray &help)
{
    using namespace Qt::StringLiterals;
    QStringList names;
    bool inOptions = false;
    for (const QString &line : QString::fromUtf8(help).split(u'\n')) {
        if (line == u"Options:"_s) {
            inOptions = true;
            continue;
        }
        if (!inOptions || !line.startsWith(u"  -"_s))
            continue;
        const QString column = line.trimmed().split(QRegularExpression(u"\\s{2,}"_s)).first();
        for (const QString &part : column.split(u", "_s))
            names.append(part.section(u' ', 0, 0));
    }
    return names;
}

// Runs program --help and reads the options it lists into accepted. False,
// with why, when the help did not come to a normal end with exit code 0.
[[nodiscard]] inline bool readHelpOptions(const QString &program, QStringList *accepted, QString *why)
{
    using namespace Qt::StringLiterals;
    const ProgramResult help = runProgram(programPath(program), {u"--help"_s}, packagingSetup());
    if (help.exitStatus != QProcess::NormalExit || help.exitCode != 0) {
        *why = u"%1 --help did not end normally with exit code 0: %2"_s.arg(program, QString::fromUtf8(help.err));
        return false;
    }
    *accepted = acceptedOptions(help.out);
    *why = u"%1 --help lists: %2"_s.arg(program, accepted->join(u' '));
    return true;
}

#endif

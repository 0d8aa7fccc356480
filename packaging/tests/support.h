#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

struct RunResult
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end and keeps everything it said; a crash or a hang
// shows as finished == false.
inline RunResult runProgram(const QString &program, const QStringList &arguments,
                            const QString &workingDirectory = QString(),
                            const QByteArray &input = QByteArray())
{
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    process.start(program, arguments);
    RunResult result;
    if (!process.waitForStarted(30000))
        return result;
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(240000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.finished = true;
    result.exitCode = process.exitCode();
    result.out = process.readAllStandardOutput();
    result.err = process.readAllStandardError();
    return result;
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

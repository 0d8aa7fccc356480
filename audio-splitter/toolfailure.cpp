#include "toolfailure.h"

#include "messages.h"

#include <cstring>

namespace {

// What the tool printed, on one line: the message of a failure is one line.
QString errorsOnOneLine(const ToolResult &end)
{
    QStringList lines = toolErrorText(end).split(QLatin1Char('\n'));
    for (QString &line : lines)
        line = line.trimmed();
    lines.removeAll(QString());
    return lines.join(QStringLiteral("; "));
}

} // namespace

QString toolFailureText(const QString &tool, const ToolResult &end)
{
    const QString errors = errorsOnOneLine(end);
    if (!end.crashed)
        return Quorrin::tr("%1 exited with code %2: %3").arg(tool, QString::number(end.exitCode), errors);
    // After a signal the exit code is the signal's number.
    const QString killed =
        Quorrin::tr("%1 was killed by signal %2 (%3)")
            .arg(tool, QString::number(end.exitCode), QString::fromLocal8Bit(::strsignal(end.exitCode)));
    return errors.isEmpty() ? killed : Quorrin::tr("%1: %2").arg(killed, errors);
}

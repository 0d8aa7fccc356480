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
        return Quorrin::tr(QuorrinText::toolExitCode).arg(tool, QString::number(end.exitCode), errors);
    // After a signal the exit code is the signal's number.
    const QString killed =
        Quorrin::tr(QuorrinText::toolKilled)
            .arg(tool, QString::number(end.exitCode), QString::fromLocal8Bit(::strsignal(end.exitCode)));
    return errors.isEmpty() ? killed : Quorrin::tr(QuorrinText::killedWithErrors).arg(killed, errors);
}

#include "toolfailure.h"

#include "messages.h"

#include <cstring>

QString toolFailureText(const QString &tool, const ToolResult &end)
{
    const QString errors = toolErrorText(end);
    if (!end.crashed)
        return Quorrin::tr("%1 exited with code %2: %3").arg(tool, QString::number(end.exitCode), errors);
    // After a signal the exit code is the signal's number.
    const QString killed =
        Quorrin::tr("%1 was killed by signal %2 (%3)")
            .arg(tool, QString::number(end.exitCode), QString::fromLocal8Bit(::strsignal(end.exitCode)));
    return errors.isEmpty() ? killed : Quorrin::tr("%1: %2").arg(killed, errors);
}

#include "console.h"

#include <QIODevice>
#include <QTextStream>

void writeConsole(FILE *stream, const QString &text)
{
    QTextStream out(stream, QIODevice::ReadWrite);
    out << text;
}

#include "toolargs.h"

QString bareFileArgument(const QString &path)
{
    if (path.startsWith(QLatin1Char('-')))
        return QStringLiteral("./") + path;
    return path;
}

void appendToTail(QByteArray *tail, const QByteArray &more, qsizetype limit)
{
    if (more.isEmpty())
        return;
    tail->append(more);
    if (tail->size() <= limit)
        return;
    tail->remove(0, tail->size() - limit);
    // Do not start inside a UTF-8 sequence whose first bytes were dropped.
    qsizetype skip = 0;
    while (skip < tail->size() && (uchar(tail->at(skip)) & 0xC0) == 0x80)
        ++skip;
    tail->remove(0, skip);
}

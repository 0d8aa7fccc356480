/*
 * Puts "./" before relative paths; empty and absolute ones pass unchanged.
 */
#include "toolpath.h"

#include <QDir>

QString toolPathArgument(const QString &path)
{
    if (path.isEmpty() || QDir::isAbsolutePath(path))
        return path;
    return QStringLiteral("./") + path;
}

#ifndef TALK_TESTSUPPORT_FILES_H
#define TALK_TESTSUPPORT_FILES_H

#include <QByteArray>
#include <QString>

// The whole content of the file at path, or "(missing)" when it cannot be
// read, so that a comparison with the expected bytes fails and shows why.
QByteArray readFile(const QString &path);

// Writes bytes to the file at path, replacing it; whether all were written.
bool writeFile(const QString &path, const QByteArray &bytes);

#endif

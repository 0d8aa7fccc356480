#ifndef TALK_TESTSUPPORT_FILES_H
#define TALK_TESTSUPPORT_FILES_H

#include <QByteArray>
#include <QString>

// The whole content of the file at path, or "(missing)" when it cannot be
// read, so that a comparison with the expected bytes fails and shows why.
QByteArray readFile(const QString &path);

// Writes bytes to the file at path, replacing it; whether all were written.
[[nodiscard]] bool writeFile(const QString &path, const QByteArray &bytes);

// size bytes that differ from one position to the next (seed shifts them),
// so that a block lost, doubled, out of order or taken from the wrong place
// shows.
QByteArray patternBytes(qsizetype size, int seed = 0);

#endif

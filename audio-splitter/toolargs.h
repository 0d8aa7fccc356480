#ifndef QUORRIN_TOOLARGS_H
#define QUORRIN_TOOLARGS_H

#include <QString>

// A file path given to ffmpeg or ffprobe as a bare argument would be taken
// for an option if it started with "-"; "./" in front keeps it a path to the
// same file.
QString bareFileArgument(const QString &path);

// Keeps the last bytes of a child's standard error, so that a failure can be
// explained without holding everything a long run printed.
void appendToTail(QByteArray *tail, const QByteArray &more, qsizetype limit);

#endif

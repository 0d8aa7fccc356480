#ifndef TALK_COMMON_CONSOLE_H
#define TALK_COMMON_CONSOLE_H

#include <QString>

#include <cstdio>

// Writes text, as it is, to a C standard stream (stdout for results, stderr
// for messages) through a QTextStream opened on it in ReadWrite mode. The
// text stream is flushed and closed before the call returns, so text from
// separate calls never interleaves out of order.
void writeConsole(FILE *stream, const QString &text);

#endif

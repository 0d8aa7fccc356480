#ifndef TALK_COMMON_CONSOLE_H
#define TALK_COMMON_CONSOLE_H

#include <QString>

#include <cstdio>

// Writes text, as it is, to a C standard stream (stdout for results, stderr
// for messages) through a QTextStream opened on it in ReadWrite mode. The
// text stream is flushed and closed before the call returns, so text from
// separate calls never interleaves out of order. For messages and progress:
// when even they cannot be written there is no one left to tell.
void writeConsole(FILE *stream, const QString &text);

// Writes a program's result (a timeline, a listing) like writeConsole and
// tells whether it arrived. Returns false, with the system's reason in
// errorText, when the text did not reach the stream's file: a full disk or
// /dev/full, a reader that went away, a descriptor the program was started
// without (see guardStandardStreams), or an error that the file system
// reports only when a descriptor of the file is closed (network file systems
// do). A script that redirects the result into a file must never see exit 0
// with an empty file.
[[nodiscard]] bool writeResult(FILE *stream, const QString &text, QString *errorText = nullptr);

// To be called first thing in a program. A standard stream that the program
// was started without (`>&-`, `2>&-`, `<&-`) is given the null device, so
// that a file or pipe opened later can never take its number and receive
// what was meant for the console. Such a stream is remembered as closed:
// writeConsole to it then fails with "Bad file descriptor", as a write to
// the missing descriptor would have.
void guardStandardStreams();

// Whether the standard stream with descriptor fd (0, 1 or 2) was missing
// when guardStandardStreams ran.
[[nodiscard]] bool standardStreamWasClosed(int fd);

// The position in argv of the first argument that is not valid UTF-8, or -1.
// Qt turns such bytes into U+FFFD and no file name could be opened with them
// afterwards, so the programs refuse the argument by name instead of
// reporting a file that "does not exist" or creating a folder with U+FFFD in
// its name.
int invalidUtf8Argument(int argc, const char *const *argv);

#endif

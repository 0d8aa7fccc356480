#ifndef TALK_COMMON_PROGRESSLINE_H
#define TALK_COMMON_PROGRESSLINE_H

#include <QElapsedTimer>
#include <QString>

#include <cstdio>

// One line on a terminal that rewrites itself while a long step runs. It is
// shown only when its stream is a terminal, so pipes, files and scripts see
// nothing of it, only the messages of the run. Updates closer together than
// interval are skipped unless forced. The line must be cleared or
// ended before anything else is written to either standard stream.
struct ProgressLine
{
    FILE *stream = stderr;
    bool enabled = false; // the stream is a terminal
    int shownLength = 0; // characters of the text now on the line; 0 when none is
    QElapsedTimer sinceShown; // invalid until the first update
    qint64 interval = 100; // milliseconds between two unforced updates
};

// A progress line on stream, enabled when stream is a terminal.
ProgressLine progressLineOn(FILE *stream);

// Rewrites the line with text ("\r", the text, then spaces over the rest of
// a longer text shown before). An empty text counts as none shown. Skipped when the line is disabled, or when
// the last update was less than interval ago and force is false;
// the first update is always shown.
void showProgress(ProgressLine *line, const QString &text, bool force = false);

// Blanks the line and puts the cursor back at its start ("\r", spaces,
// "\r"), so that the next output begins on a clean line. Nothing is written
// when no text is shown.
void clearProgress(ProgressLine *line);

// Leaves the last text on the screen and moves to the next line ("\n").
// Nothing is written when no text is shown.
void endProgress(ProgressLine *line);

#endif

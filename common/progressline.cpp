/*
 * Keeps one rewritable status line on a stream, shown only if progressLineOn found a terminal.
 * showProgress rewrites it at most once per interval unless forced. clearProgress blanks it and
 * endProgress moves below it; both zero shownLength and invalidate the timer, so the next
 * showProgress is shown at once.
 */
#include "progressline.h"

#include "console.h"

#include <unistd.h>

ProgressLine progressLineOn(FILE *stream)
{
    ProgressLine line;
    line.stream = stream;
    // A null stream stays disabled, so fileno is never called on it.
    line.enabled = stream && isatty(fileno(stream)) != 0;
    return line;
}

void showProgress(ProgressLine *line, const QString &text, bool force)
{
    if (!line->enabled)
        return;
    if (!force && line->sinceShown.isValid() && line->sinceShown.elapsed() < line->interval)
        return;
    line->sinceShown.start();
    // Example: with 12 characters shown and 8 new ones, four spaces hide the old tail.
    const int padding = line->shownLength > text.size() ? line->shownLength - int(text.size()) : 0;
    writeConsole(line->stream, QLatin1Char('\r') + text + QString(padding, QLatin1Char(' ')));
    line->shownLength = int(text.size());
}

void clearProgress(ProgressLine *line)
{
    if (!line->enabled || line->shownLength == 0)
        return;
    writeConsole(line->stream, QLatin1Char('\r') + QString(line->shownLength, QLatin1Char(' ')) + QLatin1Char('\r'));
    line->shownLength = 0;
    line->sinceShown.invalidate();
}

void endProgress(ProgressLine *line)
{
    if (!line->enabled || line->shownLength == 0)
        return;
    writeConsole(line->stream, QStringLiteral("\n"));
    line->shownLength = 0;
    line->sinceShown.invalidate();
}

/*
 * Turns a sampled frame's place into HH:MM:SS by whole-second integer division.
 */
#include "timestamp.h"

QString formatTimestamp(int frameIndex, int fps)
{
    if (fps <= 0)
        return QStringLiteral("00:00:00");

    // The fraction is dropped: frame 7 at 2 fps is 3 s, which gives 00:00:03.
    const int totalSeconds = frameIndex / fps;
    const int hours = totalSeconds / 3600;
    const int minutes = (totalSeconds % 3600) / 60;
    const int seconds = totalSeconds % 60;
    const QChar zero(QLatin1Char('0'));
    return QStringLiteral("%1:%2:%3")
        .arg(QString::number(hours).rightJustified(2, zero), QString::number(minutes).rightJustified(2, zero),
             QString::number(seconds).rightJustified(2, zero));
}

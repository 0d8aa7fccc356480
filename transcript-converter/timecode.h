#ifndef LINDROW_TIMECODE_H
#define LINDROW_TIMECODE_H

#include <QString>

// Turns one HH:MM:SS:FF timecode (25 frames per second) into a WebVTT time
// HH:MM:SS.mmm. Never fails: a text of another shape comes back in a fallback
// form.
QString convertTimecode(const QString &timecode);

#endif

#ifndef LINDROW_TRANSCRIPT_H
#define LINDROW_TRANSCRIPT_H

#include <QString>

// Turns a whole transcript, whose cues open with a line carrying a pair of
// HH:MM:SS:FF timecodes, into the whole text of a WebVTT file. Cannot fail.
QString convertTranscript(const QString &transcript);

// Makes cue text safe for WebVTT: "&", "<" and ">" become character
// references, so that "Q&A" or "x < y" reach the viewer as written.
QString escapeCueText(const QString &text);

#endif

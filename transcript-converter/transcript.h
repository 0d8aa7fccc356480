#ifndef LINDROW_TRANSCRIPT_H
#define LINDROW_TRANSCRIPT_H

#include "timecode.h"

#include <QList>
#include <QString>

// Something in the transcript that the user should look at; the output is
// written all the same. `line` counts from 1; 0 means the whole transcript.
struct TranscriptWarning
{
    int line = 0;
    QString text;
};

// Turns a whole transcript, whose cues open with a line carrying a pair of
// HH:MM:SS:FF timecodes, into the whole text of a WebVTT file. Cannot fail.
QString convertTranscript(const QString &transcript);

// The same at any frame rate, also telling what looked wrong, in line order.
QString convertTranscript(const QString &transcript, const FrameRate &rate, QList<TranscriptWarning> *warnings);

// Makes cue text safe for WebVTT: "&", "<" and ">" become character
// references, so that "Q&A" or "x < y" reach the viewer as written.
QString escapeCueText(const QString &text);

#endif

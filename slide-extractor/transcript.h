#ifndef TESSARY_TRANSCRIPT_H
#define TESSARY_TRANSCRIPT_H

#include "segmentation.h"

#include <QList>
#include <QString>

// One cue of a WebVTT transcript: its times in milliseconds and its words
// as plain text (tags such as <v Speaker> left out, character references
// such as &amp; read, lines joined by a space).
struct Cue
{
    qint64 start = 0;
    qint64 end = 0;
    QString text;
};

// Where a WebVTT text breaks the format: the line (counted from 1) and why.
struct WebVttFault
{
    int line = 0;
    QString reason;
};

// Reads the cues of a WebVTT text, in the order of the file. The reading is
// strict: the first line must be WEBVTT (after a byte order mark), a block
// is a cue (an optional identifier, a timing line "start --> end" with
// optional settings, its text) or a NOTE, STYLE or REGION block, and a time
// is [hh:]mm:ss.ttt with minutes and seconds below 60. False, with *fault,
// at the first line that breaks it.
[[nodiscard]] bool parseWebVtt(const QString &text, QList<Cue> *cues, WebVttFault *fault);

// Reads the WebVTT file at path. False, with errorText ("cannot read the
// transcript FILE: REASON" or "malformed WebVTT in FILE at line N: REASON"),
// when it cannot be read or is not WebVTT.
[[nodiscard]] bool readTranscript(const QString &path, QList<Cue> *cues, QString *errorText);

// The cues of each section, in the order of the sections: a cue goes with
// the section in which it starts (from its start until the next section
// starts), in the order of its start (cues that start together keep the
// file's order); one that starts after the last section has ended goes with
// the last section, so that every cue is shown once.
QList<QList<Cue>> cuesBySection(const QList<Section> &sections, int fps, const QList<Cue> &cues);

#endif

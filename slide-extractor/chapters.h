#ifndef TESSARY_CHAPTERS_H
#define TESSARY_CHAPTERS_H

#include "segmentation.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// "01:02:03.450": a time in milliseconds as WebVTT writes it, hours of at
// least two digits.
QString webVttTimestamp(qint64 milliseconds);

// The start and end of a section in milliseconds: firstFrame / fps and
// (lastFrame + 1) / fps, never before the start.
qint64 sectionStartMs(const Section &section, int fps);
qint64 sectionEndMs(const Section &section, int fps);

// A WebVTT chapters track of the timeline: one cue per section, in order,
// from its start to its end. A slide's cue is titled by slideTitles (slide
// k, from 1, by slideTitles[k - 1]) where that is not empty, else
// "Slide k"; a stretch of moving picture is "Video n" after its name. The
// titles are written as WebVTT text (&, < and > as character references).
QByteArray chaptersVtt(const QList<Section> &sections, int fps, const QStringList &slideTitles);

#endif

#ifndef TESSARY_TIMELINEJSON_H
#define TESSARY_TIMELINEJSON_H

#include "ocr.h"
#include "segmentation.h"
#include "transcript.h"

#include <QByteArray>
#include <QDir>
#include <QJsonObject>
#include <QList>
#include <QString>

// The format version of the JSON document; raised only when a key changes
// meaning or goes away (new keys keep it).
constexpr int timelineJsonVersion = 1;

// Everything the JSON document tells besides the sections: the input as
// given and the settings the run used, defaults and the effective threshold
// included. settings holds the option values in lowerCamelCase keys.
struct TimelineJsonRun
{
    QString inputPath;
    QJsonObject settings;
    // With --ocr, the text read on each slide (slide k, from 1, at k - 1):
    // a slide gains "text" and "title".
    const QList<SlideText> *slideTexts = nullptr;
    // With --transcript, the cues of each section, in the sections' order:
    // every section gains "cues", each cue its "start" and "end" in seconds
    // and its "text".
    const QList<QList<Cue>> *sectionCues = nullptr;
};

// One section as an object: kind, first and last sampled frame (0-based),
// start and end in seconds (end exclusive, never before start) and the slide
// path (as the text timeline shows it) or the stretch's name.
QJsonObject sectionJson(const Section &section, int fps, const QString &slidePath);

// The whole timeline as one indented JSON document (UTF-8, ending in a line
// feed): formatVersion, program, input, settings and the sections in time
// order, slides numbered from 1 under outputDir as in the text timeline.
QByteArray timelineJson(const TimelineJsonRun &run, const QDir &outputDir, const QList<Section> &sections, int fps);

#endif

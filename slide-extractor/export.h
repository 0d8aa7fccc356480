#ifndef TESSARY_EXPORT_H
#define TESSARY_EXPORT_H

#include "segmentation.h"

#include <QDir>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTextStream>

// "slide_0001.png", "slide_0002.png", ...: the file name of a slide.
QString slideFileName(int number);

// Renames each kept frame to its slide file name (numbered from 1 in frame
// order), deletes every other frame file and writes the timeline to
// timeline, one line per section. A failed rename stops everything at once:
// later frames stay on disk, nothing is written to timeline, and errorText
// receives "failed to rename FRAME to SLIDE".
bool exportSlides(const QDir &outputDir, const QStringList &framePaths, const QSet<QString> &keptFrames,
                  const QList<Section> &sections, int fps, QTextStream &timeline,
                  QString *errorText = nullptr);

#endif

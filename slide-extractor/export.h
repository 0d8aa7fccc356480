#pragma once

#include "segmentation.h"

#include <QDir>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// "slide_0001.png", "slide_0002.png", ...: the file name of a slide.
QString slideFileName(int number);

// Renames each kept frame to its slide file name (numbered from 1 in frame
// order), deletes every other frame file and prints the timeline on standard
// output. A failed rename is reported on standard error and stops everything
// at once: later frames stay on disk and nothing is printed on standard output.
bool exportSlides(const QDir &outputDir, const QStringList &framePaths,
                  const QSet<QString> &keptFrames, const QList<Section> &sections, int fps);

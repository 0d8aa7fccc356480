#pragma once

#include "similarity.h"

#include <QList>
#include <QRect>
#include <QString>

// The checked option values of one tessary run.
struct RunOptions
{
    QString inputPath;
    QString outputDir;
    int fps = 1;
    double threshold = 0.99;
    int videoChanges = 5;
    int videoWindow = 15;
    CompareMode compareMode = CompareMode::Mean;
    QList<QRect> ignoredAreas;
};

// The whole run: options, sampling, comparison, export. Returns the exit code.
int runTessary(int argc, char *argv[]);

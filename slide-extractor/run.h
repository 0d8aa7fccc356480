#ifndef TESSARY_RUN_H
#define TESSARY_RUN_H

#include "segmentation.h"

#include <QString>

// The checked option values of one tessary run.
struct RunOptions
{
    QString inputPath;
    QString outputDir;
    // The rate, the video detection and the comparison; the rate also
    // drives the sampling and the times of the timeline.
    SegmentationOptions segmentation;
    QString pdfPath; // empty: no PDF
    QString contactSheetPath; // empty: no contact sheet
    bool json = false; // the timeline as one JSON document
};

// The whole run: options, sampling, comparison, export. Returns the exit code.
int runTessary(int argc, char *argv[]);

#endif

#ifndef TESSARY_SEGMENTATION_H
#define TESSARY_SEGMENTATION_H

#include "frames.h"
#include "similarity.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// One entry of the timeline: a slide (a still picture, kept as one frame) or a
// stretch of moving picture (no image kept). Frame indexes are inclusive;
// lastFrame can be firstFrame - 1 for a slide that ended as soon as it began.
struct Section
{
    int firstFrame = 0;
    int lastFrame = 0;
    QString framePath;
    bool isVideo = false;
    QString videoName;
};

// What the walk over the frames needs to know: the sampling rate (the
// window of changes is counted in seconds), when a run of changes is a
// stretch of moving picture, and how two frames are compared.
struct SegmentationOptions
{
    int fps = 1;
    int videoChanges = 5;
    int videoWindow = 15;
    FrameComparison comparison;
};

// "video0001", "video0002", ...: the timeline name of a video stretch.
QString videoStretchName(int number);

// A slide entry shown by the frame at framePath.
Section slideSection(int firstFrame, int lastFrame, const QString &framePath);

// The video stretch entry with the given number (named by videoStretchName).
Section videoSection(int firstFrame, int lastFrame, int number);

// Walks the frames once, in order, asking loadFrame for each as the walk
// reaches it, so that only the reference and the frame under test are held.
// Fills the timeline and the set of frame paths that become slide files.
// Returns false, with errorText as the loader left it, when a frame cannot be
// loaded; nothing is decided about later frames then.
bool segmentFrames(const QStringList &framePaths, const SegmentationOptions &options,
                   const FrameLoader &loadFrame, QList<Section> *sections,
                   QSet<QString> *keptFrames, QString *errorText = nullptr);

#endif

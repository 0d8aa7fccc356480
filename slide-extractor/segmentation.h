#pragma once

#include "run.h"

#include <QImage>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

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

// Decodes the frame at an index of the frame list. On failure it returns false
// and fills errorText with the reason.
using FrameLoader = std::function<bool(int frameIndex, QImage *image, QString *errorText)>;

// "video0001", "video0002", ...: the timeline name of a video stretch.
QString videoStretchName(int number);

// Walks the frames once, in order, asking loadFrame for each as the walk
// reaches it, so that only the reference and the frame under test are held.
// Fills the timeline and the set of frame paths that become slide files.
// Returns false, with errorText as the loader left it, when a frame cannot be
// loaded; nothing is decided about later frames then.
bool segmentFrames(const QStringList &framePaths, const RunOptions &options,
                   const FrameLoader &loadFrame, QList<Section> *sections,
                   QSet<QString> *keptFrames, QString *errorText = nullptr);

#include "segmentation.h"

QString videoStretchName(int number)
{
    return QStringLiteral("video%1").arg(number, 4, 10, QLatin1Char('0'));
}

Section slideSection(int firstFrame, int lastFrame, const QString &framePath)
{
    Section section;
    section.firstFrame = firstFrame;
    section.lastFrame = lastFrame;
    section.framePath = framePath;
    return section;
}

Section videoSection(int firstFrame, int lastFrame, int number)
{
    Section section;
    section.firstFrame = firstFrame;
    section.lastFrame = lastFrame;
    section.isVideo = true;
    section.videoName = videoStretchName(number);
    return section;
}

bool segmentFrames(const QStringList &framePaths, const SegmentationOptions &options,
                   const FrameLoader &loadFrame, QList<Section> *sections,
                   QSet<QString> *keptFrames, QString *errorText)
{
    const int frameCount = int(framePaths.size());
    QList<Section> timeline;
    timeline.reserve(frameCount);
    QSet<QString> kept;
    if (frameCount == 0) {
        *sections = timeline;
        *keptFrames = kept;
        return true;
    }

    QImage reference;
    if (!loadFrame(0, &reference, errorText))
        return false;

    int slideStart = 0;
    QString slidePath = framePaths.at(0);
    QList<int> recentChanges;
    bool inVideo = false;
    int videoStart = 0;
    int stableCount = 0;
    int videoNumber = 1;
    // Wide enough that a large window times a high rate cannot overflow.
    const qint64 windowFrames = qint64(options.videoWindow) * qint64(options.fps);

    QImage frame;
    for (int i = 1; i < frameCount; ++i) {
        if (!loadFrame(i, &frame, errorText))
            return false;
        const bool alike = framesAlike(reference, frame, options.comparison);

        if (inVideo) {
            if (!alike) {
                stableCount = 1;
                reference = frame;
                continue;
            }
            ++stableCount;
            if (stableCount >= options.videoWindow) {
                timeline.append(videoSection(videoStart, i - stableCount, videoNumber));
                ++videoNumber;
                inVideo = false;
                slideStart = i - stableCount + 1;
                slidePath = framePaths.at(i);
                reference = frame;
                stableCount = 1;
                recentChanges.clear();
            }
            continue;
        }

        if (alike) {
            reference = frame;
            continue;
        }

        recentChanges.append(i);
        while (!recentChanges.isEmpty() && i - recentChanges.constFirst() > windowFrames)
            recentChanges.removeFirst();

        if (recentChanges.size() > options.videoChanges) {
            timeline.append(slideSection(slideStart, recentChanges.constFirst() - 1, slidePath));
            kept.insert(slidePath);
            inVideo = true;
            videoStart = recentChanges.constFirst();
            stableCount = 1;
            reference = frame;
        } else {
            timeline.append(slideSection(slideStart, i - 1, slidePath));
            kept.insert(slidePath);
            slideStart = i;
            slidePath = framePaths.at(i);
            reference = frame;
            recentChanges = {i};
        }
    }

    if (inVideo) {
        timeline.append(videoSection(videoStart, frameCount - 1, videoNumber));
    } else {
        timeline.append(slideSection(slideStart, frameCount - 1, slidePath));
        kept.insert(slidePath);
    }

    *sections = timeline;
    *keptFrames = kept;
    return true;
}

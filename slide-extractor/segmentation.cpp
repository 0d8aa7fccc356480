#include "segmentation.h"

QString videoStretchName(int number)
{
    return QStringLiteral("video%1").arg(number, 4, 10, QLatin1Char('0'));
}

Section slideSection(int firstFrame, int lastFrame, int imageFrame)
{
    Section section;
    section.firstFrame = firstFrame;
    section.lastFrame = lastFrame;
    section.imageFrame = imageFrame;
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

SlideWalk startSlideWalk(const SegmentationOptions &options)
{
    SlideWalk walk;
    walk.options = options;
    walk.windowFrames = qint64(options.videoWindow) * qint64(options.fps);
    return walk;
}

namespace {

// Whether slides that began inside a new video stretch are taken back. With
// 0 or 1 changes required, a stretch never swallows more than the slide that
// began at its first frame, and that slide stays as an empty entry.
bool takesBackSlides(const SlideWalk &walk)
{
    return walk.options.videoChanges >= 2;
}

void beginSlide(SlideWalk *walk, int firstFrame, int imageFrame, const QImage &image, bool atChange)
{
    walk->slideStart = firstFrame;
    walk->slideFrame = imageFrame;
    const SlideImage slide{imageFrame, image};
    if (atChange && takesBackSlides(*walk))
        walk->pending.append(slide);
    else
        walk->settled.append(slide);
}

// Settles the pending slides that began before frame `before`.
void settleBefore(SlideWalk *walk, qint64 before)
{
    while (!walk->pending.isEmpty() && walk->pending.constFirst().frameIndex < before)
        walk->settled.append(walk->pending.takeFirst());
}

// More than videoChanges changes in the window: the stretch begins at the
// oldest of them.
void enterVideo(SlideWalk *walk)
{
    const int start = walk->recentChanges.constFirst();
    if (takesBackSlides(*walk)) {
        // Every slide that began at one of the changes in the stretch goes;
        // the slide before it already ends at start - 1, since the change at
        // start ended it.
        while (!walk->sections.isEmpty() && !walk->sections.constLast().isVideo
               && walk->sections.constLast().firstFrame >= start)
            walk->sections.removeLast();
        while (!walk->pending.isEmpty() && walk->pending.constLast().frameIndex >= start)
            walk->pending.removeLast();
        // What is left began before the stretch and can never be taken back.
        settleBefore(walk, start);
    } else {
        walk->sections.append(slideSection(walk->slideStart, start - 1, walk->slideFrame));
    }
    walk->inVideo = true;
    walk->videoStart = start;
    walk->stableCount = 1;
}

} // namespace

void walkFrame(SlideWalk *walk, const QImage &frame)
{
    const int i = walk->frameCount++;
    if (i == 0) {
        walk->reference = frame;
        beginSlide(walk, 0, 0, frame, false);
        return;
    }
    const bool alike = framesAlike(walk->reference, frame, walk->options.comparison);

    if (walk->inVideo) {
        if (!alike) {
            // The run of alike frames restarts here.
            walk->stableCount = 1;
            walk->reference = frame;
            return;
        }
        ++walk->stableCount;
        if (walk->stableCount >= walk->options.videoWindow) {
            walk->sections.append(
                videoSection(walk->videoStart, i - walk->stableCount, walk->videoNumber));
            ++walk->videoNumber;
            walk->inVideo = false;
            beginSlide(walk, i - walk->stableCount + 1, i, frame, false);
            walk->reference = frame;
            walk->stableCount = 1;
            walk->recentChanges.clear();
        }
        return;
    }

    // Slide mode compares neighbouring frames; the frame that enters video
    // mode is the first of its run.
    walk->reference = frame;
    if (alike) {
        settleBefore(walk, qint64(i) - walk->windowFrames + 1);
        return;
    }

    walk->recentChanges.append(i);
    while (!walk->recentChanges.isEmpty() && i - walk->recentChanges.constFirst() > walk->windowFrames)
        walk->recentChanges.removeFirst();

    if (walk->recentChanges.size() > walk->options.videoChanges) {
        enterVideo(walk);
        return;
    }
    walk->sections.append(slideSection(walk->slideStart, i - 1, walk->slideFrame));
    beginSlide(walk, i, i, frame, true);
    // A slide that began windowFrames or more frames ago can no longer fall
    // inside a stretch: any stretch from now on begins after it.
    settleBefore(walk, qint64(i) - walk->windowFrames + 1);
}

void finishSlideWalk(SlideWalk *walk)
{
    if (walk->frameCount == 0)
        return;
    const int last = walk->frameCount - 1;
    if (walk->inVideo)
        walk->sections.append(videoSection(walk->videoStart, last, walk->videoNumber));
    else
        walk->sections.append(slideSection(walk->slideStart, last, walk->slideFrame));
    walk->settled.append(walk->pending);
    walk->pending.clear();
    walk->reference = QImage();
}

QList<SlideImage> takeSettledSlides(SlideWalk *walk)
{
    QList<SlideImage> taken;
    taken.swap(walk->settled);
    return taken;
}

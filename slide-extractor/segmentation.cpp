#include "segmentation.h"

#include <utility>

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

bool robust(const SlideWalk &walk)
{
    return walk.options.comparison.mode == CompareMode::Robust;
}

void keepSlide(SlideWalk *walk, const SlideImage &slide, bool atChange)
{
    if (atChange && takesBackSlides(*walk))
        walk->pending.append(slide);
    else
        walk->settled.append(slide);
}

void beginSlide(SlideWalk *walk, int firstFrame, int imageFrame, const QImage &image, bool atChange)
{
    walk->slideStart = firstFrame;
    walk->slideFrame = imageFrame;
    const SlideImage slide{imageFrame, image};
    if (atChange && walk->inTransition)
        walk->held.append(slide);
    else
        keepSlide(walk, slide, atChange);
}

// A transition is as long as this many frames after the change that began
// it: about 2 seconds.
qint64 transitionFrames(const SlideWalk &walk)
{
    return 2 * qint64(walk.options.fps);
}

// The picture has settled (or the frames did not go on towards a new one):
// the slide the transition began keeps the image it has now.
void endTransition(SlideWalk *walk)
{
    if (!walk->inTransition)
        return;
    walk->inTransition = false;
    walk->transitionFrom = QImage();
    for (const SlideImage &slide : std::as_const(walk->held))
        keepSlide(walk, slide, true);
    walk->held.clear();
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
    if (walk->inVideo) {
        const bool alike = framesAlike(walk->reference, frame, walk->options.comparison);
        if (!alike) {
            // The run of alike frames restarts here.
            walk->stableCount = 1;
            walk->reference = frame;
            return;
        }
        ++walk->stableCount;
        if (walk->stableCount >= walk->options.videoWindow) {
            walk->sections.append(videoSection(walk->videoStart, i - walk->stableCount, walk->videoNumber));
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
    bool alike = false;
    QPoint shift;
    if (robust(*walk)) {
        const BlockComparison found = compareBlocks(walk->reference, frame, walk->options.comparison);
        alike = found.score >= walk->options.comparison.threshold;
        shift = found.shift;
    } else {
        alike = framesAlike(walk->reference, frame, walk->options.comparison);
    }
    const QImage previous = walk->reference;
    walk->reference = frame;

    if (walk->inTransition) {
        if (isInBetween(walk->transitionFrom, previous, frame, walk->transitionShift, walk->transitionShift + shift,
                        !alike, walk->options.comparison)) {
            // Still on its way to the new picture: this frame stands for the
            // slide instead, and what changed is part of the same change.
            walk->slideFrame = i;
            walk->held.last() = SlideImage{i, frame};
            walk->transitionShift += shift;
            if (i >= walk->transitionLast)
                endTransition(walk);
            settleBefore(walk, qint64(i) - walk->windowFrames + 1);
            return;
        }
        endTransition(walk);
    }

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
    if (robust(*walk)) {
        walk->inTransition = true;
        walk->transitionFrom = previous;
        walk->transitionShift = shift;
        walk->transitionLast = qint64(i) + transitionFrames(*walk);
    }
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
    endTransition(walk);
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

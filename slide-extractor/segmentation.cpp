#include "segmentation.h"

#include <algorithm>
#include <utility>

int stillFrames(const SegmentationOptions &options)
{
    const qint64 windowFrames = qint64(options.videoWindow) * qint64(options.fps);
    if (options.videoChanges < 2 || !options.stretchEndsWithMotion)
        return options.videoWindow;
    return int(std::min<qint64>(windowFrames / options.videoChanges + 1, options.videoWindow));
}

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
    walk.activity = startBlockActivity(options.fps);
    walk.choosing = options.comparison.mode == CompareMode::Auto;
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
        // A stretch that begins where the last one ended goes on as it.
        if (!walk->sections.isEmpty() && walk->sections.constLast().isVideo
            && walk->sections.constLast().lastFrame == start - 1) {
            walk->videoStart = walk->sections.takeLast().firstFrame;
            --walk->videoNumber;
            walk->inVideo = true;
            walk->stableCount = 1;
            walk->afterStretch = false;
            return;
        }
    } else {
        walk->sections.append(slideSection(walk->slideStart, start - 1, walk->slideFrame));
    }
    walk->inVideo = true;
    walk->videoStart = start;
    walk->stableCount = 1;
    walk->afterStretch = false;
}

// Whether the frame is alike the reference, and where its picture lies
// against it (robust mode).
struct ReferenceMatch
{
    bool alike = false;
    QPoint shift;
};

ReferenceMatch matchReference(const SlideWalk &walk, int i, const WaitingFrame &frame)
{
    const FrameComparison &comparison = walk.options.comparison;
    if (!robust(walk))
        return ReferenceMatch{framesAlike(walk.reference, frame.image, comparison), QPoint()};
    // The comparison with the frame before was made as the frame came in;
    // an older reference (in video mode) is compared anew.
    const BlockComparison found = walk.referenceFrame == i - 1
                                      ? frame.change
                                      : compareBlocks(walk.reference, frame.image, comparison, walk.foundRegion);
    return ReferenceMatch{scoreWithout(found, walk.foundRegion) >= comparison.threshold, found.shift};
}

void setReference(SlideWalk *walk, int i, const QImage &frame)
{
    walk->reference = frame;
    walk->referenceFrame = i;
}

// Video mode compares with the first frame of the run of alike frames; once
// stillFrames frames in a row are alike, a slide begins at the first of them.
void walkVideoFrame(SlideWalk *walk, int i, const QImage &frame, bool alike)
{
    if (!alike) {
        // The run of alike frames restarts here.
        walk->stableCount = 1;
        setReference(walk, i, frame);
        return;
    }
    ++walk->stableCount;
    if (walk->stableCount < stillFrames(walk->options))
        return;
    const int start = i - walk->stableCount + 1;
    walk->sections.append(videoSection(walk->videoStart, start - 1, walk->videoNumber));
    ++walk->videoNumber;
    walk->inVideo = false;
    // With 2 or more changes required the change that began the still
    // picture counts towards the next burst, as any change of a slide does,
    // and the slide can be taken back by it.
    const bool mirrored = takesBackSlides(*walk) && walk->options.stretchEndsWithMotion;
    beginSlide(walk, start, i, frame, mirrored);
    setReference(walk, i, frame);
    walk->stableCount = 1;
    walk->recentChanges.clear();
    if (mirrored)
        walk->recentChanges.append(start);
    walk->afterStretch = mirrored;
}

// The slide that began as a stretch ended is shown by the frame at which it
// has stood still for videoWindow frames, or by its last one until then.
void followSlideAfterStretch(SlideWalk *walk, int i, const QImage &frame)
{
    if (!walk->afterStretch)
        return;
    if (qint64(i) - walk->slideStart >= walk->options.videoWindow || walk->pending.isEmpty()
        || walk->pending.constLast().frameIndex != walk->slideFrame) {
        walk->afterStretch = false;
        return;
    }
    walk->slideFrame = i;
    walk->pending.last() = SlideImage{i, frame};
}

// During a transition: true when the frame carries it on (and so is taken
// as the slide's picture instead); otherwise the transition ends here.
bool carriesTransitionOn(SlideWalk *walk, int i, const QImage &previous, const QImage &frame,
                         const ReferenceMatch &match)
{
    const TransitionFrames frames{walk->transitionFrom, previous, frame, walk->transitionShift,
                                  walk->transitionShift + match.shift};
    if (!isInBetween(frames, !match.alike, walk->options.comparison, walk->foundRegion)) {
        endTransition(walk);
        return false;
    }
    // Still on its way to the new picture: this frame stands for the slide
    // instead, and what changed is part of the same change.
    walk->slideFrame = i;
    walk->held.last() = SlideImage{i, frame};
    walk->transitionShift += match.shift;
    if (i >= walk->transitionLast)
        endTransition(walk);
    return true;
}

// The blocks of a visit: the rectangle bounding the changed blocks of both
// comparisons, with a margin; empty when it takes more than maxMotionShare
// of the blocks or the grids differ.
QList<bool> visitArea(const BlockComparison &arrival, const BlockComparison &departure, const QList<bool> &leftOut)
{
    const int columns = arrival.columns;
    const int rows = arrival.rows;
    const qsizetype blocks = qsizetype(columns) * rows;
    if (columns <= 0 || departure.columns != columns || departure.rows != rows || arrival.changed.size() != blocks
        || departure.changed.size() != blocks)
        return {};
    QRect bounds;
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < columns; ++x) {
            const qsizetype block = qsizetype(y) * columns + x;
            const bool left = leftOut.size() == blocks && leftOut[block];
            if ((arrival.changed[block] && !left) || departure.changed[block])
                bounds = bounds.united(QRect(x, y, 1, 1));
        }
    }
    bounds =
        bounds.adjusted(-foundMargin, -foundMargin, foundMargin, foundMargin).intersected(QRect(0, 0, columns, rows));
    if (bounds.isEmpty() || double(bounds.width()) * bounds.height() > maxMotionShare * double(blocks))
        return {};
    QList<bool> area(blocks, false);
    for (int y = bounds.top(); y <= bounds.bottom(); ++y)
        std::fill_n(area.begin() + qsizetype(y) * columns + bounds.left(), bounds.width(), true);
    return area;
}

// Whether the change of frame i (from `before`, robust mode, slide mode) is a
// visit (see SlideWalk); if so its blocks are left out until it is gone.
bool isVisit(SlideWalk *walk, int i, const QImage &before, const WaitingFrame &frame)
{
    const FrameComparison &comparison = walk->options.comparison;
    for (int k = 0; k < walk->waiting.size(); ++k) {
        const WaitingFrame &later = walk->waiting.at(k);
        if (!later.change.changed.contains(true))
            continue;
        const QList<bool> area = visitArea(frame.change, later.change, walk->foundRegion);
        if (area.isEmpty())
            continue;
        QList<bool> outside(area.size());
        for (qsizetype block = 0; block < area.size(); ++block)
            outside[block] = !area[block];
        // What came stays as it came until it goes (from the frame after
        // the change on: a band sliding in may take two samples to arrive):
        // moving picture that happens to look as before in one frame is no
        // visit.
        const auto changedInside = [&](const WaitingFrame &between) {
            return scoreWithout(between.change, outside) < comparison.threshold;
        };
        if (k > 1 && std::any_of(walk->waiting.cbegin() + 1, walk->waiting.cbegin() + k, changedInside))
            continue;
        // The whole picture is compared, so that the typical change taken
        // out is that of the picture, not of what came; only the part counts.
        if (scoreWithout(compareBlocks(before, later.image, comparison), outside) < comparison.threshold)
            continue;
        walk->visitBlocks = area;
        walk->visitLast = qint64(i) + 1 + k;
        return true;
    }
    return false;
}

// Walks the frame with index walk->stepped.
void stepFrame(SlideWalk *walk, const WaitingFrame &waiting)
{
    const int i = walk->stepped++;
    const QImage &frame = waiting.image;
    if (i == 0) {
        setReference(walk, 0, frame);
        walk->slideStart = 0;
        walk->slideFrame = 0;
        if (!walk->firstSlideOut)
            walk->settled.append(SlideImage{0, frame});
        return;
    }
    const ReferenceMatch match = matchReference(*walk, i, waiting);
    if (walk->inVideo) {
        walkVideoFrame(walk, i, frame, match.alike);
        return;
    }

    // Slide mode compares neighbouring frames; the frame that enters video
    // mode is the first of its run.
    const QImage previous = walk->reference;
    setReference(walk, i, frame);
    if ((walk->inTransition && carriesTransitionOn(walk, i, previous, frame, match)) || match.alike
        || (robust(*walk) && isVisit(walk, i, previous, waiting))) {
        followSlideAfterStretch(walk, i, frame);
        settleBefore(walk, qint64(i) - walk->windowFrames + 1);
        return;
    }
    walk->afterStretch = false;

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
        walk->transitionShift = match.shift;
        walk->transitionLast = qint64(i) + transitionFrames(*walk);
    }
    beginSlide(walk, i, i, frame, true);
    // A slide that began windowFrames or more frames ago can no longer fall
    // inside a stretch: any stretch from now on begins after it.
    settleBefore(walk, qint64(i) - walk->windowFrames + 1);
}

// Walks the oldest waiting frame, with what moves all the time around it
// left out.
void stepWaitingFrame(SlideWalk *walk)
{
    const WaitingFrame waiting = walk->waiting.takeFirst();
    const qint64 sample = walk->stepped;
    const int columns = waiting.change.columns;
    const int rows = waiting.change.rows;
    walk->foundRegion = foundRegionAt(walk->activity, sample, columns, rows);
    QList<bool> motion = motionAround(walk->activity, sample, columns, rows);
    if (sample <= walk->visitLast && walk->visitBlocks.size() == qsizetype(columns) * rows) {
        if (motion.isEmpty())
            motion = walk->visitBlocks;
        else
            for (qsizetype block = 0; block < motion.size(); ++block)
                motion[block] = motion[block] || walk->visitBlocks[block];
    }
    if (walk->foundRegion.isEmpty())
        walk->foundRegion = motion;
    else if (!motion.isEmpty())
        for (qsizetype block = 0; block < motion.size(); ++block)
            walk->foundRegion[block] = walk->foundRegion[block] || motion[block];
    stepFrame(walk, waiting);
    forgetBefore(&walk->activity, sample + 1);
}

// Hands a frame on to the walk of the comparison chosen.
void receiveFrame(SlideWalk *walk, const QImage &frame)
{
    const int i = walk->received++;
    if (!robust(*walk)) {
        stepFrame(walk, WaitingFrame{frame, BlockComparison()});
        return;
    }
    WaitingFrame waiting{frame, BlockComparison()};
    if (i > 0) {
        const QImage &before = walk->waiting.isEmpty() ? walk->reference : walk->waiting.constLast().image;
        waiting.change = compareBlocks(before, frame, walk->options.comparison);
        addComparison(&walk->activity, waiting.change.changed);
    }
    walk->waiting.append(waiting);
    while (walk->waiting.size() > activityLookAhead(walk->activity))
        stepWaitingFrame(walk);
}

} // namespace

void chooseComparisonNow(SlideWalk *walk)
{
    if (!walk->choosing)
        return;
    FrameComparison &comparison = walk->options.comparison;
    comparison.mode = chosenMode(walk->choice);
    if (comparison.mode == CompareMode::Robust && !walk->options.thresholdGiven)
        comparison.threshold = robustDefaultThreshold;
    walk->choosing = false;
    const QList<QImage> frames = std::exchange(walk->unchosen, {});
    for (const QImage &frame : frames)
        receiveFrame(walk, frame);
}

void walkFrame(SlideWalk *walk, const QImage &frame)
{
    ++walk->frameCount;
    if (!walk->choosing) {
        receiveFrame(walk, frame);
        return;
    }
    if (walk->unchosen.isEmpty()) {
        walk->settled.append(SlideImage{0, frame});
        walk->firstSlideOut = true;
    } else {
        addPair(&walk->choice, walk->unchosen.constLast(), frame);
    }
    walk->unchosen.append(frame);
    if (choiceMade(walk->choice))
        chooseComparisonNow(walk);
}

void finishSlideWalk(SlideWalk *walk)
{
    if (walk->frameCount == 0)
        return;
    chooseComparisonNow(walk);
    while (!walk->waiting.isEmpty())
        stepWaitingFrame(walk);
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

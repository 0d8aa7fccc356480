#ifndef TESSARY_SEGMENTATION_H
#define TESSARY_SEGMENTATION_H

#include "activity.h"
#include "autocompare.h"
#include "similarity.h"

#include <QImage>
#include <QList>
#include <QString>

// One entry of the timeline: a slide (a still picture, kept as one frame) or a
// stretch of moving picture (no image kept). Frame indexes are inclusive;
// lastFrame can be firstFrame - 1 for an entry that ended as soon as it began.
struct Section
{
    int firstFrame = 0;
    int lastFrame = 0;
    int imageFrame = -1; // slide: the frame that shows it; video stretch: -1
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
    // Whether the threshold was given; if not, a comparison chosen by itself
    // (CompareMode::Auto) brings its own default (robustDefaultThreshold for
    // the robust one).
    bool thresholdGiven = false;
    // Whether a stretch of moving picture ends where the moving picture ends
    // (see SlideWalk). The mean comparison asked for by name keeps the rule
    // it has always had, so that its timelines and slides stay as they were:
    // a stretch ends only once videoWindow frames in a row are alike.
    bool stretchEndsWithMotion = true;
};

// The image of a slide, with the index of the frame it is.
struct SlideImage
{
    int frameIndex = 0;
    QImage image;
};

// A frame handed to the walk, with its robust comparison against the frame
// before it (no blocks for the first frame, and in mean mode).
struct WaitingFrame
{
    QImage image;
    BlockComparison change;
};

// The walk over the frames, one at a time, in order; only the reference and
// the images of slides that may still be taken back are held, and in robust
// mode the frames of the next few seconds.
//
// In robust mode the part of the picture that changes in most samples
// (a speaker inset, a clock, an animated logo: see activity.h) is found by
// itself and left out of every comparison while it does, on top of the
// ignored areas. What changes inside it is no change. To know it for a frame
// the walk looks activityWindow samples ahead: a frame is walked once the
// frames of its window have come, or when the walk finishes.
//
// In robust mode a change in slide mode that stays within a part of the
// picture (its blocks, with those of the change that undoes it, bound at
// most maxMotionShare of them) is a visit when one of the frames waiting
// shows that part as it was before the change, and the change into that
// frame is all within it: a caption band that slides in and out, a banner,
// a presenter who steps in and out. The visit is no change, and its part of
// the picture is left out until it is gone. A bullet line that appears is no
// visit: the picture it goes away in is a new slide, which changes far more.
//
// In robust mode a change that the next frames carry on steadily from the
// old picture towards a new one is a transition: while each frame lies
// between the picture before the change and the frame after it (and has not
// yet arrived, see isInBetween), up to 2 seconds of frames after the change,
// it takes no part as a change of its own and the slide that the change
// began is shown by the frame after it instead. The slide's image is thus the
// first frame of the settled picture, and the transition one change.
//
// In slide mode every change of the last videoWindow seconds counts, across
// slide boundaries. When more than videoChanges of them fall in that window
// (a burst), video mode begins at the oldest. With videoChanges 2 or more,
// the slides that began inside the new stretch are taken back (no entry, no
// image), so a slide that began at a change is settled only once videoWindow
// seconds of frames have passed after it. With 0 or 1, slides are settled as
// they begin, and with 1 the slide that began at the oldest change stays as
// an entry that ends one frame before it begins.
//
// Video mode ends once videoWindow frames in a row (not seconds) are alike,
// or, with videoChanges 2 or more and stretchEndsWithMotion, as the mirror
// of how it begins: once a picture has stood still for longer than changes
// can come apart and still be a burst (stillFrames: more than videoWindow
// seconds over videoChanges, 4 frames at the defaults). The stretch then
// ends at the last frame of the burst, the picture is a slide again, and the
// changes after it count towards a burst from there on: a slide shown after
// moving picture is kept unless a new burst takes it back, and a stretch
// that begins right where the last one ended (the slides between taken back)
// goes on as the same stretch. The slide after a stretch is shown by the
// frame at which it has stood still for videoWindow frames, or by its last
// frame when it is shorter.
struct SlideWalk
{
    SegmentationOptions options;
    qint64 windowFrames = 0; // videoWindow times fps, wide enough not to overflow
    int frameCount = 0; // frames handed to walkFrame so far
    int received = 0; // frames handed on to the walk of the comparison chosen
    int stepped = 0; // frames walked through so far; robust mode trails by the frames waiting
    QImage reference;
    int referenceFrame = 0; // the index of the reference
    int slideStart = 0;
    int slideFrame = 0; // the frame that shows the slide under way
    QList<int> recentChanges; // changes in slide mode within the window, oldest first
    bool inVideo = false;
    int videoStart = 0;
    int stableCount = 0;
    int videoNumber = 1;
    bool afterStretch = false; // the slide under way began as a stretch ended; its image may still move
    QList<Section> sections; // ended entries in time order; the newest may still be taken back
    QList<SlideImage> pending; // slides that may still be taken back, oldest first
    QList<SlideImage> settled; // slides that stay, in time order, for the caller to take
    // Robust mode: a change may begin a transition (a fade, a dissolve, a
    // wipe) that the next frames carry on.
    bool inTransition = false;
    QImage transitionFrom; // the picture before the change
    QPoint transitionShift; // where the reference lies against transitionFrom
    qint64 transitionLast = 0; // the last frame that may still be part of it
    QList<SlideImage> held; // the slide the transition began, while its image may still move
    // Robust mode: the frames that wait for the samples after them, oldest
    // first, the changes between neighbouring samples, and the blocks left
    // out of the comparisons of the frame walked through last.
    QList<WaitingFrame> waiting;
    BlockActivity activity;
    QList<bool> foundRegion;
    // Robust mode: what came into part of the picture and goes again within
    // the frames waiting (a caption band, a banner, a presenter who steps in
    // and out): its blocks, left out up to the frame it is gone in.
    QList<bool> visitBlocks;
    qint64 visitLast = -1;
    // CompareMode::Auto: the first samples, held until the comparison is
    // chosen from them (autocompare.h), then walked with it.
    bool choosing = false;
    CompareChoice choice;
    QList<QImage> unchosen;
    // The first frame shows the first slide whatever the comparison, so it
    // is handed out at once, before the comparison is chosen.
    bool firstSlideOut = false;
};

// How many frames a picture stands still before a stretch of moving picture
// ends at it (videoChanges 2 or more, stretchEndsWithMotion): one more than
// videoWindow seconds of frames over videoChanges, since changes that far
// apart never make a burst; at most videoWindow frames. videoWindow
// otherwise.
int stillFrames(const SegmentationOptions &options);

// "video0001", "video0002", ...: the timeline name of a video stretch.
QString videoStretchName(int number);

// A slide entry shown by the frame with index imageFrame.
Section slideSection(int firstFrame, int lastFrame, int imageFrame);

// The video stretch entry with the given number (named by videoStretchName).
Section videoSection(int firstFrame, int lastFrame, int number);

// A walk that has seen no frame yet.
SlideWalk startSlideWalk(const SegmentationOptions &options);

// Hands the next frame to the walk (its index is walk->frameCount); in robust
// mode it is walked through once the frames of its window have come. With
// CompareMode::Auto the first autoSamples frames wait until the comparison is
// chosen from them; walk->options.comparison then holds the one chosen, with
// its threshold.
void walkFrame(SlideWalk *walk, const QImage &frame);

// With CompareMode::Auto, chooses the comparison now from the frames seen
// so far and walks those held for the choice, as they would have been had it
// been made from the start (for a run whose frames stop coming early).
void chooseComparisonNow(SlideWalk *walk);

// After the last frame: ends the entry under way and settles every slide.
// With no frame walked, the timeline stays empty.
void finishSlideWalk(SlideWalk *walk);

// The slides settled since the last call, in time order; the k-th slide
// ever taken is the k-th slide entry of the finished timeline.
QList<SlideImage> takeSettledSlides(SlideWalk *walk);

#endif

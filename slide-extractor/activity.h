#ifndef TESSARY_ACTIVITY_H
#define TESSARY_ACTIVITY_H

#include "similarity.h"

#include <QList>
#include <QtGlobal>

// Finding, in robust mode, the part of the picture that moves all the time
// (a speaker inset, a clock, an animated logo), so that it can be left out of
// the comparison by itself. The blocks that changed between neighbouring
// samples are counted over a window of samples that slides past each one: a
// block that changed in half or more of the samples of a window that holds the
// sample is busy at it (see busyChanges). A slide
// change changes its blocks once and then holds, a bullet line appearing
// likewise, so neither is ever busy.

// How many seconds of samples each window holds. An inset moves all the
// time, so a few seconds show it; a slide deck clicked through once a second
// for that long is moving picture by the video rule anyway.
constexpr int activitySeconds = 8;

// At most this many samples a window, however high the sampling rate: the
// frames after a sample wait until the windows after it have been seen
// (activityLookAhead: maxActivityLookAhead frames at most), and each
// 1280x720 frame takes 2.7 MB.
constexpr int maxActivitySamples = 16;

// A block stays busy for this many windows' length after its last window of
// changes in half the samples or more. A moving picture has still parts and
// parts that change in bursts: in a 240x180 test picture only a fifth of the
// blocks changed in 7 of 8 neighbouring samples at a time, and which ones
// moved around it, so the busy blocks of one window cover only a part of it.
constexpr int activityMemory = 4;

// Likewise a block is busy this many windows' length before its first
// such window (its frames wait for that), so
// that a moving picture that comes into view, or is there from the first
// frame, is found whole from its first sample.
constexpr int activityAhead = 2;

// The most frames activityLookAhead asks to wait for, at the longest window;
// the frame reader keeps its spare pictures for that many (framestream.h).
constexpr int maxActivityLookAhead = activityAhead * maxActivitySamples - 1;

// The largest share of the blocks a found region may take, margin included;
// a larger busy area is moving picture (a clip, a live demo) and nothing is
// left out. A 480x360 speaker inset on a 1280x720 talk takes 19 % of the
// blocks, 20 % with its margin; a clip shown in a slide is mostly larger.
constexpr double maxFoundShare = 0.25;

// Busy blocks this many blocks apart or closer (counted each way, corners
// included) are one group, which is left out whole as the rectangle that
// bounds it. A moving picture has still parts (a plain background, bars of
// one colour) whose blocks seldom change: in a 240x180 test picture busy
// blocks lay up to 5 blocks apart, and the rectangle covers the still parts
// between them.
constexpr int busyGroupReach = 6;

// The margin, in blocks, added around each group's rectangle: the edge of a
// moving picture that cuts a block only partly changes it less.
constexpr int foundMargin = 1;

// The comparisons each window holds at the sampling rate: activitySeconds
// seconds, at least 4, at most maxActivitySamples.
int activityWindow(int fps);

// How many of a window's comparisons a block must have changed in to be
// busy: half. A moving picture changes its blocks in bursts: in a 480x360
// test picture, blocks that changed in 7 of 8 neighbouring samples bounded
// only 80 % of it, and the rest changed 0.25 % of the frame's blocks, more
// than a slide change's threshold; at half they bound all of it. A slide
// change changes a block once, a fade up to three times.
int busyChanges(int window);

// The changes between neighbouring samples seen so far that a found region
// may still need, one comparison a list (BlockComparison::changed), the
// comparison of sample k with sample k - 1 at index k - first.
struct BlockActivity
{
    int window = 8;
    qint64 first = 1;
    QList<QList<bool>> changes;
};

// How many frames after a sample must have come before its region is known:
// activityAhead windows less one.
int activityLookAhead(const BlockActivity &activity);

// An activity with the window for the sampling rate and no comparison yet.
BlockActivity startBlockActivity(int fps);

// Adds the comparison of the next sample with the one before.
void addComparison(BlockActivity *activity, const QList<bool> &changed);

// The blocks left out of the comparison of sample `sample` with the one
// before (of the given grid): the region (regionOfBusyBlocks) of the blocks
// busy in any window that holds the sample, from the window that ends with
// it to the one that begins with it. Near the ends of the talk a window
// holds fewer comparisons, and one holding fewer than busyChanges finds
// nothing busy. Empty when nothing is busy or the region
// would take more than maxFoundShare of the blocks.
QList<bool> foundRegionAt(const BlockActivity &activity, qint64 sample, int columns, int rows);

// A presenter walking, standing and swaying in front of the slides changes
// a different part of the picture in each sample, so no block of his path
// is busy; but the samples just before and after a step of his change the
// part of the picture around it. The blocks that changed in a comparison,
// taken as the rectangle that bounds them with a margin of foundMargin
// blocks, are its moving area, when that takes at most maxMotionShare of the
// blocks: a figure of a fifth of the picture that crosses a 1280-pixel frame
// in 6 seconds bounds 34 % in one step of a second (its old and its new
// place), while a slide change or a clip over the picture bounds far more.
// Two moving areas in the same place are moving picture that stays there,
// left out only within maxFoundShare, as a found region is. A slide change
// behind a presenter changes the rest of the picture as well, and a
// transition is the one or two comparisons of a change, with none around it.
constexpr double maxMotionShare = 0.4;

// A moving area is a figure only when its changed blocks fill at least this
// share of it: a presenter's steps filled 45 to 65 % of theirs and his
// swaying while he stands 10 to 12 %, while a camera zooming slowly in or
// out changed about 1 % of the blocks over the text of a slide, which
// bounded a third of the picture, and hid the slide changes there.
constexpr double minMotionDensity = 0.05;

// The neighbours whose moving areas are looked at: motionReach comparisons
// before a sample and after it.
constexpr int motionReach = 2;

// The blocks left out of the comparison of `sample` with the one before for
// moving foreground: the union of the nearest moving area before it and the
// nearest after it, within motionReach comparisons; or, with none on one
// side (a presenter walking into or out of the picture), of the two on the
// other side. Empty otherwise, and when the two are the same rectangle of
// more than maxFoundShare of the blocks.
QList<bool> motionAround(const BlockActivity &activity, qint64 sample, int columns, int rows);

// Forgets the comparisons that no window of `sample` or later holds.
void forgetBefore(BlockActivity *activity, qint64 sample);

// The region made of busy blocks (same grid): each group of busy blocks
// (busyGroupReach) becomes the rectangle that bounds it, grown by
// foundMargin; empty when that takes more than maxFoundShare of the blocks or
// nothing is busy.
QList<bool> regionOfBusyBlocks(const QList<bool> &busy, int columns, int rows);

#endif

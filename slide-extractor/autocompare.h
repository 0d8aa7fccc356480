#ifndef TESSARY_AUTOCOMPARE_H
#define TESSARY_AUTOCOMPARE_H

#include "similarity.h"

#include <QImage>
#include <QString>

// Choosing the comparison by itself (--compare auto): the mean comparison
// for a noise-free picture, in which a slide that stands still gives the
// same pixels sample after sample (a screen recording, also after heavy
// compression: the encoder repeats what did not move), the robust
// comparison for a picture in which nothing is ever quite the same twice (a
// camera's sensor noise, flicker, compression shimmer over a noisy source, a
// shaking camera, a speaker inset or other moving picture over part of the
// frame).
//
// It is decided over the first autoSamples samples: the pairs of
// neighbours among them that are nearly identical are counted, and the
// mean comparison is taken when they are at least half of the pairs. On the
// benchmark's talks a still pair of a screen recording had every pixel the
// same (99.9 % after heavy compression) and a pair at a slide change still
// 96 %; light sensor noise left 45 to 88 % of the pixels the same (the
// encoder repeats part of it), a filmed screen 1 to 54 %.

// A pixel is the same when no channel moved by more than this many levels
// of 255 (compression may round a still picture's pixels one way or the
// other between frames).
constexpr int autoSameLevels = 2;

// A pair of samples is nearly identical when at least this share of its
// pixels is the same.
constexpr double autoNearlyIdentical = 0.99;

// The share of the pixels of second whose red, green and blue all stayed
// within autoSameLevels of first: every fourth row is measured, enough for
// a share of a frame. Frames of different sizes share nothing (0.0); two
// empty frames are the same (1.0).
double sameShare(const QImage &first, const QImage &second);

// How many samples the choice looks at; a talk that has fewer is judged by
// the pairs it has.
constexpr int autoSamples = 16;

// The pairs seen so far.
struct CompareChoice
{
    int pairs = 0;
    int nearlyIdentical = 0;
};

// Adds the next pair of neighbouring samples.
void addPair(CompareChoice *choice, const QImage &first, const QImage &second);

// Whether the choice has seen the pairs of its autoSamples samples.
[[nodiscard]] bool choiceMade(const CompareChoice &choice);

// The comparison chosen: mean when at least half the pairs seen were nearly
// identical (also when there was none: a talk of one frame), robust
// otherwise.
CompareMode chosenMode(const CompareChoice &choice);

// "mean", "robust" or "auto", as --compare takes it.
QString compareModeName(CompareMode mode);

#endif

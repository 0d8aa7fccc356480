#ifndef QUORRIN_QUIETLEVEL_H
#define QUORRIN_QUIETLEVEL_H

#include <QString>

#include <optional>

// The level below which a sample frame is quiet when no level is given, as
// a fraction of full scale.
constexpr double defaultQuietLevel = 0.005;

// How the split search tells quiet audio from sound.
enum class QuietMeasure {
    // Every sample frame on its own: the mean of its channels' absolute
    // values below defaultQuietLevel. What the program does when no level is given.
    Sample,
    // 10 ms windows: the root mean square of all samples of a window below
    // the given level, so single noise peaks do not break a pause.
    Window,
    // 10 ms windows, with the level found from the recording as it arrives.
    Automatic,
    // What the program does when no level is given: Sample when the quiet
    // stretches of the recording are digital silence or nearly, Automatic
    // when the room has a noise floor, chosen once from the audio before the
    // first part may end (see chooseFittedMeasure).
    Fitted
};

struct QuietLevel
{
    QuietMeasure measure = QuietMeasure::Sample;
    double level = defaultQuietLevel; // fraction of full scale; used by Window only
};

// The quiet level of a run without --quiet-level.
constexpr QuietLevel fittedQuietLevel{QuietMeasure::Fitted, defaultQuietLevel};

// Reads a --quiet-level value: "auto" in any letter case; decibels relative
// to full scale, zero or below, as a decimal number followed by "dB" in any
// letter case ("-40dB", "-40.5dB", "+0dB"); or a decimal fraction of full
// scale above 0 and at most 1 ("0.01", ".5", "+0.5", "1."). Both take the
// same numbers: an optional sign, then digits with an optional point and
// fraction, or a point and a fraction. No white space may stand around the
// value. A fraction equal to defaultQuietLevel ("0.005", ".005") tests
// every sample frame on its own, as the program did without the option
// before it chose a measure for the recording; any other explicit level uses
// the windowed measure. Returns nothing for any other text.
std::optional<QuietLevel> parseQuietLevel(const QString &text);

#endif

#ifndef LINDROW_TIMECODE_H
#define LINDROW_TIMECODE_H

#include <QString>

// The frame rate that the frame fields of a transcript count in. Timecode
// seconds hold `nominal` frames; at the NTSC rates the picture really runs
// 1000/1001 slower, so a frame lasts 1001/(nominal × 1000) seconds.
struct FrameRate
{
    int nominal = 25;
    bool ntsc = false;
};

// Reads a --fps value: 24, 25, 30, 48, 50, 60, 23.976, 29.97 or 59.94,
// written exactly so. Returns false for anything else.
[[nodiscard]] bool parseFrameRate(const QString &text, FrameRate *rate);

// The rate as a user writes it ("25", "29.97").
QString frameRateText(const FrameRate &rate);

// Drop-frame timecodes exist only at 29.97 and 59.94: they skip the first 2
// (or 4) frame numbers of every minute that is not a multiple of ten. Returns
// 0 at the other rates.
int droppedFramesPerMinute(const FrameRate &rate);

// What reading one timecode gave, for the caller's checks and warnings.
struct TimecodeReading
{
    QString text; // the WebVTT time (or the fallback form)
    qint64 milliseconds = -1; // real time; -1 when not every field is a whole number
    qint64 frameField = -1; // the frame field as written, when a whole number
    bool frameCarried = false; // the frame field was past the last frame of a second
    bool skippedFrame = false; // a drop-frame label that does not exist...
    QString skippedReadAs; // ...read as the next label that does
};

// Reads one HH:MM:SS:FF timecode (HH:MM:SS;FF for drop-frame at 29.97 and
// 59.94) at the given rate. Never fails: a text of another shape comes back in
// a fallback form.
TimecodeReading readTimecode(const QString &timecode, const FrameRate &rate);

// Turns one HH:MM:SS:FF timecode (25 frames per second) into a WebVTT time
// HH:MM:SS.mmm. Never fails: a text of another shape comes back in a fallback
// form.
QString convertTimecode(const QString &timecode);

#endif

#ifndef TESSARY_FRAMESTREAM_H
#define TESSARY_FRAMESTREAM_H

#include <QByteArray>
#include <QImage>
#include <QString>

// The frames that ffmpeg writes to a pipe as PAM pictures ("-f image2pipe
// -c:v pam"): each one a short text header that names its width, height,
// channels and largest sample value, then its samples, row after row. ffmpeg
// picks the pixel format from the same list as for PNG files (8 or 16 bits,
// with or without alpha, grey or colour), so a frame read here holds exactly
// what the PNG file of that frame would hold, and every frame states its own
// size.
//
// A frame becomes a QImage in the format a PNG reader would give for that
// kind of picture: RGB888, RGBA8888, Grayscale8, Grayscale16, RGBX64 or
// RGBA64 (black-and-white becomes grey 0/255; grey with alpha, which has no
// QImage format, becomes RGBA with equal red, green and blue, marked as grey
// with alpha by markGreyWithAlpha so that its slide is written as such).

// How many pictures handed out last the reader keeps in view for reuse.
// Robust mode holds each frame for up to maxActivityLookAhead frames after it
// (activity.h: the samples it looks ahead to), so more than that many must be
// kept or none of them is ever free to reuse; the driver checks the two
// against each other (run.cpp).
constexpr int spareFrames = 40;

struct FrameStreamReader
{
    int framesRead = 0; // frames completed so far

    // The frame under way.
    QByteArray header; // header text taken so far
    bool inSamples = false; // the header is complete, samples follow
    int width = 0;
    int height = 0;
    int channels = 0; // 1 grey, 2 grey and alpha, 3 RGB, 4 RGB and alpha
    int maxValue = 0; // 1, 255 or 65535
    qsizetype rowBytes = 0; // bytes of one row in the stream
    qsizetype samplesTaken = 0;
    QImage frame; // receives the rows, straight from the stream where it can
    QByteArray row; // otherwise collects one row for its conversion

    // Pictures handed out earlier, reused once nobody else holds them, so that
    // a long run does not ask the system for fresh memory on every frame:
    // with only the last 3 kept, every frame of a robust run was fresh memory,
    // 2.7 MB at 720p that the system had to map and clear.
    QImage spare[spareFrames];
};

// Takes bytes of the stream from the front of data (size > 0) and returns how
// many it used: all of them, or fewer when a frame was completed, which is
// then in *frame (the caller takes it before the next call). -1 when the
// bytes are not a frame stream tessary can read, or a frame is too large for
// memory; errorText then says which frame (counted from 1) and why.
qsizetype readFrameStream(FrameStreamReader *reader, const char *data, qsizetype size, QImage *frame,
                          bool *frameComplete, QString *errorText = nullptr);

// True when the stream can end here: no frame has begun without ending.
[[nodiscard]] bool frameStreamAtFrameBoundary(const FrameStreamReader &reader);

#endif

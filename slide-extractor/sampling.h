#ifndef TESSARY_SAMPLING_H
#define TESSARY_SAMPLING_H

#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

// The arguments of the one ffmpeg run: quiet but for its errors, the input
// (a relative path gets "./" in front, so that ffmpeg takes it for a plain
// file name, never for an option such as "-x" or a protocol such as "pipe:"
// or "10:30"), sampled at fps frames per second, each frame written to
// standard output as a PAM picture.
QStringList samplingArguments(const QString &inputPath, int fps);

// Takes each sampled frame, in order, with its index from 0. Returning false
// stops the sampling at once.
using FrameConsumer = std::function<bool(int frameIndex, const QImage &frame)>;

// Creates the output directory when missing (the slides are written there
// as the frames arrive), then has ffmpeg sample the input and hands each
// frame to consume as soon as it has arrived; no frame is ever written to
// disk. ffmpeg's error lines go straight to the program's standard error.
// Returns true when ffmpeg ran, exited normally with code 0 and its stream
// ended between two frames. When consume stops the run, ffmpeg is ended and
// the result is false with errorText untouched: the consumer has its own
// reason.
[[nodiscard]] bool sampleFrames(const QString &inputPath, const QString &outputDir, int fps,
                                const FrameConsumer &consume, QString *errorText = nullptr);

#endif

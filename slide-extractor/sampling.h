#ifndef TESSARY_SAMPLING_H
#define TESSARY_SAMPLING_H

#include <QString>

// The frame file pattern that ffmpeg's image-sequence writer receives for an
// output directory: the directory's own "%" signs are doubled so that only the
// frame number is substituted, and a relative pattern gets "./" in front so
// that ffmpeg takes it for a plain file name (never for an option such as
// "-x" or a protocol such as "pipe:" or "10:30").
QString ffmpegFramePattern(const QString &outputDir);

// Creates the output directory when missing, then has ffmpeg write one PNG per
// sampled frame into it (frame_000001.png, ...). A relative input path
// reaches ffmpeg with "./" in front, for the same reason as the pattern.
// ffmpeg talks to the user directly through the program's own standard
// output and standard error. Returns true when ffmpeg ran and exited normally
// with code 0.
bool sampleFrames(const QString &inputPath, const QString &outputDir, int fps,
                  QString *errorText = nullptr);

#endif

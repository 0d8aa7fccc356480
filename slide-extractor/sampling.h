#pragma once

#include <QString>

// The frame file pattern that ffmpeg's image-sequence writer receives for an
// output directory: the directory's own "%" signs are doubled so that only the
// frame number is substituted, and a pattern that would start with "-" is
// prefixed with "./" so that ffmpeg cannot take it for an option.
QString ffmpegFramePattern(const QString &outputDir);

// Creates the output directory when missing, then has ffmpeg write one PNG per
// sampled frame into it (frame_000001.png, ...). Returns true when ffmpeg ran
// and exited normally with code 0.
bool sampleFrames(const QString &inputPath, const QString &outputDir, int fps,
                  QString *errorText = nullptr);

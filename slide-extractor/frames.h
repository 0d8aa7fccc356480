#ifndef TESSARY_FRAMES_H
#define TESSARY_FRAMES_H

#include <QDir>
#include <QImage>
#include <QString>
#include <QStringList>

#include <functional>

// Paths of the regular files named "frame_*.png" in the directory, by name.
QStringList listFrameFiles(const QDir &directory);

// Decodes one frame file, the format detected by the reader. On failure
// errorText receives the reader's reason.
bool loadFrame(const QString &path, QImage *image, QString *errorText = nullptr);

// Decodes the frame at an index of the frame list. On failure it returns false
// and fills errorText with the reason.
using FrameLoader = std::function<bool(int frameIndex, QImage *image, QString *errorText)>;

// A loader for a forward walk over framePaths that decodes up to readAhead
// following frames on worker threads while the caller works on the current
// one. Results are still handed out strictly by index, so a frame that fails
// is reported only when the walk asks for it.
FrameLoader readAheadLoader(const QStringList &framePaths, int readAhead);

#endif

#pragma once

#include "segmentation.h"

#include <QDir>
#include <QImage>
#include <QString>
#include <QStringList>

// Paths of the regular files named "frame_*.png" in the directory, by name.
QStringList listFrameFiles(const QDir &directory);

// Decodes one frame file, the format detected by the reader. On failure
// errorText receives the reader's reason.
bool loadFrame(const QString &path, QImage *image, QString *errorText = nullptr);

// A loader for a forward walk over framePaths that decodes up to readAhead
// following frames on worker threads while the caller works on the current
// one. Results are still handed out strictly by index, so a frame that fails
// is reported only when the walk asks for it.
FrameLoader readAheadLoader(const QStringList &framePaths, int readAhead);

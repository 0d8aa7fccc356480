#ifndef QUORRIN_SPLITSEARCH_H
#define QUORRIN_SPLITSEARCH_H

#include "splitscanner.h"

#include <QString>
#include <QStringList>

#include <functional>

// Called now and then during the decoding with the number of frames scanned.
using ScanProgress = std::function<void(qint64 framesScanned)>;

// The ffmpeg arguments that decode inputPath to raw 32-bit floats at
// sampleRate with channels (below 1 taken as 1) on standard output.
QStringList levelDecodingArguments(const QString &inputPath, qint64 sampleRate, qint32 channels);

// Decodes inputPath with ffmpeg and splits it into parts cut in pauses told
// by the quiet test quiet, in one pass and constant memory. Fills result and returns true, or returns
// false with the reason in errorText (result untouched). A decoding run that
// crashes or exits with an error after some frames fails the search: the
// parts would miss the end of the recording.
bool findSplitPoints(const QString &inputPath, qint64 sampleRate, qint32 channels,
                     const SplitFrameCounts &counts, SplitResult *result, QString *errorText = nullptr,
                     const ScanProgress &progress = ScanProgress(), const QuietLevel &quiet = QuietLevel());

#endif

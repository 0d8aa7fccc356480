#ifndef QUORRIN_SPLITSEARCH_H
#define QUORRIN_SPLITSEARCH_H

#include "probe.h"
#include "quietlevel.h"
#include "segment.h"
#include "splitscanner.h"

#include <QString>
#include <QStringList>

#include <functional>

// Called now and then during the decoding with the number of frames scanned.
using ScanProgress = std::function<void(qint64 framesScanned)>;

// What a split search reads and how it cuts: the recording, its rate and
// channels, the window of part lengths and the quiet test.
struct SplitSearchSetup
{
    QString inputPath;
    AudioInfo audio;
    SplitFrameCounts counts;
    QuietLevel quiet;
};

// The ffmpeg arguments that decode inputPath to raw 32-bit floats at the
// rate and channels of audio on standard output.
QStringList levelDecodingArguments(const QString &inputPath, const AudioInfo &audio);

// Decodes the recording with ffmpeg and splits it into parts cut in pauses
// told by the quiet test, in one pass and constant memory. A channel count
// below 1 decodes one channel. Fills result and returns true, or returns
// false with the reason in errorText (result untouched). A decoding run that
// crashes or exits with an error after some frames fails the search: the
// parts would miss the end of the recording.
[[nodiscard]] bool findSplitPoints(const SplitSearchSetup &setup, SplitResult *result, QString *errorText = nullptr,
                                   const ScanProgress &progress = ScanProgress());

#endif

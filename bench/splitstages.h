#ifndef QUORRIN_BENCH_SPLITSTAGES_H
#define QUORRIN_BENCH_SPLITSTAGES_H

// quorrin's two stages, each from a decoding run of its own, for the
// benchmark that times them apart against a bare decode. quorrin itself
// searches and writes from one run (splitwrite.h); nothing here is part of it.

#include "probe.h"
#include "quietlevel.h"
#include "segment.h"
#include "splitscanner.h"
#include "splitwrite.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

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

// The ffmpeg arguments that decode inputPath to raw 16-bit PCM at sampleRate
// with channels (at least 1) on standard output.
QStringList pcmWritingArguments(const QString &inputPath, qint64 sampleRate, qint32 channels);

// Called when the part with the given 0-based index of count begins.
using PartProgress = std::function<void(int index, int count)>;

// What writeParts decodes, at which rate and channels, and the folder its
// parts go to.
struct WritePartsSetup
{
    QString inputPath;
    QString outputDir;
    AudioInfo audio; // channels below 1 write one channel
};

// Writes the parts of the input as 16-bit PCM WAV files named after their
// numbers into the output folder, from one ffmpeg decoding run cut by sample frames
// (see partstream.h: each part is written under a hidden name and takes its
// own when whole). segments must tile the recording from frame 0, as the
// split search gives them; the stream must hold exactly as many frames. Sets
// written to the written parts and returns true, or returns false with the
// reason in errorText: the parts finished before a failure stay, the part
// under way is removed. Nothing is written when a part would replace the
// input file.
// Without written, or with segments that do not tile, nothing is done and no
// reason is given.
[[nodiscard]] bool writeParts(const WritePartsSetup &setup, const QList<Segment> &segments, QList<Segment> *written,
                              QString *errorText = nullptr, const PartProgress &progress = PartProgress());

#endif

#ifndef QUORRIN_SPLITWRITE_H
#define QUORRIN_SPLITWRITE_H

#include "partwriter.h"
#include "probe.h"
#include "quietlevel.h"
#include "segment.h"
#include "splitscanner.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Splitting and writing from one decoding run: ffmpeg decodes the recording
// once into 32-bit floats for the split search and 16-bit samples for the
// parts. Where the 16-bit samples follow from the floats byte for byte
// (samplesFollowFromFloats), the run has the floats alone and the samples
// are converted from them here; otherwise it has two streams (two outputs of
// one run are each the same, byte for byte, as a run of its own would
// give). The samples of the part under way go to its file as they arrive;
// when the search decides a cut behind them, the frames after the cut move
// to the next part (partstream.h). Memory stays the same whatever the
// length of the parts.

// Called now and then during the decoding with the number of frames scanned.
using ScanProgress = std::function<void(qint64 framesScanned)>;

// What a run splits and writes.
struct SplitWriteSetup
{
    QString inputPath;
    PartSettings parts; // output folder, rate, channels (at least 1), format, size cap
    SplitFrameCounts counts; // within the size cap, unless usesFlacWindow(parts)
    QuietLevel quiet;
    int encoderLimit = 1; // encodings at once beside the decoding
    QString sampleFormat; // what the decoder gives (AudioInfo), empty when not known
};

// Whether FLAC parts under a size cap are cut within a FlacWindow, by what
// FLAC makes of the sound (with a cap large enough for it); the parts of
// every other format, and FLAC parts of smaller caps, have a window of frames
// that the cap bounds by itself (countsWithinSize).
[[nodiscard]] bool usesFlacWindow(const PartSettings &settings);

// The counts of a window whose parts may not exceed largestFrames (from
// --max-size). When max + tolerance is more, the window moves down under
// the cap: the longest part becomes largestFrames, the tolerance at most a
// third of it, and max the longest less the tolerance, so that on speech the
// parts still come out between the longest less twice the tolerance and the
// longest. Otherwise the counts stay as they are.
SplitFrameCounts countsWithinSize(const SplitFrameCounts &counts, qint64 largestFrames);

// Which stage a failure belongs to.
enum class SplitWriteFailure { None, Split, Write };

// The ffmpeg arguments that decode inputPath at the rate and channels of
// audio to raw 32-bit floats on standard output and to raw 16-bit samples on
// the second output (toolSecondOutputArgument()).
QStringList splitWritingArguments(const QString &inputPath, const AudioInfo &audio);

// The same with the floats alone.
QStringList floatWritingArguments(const QString &inputPath, const AudioInfo &audio);

// Whether ffmpeg's 16-bit samples of a recording whose decoder gives
// sampleFormat (ffprobe's name) are its 32-bit floats converted by
// floatsToSamples, byte for byte: for decoders that give floats ("flt",
// "fltp": MP3, AAC, Opus, Vorbis and float WAV) ffmpeg converts both streams
// from the same floats, and 16-bit samples ("s16", "s16p": 16-bit WAV and
// FLAC) pass through the floats exactly. Integers of more bits and doubles
// are rounded otherwise on their way to 16 bits, and an unknown format is
// not taken on trust.
[[nodiscard]] bool samplesFollowFromFloats(const QString &sampleFormat);

// Converts count little-endian 32-bit floats at floats to 16-bit
// little-endian samples at samples as ffmpeg does: scaled by 32768, rounded
// to the nearest (ties to even) and limited to the 16-bit range; a value that
// is not a number gives -32768.
void floatsToSamples(const char *floats, qsizetype count, char *samples);

// Decodes, splits and writes the parts. Fills result with the parts found
// and the frames counted, and sets written to the parts, in order, and returns true; or
// returns false with the reason in errorText and the stage in failure. The
// parts finished before a failure stay (and are in written); the part under
// way is removed. A decode that fails after some audio, or gives no audio,
// is a failure of the split; a part that cannot be written or encoded, or a
// second stream that does not hold as many frames as the first, a failure of
// the writing.
[[nodiscard]] bool splitAndWriteParts(const SplitWriteSetup &setup, SplitResult *result, QList<Segment> *written,
                                      QString *errorText, SplitWriteFailure *failure,
                                      const ScanProgress &progress = ScanProgress());

#endif

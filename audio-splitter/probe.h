#ifndef QUORRIN_PROBE_H
#define QUORRIN_PROBE_H

#include <QString>

// Sample rate and channel count of the first audio stream of a recording.
struct AudioInfo
{
    qint64 sampleRate = 0;
    qint32 channels = 0;
};

// Asks ffprobe for the sample rate, channel count and sample format of the
// first audio stream of inputPath. Fills info, and sampleFormat (when given)
// with the format its decoder gives as ffprobe names it ("fltp", "s16";
// empty when the answer has none), and returns true; or returns false with
// the reason in errorText (when given). Without info nothing is run.
[[nodiscard]] bool probeAudio(const QString &inputPath, AudioInfo *info, QString *errorText = nullptr,
                              QString *sampleFormat = nullptr);

#endif

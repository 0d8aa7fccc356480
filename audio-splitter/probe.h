#ifndef QUORRIN_PROBE_H
#define QUORRIN_PROBE_H

#include <QString>

// Sample rate and channel count of the first audio stream of a recording.
struct AudioInfo
{
    qint64 sampleRate = 0;
    qint32 channels = 0;
};

// Asks ffprobe for the sample rate and channel count of the first audio
// stream of inputPath. Fills info and returns true, or returns false with the
// reason in errorText (when given). Without info nothing is run.
[[nodiscard]] bool probeAudio(const QString &inputPath, AudioInfo *info, QString *errorText = nullptr);

#endif

#ifndef QUORRIN_DECODING_H
#define QUORRIN_DECODING_H

#include "splitsearch.h"

#include <QByteArray>
#include <QString>
#include <QtEndian>

#include <cmath>
#include <cstring>

// How the decoding ffmpeg run ended.
struct DecodeOutcome
{
    bool finishedCleanly = false; // normal exit with code 0
    int exitCode = 0;
    QString errorOutput;          // the end of its standard error, trimmed
};

// The level of one sample frame of interleaved little-endian 32-bit floats:
// the mean of the absolute sample values, summed in double precision.
inline double frameLevel(const char *frame, int channels)
{
    double sum = 0.0;
    for (int c = 0; c < channels; ++c)
        sum += std::fabs(double(qFromLittleEndian<float>(frame + 4 * c)));
    return sum / double(channels);
}

// Hands the level of every whole frame at the start of data (size bytes) to
// sink, in order, and returns the number of bytes those frames took. A
// channel count below 1 is used as 1. The samples are read in place.
template <typename LevelSink>
qsizetype forEachFrameLevel(const char *data, qsizetype size, int channels, LevelSink &&sink)
{
    const int width = channels < 1 ? 1 : channels;
    const qsizetype frameBytes = 4 * qsizetype(width);
    const qsizetype frames = size / frameBytes;
    const char *p = data;
    if (width == 1) {
        for (qsizetype k = 0; k < frames; ++k, p += 4)
            sink(std::fabs(double(qFromLittleEndian<float>(p))));
    } else {
        for (qsizetype k = 0; k < frames; ++k, p += frameBytes)
            sink(frameLevel(p, width));
    }
    return frames * frameBytes;
}

// Like handing every frame's level to scanFrame, with the counters held in
// locals for the common frames, in which no part can end yet.
inline qsizetype analyzeBytes(const char *data, qsizetype size, int channels, SplitScanner *scanner)
{
    SplitScanner &s = *scanner;
    qint64 silentRun = s.silentRun;
    qint64 candidate = s.candidate;
    qint64 position = s.position;
    qint64 segmentStart = s.segmentStart;
    const qint64 minSilenceFrames = s.minSilenceFrames;
    const qint64 firstCutLength = s.minFrames < s.maxFrames ? s.minFrames : s.maxFrames;
    const qsizetype used = forEachFrameLevel(data, size, channels, [&](double level) {
        noteFrameLevel(level, position, minSilenceFrames, &silentRun, &candidate);
        ++position;
        const qint64 length = position - segmentStart;
        if (length >= firstCutLength) {
            s.silentRun = silentRun;
            s.candidate = candidate;
            s.position = position;
            s.segmentStart = segmentStart;
            cutIfDue(&s, length);
            silentRun = s.silentRun;
            candidate = s.candidate;
            segmentStart = s.segmentStart;
        }
    });
    s.silentRun = silentRun;
    s.candidate = candidate;
    s.position = position;
    s.segmentStart = segmentStart;
    return used;
}

// Analyses every whole frame in pcmBuffer and removes those bytes from its
// front; the beginning of a frame that has not fully arrived stays.
template <typename LevelSink>
void analyzeChunk(QByteArray *pcmBuffer, int channels, LevelSink &&sink)
{
    const qsizetype used = forEachFrameLevel(pcmBuffer->constData(), pcmBuffer->size(), channels, sink);
    if (used > 0)
        pcmBuffer->remove(0, used);
}

inline void analyzeChunk(QByteArray *pcmBuffer, int channels, SplitScanner *scanner)
{
    const qsizetype used = analyzeBytes(pcmBuffer->constData(), pcmBuffer->size(), channels, scanner);
    if (used > 0)
        pcmBuffer->remove(0, used);
}

// Has ffmpeg decode inputPath to raw floats at sampleRate and channels and
// feeds the level of every frame to the scanner while the stream arrives.
// Returns false, with errorText set, only when ffmpeg could not be started;
// otherwise outcome tells how the run ended.
bool decodeLevels(const QString &inputPath, qint64 sampleRate, qint32 channels, SplitScanner *scanner,
                  DecodeOutcome *outcome, QString *errorText = nullptr,
                  const ScanProgress &progress = ScanProgress());

#endif

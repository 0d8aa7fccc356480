#ifndef QUORRIN_TESTS_SCANHELPERS_H
#define QUORRIN_TESTS_SCANHELPERS_H

// Feeding a growing byte buffer to the level analysis block by block, as a
// reader of a pipe would, for tests that look at what stays in the buffer.

#include "splitscanner.h"

#include <QByteArray>

// Analyses every whole frame in pcmBuffer and removes those bytes from its
// front; the beginning of a frame that has not fully arrived stays.
template<typename LevelSink>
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

// A small repeatable pseudo-random source for generated streams: each call
// gives a number below `below`.
struct PseudoRandom
{
    quint32 seed;
    quint32 operator()(quint32 below)
    {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % below;
    }
};

// Hands stream to the scanner in blocks of random sizes up to 70000 bytes,
// cut anywhere, also inside a frame, as a pipe may deliver it.
inline void analyzeInRandomBlocks(const QByteArray &stream, int channels, SplitScanner *scanner, PseudoRandom *random)
{
    QByteArray pcmBuffer;
    for (qsizetype at = 0; at < stream.size();) {
        const qsizetype size = 1 + (*random)(70000);
        pcmBuffer.append(stream.mid(at, size));
        at += size;
        analyzeChunk(&pcmBuffer, channels, scanner);
    }
}

#endif

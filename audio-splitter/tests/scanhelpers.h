#ifndef QUORRIN_TESTS_SCANHELPERS_H
#define QUORRIN_TESTS_SCANHELPERS_H

// Feeding a growing byte buffer to the level analysis block by block, as a
// reader of a pipe would, for tests that look at what stays in the buffer.

#include "splitscanner.h"

#include <QByteArray>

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

#endif

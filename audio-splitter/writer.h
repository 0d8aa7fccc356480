#ifndef QUORRIN_WRITER_H
#define QUORRIN_WRITER_H

#include "splitsearch.h"

#include <QString>

// "part_001.wav" for index 0; numbers from 1000 on are written in full.
QString partFileName(int index);

// Has ffmpeg write sample frames [start, end) of inputPath as a 16-bit PCM
// WAV file named after the part number into outputDir. Fills written and
// returns true, or returns false with the reason in errorText. An empty part
// (end not after start) or a missing written is refused at once without a
// reason.
bool writeSegment(const QString &inputPath, const QString &outputDir, int index, qint64 start,
                  qint64 end, qint64 sampleRate, qint32 channels, Segment *written,
                  QString *errorText = nullptr);

#endif

#ifndef QUORRIN_WRITER_H
#define QUORRIN_WRITER_H

#include "partformat.h"

#include <QByteArray>
#include <QString>

// "part_001.wav" for index 0; numbers from 1000 on are written in full.
QString partFileName(int index);

// Whether the two paths lead to the same existing file (symbolic links
// followed).
[[nodiscard]] bool isSameFile(const QString &first, const QString &second);

// The path (outputDir joined with the name) of a file in outputDir that
// bears the name of a part of the format and is the input file itself, or
// nothing. Writing parts there would replace the recording while it is read.
QString partThatIsTheInput(const QString &inputPath, const QString &outputDir, PartFormat format);

// The header of a WAV file of frames 16-bit PCM sample frames: RIFF, the
// "fmt " chunk ffmpeg writes for that format (plain PCM for one or two
// channels and the channel counts without a standard layout, the extensible
// form with the standard channel mask otherwise), then the "data" chunk
// header. A file whose sizes would not fit 32 bits is written as RF64, with
// its sizes in a "ds64" chunk. The samples follow the header directly.
QByteArray wavHeader(qint64 frames, qint32 channels, qint64 sampleRate);

#endif

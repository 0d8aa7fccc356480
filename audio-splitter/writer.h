#ifndef QUORRIN_WRITER_H
#define QUORRIN_WRITER_H

#include "partformat.h"
#include "probe.h"
#include "segment.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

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

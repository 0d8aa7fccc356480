#ifndef QUORRIN_PARTWRITER_H
#define QUORRIN_PARTWRITER_H

#include "mediatool.h"
#include "partformat.h"
#include "segment.h"

#include <QString>

// Writing one part from the 16-bit samples of the recording, whole or not
// at all: its samples go to a hidden temporary file in the output folder as
// they arrive (for WAV the part itself, behind a header filled in at the
// end; for the encoded formats the raw samples, which ffmpeg encodes once
// the part's end is known), and the part takes its name only when it is
// complete and on disk. Every temporary file is marked for removal on an
// interruption (interruption.h) while it exists. Errors name the part, as
// "PATH: REASON".

// Where and how the parts of a run are written.
struct PartSettings
{
    QString outputDir;
    qint64 sampleRate = 0;
    qint32 channels = 0; // at least 1
    PartEncoding encoding;
    qint64 maxBytes = 0; // the largest file a part may make (--max-size); 0: no cap
};

// A part whose samples are being written.
struct PartUnderWay
{
    int index = -1;
    qint64 start = 0; // its first sample frame in the recording
    qint64 frames = 0; // sample frames written so far
    QString path; // the name it takes when whole
    QString temporaryPath; // the file being written
    int fd = -1; // open while the part is under way
    int mark = -1; // its interruption mark
    qint64 headerBytes = 0; // WAV: the bytes before the samples
    qint64 writtenBack = 0; // bytes handed to the disk so far
};

// A part whose samples are complete and which ffmpeg is encoding.
struct PartEncodingJob
{
    Segment segment; // start, end and the name it takes when whole
    QString rawPath; // its samples
    int rawMark = -1;
    QString temporaryPath; // what ffmpeg writes
    int mark = -1;
    ToolJob job;
    qint64 mp3Samples = 0; // MP3 at the recording's rate: the sample frames the part holds, set in its tag
    qint64 maxBytes = 0; // the size cap; 0: none
    QStringList strictArguments; // the encoding again, strictly, for a part above the cap
};

// The name of the part with the given 0-based index: "part_001.wav" and so
// on, with the format's suffix.
QString partFileName(int index, PartFormat format);

// Its path in the output folder.
QString partPath(const PartSettings &settings, int index);

// Begins the part with the given index at sample frame start.
[[nodiscard]] bool openPart(const PartSettings &settings, int index, qint64 start, PartUnderWay *part,
                            QString *errorText = nullptr);

// Appends frames sample frames of 16-bit interleaved samples.
[[nodiscard]] bool appendToPart(const PartSettings &settings, PartUnderWay *part, const char *data, qint64 frames,
                                QString *errorText = nullptr);

// The part ends at sample frame end, before what has been written to it:
// the frames from end on move to next, which is begun there (index + 1).
[[nodiscard]] bool movePartTail(const PartSettings &settings, PartUnderWay *part, qint64 end, PartUnderWay *next,
                                QString *errorText = nullptr);

// Ends the part with the frames written. WAV: its header is filled in and it
// takes its name at once (written is filled). The encoded formats: ffmpeg is
// started on its samples (encoding is filled) and completeEncoding ends it.
// The part is closed in every case, and removed when this fails.
[[nodiscard]] bool finishPart(const PartSettings &settings, PartUnderWay *part, Segment *written,
                              PartEncodingJob *encoding, QString *errorText = nullptr);

// Waits for the encoding, and on success gives the part its name and fills
// written. A part whose file came out above the size cap is encoded again
// strictly (PartEncoding::strict) and fails if it still is. Its temporary
// files are gone afterwards in every case.
[[nodiscard]] bool completeEncoding(PartEncodingJob *encoding, Segment *written, QString *errorText = nullptr);

// Closes and removes a part that will not be finished (nothing when none is
// under way).
void discardPart(PartUnderWay *part);

#endif

#ifndef QUORRIN_PARTSTREAM_H
#define QUORRIN_PARTSTREAM_H

#include "partwriter.h"
#include "segment.h"

#include <QList>
#include <QString>

#include <deque>
#include <functional>

// Cuts a stream of 16-bit sample frames into parts at cut points that may
// be known in advance or become known while the stream goes on (the split
// search decides a cut somewhat after the audio passed it). Frames go to the
// part under way as they arrive; when a cut turns out to lie behind what was
// written, the frames after it move to the next part. A finished part takes
// its name at once (WAV) or once ffmpeg has encoded it, with up to
// encoderLimit encodings going on beside the stream.
struct PartStream
{
    PartSettings settings;
    int encoderLimit = 1;
    // The list of cuts handed in is complete (it ends with the last part):
    // that part is finished only by finishPartStream, once the stream is
    // known to end there.
    bool lastHeld = false;
    // Called when the part with the given index begins.
    std::function<void(int index)> partBegun;

    qint64 framesSeen = 0;
    int nextIndex = 0; // the index of the next part to begin
    PartUnderWay current; // fd < 0 between parts
    std::deque<PartEncodingJob> encodings; // oldest first
    QList<Segment> written; // parts that have their names, in order
};

// Writes frames sample frames of data into the parts that cuts (each part's
// start and end, in order; those not yet known are missing) give them. A
// stream with more frames than a complete list holds only counts the rest.
[[nodiscard]] bool feedPartStream(PartStream *stream, const char *data, qint64 frames, const QList<Segment> &cuts,
                                  QString *errorText = nullptr);

// Ends every part under way whose end cuts now tell, moving frames written
// past it to the next part.
[[nodiscard]] bool followCuts(PartStream *stream, const QList<Segment> &cuts, QString *errorText = nullptr);

// Ends the stream, which must have delivered exactly the frames of parts
// (the complete list): finishes the last part and waits for every encoding.
[[nodiscard]] bool finishPartStream(PartStream *stream, const QList<Segment> &parts, QString *errorText = nullptr);

// Gives up: the part under way is removed; encodings under way are waited
// for, and the parts among them that succeed keep their names.
void abandonPartStream(PartStream *stream);

#endif

#include "partstream.h"

#include <limits>

namespace {

bool isOpen(const PartUnderWay &part)
{
    return part.fd >= 0;
}

bool isHeldLast(const PartStream &stream, int index, const QList<Segment> &cuts)
{
    return stream.lastHeld && index == cuts.size() - 1;
}

// The end of the part with the given index, when known.
qint64 knownEnd(int index, const QList<Segment> &cuts)
{
    return index < cuts.size() ? cuts.at(index).end : std::numeric_limits<qint64>::max();
}

// Waits for the oldest encoding and gives its part its name; the encoding
// leaves the list either way.
bool completeOldestEncoding(PartStream *stream, QString *errorText)
{
    Segment written;
    const bool done = completeEncoding(&stream->encodings.front(), &written, errorText);
    stream->encodings.pop_front();
    if (done)
        stream->written.append(written);
    return done;
}

// Ends the part under way: WAV parts take their names at once, the others
// go to the encodings, after the oldest one is done when enough are going.
bool endCurrent(PartStream *stream, QString *errorText)
{
    if (stream->settings.encoding.format == PartFormat::Wav) {
        Segment written;
        if (!finishPart(stream->settings, &stream->current, &written, nullptr, errorText))
            return false;
        stream->written.append(written);
        return true;
    }
    while (int(stream->encodings.size()) >= qMax(1, stream->encoderLimit)) {
        if (!completeOldestEncoding(stream, errorText))
            return false;
    }
    PartEncodingJob encoding;
    if (!finishPart(stream->settings, &stream->current, nullptr, &encoding, errorText))
        return false;
    stream->encodings.push_back(std::move(encoding));
    return true;
}

bool beginPart(PartStream *stream, QString *errorText)
{
    const int index = stream->nextIndex;
    if (stream->partBegun)
        stream->partBegun(index);
    if (!openPart(stream->settings, index, stream->framesSeen, &stream->current, errorText))
        return false;
    ++stream->nextIndex;
    return true;
}

} // namespace

bool feedPartStream(PartStream *stream, const char *data, qint64 frames, const QList<Segment> &cuts, QString *errorText)
{
    const qint64 frameBytes = 2 * qint64(stream->settings.channels);
    while (frames > 0) {
        if (!isOpen(stream->current)) {
            // More frames than a complete list holds: only counted.
            if (stream->lastHeld && stream->nextIndex >= cuts.size()) {
                stream->framesSeen += frames;
                return true;
            }
            if (!beginPart(stream, errorText))
                return false;
        }
        const int index = stream->current.index;
        const qint64 end = knownEnd(index, cuts);
        const qint64 take = qMin(frames, end - stream->framesSeen);
        if (take <= 0) { // past the end of a held last part
            stream->framesSeen += frames;
            return true;
        }
        if (!appendToPart(stream->settings, &stream->current, data, take, errorText))
            return false;
        stream->framesSeen += take;
        data += take * frameBytes;
        frames -= take;
        if (stream->framesSeen == end && !isHeldLast(*stream, index, cuts) && !endCurrent(stream, errorText))
            return false;
    }
    return true;
}

bool followCuts(PartStream *stream, const QList<Segment> &cuts, QString *errorText)
{
    while (isOpen(stream->current) && stream->current.index < cuts.size()) {
        const int index = stream->current.index;
        const qint64 end = cuts.at(index).end;
        const qint64 writtenTo = stream->current.start + stream->current.frames;
        if (writtenTo < end || isHeldLast(*stream, index, cuts))
            return true;
        PartUnderWay next;
        if (writtenTo > end) {
            if (!movePartTail(stream->settings, &stream->current, end, &next, errorText))
                return false;
            if (stream->partBegun)
                stream->partBegun(next.index);
            ++stream->nextIndex;
        }
        const bool ended = endCurrent(stream, errorText);
        // A part that could not be ended (the encoding it waited for
        // failed) is still under way: it goes before the next takes its
        // place, or its hidden file would stay.
        if (!ended)
            discardPart(&stream->current);
        stream->current = next;
        if (!ended)
            return false;
    }
    return true;
}

bool finishPartStream(PartStream *stream, const QList<Segment> &parts, QString *errorText)
{
    stream->lastHeld = false;
    if (!followCuts(stream, parts, errorText))
        return false;
    if (isOpen(stream->current) || stream->framesSeen != (parts.isEmpty() ? 0 : parts.last().end)) {
        if (errorText)
            *errorText = QStringLiteral("the stream did not end with the last part");
        return false;
    }
    while (!stream->encodings.empty()) {
        if (!completeOldestEncoding(stream, errorText))
            return false;
    }
    return true;
}

void abandonPartStream(PartStream *stream)
{
    discardPart(&stream->current);
    while (!stream->encodings.empty()) {
        Segment written;
        if (completeEncoding(&stream->encodings.front(), &written))
            stream->written.append(written);
        stream->encodings.pop_front();
    }
}

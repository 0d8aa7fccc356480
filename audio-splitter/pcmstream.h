#ifndef QUORRIN_PCMSTREAM_H
#define QUORRIN_PCMSTREAM_H

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

// How a media-tool run that streamed its standard output ended.
struct ToolRunEnd
{
    bool stoppedByReader = false; // the block sink asked to stop; the tool was killed
    bool normalExit = false;      // ended by itself, not by a signal
    int exitCode = 0;
    QString errorOutput;          // the end of its standard error, trimmed

    bool finishedCleanly() const { return normalExit && exitCode == 0; }
};

// Receives each block of the tool's standard output as it arrives; returns
// false to end the run early.
using ByteBlockSink = std::function<bool(const char *data, qsizetype size)>;

// Starts program with arguments (a list, no shell; nothing on its standard
// input), hands every block of its standard output to sink while it runs and
// waits for its end. Returns false when the program could not be started,
// with the reason in startError; otherwise fills end. A child that stays
// alive without writing is waited for without limit.
bool runStreamingTool(const QString &program, const QStringList &arguments, const ByteBlockSink &sink,
                      ToolRunEnd *end, QString *startError);

// Cuts a byte stream into whole frames of frameBytes bytes: blocks may end
// anywhere, even inside a sample; the start of a frame that has not fully
// arrived waits for the next block.
struct FrameAssembler
{
    qsizetype frameBytes = 1;
    QByteArray partial; // fewer than frameBytes bytes
    qint64 frames = 0;  // whole frames handed on so far
};

// Hands the whole frames of one more block to sink as (data, frameCount)
// runs, in order, without copying except for a frame that straddles blocks.
// Stops and returns false as soon as sink does.
template <typename FrameSink>
bool feedFrames(FrameAssembler *assembler, const char *data, qsizetype size, FrameSink &&sink)
{
    FrameAssembler &a = *assembler;
    if (!a.partial.isEmpty()) {
        const qsizetype missing = a.frameBytes - a.partial.size();
        if (size < missing) {
            a.partial.append(data, size);
            return true;
        }
        a.partial.append(data, missing);
        data += missing;
        size -= missing;
        ++a.frames;
        const QByteArray frame = a.partial;
        a.partial.clear();
        if (!sink(frame.constData(), qint64(1)))
            return false;
    }
    const qint64 whole = size / a.frameBytes;
    if (whole > 0) {
        a.frames += whole;
        if (!sink(data, whole))
            return false;
    }
    const qsizetype used = whole * a.frameBytes;
    if (used < size)
        a.partial.append(data + used, size - used);
    return true;
}

#endif

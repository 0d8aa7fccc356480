#include "pcmstream.h"

namespace {

// Bytes handed on per pass: large enough to spread the cost of each pass
// over many frames, small enough to stay in cache.
constexpr qsizetype readBlockSize = 1 << 18;

// Capacity asked for the pipe that carries the stream: the decoder can run
// ahead by more than the default 64 KiB, so the two sides wake each other
// less often. A pass that finds less than a quarter of it waiting pauses
// 300 microseconds, a small fraction of the time the decoder needs to fill
// the enlarged pipe.
constexpr qsizetype pipeSize = 1 << 20;
constexpr unsigned long catchUpPauseMicroseconds = 300;

// How much of the tool's standard error is kept to explain a failed run.
constexpr qsizetype errorTailSize = 4096;

ToolRun decodingRun(const QStringList &arguments)
{
    ToolRun run;
    run.program = QStringLiteral("ffmpeg");
    run.arguments = arguments;
    run.channels = QProcess::SeparateChannels;
    run.startTimeout = 30000;
    run.errorTailLimit = errorTailSize;
    return run;
}

ToolStream decodingStream()
{
    ToolStream stream;
    stream.blockSize = readBlockSize;
    stream.pipeSize = pipeSize;
    stream.catchUpPause = catchUpPauseMicroseconds;
    return stream;
}

} // namespace

ToolResult streamPcm(const QStringList &arguments, const ToolBytesConsumer &consume,
                     const std::function<void()> &afterPass)
{
    return runToolStreaming(decodingRun(arguments), decodingStream(), consume, afterPass);
}

ToolResult streamFloatsAndSamples(const QStringList &arguments, const ToolBytesConsumer &consumeFirst,
                                  const ToolBytesConsumer &consumeSecond, const std::function<void()> &afterPass)
{
    return runToolTwoStreams(decodingRun(arguments), decodingStream(), consumeFirst, consumeSecond, afterPass);
}

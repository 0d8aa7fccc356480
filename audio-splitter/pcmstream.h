#ifndef QUORRIN_PCMSTREAM_H
#define QUORRIN_PCMSTREAM_H

#include "mediatool.h"

#include <QStringList>

#include <functional>

// Runs ffmpeg with arguments that decode to raw PCM on its standard output
// and hands the stream to consume, in order, while it runs (see
// runToolStreaming: the bytes consume leaves, such as the start of a sample
// frame that has not fully arrived, come again at the front of the next
// block; -1 stops the run). A slow start (over 30 s) counts as a failed
// start; the last 4 KiB of standard error are kept to explain a failure.
// afterPass, when set, is called after each pass over what was waiting.
ToolResult streamPcm(const QStringList &arguments, const ToolBytesConsumer &consume,
                     const std::function<void()> &afterPass = std::function<void()>());

// Like streamPcm for a run with two outputs (runToolTwoStreams): raw PCM on
// standard output for consumeFirst and on the second output for
// consumeSecond, read as they come.
ToolResult streamFloatsAndSamples(const QStringList &arguments, const ToolBytesConsumer &consumeFirst,
                                  const ToolBytesConsumer &consumeSecond,
                                  const std::function<void()> &afterPass = std::function<void()>());

#endif

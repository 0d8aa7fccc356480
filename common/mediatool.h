#ifndef TALK_COMMON_MEDIATOOL_H
#define TALK_COMMON_MEDIATOOL_H

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// Runs of the media tools (ffmpeg, ffprobe): one child at a time, started by
// name through the program search path with its arguments as a list (never a
// shell), waited for with blocking waits on the calling thread. The runner
// classifies how the run ended and keeps what the child wrote; every word
// shown to the user stays with the caller.
//
// Every run, whatever its settings:
// - the child's standard input is the null device, so a child that reads it
//   (ffmpeg given "pipe:0", or asking whether to overwrite) sees its end at
//   once instead of waiting for ever;
// - on Linux the child is tied to its parent before it runs its program: it
//   is killed (SIGKILL) when the thread that started it ends, which covers
//   the program ending by SIGINT, SIGTERM, SIGHUP or a crash. A parent that
//   is already gone by then makes the child exit at once with code 127.
//   Start runs from the main thread: a worker thread that starts a run and
//   ends takes the child with it.
//
// The differences between runs are intended and stated by each caller:
// - channels: SeparateChannels when the caller reads the child's standard
//   output or explains a failure with its standard error;
//   ForwardedChannels when the child talks to the user directly, in which
//   case nothing is captured; ForwardedErrorChannel when the caller reads
//   standard output while the child's error lines reach the user as it
//   words them (tessary's frame sampling), in which case no error tail is
//   kept;
// - startTimeout: the probe and decoding runs give a start 30 s and report a
//   slower start as a failed start; the others wait for the start as part of
//   the run (-1).
struct ToolRun
{
    QString program;        // "ffmpeg" or "ffprobe"
    QStringList arguments;  // paths in it already passed through toolPathArgument
    QProcess::ProcessChannelMode channels = QProcess::SeparateChannels;
    int startTimeout = -1;  // milliseconds; -1: no bound
    qsizetype errorTailLimit = 4096; // bytes of standard error kept; -1: all
};

// How a run ended.
struct ToolResult
{
    bool started = false;   // the program was found and began to run
    bool finished = false;  // it ended and was waited for
    QString errorString;    // QProcess::errorString() when !started or !finished
    bool crashed = false;   // ended by a signal (QProcess::CrashExit)
    int exitCode = 0;       // QProcess::exitCode(), as Qt reports it (also after a crash)
    QByteArray standardOutput; // everything on standard output (runTool, SeparateChannels)
    QByteArray errorTail;   // the last errorTailLimit bytes of standard error,
                            // never starting inside a UTF-8 sequence
    qint64 bytesStreamed = 0;   // runToolStreaming: bytes read from standard output
    qsizetype bytesLeftOver = 0; // runToolStreaming: bytes the consumer never took
    bool stoppedByConsumer = false; // runToolStreaming: the consumer asked to stop; the child was killed
};

// Started, ended normally, exit code 0.
bool toolSucceeded(const ToolResult &result);

// The error tail decoded as UTF-8 and trimmed, as messages show it.
QString toolErrorText(const ToolResult &result);

// Runs the tool to its end and keeps its standard output whole. A failed
// start gives started == false (a program that is not found, or one slower
// than startTimeout); a child that cannot be waited for is killed and
// reaped, and gives finished == false.
ToolResult runTool(const ToolRun &run);

// Reading a child's standard output while it runs.
struct ToolStream
{
    // Largest block handed to the consumer at once.
    qsizetype blockSize = 1 << 18;
    // When above 0, the capacity asked of the system for the pipe that
    // carries standard output (Linux), so that the child can run ahead. Only
    // if the system really grants it does the reader pause briefly when it
    // has caught up (less than a quarter of the pipe in one pass), so that
    // the next pass takes a large block instead of waking on every small
    // write; with the default pipe the child would stall during each pause.
    qsizetype pipeSize = 0;
    // Microseconds of that pause.
    unsigned long catchUpPause = 300;
    // Milliseconds of one wait for more output. A quiet child that is still
    // alive is waited for again, so a slow source is never cut off.
    int readyReadTimeout = 30000;
};

// Takes bytes from the front of data (size bytes, size > 0) and returns how
// many it used, from 0 to size, or -1 to stop the run: the child is then
// killed, nothing more is handed on and the result has stoppedByConsumer set
// (a reader that can no longer use the stream, e.g. on a full disk, need not
// wait for the whole decode). The bytes it leaves are handed again, at the
// front of the next block, followed by what arrived since; a consumer that
// works on whole records (e.g. sample frames) leaves the start of one that
// has not fully arrived.
using ToolBytesConsumer = std::function<qsizetype(const char *data, qsizetype size)>;

// Like runTool, but hands standard output to consume, in order, while the
// child runs, and keeps none of it; afterPass (when set) is called after each
// pass over what was waiting, e.g. to show progress. Requires
// SeparateChannels or ForwardedErrorChannel. Bytes still left when the
// stream ends are counted in bytesLeftOver. Whether the child succeeded is
// for the caller to judge.
ToolResult runToolStreaming(const ToolRun &run, const ToolStream &stream, const ToolBytesConsumer &consume,
                            const std::function<void()> &afterPass = std::function<void()>());

// Keeps the last limit bytes of a child's standard error (limit < 0: all),
// so that a failure can be explained without holding everything a long run
// printed. The kept part never starts inside a UTF-8 sequence.
void appendErrorTail(QByteArray *tail, const QByteArray &more, qsizetype limit);

#endif

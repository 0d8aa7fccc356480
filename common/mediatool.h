#ifndef TALK_COMMON_MEDIATOOL_H
#define TALK_COMMON_MEDIATOOL_H

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// Runs of the media tools (ffmpeg, ffprobe), started by name through the
// program search path with their arguments as a list (never a shell), waited
// for with blocking waits on the calling thread: one child at a time, except
// that a job (startToolJob) may go on while another run streams. The runner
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
    QString program; // "ffmpeg" or "ffprobe"
    QStringList arguments; // paths in it already passed through toolPathArgument
    QProcess::ProcessChannelMode channels = QProcess::SeparateChannels;
    int startTimeout = -1; // milliseconds; -1: no bound
    qsizetype errorTailLimit = 4096; // bytes of standard error kept; -1: all
};

// How a run ended.
struct ToolResult
{
    bool started = false; // the program was found and began to run
    bool finished = false; // it ended and was waited for
    QString errorString; // QProcess::errorString() when !started or !finished
    bool crashed = false; // ended by a signal (QProcess::CrashExit)
    int exitCode = 0; // QProcess::exitCode(), as Qt reports it (also after a crash)
    QByteArray standardOutput; // everything on standard output (runTool, SeparateChannels)
    QByteArray errorTail; // the last errorTailLimit bytes of standard error,
        // never starting inside a UTF-8 sequence
    qint64 bytesStreamed = 0; // runToolStreaming: bytes read from standard output
    qsizetype bytesLeftOver = 0; // runToolStreaming: bytes the consumer never took
    bool stoppedByConsumer = false; // runToolStreaming: the consumer asked to stop; the child was killed
    qint64 secondBytesStreamed = 0; // runToolTwoStreams: bytes read from the second output
    qsizetype secondBytesLeftOver = 0; // runToolTwoStreams: bytes of it the consumer never took
};

// Started, ended normally, exit code 0.
[[nodiscard]] bool toolSucceeded(const ToolResult &result);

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

// Reading two streams of one child at once: its standard output and a
// second output, a pipe of its own (ffmpeg writes it when told "pipe:N").
// The runner makes the pipe and replaces every argument equal to
// toolSecondOutputArgument() by "pipe:N", N being the descriptor the child
// finds the pipe under. It is not always 3: putting it there would close
// whatever the child held under 3 before it runs its program, and that may
// be the channel on which Qt reports a failed start.
QString toolSecondOutputArgument();

// Like runToolStreaming, with consumeSecond taking the second output in the
// same way. Both streams are read as they come, whichever is ready, so a
// child that writes to both in turn never waits on a full pipe while the
// other one is read; standard error is read with them. The consumers are
// called on the calling thread, one at a time; -1 from either stops the run.
// stream.pipeSize applies to both pipes. Requires SeparateChannels. What the
// second consumer never took is counted in secondBytesLeftOver.
ToolResult runToolTwoStreams(const ToolRun &run, const ToolStream &stream, const ToolBytesConsumer &consumeFirst,
                             const ToolBytesConsumer &consumeSecond,
                             const std::function<void()> &afterPass = std::function<void()>());

// A run that goes on beside other work (another run that streams, say):
// started by startToolJob, ended by finishToolJob. Like every run it is tied
// to the thread that started it. Standard output is not kept (the tool
// writes its result to a file); standard error is kept as by runTool, read
// whenever the job is finished or waited for.
struct ToolJob
{
    std::unique_ptr<QProcess> process;
    qsizetype errorTailLimit = 4096;
};

// Starts the run and returns at once; a program that cannot be started shows
// as started == false in the result of finishToolJob.
ToolJob startToolJob(const ToolRun &run);

// Waits for the job's end (or, with stop set, kills it first) and tells how it
// ended; the job is empty afterwards. A job that was never started (or was
// finished already) gives a result with started == false and no reason.
ToolResult finishToolJob(ToolJob *job, bool stop = false);

// Keeps the last limit bytes of a child's standard error (limit < 0: all),
// so that a failure can be explained without holding everything a long run
// printed. The kept part never starts inside a UTF-8 sequence.
void appendErrorTail(QByteArray *tail, const QByteArray &more, qsizetype limit);

#endif

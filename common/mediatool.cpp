#include "mediatool.h"

#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#ifdef Q_OS_LINUX
#include <sys/prctl.h>
#endif

namespace {

// Descriptors the child of a two-stream run is given in place of what QProcess
// sets up: its standard output, its standard error and the second output,
// which keeps its own number. -1: none.
struct ChildOutputs
{
    int standardOutput = -1;
    int standardError = -1;
    int secondOutput = -1;
};

// Sets up everything a run shares before it starts.
void prepare(QProcess *process, const ToolRun &run, qsizetype pipeSize, const ChildOutputs &outputs = ChildOutputs())
{
    process->setProgram(run.program);
    process->setArguments(run.arguments);
    process->setProcessChannelMode(run.channels);
    // Nothing is ever written to a media tool: a child that reads its input
    // must see the end at once rather than wait for ever.
    process->setStandardInputFile(QProcess::nullDevice());
    if (outputs.standardOutput >= 0) {
        // The runner reads the child's streams from pipes of its own.
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
    }
    const pid_t parent = ::getpid();
    process->setChildProcessModifier([parent, pipeSize, outputs] {
        // The runner's pipes were made close-on-exec, so that no other child
        // inherits them; the copies on 1 and 2 and the second output, with
        // the flag cleared, stay open in this one.
        if (outputs.standardOutput >= 0) {
            ::dup2(outputs.standardOutput, STDOUT_FILENO);
            ::dup2(outputs.standardError, STDERR_FILENO);
            ::fcntl(outputs.secondOutput, F_SETFD, 0);
        }
#ifdef F_SETPIPE_SZ
        // If the system refuses, the default size only costs a little speed.
        if (pipeSize > 0)
            ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, int(pipeSize));
#endif
#ifdef Q_OS_LINUX
        // The child must not outlive the program: an interrupted or crashed
        // run would otherwise leave ffmpeg writing on its own. The check
        // after the call catches a parent that ended just before it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
#else
        Q_UNUSED(parent);
#endif
    });
}

// Starts the child; false with the reason in result when it did not start.
bool start(QProcess *process, const ToolRun &run, ToolResult *result)
{
    process->start(QIODevice::ReadWrite);
    if (run.startTimeout >= 0 && !process->waitForStarted(run.startTimeout)) {
        result->errorString = process->errorString();
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(-1);
        }
        return false;
    }
    return true;
}

// Waits for the end (a child that has already ended is not waited for
// again); a child that cannot be waited for is killed and reaped.
void finish(QProcess *process, ToolResult *result)
{
    const bool ended = process->state() == QProcess::NotRunning || process->waitForFinished(-1);
    if (process->error() == QProcess::FailedToStart) {
        result->errorString = process->errorString();
        return;
    }
    result->started = true;
    if (ended) {
        result->finished = true;
    } else {
        result->errorString = process->errorString();
        process->kill();
        process->waitForFinished(-1);
    }
    result->crashed = process->exitStatus() == QProcess::CrashExit;
    result->exitCode = process->exitCode();
}

// The capacity of the pipe that carries the child's standard output, or 0
// when it cannot be told (the child has already ended, or there is no /proc).
qint64 outputPipeSize(qint64 pid)
{
#if defined(Q_OS_LINUX) && defined(F_GETPIPE_SZ)
    const QByteArray path = "/proc/" + QByteArray::number(pid) + "/fd/1";
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return 0;
    const int size = ::fcntl(fd, F_GETPIPE_SZ);
    ::close(fd);
    return size > 0 ? size : 0;
#else
    Q_UNUSED(pid);
    return 0;
#endif
}

} // namespace

bool toolSucceeded(const ToolResult &result)
{
    return result.started && result.finished && !result.crashed && result.exitCode == 0;
}

QString toolErrorText(const ToolResult &result)
{
    return QString::fromUtf8(result.errorTail).trimmed();
}

void appendErrorTail(QByteArray *tail, const QByteArray &more, qsizetype limit)
{
    if (more.isEmpty())
        return;
    tail->append(more);
    if (limit < 0 || tail->size() <= limit)
        return;
    tail->remove(0, tail->size() - limit);
    // Do not start inside a UTF-8 sequence whose first bytes were dropped.
    qsizetype skip = 0;
    while (skip < tail->size() && (uchar(tail->at(skip)) & 0xC0) == 0x80)
        ++skip;
    tail->remove(0, skip);
}

ToolResult runTool(const ToolRun &run)
{
    ToolResult result;
    QProcess process;
    prepare(&process, run, 0);
    if (!start(&process, run, &result))
        return result;
    finish(&process, &result);
    result.standardOutput = process.readAllStandardOutput();
    appendErrorTail(&result.errorTail, process.readAllStandardError(), run.errorTailLimit);
    return result;
}

ToolResult runToolStreaming(const ToolRun &run, const ToolStream &stream, const ToolBytesConsumer &consume,
                            const std::function<void()> &afterPass)
{
    ToolResult result;
    QProcess process;
    prepare(&process, run, stream.pipeSize);
    if (!start(&process, run, &result))
        return result;

    // One buffer, reused: a block of the stream behind what the consumer
    // left of the last one. Memory stays the same for any length of stream.
    const qsizetype blockSize = stream.blockSize > 0 ? stream.blockSize : 1 << 18;
    QByteArray buffer(blockSize, Qt::Uninitialized);
    qsizetype filled = 0;
    bool stopped = false;

    // Returns the number of stream bytes taken in one pass.
    auto drain = [&]() {
        qint64 taken = 0;
        while (!stopped) {
            // Room for a whole block behind what was left.
            if (buffer.size() - filled < blockSize)
                buffer.resize(filled + blockSize);
            const qint64 got = process.read(buffer.data() + filled, blockSize);
            if (got <= 0)
                break;
            filled += got;
            taken += got;
            qsizetype used = consume ? consume(buffer.constData(), filled) : filled;
            if (used < 0) {
                stopped = true;
                break;
            }
            used = qBound(qsizetype(0), used, filled);
            filled -= used;
            if (used > 0 && filled > 0)
                std::memmove(buffer.data(), buffer.constData() + used, size_t(filled));
        }
        appendErrorTail(&result.errorTail, process.readAllStandardError(), run.errorTailLimit);
        result.bytesStreamed += taken;
        if (afterPass)
            afterPass();
        return taken;
    };

    const bool pauseWhenCaughtUp = stream.pipeSize > 0 && outputPipeSize(process.processId()) >= stream.pipeSize;
    const qint64 catchUpBytes = stream.pipeSize / 4;
    while (!stopped) {
        if (process.bytesAvailable() > 0 || process.waitForReadyRead(stream.readyReadTimeout)) {
            const qint64 taken = drain();
            if (pauseWhenCaughtUp && taken < catchUpBytes)
                QThread::usleep(stream.catchUpPause);
            continue;
        }
        // Quiet for a while but still alive: a slow source is waited for.
        if (process.state() == QProcess::NotRunning)
            break;
    }
    if (stopped) {
        process.kill();
        result.stoppedByConsumer = true;
    }
    finish(&process, &result);
    drain();
    result.bytesLeftOver = filled;
    return result;
}

namespace {

// One stream of a two-stream run: the read end of its pipe, the consumer
// its bytes go to, and the bytes read but not yet taken by that consumer,
// ahead of room for one block.
struct StreamReader
{
    int fd = -1;
    ToolBytesConsumer consume;
    QByteArray buffer;
    qsizetype filled = 0;
    qint64 streamed = 0;
};

// A pipe whose two ends are closed on exec; false when the system refuses.
bool makePipe(int ends[2])
{
    return ::pipe2(ends, O_CLOEXEC) == 0;
}

void closeDescriptor(int *fd)
{
    if (*fd >= 0)
        ::close(*fd);
    *fd = -1;
}

// Reads what is waiting on the reader's pipe (one read of at most
// blockSize) and hands the buffer to its consumer. Returns the bytes read: 0
// at the end of the stream (the pipe is then closed), -1 when the consumer
// asks to stop.
qint64 readOnce(StreamReader *reader, qsizetype blockSize)
{
    if (reader->buffer.size() - reader->filled < blockSize)
        reader->buffer.resize(reader->filled + blockSize);
    const ssize_t got = ::read(reader->fd, reader->buffer.data() + reader->filled, size_t(blockSize));
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return 1; // nothing lost; the next pass tries again
    if (got <= 0) {
        closeDescriptor(&reader->fd);
        return 0;
    }
    reader->filled += got;
    reader->streamed += got;
    qsizetype used = reader->consume ? reader->consume(reader->buffer.constData(), reader->filled) : reader->filled;
    if (used < 0)
        return -1;
    used = qBound(qsizetype(0), used, reader->filled);
    reader->filled -= used;
    if (used > 0 && reader->filled > 0)
        std::memmove(reader->buffer.data(), reader->buffer.constData() + used, size_t(reader->filled));
    return got;
}

// Reads the child's standard error, its standard output and its second
// output from the runner's own pipes until all three end, handing each
// stream to its reader's consumer as it comes. Returns false when a consumer
// asked to stop.
bool readTwoStreams(StreamReader readers[2], int *errorFd, const ToolRun &run, const ToolStream &stream,
                    const std::function<void()> &afterPass, ToolResult *result)
{
    const qsizetype blockSize = stream.blockSize > 0 ? stream.blockSize : 1 << 18;
    const qint64 catchUpBytes = stream.pipeSize / 4;
    QByteArray errorBlock(4096, Qt::Uninitialized);
    while (readers[0].fd >= 0 || readers[1].fd >= 0 || *errorFd >= 0) {
        struct pollfd waiting[3];
        nfds_t count = 0;
        int *owners[3];
        for (int k = 0; k < 2; ++k) {
            if (readers[k].fd >= 0) {
                waiting[count] = {readers[k].fd, POLLIN, 0};
                owners[count++] = &readers[k].fd;
            }
        }
        if (*errorFd >= 0) {
            waiting[count] = {*errorFd, POLLIN, 0};
            owners[count++] = errorFd;
        }
        // A quiet child that is still alive is waited for again.
        if (::poll(waiting, count, stream.readyReadTimeout) <= 0)
            continue;
        qint64 taken = 0;
        for (nfds_t k = 0; k < count; ++k) {
            if (!(waiting[k].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (owners[k] == errorFd) {
                const ssize_t got = ::read(*errorFd, errorBlock.data(), size_t(errorBlock.size()));
                if (got > 0)
                    appendErrorTail(&result->errorTail, errorBlock.left(got), run.errorTailLimit);
                else if (got == 0 || (errno != EINTR && errno != EAGAIN))
                    closeDescriptor(errorFd);
                continue;
            }
            const int which = owners[k] == &readers[0].fd ? 0 : 1;
            const qint64 got = readOnce(&readers[which], blockSize);
            if (got < 0)
                return false;
            taken += got;
        }
        if (afterPass)
            afterPass();
        // As runToolStreaming: with enlarged pipes, a pass that found little
        // waits a moment so that the next one finds a large block.
        if (stream.pipeSize > 0 && taken < catchUpBytes)
            QThread::usleep(stream.catchUpPause);
    }
    return true;
}

} // namespace

QString toolSecondOutputArgument()
{
    return QStringLiteral("pipe:<second output>");
}

ToolResult runToolTwoStreams(const ToolRun &run, const ToolStream &stream, const ToolBytesConsumer &consumeFirst,
                             const ToolBytesConsumer &consumeSecond, const std::function<void()> &afterPass)
{
    ToolResult result;
    int outputPipe[2] = {-1, -1};
    int secondPipe[2] = {-1, -1};
    int errorPipe[2] = {-1, -1};
    auto closeAll = [&] {
        for (int *ends : {outputPipe, secondPipe, errorPipe}) {
            closeDescriptor(&ends[0]);
            closeDescriptor(&ends[1]);
        }
    };
    if (!makePipe(outputPipe) || !makePipe(secondPipe) || !makePipe(errorPipe)) {
        result.errorString = QString::fromLocal8Bit(std::strerror(errno));
        closeAll();
        return result;
    }
    // The same capacity for both streams; as in runToolStreaming, the reader
    // pauses when it has caught up only if the system really grants it.
    ToolStream reading = stream;
    reading.pipeSize = 0;
#ifdef F_SETPIPE_SZ
    if (stream.pipeSize > 0 && ::fcntl(outputPipe[0], F_SETPIPE_SZ, int(stream.pipeSize)) >= stream.pipeSize
        && ::fcntl(secondPipe[0], F_SETPIPE_SZ, int(stream.pipeSize)) >= stream.pipeSize)
        reading.pipeSize = stream.pipeSize;
#endif
    ToolRun childRun = run;
    for (QString &argument : childRun.arguments) {
        if (argument == toolSecondOutputArgument())
            argument = QStringLiteral("pipe:%1").arg(secondPipe[1]);
    }
    ChildOutputs outputs;
    outputs.standardOutput = outputPipe[1];
    outputs.standardError = errorPipe[1];
    outputs.secondOutput = secondPipe[1];

    QProcess process;
    prepare(&process, childRun, 0, outputs);
    const bool started = start(&process, childRun, &result);
    // Only the child writes to the pipes: their ends reach the end of the
    // stream once it has closed its copies.
    closeDescriptor(&outputPipe[1]);
    closeDescriptor(&secondPipe[1]);
    closeDescriptor(&errorPipe[1]);
    if (!started) {
        closeAll();
        return result;
    }

    StreamReader readers[2];
    readers[0].fd = outputPipe[0];
    readers[0].consume = consumeFirst;
    readers[1].fd = secondPipe[0];
    readers[1].consume = consumeSecond;
    outputPipe[0] = secondPipe[0] = -1;
    if (!readTwoStreams(readers, &errorPipe[0], run, reading, afterPass, &result)) {
        process.kill();
        result.stoppedByConsumer = true;
    }
    closeDescriptor(&readers[0].fd);
    closeDescriptor(&readers[1].fd);
    closeAll();
    finish(&process, &result);
    result.bytesStreamed = readers[0].streamed;
    result.bytesLeftOver = readers[0].filled;
    result.secondBytesStreamed = readers[1].streamed;
    result.secondBytesLeftOver = readers[1].filled;
    return result;
}

ToolJob startToolJob(const ToolRun &run)
{
    ToolJob job;
    job.errorTailLimit = run.errorTailLimit;
    job.process = std::make_unique<QProcess>();
    prepare(job.process.get(), run, 0);
    ToolResult ignored;
    // A failed start shows when the job is finished.
    start(job.process.get(), run, &ignored);
    return job;
}

ToolResult finishToolJob(ToolJob *job, bool stop)
{
    ToolResult result;
    if (!job || !job->process)
        return result;
    QProcess *process = job->process.get();
    if (stop && process->state() != QProcess::NotRunning)
        process->kill();
    finish(process, &result);
    appendErrorTail(&result.errorTail, process->readAllStandardError(), job->errorTailLimit);
    job->process.reset();
    return result;
}

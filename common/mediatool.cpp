#include "mediatool.h"

#include <QThread>

#include <cstring>

#ifdef Q_OS_LINUX
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>
#endif

namespace {

// Sets up everything a run shares before it starts.
void prepare(QProcess *process, const ToolRun &run, qsizetype pipeSize)
{
    process->setProgram(run.program);
    process->setArguments(run.arguments);
    process->setProcessChannelMode(run.channels);
    // Nothing is ever written to a media tool: a child that reads its input
    // must see the end at once rather than wait for ever.
    process->setStandardInputFile(QProcess::nullDevice());
#ifdef Q_OS_LINUX
    const pid_t parent = ::getpid();
    process->setChildProcessModifier([parent, pipeSize] {
#ifdef F_SETPIPE_SZ
        // If the system refuses, the default size only costs a little speed.
        if (pipeSize > 0)
            ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, int(pipeSize));
#endif
        // The child must not outlive the program: an interrupted or crashed
        // run would otherwise leave ffmpeg writing on its own. The check
        // after the call catches a parent that ended just before it.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parent)
            ::_exit(127);
    });
#else
    Q_UNUSED(pipeSize);
#endif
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

    const bool pauseWhenCaughtUp =
        stream.pipeSize > 0 && outputPipeSize(process.processId()) >= stream.pipeSize;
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

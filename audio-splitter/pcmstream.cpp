#include "pcmstream.h"

#include "toolargs.h"

#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Bytes taken from the process per pass: large enough to spread the cost of
// each pass over many frames, small enough to stay in cache.
constexpr qsizetype readBlockSize = 1 << 18;

// Capacity asked for the pipe that carries the stream.
constexpr qsizetype pipeSize = 1 << 20;

// A pass that took less than this found the pipe far from full...
constexpr qint64 catchUpBytes = pipeSize / 4;
// ...and waits this long before the next, a small fraction of the time the
// tool needs to fill the enlarged pipe.
constexpr unsigned long catchUpPauseMicroseconds = 300;

// How much of the tool's standard error is kept to explain a failed run.
constexpr qsizetype errorTailSize = 4096;

// The capacity of the pipe that carries the child's standard output, or 0
// when it cannot be told (the child has already ended, or there is no /proc).
qint64 outputPipeSize(qint64 pid)
{
#ifdef F_GETPIPE_SZ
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

bool runStreamingTool(const QString &program, const QStringList &arguments, const ByteBlockSink &sink,
                      ToolRunEnd *end, QString *startError)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessChannelMode(QProcess::SeparateChannels);
    // The tool reads nothing from us; an empty standard input also keeps it
    // from taking keystrokes meant for the terminal.
    process.setStandardInputFile(QProcess::nullDevice());
#ifdef F_SETPIPE_SZ
    // A larger pipe lets the tool run ahead by more than the default 64 KiB,
    // so the two sides wake each other less often. If the system refuses,
    // the default size only costs a little speed.
    process.setChildProcessModifier([] { ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, int(pipeSize)); });
#endif
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(30000)) {
        if (startError)
            *startError = process.errorString();
        return false;
    }

    QByteArray block(readBlockSize, Qt::Uninitialized);
    QByteArray errorTail;
    bool stopped = false;

    // Returns the number of stream bytes taken.
    auto drain = [&]() {
        qint64 taken = 0;
        while (!stopped) {
            const qint64 got = process.read(block.data(), block.size());
            if (got <= 0)
                break;
            taken += got;
            if (!sink(block.constData(), qsizetype(got)))
                stopped = true;
        }
        appendToTail(&errorTail, process.readAllStandardError(), errorTailSize);
        return taken;
    };

    // Little data in a pass means this side has caught up with the tool. A
    // short pause then lets the next pass take a large block instead of
    // waking on every small write, which costs both processes more than the
    // pause does. It pays only when the pipe holds what the tool writes
    // meanwhile: in a pipe the system kept at its default size, the tool
    // would stall during each pause.
    const bool pauseWhenCaughtUp = outputPipeSize(process.processId()) >= pipeSize;
    while (!stopped) {
        if (process.bytesAvailable() > 0 || process.waitForReadyRead(30000)) {
            const qint64 taken = drain();
            if (pauseWhenCaughtUp && taken < catchUpBytes)
                QThread::usleep(catchUpPauseMicroseconds);
            continue;
        }
        // Quiet for a while but still alive: a slow source is waited for.
        if (process.state() == QProcess::NotRunning)
            break;
    }
    if (stopped)
        process.kill();
    if (!process.waitForFinished(-1) && process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
    }
    drain();

    if (end) {
        end->stoppedByReader = stopped;
        end->normalExit = process.exitStatus() == QProcess::NormalExit;
        end->exitCode = process.exitCode();
        end->errorOutput = QString::fromUtf8(errorTail).trimmed();
    }
    return true;
}

#include "decoding.h"

#include "toolargs.h"

#include <QObject>
#include <QProcess>
#include <QThread>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Bytes taken from the process per analysis pass: large enough to spread the
// cost of each pass over many frames, small enough to stay in cache.
constexpr qsizetype readBlockSize = 1 << 18;

// Capacity asked for the pipe that carries the samples.
constexpr qsizetype pipeSize = 1 << 20;

// A pass that took less than this found the pipe far from full...
constexpr qint64 catchUpBytes = pipeSize / 4;
// ...and waits this long before the next, a small fraction of the time
// ffmpeg needs to fill the enlarged pipe.
constexpr unsigned long catchUpPauseMicroseconds = 300;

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

// How much of ffmpeg's standard error is kept to explain a failed run.
constexpr qsizetype errorTailSize = 4096;

} // namespace

bool decodeLevels(const QString &inputPath, qint64 sampleRate, qint32 channels, SplitScanner *scanner,
                  DecodeOutcome *outcome, QString *errorText, const ScanProgress &progress)
{
    const int width = channels < 1 ? 1 : channels;

    QProcess process;
    process.setProgram(QStringLiteral("ffmpeg"));
    process.setArguments({QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                          QStringLiteral("-i"), inputPath,
                          QStringLiteral("-f"), QStringLiteral("f32le"),
                          QStringLiteral("-ac"), QString::number(width),
                          QStringLiteral("-ar"), QString::number(sampleRate),
                          QStringLiteral("-")});
    process.setProcessChannelMode(QProcess::SeparateChannels);
#ifdef F_SETPIPE_SZ
    // A larger pipe lets ffmpeg run ahead by more than the default 64 KiB,
    // so the two sides wake each other less often. If the system refuses,
    // the default size only costs a little speed.
    process.setChildProcessModifier([] { ::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, int(pipeSize)); });
#endif
    process.start(QIODevice::ReadWrite);
    if (!process.waitForStarted(30000)) {
        if (errorText)
            *errorText = QObject::tr("Failed to start ffmpeg: %1").arg(process.errorString());
        return false;
    }

    // One fixed buffer: a block of the stream plus the start of a frame that
    // has not fully arrived, moved to the front after each pass. Memory stays
    // the same for any recording length, and the buffer, reused, stays in
    // cache.
    const qsizetype frameBytes = 4 * qsizetype(width);
    QByteArray pcmBuffer(readBlockSize + frameBytes, Qt::Uninitialized);
    qsizetype filled = 0;
    QByteArray errorTail;

    // Returns the number of stream bytes taken.
    auto drain = [&]() {
        qint64 taken = 0;
        for (;;) {
            const qint64 got = process.read(pcmBuffer.data() + filled, pcmBuffer.size() - filled);
            if (got <= 0)
                break;
            filled += got;
            taken += got;
            const qsizetype used = analyzeBytes(pcmBuffer.constData(), filled, width, scanner);
            filled -= used;
            if (used > 0 && filled > 0)
                std::memmove(pcmBuffer.data(), pcmBuffer.constData() + used, size_t(filled));
        }
        appendToTail(&errorTail, process.readAllStandardError(), errorTailSize);
        if (progress)
            progress(scanner->position);
        return taken;
    };

    // Little data in a pass means this side has caught up with ffmpeg. A
    // short pause then lets the next pass take a large block instead of
    // waking on every small write, which costs both processes more than the
    // pause does. It pays only when the pipe holds what ffmpeg writes
    // meanwhile: in a pipe the system kept at its default size, ffmpeg would
    // stall during each pause.
    const bool pauseWhenCaughtUp = outputPipeSize(process.processId()) >= pipeSize;
    for (;;) {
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
    if (!process.waitForFinished(-1)) {
        process.kill();
        process.waitForFinished(-1);
    }
    drain();
    // Bytes still in pcmBuffer are less than one frame: the stream ended inside it.

    if (outcome) {
        outcome->exitCode = process.exitCode();
        outcome->finishedCleanly = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        outcome->errorOutput = QString::fromUtf8(errorTail).trimmed();
    }
    return true;
}

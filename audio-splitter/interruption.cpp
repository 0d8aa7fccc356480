#include "interruption.h"

#include <QFile>

#include <atomic>

#include <climits>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace {

// Read by the signal handler, so plain storage only: the path is complete
// whenever marked is set, because it is cleared before the path changes.
char unfinishedPath[PATH_MAX + 1];
volatile std::sig_atomic_t marked = 0;

extern "C" void removeUnfinishedAndEnd(int signalNumber)
{
    if (marked)
        ::unlink(unfinishedPath);
    // Ends the program by the same signal, with its default effect, once
    // this handler returns.
    std::signal(signalNumber, SIG_DFL);
    std::raise(signalNumber);
}

void installFor(int signalNumber)
{
    struct sigaction current;
    if (::sigaction(signalNumber, nullptr, &current) != 0 || current.sa_handler == SIG_IGN)
        return;
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = removeUnfinishedAndEnd;
    sigemptyset(&action.sa_mask);
    // The other interruptions wait while one is handled, so the file is
    // removed once and the first signal decides the exit status.
    sigaddset(&action.sa_mask, SIGINT);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGHUP);
    ::sigaction(signalNumber, &action, nullptr);
}

} // namespace

void installInterruptionCleanup()
{
    installFor(SIGINT);
    installFor(SIGTERM);
    installFor(SIGHUP);
}

void setUnfinishedFile(const QString &path)
{
    marked = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || name.size() > PATH_MAX)
        return;
    std::memcpy(unfinishedPath, name.constData(), size_t(name.size()));
    unfinishedPath[name.size()] = '\0';
    std::atomic_signal_fence(std::memory_order_seq_cst);
    marked = 1;
}

void clearUnfinishedFile()
{
    marked = 0;
}

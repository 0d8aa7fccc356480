#include "interruption.h"

#include <QFile>

#include <atomic>

#include <climits>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace {

// Read by the signal handler, so plain storage only: a path is complete
// whenever its flag is set, because the flag is cleared before the path
// changes.
char unfinishedPaths[unfinishedFileLimit][PATH_MAX + 1];
volatile std::sig_atomic_t marked[unfinishedFileLimit] = {};

const int handledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

extern "C" void removeUnfinishedAndEnd(int signalNumber)
{
    for (int k = 0; k < unfinishedFileLimit; ++k) {
        if (marked[k])
            ::unlink(unfinishedPaths[k]);
    }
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
    // The other interruptions wait while one is handled, so the files are
    // removed once and the first signal decides the exit status.
    for (const int other : handledSignals)
        sigaddset(&action.sa_mask, other);
    ::sigaction(signalNumber, &action, nullptr);
}

} // namespace

void installInterruptionCleanup()
{
    for (const int signalNumber : handledSignals)
        installFor(signalNumber);
}

int markUnfinishedFile(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty() || name.size() > PATH_MAX)
        return -1;
    for (int k = 0; k < unfinishedFileLimit; ++k) {
        if (marked[k])
            continue;
        std::memcpy(unfinishedPaths[k], name.constData(), size_t(name.size()));
        unfinishedPaths[k][name.size()] = '\0';
        std::atomic_signal_fence(std::memory_order_seq_cst);
        marked[k] = 1;
        return k;
    }
    return -1;
}

void unmarkUnfinishedFile(int mark)
{
    if (mark >= 0 && mark < unfinishedFileLimit)
        marked[mark] = 0;
}

#ifndef TALK_TESTSUPPORT_PROCESSES_H
#define TALK_TESTSUPPORT_PROCESSES_H

// Watching processes from outside (Linux /proc): for tests that end a
// program while its media child runs.

#include <QtGlobal>

#include <functional>

// Whether the process runs: it exists and has not merely ended unreaped.
bool processRunning(qint64 pid);

// The process id of a child of parent, or 0 when it has none.
qint64 childProcess(qint64 parent);

// Checks condition every 10 ms until it holds or milliseconds have passed;
// tells whether it held.
bool waitUntil(const std::function<bool()> &condition, int milliseconds);

#endif

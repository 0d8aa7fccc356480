// Runs one media tool through the runner and waits for it: "block" for a run
// waited for to its end, "stream" for a run read while it goes. The tool is
// whatever "ffmpeg" its search path finds. A test ends this program from
// outside while the child runs.

#include "mediatool.h"

#include <QCoreApplication>

#include <csignal>
#include <cstring>

int main(int argc, char *argv[])
{
    // A test started in the background may hand down SIGINT and SIGHUP
    // ignored; the program under test keeps the usual dispositions.
    for (const int signalNumber : {SIGINT, SIGHUP, SIGTERM})
        std::signal(signalNumber, SIG_DFL);

    QCoreApplication app(argc, argv);
    ToolRun run;
    run.program = QStringLiteral("ffmpeg");
    run.arguments = {QStringLiteral("-")};
    const bool streaming = argc > 1 && std::strcmp(argv[1], "stream") == 0;
    const ToolResult result = streaming
        ? runToolStreaming(run, ToolStream(), [](const char *, qsizetype size) { return size; })
        : runTool(run);
    return toolSucceeded(result) ? 0 : 1;
}

// Runs one media tool through the runner and waits for it: "block" for a run
// waited for to its end, "stream" for a run read while it goes, "two" for a
// run whose two streams are read while it goes, "job" for a job. The tool is
// whatever "ffmpeg" its search path finds. A test ends this program from
// outside while the child runs.

#include "mediatool.h"

#include <QCoreApplication>

#include <csignal>
#include <cstring>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    // A test started in the background may hand down SIGINT and SIGHUP
    // ignored; the program under test keeps the usual dispositions.
    for (const int signalNumber : {SIGINT, SIGHUP, SIGTERM})
        std::signal(signalNumber, SIG_DFL);

    QCoreApplication app(argc, argv);
    ToolRun run;
    run.program = u"ffmpeg"_s;
    run.arguments = {u"-"_s};
    const char *mode = argc > 1 ? argv[1] : "block";
    const ToolBytesConsumer takeAll = [](const char *, qsizetype size) { return size; };
    ToolResult result;
    if (std::strcmp(mode, "stream") == 0) {
        result = runToolStreaming(run, ToolStream(), takeAll);
    } else if (std::strcmp(mode, "two") == 0) {
        run.arguments.append(toolSecondOutputArgument());
        result = runToolTwoStreams(run, ToolStream(), takeAll, takeAll);
    } else if (std::strcmp(mode, "job") == 0) {
        ToolJob job = startToolJob(run);
        result = finishToolJob(&job);
    } else {
        result = runTool(run);
    }
    return toolSucceeded(result) ? 0 : 1;
}

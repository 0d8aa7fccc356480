#ifndef QUORRIN_TOOLFAILURE_H
#define QUORRIN_TOOLFAILURE_H

#include "mediatool.h"

#include <QString>

// How a run of tool (ffmpeg, ffprobe) that started but did not succeed is
// worded: "TOOL exited with code N: ERRORS", or, for a run that a signal
// ended, "TOOL was killed by signal N (NAME)" and ": ERRORS" when it printed
// any. ERRORS is the end of what it printed on standard error, its lines
// joined by "; " so that the message stays one line.
QString toolFailureText(const QString &tool, const ToolResult &end);

#endif

#ifndef LINDROW_TESTS_SAMPLES_H
#define LINDROW_TESTS_SAMPLES_H

// The sample transcript both the command-line tests and the read-back tests
// convert, what lindrow makes of it, and how they run lindrow.

#include "files.h"
#include "programrun.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// Runs lindrow in workingDirectory. A run that crashed or hung has
// exitStatus QProcess::CrashExit (runProgram's one convention), which every
// test checks before it trusts the exit code.
inline ProgramResult runLindrow(const QStringList &arguments, const QString &workingDirectory)
{
    ProgramSetup setup;
    setup.workingDirectory = workingDirectory;
    return runProgram(QString::fromUtf8(LINDROW_BIN), arguments, setup);
}

inline const QByteArray sampleTranscript = "Recorded at the spring meeting\r\n"
                                           "00:00:01:12 - 00:00:04:00\r\n"
                                           "Good morning, everyone.\r\n"
                                           "  Let us begin.  \r\n"
                                           "\r\n"
                                           "00:00:05:00 - 00:00:06:24\r\n"
                                           "00:00:07:00-00:00:09:13 (applause)\r\n"
                                           "Thank you, Q&A follows.\r\n"
                                           "00:00:59:20 - 00:01:00:30\r\n"
                                           "Is x < y?\r\n";

// The sample's last cue ends on frame 30, past the 24 frames of a second.
inline const QByteArray sampleWarnings =
    "warning: line 9: frame 30 in 00:01:00:30 is past the last frame of a second (24) "
    "at 25 fps; carried over\n";

inline const QByteArray sampleWebVtt = "WEBVTT\n\n"
                                       "00:00:01.480 --> 00:00:04.000\n"
                                       "<v Speaker>Good morning, everyone. Let us begin.\n\n"
                                       "00:00:07.000 --> 00:00:09.520\n"
                                       "<v Speaker>Thank you, Q&amp;A follows.\n\n"
                                       "00:00:59.800 --> 00:01:01.200\n"
                                       "<v Speaker>Is x &lt; y?\n\n";

#endif

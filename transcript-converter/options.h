#ifndef LINDROW_OPTIONS_H
#define LINDROW_OPTIONS_H

#include "timecode.h"

#include <QString>

class QCommandLineParser;

// What one lindrow run is asked to do, read from its command line.
struct LindrowOptions
{
    QString inputFile; // a path, or "-" for standard input
    QString outputFile; // a path, or "-" for standard output
    FrameRate rate; // 25 unless --fps names another
};

// Which refusal a command line met first.
enum class OptionsRefusal {
    None,
    Usage, // a file option missing or empty, or an argument of no option: the help follows
    InvalidFps, // an --fps value that is no rate lindrow knows
};

// Declares lindrow's description and options on parser, help and version
// included, in the order --help lists them.
void declareLindrowOptions(QCommandLineParser *parser);

// Turns a parsed command line into the run's options. Checks in the order
// the README gives: the usage first, then the --fps value. Returns
// OptionsRefusal::None and fills *options, or the first refusal with its
// one-line message in *errorText (no line feed); *options is then untouched.
OptionsRefusal readLindrowOptions(const QCommandLineParser &parser, LindrowOptions *options, QString *errorText);

#endif

#ifndef QUORRIN_OPTIONS_H
#define QUORRIN_OPTIONS_H

#include "partformat.h"
#include "quietlevel.h"
// OptionList, declareOptions() and addOptions(): the options as quorrin.toml
// declares them, in the order of the help text.
#include "quorrinoptionlist.h"

#include <QCommandLineParser>
#include <QString>

#include <optional>

// The values of a run, checked.
struct QuorrinOptions
{
    QString inputPath;
    QString outputDir; // as given, or the default folder beside the input
    double maxSeconds = 0.0;
    double toleranceSeconds = 0.0;
    double minPauseSeconds = 0.0;
    QuietLevel quiet = fittedQuietLevel; // without --quiet-level: chosen to fit the recording
    PartEncoding encoding;
    std::optional<qint64> maxBytes;
    QString maxSizeText; // --max-size as typed, for its message
    bool json = false;
};

// Turns the parsed command line into the values of a run, in the order of
// the checks: the input (a file with a known suffix), --max and --tolerance,
// --quiet-level, --min-pause, --format, --bitrate and --max-size, then the
// tolerance below max. Fills
// values and returns true, or returns false with the first refusal, one line
// without line feed, in message. Reads no media and creates nothing.
[[nodiscard]] bool readOptions(const QCommandLineParser &parser, const OptionList &options, QuorrinOptions *values,
                               QString *message);

#endif

#ifndef TESSARY_OPTIONS_H
#define TESSARY_OPTIONS_H

#include "segmentation.h"
// OptionList, declareOptions() and addOptions(): the options as tessary.toml
// declares them, in the order of the help text.
#include "tessaryoptionlist.h"

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// The checked option values of one tessary run.
struct TessaryOptions
{
    QString inputPath;
    QString outputDir;
    // The rate, the video detection and the comparison; the rate also
    // drives the sampling and the times of the timeline.
    SegmentationOptions segmentation;
    QStringList ignoreTexts; // the --ignore values as typed, for the JSON document
    QString pdfPath; // empty: no PDF
    QString contactSheetPath; // empty: no contact sheet
    bool json = false; // the timeline as one JSON document
    QString ocrLanguages; // empty: no text recognition
    QString transcriptPath; // empty: no transcript
    QString chaptersPath; // empty: no chapters track
};

// Which refusal a command line met first.
enum class OptionsRefusal {
    None,
    Usage, // no input, an empty one, or an argument of no option: the help follows
    InvalidValue, // a value no option takes
};

// Turns the parsed command line into the values of a run, in the order of
// the checks: the usage (an input given, no argument of no option), then
// --fps, --threshold, --video-changes, --video-window, --compare, each
// --ignore in turn, --pdf, --contact-sheet, --ocr, --transcript and
// --chapters. Returns OptionsRefusal::None
// and fills *values, or the first refusal with its one-line message (no line
// feed) in *message; *values is then untouched. Reads no media and creates
// nothing.
[[nodiscard]] OptionsRefusal readOptions(const QCommandLineParser &parser, const OptionList &options,
                                         TessaryOptions *values, QString *message);

#endif

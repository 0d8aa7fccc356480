/*
 * Declares lindrow's command-line options and turns a parsed command line into a run's options,
 * refusing missing file options or stray arguments, then an unreadable --fps value.
 */
#include "options.h"

#include "lindrowoptionlist.h"
#include "messages.h"

#include <QCommandLineParser>

void declareLindrowOptions(QCommandLineParser *parser)
{
    parser->setApplicationDescription(Lindrow::tr(LindrowText::description));
    parser->addHelpOption();
    parser->addVersionOption();
    addOptions(parser, declareOptions());
}

OptionsRefusal readLindrowOptions(const QCommandLineParser &parser, LindrowOptions *options, QString *errorText)
{
    // Calls declareOptions again to look values up by the option objects that were declared.
    const OptionList declared = declareOptions();
    LindrowOptions read;
    read.inputFile = parser.value(declared.input);
    read.outputFile = parser.value(declared.output);
    if (read.inputFile.isEmpty() || read.outputFile.isEmpty() || !parser.positionalArguments().isEmpty()) {
        if (errorText)
            *errorText = Lindrow::tr(LindrowText::usage);
        return OptionsRefusal::Usage;
    }
    // The raw text is kept so that the refusal message can quote it.
    const QString fpsText = parser.value(declared.fps);
    if (!parseFrameRate(fpsText, &read.rate)) {
        if (errorText)
            *errorText = Lindrow::tr(LindrowText::invalidFps).arg(fpsText);
        return OptionsRefusal::InvalidFps;
    }
    *options = read;
    return OptionsRefusal::None;
}

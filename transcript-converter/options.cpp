#include "options.h"

#include "messages.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QObject>

using namespace Qt::StringLiterals;

void declareLindrowOptions(QCommandLineParser *parser)
{
    parser->setApplicationDescription(Lindrow::tr("Convert HH:MM:SS:FF transcripts into WebVTT"));
    parser->addHelpOption();
    parser->addVersionOption();
    parser->addOption(QCommandLineOption(u"input"_s, Lindrow::tr("Path to the input transcript file"), u"file"_s));
    parser->addOption(QCommandLineOption(u"output"_s, Lindrow::tr("Path to the output VTT file"), u"file"_s));
    parser->addOption(QCommandLineOption(
        u"fps"_s, Lindrow::tr("Frame rate of the timecodes: 24, 25, 30, 48, 50, 60, 23.976, 29.97 or 59.94"), u"RATE"_s,
        u"25"_s));
}

OptionsRefusal readLindrowOptions(const QCommandLineParser &parser, LindrowOptions *options, QString *errorText)
{
    LindrowOptions read;
    read.inputFile = parser.value(u"input"_s);
    read.outputFile = parser.value(u"output"_s);
    if (read.inputFile.isEmpty() || read.outputFile.isEmpty() || !parser.positionalArguments().isEmpty()) {
        if (errorText)
            *errorText = Lindrow::tr("Usage: lindrow --input input.txt --output output.vtt");
        return OptionsRefusal::Usage;
    }
    const QString fpsText = parser.value(u"fps"_s);
    if (!parseFrameRate(fpsText, &read.rate)) {
        if (errorText)
            *errorText = Lindrow::tr("Invalid fps value: %1").arg(fpsText);
        return OptionsRefusal::InvalidFps;
    }
    *options = read;
    return OptionsRefusal::None;
}

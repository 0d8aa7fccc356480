#include "options.h"

#include "messages.h"

#include <QRegularExpression>

#include <limits>

namespace {

// "X,Y,W,H", each in whole pixels or as a percentage of the frame's width or
// height ("83%", "12.5%"), width and height above 0; the corner may lie
// outside the frame (what is outside is simply not there to leave out).
bool parseArea(const QString &text, ScaledArea *area)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    AreaLength values[4];
    for (int i = 0; i < 4; ++i) {
        QString part = parts.at(i);
        bool ok = false;
        if (part.endsWith(QLatin1Char('%'))) {
            part.chop(1);
            // Digits and one point only: no sign on a width, no exponent, no
            // "inf" or "nan".
            static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
            ok = number.match(part).hasMatch();
            values[i].value = part.toDouble();
            values[i].percent = true;
        } else {
            values[i].value = part.toInt(&ok, 10);
        }
        if (!ok)
            return false;
    }
    if (values[2].value <= 0 || values[3].value <= 0)
        return false;
    // The far edges must still be counted in 32 bits.
    for (int i = 0; i < 2; ++i) {
        if (!values[i].percent && !values[i + 2].percent
            && values[i].value + values[i + 2].value > std::numeric_limits<int>::max())
            return false;
    }
    *area = ScaledArea{values[0], values[1], values[2], values[3]};
    return true;
}

// The rate, the threshold and the video detection.
bool readCounts(const QCommandLineParser &parser, const OptionList &options, SegmentationOptions *segmentation,
                QString *message)
{
    bool ok = false;
    segmentation->fps = parser.value(options.fps).toInt(&ok, 10);
    if (!ok || segmentation->fps <= 0) {
        *message = Tessary::tr("Invalid fps value");
        return false;
    }
    segmentation->comparison.threshold = parser.value(options.threshold).toDouble(&ok);
    if (!ok) {
        *message = Tessary::tr("Invalid threshold value");
        return false;
    }
    segmentation->videoChanges = parser.value(options.videoChanges).toInt(&ok, 10);
    if (!ok || segmentation->videoChanges < 0) {
        *message = Tessary::tr("Invalid video-changes value");
        return false;
    }
    segmentation->videoWindow = parser.value(options.videoWindow).toInt(&ok, 10);
    if (!ok || segmentation->videoWindow <= 0) {
        *message = Tessary::tr("Invalid video-window value");
        return false;
    }
    return true;
}

// The comparison mode (with its own default threshold) and the areas left
// out, the first bad one reported.
bool readComparison(const QCommandLineParser &parser, const OptionList &options, FrameComparison *comparison,
                    QString *message)
{
    const QString compareText = parser.value(options.compare);
    if (compareText == QLatin1String("mean")) {
        comparison->mode = CompareMode::Mean;
    } else if (compareText == QLatin1String("robust")) {
        comparison->mode = CompareMode::Robust;
        if (!parser.isSet(options.threshold))
            comparison->threshold = robustDefaultThreshold;
    } else if (compareText == QLatin1String("auto")) {
        // The threshold follows the comparison once it is chosen, unless given.
        comparison->mode = CompareMode::Auto;
    } else {
        *message = Tessary::tr("Invalid compare value");
        return false;
    }
    for (const QString &areaText : parser.values(options.ignore)) {
        ScaledArea area;
        if (!parseArea(areaText, &area)) {
            *message = Tessary::tr("Invalid ignore value: %1").arg(areaText);
            return false;
        }
        comparison->scaledAreas.append(area);
    }
    return true;
}

// The files written beside the slides: a name, when given, is not empty.
bool readResultFiles(const QCommandLineParser &parser, const OptionList &options, TessaryOptions *values,
                     QString *message)
{
    values->pdfPath = parser.value(options.pdf);
    if (parser.isSet(options.pdf) && values->pdfPath.isEmpty()) {
        *message = Tessary::tr("Invalid pdf value");
        return false;
    }
    values->contactSheetPath = parser.value(options.contactSheet);
    if (parser.isSet(options.contactSheet) && values->contactSheetPath.isEmpty()) {
        *message = Tessary::tr("Invalid contact-sheet value");
        return false;
    }
    return true;
}

} // namespace

OptionList declareOptions()
{
    return {
        {QStringLiteral("input"), Tessary::tr("Video file to process"), QStringLiteral("file")},
        {QStringLiteral("out"), Tessary::tr("Directory for slide images"), QStringLiteral("dir"),
         QStringLiteral("slides")},
        {QStringLiteral("fps"), Tessary::tr("Frames per second to sample"), QStringLiteral("fps"), QStringLiteral("1")},
        {QStringLiteral("threshold"), Tessary::tr("Similarity threshold"), QStringLiteral("value"),
         QStringLiteral("0.99")},
        {QStringLiteral("video-changes"), Tessary::tr("Changes required to enter video mode"), QStringLiteral("count"),
         QStringLiteral("5")},
        {QStringLiteral("video-window"), Tessary::tr("Window in seconds for video detection"),
         QStringLiteral("seconds"), QStringLiteral("15")},
        {QStringLiteral("compare"),
         Tessary::tr("How frames are compared: auto (chosen from the first %1 samples: mean when "
                     "they are noise-free, robust otherwise), mean (clean screen recordings) or robust "
                     "(filmed or noisy talks; counts changed 8x8 blocks, default threshold %2)")
             .arg(autoSamples)
             .arg(robustDefaultThreshold),
         QStringLiteral("mode"), QStringLiteral("auto")},
        {QStringLiteral("ignore"),
         Tessary::tr("Rectangle of the sampled frame, in pixels or percent, left out of every "
                     "comparison (repeatable)"),
         QStringLiteral("X,Y,W,H")},
        {QStringLiteral("pdf"), Tessary::tr("Also write the slides as a PDF, one page per slide"),
         QStringLiteral("file")},
        {QStringLiteral("contact-sheet"),
         Tessary::tr("Also write a PNG grid of the slides and moving stretches, labelled with their start"),
         QStringLiteral("file")},
        {QStringLiteral("json"), Tessary::tr("Print the timeline as one JSON document instead of lines")},
    };
}

void addOptions(QCommandLineParser *parser, const OptionList &options)
{
    for (const QCommandLineOption &option :
         {options.input, options.out, options.fps, options.threshold, options.videoChanges, options.videoWindow,
          options.compare, options.ignore, options.pdf, options.contactSheet, options.json})
        parser->addOption(option);
}

OptionsRefusal readOptions(const QCommandLineParser &parser, const OptionList &options, TessaryOptions *values,
                           QString *message)
{
    TessaryOptions read;
    read.inputPath = parser.value(options.input);
    read.outputDir = parser.value(options.out);
    if (read.inputPath.isEmpty() || !parser.positionalArguments().isEmpty()) {
        *message = Tessary::tr("Usage: tessary --input file [--out DIR] [--fps N]");
        return OptionsRefusal::Usage;
    }
    read.ignoreTexts = parser.values(options.ignore);
    if (!readCounts(parser, options, &read.segmentation, message)
        || !readComparison(parser, options, &read.segmentation.comparison, message)
        || !readResultFiles(parser, options, &read, message))
        return OptionsRefusal::InvalidValue;
    read.segmentation.thresholdGiven = parser.isSet(options.threshold);
    // The mean comparison asked for by name keeps its timelines as they were.
    read.segmentation.stretchEndsWithMotion = read.segmentation.comparison.mode != CompareMode::Mean;
    read.json = parser.isSet(options.json);
    *values = read;
    return OptionsRefusal::None;
}

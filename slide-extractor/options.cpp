#include "options.h"

#include "messages.h"
#include "ocr.h"

#include <QRegularExpression>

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
    // A far edge past the largest coordinate is no reason to refuse: the
    // edges are worked out in doubles, which hold the sum of two 32-bit
    // numbers exactly, and what lies outside the frame is dropped.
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
        *message = Tessary::tr(TessaryText::invalidFps);
        return false;
    }
    segmentation->comparison.threshold = parser.value(options.threshold).toDouble(&ok);
    if (!ok) {
        *message = Tessary::tr(TessaryText::invalidThreshold);
        return false;
    }
    segmentation->videoChanges = parser.value(options.videoChanges).toInt(&ok, 10);
    if (!ok || segmentation->videoChanges < 0) {
        *message = Tessary::tr(TessaryText::invalidVideoChanges);
        return false;
    }
    segmentation->videoWindow = parser.value(options.videoWindow).toInt(&ok, 10);
    if (!ok || segmentation->videoWindow <= 0) {
        *message = Tessary::tr(TessaryText::invalidVideoWindow);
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
        *message = Tessary::tr(TessaryText::invalidCompare);
        return false;
    }
    for (const QString &areaText : parser.values(options.ignore)) {
        ScaledArea area;
        if (!parseArea(areaText, &area)) {
            *message = Tessary::tr(TessaryText::invalidIgnore).arg(areaText);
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
        *message = Tessary::tr(TessaryText::invalidPdf);
        return false;
    }
    values->contactSheetPath = parser.value(options.contactSheet);
    if (parser.isSet(options.contactSheet) && values->contactSheetPath.isEmpty()) {
        *message = Tessary::tr(TessaryText::invalidContactSheet);
        return false;
    }
    return true;
}

// Text recognition and the files of what was said: a language list of
// names joined by "+", and file names that are not empty.
bool readTextOptions(const QCommandLineParser &parser, const OptionList &options, TessaryOptions *values,
                     QString *message)
{
    if (parser.isSet(options.ocr)) {
        values->ocrLanguages = parser.value(options.ocr);
        if (ocrLanguageNames(values->ocrLanguages).isEmpty()) {
            *message = Tessary::tr(TessaryText::invalidOcr).arg(values->ocrLanguages);
            return false;
        }
    }
    values->transcriptPath = parser.value(options.transcript);
    if (parser.isSet(options.transcript) && values->transcriptPath.isEmpty()) {
        *message = Tessary::tr(TessaryText::invalidTranscript);
        return false;
    }
    values->chaptersPath = parser.value(options.chapters);
    if (parser.isSet(options.chapters) && values->chaptersPath.isEmpty()) {
        *message = Tessary::tr(TessaryText::invalidChapters);
        return false;
    }
    return true;
}

} // namespace

OptionsRefusal readOptions(const QCommandLineParser &parser, const OptionList &options, TessaryOptions *values,
                           QString *message)
{
    TessaryOptions read;
    read.inputPath = parser.value(options.input);
    read.outputDir = parser.value(options.out);
    if (read.inputPath.isEmpty() || !parser.positionalArguments().isEmpty()) {
        *message = Tessary::tr(TessaryText::usage);
        return OptionsRefusal::Usage;
    }
    read.ignoreTexts = parser.values(options.ignore);
    if (!readCounts(parser, options, &read.segmentation, message)
        || !readComparison(parser, options, &read.segmentation.comparison, message)
        || !readResultFiles(parser, options, &read, message) || !readTextOptions(parser, options, &read, message))
        return OptionsRefusal::InvalidValue;
    read.segmentation.thresholdGiven = parser.isSet(options.threshold);
    // The mean comparison asked for by name keeps its timelines as they were.
    read.segmentation.stretchEndsWithMotion = read.segmentation.comparison.mode != CompareMode::Mean;
    read.json = parser.isSet(options.json);
    *values = read;
    return OptionsRefusal::None;
}

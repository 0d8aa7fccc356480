#include "run.h"

#include "contactsheet.h"
#include "deck.h"
#include "export.h"
#include "messages.h"
#include "sampling.h"
#include "segmentation.h"
#include "timelinejson.h"

#include "console.h"
#include "progressline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>
#include <limits>
#include <memory>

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

void writeError(const QString &message)
{
    writeConsole(stderr, message);
}

// A result file (the PDF, the contact sheet) that takes its name only once
// it is whole. It is opened before the work starts, so a folder that is
// missing or not writable is reported at once rather than after the talk;
// until the commit the content lives in an unnamed file, and a failed or
// interrupted run leaves an older file of that name as it was. A name that
// is not a file (/dev/null, /dev/stdout, a named pipe) is written directly:
// taking its name would put a plain file in place of the device or pipe.
struct ResultFile
{
    std::unique_ptr<QFileDevice> device;
};

bool openResultFile(ResultFile *file, const QString &kindMessage, const QString &path)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile() && !info.isDir())
        file->device = std::make_unique<QFile>(path);
    else
        file->device = std::make_unique<QSaveFile>(path);
    if (file->device->open(QIODevice::WriteOnly))
        return true;
    writeError(kindMessage.arg(path, file->device->errorString()) + QLatin1Char('\n'));
    return false;
}

// Gives the result file its name (or finishes the write to a device). False,
// with the system's reason, when what was written did not arrive whole.
bool commitResultFile(ResultFile *file, QString *reason)
{
    bool written = false;
    if (auto *saveFile = qobject_cast<QSaveFile *>(file->device.get())) {
        written = saveFile->commit();
    } else {
        written = file->device->flush() && file->device->error() == QFileDevice::NoError;
        file->device->close();
    }
    if (!written)
        *reason = file->device->errorString();
    return written;
}

// The options' values as the run used them, for the JSON document.
QJsonObject settingsJson(const RunOptions &options, const QStringList &ignoreTexts)
{
    const SegmentationOptions &segmentation = options.segmentation;
    const auto pathOrNull = [](const QString &path) { return path.isEmpty() ? QJsonValue() : QJsonValue(path); };
    return QJsonObject{
        {QStringLiteral("out"), options.outputDir},
        {QStringLiteral("fps"), segmentation.fps},
        {QStringLiteral("threshold"), segmentation.comparison.threshold},
        {QStringLiteral("videoChanges"), segmentation.videoChanges},
        {QStringLiteral("videoWindow"), segmentation.videoWindow},
        {QStringLiteral("compare"),
         segmentation.comparison.mode == CompareMode::Robust ? QStringLiteral("robust") : QStringLiteral("mean")},
        {QStringLiteral("ignore"), QJsonArray::fromStringList(ignoreTexts)},
        {QStringLiteral("pdf"), pathOrNull(options.pdfPath)},
        {QStringLiteral("contactSheet"), pathOrNull(options.contactSheetPath)},
    };
}

} // namespace

int runTessary(int argc, char *argv[])
{
    guardStandardStreams();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessary"));
    const int notUtf8 = invalidUtf8Argument(argc, argv);
    if (notUtf8 >= 0) {
        writeError(Tessary::tr("Argument is not valid UTF-8: %1\n").arg(QString::fromUtf8(argv[notUtf8])));
        return 1;
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(Tessary::tr("Detect slide changes and export key frames"));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption inputOption(QStringLiteral("input"), Tessary::tr("Video file to process"),
                                         QStringLiteral("file"));
    const QCommandLineOption outOption(QStringLiteral("out"), Tessary::tr("Directory for slide images"),
                                       QStringLiteral("dir"), QStringLiteral("slides"));
    const QCommandLineOption fpsOption(QStringLiteral("fps"), Tessary::tr("Frames per second to sample"),
                                       QStringLiteral("fps"), QStringLiteral("1"));
    const QCommandLineOption thresholdOption(QStringLiteral("threshold"), Tessary::tr("Similarity threshold"),
                                             QStringLiteral("value"), QStringLiteral("0.99"));
    const QCommandLineOption videoChangesOption(QStringLiteral("video-changes"),
                                                Tessary::tr("Changes required to enter video mode"),
                                                QStringLiteral("count"), QStringLiteral("5"));
    const QCommandLineOption videoWindowOption(QStringLiteral("video-window"),
                                               Tessary::tr("Window in seconds for video detection"),
                                               QStringLiteral("seconds"), QStringLiteral("15"));
    parser.addOption(inputOption);
    parser.addOption(outOption);
    parser.addOption(fpsOption);
    parser.addOption(thresholdOption);
    parser.addOption(videoChangesOption);
    const QCommandLineOption compareOption(
        QStringLiteral("compare"),
        Tessary::tr("How frames are compared: mean (clean screen recordings) or robust (filmed "
                    "or noisy talks; counts changed 8x8 blocks, default threshold %1)")
            .arg(robustDefaultThreshold),
        QStringLiteral("mode"), QStringLiteral("mean"));
    const QCommandLineOption ignoreOption(
        QStringLiteral("ignore"),
        Tessary::tr("Rectangle of the sampled frame, in pixels or percent, left out of every "
                    "comparison (repeatable)"),
        QStringLiteral("X,Y,W,H"));
    parser.addOption(videoWindowOption);
    parser.addOption(compareOption);
    parser.addOption(ignoreOption);
    const QCommandLineOption pdfOption(QStringLiteral("pdf"),
                                       Tessary::tr("Also write the slides as a PDF, one page per slide"),
                                       QStringLiteral("file"));
    const QCommandLineOption contactSheetOption(
        QStringLiteral("contact-sheet"),
        Tessary::tr("Also write a PNG grid of the slides and moving stretches, labelled with their start"),
        QStringLiteral("file"));
    const QCommandLineOption jsonOption(QStringLiteral("json"),
                                        Tessary::tr("Print the timeline as one JSON document instead of lines"));
    parser.addOption(pdfOption);
    parser.addOption(contactSheetOption);
    parser.addOption(jsonOption);
    parser.process(app);

    RunOptions options;
    SegmentationOptions &segmentation = options.segmentation;
    options.inputPath = parser.value(inputOption);
    options.outputDir = parser.value(outOption);
    if (options.inputPath.isEmpty() || !parser.positionalArguments().isEmpty()) {
        writeError(Tessary::tr("Usage: tessary --input file [--out DIR] [--fps N]\n"));
        parser.showHelp(1);
    }

    bool ok = false;
    segmentation.fps = parser.value(fpsOption).toInt(&ok, 10);
    if (!ok || segmentation.fps <= 0) {
        writeError(Tessary::tr("Invalid fps value\n"));
        return 1;
    }
    segmentation.comparison.threshold = parser.value(thresholdOption).toDouble(&ok);
    if (!ok) {
        writeError(Tessary::tr("Invalid threshold value\n"));
        return 1;
    }
    segmentation.videoChanges = parser.value(videoChangesOption).toInt(&ok, 10);
    if (!ok || segmentation.videoChanges < 0) {
        writeError(Tessary::tr("Invalid video-changes value\n"));
        return 1;
    }
    segmentation.videoWindow = parser.value(videoWindowOption).toInt(&ok, 10);
    if (!ok || segmentation.videoWindow <= 0) {
        writeError(Tessary::tr("Invalid video-window value\n"));
        return 1;
    }
    const QString compareText = parser.value(compareOption);
    if (compareText == QLatin1String("mean")) {
        segmentation.comparison.mode = CompareMode::Mean;
    } else if (compareText == QLatin1String("robust")) {
        segmentation.comparison.mode = CompareMode::Robust;
        if (!parser.isSet(thresholdOption))
            segmentation.comparison.threshold = robustDefaultThreshold;
    } else {
        writeError(Tessary::tr("Invalid compare value\n"));
        return 1;
    }
    for (const QString &areaText : parser.values(ignoreOption)) {
        ScaledArea area;
        if (!parseArea(areaText, &area)) {
            writeError(Tessary::tr("Invalid ignore value: %1\n").arg(areaText));
            return 1;
        }
        segmentation.comparison.scaledAreas.append(area);
    }
    options.pdfPath = parser.value(pdfOption);
    if (parser.isSet(pdfOption) && options.pdfPath.isEmpty()) {
        writeError(Tessary::tr("Invalid pdf value\n"));
        return 1;
    }
    options.contactSheetPath = parser.value(contactSheetOption);
    if (parser.isSet(contactSheetOption) && options.contactSheetPath.isEmpty()) {
        writeError(Tessary::tr("Invalid contact-sheet value\n"));
        return 1;
    }
    options.json = parser.isSet(jsonOption);

    ResultFile deckFile;
    if (!options.pdfPath.isEmpty()
        && !openResultFile(&deckFile, Tessary::tr("failed to write PDF %1: %2"), options.pdfPath))
        return 1;
    ResultFile sheetFile;
    if (!options.contactSheetPath.isEmpty()
        && !openResultFile(&sheetFile, Tessary::tr("failed to write contact sheet %1: %2"), options.contactSheetPath))
        return 1;

    // Frames are compared as ffmpeg delivers them, and each slide is written
    // as soon as it is certain to stay: only the reference frame and the
    // slides that a stretch of moving picture may still take back are held.
    const QDir outputDir(options.outputDir);
    SlideWalk walk = startSlideWalk(segmentation);
    SlideWriter slides;
    slides.outputDir = outputDir;
    const auto writeSettledSlides = [&]() {
        for (const SlideImage &slide : takeSettledSlides(&walk)) {
            if (!queueSlide(&slides, slide.image))
                return false;
        }
        return true;
    };

    // How many frames there will be is known only at the end, so the line
    // counts up, and ends on the full count.
    ProgressLine progress = progressLineOn(stderr);
    int shownFrames = 0;
    const auto showFrames = [&](int frames, bool last) {
        const bool due = last || !progress.sinceShown.isValid() || progress.sinceShown.elapsed() >= progress.interval;
        if (frames == shownFrames || !due)
            return;
        showProgress(&progress, Tessary::tr("frame %1").arg(frames), true);
        shownFrames = frames;
    };
    const FrameConsumer takeFrame = [&](int frameIndex, const QImage &frame) {
        showFrames(frameIndex + 1, false);
        walkFrame(&walk, frame);
        return writeSettledSlides();
    };
    QString samplingError;
    const bool sampled =
        sampleFrames(options.inputPath, options.outputDir, segmentation.fps, takeFrame, &samplingError);
    if (walk.frameCount > 0)
        showFrames(walk.frameCount, true);
    endProgress(&progress);
    if (!finishSlides(&slides)) {
        writeError(slides.errorText + QLatin1Char('\n'));
        return 1;
    }
    if (!sampled) {
        writeError(Tessary::tr("ffmpeg failed: %1\n").arg(samplingError));
        return 1;
    }
    if (walk.frameCount == 0) {
        writeError(Tessary::tr("no frames extracted\n"));
        return 1;
    }

    finishSlideWalk(&walk);
    if (!writeSettledSlides() || !finishSlides(&slides)) {
        writeError(slides.errorText + QLatin1Char('\n'));
        return 1;
    }

    // The slides are read back from their files: holding every picture of
    // a long talk until the end would take gigabytes.
    QStringList slidePaths;
    for (int number = 1; number <= slides.slidesQueued; ++number)
        slidePaths.append(outputDir.filePath(slideFileName(number)));
    // The first frame always begins a slide, so a run that got this far has
    // one; a file with no page would not be a PDF, so none is ever written.
    if (!options.pdfPath.isEmpty() && !slidePaths.isEmpty()) {
        QString reason;
        if (!writeDeck(deckFile.device.get(), QFileInfo(options.inputPath).fileName(), slidePaths, &reason)
            || !commitResultFile(&deckFile, &reason)) {
            writeError(Tessary::tr("failed to write PDF %1: %2\n").arg(options.pdfPath, reason));
            return 1;
        }
    }
    if (!options.contactSheetPath.isEmpty() && !slidePaths.isEmpty()) {
        QString reason;
        const QImage sheet = contactSheet(walk.sections, slidePaths, segmentation.fps, ContactSheetLayout(), &reason);
        if (!sheet.isNull()) {
            QImageWriter writer(sheetFile.device.get(), "png");
            if (!writer.write(sheet) && sheetFile.device->error() == QFileDevice::NoError)
                reason = writer.errorString();
            else
                commitResultFile(&sheetFile, &reason);
        }
        if (!reason.isEmpty()) {
            writeError(Tessary::tr("failed to write contact sheet %1: %2\n").arg(options.contactSheetPath, reason));
            return 1;
        }
    }

    QString timeline;
    if (options.json) {
        TimelineJsonRun run;
        run.inputPath = options.inputPath;
        run.settings = settingsJson(options, parser.values(ignoreOption));
        timeline = QString::fromUtf8(timelineJson(run, outputDir, walk.sections, segmentation.fps));
    } else {
        QTextStream timelineStream(&timeline);
        writeTimeline(outputDir, walk.sections, segmentation.fps, timelineStream);
        timelineStream.flush();
    }
    QString writeReason;
    if (!writeResult(stdout, timeline, &writeReason)) {
        writeError(Tessary::tr("failed to write the timeline: %1\n").arg(writeReason));
        return 1;
    }
    return 0;
}

#include "run.h"

#include "contactsheet.h"
#include "deck.h"
#include "export.h"
#include "messages.h"
#include "options.h"
#include "sampling.h"
#include "segmentation.h"
#include "timelinejson.h"

#include "console.h"
#include "progressline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QJsonArray>
#include <QSaveFile>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

// The options' values as the run used them, for the JSON document: the
// comparison and threshold are those the walk used (chosen by itself with
// --compare auto), and compareAsked is the --compare value.
QJsonObject settingsJson(const TessaryOptions &options, const SegmentationOptions &segmentation)
{
    const auto pathOrNull = [](const QString &path) { return path.isEmpty() ? QJsonValue() : QJsonValue(path); };
    return QJsonObject{
        {QStringLiteral("out"), options.outputDir},
        {QStringLiteral("fps"), segmentation.fps},
        {QStringLiteral("threshold"), segmentation.comparison.threshold},
        {QStringLiteral("videoChanges"), segmentation.videoChanges},
        {QStringLiteral("videoWindow"), segmentation.videoWindow},
        {QStringLiteral("compare"), compareModeName(segmentation.comparison.mode)},
        {QStringLiteral("compareAsked"), compareModeName(options.segmentation.comparison.mode)},
        {QStringLiteral("ignore"), QJsonArray::fromStringList(options.ignoreTexts)},
        {QStringLiteral("pdf"), pathOrNull(options.pdfPath)},
        {QStringLiteral("contactSheet"), pathOrNull(options.contactSheetPath)},
    };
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

// Opens path as a result file; false with the system's reason when it cannot be.
bool openResultFile(ResultFile *file, const QString &path, QString *reason)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile() && !info.isDir())
        file->device = std::make_unique<QFile>(path);
    else
        file->device = std::make_unique<QSaveFile>(path);
    if (file->device->open(QIODevice::WriteOnly))
        return true;
    *reason = file->device->errorString();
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

// The result files asked for, open before the video is read.
struct ResultFiles
{
    ResultFile deck;
    ResultFile sheet;
};

bool openResultFiles(const TessaryOptions &options, ResultFiles *files, QString *message)
{
    QString reason;
    if (!options.pdfPath.isEmpty() && !openResultFile(&files->deck, options.pdfPath, &reason)) {
        *message = Tessary::tr("failed to write PDF %1: %2").arg(options.pdfPath, reason);
        return false;
    }
    if (!options.contactSheetPath.isEmpty() && !openResultFile(&files->sheet, options.contactSheetPath, &reason)) {
        *message = Tessary::tr("failed to write contact sheet %1: %2").arg(options.contactSheetPath, reason);
        return false;
    }
    return true;
}

// Hands the slides that can no longer be taken back to the writer.
bool writeSettledSlides(SlideWalk *walk, SlideWriter *slides)
{
    for (const SlideImage &slide : takeSettledSlides(walk)) {
        if (!queueSlide(slides, slide.image))
            return false;
    }
    return true;
}

// Samples the talk and walks its frames into slides and moving stretches.
// Frames are compared as ffmpeg delivers them, and each slide is written as
// soon as it is certain to stay: only the reference frame and the slides
// that a stretch of moving picture may still take back are held.
bool walkTalk(const TessaryOptions &options, SlideWalk *walk, SlideWriter *slides, QString *message)
{
    // How many frames there will be is known only at the end, so the line
    // counts up, and ends on the full count.
    ProgressLine progress = progressLineOn(stderr);
    QString shownText;
    const auto showFrames = [&](int frames, bool last) {
        const bool due = last || !progress.sinceShown.isValid() || progress.sinceShown.elapsed() >= progress.interval;
        // The comparison shows once it is chosen.
        const CompareMode mode = walk->options.comparison.mode;
        const QString text = mode == CompareMode::Auto
                                 ? Tessary::tr("frame %1").arg(frames)
                                 : Tessary::tr("frame %1 (%2 comparison)").arg(frames).arg(compareModeName(mode));
        if (text == shownText || !due)
            return;
        showProgress(&progress, text, true);
        shownText = text;
    };
    const FrameConsumer takeFrame = [&](int frameIndex, const QImage &frame) {
        showFrames(frameIndex + 1, false);
        walkFrame(walk, frame);
        return writeSettledSlides(walk, slides);
    };
    const int fps = options.segmentation.fps;
    QString samplingError;
    const bool sampled = sampleFrames(options.inputPath, options.outputDir, fps, takeFrame, &samplingError);
    // A talk shorter than the samples --compare auto looks at has its
    // comparison chosen here, before the last count shows it; when ffmpeg
    // failed, the slides of the frames held for the choice are written as
    // they would have been had it been made from the start.
    if (sampled && walk->frameCount > 0)
        finishSlideWalk(walk);
    else
        chooseComparisonNow(walk);
    if (walk->frameCount > 0)
        showFrames(walk->frameCount, true);
    endProgress(&progress);
    if (!writeSettledSlides(walk, slides) || !finishSlides(slides)) {
        *message = slides->errorText;
        return false;
    }
    if (!sampled) {
        *message = Tessary::tr("ffmpeg failed: %1").arg(samplingError);
        return false;
    }
    if (walk->frameCount == 0) {
        *message = Tessary::tr("no frames extracted");
        return false;
    }
    return true;
}

// The PDF and the contact sheet, from the slides read back from their files:
// holding every picture of a long talk until the end would take gigabytes.
bool writeResultFiles(const TessaryOptions &options, const QList<Section> &sections, const QStringList &slidePaths,
                      ResultFiles *files, QString *message)
{
    // The first frame always begins a slide, so a run that got this far has
    // one; a file with no page would not be a PDF, so none is ever written.
    if (slidePaths.isEmpty())
        return true;
    if (!options.pdfPath.isEmpty()) {
        QString reason;
        if (!writeDeck(files->deck.device.get(), QFileInfo(options.inputPath).fileName(), slidePaths, &reason)
            || !commitResultFile(&files->deck, &reason)) {
            *message = Tessary::tr("failed to write PDF %1: %2").arg(options.pdfPath, reason);
            return false;
        }
    }
    if (!options.contactSheetPath.isEmpty()) {
        QString reason;
        const int fps = options.segmentation.fps;
        const QImage sheet = contactSheet(sections, slidePaths, fps, ContactSheetLayout(), &reason);
        if (!sheet.isNull()) {
            QImageWriter writer(files->sheet.device.get(), "png");
            if (!writer.write(sheet) && files->sheet.device->error() == QFileDevice::NoError)
                reason = writer.errorString();
            else
                (void)commitResultFile(&files->sheet, &reason); // a failure leaves its reason, checked below
        }
        if (!reason.isEmpty()) {
            *message = Tessary::tr("failed to write contact sheet %1: %2").arg(options.contactSheetPath, reason);
            return false;
        }
    }
    return true;
}

// The timeline on standard output, as lines or as one JSON document.
bool printTimeline(const TessaryOptions &options, const SlideWalk &walk, QString *message)
{
    const QList<Section> &sections = walk.sections;
    const QDir outputDir(options.outputDir);
    const int fps = options.segmentation.fps;
    QString timeline;
    if (options.json) {
        TimelineJsonRun run;
        run.inputPath = options.inputPath;
        run.settings = settingsJson(options, walk.options);
        timeline = QString::fromUtf8(timelineJson(run, outputDir, sections, fps));
    } else {
        QTextStream timelineStream(&timeline);
        writeTimeline(outputDir, sections, fps, timelineStream);
        timelineStream.flush();
    }
    QString reason;
    if (!writeResult(stdout, timeline, &reason)) {
        *message = Tessary::tr("failed to write the timeline: %1").arg(reason);
        return false;
    }
    return true;
}

// The run once its options are read: the result files opened, the talk
// walked, the results written. False with the one message to show.
bool runTalk(const TessaryOptions &options, QString *message)
{
    ResultFiles files;
    if (!openResultFiles(options, &files, message))
        return false;
    SlideWalk walk = startSlideWalk(options.segmentation);
    SlideWriter slides;
    slides.outputDir = QDir(options.outputDir);
    if (!walkTalk(options, &walk, &slides, message))
        return false;
    QStringList slidePaths;
    for (int number = 1; number <= slides.slidesQueued; ++number)
        slidePaths.append(slides.outputDir.filePath(slideFileName(number)));
    return writeResultFiles(options, walk.sections, slidePaths, &files, message)
           && printTimeline(options, walk, message);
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
    const OptionList optionList = declareOptions();
    addOptions(&parser, optionList);
    parser.process(app);

    TessaryOptions options;
    QString message;
    switch (readOptions(parser, optionList, &options, &message)) {
    case OptionsRefusal::None:
        break;
    case OptionsRefusal::Usage:
        writeError(message + QLatin1Char('\n'));
        parser.showHelp(1);
    case OptionsRefusal::InvalidValue:
        writeError(message + QLatin1Char('\n'));
        return 1;
    }
    if (!runTalk(options, &message)) {
        writeError(message + QLatin1Char('\n'));
        return 1;
    }
    return 0;
}

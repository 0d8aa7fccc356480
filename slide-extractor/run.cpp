#include "run.h"

#include "contactsheet.h"
#include "deck.h"
#include "export.h"
#include "messages.h"
#include "options.h"
#include "resultfile.h"
#include "sampling.h"
#include "segmentation.h"
#include "timelinejson.h"

#include "console.h"
#include "progressline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QTextStream>

#include <cstdio>
#include <memory>

namespace {

// The options' values as the run used them, for the JSON document.
QJsonObject settingsJson(const TessaryOptions &options)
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
        {QStringLiteral("ignore"), QJsonArray::fromStringList(options.ignoreTexts)},
        {QStringLiteral("pdf"), pathOrNull(options.pdfPath)},
        {QStringLiteral("contactSheet"), pathOrNull(options.contactSheetPath)},
    };
}

void writeError(const QString &message)
{
    writeConsole(stderr, message);
}

// The result files asked for (the PDF, the contact sheet), open before the
// video is read, so that a folder that is missing or not writable is
// reported at once rather than after the talk.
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

// Refuses, before anything is written, a run that would write over its own
// input (under the name of the PDF, of the contact sheet or of a slide,
// through whatever link) or write the PDF and the contact sheet into one
// file.
bool outputsAreApart(const TessaryOptions &options, QString *message)
{
    const QString &input = options.inputPath;
    if (!options.pdfPath.isEmpty() && sameFile(options.pdfPath, input)) {
        *message = Tessary::tr("failed to write PDF %1: %2").arg(options.pdfPath, Tessary::tr("it is the input file"));
        return false;
    }
    const QString &sheet = options.contactSheetPath;
    if (!sheet.isEmpty() && sameFile(sheet, input)) {
        *message = Tessary::tr("failed to write contact sheet %1: %2").arg(sheet, Tessary::tr("it is the input file"));
        return false;
    }
    if (!sheet.isEmpty() && !options.pdfPath.isEmpty() && sameFile(sheet, options.pdfPath)) {
        *message =
            Tessary::tr("failed to write contact sheet %1: %2").arg(sheet, Tessary::tr("--pdf names the same file"));
        return false;
    }
    const QString slide = slideThatIsFile(QDir(options.outputDir), input);
    if (!slide.isEmpty()) {
        *message = Tessary::tr("failed to write %1: %2")
                       .arg(slide, Tessary::tr("it is the input file; choose another output directory"));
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
        walkFrame(walk, frame);
        return writeSettledSlides(walk, slides);
    };
    const int fps = options.segmentation.fps;
    QString samplingError;
    const bool sampled = sampleFrames(options.inputPath, options.outputDir, fps, takeFrame, &samplingError);
    if (walk->frameCount > 0)
        showFrames(walk->frameCount, true);
    endProgress(&progress);
    if (!finishSlides(slides)) {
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
    finishSlideWalk(walk);
    if (!writeSettledSlides(walk, slides) || !finishSlides(slides)) {
        *message = slides->errorText;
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
        bool written = false;
        {
            const std::unique_ptr<QIODevice> device = resultFileDevice(&files->deck);
            written = writeDeck(device.get(), QFileInfo(options.inputPath).fileName(), slidePaths, &reason);
        }
        // The PDF writer takes no notice of a write that failed: the file
        // keeps it, and the commit reports it with the system's reason.
        if (written || files->deck.error != 0)
            written = commitResultFile(&files->deck, &reason);
        else
            discardResultFile(&files->deck);
        if (!written) {
            *message = Tessary::tr("failed to write PDF %1: %2").arg(options.pdfPath, reason);
            return false;
        }
    }
    if (!options.contactSheetPath.isEmpty()) {
        QString reason;
        const int fps = options.segmentation.fps;
        if (!writeContactSheet(&files->sheet, sections, slidePaths, fps, ContactSheetLayout(), &reason)) {
            discardResultFile(&files->sheet);
            *message = Tessary::tr("failed to write contact sheet %1: %2").arg(options.contactSheetPath, reason);
            return false;
        }
        if (!commitResultFile(&files->sheet, &reason)) {
            *message = Tessary::tr("failed to write contact sheet %1: %2").arg(options.contactSheetPath, reason);
            return false;
        }
    }
    return true;
}

// The timeline on standard output, as lines or as one JSON document.
bool printTimeline(const TessaryOptions &options, const QList<Section> &sections, QString *message)
{
    const QDir outputDir(options.outputDir);
    const int fps = options.segmentation.fps;
    QString timeline;
    if (options.json) {
        TimelineJsonRun run;
        run.inputPath = options.inputPath;
        run.settings = settingsJson(options);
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
    if (!outputsAreApart(options, message) || !openResultFiles(options, &files, message))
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
           && printTimeline(options, walk.sections, message);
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

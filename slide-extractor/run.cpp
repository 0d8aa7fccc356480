#include "run.h"

#include "chapters.h"
#include "contactsheet.h"
#include "deck.h"
#include "export.h"
#include "framestream.h"
#include "messages.h"
#include "ocr.h"
#include "options.h"
#include "recognition.h"
#include "resultfile.h"
#include "sampling.h"
#include "segmentation.h"
#include "timelinejson.h"
#include "transcript.h"

#include "console.h"
#include "progressline.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonArray>
#include <QTextStream>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// The walk holds, in robust mode, up to maxActivityLookAhead of the frames the
// reader handed out, and the frame it takes besides; the reader reuses only
// pictures nobody holds, so it must keep more than these in view.
static_assert(spareFrames > maxActivityLookAhead + 1, "the frame reader keeps too few pictures for robust mode");

// The options' values as the run used them, for the JSON document: the
// comparison and threshold are those the walk used (chosen by itself with
// --compare auto), and compareAsked is the --compare value.
QJsonObject settingsJson(const TessaryOptions &options, const SegmentationOptions &segmentation)
{
    const auto pathOrNull = [](const QString &path) { return path.isEmpty() ? QJsonValue() : QJsonValue(path); };
    QJsonObject settings{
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
    // The options of text and transcript appear only when given, so that a
    // run without them gives the same document as before they existed.
    if (!options.ocrLanguages.isEmpty())
        settings.insert(QStringLiteral("ocr"), options.ocrLanguages);
    if (!options.transcriptPath.isEmpty())
        settings.insert(QStringLiteral("transcript"), options.transcriptPath);
    if (!options.chaptersPath.isEmpty())
        settings.insert(QStringLiteral("chapters"), options.chaptersPath);
    return settings;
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
    ResultFile chapters;
};

bool openResultFiles(const TessaryOptions &options, ResultFiles *files, QString *message)
{
    QString reason;
    if (!options.pdfPath.isEmpty() && !openResultFile(&files->deck, options.pdfPath, &reason)) {
        *message = Tessary::tr(TessaryText::pdfFailed).arg(options.pdfPath, reason);
        return false;
    }
    if (!options.contactSheetPath.isEmpty() && !openResultFile(&files->sheet, options.contactSheetPath, &reason)) {
        *message = Tessary::tr(TessaryText::sheetFailed).arg(options.contactSheetPath, reason);
        return false;
    }
    if (!options.chaptersPath.isEmpty() && !openResultFile(&files->chapters, options.chaptersPath, &reason)) {
        *message = Tessary::tr(TessaryText::chaptersFailed).arg(options.chaptersPath, reason);
        return false;
    }
    return true;
}

// What the run reads besides the video, made ready before the video is
// read: the recogniser with its language data, the transcript's cues.
struct TalkText
{
    OcrEngine engine;
    QList<Cue> cues;
};

bool prepareTalkText(const TessaryOptions &options, TalkText *text, QString *message)
{
    if (!options.ocrLanguages.isEmpty() && !startOcrEngine(&text->engine, options.ocrLanguages, message))
        return false;
    return options.transcriptPath.isEmpty() || readTranscript(options.transcriptPath, &text->cues, message);
}

// The result files asked for, each with the words of its message.
struct ResultFileName
{
    QString path;
    QString option; // as the user typed it, for "--pdf names the same file"
    QString (*failure)(const QString &path, const QString &reason);
};

QList<ResultFileName> resultFileNames(const TessaryOptions &options)
{
    const QList<ResultFileName> names{
        {options.pdfPath, QStringLiteral("--pdf"),
         [](const QString &path, const QString &reason) {
             return Tessary::tr(TessaryText::pdfFailed).arg(path, reason);
         }},
        {options.contactSheetPath, QStringLiteral("--contact-sheet"),
         [](const QString &path, const QString &reason) {
             return Tessary::tr(TessaryText::sheetFailed).arg(path, reason);
         }},
        {options.chaptersPath, QStringLiteral("--chapters"),
         [](const QString &path, const QString &reason) {
             return Tessary::tr(TessaryText::chaptersFailed).arg(path, reason);
         }},
    };
    QList<ResultFileName> given;
    for (const ResultFileName &name : names) {
        if (!name.path.isEmpty())
            given.append(name);
    }
    return given;
}

// Refuses, before anything is written, a run that would write over what it
// reads (the input or the transcript, under the name of a result file or
// of a slide, through whatever link) or write two results into one file.
bool outputsAreApart(const TessaryOptions &options, QString *message)
{
    const QList<ResultFileName> names = resultFileNames(options);
    for (qsizetype index = 0; index < names.size(); ++index) {
        const ResultFileName &name = names.at(index);
        if (sameFile(name.path, options.inputPath)) {
            *message = name.failure(name.path, Tessary::tr(TessaryText::resultIsInput));
            return false;
        }
        if (!options.transcriptPath.isEmpty() && sameFile(name.path, options.transcriptPath)) {
            *message = name.failure(name.path, Tessary::tr(TessaryText::resultIsTranscript));
            return false;
        }
        for (qsizetype earlier = 0; earlier < index; ++earlier) {
            if (sameFile(name.path, names.at(earlier).path)) {
                *message =
                    name.failure(name.path, Tessary::tr(TessaryText::resultNamedTwice).arg(names.at(earlier).option));
                return false;
            }
        }
    }
    const QString slide = slideThatIsFile(QDir(options.outputDir), options.inputPath);
    if (!slide.isEmpty()) {
        *message = Tessary::tr(TessaryText::slideFailed).arg(slide, Tessary::tr(TessaryText::slideIsInput));
        return false;
    }
    return true;
}

// Hands the slides that can no longer be taken back to the writer.
// Their text is read beside, when asked for.
bool writeSettledSlides(SlideWalk *walk, SlideWriter *slides, SlideRecognition *recognition)
{
    for (const SlideImage &slide : takeSettledSlides(walk)) {
        if (!queueSlide(slides, slide.image))
            return false;
        if (recognition)
            queueRecognition(recognition, slide.image);
    }
    return true;
}

// Samples the talk and walks its frames into slides and moving stretches.
// Frames are compared as ffmpeg delivers them, and each slide is written as
// soon as it is certain to stay: only the reference frame and the slides
// that a stretch of moving picture may still take back are held.
bool walkTalk(const TessaryOptions &options, SlideWalk *walk, SlideWriter *slides, SlideRecognition *recognition,
              QString *message)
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
                                 ? Tessary::tr(TessaryText::progress).arg(frames)
                                 : Tessary::tr(TessaryText::progressCompared).arg(frames).arg(compareModeName(mode));
        if (text == shownText || !due)
            return;
        showProgress(&progress, text, true);
        shownText = text;
    };
    const FrameConsumer takeFrame = [&](int frameIndex, const QImage &frame) {
        showFrames(frameIndex + 1, false);
        walkFrame(walk, frame);
        return writeSettledSlides(walk, slides, recognition);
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
    if (!writeSettledSlides(walk, slides, recognition) || !finishSlides(slides)) {
        *message = slides->errorText;
        return false;
    }
    if (!sampled) {
        *message = Tessary::tr(TessaryText::ffmpegFailed).arg(samplingError);
        return false;
    }
    if (walk->frameCount == 0) {
        *message = Tessary::tr(TessaryText::noFrames);
        return false;
    }
    return true;
}

// What the walk over the talk found, with the text read on its slides and
// the transcript's cues by section.
struct TalkResult
{
    QList<Section> sections;
    SegmentationOptions segmentation; // as the walk used them: with the comparison it chose
    QStringList slidePaths; // slide k (from 1) is slidePaths[k - 1]
    QList<SlideText> texts; // with --ocr, by slide like slidePaths
    QList<QList<Cue>> cues; // with --transcript, by section
};

// The deck's pages: the slides, or with a transcript every section, each
// with its hidden lines and its cues.
QList<DeckPage> deckPages(const TessaryOptions &options, const TalkResult &talk)
{
    const bool handout = !options.transcriptPath.isEmpty();
    QList<DeckPage> pages;
    int slide = 0;
    for (qsizetype index = 0; index < talk.sections.size(); ++index) {
        const Section &section = talk.sections.at(index);
        if (section.isVideo && !handout)
            continue;
        DeckPage page;
        if (section.isVideo) {
            page.videoName = section.videoName;
        } else {
            page.slidePath = talk.slidePaths.value(slide);
            page.lines = talk.texts.value(slide).lines;
            ++slide;
        }
        page.cues = talk.cues.value(index);
        pages.append(page);
    }
    return pages;
}

bool writeDeckFile(const TessaryOptions &options, const TalkResult &talk, ResultFile *file, QString *message)
{
    QString reason;
    const QString title = QFileInfo(options.inputPath).fileName();
    bool written = false;
    {
        const std::unique_ptr<QIODevice> device = resultFileDevice(file);
        written = options.ocrLanguages.isEmpty() && options.transcriptPath.isEmpty()
                      ? writeDeck(device.get(), title, talk.slidePaths, &reason)
                      : writeDeckPages(device.get(), title, deckPages(options, talk), !options.transcriptPath.isEmpty(),
                                       &reason);
    }
    // The PDF writer takes no notice of a write that failed: the file
    // keeps it, and the commit reports it with the system's reason.
    if (written || file->error != 0)
        written = commitResultFile(file, &reason);
    else
        discardResultFile(file);
    if (written)
        return true;
    *message = Tessary::tr(TessaryText::pdfFailed).arg(options.pdfPath, reason);
    return false;
}

bool writeSheetFile(const TessaryOptions &options, const TalkResult &talk, ResultFile *file, QString *message)
{
    QString reason;
    const int fps = options.segmentation.fps;
    if (!writeContactSheet(file, talk.sections, talk.slidePaths, fps, ContactSheetLayout(), &reason)) {
        discardResultFile(file);
    } else if (commitResultFile(file, &reason)) {
        return true;
    }
    *message = Tessary::tr(TessaryText::sheetFailed).arg(options.contactSheetPath, reason);
    return false;
}

bool writeChaptersFile(const TessaryOptions &options, const TalkResult &talk, ResultFile *file, QString *message)
{
    QStringList titles;
    for (const SlideText &text : talk.texts)
        titles.append(text.title);
    const QByteArray chapters = chaptersVtt(talk.sections, options.segmentation.fps, titles);
    // A failed write is reported by the commit, which then gives the file no name.
    (void)writeResultBytes(file, chapters.constData(), chapters.size());
    QString reason;
    if (commitResultFile(file, &reason))
        return true;
    *message = Tessary::tr(TessaryText::chaptersFailed).arg(options.chaptersPath, reason);
    return false;
}

// The PDF, the contact sheet and the chapters, the pictures read back from
// the slide files: holding every picture of a long talk until the end would
// take gigabytes.
bool writeResultFiles(const TessaryOptions &options, const TalkResult &talk, ResultFiles *files, QString *message)
{
    // The first frame always begins a slide, so a run that got this far has
    // one; a file with no page would not be a PDF, so none is ever written.
    if (talk.slidePaths.isEmpty())
        return true;
    return (options.pdfPath.isEmpty() || writeDeckFile(options, talk, &files->deck, message))
           && (options.contactSheetPath.isEmpty() || writeSheetFile(options, talk, &files->sheet, message))
           && (options.chaptersPath.isEmpty() || writeChaptersFile(options, talk, &files->chapters, message));
}

// The timeline on standard output, as lines or as one JSON document.
bool printTimeline(const TessaryOptions &options, const TalkResult &talk, QString *message)
{
    const QDir outputDir(options.outputDir);
    const int fps = options.segmentation.fps;
    QString timeline;
    if (options.json) {
        TimelineJsonRun run;
        run.inputPath = options.inputPath;
        run.settings = settingsJson(options, talk.segmentation);
        if (!options.ocrLanguages.isEmpty())
            run.slideTexts = &talk.texts;
        if (!options.transcriptPath.isEmpty())
            run.sectionCues = &talk.cues;
        timeline = QString::fromUtf8(timelineJson(run, outputDir, talk.sections, fps));
    } else {
        QTextStream timelineStream(&timeline);
        writeTimeline(outputDir, talk.sections, fps, timelineStream);
        timelineStream.flush();
    }
    QString reason;
    if (!writeResult(stdout, timeline, &reason)) {
        *message = Tessary::tr(TessaryText::timelineFailed).arg(reason);
        return false;
    }
    return true;
}

// The run once its options are read: the input looked at, the language data
// and the transcript read, the result files opened, the talk walked (the slides' text read
// beside), the results written. False with the one message to show.
bool runTalk(const TessaryOptions &options, QString *message)
{
    // Looked at before anything is made: a missing input would otherwise
    // leave an empty output folder behind ffmpeg's complaint.
    const QFileInfo input(options.inputPath);
    if (!input.exists() || input.isDir()) {
        *message = Tessary::tr(TessaryText::inputMissing).arg(options.inputPath);
        return false;
    }
    TalkText text;
    if (!prepareTalkText(options, &text, message))
        return false;
    ResultFiles files;
    if (!outputsAreApart(options, message) || !openResultFiles(options, &files, message))
        return false;
    SlideWalk walk = startSlideWalk(options.segmentation);
    SlideWriter slides;
    slides.outputDir = QDir(options.outputDir);
    SlideRecognition recognition;
    if (text.engine.api)
        startRecognition(&recognition, text.engine);
    if (!walkTalk(options, &walk, &slides, text.engine.api ? &recognition : nullptr, message))
        return false;
    finishRecognition(&recognition);
    TalkResult talk;
    talk.sections = walk.sections;
    talk.segmentation = walk.options;
    for (int number = 1; number <= slides.slidesQueued; ++number)
        talk.slidePaths.append(slides.outputDir.filePath(slideFileName(number)));
    talk.texts = recognition.texts;
    if (!options.transcriptPath.isEmpty())
        talk.cues = cuesBySection(talk.sections, options.segmentation.fps, text.cues);
    return writeResultFiles(options, talk, &files, message) && printTimeline(options, talk, message);
}

// Whether the run draws text into the PDF, which needs fonts.
bool drawsText(const TessaryOptions &options)
{
    return !options.pdfPath.isEmpty() && (!options.ocrLanguages.isEmpty() || !options.transcriptPath.isEmpty());
}

// Fonts are there only for a QGuiApplication. It is made once the command
// line has been read (by the QCoreApplication every run starts with), on the
// platform that needs no display, and without the arguments, which Qt
// would otherwise read as its own options.
std::unique_ptr<QCoreApplication> textApplication()
{
    static char name[] = "tessary";
    static char platformOption[] = "-platform";
    static char platform[] = "offscreen";
    static char *arguments[] = {name, platformOption, platform, nullptr};
    static int count = 3;
    // Qt warns on standard error while it starts a graphical application
    // without a session (no XDG_RUNTIME_DIR); tessary's standard error
    // carries its own messages only.
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext &, const QString &text) {
            if (type == QtFatalMsg) {
                writeConsole(stderr, text + QLatin1Char('\n'));
                std::abort();
            }
        });
    auto application = std::make_unique<QGuiApplication>(count, arguments);
    qInstallMessageHandler(previous);
    QCoreApplication::setApplicationName(QStringLiteral("tessary"));
    return application;
}

} // namespace

int runTessary(int argc, char *argv[])
{
    guardStandardStreams();
    auto app = std::make_unique<QCoreApplication>(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessary"));
    const int notUtf8 = invalidUtf8Argument(argc, argv);
    if (notUtf8 >= 0) {
        writeError(Tessary::tr(TessaryText::notUtf8).arg(QString::fromUtf8(argv[notUtf8])) + QLatin1Char('\n'));
        return 1;
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(Tessary::tr(TessaryText::description));
    parser.addHelpOption();
    parser.addVersionOption();
    const OptionList optionList = declareOptions();
    addOptions(&parser, optionList);
    parser.process(*app);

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
    if (drawsText(options)) {
        app.reset();
        app = textApplication();
    }
    if (!runTalk(options, &message)) {
        writeError(message + QLatin1Char('\n'));
        return 1;
    }
    return 0;
}

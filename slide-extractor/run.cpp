#include "run.h"

#include "export.h"
#include "frames.h"
#include "messages.h"
#include "sampling.h"
#include "segmentation.h"

#include "console.h"
#include "progressline.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QImageReader>
#include <QTextStream>

#include <cstdio>
#include <limits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// Frames decoded ahead of the comparison on worker threads; each one held is
// a full decoded picture, so the number stays small.
constexpr int framesReadAhead = 2;

// At most four frames are held at a time (the reference, the frame under
// test and the two read ahead), so a frame may take a quarter of what the
// run can afford: a 16384x16384 picture at four bytes a pixel, 1 GiB. Qt's
// own default of 128 MB would refuse anything from 8K on.
constexpr int frameAllocationLimitMb = 16384 / 1024 * 16384 / 1024 * 4;

// "X,Y,W,H" in whole pixels, width and height above 0; the corner may lie
// outside the frame (what is outside is simply not there to leave out).
bool parseArea(const QString &text, QRect *area)
{
    const QStringList parts = text.split(QLatin1Char(','));
    if (parts.size() != 4)
        return false;
    int values[4];
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        values[i] = parts.at(i).toInt(&ok, 10);
        if (!ok)
            return false;
    }
    if (values[2] <= 0 || values[3] <= 0)
        return false;
    // The far edges must still be counted in 32 bits.
    if (qint64(values[0]) + values[2] > std::numeric_limits<int>::max()
        || qint64(values[1]) + values[3] > std::numeric_limits<int>::max())
        return false;
    *area = QRect(values[0], values[1], values[2], values[3]);
    return true;
}

// Every frame is decoded into a fresh picture buffer of the same size. By
// default the C library hands buffers that large straight back to the system
// and asks for new zeroed pages for the next frame, which costs more than the
// comparison itself; keeping them in the heap lets the next frame reuse them.
void keepPictureBuffersForReuse()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
}

void writeError(const QString &message)
{
    writeConsole(stderr, message);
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
    const QCommandLineOption inputOption(QStringLiteral("input"),
                                         Tessary::tr("Video file to process"), QStringLiteral("file"));
    const QCommandLineOption outOption(QStringLiteral("out"),
                                       Tessary::tr("Directory for slide images"),
                                       QStringLiteral("dir"), QStringLiteral("slides"));
    const QCommandLineOption fpsOption(QStringLiteral("fps"),
                                       Tessary::tr("Frames per second to sample"),
                                       QStringLiteral("fps"), QStringLiteral("1"));
    const QCommandLineOption thresholdOption(QStringLiteral("threshold"),
                                             Tessary::tr("Similarity threshold"),
                                             QStringLiteral("value"), QStringLiteral("0.99"));
    const QCommandLineOption videoChangesOption(
        QStringLiteral("video-changes"), Tessary::tr("Changes required to enter video mode"),
        QStringLiteral("count"), QStringLiteral("5"));
    const QCommandLineOption videoWindowOption(
        QStringLiteral("video-window"), Tessary::tr("Window in seconds for video detection"),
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
        Tessary::tr("Rectangle of the sampled frame, in pixels, left out of every comparison "
                    "(repeatable)"),
        QStringLiteral("X,Y,W,H"));
    parser.addOption(videoWindowOption);
    parser.addOption(compareOption);
    parser.addOption(ignoreOption);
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
        QRect area;
        if (!parseArea(areaText, &area)) {
            writeError(Tessary::tr("Invalid ignore value: %1\n").arg(areaText));
            return 1;
        }
        segmentation.comparison.ignoredAreas.append(area);
    }

    QString samplingError;
    if (!sampleFrames(options.inputPath, options.outputDir, segmentation.fps, &samplingError)) {
        writeError(Tessary::tr("ffmpeg failed: %1\n").arg(samplingError));
        return 1;
    }

    const QDir outputDir(options.outputDir);
    const QStringList framePaths = listFrameFiles(outputDir);
    if (framePaths.isEmpty()) {
        writeError(Tessary::tr("no frames extracted\n"));
        return 1;
    }

    // Frames are decoded as the walk reaches them, never all at once: a long
    // talk would not fit in memory otherwise.
    keepPictureBuffersForReuse();
    QImageReader::setAllocationLimit(frameAllocationLimitMb);
    const FrameLoader readAhead = readAheadLoader(framePaths, framesReadAhead);
    const int frameCount = int(framePaths.size());
    ProgressLine progress = progressLineOn(stderr);
    QString failedPath;
    const FrameLoader loadWithProgress = [&](int frameIndex, QImage *image, QString *errorText) {
        // The last frame is always shown, so the line ends on the full count.
        const QString shown =
            Tessary::tr("frame %1 of %2").arg(QString::number(frameIndex + 1), QString::number(frameCount));
        showProgress(&progress, shown, frameIndex + 1 == frameCount);
        if (!readAhead(frameIndex, image, errorText)) {
            failedPath = framePaths.at(frameIndex);
            return false;
        }
        return true;
    };

    QList<Section> sections;
    QSet<QString> keptFrames;
    QString loadError;
    const bool segmented =
        segmentFrames(framePaths, segmentation, loadWithProgress, &sections, &keptFrames, &loadError);
    endProgress(&progress);
    if (!segmented) {
        writeError(Tessary::tr("load %1: %2\n").arg(failedPath, loadError));
        return 1;
    }

    QString timeline;
    QTextStream timelineStream(&timeline);
    QString exportError;
    if (!exportSlides(outputDir, framePaths, keptFrames, sections, segmentation.fps, timelineStream,
                      &exportError)) {
        writeError(exportError + QLatin1Char('\n'));
        return 1;
    }
    timelineStream.flush();
    QString writeReason;
    if (!writeResult(stdout, timeline, &writeReason)) {
        writeError(Tessary::tr("failed to write the timeline: %1\n").arg(writeReason));
        return 1;
    }
    return 0;
}

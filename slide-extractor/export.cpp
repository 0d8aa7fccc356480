#include "export.h"

#include "messages.h"
#include "pngwrite.h"
#include "resultfile.h"
#include "timestamp.h"

#include <QRegularExpression>

#include <sys/stat.h>

QString slideFileName(int number)
{
    return QStringLiteral("slide_%1.png").arg(number, 4, 10, QLatin1Char('0'));
}

namespace {

// The slides are compressed at zlib level 5 rather than the usual 6. Writing is the largest part of tessary's own
// work on a filmed talk, and level 6 searches much longer on sensor noise
// for almost nothing: twelve slides of a shaking talk took 2.89 s at level
// 6 and 1.49 s at level 5 for 1.1 % more bytes, a strongly filmed talk's
// 3.24 s and 2.11 s for 0.2 % more; clean screen slides took about the same
// time at either level (0.34 s and 0.31 s) and 3 % more bytes at level 5,
// faded slides 7 %.
constexpr int slideCompressionLevel = 5;

} // namespace

bool writeSlide(const QDir &outputDir, int number, const QImage &image, QString *errorText)
{
    const QString path = outputDir.filePath(slideFileName(number));
    ResultFile file;
    QString reason;
    if (openResultFile(&file, path, &reason)) {
        if (writeImagePng(&file, image, slideCompressionLevel, &reason) && commitResultFile(&file, &reason))
            return true;
        discardResultFile(&file);
    }
    if (errorText)
        *errorText = Tessary::tr(TessaryText::slideFailed).arg(path, reason);
    return false;
}

QString slideThatIsFile(const QDir &outputDir, const QString &path)
{
    struct stat file;
    if (::stat(QFile::encodeName(path).constData(), &file) != 0)
        return QString();
    static const QRegularExpression slideName(QStringLiteral("^slide_([0-9]+)\\.png$"));
    for (const QString &name :
         outputDir.entryList({QStringLiteral("slide_*.png")}, QDir::AllEntries | QDir::System, QDir::Name)) {
        const QRegularExpressionMatch match = slideName.match(name);
        bool isNumber = false;
        const int number = match.captured(1).toInt(&isNumber);
        struct stat slide;
        if (match.hasMatch() && isNumber && number > 0 && slideFileName(number) == name
            && ::stat(QFile::encodeName(outputDir.filePath(name)).constData(), &slide) == 0
            && slide.st_dev == file.st_dev && slide.st_ino == file.st_ino)
            return outputDir.filePath(name);
    }
    return QString();
}

namespace {

// Waits for the write under way and keeps its error.
bool waitForWrite(SlideWriter *writer)
{
    if (writer->running.valid()) {
        const QString error = writer->running.get();
        if (!error.isEmpty() && writer->errorText.isEmpty())
            writer->errorText = error;
    }
    return writer->errorText.isEmpty();
}

} // namespace

bool queueSlide(SlideWriter *writer, const QImage &image)
{
    if (!waitForWrite(writer))
        return false;
    ++writer->slidesQueued;
    writer->running =
        std::async(std::launch::async, [directory = writer->outputDir, number = writer->slidesQueued, image] {
            // The task's result is the error text, empty when the slide was
            // written; writeSlide fills it on every failure.
            QString errorText;
            if (writeSlide(directory, number, image, &errorText))
                return QString();
            return errorText;
        });
    return true;
}

bool finishSlides(SlideWriter *writer)
{
    return waitForWrite(writer);
}

void writeTimeline(const QDir &outputDir, const QList<Section> &sections, int fps, QTextStream &timeline)
{
    // The lines are read by scripts, so they are never translated.
    int slideNumber = 1;
    for (const Section &section : sections) {
        timeline << formatTimestamp(section.firstFrame, fps) << QLatin1String(" - ")
                 << formatTimestamp(section.lastFrame, fps) << QLatin1Char('\t');
        if (section.isVideo) {
            timeline << section.videoName;
        } else {
            timeline << outputDir.filePath(slideFileName(slideNumber));
            ++slideNumber;
        }
        timeline << QLatin1Char('\n');
    }
}

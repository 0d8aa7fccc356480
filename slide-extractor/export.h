#ifndef TESSARY_EXPORT_H
#define TESSARY_EXPORT_H

#include "segmentation.h"

#include <QDir>
#include <QImage>
#include <QList>
#include <QString>
#include <QTextStream>

#include <future>

// "slide_0001.png", "slide_0002.png", ...: the file name of a slide.
QString slideFileName(int number);

// Writes image as PNG under the slide file name of number in outputDir,
// whole or not at all: the picture goes to a new file in that folder, which
// takes the slide's name (replacing an old slide file) only once it is
// complete, so an interruption or a full disk never leaves part of a slide.
// On failure errorText receives "failed to write SLIDE: REASON".
[[nodiscard]] bool writeSlide(const QDir &outputDir, int number, const QImage &image, QString *errorText = nullptr);

// The slide file in outputDir (slide_0001.png, ... of any number) that is
// the file at path, through whatever link, so that writing the slide would
// replace it; empty when there is none.
QString slideThatIsFile(const QDir &outputDir, const QString &path);

// Slides written one after the other on a worker thread, numbered from 1,
// so that frames keep arriving while a slide is encoded (a 720p slide takes
// 30-90 ms, the comparison of a frame well under 1 ms).
struct SlideWriter
{
    QDir outputDir;
    int slidesQueued = 0;
    std::future<QString> running; // the write under way: its error text, empty when it succeeded
    QString errorText; // the first failure
};

// Starts writing image as the next slide once the write before it has
// ended. False, with writer->errorText, when a write before failed; nothing
// more is written then.
[[nodiscard]] bool queueSlide(SlideWriter *writer, const QImage &image);

// Waits for the write under way. False, with writer->errorText, when a write
// failed.
[[nodiscard]] bool finishSlides(SlideWriter *writer);

// Writes the timeline, one line per section: start and end time, a tab, and
// the slide file (slides numbered from 1 in order) or the stretch's name.
void writeTimeline(const QDir &outputDir, const QList<Section> &sections, int fps, QTextStream &timeline);

#endif

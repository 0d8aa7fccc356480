#include "export.h"

#include "timestamp.h"

#include <QFile>
#include <QObject>
#include <QTextStream>

#include <cstdio>

QString slideFileName(int number)
{
    return QStringLiteral("slide_%1.png").arg(number, 4, 10, QLatin1Char('0'));
}

bool exportSlides(const QDir &outputDir, const QStringList &framePaths,
                  const QSet<QString> &keptFrames, const QList<Section> &sections, int fps)
{
    int slideNumber = 1;
    for (const QString &framePath : framePaths) {
        if (!keptFrames.contains(framePath)) {
            QFile::remove(framePath);
            continue;
        }
        const QString target = outputDir.filePath(slideFileName(slideNumber));
        // A slide file of an earlier run would make the rename fail.
        QFile::remove(target);
        if (!QFile::rename(framePath, target)) {
            QTextStream err(stderr, QIODevice::ReadWrite);
            err << QObject::tr("failed to rename %1 to %2\n").arg(framePath, target);
            return false;
        }
        ++slideNumber;
    }

    // Slide entries come in frame order, so counting them again names the
    // same files the loop above made.
    QTextStream out(stdout, QIODevice::ReadWrite);
    int timelineSlide = 1;
    for (const Section &section : sections) {
        const QString start = formatTimestamp(section.firstFrame, fps);
        const QString end = formatTimestamp(section.lastFrame, fps);
        if (section.isVideo) {
            out << QObject::tr("%1 - %2\t%3\n").arg(start, end, section.videoName);
        } else {
            out << QObject::tr("%1 - %2\t%3\n")
                       .arg(start, end, outputDir.filePath(slideFileName(timelineSlide)));
            ++timelineSlide;
        }
    }
    return true;
}

#include "export.h"

#include "messages.h"
#include "timestamp.h"

#include <QFile>

QString slideFileName(int number)
{
    return QStringLiteral("slide_%1.png").arg(number, 4, 10, QLatin1Char('0'));
}

bool exportSlides(const QDir &outputDir, const QStringList &framePaths, const QSet<QString> &keptFrames,
                  const QList<Section> &sections, int fps, QTextStream &timeline, QString *errorText)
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
            if (errorText)
                *errorText = Tessary::tr("failed to rename %1 to %2")
                                 .arg(framePath, target);
            return false;
        }
        ++slideNumber;
    }

    // Slide entries come in frame order, so counting them again names the
    // same files the loop above made. The lines are read by scripts, so they
    // are never translated.
    int timelineSlide = 1;
    for (const Section &section : sections) {
        timeline << formatTimestamp(section.firstFrame, fps) << QLatin1String(" - ")
                 << formatTimestamp(section.lastFrame, fps) << QLatin1Char('\t');
        if (section.isVideo) {
            timeline << section.videoName;
        } else {
            timeline << outputDir.filePath(slideFileName(timelineSlide));
            ++timelineSlide;
        }
        timeline << QLatin1Char('\n');
    }
    return true;
}

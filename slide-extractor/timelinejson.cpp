#include "timelinejson.h"

#include "export.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

QJsonObject sectionJson(const Section &section, int fps, const QString &slidePath)
{
    const double rate = fps > 0 ? double(fps) : 1.0;
    const double start = section.firstFrame / rate;
    // lastFrame is inclusive, so the section lasts until the next frame
    // begins; an entry that ended as soon as it began (lastFrame one before
    // firstFrame) lasts no time rather than a negative one.
    const double end = std::max(start, (qint64(section.lastFrame) + 1) / rate);
    QJsonObject object{
        {QStringLiteral("kind"), section.isVideo ? QStringLiteral("video") : QStringLiteral("slide")},
        {QStringLiteral("firstFrame"), section.firstFrame},
        {QStringLiteral("lastFrame"), section.lastFrame},
        {QStringLiteral("start"), start},
        {QStringLiteral("end"), end},
    };
    if (section.isVideo)
        object.insert(QStringLiteral("name"), section.videoName);
    else
        object.insert(QStringLiteral("path"), slidePath);
    return object;
}

QByteArray timelineJson(const TimelineJsonRun &run, const QDir &outputDir, const QList<Section> &sections, int fps)
{
    QJsonArray entries;
    int slideNumber = 1;
    for (const Section &section : sections) {
        QString slidePath;
        if (!section.isVideo) {
            slidePath = outputDir.filePath(slideFileName(slideNumber));
            ++slideNumber;
        }
        entries.append(sectionJson(section, fps, slidePath));
    }
    const QJsonObject document{
        {QStringLiteral("formatVersion"), timelineJsonVersion},
        {QStringLiteral("program"), QStringLiteral("tessary")},
        {QStringLiteral("input"), run.inputPath},
        {QStringLiteral("settings"), run.settings},
        {QStringLiteral("sections"), entries},
    };
    return QJsonDocument(document).toJson(QJsonDocument::Indented);
}

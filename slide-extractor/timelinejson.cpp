/*
 * Builds the JSON form of the timeline. sectionJson turns one section into an object holding its
 * frames, its seconds and either a slide path or a stretch name. timelineJson walks the sections
 * in order, gives each slide its numbered path under the output folder and adds OCR text and cues
 * when the run carries them. It then wraps the entries with the run's input and settings.
 */
#include "timelinejson.h"

#include "export.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>

QJsonObject sectionJson(const Section &section, int fps, const QString &slidePath)
{
    // A frame rate of zero or below is read as 1, so the division stays finite.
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

namespace {

// Cue times are held in milliseconds and become seconds here, so 1480 gives 1.48.
QJsonArray cuesJson(const QList<Cue> &cues)
{
    QJsonArray array;
    for (const Cue &cue : cues) {
        array.append(QJsonObject{
            {QStringLiteral("start"), double(cue.start) / 1000.0},
            {QStringLiteral("end"), double(cue.end) / 1000.0},
            {QStringLiteral("text"), cue.text},
        });
    }
    return array;
}

} // namespace

QByteArray timelineJson(const TimelineJsonRun &run, const QDir &outputDir, const QList<Section> &sections, int fps)
{
    QJsonArray entries;
    // Counts slides only, so video stretches use up no file numbers and the paths match the text
    // timeline.
    int slideNumber = 1;
    for (qsizetype index = 0; index < sections.size(); ++index) {
        const Section &section = sections.at(index);
        QString slidePath;
        if (!section.isVideo)
            slidePath = outputDir.filePath(slideFileName(slideNumber));
        QJsonObject entry = sectionJson(section, fps, slidePath);
        if (!section.isVideo && run.slideTexts) {
            // value() gives an empty SlideText when the list is shorter than the number of slides.
            const SlideText text = run.slideTexts->value(slideNumber - 1);
            entry.insert(QStringLiteral("text"), text.text);
            entry.insert(QStringLiteral("title"), text.title);
        }
        // Cues are indexed by section, not by slide, so video stretches get theirs too.
        if (run.sectionCues)
            entry.insert(QStringLiteral("cues"), cuesJson(run.sectionCues->value(index)));
        if (!section.isVideo)
            ++slideNumber;
        entries.append(entry);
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

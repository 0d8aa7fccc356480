/*
 * Turns the section timeline into a WebVTT chapters track. Each section's start and end are frame
 * numbers turned into milliseconds through fps and written as hh:mm:ss.mmm. Slide sections are
 * numbered by their own count, and titles are made single-line and escaped before they are added
 * as cues.
 */
#include "chapters.h"

#include "messages.h"

#include <QRegularExpression>

#include <algorithm>

QString webVttTimestamp(qint64 milliseconds)
{
    // Truncating division: 3723450 ms is 3723 s, giving 01:02:03.450; past 99 hours the hour field
    // simply grows, since 2 is only its minimum width.
    const qint64 seconds = milliseconds / 1000;
    return QStringLiteral("%1:%2:%3.%4")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'))
        .arg(milliseconds % 1000, 3, 10, QLatin1Char('0'));
}

qint64 sectionStartMs(const Section &section, int fps)
{
    // fps below 1 is taken as 1, so there is never a division by zero; frame 90 at 30 fps starts
    // at 3000 ms.
    return qRound64(section.firstFrame * 1000.0 / std::max(fps, 1));
}

qint64 sectionEndMs(const Section &section, int fps)
{
    // The end is the end of the last frame: lastFrame 119 at 30 fps gives 4000 ms, and the max
    // keeps a section whose lastFrame lies before firstFrame from ending before it starts.
    return std::max(sectionStartMs(section, fps),
                    qRound64((qint64(section.lastFrame) + 1) * 1000.0 / std::max(fps, 1)));
}

namespace {

QString chapterText(const QString &title)
{
    // simplified turns newlines and runs of spaces into single spaces, so the title stays on one
    // cue line, where a blank line would end the cue.
    QString text = title.simplified();
    // The ampersand goes first, so the ampersands of &lt; and &gt; are not escaped a second time.
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    return text;
}

} // namespace

QByteArray chaptersVtt(const QList<Section> &sections, int fps, const QStringList &slideTitles)
{
    // Trailing digits without leading zeros: "video0002" gives "2"; a name without such digits
    // gives an empty number.
    static const QRegularExpression digits(QStringLiteral("[1-9][0-9]*$"));
    QString vtt = QStringLiteral("WEBVTT\n");
    // Counts slide sections only, so video stretches between slides do not shift which slideTitles
    // entry a slide takes.
    int slideNumber = 0;
    for (const Section &section : sections) {
        QString title;
        if (section.isVideo) {
            // "video0002" is the second stretch: "Video 2".
            title = Tessary::tr(TessaryText::videoChapter).arg(digits.match(section.videoName).captured(0));
        } else {
            ++slideNumber;
            // value gives an empty string beyond the end of the list, which falls back to the
            // numbered title.
            title = slideTitles.value(slideNumber - 1).simplified();
            if (title.isEmpty())
                title = Tessary::tr(TessaryText::slideChapter).arg(slideNumber);
        }
        vtt += QStringLiteral("\n%1 --> %2\n%3\n")
                   .arg(webVttTimestamp(sectionStartMs(section, fps)), webVttTimestamp(sectionEndMs(section, fps)),
                        chapterText(title));
    }
    return vtt.toUtf8();
}

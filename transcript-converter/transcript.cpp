#include "transcript.h"

#include "timecode.h"

#include <QRegularExpression>
#include <QStringList>

QString escapeCueText(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('&'))
            escaped += QLatin1String("&amp;");
        else if (c == QLatin1Char('<'))
            escaped += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            escaped += QLatin1String("&gt;");
        else
            escaped += c;
    }
    return escaped;
}

namespace {

void emitCue(QString &output, const QString &timing, const QStringList &lines)
{
    output += timing;
    output += QLatin1Char('\n');
    output += QLatin1String("<v Speaker>");
    output += escapeCueText(lines.join(QLatin1Char(' ')));
    output += QLatin1String("\n\n");
}

} // namespace

QString convertTranscript(const QString &transcript)
{
    QString output = QStringLiteral("WEBVTT\n\n");
    QString pendingTiming;
    QStringList pendingLines;

    const QRegularExpression lineSeparator(QStringLiteral("\\r?\\n"));
    const QRegularExpression timingPattern(
            QStringLiteral("(\\d{2}:\\d{2}:\\d{2}:\\d{2})\\s*-\\s*(\\d{2}:\\d{2}:\\d{2}:\\d{2})"));

    const QStringList lines = transcript.split(lineSeparator, Qt::KeepEmptyParts);
    for (const QString &line : lines) {
        const QRegularExpressionMatch match = timingPattern.match(line);
        if (match.hasMatch()) {
            if (!pendingTiming.isEmpty() && !pendingLines.isEmpty())
                emitCue(output, pendingTiming, pendingLines);
            pendingTiming = QStringLiteral("%1 --> %2")
                                    .arg(convertTimecode(match.captured(1)), convertTimecode(match.captured(2)));
            pendingLines.clear();
            continue;
        }
        const QString text = line.trimmed();
        if (!text.isEmpty())
            pendingLines.append(text);
    }
    if (!pendingTiming.isEmpty() && !pendingLines.isEmpty())
        emitCue(output, pendingTiming, pendingLines);
    return output;
}

#include "transcript.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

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

struct PendingCue
{
    int line = 0;
    QString start;
    QString end;
    TimecodeReading startReading;
    TimecodeReading endReading;
};

void emitCue(QString &output, const QString &timing, const QStringList &lines)
{
    output += timing;
    output += QLatin1Char('\n');
    output += QLatin1String("<v Speaker>");
    output += escapeCueText(lines.join(QLatin1Char(' ')));
    output += QLatin1String("\n\n");
}

void warn(QList<TranscriptWarning> *warnings, int line, const QString &text)
{
    if (warnings)
        warnings->append({ line, text });
}

void checkTimecode(QList<TranscriptWarning> *warnings, int line, const QString &timecode,
                   const TimecodeReading &reading, const FrameRate &rate)
{
    if (reading.frameCarried)
        warn(warnings, line,
             QStringLiteral("frame %1 in %2 is past the last frame of a second (%3) at %4 fps; carried over")
                     .arg(QString::number(reading.frameField), timecode, QString::number(rate.nominal - 1),
                          frameRateText(rate)));
    if (reading.skippedFrame)
        warn(warnings, line,
             QStringLiteral("%1 names a frame that drop-frame timecodes skip; read as %2")
                     .arg(timecode, reading.skippedReadAs));
}

// What a cue emitted from `cue` warns of; `previousStart` is the start of the
// cue before it in milliseconds, or -1.
void checkCue(QList<TranscriptWarning> *warnings, const PendingCue &cue, qint64 previousStart, const FrameRate &rate)
{
    checkTimecode(warnings, cue.line, cue.start, cue.startReading, rate);
    checkTimecode(warnings, cue.line, cue.end, cue.endReading, rate);
    const qint64 start = cue.startReading.milliseconds;
    const qint64 end = cue.endReading.milliseconds;
    if (start >= 0 && end >= 0 && end < start)
        warn(warnings, cue.line, QStringLiteral("the cue ends before it starts"));
    else if (start >= 0 && end == start)
        warn(warnings, cue.line, QStringLiteral("the cue ends where it starts"));
    if (start >= 0 && previousStart >= 0 && start < previousStart)
        warn(warnings, cue.line, QStringLiteral("the cue starts before the previous cue"));
}

// Why a line that looks like a timecode pair (four fields on each side of a
// dash) was not taken as one: captures 1 to 7 are the start's fields and
// separators, 8 the dash, 9 to 15 the end's.
QString nearMissReason(const QRegularExpressionMatch &match, const FrameRate &rate)
{
    const QString dash = match.captured(8);
    if (dash == QStringLiteral("\u2013"))
        return QStringLiteral("an en dash between the timecodes");
    if (dash == QStringLiteral("\u2014"))
        return QStringLiteral("an em dash between the timecodes");
    if (dash != QLatin1String("-"))
        return QStringLiteral("'%1' between the timecodes").arg(dash);

    for (int first : { 1, 9 }) {
        if (match.captured(first + 5) == QLatin1String(";") && droppedFramesPerMinute(rate) == 0)
            return QStringLiteral("a ';' before the frames, but %1 fps has no drop-frame timecodes")
                    .arg(frameRateText(rate));
        if (match.captured(first + 1) != QLatin1String(":") || match.captured(first + 3) != QLatin1String(":"))
            return QStringLiteral("a separator other than ':' between hours, minutes and seconds");
        if (match.captured(first + 5) == QLatin1String("."))
            return QStringLiteral("a '.' before the frames");
    }
    for (int field : { 1, 3, 5, 7, 9, 11, 13, 15 }) {
        if (match.capturedLength(field) != 2)
            return QStringLiteral("a field that is not two digits wide");
    }
    return QString();
}

// Two four-field timecodes need six separators; counting them spares most
// text lines the second pattern.
bool mayHoldTimecodePair(const QString &line)
{
    int separators = 0;
    for (QChar c : line) {
        if (c == QLatin1Char(':') || c == QLatin1Char(';') || c == QLatin1Char('.'))
            ++separators;
    }
    return separators >= 6;
}

bool isAsciiDigit(const QString &line, qsizetype position)
{
    return position >= 0 && position < line.size() && line.at(position) >= QLatin1Char('0')
            && line.at(position) <= QLatin1Char('9');
}

} // namespace

QString convertTranscript(const QString &transcript)
{
    return convertTranscript(transcript, FrameRate(), nullptr);
}

QString convertTranscript(const QString &transcript, const FrameRate &rate, QList<TranscriptWarning> *warnings)
{
    QString output = QStringLiteral("WEBVTT\n\n");
    QString pendingTiming;
    QStringList pendingLines;
    PendingCue pending;
    qint64 previousStart = -1;
    int cues = 0;
    QList<TranscriptWarning> found;

    const QRegularExpression lineSeparator(QStringLiteral("\\r?\\n"));
    // At the rates with drop-frame timecodes a ';' may stand before the frames.
    const QRegularExpression timingPattern(
            droppedFramesPerMinute(rate) > 0
                    ? QStringLiteral("(\\d{2}:\\d{2}:\\d{2}[:;]\\d{2})\\s*-\\s*(\\d{2}:\\d{2}:\\d{2}[:;]\\d{2})")
                    : QStringLiteral("(\\d{2}:\\d{2}:\\d{2}:\\d{2})\\s*-\\s*(\\d{2}:\\d{2}:\\d{2}:\\d{2})"));
    const QRegularExpression nearMissPattern(
            QStringLiteral("(\\d+)([:;.])(\\d+)([:;.])(\\d+)([:;.])(\\d+)\\s*(-+>?|\\x{2013}|\\x{2014})\\s*"
                           "(\\d+)([:;.])(\\d+)([:;.])(\\d+)([:;.])(\\d+)"));

    const auto flush = [&]() {
        if (pendingTiming.isEmpty() || pendingLines.isEmpty())
            return;
        emitCue(output, pendingTiming, pendingLines);
        checkCue(&found, pending, previousStart, rate);
        previousStart = pending.startReading.milliseconds;
        ++cues;
    };

    const QStringList lines = transcript.split(lineSeparator, Qt::KeepEmptyParts);
    int lineNumber = 0;
    for (const QString &line : lines) {
        ++lineNumber;
        const QRegularExpressionMatch match = timingPattern.match(line);
        if (match.hasMatch()) {
            flush();
            pending.line = lineNumber;
            pending.start = match.captured(1);
            pending.end = match.captured(2);
            pending.startReading = readTimecode(pending.start, rate);
            pending.endReading = readTimecode(pending.end, rate);
            pendingTiming = QStringLiteral("%1 --> %2").arg(pending.startReading.text, pending.endReading.text);
            pendingLines.clear();
            if (isAsciiDigit(line, match.capturedStart(1) - 1) || isAsciiDigit(line, match.capturedEnd(2)))
                warn(&found, lineNumber,
                     QStringLiteral("a field that is not two digits wide; read as %1 - %2")
                             .arg(pending.start, pending.end));
            continue;
        }
        if (mayHoldTimecodePair(line)) {
            const QRegularExpressionMatch nearMiss = nearMissPattern.match(line);
            if (nearMiss.hasMatch()) {
                const QString reason = nearMissReason(nearMiss, rate);
                if (!reason.isEmpty())
                    warn(&found, lineNumber, QStringLiteral("not taken as a cue line: %1").arg(reason));
            }
        }
        const QString text = line.trimmed();
        if (!text.isEmpty())
            pendingLines.append(text);
    }
    flush();

    if (warnings) {
        std::stable_sort(found.begin(), found.end(),
                         [](const TranscriptWarning &a, const TranscriptWarning &b) { return a.line < b.line; });
        if (cues == 0 && !transcript.trimmed().isEmpty())
            found.append({ 0, QStringLiteral("no cue found") });
        *warnings += found;
    }
    return output;
}

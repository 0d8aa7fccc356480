#include "transcript.h"

#include "messages.h"
#include "textsink.h"
#include "transcriptreader.h"

#include <QBuffer>

#include <algorithm>
#include <utility>

namespace {

// Cue text is written in runs of at most this many characters, so that a line
// of any length never needs a second, encoded copy of itself.
const qsizetype longestRun = 16384;

// Makes cue text safe for WebVTT as it writes it: "&", "<" and ">" become
// character references, so that "Q&A" or "x < y" reach the viewer as
// written. Runs of plain text are written as they are, never copied first.
void writeEscaped(TextSink *out, QStringView text)
{
    qsizetype runStart = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const QChar c = i < text.size() ? text.at(i) : QChar();
        const bool special = c == QLatin1Char('&') || c == QLatin1Char('<') || c == QLatin1Char('>');
        const bool runFull = i - runStart >= longestRun && !text.at(i - 1).isHighSurrogate();
        if (!special && !runFull && i < text.size())
            continue;
        writeText(out, text.sliced(runStart, i - runStart));
        runStart = i;
        if (special) {
            writeText(out, c == QLatin1Char('&')   ? QLatin1String("&amp;")
                           : c == QLatin1Char('<') ? QLatin1String("&lt;")
                                                   : QLatin1String("&gt;"));
            runStart = i + 1;
        }
    }
}

void warn(QList<TranscriptWarning> *warnings, qint64 line, const QString &text)
{
    if (warnings)
        warnings->append({line, text});
}

void checkTimecode(QList<TranscriptWarning> *warnings, qint64 line, const QString &timecode,
                   const TimecodeReading &reading, const FrameRate &rate)
{
    if (reading.frameCarried)
        warn(warnings, line,
             Lindrow::tr(LindrowText::frameCarried)
                 .arg(QString::number(reading.frameField), timecode, QString::number(rate.nominal - 1),
                      frameRateText(rate)));
    if (reading.skippedFrame)
        warn(warnings, line, Lindrow::tr(LindrowText::skippedFrame).arg(timecode, reading.skippedReadAs));
}

// What the cue under way warns of once it is certain to be written.
void checkCue(Conversion *conversion, QList<TranscriptWarning> *warnings)
{
    const qint64 line = conversion->timingLine;
    checkTimecode(warnings, line, conversion->start, conversion->startReading, conversion->rate);
    checkTimecode(warnings, line, conversion->end, conversion->endReading, conversion->rate);
    const qint64 start = conversion->startReading.milliseconds;
    const qint64 end = conversion->endReading.milliseconds;
    if (start >= 0 && end >= 0 && end < start)
        warn(warnings, line, Lindrow::tr(LindrowText::endsBeforeStart));
    else if (start >= 0 && end == start)
        warn(warnings, line, Lindrow::tr(LindrowText::endsAtStart));
    if (start >= 0 && conversion->previousStart >= 0 && start < conversion->previousStart)
        warn(warnings, line, Lindrow::tr(LindrowText::startsBeforePrevious));
}

// Why a line that looks like a timecode pair (four fields on each side of a
// dash) was not taken as one: captures 1 to 7 are the start's fields and
// separators, 8 the dash, 9 to 15 the end's.
QString nearMissReason(const QRegularExpressionMatch &match, const FrameRate &rate)
{
    const QString dash = match.captured(8);
    if (dash == QStringLiteral("\u2013"))
        return Lindrow::tr(LindrowText::enDash);
    if (dash == QStringLiteral("\u2014"))
        return Lindrow::tr(LindrowText::emDash);
    if (dash != QLatin1String("-"))
        return Lindrow::tr(LindrowText::otherDash).arg(dash);

    for (int first : {1, 9}) {
        if (match.captured(first + 5) == QLatin1String(";") && droppedFramesPerMinute(rate) == 0)
            return Lindrow::tr(LindrowText::semicolonWithoutDropFrame).arg(frameRateText(rate));
        if (match.captured(first + 1) != QLatin1String(":") || match.captured(first + 3) != QLatin1String(":"))
            return Lindrow::tr(LindrowText::otherSeparator);
        if (match.captured(first + 5) == QLatin1String("."))
            return Lindrow::tr(LindrowText::dotBeforeFrames);
    }
    for (int field : {1, 3, 5, 7, 9, 11, 13, 15}) {
        if (match.capturedLength(field) != 2)
            return Lindrow::tr(LindrowText::fieldWidth);
    }
    return QString();
}

// Two four-field timecodes need six separators: a timing line six of ':'
// and ';', a near miss six of ':', ';' and '.'. Counting them spares most
// text lines both patterns.
void countSeparators(const QString &line, int *timingSeparators, int *allSeparators)
{
    int timing = 0, dots = 0;
    for (QChar c : line) {
        if (c == QLatin1Char(':') || c == QLatin1Char(';'))
            ++timing;
        else if (c == QLatin1Char('.'))
            ++dots;
    }
    *timingSeparators = timing;
    *allSeparators = timing + dots;
}

bool isAsciiDigit(const QString &line, qsizetype position)
{
    return position >= 0 && position < line.size() && line.at(position) >= QLatin1Char('0')
           && line.at(position) <= QLatin1Char('9');
}

// Takes a timing line: the cue before it ends, the new one waits for text.
void takeTiming(Conversion *conversion, qint64 lineNumber, const QString &line, const QRegularExpressionMatch &match,
                TextSink *out, QList<TranscriptWarning> *warnings)
{
    if (conversion->cueOpen)
        writeText(out, QLatin1String("\n\n"));
    conversion->cueOpen = false;
    conversion->timingLine = lineNumber;
    conversion->start = match.captured(1);
    conversion->end = match.captured(2);
    conversion->startReading = readTimecode(conversion->start, conversion->rate);
    conversion->endReading = readTimecode(conversion->end, conversion->rate);
    if (isAsciiDigit(line, match.capturedStart(1) - 1) || isAsciiDigit(line, match.capturedEnd(2)))
        warn(warnings, lineNumber, Lindrow::tr(LindrowText::fieldWidthReadAs).arg(conversion->start, conversion->end));
}

// Writes a text line: as the start of the cue under way, or as more of it.
// Text before the first timing line is dropped.
void takeText(Conversion *conversion, QStringView text, TextSink *out, QList<TranscriptWarning> *warnings)
{
    if (conversion->timingLine == 0)
        return;
    if (conversion->cueOpen) {
        writeText(out, QLatin1String(" "));
    } else {
        checkCue(conversion, warnings);
        conversion->previousStart = conversion->startReading.milliseconds;
        ++conversion->cues;
        conversion->cueOpen = true;
        writeText(out, conversion->startReading.text);
        writeText(out, QLatin1String(" --> "));
        writeText(out, conversion->endReading.text);
        writeText(out, QLatin1String("\n<v Speaker>"));
    }
    writeEscaped(out, text);
}

} // namespace

void startConversion(Conversion *conversion, const FrameRate &rate, TextSink *out)
{
    *conversion = Conversion();
    conversion->rate = rate;
    // At the rates with drop-frame timecodes a ';' may stand before the frames.
    conversion->timingPattern = QRegularExpression(
        droppedFramesPerMinute(rate) > 0
            ? QStringLiteral("(\\d{2}:\\d{2}:\\d{2}[:;]\\d{2})\\s*-\\s*(\\d{2}:\\d{2}:\\d{2}[:;]\\d{2})")
            : QStringLiteral("(\\d{2}:\\d{2}:\\d{2}:\\d{2})\\s*-\\s*(\\d{2}:\\d{2}:\\d{2}:\\d{2})"));
    conversion->nearMissPattern = QRegularExpression(
        QStringLiteral("(\\d+)([:;.])(\\d+)([:;.])(\\d+)([:;.])(\\d+)\\s*(-+>?|\\x{2013}|\\x{2014})\\s*"
                       "(\\d+)([:;.])(\\d+)([:;.])(\\d+)([:;.])(\\d+)"));
    writeText(out, QLatin1String("WEBVTT\n\n"));
}

void convertLine(Conversion *conversion, qint64 lineNumber, QString *line, TextSink *out,
                 QList<TranscriptWarning> *warnings)
{
    // A NUL has no place in subtitle text; it is shown as a character that
    // stands for one that could not be read.
    const bool hadNul = line->contains(QChar(0));
    if (hadNul)
        line->replace(QChar(0), QChar(0xFFFD));

    int timingSeparators = 0, allSeparators = 0;
    countSeparators(*line, &timingSeparators, &allSeparators);
    QString nearMiss;
    if (timingSeparators >= 6) {
        const QRegularExpressionMatch match = conversion->timingPattern.match(*line);
        if (match.hasMatch()) {
            conversion->sawText = true;
            takeTiming(conversion, lineNumber, *line, match, out, warnings);
            if (hadNul)
                warn(warnings, lineNumber, Lindrow::tr(LindrowText::nulCharacter));
            return;
        }
    }
    if (allSeparators >= 6) {
        const QRegularExpressionMatch match = conversion->nearMissPattern.match(*line);
        if (match.hasMatch())
            nearMiss = nearMissReason(match, conversion->rate);
    }

    // No match refers to the line any more, so trimming works in place.
    *line = std::move(*line).trimmed();
    if (!line->isEmpty()) {
        conversion->sawText = true;
        takeText(conversion, *line, out, warnings);
    }
    if (hadNul)
        warn(warnings, lineNumber, Lindrow::tr(LindrowText::nulCharacter));
    if (!nearMiss.isEmpty())
        warn(warnings, lineNumber, Lindrow::tr(LindrowText::notCueLine).arg(nearMiss));
}

void finishConversion(Conversion *conversion, TextSink *out, QList<TranscriptWarning> *warnings)
{
    if (conversion->cueOpen)
        writeText(out, QLatin1String("\n\n"));
    conversion->cueOpen = false;
    if (conversion->cues == 0 && conversion->sawText)
        warn(warnings, 0, Lindrow::tr(LindrowText::noCue));
}

bool convertTranscript(LineReader *reader, TextSink *out, const FrameRate &rate, const WarningSink &warn,
                       QString *errorText, FailedSide *failedSide)
{
    Conversion conversion;
    startConversion(&conversion, rate, out);
    QString line;
    QList<TranscriptWarning> warnings;
    const auto report = [&]() {
        // A cue's warnings name its timing line but are found with its
        // first text line: sorted, they come before that line's own.
        std::stable_sort(warnings.begin(), warnings.end(),
                         [](const TranscriptWarning &a, const TranscriptWarning &b) { return a.line < b.line; });
        for (const TranscriptWarning &warning : std::as_const(warnings))
            warn(warning);
        warnings.clear();
    };
    while (!readerAtEnd(*reader)) {
        if (!readLine(reader, &line, &warnings, errorText)) {
            report();
            *failedSide = FailedSide::Input;
            return false;
        }
        convertLine(&conversion, reader->lineNumber, &line, out, &warnings);
        report();
        if (out->error != 0)
            break;
    }
    finishConversion(&conversion, out, &warnings);
    if (!flushText(out)) {
        *errorText = textSinkError(*out);
        *failedSide = FailedSide::Output;
        return false;
    }
    report();
    return true;
}

QString convertTranscript(const QString &transcript)
{
    return convertTranscript(transcript, FrameRate(), nullptr);
}

QString convertTranscript(const QString &transcript, const FrameRate &rate, QList<TranscriptWarning> *warnings)
{
    QByteArray bytes = transcript.toUtf8();
    QBuffer input(&bytes);
    input.open(QIODevice::ReadOnly);
    LineReader reader;
    startReading(&reader, &input, TextEncoding::Utf8);

    TextSink out;
    QString errorText;
    FailedSide failedSide = FailedSide::Input;
    // Neither side of a conversion in memory can fail.
    (void)convertTranscript(
        &reader, &out, rate,
        [warnings](const TranscriptWarning &warning) {
            if (warnings)
                warnings->append(warning);
        },
        &errorText, &failedSide);
    return QString::fromUtf8(out.bytes);
}

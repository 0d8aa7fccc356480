#ifndef LINDROW_TRANSCRIPT_H
#define LINDROW_TRANSCRIPT_H

#include "timecode.h"

#include <QList>
#include <QRegularExpression>
#include <QString>

#include <functional>

struct LineReader;
struct TextSink;

// Something in the transcript that the user should look at; the output is
// written all the same. `line` counts from 1; 0 means the whole transcript.
struct TranscriptWarning
{
    qint64 line = 0;
    QString text;
};

// A conversion fed one line at a time. Output is written as soon as it is
// certain, so that no more than the line under way is held: a cue's timing
// line and the start of its text go out with its first text line, further
// text as it comes, and the cue's end with the next timing line or the end.
struct Conversion
{
    FrameRate rate;
    QRegularExpression timingPattern;
    QRegularExpression nearMissPattern;
    qint64 timingLine = 0; // the line of the timing under way, 0 before the first
    QString start; // its timecodes as written...
    QString end;
    TimecodeReading startReading; // ...and as read
    TimecodeReading endReading;
    bool cueOpen = false; // the cue under way has text, written already
    qint64 previousStart = -1; // the start of the cue before, in milliseconds
    qint64 cues = 0;
    bool sawText = false; // some line was not blank
};

// Writes the WebVTT header and gets ready for the first line.
void startConversion(Conversion *conversion, const FrameRate &rate, TextSink *out);

// Converts one line (without its line end). The line is trimmed in place,
// so that a long one is never copied. What looks wrong is added to
// *warnings; each warning is for this line or, for a cue's times, for the
// cue's timing line.
void convertLine(Conversion *conversion, qint64 lineNumber, QString *line, TextSink *out,
                 QList<TranscriptWarning> *warnings);

// Ends the last cue, and warns when the transcript held no cue.
void finishConversion(Conversion *conversion, TextSink *out, QList<TranscriptWarning> *warnings);

using WarningSink = std::function<void(const TranscriptWarning &)>;

// Which side stopped a conversion.
enum class FailedSide { Input, Output };

// Converts everything `reader` has into `out` and flushes it, handing each
// warning to `warn` as soon as it is found, in line order. Returns false when
// reading or writing fails; *errorText then holds the reason and *failedSide
// says which of the two it was. Stops at the first failure.
[[nodiscard]] bool convertTranscript(LineReader *reader, TextSink *out, const FrameRate &rate, const WarningSink &warn,
                                     QString *errorText, FailedSide *failedSide);

// Turns a whole transcript, whose cues open with a line carrying a pair of
// HH:MM:SS:FF timecodes, into the whole text of a WebVTT file. Cannot fail.
QString convertTranscript(const QString &transcript);

// The same at any frame rate, also telling what looked wrong, in line order.
QString convertTranscript(const QString &transcript, const FrameRate &rate, QList<TranscriptWarning> *warnings);

#endif

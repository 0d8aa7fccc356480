#include "splitsearch.h"

#include "decoding.h"

#include <QObject>

SplitScanner makeSplitScanner(qint64 targetFrames, qint64 minFrames, qint64 maxFrames,
                              qint64 minSilenceFrames)
{
    SplitScanner scanner;
    scanner.targetFrames = targetFrames;
    scanner.minFrames = minFrames;
    scanner.maxFrames = maxFrames;
    scanner.minSilenceFrames = minSilenceFrames;
    return scanner;
}

void cutIfDue(SplitScanner *scanner, qint64 length)
{
    SplitScanner &s = *scanner;
    // A part that has been quiet since its first frame (it began inside a
    // long silence) is not cut at a pause: the middle of a silence that goes
    // on moves by one frame every two, so each cut would end a part of one
    // frame and a break of a few minutes would become millions of parts. Such
    // a part ends at the forced cut, or at the middle of its silence once
    // sound comes back.
    const bool quietThroughout = s.position - s.silentRun <= s.segmentStart;
    if (length >= s.minFrames && s.candidate > s.segmentStart && !quietThroughout
        && (length >= s.targetFrames || s.position - s.candidate >= s.minSilenceFrames)) {
        s.segments.append(Segment{s.segmentStart, s.candidate, QString()});
        s.segmentStart = s.candidate;
        s.candidate = -1;
    }
    // Measured before a cut at a pause in this same frame, so both can happen.
    if (length >= s.maxFrames) {
        s.segments.append(Segment{s.segmentStart, s.position, QString()});
        s.segmentStart = s.position;
        s.candidate = -1;
        s.silentRun = 0;
    }
}

bool closeSplitScanner(SplitScanner *scanner, SplitResult *result, QString *errorText)
{
    if (scanner->segmentStart < scanner->position)
        scanner->segments.append(Segment{scanner->segmentStart, scanner->position, QString()});
    if (scanner->segments.isEmpty()) {
        if (errorText)
            *errorText = QObject::tr("Audio decoding produced no samples");
        return false;
    }
    result->segments = scanner->segments;
    result->totalFrames = scanner->position;
    return true;
}

bool findSplitPoints(const QString &inputPath, qint64 sampleRate, qint32 channels,
                     qint64 targetFrames, qint64 minFrames, qint64 maxFrames,
                     qint64 minSilenceFrames, SplitResult *result, QString *errorText,
                     const ScanProgress &progress)
{
    if (!result)
        return false;

    SplitScanner scanner = makeSplitScanner(targetFrames, minFrames, maxFrames, minSilenceFrames);
    DecodeOutcome outcome;
    if (!decodeLevels(inputPath, sampleRate, channels, &scanner, &outcome, errorText, progress))
        return false;

    // No frame at all says more about the input than the exit code does, so
    // that message wins; a run that broke off after some frames would
    // otherwise lose the end of the recording without a word.
    if (scanner.position > 0 && !outcome.finishedCleanly) {
        if (errorText)
            *errorText = QObject::tr("ffmpeg exited with code %1: %2")
                             .arg(QString::number(outcome.exitCode), outcome.errorOutput);
        return false;
    }
    return closeSplitScanner(&scanner, result, errorText);
}

#include "splitscanner.h"

#include <QObject>

SplitFrameCounts splitFrameCounts(double maxSeconds, double toleranceSeconds, qint64 sampleRate)
{
    const double rate = double(sampleRate);
    SplitFrameCounts counts;
    counts.targetFrames = std::llround(rate * maxSeconds);
    counts.minFrames = std::llround((maxSeconds - toleranceSeconds) * rate);
    counts.maxFrames = std::llround((maxSeconds + toleranceSeconds) * rate);
    counts.minSilenceFrames = std::llround(rate * 0.5);
    return counts;
}

SplitScanner makeSplitScanner(const SplitFrameCounts &counts)
{
    SplitScanner scanner;
    scanner.targetFrames = counts.targetFrames;
    scanner.minFrames = counts.minFrames;
    scanner.maxFrames = counts.maxFrames;
    scanner.minSilenceFrames = counts.minSilenceFrames;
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

/*
 * Reads WebVTT transcripts and places their cues. parseWebVtt splits the text into lines, checks
 * the header and walks the blocks that blank lines separate. It skips NOTE, STYLE and REGION
 * blocks and hands every other block to readCue, which finds the timing line, parses both times
 * with timeAt and turns the text lines into plain words. Cues gather in a local list that reaches
 * the caller only when the whole text is accepted. readTranscript adds file reading and builds the
 * messages, and cuesBySection assigns each cue to a section by its start time.
 */
#include "transcript.h"

#include "messages.h"

#include <QFile>
#include <QRegularExpression>

#include <algorithm>

namespace {

// [hh:]mm:ss.ttt, hours of two or more digits.
const QString timePattern = QStringLiteral("(?:(\\d{2,}):)?([0-5]\\d):([0-5]\\d)\\.(\\d{3})");

qint64 timeAt(const QRegularExpressionMatch &match, int first)
{
    const qint64 hours = match.captured(first).isEmpty() ? 0 : match.captured(first).toLongLong();
    return ((hours * 60 + match.captured(first + 1).toLongLong()) * 60 + match.captured(first + 2).toLongLong()) * 1000
           + match.captured(first + 3).toLongLong();
}

// The words of a cue's text lines: tags left out, character references read.
QString plainText(const QStringList &lines)
{
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    static const QRegularExpression reference(QStringLiteral("&(#[0-9]+|#[xX][0-9A-Fa-f]+|[A-Za-z]+);"));
    // Tags are removed before references are read, so an escaped &lt;all&gt; ends up as the text
    // <all> rather than being taken for a tag.
    QString text = lines.join(QLatin1Char(' '));
    text.remove(tag);
    QString plain;
    qsizetype from = 0;
    // Copies the text between references as it stands and replaces each reference in turn.
    for (auto it = reference.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        plain += QStringView(text).mid(from, match.capturedStart() - from);
        const QString name = match.captured(1);
        char32_t code = 0;
        if (name.startsWith(QLatin1String("#x")) || name.startsWith(QLatin1String("#X")))
            code = name.mid(2).toUInt(nullptr, 16);
        else if (name.startsWith(QLatin1Char('#')))
            code = name.mid(1).toUInt(nullptr, 10);
        else if (name == QLatin1String("amp"))
            code = '&';
        else if (name == QLatin1String("lt"))
            code = '<';
        else if (name == QLatin1String("gt"))
            code = '>';
        else if (name == QLatin1String("nbsp"))
            code = 0xa0;
        else if (name == QLatin1String("quot"))
            code = '"';
        else if (name == QLatin1String("apos"))
            code = '\'';
        // A code point in range that is not a surrogate is written out. A name left at 0 is kept
        // as written, except lrm and rlm, which vanish. A nonzero code outside these ranges is
        // dropped.
        if (code != 0 && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff))
            plain += QString::fromUcs4(&code, 1);
        else if (code == 0 && name != QLatin1String("lrm") && name != QLatin1String("rlm"))
            plain += match.captured(0);
        from = match.capturedEnd();
    }
    plain += QStringView(text).mid(from);
    // simplified() collapses runs of white space, including the joined line breaks and any
    // no-break space, into single spaces.
    return plain.simplified();
}

// The keyword must be the whole line or be followed by a space or tab, so WEBVTTX is not a header.
bool isBlockOf(const QString &line, const char *keyword)
{
    const QLatin1String word(keyword);
    return line.startsWith(word)
           && (line.size() == word.size() || line.at(word.size()) == QLatin1Char(' ')
               || line.at(word.size()) == QLatin1Char('\t'));
}

// Reads the block of lines [first, end) as a cue; false with *fault.
bool readCue(const QStringList &lines, int first, int end, QList<Cue> *cues, WebVttFault *fault)
{
    // The time pattern appears twice, so groups 1 to 4 are the start and 5 to 8 the end; anything
    // after the end time must follow white space and is ignored.
    static const QRegularExpression timing(QStringLiteral("^%1[ \\t]+-->[ \\t]+%1(?:[ \\t].*)?$").arg(timePattern));
    const QLatin1String arrow("-->");
    int timingLine = first;
    // The first line is the timing line only if it holds an arrow; otherwise it is taken as an
    // identifier.
    if (!lines.at(first).contains(arrow)) {
        // The line after an identifier; a block of one line is its own fault.
        timingLine = first + 1;
        if (timingLine == end || !lines.at(timingLine).contains(arrow)) {
            *fault = {std::min(timingLine, end - 1) + 1, Tessary::tr(TessaryText::vttNoTiming)};
            return false;
        }
    }
    const QRegularExpressionMatch match = timing.match(lines.at(timingLine));
    if (!match.hasMatch()) {
        *fault = {timingLine + 1, Tessary::tr(TessaryText::vttBadTiming)};
        return false;
    }
    // An arrow in the text means a blank line is missing before the next cue, so the block is
    // refused rather than read as words.
    for (int line = timingLine + 1; line < end; ++line) {
        if (lines.at(line).contains(arrow)) {
            *fault = {line + 1, Tessary::tr(TessaryText::vttArrowInText)};
            return false;
        }
    }
    cues->append(Cue{timeAt(match, 1), timeAt(match, 5), plainText(lines.mid(timingLine + 1, end - timingLine - 1))});
    return true;
}

} // namespace

bool parseWebVtt(const QString &text, QList<Cue> *cues, WebVttFault *fault)
{
    // \r\n comes first so that a CRLF pair is one line end; otherwise it would add an empty line
    // and shift every line number after it.
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QString content = text;
    if (content.startsWith(QChar(0xfeff)))
        content.remove(0, 1);
    const QStringList lines = content.split(lineEnd);
    // split always returns at least one piece, so first() exists even for an empty text.
    if (!isBlockOf(lines.first(), "WEBVTT")) {
        *fault = {1, Tessary::tr(TessaryText::vttNoHeader)};
        return false;
    }
    QList<Cue> read;
    // The header runs to the first blank line.
    int line = 0;
    // Skips the header block; nothing in it after the first line is checked.
    while (line < lines.size() && !lines.at(line).isEmpty())
        ++line;
    while (line < lines.size()) {
        if (lines.at(line).isEmpty()) {
            ++line;
            continue;
        }
        int end = line;
        while (end < lines.size() && !lines.at(end).isEmpty())
            ++end;
        const QString &opening = lines.at(line);
        // These blocks are skipped without checking their content.
        const bool other = isBlockOf(opening, "NOTE") || isBlockOf(opening, "STYLE") || isBlockOf(opening, "REGION");
        if (!other && !readCue(lines, line, end, &read, fault))
            return false;
        line = end;
    }
    *cues = read;
    return true;
}

bool readTranscript(const QString &path, QList<Cue> *cues, QString *errorText)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *errorText = Tessary::tr(TessaryText::transcriptUnreadable).arg(path, file.errorString());
        return false;
    }
    const QByteArray bytes = file.readAll();
    // Reading can fail after a successful open, so the device error is checked again.
    if (file.error() != QFileDevice::NoError) {
        *errorText = Tessary::tr(TessaryText::transcriptUnreadable).arg(path, file.errorString());
        return false;
    }
    WebVttFault fault;
    if (!parseWebVtt(QString::fromUtf8(bytes), cues, &fault)) {
        *errorText = Tessary::tr(TessaryText::transcriptMalformed).arg(path, QString::number(fault.line), fault.reason);
        return false;
    }
    return true;
}

QList<QList<Cue>> cuesBySection(const QList<Section> &sections, int fps, const QList<Cue> &cues)
{
    // One list per section, left empty where no cue starts; with no sections there is nowhere to
    // put cues, so none are returned.
    QList<QList<Cue>> bySection(sections.size());
    if (sections.isEmpty())
        return bySection;
    QList<Cue> ordered = cues;
    // The sort is stable, so cues that start together keep the file's order.
    std::stable_sort(ordered.begin(), ordered.end(), [](const Cue &a, const Cue &b) { return a.start < b.start; });
    const qint64 rate = std::max(fps, 1);
    for (const Cue &cue : ordered) {
        // The last section that has begun when the cue starts; the first
        // section begins at 0, so a cue always has one.
        qsizetype index = 0;
        for (qsizetype i = 0; i < sections.size(); ++i) {
            // Compares firstFrame / fps seconds with start / 1000 seconds by cross-multiplying in
            // 64 bits, so there is no rounding: frame 5 at 4 fps against 1250 ms gives 5000 ≤
            // 5000. Keeping the last match sends a cue past an empty section to a later section
            // with the same first frame.
            if (qint64(sections.at(i).firstFrame) * 1000 <= cue.start * rate)
                index = i;
        }
        bySection[index].append(cue);
    }
    return bySection;
}

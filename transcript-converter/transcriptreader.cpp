/*
 * Reads a transcript from a device in fixed-size pieces, decodes each, and hands it out one line
 * at a time without its line end. chooseEncoding scans the raw bytes and seeks back before
 * startReading resets the reader. readLine then takes lines from the decoded text, calling refill
 * whenever that text runs out, until a read returns no bytes. A CR that ends one piece is
 * remembered in afterCr, so a LF opening the next piece still counts as the same line end.
 */
#include "transcriptreader.h"

#include <QIODevice>

namespace {

// Bytes read at a time. Large enough that reading costs little per byte,
// small enough not to count against the memory a long line needs.
const qint64 pieceSize = 64 * 1024;

bool readPiece(QIODevice *device, QByteArray *piece, qint64 *size, QString *errorText)
{
    piece->resize(pieceSize);
    *size = device->read(piece->data(), pieceSize);
    // A negative count is a read error; fewer bytes than pieceSize is normal, so callers use *size
    // and not the piece's length.
    if (*size < 0) {
        *errorText = device->errorString();
        return false;
    }
    return true;
}

// Reads and decodes the next piece of input.
bool refill(LineReader *reader, QString *errorText)
{
    qint64 size = 0;
    if (!readPiece(reader->device, &reader->bytes, &size, errorText))
        return false;
    // A read of zero bytes counts as the end of input, and the decoder is finished instead of fed.
    if (size == 0) {
        reader->endOfInput = true;
        finishDecoding(&reader->decoder, &reader->text, &reader->problems);
    } else {
        decodeBytes(&reader->decoder, QByteArrayView(reader->bytes.constData(), size), &reader->text,
                    &reader->problems);
    }
    // refill is only called once the earlier text is all handed out, so reading starts again at
    // its beginning.
    reader->textPosition = 0;
    return true;
}

qsizetype findLineEnd(const QString &text, qsizetype from)
{
    const QChar *data = text.constData();
    const qsizetype size = text.size();
    for (qsizetype i = from; i < size; ++i) {
        if (data[i] == QLatin1Char('\n') || data[i] == QLatin1Char('\r'))
            return i;
    }
    return size;
}

void noteProblems(const LineReader &reader, qsizetype from, qsizetype to, QList<DecodingProblem> *found)
{
    for (const DecodingProblemAt &problem : reader.problems) {
        // Problems are kept by kind, so two bad units of one kind in a line give one warning.
        if (problem.position >= from && problem.position < to && !found->contains(problem.problem))
            found->append(problem.problem);
    }
}

} // namespace

bool chooseEncoding(QIODevice *device, TextEncoding *encoding, qint64 *fallbackLine, QString *errorText)
{
    *fallbackLine = 0;
    const qint64 start = device->pos();
    QByteArray piece;
    qint64 size = 0;
    if (!readPiece(device, &piece, &size, errorText))
        return false;
    int markLength = 0;
    const bool marked = readByteOrderMark(QByteArrayView(piece.constData(), size), encoding, &markLength);
    // A mark for another encoding decides alone; otherwise every byte is checked before any text
    // is decoded.
    if (!marked || *encoding == TextEncoding::Utf8) {
        Utf8Check check;
        QByteArrayView rest(piece.constData() + markLength, size - markLength);
        while (checkUtf8(&check, rest)) {
            if (!readPiece(device, &piece, &size, errorText))
                return false;
            if (size == 0)
                break;
            rest = QByteArrayView(piece.constData(), size);
        }
        if (finishUtf8Check(&check)) {
            *encoding = TextEncoding::Utf8;
        } else {
            *encoding = TextEncoding::Windows1252;
            *fallbackLine = check.invalidLine;
        }
    }
    // Seeking past the mark keeps it out of the text.
    if (!device->seek(start + markLength)) {
        *errorText = device->errorString();
        return false;
    }
    return true;
}

void startReading(LineReader *reader, QIODevice *device, TextEncoding encoding)
{
    *reader = LineReader();
    reader->device = device;
    startDecoding(&reader->decoder, encoding);
}

bool readerAtEnd(const LineReader &reader)
{
    return reader.done;
}

bool readLine(LineReader *reader, QString *line, QList<TranscriptWarning> *warnings, QString *errorText)
{
    line->resize(0); // keeps the memory for the next line
    ++reader->lineNumber;
    QList<DecodingProblem> found;
    for (;;) {
        // With input "a\n", the second call finds no text left and returns the empty last line,
        // setting done.
        if (reader->textPosition == reader->text.size()) {
            if (reader->endOfInput) {
                reader->done = true;
                break;
            }
            if (!refill(reader, errorText))
                return false;
            continue;
        }
        // For "a\r" ending one piece and "\nb" the next, this gives "a" and "b", not an extra
        // empty line.
        if (reader->afterCr) {
            reader->afterCr = false;
            if (reader->text.at(reader->textPosition) == QLatin1Char('\n')) {
                ++reader->textPosition;
                continue;
            }
        }
        const qsizetype end = findLineEnd(reader->text, reader->textPosition);
        noteProblems(*reader, reader->textPosition, end, &found);
        line->append(QStringView(reader->text).sliced(reader->textPosition, end - reader->textPosition));
        // No line end in this piece: the line goes on into the next, appended across passes.
        if (end < reader->text.size()) {
            reader->afterCr = reader->text.at(end) == QLatin1Char('\r');
            reader->textPosition = end + 1;
            break;
        }
        reader->textPosition = end;
    }
    for (DecodingProblem problem : found)
        warnings->append({reader->lineNumber, decodingProblemText(problem, reader->decoder.encoding)});
    return true;
}

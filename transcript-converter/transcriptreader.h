#ifndef LINDROW_TRANSCRIPTREADER_H
#define LINDROW_TRANSCRIPTREADER_H

#include "encoding.h"
#include "transcript.h"

#include <QByteArray>
#include <QList>
#include <QString>

class QIODevice;

// Chooses the encoding of the transcript that `device` holds from its
// current position on: a byte-order mark decides first; without one (or
// with a UTF-8 one) the rest is checked for UTF-8, piece by piece, and read
// as Windows-1252 when it is not, with *fallbackLine set to the line of the
// first byte that is not UTF-8 (0 otherwise). The device is left just after
// the mark, where the text starts. It must be able to seek back.
[[nodiscard]] bool chooseEncoding(QIODevice *device, TextEncoding *encoding, qint64 *fallbackLine, QString *errorText);

// Reads a transcript line by line, holding only the line under way and a
// piece of the input: the memory a transcript needs grows with its longest
// line, not with its length.
struct LineReader
{
    QIODevice *device = nullptr;
    TextDecoder decoder;
    QByteArray bytes; // the piece of input last read
    QString text; // its text, not yet handed out...
    qsizetype textPosition = 0;
    QList<DecodingProblemAt> problems; // ...and where it holds U+FFFD for a bad unit
    bool endOfInput = false; // the device has no bytes left
    bool afterCr = false; // the last line ended in CR: a LF next is part of that end
    bool done = false; // the last line has been handed out
    qint64 lineNumber = 0; // of the line under way or last handed out, from 1
};

// Starts reading `device` from its current position as `encoding`.
void startReading(LineReader *reader, QIODevice *device, TextEncoding encoding);

// Whether the last line has been read. Text that ends with a line end has
// one more, empty, line after it, so even an empty input has one line.
[[nodiscard]] bool readerAtEnd(const LineReader &reader);

// Reads the next line into *line, without its end: LF, CR LF and a lone CR
// each end a line. Units that are no character in the line's bytes are
// added to *warnings, one warning per kind and line. Returns false, with
// *errorText set, when the device cannot be read.
[[nodiscard]] bool readLine(LineReader *reader, QString *line, QList<TranscriptWarning> *warnings, QString *errorText);

#endif

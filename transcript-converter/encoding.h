#ifndef LINDROW_ENCODING_H
#define LINDROW_ENCODING_H

#include <QByteArray>
#include <QString>

// Turns the bytes of a transcript file into text. A byte-order mark decides
// first (UTF-8, UTF-16 or UTF-32); without one, valid UTF-8 is read as UTF-8
// and anything else as Windows-1252, as written by many Windows tools. Carriage
// returns are removed, as a text-mode read does. When the Windows-1252 reading
// was used, *fallbackLine is set to the line (from 1) of the first byte that
// is not UTF-8; otherwise it is set to 0.
QString decodeTranscript(const QByteArray &bytes, int *fallbackLine);

// Returns the position of the first byte that does not belong to a
// well-formed UTF-8 sequence (overlong forms, surrogates and values past
// U+10FFFF are not well-formed), or -1 when all of `bytes` is UTF-8.
qsizetype firstInvalidUtf8Byte(const QByteArray &bytes);

// Reads every byte as its Windows-1252 character; the five bytes that code
// page leaves undefined stay the control characters of the same value.
QString fromWindows1252(const QByteArray &bytes);

#endif

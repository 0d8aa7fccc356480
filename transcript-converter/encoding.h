#ifndef LINDROW_ENCODING_H
#define LINDROW_ENCODING_H

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringDecoder>

// The encodings a transcript is read in. A byte-order mark decides first
// (UTF-8, UTF-16 or UTF-32); without one, valid UTF-8 is read as UTF-8 and
// anything else as Windows-1252, as written by many Windows tools.
enum class TextEncoding { Utf8, Windows1252, Utf16LE, Utf16BE, Utf32LE, Utf32BE };

// The encoding a byte-order mark at the start of `start` names, and the
// mark's length in bytes. Returns false when there is no mark. Only the
// first four bytes are looked at.
[[nodiscard]] bool readByteOrderMark(QByteArrayView start, TextEncoding *encoding, int *markLength);

// A check of bytes for UTF-8 that is fed piece by piece, so that a file of
// any size is checked in constant memory. Lines end at LF, CR or CR LF.
struct Utf8Check
{
    qint64 offset = 0; // bytes fed so far
    qint64 lineEnds = 0; // line ends among them
    bool afterCr = false; // the last byte was a CR
    int continuationBytes = 0; // still expected in the sequence under way
    unsigned char low = 0x80; // allowed range of the next one
    unsigned char high = 0xBF;
    qint64 sequenceStart = 0; // where the sequence under way started...
    qint64 sequenceLine = 1; // ...and on which line
    qint64 invalidOffset = -1; // the first byte that is not UTF-8, or -1
    qint64 invalidLine = 0; // its line, from 1
};

// Feeds the next bytes. Returns false once a byte that is not UTF-8 has been
// found (overlong forms, surrogates and values past U+10FFFF are not UTF-8);
// later bytes are then no longer looked at.
[[nodiscard]] bool checkUtf8(Utf8Check *check, QByteArrayView bytes);

// Ends the check: a sequence cut off by the end of the input is not UTF-8.
// Returns whether all the bytes were UTF-8.
[[nodiscard]] bool finishUtf8Check(Utf8Check *check);

// Returns the position of the first byte that does not belong to a
// well-formed UTF-8 sequence, or -1 when all of `bytes` is UTF-8.
qsizetype firstInvalidUtf8Byte(QByteArrayView bytes);

// Reads every byte as its Windows-1252 character; the five bytes that code
// page leaves undefined stay the control characters of the same value.
QString fromWindows1252(QByteArrayView bytes);

// Something in the bytes that is no character and was read as U+FFFD.
enum class DecodingProblem {
    UnpairedSurrogate, // UTF-16: a surrogate without its other half
    NotACharacter, // UTF-32: a value past U+10FFFF, or a surrogate
    CutOffUnit, // the input ends inside a UTF-16 or UTF-32 unit
};

struct DecodingProblemAt
{
    qsizetype position = 0; // of the U+FFFD in the decoded text
    DecodingProblem problem = DecodingProblem::UnpairedSurrogate;
};

// Turns the bytes of a transcript into text piece by piece, in the encoding
// chosen before. A character split between two pieces is carried over. Each
// UTF-16 or UTF-32 unit that is no character becomes U+FFFD, and where it is
// told, so that a damaged unit costs one character and not the transcript.
struct TextDecoder
{
    TextEncoding encoding = TextEncoding::Utf8;
    QStringDecoder utf8;
    QByteArray carried; // bytes of a unit cut by the end of a piece
    char16_t highSurrogate = 0; // UTF-16: the first half of a pair, waiting
};

void startDecoding(TextDecoder *decoder, TextEncoding encoding);

// Decodes the next piece of bytes into *text (replacing what it held) and
// lists the problems found in it, by their position in *text.
void decodeBytes(TextDecoder *decoder, QByteArrayView bytes, QString *text, QList<DecodingProblemAt> *problems);

// Ends the input: what is still waiting (half a pair, part of a unit)
// becomes U+FFFD in *text.
void finishDecoding(TextDecoder *decoder, QString *text, QList<DecodingProblemAt> *problems);

// The one-line description of a problem for a warning.
QString decodingProblemText(DecodingProblem problem, TextEncoding encoding);

#endif

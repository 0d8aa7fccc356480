/*
 * Turns transcript bytes into text. readByteOrderMark picks an encoding from a leading mark,
 * checkUtf8 and finishUtf8Check validate UTF-8 one chunk at a time while counting lines, and the
 * TextDecoder functions decode chunk by chunk. startDecoding comes first and finishDecoding last.
 * In between, decodeBytes takes chunks cut at any byte, because an unfinished UTF-16 or UTF-32
 * unit and a pending high surrogate wait in the decoder for the next call. Each damaged unit
 * becomes U+FFFD, and its position in that call's output text is reported.
 */
#include "encoding.h"

#include "messages.h"

#include <QStringConverter>

namespace {

// U+FFFD, the Unicode replacement character, stands in for each damaged unit.
const char16_t replacementCharacter = 0xFFFD;

// These ranges are also checked against UTF-32 values, where any surrogate value is not a
// character.
bool isHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// Bytes per code unit. Only decodeUnits calls this, so the fallback of 1 is never used for
// decoding here.
int unitSize(TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf16LE:
    case TextEncoding::Utf16BE:
        return 2;
    case TextEncoding::Utf32LE:
    case TextEncoding::Utf32BE:
        return 4;
    default:
        return 1;
    }
}

// Builds one unit in the encoding's byte order, so the caller must supply a full unit's bytes.
// Example: UTF-16LE 41 00 and UTF-16BE 00 41 both give 0x0041. Any encoding not named is read as
// UTF-32BE.
char32_t readUnit(const unsigned char *bytes, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf16LE:
        return char32_t(bytes[0]) | char32_t(bytes[1]) << 8;
    case TextEncoding::Utf16BE:
        return char32_t(bytes[0]) << 8 | char32_t(bytes[1]);
    case TextEncoding::Utf32LE:
        return char32_t(bytes[0]) | char32_t(bytes[1]) << 8 | char32_t(bytes[2]) << 16 | char32_t(bytes[3]) << 24;
    default:
        return char32_t(bytes[0]) << 24 | char32_t(bytes[1]) << 16 | char32_t(bytes[2]) << 8 | char32_t(bytes[3]);
    }
}

void replaceUnit(QString *text, QList<DecodingProblemAt> *problems, DecodingProblem problem)
{
    // The problem is recorded at the index the replacement character is about to take, so
    // positions point into the text as it is built.
    problems->append({text->size(), problem});
    text->append(QChar(replacementCharacter));
}

// A high surrogate is held in the decoder, not appended, until the next unit shows whether a low
// one follows, even across decodeBytes calls. If no low one follows, the held unit becomes one
// U+FFFD and the current unit is then handled on its own, so D800 0041 gives U+FFFD then 'A'.
void decodeUtf16Unit(TextDecoder *decoder, char16_t unit, QString *text, QList<DecodingProblemAt> *problems)
{
    if (decoder->highSurrogate != 0) {
        if (isLowSurrogate(unit)) {
            text->append(QChar(decoder->highSurrogate));
            text->append(QChar(unit));
            decoder->highSurrogate = 0;
            return;
        }
        decoder->highSurrogate = 0;
        replaceUnit(text, problems, DecodingProblem::UnpairedSurrogate);
    }
    if (isHighSurrogate(unit))
        decoder->highSurrogate = unit;
    else if (isLowSurrogate(unit))
        replaceUnit(text, problems, DecodingProblem::UnpairedSurrogate);
    else
        text->append(QChar(unit));
}

void decodeUtf32Unit(char32_t unit, QString *text, QList<DecodingProblemAt> *problems)
{
    // Values past U+10FFFF or in the surrogate range are not characters. Values from 0x10000 up
    // become a pair: 0x1F600 gives D83D DE00.
    if (unit > 0x10FFFF || isHighSurrogate(unit) || isLowSurrogate(unit)) {
        replaceUnit(text, problems, DecodingProblem::NotACharacter);
    } else if (unit >= 0x10000) {
        text->append(QChar(QChar::highSurrogate(unit)));
        text->append(QChar(QChar::lowSurrogate(unit)));
    } else {
        text->append(QChar(char16_t(unit)));
    }
}

// UTF-16 and UTF-32, unit by unit: the decoders Qt offers drop everything
// after a damaged unit instead of replacing the unit alone.
void decodeUnits(TextDecoder *decoder, QByteArrayView bytes, QString *text, QList<DecodingProblemAt> *problems)
{
    // Bytes carried from the last call go in front, so a unit split between chunks is read whole.
    // Only whole units are decoded, and the remainder, fewer than size bytes, is carried again.
    // Example: UTF-16 with one byte carried plus three new bytes makes two units and carries
    // nothing.
    const int size = unitSize(decoder->encoding);
    QByteArray joined;
    if (!decoder->carried.isEmpty()) {
        // joined keeps the combined bytes alive for as long as bytes views them.
        joined = decoder->carried + bytes.toByteArray();
        bytes = joined;
        decoder->carried.clear();
    }
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    const qsizetype whole = bytes.size() - bytes.size() % size;
    // This is at least one QChar per unit. Pairs made from UTF-32 may make the string grow past
    // it.
    text->reserve(whole / size + 1);
    for (qsizetype i = 0; i < whole; i += size) {
        const char32_t unit = readUnit(data + i, decoder->encoding);
        if (size == 2)
            decodeUtf16Unit(decoder, char16_t(unit), text, problems);
        else
            decodeUtf32Unit(unit, text, problems);
    }
    // sliced(whole) is empty when the bytes end on a unit boundary, which leaves finishDecoding
    // nothing to report.
    decoder->carried = bytes.sliced(whole).toByteArray();
}

} // namespace

// Returns the encoding and the mark's length so the caller can skip the mark. When no supported
// mark is found it returns false and leaves both outputs untouched.
bool readByteOrderMark(QByteArrayView start, TextEncoding *encoding, int *markLength)
{
    const std::optional<QStringConverter::Encoding> marked =
        QStringConverter::encodingForData(start.first(qMin<qsizetype>(start.size(), 4)));
    if (!marked)
        return false;
    switch (*marked) {
    case QStringConverter::Utf8:
        *encoding = TextEncoding::Utf8;
        *markLength = 3;
        return true;
    case QStringConverter::Utf16LE:
        *encoding = TextEncoding::Utf16LE;
        *markLength = 2;
        return true;
    case QStringConverter::Utf16BE:
        *encoding = TextEncoding::Utf16BE;
        *markLength = 2;
        return true;
    case QStringConverter::Utf32LE:
        *encoding = TextEncoding::Utf32LE;
        *markLength = 4;
        return true;
    case QStringConverter::Utf32BE:
        *encoding = TextEncoding::Utf32BE;
        *markLength = 4;
        return true;
    default:
        return false;
    }
}

// The state in check carries across calls: an open sequence, the range allowed for its next byte,
// the line count and whether the last byte was CR. offset counts the bytes before this chunk. Once
// a bad byte is found, invalidOffset keeps the first error and later calls return false at once.
bool checkUtf8(Utf8Check *check, QByteArrayView bytes)
{
    if (check->invalidOffset >= 0)
        return false;
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.data());
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const unsigned char byte = data[i];
        const qint64 offset = check->offset + i;
        if (check->continuationBytes > 0) {
            // low and high only narrow the first continuation byte and reset to 80..BF after it.
            // E0 80 80, an overlong form, therefore fails at the first 80, and a line break inside
            // a sequence fails here too.
            if (byte < check->low || byte > check->high) {
                // The error is reported at the sequence's lead byte and the line it began on, not
                // at the bad continuation byte.
                check->invalidOffset = check->sequenceStart;
                check->invalidLine = check->sequenceLine;
                check->offset = offset;
                return false;
            }
            check->low = 0x80;
            check->high = 0xBF;
            --check->continuationBytes;
            continue;
        }
        if (byte == '\n' || byte == '\r') {
            // CR, LF and CR LF each count as one line end, because an LF right after a CR adds
            // nothing.
            if (byte == '\r' || !check->afterCr)
                ++check->lineEnds;
            check->afterCr = byte == '\r';
            continue;
        }
        check->afterCr = false;
        if (byte < 0x80)
            continue;
        check->sequenceStart = offset;
        check->sequenceLine = check->lineEnds + 1;
        // C0 and C1 could only start overlong two-byte forms, so they are left out. They fall to
        // the else along with F5 and up and stray continuation bytes 80..BF.
        if (byte >= 0xC2 && byte <= 0xDF) {
            check->continuationBytes = 1;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            check->continuationBytes = 2;
            if (byte == 0xE0)
                check->low = 0xA0; // overlong
            else if (byte == 0xED)
                check->high = 0x9F; // surrogates
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            check->continuationBytes = 3;
            if (byte == 0xF0)
                check->low = 0x90; // overlong
            else if (byte == 0xF4)
                check->high = 0x8F; // past U+10FFFF
        } else {
            check->invalidOffset = offset;
            // sequenceLine was just set from this byte, so the line reported is the bad byte's
            // own.
            check->invalidLine = check->sequenceLine;
            check->offset = offset;
            return false;
        }
    }
    // A chunk checked to its end advances offset by its whole size. A sequence still open at the
    // end stays in check for the next chunk.
    check->offset += bytes.size();
    return true;
}

bool finishUtf8Check(Utf8Check *check)
{
    // A sequence still waiting for continuation bytes after the last chunk counts as invalid at
    // its lead byte. The result is true only if no chunk held an error.
    if (check->invalidOffset < 0 && check->continuationBytes > 0) {
        check->invalidOffset = check->sequenceStart;
        check->invalidLine = check->sequenceLine;
    }
    return check->invalidOffset < 0;
}

qsizetype firstInvalidUtf8Byte(QByteArrayView bytes)
{
    Utf8Check check;
    // Whether a bad byte came is finishUtf8Check's answer too: it also sees
    // a sequence cut off at the end.
    (void)checkUtf8(&check, bytes);
    // -1 means the whole buffer is valid. For example, "a\xC3" gives 1, the start of the cut-off
    // sequence.
    return finishUtf8Check(&check) ? -1 : qsizetype(check.invalidOffset);
}

QString fromWindows1252(QByteArrayView bytes)
{
    // 0x80 to 0x9F; the rest of the code page is Latin-1.
    static const char16_t upper[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    // One QChar per byte, so the text is as long as the input. Every byte value maps to some
    // character, so this path reports no problems.
    QString text(bytes.size(), Qt::Uninitialized);
    QChar *out = text.data();
    for (char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        *out++ = (value >= 0x80 && value < 0xA0) ? QChar(upper[value - 0x80]) : QChar(char16_t(value));
    }
    return text;
}

// Resets all decoder state for a new text. It must run before decodeBytes, including when
// switching encodings, so that nothing pending from an earlier text survives.
void startDecoding(TextDecoder *decoder, TextEncoding encoding)
{
    decoder->encoding = encoding;
    // The mark has been skipped already; a second one is text.
    decoder->utf8 = QStringDecoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    decoder->carried.clear();
    decoder->highSurrogate = 0;
}

// Replaces text and problems with this chunk's results, with positions counted from the start of
// this chunk's text. UTF-8 goes through Qt's stateful decoder, which holds a split sequence for
// the next chunk. The UTF-8 and Windows-1252 paths leave problems empty.
void decodeBytes(TextDecoder *decoder, QByteArrayView bytes, QString *text, QList<DecodingProblemAt> *problems)
{
    problems->clear();
    switch (decoder->encoding) {
    case TextEncoding::Utf8:
        *text = decoder->utf8(bytes);
        return;
    case TextEncoding::Windows1252:
        *text = fromWindows1252(bytes);
        return;
    default:
        text->clear();
        decodeUnits(decoder, bytes, text, problems);
        return;
    }
}

// Flushes what the last chunk left pending. A held high surrogate, then any leftover bytes, each
// become one U+FFFD with its problem, in that order, with positions starting from 0 in the
// returned text. For example, UTF-16 ending in D800 plus one stray byte gives two replacement
// characters.
void finishDecoding(TextDecoder *decoder, QString *text, QList<DecodingProblemAt> *problems)
{
    text->clear();
    problems->clear();
    // UTF-8 was checked whole before it is decoded, so no sequence is left
    // open at its end; Windows-1252 has no sequences.
    if (decoder->encoding == TextEncoding::Utf8 || decoder->encoding == TextEncoding::Windows1252)
        return;
    if (decoder->highSurrogate != 0) {
        decoder->highSurrogate = 0;
        replaceUnit(text, problems, DecodingProblem::UnpairedSurrogate);
    }
    if (!decoder->carried.isEmpty()) {
        decoder->carried.clear();
        replaceUnit(text, problems, DecodingProblem::CutOffUnit);
    }
}

QString decodingProblemText(DecodingProblem problem, TextEncoding encoding)
{
    // Only the cut-off message depends on the encoding, which tells UTF-16 apart from UTF-32. The
    // empty string is reached only for a value outside the enumeration.
    const bool utf16 = encoding == TextEncoding::Utf16LE || encoding == TextEncoding::Utf16BE;
    switch (problem) {
    case DecodingProblem::UnpairedSurrogate:
        return Lindrow::tr(LindrowText::unpairedSurrogate);
    case DecodingProblem::NotACharacter:
        return Lindrow::tr(LindrowText::notACharacter);
    case DecodingProblem::CutOffUnit:
        return utf16 ? Lindrow::tr(LindrowText::cutOffUtf16) : Lindrow::tr(LindrowText::cutOffUtf32);
    }
    return QString();
}

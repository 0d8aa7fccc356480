/*
 * Tests how a byte stream becomes text. chooseEncoding picks UTF-8, a marked UTF-16 or UTF-32, or
 * a Windows-1252 fallback, and a LineReader then yields lines and warnings. readAll drives both
 * over an in-memory QBuffer in the order the reader needs: chooseEncoding, then startReading, then
 * readLine until readerAtEnd. It flattens the result into one string, the fallback line and "line:
 * text" warnings. utf16LE, utf16BE and utf32 build marked inputs from code units. readsText
 * compares each row of readsText_data, covering detection, fallback, line ends, bad units and the
 * 64 KiB seams between the pieces the input is read in.
 */
#include "encoding.h"
#include "transcriptreader.h"

#include <QBuffer>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Reads bytes the way lindrow reads a file: the encoding is chosen, then the
// text is read line by line. The lines come back joined by line feeds.
QString readAll(QByteArray bytes, qint64 *fallbackLine, QStringList *warnings)
{
    // bytes is a by-value parameter, so QBuffer can take its address without touching the caller's
    // array.
    QBuffer device(&bytes);
    if (!device.open(QIODevice::ReadOnly))
        return u"<cannot open>"_s;
    // Utf8 is only the starting value handed to chooseEncoding, which reports its choice through
    // the same pointer.
    TextEncoding encoding = TextEncoding::Utf8;
    QString errorText;
    // A failure is folded into the returned text, so it shows up as a mismatch against the
    // expected string rather than as a separate check.
    if (!chooseEncoding(&device, &encoding, fallbackLine, &errorText))
        return u"<failed: %1>"_s.arg(errorText);
    LineReader reader;
    // Reading starts only once the encoding is known, on the same device chooseEncoding looked at.
    startReading(&reader, &device, encoding);
    QStringList lines;
    QList<TranscriptWarning> found;
    // The expected strings rely on lines arriving without their line ends and on a final line end
    // leaving one more, empty line, so "a\n" comes back as "a\n" after the join; empty input gives
    // no lines and an empty string.
    while (!readerAtEnd(reader)) {
        QString line;
        if (!readLine(&reader, &line, &found, &errorText))
            return u"<failed: %1>"_s.arg(errorText);
        lines.append(line);
    }
    // Warnings are kept in the order the reader found them, so a row compares line number, wording
    // and order at once.
    for (const TranscriptWarning &warning : found)
        warnings->append(u"%1: %2"_s.arg(warning.line).arg(warning.text));
    return lines.join(u'\n');
}

// Writes the FF FE mark, then each unit's low byte before its high byte, so U+20AC gives AC 20;
// any unit, even a lone surrogate, is written as given. The high byte goes through QByteArray(1,
// ...) because it is often zero, and a zero in a plain string literal would end it.
QByteArray utf16LE(std::initializer_list<char16_t> units)
{
    QByteArray bytes("\xFF\xFE", 2);
    for (char16_t unit : units)
        bytes += char(unit & 0xFF) + QByteArray(1, char(unit >> 8));
    return bytes;
}

// Same as utf16LE but with the FE FF mark and the high byte first, so U+20AC gives 20 AC.
QByteArray utf16BE(std::initializer_list<char16_t> units)
{
    QByteArray bytes("\xFE\xFF", 2);
    for (char16_t unit : units)
        bytes += QByteArray(1, char(unit >> 8)) + char(unit & 0xFF);
    return bytes;
}

// Any 32-bit value is written, even one past U+10FFFF. Each value is laid out high byte first and
// reversed for little-endian, so 0x1F600 gives 00 01 F6 00 or 00 F6 01 00.
QByteArray utf32(std::initializer_list<char32_t> units, bool littleEndian)
{
    // The lengths are given because the big-endian mark starts with zero bytes and would otherwise
    // give an empty array. The little-endian mark begins with the UTF-16 little-endian mark, so
    // the UTF-32 rows also require the four-byte mark to win.
    QByteArray bytes = littleEndian ? QByteArray("\xFF\xFE\0\0", 4) : QByteArray("\0\0\xFE\xFF", 4);
    for (char32_t unit : units) {
        char unitBytes[4] = {char(unit >> 24), char(unit >> 16), char(unit >> 8), char(unit)};
        if (littleEndian)
            std::reverse(unitBytes, unitBytes + 4);
        bytes += QByteArray(unitBytes, 4);
    }
    return bytes;
}

// Input is read in pieces of 64 KiB; these put something at the seam.
const qsizetype piece = 64 * 1024;

} // namespace

// Runs every row of readsText_data through readAll and checks text, fallback line and warnings.
class TestEncoding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsText_data();
    void readsText();
};

// The fallback line is 0 whenever the input is read as UTF-8 or by its mark, otherwise the line of
// the first byte that is not UTF-8.
void TestEncoding::readsText_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("fallbackLine");
    QTest::addColumn<QStringList>("warnings");

    const QStringList none;
    QTest::newRow("UTF-8 with accents and Japanese is read as UTF-8")
        << QByteArray("Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\n") << u"Caf\u00E9 \u65E5\u672C\n"_s << 0 << none;
    QTest::newRow("a UTF-8 byte-order mark is dropped") << QByteArray("\xEF\xBB\xBF"
                                                                      "Caf\xC3\xA9\n")
                                                        << u"Caf\u00E9\n"_s << 0 << none;
    // Only the first mark is dropped; the second comes through as U+FEFF.
    QTest::newRow("a second byte-order mark after the first is text") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                                                    "a")
                                                                      << u"\uFEFFa"_s << 0 << none;
    QTest::newRow("a four-byte character is UTF-8")
        << QByteArray("smile \xF0\x9F\x98\x80") << u"smile \U0001F600"_s << 0 << none;
    // The length 16 is needed because the bytes hold zeros. The CR LF here is two 16-bit units and
    // must still make one line end.
    QTest::newRow("UTF-16 little-endian with a byte-order mark") << QByteArray("\xFF\xFE"
                                                                               "C\0a\0f\0\xE9\0\r\0\n\0\xAC\x20",
                                                                               16)
                                                                 << u"Caf\u00E9\n\u20AC"_s << 0 << none;
    QTest::newRow("UTF-16 big-endian with a byte-order mark")
        << QByteArray("\xFE\xFF\0C\0a\0f\0\xE9\0\r\0\n\x20\xAC", 16) << u"Caf\u00E9\n\u20AC"_s << 0 << none;
    // U+010D is stored as 0D 01. CR must be matched as a 16-bit unit, not as a byte, or this
    // character would be split into a line end.
    QTest::newRow("UTF-16 with a character whose low byte is a carriage return")
        << QByteArray("\xFF\xFE\x0D\x01", 4) << u"\u010D"_s << 0 << none;
    // One byte that is not UTF-8 makes the whole input Windows-1252, and the fallback line is 1.
    QTest::newRow("Windows-1252 accents")
        << QByteArray("Caf\xE9 cr\xE8me\n") << u"Caf\u00E9 cr\u00E8me\n"_s << 1 << none;
    QTest::newRow("Windows-1252 quotes, dashes, the euro sign and an ellipsis")
        << QByteArray("\x93Hi\x94 \x96 \x97 \x80\x85") << u"\u201CHi\u201D \u2013 \u2014 \u20AC\u2026"_s << 1 << none;
    QTest::newRow("the line of the first byte that is not UTF-8 is told")
        << QByteArray("one\ntwo \xC3\xA9\nthree \xE9\nfour \xE8")
        << u"one\ntwo \u00C3\u00A9\nthree \u00E9\nfour \u00E8"_s << 3 << none;
    // Bytes 81, 8D, 8F, 90 and 9D come through as the control characters with the same numbers.
    QTest::newRow("the five bytes Windows-1252 leaves open stay control characters")
        << QByteArray("\x81\x8D\x8F\x90\x9D") << u"\u0081\u008D\u008F\u0090\u009D"_s << 1 << none;
    QTest::newRow("an overlong form is not UTF-8") << QByteArray("\xC0\xAF") << u"\u00C0\u00AF"_s << 1 << none;
    // Once the input falls back, 80 here reads as U+20AC like any other Windows-1252 byte.
    QTest::newRow("an encoded surrogate is not UTF-8")
        << QByteArray("\xED\xA0\x80") << u"\u00ED\u00A0\u20AC"_s << 1 << none;
    QTest::newRow("a code point past U+10FFFF is not UTF-8")
        << QByteArray("\xF4\x90\x80\x80") << u"\u00F4\u0090\u20AC\u20AC"_s << 1 << none;
    // A sequence still open when the input ends counts as invalid, not as something to wait for.
    QTest::newRow("a sequence cut off at the end is not UTF-8")
        << QByteArray("ab\xE2\x82") << u"ab\u00E2\u201A"_s << 1 << none;
    QTest::newRow("a sequence cut off by a line end is not UTF-8, on the line it starts")
        << QByteArray("ab\ncd\xE2\x82\nef") << u"ab\ncd\u00E2\u201A\nef"_s << 2 << none;
    // The UTF-8 mark does not force UTF-8: a bad byte still falls back, and the mark is dropped
    // rather than read as three Windows-1252 characters.
    QTest::newRow("a UTF-8 byte-order mark before bytes that are not UTF-8") << QByteArray("\xEF\xBB\xBF"
                                                                                           "Caf\xE9")
                                                                             << u"Caf\u00E9"_s << 1 << none;

    // Line ends.
    QTest::newRow("LF, CR LF and a lone CR each end a line")
        << QByteArray("a\r\nb\rc\nd\r\r\ne\r") << u"a\nb\nc\nd\n\ne\n"_s << 0 << none;
    QTest::newRow("carriage returns are removed from Windows-1252 too")
        << QByteArray("a\r\n\xE9\r\n") << u"a\n\u00E9\n"_s << 2 << none;
    QTest::newRow("a lone CR counts as a line end for the fallback's line")
        << QByteArray("one\rtwo\r\nthree \xE9") << u"one\ntwo\nthree \u00E9"_s << 3 << none;
    // In UTF-16 the lone CR is a 16-bit unit, and the CR followed by LF still makes a single line
    // end.
    QTest::newRow("a lone CR in UTF-16 ends a line")
        << utf16LE({u'a', u'\r', u'b', u'\r', u'\n', u'c'}) << u"a\nb\nc"_s << 0 << none;
    // Empty input gives no lines, an empty string and no fallback.
    QTest::newRow("an empty file is empty text") << QByteArray() << QString() << 0 << none;

    // Units that are no character: each becomes U+FFFD, the rest is kept.
    QTest::newRow("UTF-16 little-endian: a lone high surrogate")
        << utf16LE({u'a', 0xD83D, u'b', u'\n', u'c'}) << u"a\uFFFDb\nc"_s << 0
        << QStringList{u"1: an unpaired UTF-16 surrogate; read as U+FFFD"_s};
    // A lone surrogate becomes U+FFFD while the unit after it is kept, and the warning carries the
    // line the unit is on, here 2.
    QTest::newRow("UTF-16 big-endian: a lone low surrogate on the second line")
        << utf16BE({u'a', u'\n', 0xDE00, u'b', u'\n', u'c'}) << u"a\n\uFFFDb\nc"_s << 0
        << QStringList{u"2: an unpaired UTF-16 surrogate; read as U+FFFD"_s};
    // A high surrogate followed by CR is unpaired, and the CR LF after it is still one line end.
    QTest::newRow("UTF-16: a high surrogate before a line end")
        << utf16LE({u'a', 0xD800, u'\r', u'\n', u'b'}) << u"a\uFFFD\nb"_s << 0
        << QStringList{u"1: an unpaired UTF-16 surrogate; read as U+FFFD"_s};
    // D800 has no low surrogate after it, so it alone becomes U+FFFD, and D801 DC00 then pair into
    // U+10400: one bad unit, one warning.
    QTest::newRow("UTF-16: two high surrogates in a row are two characters lost, one warning")
        << utf16LE({0xD800, 0xD801, 0xDC00}) << u"\uFFFD\U00010400"_s << 0
        << QStringList{u"1: an unpaired UTF-16 surrogate; read as U+FFFD"_s};
    // A high surrogate with nothing after it is reported at the end of input, on the line it was
    // on.
    QTest::newRow("UTF-16: a high surrogate at the very end")
        << utf16LE({u'a', u'\n', 0xDBFF}) << u"a\n\uFFFD"_s << 0
        << QStringList{u"2: an unpaired UTF-16 surrogate; read as U+FFFD"_s};
    // After the mark, three bytes are one unit and one odd byte; the odd byte becomes one U+FFFD
    // with its own wording.
    QTest::newRow("UTF-16: a byte left over at the end")
        << utf16LE({u'a'}) + QByteArray("b") << u"a\uFFFD"_s << 0
        << QStringList{u"1: the input ends inside a UTF-16 unit; read as U+FFFD"_s};
    QTest::newRow("UTF-16: a pair is one character") << utf16BE({0xD83D, 0xDE00}) << u"\U0001F600"_s << 0 << none;
    QTest::newRow("UTF-16: bad units on two lines warn on each")
        << utf16LE({0xDC00, u'\n', u'x', u'\n', 0xDC00}) << u"\uFFFD\nx\n\uFFFD"_s << 0
        << QStringList{u"1: an unpaired UTF-16 surrogate; read as U+FFFD"_s,
                       u"3: an unpaired UTF-16 surrogate; read as U+FFFD"_s};
    // 0x1F600 is one UTF-32 value in the input but a surrogate pair in the QString.
    QTest::newRow("UTF-32 little-endian, with a character past U+FFFF")
        << utf32({u'C', 0xE9, u'\n', 0x1F600}, true) << u"C\u00E9\n\U0001F600"_s << 0 << none;
    QTest::newRow("UTF-32 big-endian") << utf32({u'a', u'\r', u'\n', 0x65E5}, false) << u"a\n\u65E5"_s << 0 << none;
    // 0x110000 is the first value past the Unicode range; it becomes U+FFFD and the characters
    // around it stay.
    QTest::newRow("UTF-32: a value past U+10FFFF")
        << utf32({u'a', 0x110000, u'b', u'\n', u'c'}, true) << u"a\uFFFDb\nc"_s << 0
        << QStringList{u"1: a UTF-32 value that is no character; read as U+FFFD"_s};
    QTest::newRow("UTF-32: a surrogate on the second line")
        << utf32({u'a', u'\n', 0xD800, u'\n', u'c'}, false) << u"a\n\uFFFD\nc"_s << 0
        << QStringList{u"2: a UTF-32 value that is no character; read as U+FFFD"_s};
    QTest::newRow("UTF-32: the largest value")
        << utf32({0xFFFFFFFF}, true) << u"\uFFFD"_s << 0
        << QStringList{u"1: a UTF-32 value that is no character; read as U+FFFD"_s};
    // Three bytes after the last whole value become one U+FFFD with the UTF-32 wording.
    QTest::newRow("UTF-32: three bytes left over at the end")
        << utf32({u'a'}, true) + QByteArray("bcd") << u"a\uFFFD"_s << 0
        << QStringList{u"1: the input ends inside a UTF-32 unit; read as U+FFFD"_s};

    // The seams between the pieces the input is read in.
    QTest::newRow("a UTF-8 character across the seam")
        << QByteArray(piece - 1, 'a') + "\xC3\xA9" << QString(piece - 1, u'a') + u"\u00E9"_s << 0 << none;
    // With 65535 bytes of 'a', CR is the last byte of the first piece and LF the first of the
    // next. One line end is expected, so a CR must be remembered across pieces. The row before
    // splits C3 | A9 the same way and expects no fallback.
    QTest::newRow("CR LF across the seam is one line end")
        << QByteArray(piece - 1, 'a') + "\r\nb" << QString(piece - 1, u'a') + u"\nb"_s << 0 << none;
    QTest::newRow("a byte that is not UTF-8 after the seam, on the third line")
        << QByteArray("1\n2\n") + QByteArray(piece, 'a') + "\xE9" << u"1\n2\n"_s + QString(piece, u'a') + u"\u00E9"_s
        << 3 << none;
    // Pieces start after the mark, so a pair starts at the seam after
    // (piece - 2) bytes of text.
    QByteArray pairAcrossSeam("\xFF\xFE", 2);
    // (piece - 2) / 2 = 32767 units fill 65534 bytes, so the high surrogate D83D takes the last
    // two bytes of the first piece and DE00 starts the second.
    for (qsizetype i = 0; i < (piece - 2) / 2; ++i)
        pairAcrossSeam += QByteArray("a\0", 2);
    // D83D and DE00, each written low byte first; together they are U+1F600.
    pairAcrossSeam += QByteArray("\x3D\xD8\x00\xDE", 4);
    QTest::newRow("a UTF-16 pair across the seam")
        << pairAcrossSeam << QString((piece - 2) / 2, u'a') + u"\U0001F600"_s << 0 << none;
}

// line starts at -1, which no row expects, so a run that never writes the fallback line fails the
// second compare.
void TestEncoding::readsText()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QFETCH(int, fallbackLine);
    QFETCH(QStringList, warnings);

    qint64 line = -1;
    QStringList found;
    QCOMPARE(readAll(bytes, &line, &found), expected);
    QCOMPARE(line, qint64(fallbackLine));
    QCOMPARE(found, warnings);
}

// No application object is created for these tests. The moc include compiles the meta-object code
// for the Q_OBJECT class declared in this file.
QTEST_APPLESS_MAIN(TestEncoding)
#include "tst_encoding.moc"

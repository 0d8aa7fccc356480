#include "encoding.h"

#include <QtTest>

class TestEncoding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void decodeTranscript_data();
    void decodeTranscript();
};

void TestEncoding::decodeTranscript_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("fallbackLine");

    QTest::newRow("UTF-8 with accents and Japanese is read as UTF-8")
            << QByteArray("Caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\n") << QStringLiteral("Caf\u00E9 \u65E5\u672C\n") << 0;
    QTest::newRow("a UTF-8 byte-order mark is dropped")
            << QByteArray("\xEF\xBB\xBF" "Caf\xC3\xA9\n") << QStringLiteral("Caf\u00E9\n") << 0;
    QTest::newRow("a four-byte character is UTF-8")
            << QByteArray("smile \xF0\x9F\x98\x80") << QStringLiteral("smile \U0001F600") << 0;
    QTest::newRow("UTF-16 little-endian with a byte-order mark")
            << QByteArray("\xFF\xFE" "C\0a\0f\0\xE9\0\r\0\n\0\xAC\x20", 16) << QStringLiteral("Caf\u00E9\n\u20AC") << 0;
    QTest::newRow("UTF-16 big-endian with a byte-order mark")
            << QByteArray("\xFE\xFF\0C\0a\0f\0\xE9\0\r\0\n\x20\xAC", 16) << QStringLiteral("Caf\u00E9\n\u20AC") << 0;
    QTest::newRow("UTF-16 with a character whose low byte is a carriage return")
            << QByteArray("\xFF\xFE\x0D\x01", 4) << QStringLiteral("\u010D") << 0;
    QTest::newRow("Windows-1252 accents")
            << QByteArray("Caf\xE9 cr\xE8me\n") << QStringLiteral("Caf\u00E9 cr\u00E8me\n") << 1;
    QTest::newRow("Windows-1252 quotes, dashes, the euro sign and an ellipsis")
            << QByteArray("\x93Hi\x94 \x96 \x97 \x80\x85") << QStringLiteral("\u201CHi\u201D \u2013 \u2014 \u20AC\u2026") << 1;
    QTest::newRow("the line of the first byte that is not UTF-8 is told")
            << QByteArray("one\ntwo \xC3\xA9\nthree \xE9\nfour \xE8") << QStringLiteral("one\ntwo \u00C3\u00A9\nthree \u00E9\nfour \u00E8")
            << 3;
    QTest::newRow("the five bytes Windows-1252 leaves open stay control characters")
            << QByteArray("\x81\x8D\x8F\x90\x9D") << QStringLiteral("\u0081\u008D\u008F\u0090\u009D") << 1;
    QTest::newRow("an overlong form is not UTF-8") << QByteArray("\xC0\xAF") << QStringLiteral("\u00C0\u00AF") << 1;
    QTest::newRow("an encoded surrogate is not UTF-8")
            << QByteArray("\xED\xA0\x80") << QStringLiteral("\u00ED\u00A0\u20AC") << 1;
    QTest::newRow("a code point past U+10FFFF is not UTF-8")
            << QByteArray("\xF4\x90\x80\x80") << QStringLiteral("\u00F4\u0090\u20AC\u20AC") << 1;
    QTest::newRow("a sequence cut off at the end is not UTF-8")
            << QByteArray("ab\xE2\x82") << QStringLiteral("ab\u00E2\u201A") << 1;
    QTest::newRow("a UTF-8 byte-order mark before bytes that are not UTF-8")
            << QByteArray("\xEF\xBB\xBF" "Caf\xE9") << QStringLiteral("Caf\u00E9") << 1;
    QTest::newRow("carriage returns are removed, also lone ones")
            << QByteArray("a\r\nb\rc\r\n") << QStringLiteral("a\nbc\n") << 0;
    QTest::newRow("carriage returns are removed from Windows-1252 too")
            << QByteArray("a\r\n\xE9\r\n") << QStringLiteral("a\n\u00E9\n") << 2;
    QTest::newRow("an empty file is empty text") << QByteArray() << QString() << 0;
}

void TestEncoding::decodeTranscript()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QFETCH(int, fallbackLine);

    int line = -1;
    QCOMPARE(::decodeTranscript(bytes, &line), expected);
    QCOMPARE(line, fallbackLine);
}

QTEST_APPLESS_MAIN(TestEncoding)
#include "tst_encoding.moc"

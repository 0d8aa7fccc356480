#include "console.h"

#include <QtTest>

#include <cstdio>
#include <unistd.h>

class TestConsole : public QObject
{
    Q_OBJECT

private slots:
    void writesTheTextAsUtf8_data();
    void writesTheTextAsUtf8();
};

void TestConsole::writesTheTextAsUtf8_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("one message line arrives whole")
        << QStringList{QStringLiteral("Invalid fps value\n")} << QByteArray("Invalid fps value\n");
    QTest::newRow("texts of separate calls follow each other in order")
        << QStringList{QStringLiteral("a\t"), QStringLiteral("b"), QStringLiteral(" - c\n")}
        << QByteArray("a\tb - c\n");
    QTest::newRow("non-ASCII text is written as UTF-8")
        << QStringList{QStringLiteral("Vortrag \u00fcber \u20ac\n")} << QByteArray("Vortrag \xc3\xbc" "ber \xe2\x82\xac\n");
    QTest::newRow("carriage returns and no final line feed pass as they are")
        << QStringList{QStringLiteral("\rframe 1 of 2"), QStringLiteral("\rframe 2 of 2")}
        << QByteArray("\rframe 1 of 2\rframe 2 of 2");
    QTest::newRow("an empty text writes nothing") << QStringList{QString()} << QByteArray();
}

void TestConsole::writesTheTextAsUtf8()
{
    QFETCH(QStringList, texts);
    QFETCH(QByteArray, bytes);

    FILE *stream = std::tmpfile();
    QVERIFY(stream);
    for (const QString &text : texts)
        writeConsole(stream, text);
    // Read past the C stream's buffer: each call must have flushed its text.
    QByteArray written(bytes.size() + 16, '\0');
    const ssize_t got = ::pread(fileno(stream), written.data(), size_t(written.size()), 0);
    QVERIFY(got >= 0);
    written.truncate(qsizetype(got));
    std::fclose(stream);
    QCOMPARE(written, bytes);
}

QTEST_GUILESS_MAIN(TestConsole)
#include "tst_console.moc"

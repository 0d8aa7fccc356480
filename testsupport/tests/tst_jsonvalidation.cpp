/*
 * Checks validateJson against a fixed draft-07 schema, using data rows that pass or fail. Expected
 * messages show the "at /path: message" form for violations; text that is not JSON must yield a
 * JSONDecodeError. initTestCase must run first to write the schema into the temporary folder. A
 * separate test checks that a schema file that does not exist is a failure.
 */
#include "jsonvalidation.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The check the JSON output tests lean on: it must pass what the schema
// allows and name what it does not.
class TestJsonValidation : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void documentsAreJudgedByTheSchema_data();
    void documentsAreJudgedByTheSchema();
    void aMissingSchemaIsAFailure();

private:
    // The folder lives as long as the test object, so the schema file stays available to every
    // test function.
    QTemporaryDir m_temp;
    QString m_schema;
};

void TestJsonValidation::initTestCase()
{
    QVERIFY(m_temp.isValid());
    m_schema = m_temp.filePath(u"schema.json"_s);
    QFile file(m_schema);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // "additionalProperties": false is what makes the "extra" row fail, and "minimum": 0 limits
    // count to non-negative integers.
    file.write(R"({
        "$schema": "http://json-schema.org/draft-07/schema#",
        "type": "object",
        "required": ["count", "parts"],
        "additionalProperties": false,
        "properties": {
            "count": {"type": "integer", "minimum": 0},
            "parts": {"type": "array", "items": {"type": "string"}}
        }
    })");
}

void TestJsonValidation::documentsAreJudgedByTheSchema_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("fault");

    QTest::newRow("a document the schema allows passes")
        << QByteArray(R"({"count": 2, "parts": ["a", "b"]})") << true << QString();
    QTest::newRow("text outside ASCII passes as UTF-8")
        << QByteArray("{\"count\": 1, \"parts\": [\"caf\xc3\xa9\"]}") << true << QString();
    // A fault on the document root has an empty path, so the message starts with "at /" followed
    // directly by ": ".
    QTest::newRow("a missing key is named")
        << QByteArray(R"({"parts": []})") << false << u"at /: 'count' is a required property"_s;
    // The second array element is at index 1, so the path reads parts/1.
    QTest::newRow("a value of the wrong type is named with its place")
        << QByteArray(R"({"count": 1, "parts": ["a", 3]})") << false << u"at /parts/1: 3 is not of type 'string'"_s;
    QTest::newRow("a key the schema does not know is refused")
        << QByteArray(R"({"count": 1, "parts": [], "extra": true})") << false
        << u"at /: Additional properties are not allowed ('extra' was unexpected)"_s;
    // An empty expected fault means only the JSONDecodeError name is checked, since the rest of
    // Python's output is not fixed here.
    QTest::newRow("text that is not JSON fails") << QByteArray("count: 1") << false << QString();
}

void TestJsonValidation::documentsAreJudgedByTheSchema()
{
    QFETCH(QByteArray, document);
    QFETCH(bool, valid);
    QFETCH(QString, fault);

    // The sentinel shows that a valid document leaves errorText unwritten.
    QString errorText = u"<untouched>"_s;
    QCOMPARE(validateJson(m_schema, document, &errorText), valid);
    if (valid)
        QCOMPARE(errorText, u"<untouched>"_s);
    else if (!fault.isEmpty())
        QCOMPARE(errorText, fault);
    else
        QVERIFY2(errorText.contains(u"JSONDecodeError"_s), qPrintable(errorText));
}

void TestJsonValidation::aMissingSchemaIsAFailure()
{
    QString errorText;
    // Opening the missing schema raises a Python error whose text contains "No such file". Stdout
    // is empty, so stderr becomes errorText.
    QVERIFY(!validateJson(m_temp.filePath(u"missing.json"_s), "{}", &errorText));
    QVERIFY2(errorText.contains(u"No such file"_s), qPrintable(errorText));
}

QTEST_GUILESS_MAIN(TestJsonValidation)
#include "tst_jsonvalidation.moc"

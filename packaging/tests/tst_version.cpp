#include "support.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

class TestVersion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void printsNameAndProjectVersion_data();
    void printsNameAndProjectVersion();
};

void TestVersion::printsNameAndProjectVersion_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");

    for (const char *name : {"tessary", "quorrin", "lindrow"}) {
        const QString program = QString::fromLatin1(name);
        QTest::addRow("%s answers --version", name) << program << QStringList{QStringLiteral("--version")};
        QTest::addRow("%s answers -v", name) << program << QStringList{QStringLiteral("-v")};
    }
    // The version is answered before any option value is looked at, so a run
    // that asks for it does no work even when the other options would.
    QTest::newRow("tessary with an input still only answers the version")
        << QStringLiteral("tessary")
        << QStringList{QStringLiteral("--input"), QStringLiteral("talk.mp4"), QStringLiteral("--version")};
    QTest::newRow("quorrin with an input still only answers the version")
        << QStringLiteral("quorrin")
        << QStringList{QStringLiteral("-v"), QStringLiteral("--input"), QStringLiteral("talk.wav")};
    QTest::newRow("lindrow with both files still only answers the version")
        << QStringLiteral("lindrow")
        << QStringList{QStringLiteral("--input"), QStringLiteral("talk.txt"), QStringLiteral("--output"),
                       QStringLiteral("talk.vtt"), QStringLiteral("--version")};
}

void TestVersion::printsNameAndProjectVersion()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    // Inputs the programs could act on, so that doing work would show.
    for (const char *name : {"talk.mp4", "talk.wav", "talk.txt"}) {
        QFile file(QDir(work.path()).filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("00:00:01:00 - 00:00:02:00\nHello\n");
    }

    const ProgramResult result = runProgram(programPath(program), arguments, packagingSetup(work.path()));
    QVERIFY(ranToEnd(result));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(QString::fromUtf8(result.out),
             program + QLatin1Char(' ') + QStringLiteral(PROJECT_VERSION_TEXT) + QLatin1Char('\n'));
    QCOMPARE(QString::fromUtf8(result.err), QString());
    const QStringList left = QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    QCOMPARE(left, (QStringList{QStringLiteral("talk.mp4"), QStringLiteral("talk.txt"), QStringLiteral("talk.wav")}));
}

QTEST_GUILESS_MAIN(TestVersion)
#include "tst_version.moc"

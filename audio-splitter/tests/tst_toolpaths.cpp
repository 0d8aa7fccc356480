#include "media.h"
#include "programrun.h"
#include "standin.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

class TestToolPaths : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void splitsFilesWithAwkwardNames_data();
    void splitsFilesWithAwkwardNames();

private:
    QTemporaryDir temp;
    QString tone;
};

void TestToolPaths::initTestCase()
{
    SKIP_WITHOUT_MEDIA_TOOLS();
    QVERIFY(temp.isValid());
    tone = temp.filePath(QStringLiteral("tone.wav"));
    QString log;
    QVERIFY2(makeTone(tone, 2, 8000, 1, &log), qPrintable(log));
}

void TestToolPaths::splitsFilesWithAwkwardNames_data()
{
    QTest::addColumn<QString>("inputName");
    QTest::addColumn<QString>("outputName"); // empty: the default folder beside the input

    // Names that ffmpeg and ffprobe would read as a protocol, an option or a
    // pattern if they were handed over as typed.
    const QStringList names{QStringLiteral("pipe:x"), QStringLiteral("file:y"), QStringLiteral("http:w"),
                            QStringLiteral("a:b"), QStringLiteral("10:30"), QStringLiteral("-x"),
                            QStringLiteral("%d")};
    for (const QString &name : names) {
        QTest::addRow("an input named %s.wav", qPrintable(name)) << name + QStringLiteral(".wav") << QString();
        QTest::addRow("an output folder named %s", qPrintable(name)) << QStringLiteral("talk.wav") << name;
    }
}

void TestToolPaths::splitsFilesWithAwkwardNames()
{
    QFETCH(QString, inputName);
    QFETCH(QString, outputName);

    // Each row in a folder of its own, named relative to it as a user would.
    QTemporaryDir work;
    QVERIFY(work.isValid());
    QVERIFY(QFile::copy(tone, work.filePath(inputName)));
    QStringList arguments{QStringLiteral("--input=") + inputName, QStringLiteral("--max"), QStringLiteral("1s"),
                          QStringLiteral("--tolerance"), QStringLiteral("0.5s")};
    QString folder = outputName;
    if (outputName.isEmpty())
        folder = QStringLiteral("./") + inputName.chopped(4) + QStringLiteral("_parts");
    else
        arguments << QStringLiteral("--out=") + outputName;

    ProgramSetup setup;
    setup.environment = realToolsEnvironment();
    setup.workingDirectory = work.path();
    setup.timeout = 30000;
    const ProgramResult result = runProgram(QStringLiteral(QUORRIN_BIN), arguments, setup);
    QVERIFY(result.started);
    QVERIFY2(!result.timedOut, "quorrin hung");
    QCOMPARE(QString::fromUtf8(result.err), QString());
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 0);

    // Standard output holds the listing and nothing else, with the folder as
    // typed (the default one beside the input as "./NAME_parts"); a tone has
    // no pause, so the first part is cut at its longest (max and tolerance).
    const QString expected = QStringLiteral("%1/part_001.wav\t0s - 1.5s\n%1/part_002.wav\t1.5s - 2s\n").arg(folder);
    QCOMPARE(QString::fromUtf8(result.out), expected);
    const QDir parts(work.filePath(folder));
    QCOMPARE(parts.entryList(QDir::Files, QDir::Name),
             (QStringList{QStringLiteral("part_001.wav"), QStringLiteral("part_002.wav")}));
    const QList<qint64> frames{12000, 4000};
    for (int index = 0; index < 2; ++index) {
        QFile part(parts.filePath(QStringLiteral("part_00%1.wav").arg(index + 1)));
        QVERIFY(part.open(QIODevice::ReadOnly));
        QCOMPARE(part.size(), 44 + 2 * frames.at(index));
        QVERIFY(part.read(4) == "RIFF");
    }
    // Nothing else appeared beside the input and the folder.
    QStringList expectedEntries{inputName, QDir::cleanPath(folder)};
    expectedEntries.sort();
    QStringList entries = QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    entries.sort();
    QCOMPARE(entries, expectedEntries);
}

QTEST_GUILESS_MAIN(TestToolPaths)
#include "tst_toolpaths.moc"

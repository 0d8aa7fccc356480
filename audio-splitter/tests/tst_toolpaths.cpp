#include "media.h"
#include "programrun.h"
#include "standin.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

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
    tone = temp.filePath(u"tone.wav"_s);
    QString log;
    QVERIFY2(makeTone(tone, 2, 8000, 1, &log), qPrintable(log));
}

void TestToolPaths::splitsFilesWithAwkwardNames_data()
{
    QTest::addColumn<QString>("inputName");
    QTest::addColumn<QString>("outputName"); // empty: the default folder beside the input

    // Names that ffmpeg and ffprobe would read as a protocol, an option or a
    // pattern if they were handed over as typed.
    const QStringList names{u"pipe:x"_s, u"file:y"_s, u"http:w"_s, u"a:b"_s, u"10:30"_s, u"-x"_s, u"%d"_s};
    for (const QString &name : names) {
        QTest::addRow("an input named %s.wav", qPrintable(name)) << name + u".wav"_s << QString();
        QTest::addRow("an output folder named %s", qPrintable(name)) << u"talk.wav"_s << name;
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
    QStringList arguments{u"--input="_s + inputName, u"--max"_s, u"1s"_s, u"--tolerance"_s, u"0.5s"_s};
    QString folder = outputName;
    if (outputName.isEmpty())
        folder = u"./"_s + inputName.chopped(4) + u"_parts"_s;
    else
        arguments << u"--out="_s + outputName;

    ProgramSetup setup;
    setup.environment = realToolsEnvironment();
    setup.workingDirectory = work.path();
    setup.timeout = 30000;
    const ProgramResult result = runProgram(QString::fromUtf8(QUORRIN_BIN), arguments, setup);
    QVERIFY(result.started);
    QVERIFY2(!result.timedOut, "quorrin hung");
    QCOMPARE(QString::fromUtf8(result.err), QString());
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 0);

    // Standard output holds the listing and nothing else, with the folder as
    // typed (the default one beside the input as "./NAME_parts"); a tone has
    // no pause, so the first part is cut at its longest (max and tolerance).
    const QString expected = u"%1/part_001.wav\t0s - 1.5s\n%1/part_002.wav\t1.5s - 2s\n"_s.arg(folder);
    QCOMPARE(QString::fromUtf8(result.out), expected);
    const QDir parts(work.filePath(folder));
    QCOMPARE(parts.entryList(QDir::Files, QDir::Name), (QStringList{u"part_001.wav"_s, u"part_002.wav"_s}));
    const QList<qint64> frames{12000, 4000};
    for (int index = 0; index < 2; ++index) {
        QFile part(parts.filePath(u"part_00%1.wav"_s.arg(index + 1)));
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

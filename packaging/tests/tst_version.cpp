/*
 * Checks that each of the three programs, asked for its version with --version or -v (alone or
 * among input and output options), prints only its name and the project version, exits normally
 * with code 0 and writes nothing to standard error. The data function makes one row per program
 * and flag spelling, plus three mixed rows. The test function fills a temporary directory with
 * inputs, runs the program there through the support helpers, and finally checks that no file was
 * added or removed.
 */
#include "support.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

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

    // Each program gets two rows, one per flag spelling, named like "quorrin answers -v".
    for (const char *name : {"tessary", "quorrin", "lindrow"}) {
        const QString program = QString::fromLatin1(name);
        QTest::addRow("%s answers --version", name) << program << QStringList{u"--version"_s};
        QTest::addRow("%s answers -v", name) << program << QStringList{u"-v"_s};
    }
    // The version is answered before any option value is looked at, so a run
    // that asks for it does no work even when the other options would.
    QTest::newRow("tessary with an input still only answers the version")
        << u"tessary"_s << QStringList{u"--input"_s, u"talk.mp4"_s, u"--version"_s};
    // Here -v comes before the options, so the flag's position among them does not matter.
    QTest::newRow("quorrin with an input still only answers the version")
        << u"quorrin"_s << QStringList{u"-v"_s, u"--input"_s, u"talk.wav"_s};
    QTest::newRow("lindrow with both files still only answers the version")
        << u"lindrow"_s << QStringList{u"--input"_s, u"talk.txt"_s, u"--output"_s, u"talk.vtt"_s, u"--version"_s};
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
        // All three inputs hold the same text; afterwards only their names are checked, not their
        // content.
        file.write("00:00:01:00 - 00:00:02:00\nHello\n");
    }

    const ProgramResult result = runProgram(programPath(program), arguments, packagingSetup(work.path()));
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 0);
    // For example "tessary " followed by PROJECT_VERSION_TEXT and a single newline, with nothing
    // else.
    QCOMPARE(QString::fromUtf8(result.out), program + u' ' + QString::fromUtf8(PROJECT_VERSION_TEXT) + u'\n');
    QCOMPARE(QString::fromUtf8(result.err), QString());
    const QStringList left = QDir(work.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    // The list is sorted by name, so txt comes before wav; a written talk.vtt would add an entry
    // and fail this.
    QCOMPARE(left, (QStringList{u"talk.mp4"_s, u"talk.txt"_s, u"talk.wav"_s}));
}

QTEST_GUILESS_MAIN(TestVersion)
#include "tst_version.moc"

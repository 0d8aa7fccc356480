#include "support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QStringList programs{QStringLiteral("tessary"), QStringLiteral("quorrin"), QStringLiteral("lindrow")};

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The package names of a Depends field, without versions or alternatives' bars.
QStringList dependencyNames(const QString &depends)
{
    QStringList names;
    for (const QString &entry : depends.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        for (const QString &alternative : entry.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            names.append(alternative.trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0));
    }
    return names;
}

} // namespace

class TestPackage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void holdsExactlyThePrograms_ManPagesAndCompletion();
    void controlFieldsNameTheSuite_data();
    void controlFieldsNameTheSuite();
    void dependsOnFfmpegAndTheLinkedLibraries_data();
    void dependsOnFfmpegAndTheLinkedLibraries();
    void unpackedProgramsAnswerTheirVersion_data();
    void unpackedProgramsAnswerTheirVersion();
    void unpackedManPagesAreTheSourcesCompressed_data();
    void unpackedManPagesAreTheSourcesCompressed();
    void unpackedCompletionRegistersForItsProgram_data();
    void unpackedCompletionRegistersForItsProgram();

private:
    void addProgramRows(const char *what);
    QString field(const QString &name);

    QTemporaryDir m_work;
    QString m_package;
    QString m_root;
};

void TestPackage::initTestCase()
{
    for (const char *tool : {"dpkg-deb", "dpkg-shlibdeps", "gzip", "mandoc"}) {
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is not installed; scripts/setup.sh installs it").arg(QLatin1String(tool))));
    }
    QVERIFY(m_work.isValid());
    const QDir work(m_work.path());

    // Built as a user would, from the build folder's own package description,
    // but into a folder of its own so that nothing in the build is touched.
    // cpack first builds whatever of the project is not built yet, which on a
    // busy machine takes longer than any other run here.
    ProgramSetup cpackSetup = packagingSetup(QStringLiteral(BUILD_DIR));
    cpackSetup.timeout = 540000;
    const ProgramResult cpack = runProgram(
        QStringLiteral(CPACK_BIN),
        {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("-B"), work.filePath(QStringLiteral("out")),
         QStringLiteral("--config"), QStringLiteral(BUILD_DIR "/CPackConfig.cmake")},
        cpackSetup);
    QVERIFY(ranToEnd(cpack));
    QVERIFY2(cpack.exitCode == 0, (cpack.out + cpack.err).constData());

    const QStringList debs = QDir(work.filePath(QStringLiteral("out")))
                                 .entryList({QStringLiteral("*.deb")}, QDir::Files, QDir::Name);
    QCOMPARE(debs.size(), 1);
    m_package = work.filePath(QStringLiteral("out/") + debs.first());

    m_root = work.filePath(QStringLiteral("root"));
    const ProgramResult extract =
        runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_package, m_root}, packagingSetup());
    QVERIFY(ranToEnd(extract));
    QVERIFY2(extract.exitCode == 0, extract.err.constData());
}

void TestPackage::holdsExactlyThePrograms_ManPagesAndCompletion()
{
    const ProgramResult listing =
        runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), m_package}, packagingSetup());
    QVERIFY(ranToEnd(listing));
    QCOMPARE(listing.exitCode, 0);

    QStringList files;
    QStringList programModes;
    for (const QString &line : QString::fromUtf8(listing.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList columns = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVERIFY2(columns.size() >= 6, qPrintable(line));
        if (columns.first().startsWith(QLatin1Char('d')))
            continue;
        files.append(columns.last());
        if (columns.last().startsWith(QLatin1String("./usr/bin/")))
            programModes.append(columns.first() + QLatin1Char(' ') + columns.at(1));
    }
    files.sort();

    QStringList expected;
    for (const QString &program : programs) {
        expected << QStringLiteral("./usr/bin/") + program
                 << QStringLiteral("./usr/share/bash-completion/completions/") + program
                 << QStringLiteral("./usr/share/man/man1/") + program + QStringLiteral(".1.gz");
    }
    expected.sort();
    QCOMPARE(files, expected);
    QCOMPARE(programModes, QStringList(3, QStringLiteral("-rwxr-xr-x root/root")));
}

QString TestPackage::field(const QString &name)
{
    const ProgramResult result =
        runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_package, name}, packagingSetup());
    return ranToEnd(result) && result.exitCode == 0 ? QString::fromUtf8(result.out).trimmed() : QString();
}

void TestPackage::controlFieldsNameTheSuite_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    const ProgramResult architecture =
        runProgram(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}, packagingSetup());
    QTest::newRow("the package is called talk-tools") << QStringLiteral("Package") << QStringLiteral("talk-tools");
    QTest::newRow("its version is the project's")
        << QStringLiteral("Version") << QStringLiteral(PROJECT_VERSION_TEXT);
    QTest::newRow("it is built for this machine's architecture")
        << QStringLiteral("Architecture") << QString::fromUtf8(architecture.out).trimmed();
}

void TestPackage::controlFieldsNameTheSuite()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QVERIFY(!expected.isEmpty());
    QCOMPARE(field(name), expected);
}

void TestPackage::dependsOnFfmpegAndTheLinkedLibraries_data()
{
    QTest::addColumn<QString>("dependency");
    QTest::newRow("ffmpeg, which tessary and quorrin start by name") << QStringLiteral("ffmpeg");
    QTest::newRow("Qt Core, found in the programs themselves") << QStringLiteral("libqt6core6");
    QTest::newRow("Qt Gui, which tessary decodes frames with") << QStringLiteral("libqt6gui6");
    QTest::newRow("the C++ library") << QStringLiteral("libstdc++6");
    QTest::newRow("the C library") << QStringLiteral("libc6");
}

void TestPackage::dependsOnFfmpegAndTheLinkedLibraries()
{
    QFETCH(QString, dependency);
    const QString depends = field(QStringLiteral("Depends"));
    QVERIFY2(dependencyNames(depends).contains(dependency),
             qPrintable(QStringLiteral("Depends: ") + depends));
}

void TestPackage::addProgramRows(const char *what)
{
    QTest::addColumn<QString>("program");
    for (const QString &program : programs)
        QTest::addRow("%s %s", qPrintable(program), what) << program;
}

void TestPackage::unpackedProgramsAnswerTheirVersion_data()
{
    addProgramRows("from the unpacked package prints its version");
}

void TestPackage::unpackedProgramsAnswerTheirVersion()
{
    QFETCH(QString, program);
    const ProgramResult result =
        runProgram(m_root + QStringLiteral("/usr/bin/") + program, {QStringLiteral("--version")}, packagingSetup());
    QVERIFY(ranToEnd(result));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(QString::fromUtf8(result.out), program + QStringLiteral(" " PROJECT_VERSION_TEXT "\n"));
}

void TestPackage::unpackedManPagesAreTheSourcesCompressed_data()
{
    addProgramRows("page in the package is the source page, and lints clean");
}

void TestPackage::unpackedManPagesAreTheSourcesCompressed()
{
    QFETCH(QString, program);
    const QString packed = m_root + QStringLiteral("/usr/share/man/man1/") + program + QStringLiteral(".1.gz");
    const ProgramResult unpacked =
        runProgram(QStringLiteral("gzip"), {QStringLiteral("-dc"), packed}, packagingSetup());
    QVERIFY(ranToEnd(unpacked));
    QCOMPARE(unpacked.exitCode, 0);
    const QByteArray source = readFile(QStringLiteral(SOURCE_DIR "/man/") + program + QStringLiteral(".1"));
    QVERIFY(!source.isEmpty());
    QCOMPARE(unpacked.out, source);

    // What man reads: the compressed file itself.
    const ProgramResult lint = runProgram(QStringLiteral("mandoc"),
                                          {QStringLiteral("-T"), QStringLiteral("lint"), QStringLiteral("-W"),
                                           QStringLiteral("warning"), packed},
                                          packagingSetup());
    QVERIFY(ranToEnd(lint));
    QCOMPARE(QString::fromUtf8(lint.out + lint.err), QString());
    QCOMPARE(lint.exitCode, 0);
}

void TestPackage::unpackedCompletionRegistersForItsProgram_data()
{
    addProgramRows("completion from the package registers for its program");
}

void TestPackage::unpackedCompletionRegistersForItsProgram()
{
    QFETCH(QString, program);
    const QString script = m_root + QStringLiteral("/usr/share/bash-completion/completions/") + program;
    QVERIFY(QFileInfo::exists(QStringLiteral("/usr/share/bash-completion/bash_completion")));
    const ProgramResult result = runProgram(
        QStringLiteral("bash"),
        {QStringLiteral("-c"),
         QStringLiteral("source /usr/share/bash-completion/bash_completion && source \"$1\" && complete -p \"$2\""),
         QStringLiteral("bash"), script, program},
        packagingSetup());
    QVERIFY(ranToEnd(result));
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(QString::fromUtf8(result.out), QStringLiteral("complete -F _%1 %1\n").arg(program));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"

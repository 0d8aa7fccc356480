#include "support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QStringList programs{QStringLiteral("tessary"), QStringLiteral("quorrin"), QStringLiteral("lindrow")};
const QString docDir = QStringLiteral("/usr/share/doc/talk-tools/");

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

// The paragraphs of a DEP-5 field's continuation lines as plain text: one
// leading space dropped, a lone "." an empty line.
QString unfoldedFieldText(const QStringList &continuationLines)
{
    QStringList lines;
    for (const QString &line : continuationLines)
        lines.append(line == QLatin1String(" .") ? QString() : line.mid(1));
    return lines.join(QLatin1Char('\n'));
}

// One finding of lintian: how grave (error, warning, info, pedantic...), its
// tag, and the file and detail it names.
struct LintianFinding
{
    QString visibility;
    QString tag;
    QString where;
};

} // namespace

class TestPackage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void holdsExactlyThePrograms_ManPages_CompletionAndDocs();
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
    void copyrightIsMachineReadableAndCarriesTheLicence();
    void changelogIsCompressedWithoutNameOrTime();
    void changelogEntryNamesThisRelease_data();
    void changelogEntryNamesThisRelease();
    void lintianFindsNothingToFix_data();
    void lintianFindsNothingToFix();

private:
    void addProgramRows(const char *what);
    QString field(const QString &name);

    QTemporaryDir m_work;
    QString m_package;
    QString m_root;
    bool m_haveLintian = false;
    QList<LintianFinding> m_lintian;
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

    // lintian is what Debian checks every package with. It is slow, so it
    // runs once here, with every kind of finding shown, and its findings are
    // judged row by row below. Its JSON report names the files it checked,
    // so a run that checked nothing cannot pass for a clean one.
    m_haveLintian = !QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty();
    if (m_haveLintian) {
        const ProgramResult lintian =
            runProgram(QStringLiteral("lintian"),
                       {QStringLiteral("--exp-output"), QStringLiteral("format=json"), QStringLiteral("--display-info"),
                        QStringLiteral("--pedantic"), m_package},
                       packagingSetup(m_work.path()));
        QVERIFY(ranToEnd(lintian));
        QJsonParseError error;
        const QJsonDocument report = QJsonDocument::fromJson(lintian.out, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, (lintian.out + lintian.err).constData());
        QStringList checked;
        for (const QJsonValue &group : report.object().value(QStringLiteral("groups")).toArray()) {
            for (const QJsonValue &input : group.toObject().value(QStringLiteral("input_files")).toArray()) {
                checked.append(input.toObject().value(QStringLiteral("path")).toString());
                for (const QJsonValue &hint : input.toObject().value(QStringLiteral("hints")).toArray()) {
                    const QJsonObject fields = hint.toObject();
                    m_lintian.append({fields.value(QStringLiteral("visibility")).toString(),
                                      fields.value(QStringLiteral("tag")).toString(),
                                      fields.value(QStringLiteral("pointer")).toObject().value(QStringLiteral("item"))
                                              .toObject().value(QStringLiteral("name")).toString()
                                          + QLatin1Char(' ') + fields.value(QStringLiteral("note")).toString()});
                }
            }
        }
        QCOMPARE(checked, QStringList{m_package});
    }
}

void TestPackage::holdsExactlyThePrograms_ManPages_CompletionAndDocs()
{
    const ProgramResult listing =
        runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), m_package}, packagingSetup());
    QVERIFY(ranToEnd(listing));
    QCOMPARE(listing.exitCode, 0);

    QStringList files;
    QStringList programModes;
    QStringList dataModes;
    for (const QString &line : QString::fromUtf8(listing.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QStringList columns = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QVERIFY2(columns.size() >= 6, qPrintable(line));
        if (columns.first().startsWith(QLatin1Char('d')))
            continue;
        files.append(columns.last());
        if (columns.last().startsWith(QLatin1String("./usr/bin/")))
            programModes.append(columns.first() + QLatin1Char(' ') + columns.at(1));
        else
            dataModes.append(columns.first() + QLatin1Char(' ') + columns.at(1));
    }
    files.sort();

    QStringList expected;
    for (const QString &program : programs) {
        expected << QStringLiteral("./usr/bin/") + program
                 << QStringLiteral("./usr/share/bash-completion/completions/") + program
                 << QStringLiteral("./usr/share/man/man1/") + program + QStringLiteral(".1.gz");
    }
    expected << QLatin1Char('.') + docDir + QStringLiteral("copyright")
             << QLatin1Char('.') + docDir + QStringLiteral("changelog.gz");
    expected.sort();
    QCOMPARE(files, expected);
    QCOMPARE(programModes, QStringList(3, QStringLiteral("-rwxr-xr-x root/root")));
    QCOMPARE(dataModes, QStringList(expected.size() - 3, QStringLiteral("-rw-r--r-- root/root")));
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
    QTest::newRow("its maintainer is the one configured")
        << QStringLiteral("Maintainer") << QStringLiteral(TALKTOOLS_MAINTAINER_TEXT);
    QTest::newRow("its homepage is the one configured")
        << QStringLiteral("Homepage") << QStringLiteral(TALKTOOLS_HOMEPAGE_TEXT);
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

void TestPackage::copyrightIsMachineReadableAndCarriesTheLicence()
{
    const QString copyright = QString::fromUtf8(readFile(m_root + docDir + QStringLiteral("copyright")));
    const QString licence = QString::fromUtf8(readFile(QStringLiteral(SOURCE_DIR "/LICENSE")));
    QVERIFY(!copyright.isEmpty());
    QVERIFY(!licence.isEmpty());

    // The header paragraph names the format, the package, who to ask and
    // where it comes from.
    const QStringList paragraphs = copyright.split(QStringLiteral("\n\n"));
    QCOMPARE(paragraphs.size(), 2);
    QCOMPARE(paragraphs.at(0).split(QLatin1Char('\n')),
             QStringList({QStringLiteral("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"),
                          QStringLiteral("Upstream-Name: talk-tools"),
                          QStringLiteral("Upstream-Contact: " TALKTOOLS_MAINTAINER_TEXT),
                          QStringLiteral("Source: " TALKTOOLS_HOMEPAGE_TEXT)}));

    // One files paragraph for everything: the holder and year of LICENSE,
    // and LICENSE's own permission text under Debian's name for it.
    const QStringList files = paragraphs.at(1).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(files.size() > 4);
    QCOMPARE(files.at(0), QStringLiteral("Files: *"));
    const QString notice = QStringLiteral("Copyright (c) 2026 The talk tools authors");
    QVERIFY2(licence.split(QLatin1Char('\n')).contains(notice), qPrintable(licence));
    QCOMPARE(files.at(1), QStringLiteral("Copyright: 2026 The talk tools authors"));
    QCOMPARE(files.at(2), QStringLiteral("License: Expat"));
    const qsizetype permission = licence.indexOf(QLatin1String("Permission is hereby granted"));
    QVERIFY(permission > 0);
    QCOMPARE(unfoldedFieldText(files.mid(3)), licence.mid(permission).trimmed());
}

void TestPackage::changelogIsCompressedWithoutNameOrTime()
{
    // gzip -9n: no file name (flag 0x08) and a zero time stamp, so the same
    // text gives the same bytes; "extra flags" 2 records the best compression.
    const QByteArray packed = readFile(m_root + docDir + QStringLiteral("changelog.gz"));
    QVERIFY(packed.size() > 10);
    QCOMPARE(packed.left(3), QByteArray("\x1f\x8b\x08", 3));
    QCOMPARE(packed.at(3) & 0x08, 0);
    QCOMPARE(packed.mid(4, 4), QByteArray(4, '\0'));
    QCOMPARE(int(packed.at(8)), 2);
}

void TestPackage::changelogEntryNamesThisRelease_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    QTest::newRow("the entry is for the talk-tools package") << QStringLiteral("Source") << QStringLiteral("talk-tools");
    QTest::newRow("its version is the project's, so a new version needs a new entry")
        << QStringLiteral("Version") << QStringLiteral(PROJECT_VERSION_TEXT);
    QTest::newRow("it is signed by the configured maintainer")
        << QStringLiteral("Maintainer") << QStringLiteral(TALKTOOLS_MAINTAINER_TEXT);
}

void TestPackage::changelogEntryNamesThisRelease()
{
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const QString text = m_work.filePath(QStringLiteral("changelog"));
    if (!QFileInfo::exists(text)) {
        const ProgramResult unpacked = runProgram(
            QStringLiteral("gzip"), {QStringLiteral("-dc"), m_root + docDir + QStringLiteral("changelog.gz")},
            packagingSetup());
        QVERIFY(ranToEnd(unpacked));
        QCOMPARE(unpacked.exitCode, 0);
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(unpacked.out), qint64(unpacked.out.size()));
    }
    const ProgramResult parsed =
        runProgram(QStringLiteral("dpkg-parsechangelog"), {QStringLiteral("-l"), text, QStringLiteral("-S"), field},
                   packagingSetup());
    QVERIFY(ranToEnd(parsed));
    QVERIFY2(parsed.exitCode == 0, parsed.err.constData());
    QCOMPARE(QString::fromUtf8(parsed.out).trimmed(), expected);
}

void TestPackage::lintianFindsNothingToFix_data()
{
    // A row names a kind of finding (any tag), or a tag (of any kind).
    QTest::addColumn<QString>("visibility");
    QTest::addColumn<QString>("tag");
    QTest::newRow("no error") << QStringLiteral("error") << QString();
    QTest::newRow("no warning") << QStringLiteral("warning") << QString();
    QTest::newRow("relocations are bound at start (-z now)") << QString() << QStringLiteral("hardening-no-bindnow");
    QTest::newRow("relocations are read-only (-z relro)") << QString() << QStringLiteral("hardening-no-relro");
    QTest::newRow("the programs are position-independent") << QString() << QStringLiteral("hardening-no-pie");
    QTest::newRow("the programs carry no compiler notes")
        << QString() << QStringLiteral("binary-has-unneeded-section");
    QTest::newRow("the package names a homepage") << QString() << QStringLiteral("no-homepage-field");
}

void TestPackage::lintianFindsNothingToFix()
{
    QFETCH(QString, visibility);
    QFETCH(QString, tag);
    if (!m_haveLintian)
        QSKIP("lintian is not installed; scripts/setup.sh installs it");
    QStringList found;
    QStringList all;
    for (const LintianFinding &finding : qAsConst(m_lintian)) {
        const QString line = finding.visibility + QStringLiteral(": ") + finding.tag + QLatin1Char(' ') + finding.where;
        all.append(line);
        if ((visibility.isEmpty() || finding.visibility == visibility) && (tag.isEmpty() || finding.tag == tag))
            found.append(line);
    }
    QVERIFY2(found.isEmpty(), qPrintable(all.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"

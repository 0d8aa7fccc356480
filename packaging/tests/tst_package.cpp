#include "files.h"
#include "support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The programs from which every per-program row and the expected file list are built. The
// file-list test expects exactly one mode line per program under ./usr/bin.
const QStringList programs{u"tessary"_s, u"quorrin"_s, u"lindrow"_s};
// Begins and ends with a slash, so it joins directly to m_root, or to "." for paths in dpkg-deb's
// listing.
const QString docDir = u"/usr/share/doc/talk-tools/"_s;

// The package names of a Depends field, without versions or alternatives' bars.
QStringList dependencyNames(const QString &depends)
{
    QStringList names;
    // For example, "libc6 (>= 1), foo | bar:any" gives "libc6", "foo" and "bar": each alternative
    // is trimmed and cut at its first space and then at its first colon.
    for (const QString &entry : depends.split(u',', Qt::SkipEmptyParts)) {
        for (const QString &alternative : entry.split(u'|', Qt::SkipEmptyParts))
            names.append(alternative.trimmed().section(u' ', 0, 0).section(u':', 0, 0));
    }
    return names;
}

// The paragraphs of a DEP-5 field's continuation lines as plain text: one
// leading space dropped, a lone "." an empty line.
QString unfoldedFieldText(const QStringList &continuationLines)
{
    QStringList lines;
    for (const QString &line : continuationLines)
        lines.append(line == u" ."_s ? QString() : line.mid(1));
    return lines.join(u'\n');
}

// One finding of lintian: how grave (error, warning, info, pedantic...), its
// tag, and the file and detail it names.
struct LintianFinding
{
    // The finding's "visibility" as lintian's JSON report gives it.
    QString visibility;
    QString tag;
    // The name of the pointer's item and the finding's note, joined by one space.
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
    void manPagesNameInstalledDocs_data();
    void manPagesNameInstalledDocs();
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

    // Holds the built package, its unpacked tree and the decompressed changelog for the whole run.
    QTemporaryDir m_work;
    // The path of the one .deb that cpack made.
    QString m_package;
    // Where the package is unpacked; installed paths are read under it.
    QString m_root;
    // False leaves m_lintian empty and makes lintianFindsNothingToFix skip its rows.
    bool m_haveLintian = false;
    QList<LintianFinding> m_lintian;
};

void TestPackage::initTestCase()
{
    // The required tools are checked before the slow build. lintian is left optional and is looked
    // for separately below.
    for (const char *tool : {"dpkg-deb", "dpkg-shlibdeps", "gzip", "mandoc"}) {
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                 qPrintable(u"%1 is not installed; scripts/setup.sh installs it"_s.arg(QString::fromLatin1(tool))));
    }
    QVERIFY(m_work.isValid());
    const QDir work(m_work.path());

    // Built as a user would, from the build folder's own package description,
    // but into a folder of its own so that nothing in the build is touched.
    // cpack first builds whatever of the project is not built yet, which on a
    // busy machine takes longer than any other run here.
    ProgramSetup cpackSetup = packagingSetup(QString::fromUtf8(BUILD_DIR));
    cpackSetup.timeout = 540000;
    const ProgramResult cpack = runProgram(QString::fromUtf8(CPACK_BIN),
                                           {u"-G"_s, u"DEB"_s, u"-B"_s, work.filePath(u"out"_s), u"--config"_s,
                                            QString::fromUtf8(BUILD_DIR "/CPackConfig.cmake")},
                                           cpackSetup);
    QCOMPARE(cpack.exitStatus, QProcess::NormalExit);
    QVERIFY2(cpack.exitCode == 0, (cpack.out + cpack.err).constData());

    // Exactly one .deb must come out. Its path becomes m_package for every later test.
    const QStringList debs = QDir(work.filePath(u"out"_s)).entryList({u"*.deb"_s}, QDir::Files, QDir::Name);
    QCOMPARE(debs.size(), 1);
    m_package = work.filePath(u"out/"_s + debs.first());

    m_root = work.filePath(u"root"_s);
    // Unpacks the package's files under root, so the tests can run and read them as installed
    // without installing anything.
    const ProgramResult extract = runProgram(u"dpkg-deb"_s, {u"-x"_s, m_package, m_root}, packagingSetup());
    QCOMPARE(extract.exitStatus, QProcess::NormalExit);
    QVERIFY2(extract.exitCode == 0, extract.err.constData());

    // lintian is what Debian checks every package with. It is slow, so it
    // runs once here, with every kind of finding shown, and its findings are
    // judged row by row below. Its JSON report names the files it checked,
    // so a run that checked nothing cannot pass for a clean one.
    m_haveLintian = !QStandardPaths::findExecutable(u"lintian"_s).isEmpty();
    if (m_haveLintian) {
        const ProgramResult lintian = runProgram(
            u"lintian"_s, {u"--exp-output"_s, u"format=json"_s, u"--display-info"_s, u"--pedantic"_s, m_package},
            packagingSetup(m_work.path()));
        QCOMPARE(lintian.exitStatus, QProcess::NormalExit);
        QJsonParseError error;
        const QJsonDocument report = QJsonDocument::fromJson(lintian.out, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, (lintian.out + lintian.err).constData());
        QStringList checked;
        // The report nests groups, then input files, then hints. Each hint becomes one
        // LintianFinding, and each input's path is collected to show what was checked.
        for (const QJsonValue &group : report.object().value(u"groups"_s).toArray()) {
            for (const QJsonValue &input : group.toObject().value(u"input_files"_s).toArray()) {
                checked.append(input.toObject().value(u"path"_s).toString());
                for (const QJsonValue &hint : input.toObject().value(u"hints"_s).toArray()) {
                    const QJsonObject fields = hint.toObject();
                    m_lintian.append(
                        {fields.value(u"visibility"_s).toString(), fields.value(u"tag"_s).toString(),
                         fields.value(u"pointer"_s).toObject().value(u"item"_s).toObject().value(u"name"_s).toString()
                             + u' ' + fields.value(u"note"_s).toString()});
                }
            }
        }
        // The report must name exactly this package as the one input it checked.
        QCOMPARE(checked, QStringList{m_package});
    }
}

void TestPackage::holdsExactlyThePrograms_ManPages_CompletionAndDocs()
{
    const ProgramResult listing = runProgram(u"dpkg-deb"_s, {u"-c"_s, m_package}, packagingSetup());
    QCOMPARE(listing.exitStatus, QProcess::NormalExit);
    QCOMPARE(listing.exitCode, 0);

    QStringList files;
    QStringList programModes;
    QStringList dataModes;
    // dpkg-deb -c lists entries with the mode first, owner/group second and the path last, so any
    // line with fewer than six columns fails. Directory entries, whose mode starts with "d", are
    // skipped.
    for (const QString &line : QString::fromUtf8(listing.out).split(u'\n', Qt::SkipEmptyParts)) {
        const QStringList columns = line.split(u' ', Qt::SkipEmptyParts);
        QVERIFY2(columns.size() >= 6, qPrintable(line));
        if (columns.first().startsWith(u'd'))
            continue;
        files.append(columns.last());
        // Files under ./usr/bin are held to the executable mode, and everything else to the
        // read-only mode, each with root ownership.
        if (columns.last().startsWith(u"./usr/bin/"_s))
            programModes.append(columns.first() + u' ' + columns.at(1));
        else
            dataModes.append(columns.first() + u' ' + columns.at(1));
    }
    files.sort();

    QStringList expected;
    for (const QString &program : programs) {
        expected << u"./usr/bin/"_s + program << u"./usr/share/bash-completion/completions/"_s + program
                 << u"./usr/share/man/man1/"_s + program + u".1.gz"_s;
    }
    expected << u'.' + docDir + u"copyright"_s << u'.' + docDir + u"changelog.gz"_s << u'.' + docDir + u"README.md"_s;
    // The guides, their pictures and the JSON Schemas, as docs/ holds them.
    const QStringList guides =
        QDir(QString::fromUtf8(SOURCE_DIR "/docs")).entryList({u"*.md"_s, u"*.png"_s, u"*.schema.json"_s}, QDir::Files);
    // Requires two known files to be found, so an empty or moved docs folder fails instead of
    // expecting no guides.
    QVERIFY(guides.contains(u"quorrin.md"_s) && guides.contains(u"tessary.schema.json"_s));
    for (const QString &guide : guides)
        expected << u'.' + docDir + u"docs/"_s + guide;
    expected.sort();
    // Both lists are sorted, so any extra or missing file fails the comparison.
    QCOMPARE(files, expected);
    QCOMPARE(programModes, QStringList(3, u"-rwxr-xr-x root/root"_s));
    // Everything beyond the three programs is data. For example, before any guides there are nine
    // program files plus three documents, making twelve, of which nine are data.
    QCOMPARE(dataModes, QStringList(expected.size() - 3, u"-rw-r--r-- root/root"_s));
}

QString TestPackage::field(const QString &name)
{
    // dpkg-deb -f prints the value of one control field.
    const ProgramResult result = runProgram(u"dpkg-deb"_s, {u"-f"_s, m_package, name}, packagingSetup());
    const bool answered = result.exitStatus == QProcess::NormalExit && result.exitCode == 0;
    // A failed call gives an empty string, which can never equal the non-empty values the rows
    // expect.
    return answered ? QString::fromUtf8(result.out).trimmed() : QString();
}

void TestPackage::controlFieldsNameTheSuite_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");

    // The expected architecture is whatever dpkg reports for this machine. If dpkg fails, the
    // expected value is empty and is caught by the test's first check.
    const ProgramResult architecture = runProgram(u"dpkg"_s, {u"--print-architecture"_s}, packagingSetup());
    QTest::newRow("the package is called talk-tools") << u"Package"_s << u"talk-tools"_s;
    QTest::newRow("its version is the project's") << u"Version"_s << QString::fromUtf8(PROJECT_VERSION_TEXT);
    QTest::newRow("it is built for this machine's architecture")
        << u"Architecture"_s << QString::fromUtf8(architecture.out).trimmed();
    QTest::newRow("its maintainer is the one configured")
        << u"Maintainer"_s << QString::fromUtf8(TALKTOOLS_MAINTAINER_TEXT);
    QTest::newRow("its homepage is the one configured") << u"Homepage"_s << QString::fromUtf8(TALKTOOLS_HOMEPAGE_TEXT);
}

void TestPackage::controlFieldsNameTheSuite()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // Guards against a configured value that came out empty, which would otherwise match a missing
    // field.
    QVERIFY(!expected.isEmpty());
    QCOMPARE(field(name), expected);
}

void TestPackage::dependsOnFfmpegAndTheLinkedLibraries_data()
{
    QTest::addColumn<QString>("dependency");
    QTest::newRow("ffmpeg, which tessary and quorrin start by name") << u"ffmpeg"_s;
    QTest::newRow("Qt Core, found in the programs themselves") << u"libqt6core6"_s;
    QTest::newRow("Qt Gui, which tessary decodes frames with") << u"libqt6gui6"_s;
    QTest::newRow("the C++ library") << u"libstdc++6"_s;
    QTest::newRow("the C library") << u"libc6"_s;
}

void TestPackage::dependsOnFfmpegAndTheLinkedLibraries()
{
    QFETCH(QString, dependency);
    const QString depends = field(u"Depends"_s);
    // Only names are compared, so the dependency passes under any version constraint or as any one
    // of several alternatives.
    QVERIFY2(dependencyNames(depends).contains(dependency), qPrintable(u"Depends: "_s + depends));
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
    // The unpacked binary runs directly. Its output must be exactly the program name, one space,
    // the project version and a newline.
    const ProgramResult result = runProgram(m_root + u"/usr/bin/"_s + program, {u"--version"_s}, packagingSetup());
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(QString::fromUtf8(result.out), program + QString::fromUtf8(" " PROJECT_VERSION_TEXT "\n"));
}

void TestPackage::unpackedManPagesAreTheSourcesCompressed_data()
{
    addProgramRows("page in the package is the source page, and lints clean");
}

void TestPackage::unpackedManPagesAreTheSourcesCompressed()
{
    QFETCH(QString, program);
    const QString packed = m_root + u"/usr/share/man/man1/"_s + program + u".1.gz"_s;
    // gzip -dc writes the decompressed page to standard output and leaves the packed file as it
    // is.
    const ProgramResult unpacked = runProgram(u"gzip"_s, {u"-dc"_s, packed}, packagingSetup());
    QCOMPARE(unpacked.exitStatus, QProcess::NormalExit);
    QCOMPARE(unpacked.exitCode, 0);
    const QByteArray source = readFile(QString::fromUtf8(SOURCE_DIR "/man/") + program + u".1"_s);
    QVERIFY(!source.isEmpty());
    QCOMPARE(unpacked.out, source);

    // What man reads: the compressed file itself.
    const ProgramResult lint =
        runProgram(u"mandoc"_s, {u"-T"_s, u"lint"_s, u"-W"_s, u"warning"_s, packed}, packagingSetup());
    QCOMPARE(lint.exitStatus, QProcess::NormalExit);
    QCOMPARE(QString::fromUtf8(lint.out + lint.err), QString());
    QCOMPARE(lint.exitCode, 0);
}

void TestPackage::manPagesNameInstalledDocs_data()
{
    addProgramRows("page names only documents the package installs, its guide among them");
}

void TestPackage::manPagesNameInstalledDocs()
{
    QFETCH(QString, program);
    const QString page = QString::fromUtf8(readFile(QString::fromUtf8(SOURCE_DIR "/man/") + program + u".1"_s));
    QStringList named;
    // In the page source the dash is written "\-", so the pattern matches "talk\-tools". Each path
    // runs up to a space, newline, comma or closing parenthesis.
    static const QRegularExpression path(u"/usr/share/doc/talk\\\\-tools/[^ \\n,)]+"_s);
    for (const QRegularExpressionMatch &match : path.globalMatch(page))
        named.append(match.captured(0).remove(u'\\').remove(QRegularExpression(u"\\.$"_s)));
    QVERIFY2(named.contains(docDir + u"docs/"_s + program + u".md"_s), qPrintable(named.join(u' ')));
    for (const QString &document : named)
        QVERIFY2(QFileInfo(m_root + document).isFile(), qPrintable(document + u" is not in the package"_s));
}

void TestPackage::unpackedCompletionRegistersForItsProgram_data()
{
    addProgramRows("completion from the package registers for its program");
}

void TestPackage::unpackedCompletionRegistersForItsProgram()
{
    QFETCH(QString, program);
    const QString script = m_root + u"/usr/share/bash-completion/completions/"_s + program;
    // The system's bash-completion must be installed, because it is loaded first so that the
    // script's helpers are defined.
    QVERIFY(QFileInfo::exists(u"/usr/share/bash-completion/bash_completion"_s));
    // The script path and the program name arrive as $1 and $2, with "bash" as $0. complete -p
    // prints the registration for the program, or fails when there is none.
    const ProgramResult result = runProgram(
        u"bash"_s,
        {u"-c"_s, u"source /usr/share/bash-completion/bash_completion && source \"$1\" && complete -p \"$2\""_s,
         u"bash"_s, script, program},
        packagingSetup());
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 0);
    // The registration must name a function made of an underscore and the program name, e.g.
    // "complete -F _lindrow lindrow".
    QCOMPARE(QString::fromUtf8(result.out), u"complete -F _%1 %1\n"_s.arg(program));
}

void TestPackage::copyrightIsMachineReadableAndCarriesTheLicence()
{
    const QString copyright = QString::fromUtf8(readFile(m_root + docDir + u"copyright"_s));
    const QString licence = QString::fromUtf8(readFile(QString::fromUtf8(SOURCE_DIR "/LICENSE")));
    QVERIFY(!copyright.isEmpty());
    QVERIFY(!licence.isEmpty());

    // The header paragraph names the format, the package, who to ask and
    // where it comes from.
    const QStringList paragraphs = copyright.split(u"\n\n"_s);
    // One blank line must separate the header from the files paragraph. Any further blank line
    // makes a third paragraph and fails.
    QCOMPARE(paragraphs.size(), 2);
    QCOMPARE(
        paragraphs.at(0).split(u'\n'),
        QStringList({u"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"_s,
                     u"Upstream-Name: talk-tools"_s, QString::fromUtf8("Upstream-Contact: " TALKTOOLS_MAINTAINER_TEXT),
                     QString::fromUtf8("Source: " TALKTOOLS_HOMEPAGE_TEXT)}));

    // One files paragraph for everything: the holder and year of LICENSE,
    // and LICENSE's own permission text under Debian's name for it.
    const QStringList files = paragraphs.at(1).split(u'\n', Qt::SkipEmptyParts);
    QVERIFY(files.size() > 4);
    QCOMPARE(files.at(0), u"Files: *"_s);
    const QString notice = u"Copyright (c) 2026 The talk tools authors"_s;
    QVERIFY2(licence.split(u'\n').contains(notice), qPrintable(licence));
    QCOMPARE(files.at(1), u"Copyright: 2026 The talk tools authors"_s);
    QCOMPARE(files.at(2), u"License: Expat"_s);
    // The text from "Permission is hereby granted" to the end of LICENSE must equal the unfolded
    // License continuation lines. The phrase must not stand at the very start of the file.
    const qsizetype permission = licence.indexOf(u"Permission is hereby granted"_s);
    QVERIFY(permission > 0);
    QCOMPARE(unfoldedFieldText(files.mid(3)), licence.mid(permission).trimmed());
}

void TestPackage::changelogIsCompressedWithoutNameOrTime()
{
    // gzip -9n: no file name (flag 0x08) and a zero time stamp, so the same
    // text gives the same bytes; "extra flags" 2 records the best compression.
    const QByteArray packed = readFile(m_root + docDir + u"changelog.gz"_s);
    // At least eleven bytes, so that every header byte read below exists.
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
    QTest::newRow("the entry is for the talk-tools package") << u"Source"_s << u"talk-tools"_s;
    QTest::newRow("its version is the project's, so a new version needs a new entry")
        << u"Version"_s << QString::fromUtf8(PROJECT_VERSION_TEXT);
    QTest::newRow("it is signed by the configured maintainer")
        << u"Maintainer"_s << QString::fromUtf8(TALKTOOLS_MAINTAINER_TEXT);
}

void TestPackage::changelogEntryNamesThisRelease()
{
    QFETCH(QString, field);
    QFETCH(QString, expected);
    const QString text = m_work.filePath(u"changelog"_s);
    // The decompressed changelog is written once into the work folder, and later rows reuse that
    // file.
    if (!QFileInfo::exists(text)) {
        const ProgramResult unpacked =
            runProgram(u"gzip"_s, {u"-dc"_s, m_root + docDir + u"changelog.gz"_s}, packagingSetup());
        QCOMPARE(unpacked.exitStatus, QProcess::NormalExit);
        QCOMPARE(unpacked.exitCode, 0);
        QFile file(text);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(unpacked.out), qint64(unpacked.out.size()));
    }
    // dpkg-parsechangelog -S prints one field of the changelog's latest entry.
    const ProgramResult parsed =
        runProgram(u"dpkg-parsechangelog"_s, {u"-l"_s, text, u"-S"_s, field}, packagingSetup());
    QCOMPARE(parsed.exitStatus, QProcess::NormalExit);
    QVERIFY2(parsed.exitCode == 0, parsed.err.constData());
    QCOMPARE(QString::fromUtf8(parsed.out).trimmed(), expected);
}

void TestPackage::lintianFindsNothingToFix_data()
{
    // A row names a kind of finding (any tag), or a tag (of any kind).
    QTest::addColumn<QString>("visibility");
    QTest::addColumn<QString>("tag");
    // An empty column matches anything: "no error" matches every error whatever its tag, and a tag
    // row matches that tag at any visibility.
    QTest::newRow("no error") << u"error"_s << QString();
    QTest::newRow("no warning") << u"warning"_s << QString();
    QTest::newRow("relocations are bound at start (-z now)") << QString() << u"hardening-no-bindnow"_s;
    QTest::newRow("relocations are read-only (-z relro)") << QString() << u"hardening-no-relro"_s;
    QTest::newRow("the programs are position-independent") << QString() << u"hardening-no-pie"_s;
    QTest::newRow("the programs carry no compiler notes") << QString() << u"binary-has-unneeded-section"_s;
    QTest::newRow("the package names a homepage") << QString() << u"no-homepage-field"_s;
}

void TestPackage::lintianFindsNothingToFix()
{
    QFETCH(QString, visibility);
    QFETCH(QString, tag);
    // Without lintian these rows are skipped, while the tools initTestCase checks for make the run
    // fail.
    if (!m_haveLintian)
        QSKIP("lintian is not installed; scripts/setup.sh installs it");
    QStringList found;
    QStringList all;
    for (const LintianFinding &finding : qAsConst(m_lintian)) {
        const QString line = finding.visibility + u": "_s + finding.tag + u' ' + finding.where;
        all.append(line);
        // A finding counts when it matches every non-empty column. The failure message lists every
        // finding, not only the matched ones.
        if ((visibility.isEmpty() || finding.visibility == visibility) && (tag.isEmpty() || finding.tag == tag))
            found.append(line);
    }
    QVERIFY2(found.isEmpty(), qPrintable(all.join(u'\n')));
}

QTEST_GUILESS_MAIN(TestPackage)
#include "tst_package.moc"

/*
 * Checks each program's manual page from the source man folder with mandoc. The page must lint
 * without warnings, its rendered OPTIONS section must list every option the program's help
 * accepts, and it must quote the usage line the program prints when run with no arguments.
 * renderedPage turns the page into plain text with overstrikes removed, and listedOptions reads
 * option names from that text. readHelpOptions supplies the program's side of the comparison.
 */
#include "support.h"

#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

QString pagePath(const QString &program)
{
    // For example, "quorrin" gives <source>/man/quorrin.1.
    return QString::fromUtf8(SOURCE_DIR "/man/%1.1").arg(program);
}

QString mandocPath()
{
    // Empty when mandoc is not on the PATH; initTestCase fails the run in that case, before any
    // test calls this.
    return QStandardPaths::findExecutable(u"mandoc"_s);
}

// The page as a reader sees it: plain text, one paragraph per line so that
// nothing is broken across lines.
QString renderedPage(const QString &program, QString *errorText)
{
    // A width of 1000 columns keeps each paragraph on one line, so a usage line or an option item
    // can be matched whole.
    const ProgramResult result =
        runProgram(mandocPath(), {u"-T"_s, u"ascii"_s, u"-O"_s, u"width=1000"_s, pagePath(program)}, packagingSetup());
    if (result.exitStatus != QProcess::NormalExit || result.exitCode != 0) {
        *errorText = u"mandoc could not render the page: "_s + QString::fromUtf8(result.err);
        return QString();
    }
    QString text = QString::fromUtf8(result.out);
    // Bold and underlined letters come as overstrikes: "x\bx" and "_\bx".
    text.remove(QRegularExpression(u".\\x08"_s));
    return text;
}

// The names of the options the page lists as items of its OPTIONS section.
QSet<QString> listedOptions(const QString &rendered)
{
    QSet<QString> names;
    bool inOptions = false;
    const QStringList lines = rendered.split(u'\n');
    // An item line is indented exactly seven spaces and begins with a dash, so deeper-indented
    // description lines do not match.
    static const QRegularExpression itemLine(u"^ {7}(-\\S.*)$"_s);
    for (const QString &line : lines) {
        // A line starting with an upper-case letter is taken as a section heading. OPTIONS turns
        // reading on, and any other heading turns it off.
        if (!line.isEmpty() && line.at(0).isUpper()) {
            inOptions = line == u"OPTIONS"_s;
            continue;
        }
        if (!inOptions)
            continue;
        const QRegularExpressionMatch match = itemLine.match(line);
        if (!match.hasMatch())
            continue;
        for (const QString &part : match.captured(1).split(u", "_s))
            names.insert(part.section(u' ', 0, 0));
    }
    return names;
}

} // namespace

class TestManPages : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void lintsWithoutWarnings_data();
    void lintsWithoutWarnings();
    void listsEveryOptionTheProgramAccepts_data();
    void listsEveryOptionTheProgramAccepts();
    void quotesTheUsageLineTheProgramPrints_data();
    void quotesTheUsageLineTheProgramPrints();

private:
    // Adds the program column and one row per program, with what used in each row's name.
    void addProgramRows(const char *what);
};

void TestManPages::initTestCase()
{
    QVERIFY2(!mandocPath().isEmpty(), "mandoc is not installed; scripts/setup.sh installs it");
}

void TestManPages::addProgramRows(const char *what)
{
    QTest::addColumn<QString>("program");
    for (const char *name : {"tessary", "quorrin", "lindrow"})
        QTest::addRow("the %s page %s", name, what) << QString::fromLatin1(name);
}

void TestManPages::lintsWithoutWarnings_data()
{
    addProgramRows("lints clean with warnings on");
}

void TestManPages::lintsWithoutWarnings()
{
    QFETCH(QString, program);
    const ProgramResult result =
        runProgram(mandocPath(), {u"-T"_s, u"lint"_s, u"-W"_s, u"warning"_s, pagePath(program)}, packagingSetup());
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    // Standard output and standard error are joined, so any message on either stream fails and is
    // shown.
    QCOMPARE(QString::fromUtf8(result.out + result.err), QString());
    QCOMPARE(result.exitCode, 0);
}

void TestManPages::listsEveryOptionTheProgramAccepts_data()
{
    addProgramRows("lists every option of the program's help");
}

void TestManPages::listsEveryOptionTheProgramAccepts()
{
    QFETCH(QString, program);
    QStringList accepted;
    QString why;
    QVERIFY2(readHelpOptions(program, &accepted, &why), qPrintable(why));
    // Help, version and the program's own options at the least.
    QVERIFY2(accepted.contains(u"--help"_s) && accepted.contains(u"--version"_s) && accepted.contains(u"--input"_s),
             qPrintable(why));

    QString errorText;
    const QString rendered = renderedPage(program, &errorText);
    QVERIFY2(errorText.isEmpty(), qPrintable(errorText));
    const QSet<QString> listed = listedOptions(rendered);
    QStringList missing;
    // The check runs only one way: an option the page lists but the program lacks does not fail.
    for (const QString &name : accepted) {
        if (!listed.contains(name))
            missing.append(name);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(u"not listed under OPTIONS: "_s + missing.join(u' ')));
}

void TestManPages::quotesTheUsageLineTheProgramPrints_data()
{
    addProgramRows("quotes the usage line the program prints");
}

void TestManPages::quotesTheUsageLineTheProgramPrints()
{
    QFETCH(QString, program);
    QTemporaryDir work;
    QVERIFY(work.isValid());
    // With no arguments the program must exit with 1, and the first line of its standard error is
    // taken as the usage line.
    const ProgramResult result = runProgram(programPath(program), {}, packagingSetup(work.path()));
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.exitCode, 1);
    const QString usage = QString::fromUtf8(result.err).section(u'\n', 0, 0);
    QVERIFY2(usage.startsWith(u"Usage: "_s), qPrintable(usage));

    QString errorText;
    const QString rendered = renderedPage(program, &errorText);
    QVERIFY2(errorText.isEmpty(), qPrintable(errorText));
    // Runs of whitespace are collapsed on both sides, so the page's spacing and line breaks do not
    // matter.
    QVERIFY2(rendered.simplified().contains(usage.simplified()), qPrintable(u"the page does not quote: "_s + usage));
}

QTEST_GUILESS_MAIN(TestManPages)
#include "tst_manpages.moc"

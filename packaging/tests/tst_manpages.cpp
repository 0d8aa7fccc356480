#include "support.h"

#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QString pagePath(const QString &program)
{
    return QStringLiteral(SOURCE_DIR "/man/%1.1").arg(program);
}

QString mandocPath()
{
    return QStandardPaths::findExecutable(QStringLiteral("mandoc"));
}

// The page as a reader sees it: plain text, one paragraph per line so that
// nothing is broken across lines.
QString renderedPage(const QString &program, QString *errorText)
{
    const ProgramResult result = runProgram(
        mandocPath(), {QStringLiteral("-T"), QStringLiteral("ascii"), QStringLiteral("-O"),
                       QStringLiteral("width=1000"), pagePath(program)},
        packagingSetup());
    if (!ranToEnd(result) || result.exitCode != 0) {
        *errorText = QStringLiteral("mandoc could not render the page: ") + QString::fromUtf8(result.err);
        return QString();
    }
    QString text = QString::fromUtf8(result.out);
    // Bold and underlined letters come as overstrikes: "x\bx" and "_\bx".
    text.remove(QRegularExpression(QStringLiteral(".\\x08")));
    return text;
}

// The names of the options the page lists as items of its OPTIONS section.
QSet<QString> listedOptions(const QString &rendered)
{
    QSet<QString> names;
    bool inOptions = false;
    const QStringList lines = rendered.split(QLatin1Char('\n'));
    static const QRegularExpression itemLine(QStringLiteral("^ {7}(-\\S.*)$"));
    for (const QString &line : lines) {
        if (!line.isEmpty() && line.at(0).isUpper()) {
            inOptions = line == QLatin1String("OPTIONS");
            continue;
        }
        if (!inOptions)
            continue;
        const QRegularExpressionMatch match = itemLine.match(line);
        if (!match.hasMatch())
            continue;
        for (const QString &part : match.captured(1).split(QStringLiteral(", ")))
            names.insert(part.section(QLatin1Char(' '), 0, 0));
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
    const ProgramResult result = runProgram(mandocPath(),
                                            {QStringLiteral("-T"), QStringLiteral("lint"), QStringLiteral("-W"),
                                             QStringLiteral("warning"), pagePath(program)},
                                            packagingSetup());
    QVERIFY(ranToEnd(result));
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
    const ProgramResult help = runProgram(programPath(program), {QStringLiteral("--help")}, packagingSetup());
    QVERIFY(ranToEnd(help));
    QCOMPARE(help.exitCode, 0);
    const QStringList accepted = acceptedOptions(help.out);
    // Help, version and the program's own options at the least.
    QVERIFY2(accepted.contains(QStringLiteral("--help")) && accepted.contains(QStringLiteral("--version"))
                 && accepted.contains(QStringLiteral("--input")),
             qPrintable(QStringLiteral("could not read the options from: ") + QString::fromUtf8(help.out)));

    QString errorText;
    const QString rendered = renderedPage(program, &errorText);
    QVERIFY2(errorText.isEmpty(), qPrintable(errorText));
    const QSet<QString> listed = listedOptions(rendered);
    QStringList missing;
    for (const QString &name : accepted) {
        if (!listed.contains(name))
            missing.append(name);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not listed under OPTIONS: ") + missing.join(QLatin1Char(' '))));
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
    const ProgramResult result = runProgram(programPath(program), {}, packagingSetup(work.path()));
    QVERIFY(ranToEnd(result));
    QCOMPARE(result.exitCode, 1);
    const QString usage = QString::fromUtf8(result.err).section(QLatin1Char('\n'), 0, 0);
    QVERIFY2(usage.startsWith(QStringLiteral("Usage: ")), qPrintable(usage));

    QString errorText;
    const QString rendered = renderedPage(program, &errorText);
    QVERIFY2(errorText.isEmpty(), qPrintable(errorText));
    QVERIFY2(rendered.simplified().contains(usage.simplified()),
             qPrintable(QStringLiteral("the page does not quote: ") + usage));
}

QTEST_GUILESS_MAIN(TestManPages)
#include "tst_manpages.moc"

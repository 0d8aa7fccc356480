/*
 * Checks that the files the generator writes and the programs' own help and parser messages all
 * agree with each program's TOML table. initTestCase reads the three tables once through Python
 * into m_tables, which the help and parser tests then share. markedSectionsAreWhatTheTablesMakeNow
 * does not use the tables directly: it runs the generator into a fresh folder and compares every
 * file the generator reports, byte for byte, with the copy in the source tree. The help test
 * rebuilds the expected option list from a table and compares it with what helpOptions cuts out of
 * --help. The parser test fills the place markers of a table message and compares the result with
 * standard error.
 */
#include "files.h"
#include "support.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Each program's options and messages are written once, in its TOML table.
// Here: the sections scripts/generate.py writes from them into the manual
// pages, the docs and the completions are what it makes now, byte for byte;
// and the programs themselves say what the tables say: the options of their
// help, in order, with value names and one-line help, and the command line
// parser's messages the tables list.

namespace {

// The generator script; markedSectionsAreWhatTheTablesMakeNow runs it with --into and a temporary
// folder.
const QString generator = QString::fromUtf8(SOURCE_DIR "/scripts/generate.py");

// The three tables as one JSON object, by program, read by Python's own
// TOML reader.
QJsonObject readTables(QString *why)
{
    // The script takes the source folder as its only argument and prints one JSON object keyed by
    // program name. Each table is opened at <source>/<folder>/<program>.toml, so a table moved
    // elsewhere makes the open fail, and readTables then reports why.
    const char script[] = R"(
import json, sys, tomllib
tables = {}
for program, path in (("tessary", "slide-extractor"), ("quorrin", "audio-splitter"), ("lindrow", "transcript-converter")):
    with open(f"{sys.argv[1]}/{path}/{program}.toml", "rb") as file:
        tables[program] = tomllib.load(file)
print(json.dumps(tables))
)";
    const ProgramResult result =
        runProgram(QString::fromUtf8(PYTHON3_BIN), {u"-c"_s, QString::fromUtf8(script), QString::fromUtf8(SOURCE_DIR)},
                   packagingSetup());
    // A failed or abnormal run returns an empty object with Python's standard error as why, and
    // initTestCase turns that into a failure.
    if (result.exitStatus != QProcess::NormalExit || result.exitCode != 0) {
        *why = u"the tables could not be read: "_s + QString::fromUtf8(result.err);
        return {};
    }
    // Output that does not parse as a JSON object yields an empty object here, with why left as
    // the caller passed it.
    return QJsonDocument::fromJson(result.out).object();
}

// The options of a help text, after help, help-all and version: the first
// column ("--fps <fps>") and the description, its wrapped lines joined.
QList<QStringList> helpOptions(const QByteArray &help)
{
    QList<QStringList> options;
    // Lines before the exact line "Options:" are ignored; after it, every non-blank line is read
    // either as an option or as a continuation.
    bool inOptions = false;
    for (const QString &line : QString::fromUtf8(help).split(u'\n')) {
        if (line == u"Options:"_s) {
            inOptions = true;
            continue;
        }
        if (!inOptions || line.trimmed().isEmpty())
            continue;
        // An option line starts with two spaces and a dash, and the first double space after
        // column 2 ends the first column. For example, "  --fps <fps>  Frames per second." puts
        // the gap at 13 and gives {"--fps <fps>", "Frames per second."}.
        if (line.startsWith(u"  -"_s)) {
            const qsizetype gap = line.indexOf(u"  "_s, 2);
            options.append({line.mid(2, gap - 2), line.mid(gap).trimmed()});
        } else if (!options.isEmpty()) {
            // Any other line continues the description of the last option, joined with one space.
            // Such lines before the first option are dropped.
            options.last()[1] += u' ' + line.trimmed();
        }
    }
    // This skips exactly the first three options parsed, whatever they are. With three or fewer,
    // the result is empty.
    return options.mid(3);
}

// The help of one option of a table, its place markers filled as the table
// says the program fills them.
QString tableHelp(const QJsonObject &option)
{
    QString help = option.value(u"help"_s).toString();
    // "help-args" is an array of objects whose "text" replaces %1, %2 and so on in order. For
    // example, help "every %1 seconds" with help-args [{"text": "2"}] gives "every 2 seconds".
    int marker = 1;
    for (const QJsonValue &arg : option.value(u"help-args"_s).toArray())
        help.replace(u"%"_s + QString::number(marker++), arg.toObject().value(u"text"_s).toString());
    return help;
}

// Returns the first entry of the table's "message" array whose id matches, or an empty object when
// none does. An empty object then fails the kind comparison in parserMessagesAreTheTables.
QJsonObject tableMessage(const QJsonObject &table, const QString &id)
{
    for (const QJsonValue &message : table.value(u"message"_s).toArray()) {
        if (message.toObject().value(u"id"_s).toString() == id)
            return message.toObject();
    }
    return {};
}

} // namespace

class TestGenerated : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void markedSectionsAreWhatTheTablesMakeNow();
    void helpListsTheOptionsOfTheTable_data();
    void helpListsTheOptionsOfTheTable();
    void parserMessagesAreTheTables_data();
    void parserMessagesAreTheTables();

private:
    // An object keyed by "tessary", "quorrin" and "lindrow"; each value is that program's parsed
    // table.
    QJsonObject m_tables;
};

void TestGenerated::initTestCase()
{
    QString why;
    m_tables = readTables(&why);
    // Every later test except the generator check reads m_tables, so an empty object stops the
    // whole run here.
    QVERIFY2(!m_tables.isEmpty(), qPrintable(why));
}

void TestGenerated::markedSectionsAreWhatTheTablesMakeNow()
{
    QTemporaryDir fresh;
    QVERIFY(fresh.isValid());
    const ProgramResult result =
        runProgram(QString::fromUtf8(PYTHON3_BIN), {generator, u"--into"_s, fresh.path()}, packagingSetup());
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QVERIFY2(result.exitCode == 0, result.err.constData());
    // The generator's standard output lists each written file as one relative path per line. The
    // same path is read both under the fresh folder and under the source tree.
    const QStringList written = QString::fromUtf8(result.out).split(u'\n', Qt::SkipEmptyParts);
    // Every program's manual page and completion at the least.
    for (const char *program : {"tessary", "quorrin", "lindrow"}) {
        QVERIFY2(written.contains(u"man/%1.1"_s.arg(QLatin1String(program))), qPrintable(written.join(u' ')));
        QVERIFY2(written.contains(u"completions/%1"_s.arg(QLatin1String(program))), qPrintable(written.join(u' ')));
    }
    // Stale files are gathered rather than failing on the first, so the message names them all.
    QStringList stale;
    for (const QString &path : written) {
        const QByteArray made = readFile(QDir(fresh.path()).filePath(path));
        // An empty fresh file fails at once, so an empty checked-in file cannot pass by matching
        // it.
        QVERIFY2(!made.isEmpty(), qPrintable(path));
        if (made != readFile(QString::fromUtf8(SOURCE_DIR "/") + path))
            stale.append(path);
    }
    QVERIFY2(stale.isEmpty(), qPrintable(u"stale; run scripts/generate.py: "_s + stale.join(u' ')));
}

void TestGenerated::helpListsTheOptionsOfTheTable_data()
{
    QTest::addColumn<QString>("program");
    for (const char *name : {"tessary", "quorrin", "lindrow"})
        QTest::addRow("%s's help lists its table's options, in order, as the table words them", name)
            << QString::fromLatin1(name);
}

void TestGenerated::helpListsTheOptionsOfTheTable()
{
    QFETCH(QString, program);
    const ProgramResult help = runProgram(programPath(program), {u"--help"_s}, packagingSetup());
    QCOMPARE(help.exitStatus, QProcess::NormalExit);
    QCOMPARE(help.exitCode, 0);

    const QJsonObject table = m_tables.value(program).toObject();
    QList<QStringList> expected;
    for (const QJsonValue &value : table.value(u"option"_s).toArray()) {
        const QJsonObject option = value.toObject();
        // Builds the expected first column: "--" plus the name, then " <value>" when the table
        // gives a value name. For example, name "fps" with value "fps" gives "--fps <fps>", the
        // same shape helpOptions cuts from the help.
        QString column = u"--"_s + option.value(u"name"_s).toString();
        if (option.contains(u"value"_s))
            column += u" <%1>"_s.arg(option.value(u"value"_s).toString());
        expected.append({column, tableHelp(option)});
    }
    // Requires at least three options, so that a misread table with no options cannot match a help
    // text that has none of its own.
    QVERIFY(expected.size() >= 3);
    QCOMPARE(helpOptions(help.out), expected);
    // The table's description must appear verbatim somewhere in the help's bytes, not only among
    // the options.
    QVERIFY2(help.out.contains(table.value(u"description"_s).toString().toUtf8()), help.out.constData());
}

void TestGenerated::parserMessagesAreTheTables_data()
{
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("fills"); // what the program puts for the table's place markers

    // Adds three rows per program, nine in all. The unknown option is filled without its dashes
    // and the other two are filled with them, as each program prints them.
    for (const QString &program : {u"tessary"_s, u"quorrin"_s, u"lindrow"_s}) {
        const QByteArray name = program.toUtf8();
        QTest::addRow("%s names an option it does not have", name.constData())
            << program << QStringList{u"--input"_s, u"x"_s, u"--bogus"_s} << u"unknownOption"_s
            << QStringList{u"bogus"_s};
        QTest::addRow("%s names the option whose value is missing", name.constData())
            << program << QStringList{u"--input"_s} << u"missingValue"_s << QStringList{u"--input"_s};
        QTest::addRow("%s names the option that takes no value", name.constData())
            << program << QStringList{u"--version=2"_s} << u"unexpectedValue"_s << QStringList{u"--version"_s};
    }
}

void TestGenerated::parserMessagesAreTheTables()
{
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, id);
    QFETCH(QStringList, fills);

    const QJsonObject message = tableMessage(m_tables.value(program).toObject(), id);
    QCOMPARE(message.value(u"kind"_s).toString(), u"parser"_s);
    QString expected = message.value(u"text"_s).toString();
    // Place markers are filled in order. A % left over means the table has more markers than the
    // row fills, and this is caught before the program runs.
    for (qsizetype marker = 0; marker < fills.size(); ++marker)
        expected.replace(u"%"_s + QString::number(marker + 1), fills.at(marker));
    QVERIFY(!expected.contains(u'%'));

    QTemporaryDir work;
    QVERIFY(work.isValid());
    // The program runs in an empty temporary working folder, so the last check can show that a
    // failed parse wrote nothing there.
    const ProgramResult result = runProgram(programPath(program), arguments, packagingSetup(work.path()));
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    // The whole of standard error must be the message plus one newline. When the message has no
    // "exit", the expected exit code is 1.
    QCOMPARE(QString::fromUtf8(result.err), expected + u'\n');
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, message.value(u"exit"_s).toInt(1));
    QCOMPARE(QDir(work.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

QTEST_GUILESS_MAIN(TestGenerated)
#include "tst_generated.moc"

#include "files.h"
#include "media.h"
#include "support.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// The examples of the README and the docs that show the demo talk, run as
// printed on the talk scripts/demo-talk.sh makes, each giving what the page
// shows. A marked block is one of:
//
//   <!-- demo -->            before a ```console block: each "$ " line is a
//                            command, the lines up to the next one what it
//                            prints on standard output ("..." stands for any
//                            number of lines)
//   <!-- recipe: NAME -->    before a ```sh block: a script, which prints
//                            nothing
//   <!-- demo: answers -->   the speech service answers each part of
//                            parts.json with its transcript, stood in for by
//                            scripts/demo-answers.py
//
// The pages run in order in one folder, each block after the one before.

namespace {

struct Step
{
    QString command; // for bash; empty for the speech service's answers
    QStringList expected; // the lines shown under a command
    int line = 0; // where the page shows it, counted from 1
};

// The marked blocks of a page, in order. False with why when a block is not
// closed, or a marker stands before no block.
bool readSteps(const QString &page, QList<Step> *steps, QString *why)
{
    const QStringList lines = QString::fromUtf8(readFile(page)).split(u'\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (lines.at(i) == u"<!-- demo: answers -->"_s) {
            steps->append({QString(), {}, int(i + 1)});
            continue;
        }
        const bool console = lines.at(i) == u"<!-- demo -->"_s;
        if (!console && !lines.at(i).startsWith(u"<!-- recipe: "_s))
            continue;
        const QString fence = console ? u"```console"_s : u"```sh"_s;
        if (lines.value(i + 1) != fence) {
            *why = u"%1:%2: the marker stands before no %3 block"_s.arg(page).arg(i + 1).arg(fence);
            return false;
        }
        qsizetype j = i + 2;
        QStringList block;
        for (; j < lines.size() && lines.at(j) != u"```"_s; ++j)
            block.append(lines.at(j));
        if (j == lines.size()) {
            *why = u"%1:%2: the block is not closed"_s.arg(page).arg(i + 2);
            return false;
        }
        if (!console) {
            steps->append({block.join(u'\n'), {}, int(i + 2)});
        } else {
            for (qsizetype k = 0; k < block.size(); ++k) {
                if (block.at(k).startsWith(u"$ "_s))
                    steps->append({block.at(k).mid(2), {}, int(i + 3 + k)});
                else if (!steps->isEmpty())
                    steps->last().expected.append(block.at(k));
            }
        }
        i = j;
    }
    return true;
}

// Whether the lines printed are the lines shown, "..." standing for any
// number of lines.
bool matches(const QStringList &shown, qsizetype s, const QStringList &printed, qsizetype p)
{
    if (s == shown.size())
        return p == printed.size();
    if (shown.at(s) == u"..."_s) {
        for (qsizetype skip = p; skip <= printed.size(); ++skip) {
            if (matches(shown, s + 1, printed, skip))
                return true;
        }
        return false;
    }
    return p < printed.size() && shown.at(s) == printed.at(p) && matches(shown, s + 1, printed, p + 1);
}

} // namespace

class TestExamples : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void everyConsoleBlockOfTheReadmeShowsTheDemo();
    void examplesGiveWhatThePagesShow_data();
    void examplesGiveWhatThePagesShow();

private:
    QTemporaryDir m_work;
    QString m_talk;
};

void TestExamples::initTestCase()
{
    SKIP_WITHOUT_MEDIA_TOOLS();
    QVERIFY2(!QStandardPaths::findExecutable(u"espeak-ng"_s).isEmpty(),
             "espeak-ng is not installed; scripts/setup.sh installs it");
    QVERIFY(m_work.isValid());
    m_talk = m_work.filePath(u"talk"_s);
    QVERIFY(QDir().mkpath(m_talk));
    const ProgramResult made =
        runProgram(QString::fromUtf8(SOURCE_DIR "/scripts/demo-talk.sh"), {m_talk}, packagingSetup());
    QCOMPARE(made.exitStatus, QProcess::NormalExit);
    QVERIFY2(made.exitCode == 0, made.err.constData());
}

void TestExamples::everyConsoleBlockOfTheReadmeShowsTheDemo()
{
    // A command shown in the README without a marker would go untested.
    const QStringList lines = QString::fromUtf8(readFile(QString::fromUtf8(SOURCE_DIR "/README.md"))).split(u'\n');
    const qsizetype consoleBlocks = lines.count(u"```console"_s);
    QVERIFY(consoleBlocks > 0);
    qsizetype marked = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines.at(i) == u"```console"_s && lines.at(i - 1) == u"<!-- demo -->"_s)
            ++marked;
    }
    QCOMPARE(marked, consoleBlocks);
}

void TestExamples::examplesGiveWhatThePagesShow_data()
{
    QTest::addColumn<QString>("page");
    QTest::newRow("the README, from the talk to subtitles joined from the parts") << u"README.md"_s;
    QTest::newRow("the tessary guide") << u"docs/tessary.md"_s;
    QTest::newRow("the quorrin guide") << u"docs/quorrin.md"_s;
    QTest::newRow("the lindrow guide") << u"docs/lindrow.md"_s;
}

void TestExamples::examplesGiveWhatThePagesShow()
{
    QFETCH(QString, page);
    const QString path = QString::fromUtf8(SOURCE_DIR "/") + page;
    QList<Step> steps;
    QString why;
    QVERIFY2(readSteps(path, &steps, &why), qPrintable(why));
    QVERIFY2(!steps.isEmpty(), qPrintable(page + u" shows nothing of the demo talk"_s));

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList search;
    for (const char *program : {TESSARY_BIN, QUORRIN_BIN, LINDROW_BIN})
        search.append(QFileInfo(QString::fromUtf8(program)).absolutePath());
    search.append(environment.value(u"PATH"_s));
    environment.insert(u"PATH"_s, search.join(u':'));
    ProgramSetup setup = packagingSetup(m_talk);
    setup.environment = environment;

    for (const Step &step : steps) {
        const QString where = u"%1:%2: %3"_s.arg(page).arg(step.line).arg(step.command);
        const ProgramResult result =
            step.command.isEmpty()
                ? runProgram(QString::fromUtf8(SOURCE_DIR "/scripts/demo-answers.py"), {u"parts.json"_s, u"talk.vtt"_s},
                             setup)
                : runProgram(u"bash"_s, {u"--noprofile"_s, u"--norc"_s, u"-o"_s, u"pipefail"_s, u"-c"_s, step.command},
                             setup);
        QVERIFY2(result.exitStatus == QProcess::NormalExit && result.exitCode == 0,
                 qPrintable(where + u"\n"_s + QString::fromUtf8(result.err)));
        QVERIFY2(result.err.isEmpty(),
                 qPrintable(where + u"\nwrote on standard error: "_s + QString::fromUtf8(result.err)));
        QStringList printed = QString::fromUtf8(result.out).split(u'\n');
        if (printed.last().isEmpty())
            printed.removeLast();
        QVERIFY2(matches(step.expected, 0, printed, 0), qPrintable(where + u"\nshown:\n"_s + step.expected.join(u'\n')
                                                                   + u"\nprinted:\n"_s + printed.join(u'\n')));
    }
}

QTEST_GUILESS_MAIN(TestExamples)
#include "tst_examples.moc"

/*
 * Checks readLindrowOptions in-process, on command lines parsed by a QCommandLineParser that
 * declareLindrowOptions set up. Each test first requires the parser itself to accept the
 * arguments, so every refusal seen comes from readLindrowOptions. refusals checks the
 * OptionsRefusal kind, the exact message and that options is left alone. acceptedCommandLines
 * checks that success leaves errorText alone and yields the two files and a rate that
 * frameRateText writes back.
 */
#include "options.h"

#include <QCommandLineParser>
#include <QTest>

using namespace Qt::StringLiterals;

// Lets OptionsRefusal sit in a test data column and come back through QFETCH, both of which store
// values in QVariant.
Q_DECLARE_METATYPE(OptionsRefusal)

// lindrow's command line read in-process: what each refusal says, in which
// order they come, and what an accepted command line asks for. The program
// itself is run only for what only it shows (tst_cli.cpp: the help, the
// usage with the help after it, an invalid rate, the conversions).
class TestOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusals_data();
    void refusals();
    void acceptedCommandLines_data();
    void acceptedCommandLines();
};

namespace {

// The two options an accepted line needs; rows append --fps to it.
const QStringList files{u"--input"_s, u"talk.txt"_s, u"--output"_s, u"out.vtt"_s};
// The one message every Usage row expects, whatever is missing or extra.
const QString usage = u"Usage: lindrow --input input.txt --output output.vtt"_s;

} // namespace

void TestOptions::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<OptionsRefusal>("refusal");
    QTest::addColumn<QString>("message");

    const OptionsRefusal usageRefusal = OptionsRefusal::Usage;
    QTest::newRow("no options at all") << QStringList() << usageRefusal << usage;
    QTest::newRow("only --input") << QStringList{u"--input"_s, u"a.txt"_s} << usageRefusal << usage;
    QTest::newRow("only --output") << QStringList{u"--output"_s, u"b.vtt"_s} << usageRefusal << usage;
    // --input= gives the option an empty value, which is refused like a missing one.
    QTest::newRow("an empty --input value")
        << QStringList{u"--input="_s, u"--output"_s, u"b.vtt"_s} << usageRefusal << usage;
    QTest::newRow("an empty --output value")
        << QStringList{u"--input"_s, u"a.txt"_s, u"--output"_s, QString()} << usageRefusal << usage;
    // A leftover positional argument is refused even with both options present.
    QTest::newRow("an argument that belongs to no option")
        << QStringList{u"--input"_s, u"a.txt"_s, u"--output"_s, u"b.vtt"_s, u"c.vtt"_s} << usageRefusal << usage;
    QTest::newRow("a second input given without its option")
        << QStringList{u"a.txt"_s, u"--input"_s, u"a.txt"_s, u"--output"_s, u"b.vtt"_s} << usageRefusal << usage;
    // Output is missing and the rate is bad, yet Usage is expected, so the presence checks come
    // before the rate check.
    QTest::newRow("the usage comes before an invalid rate")
        << QStringList{u"--input"_s, u"a.txt"_s, u"--fps"_s, u"pal"_s} << usageRefusal << usage;

    // Each InvalidFps message repeats the value as given, even when it is empty.
    const OptionsRefusal fps = OptionsRefusal::InvalidFps;
    QTest::newRow("a whole number that is no rate")
        << files + QStringList{u"--fps"_s, u"29"_s} << fps << u"Invalid fps value: 29"_s;
    QTest::newRow("a rounded NTSC rate") << files + QStringList{u"--fps=23.98"_s} << fps
                                         << u"Invalid fps value: 23.98"_s;
    QTest::newRow("a word") << files + QStringList{u"--fps"_s, u"pal"_s} << fps << u"Invalid fps value: pal"_s;
    QTest::newRow("an empty value") << files + QStringList{u"--fps="_s} << fps << u"Invalid fps value: "_s;
    // 30.0 is refused although 30 is accepted, because the text must match, not the number. The
    // input's name plays no part in the refusal.
    QTest::newRow("a rate with a decimal point that names a whole rate")
        << QStringList{u"--input"_s, u"missing.txt"_s, u"--output"_s, u"out.vtt"_s, u"--fps"_s, u"30.0"_s} << fps
        << u"Invalid fps value: 30.0"_s;
    // Only the last --fps value is checked, so an accepted 25 before it does not help.
    QTest::newRow("the last --fps given is the one checked")
        << files + QStringList{u"--fps"_s, u"25"_s, u"--fps"_s, u"26"_s} << fps << u"Invalid fps value: 26"_s;
}

void TestOptions::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(OptionsRefusal, refusal);
    QFETCH(QString, message);

    QCommandLineParser parser;
    declareLindrowOptions(&parser);
    // The program name goes first because the parser takes the first element as the program, not
    // as an argument.
    QVERIFY2(parser.parse(QStringList{u"lindrow"_s} + arguments), qPrintable(parser.errorText()));

    LindrowOptions options;
    // A marker value, so the last compare shows a refusal does not write inputFile.
    options.inputFile = u"untouched"_s;
    QString errorText;
    QCOMPARE(readLindrowOptions(parser, &options, &errorText), refusal);
    QCOMPARE(errorText, message);
    QCOMPARE(options.inputFile, u"untouched"_s);
}

void TestOptions::acceptedCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("rate");

    // Without --fps the rate is 25, seen through frameRateText.
    QTest::newRow("the rate is 25 without --fps") << files << u"talk.txt"_s << u"out.vtt"_s << u"25"_s;
    QTest::newRow("--fps 25 is the same as no --fps")
        << files + QStringList{u"--fps"_s, u"25"_s} << u"talk.txt"_s << u"out.vtt"_s << u"25"_s;
    // Options may come in any order, with '=' joining option and value.
    QTest::newRow("a drop-frame rate, option and value in one")
        << QStringList{u"--fps=29.97"_s, u"--output=out.vtt"_s, u"--input=talk.txt"_s} << u"talk.txt"_s << u"out.vtt"_s
        << u"29.97"_s;
    QTest::newRow("a film rate") << files + QStringList{u"--fps"_s, u"23.976"_s} << u"talk.txt"_s << u"out.vtt"_s
                                 << u"23.976"_s;
    // "-" is taken as a plain value for both files.
    QTest::newRow("standard input and output")
        << QStringList{u"--input"_s, u"-"_s, u"--output"_s, u"-"_s, u"--fps"_s, u"60"_s} << u"-"_s << u"-"_s << u"60"_s;
    // A value that starts with dashes is still read as the option's value, not as an option.
    QTest::newRow("a file name that starts with a dash")
        << QStringList{u"--input"_s, u"-talk.txt"_s, u"--output"_s, u"--x.vtt"_s} << u"-talk.txt"_s << u"--x.vtt"_s
        << u"25"_s;
    // A repeated --input keeps the last value.
    QTest::newRow("the last --input given is the one read")
        << QStringList{u"--input"_s, u"a.txt"_s, u"--input"_s, u"b.txt"_s, u"--output"_s, u"out.vtt"_s} << u"b.txt"_s
        << u"out.vtt"_s << u"25"_s;
}

void TestOptions::acceptedCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, input);
    QFETCH(QString, output);
    QFETCH(QString, rate);

    QCommandLineParser parser;
    declareLindrowOptions(&parser);
    QVERIFY2(parser.parse(QStringList{u"lindrow"_s} + arguments), qPrintable(parser.errorText()));

    LindrowOptions options;
    // A marker value, so the compare after shows that success leaves errorText untouched.
    QString errorText = u"untouched"_s;
    QCOMPARE(readLindrowOptions(parser, &options, &errorText), OptionsRefusal::None);
    QCOMPARE(errorText, u"untouched"_s);
    QCOMPARE(options.inputFile, input);
    QCOMPARE(options.outputFile, output);
    QCOMPARE(frameRateText(options.rate), rate);
}

QTEST_GUILESS_MAIN(TestOptions)
#include "tst_options.moc"

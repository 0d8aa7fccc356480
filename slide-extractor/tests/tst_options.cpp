/*
 * Builds a QCommandLineParser the way the program does, then hands it to readOptions with the same
 * OptionList from declareOptions. Each row's outcome is then checked against its columns. The
 * checks cover the refusal kind, the error text, the fields of TessaryOptions, and the state of
 * the current folder. init() and cleanup() give every row a fresh, empty temporary folder as the
 * current folder, so any file that option reading made would show up there.
 */
#include "options.h"

#include <QCommandLineParser>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Registering both enums lets them serve as data-table columns and be fetched with QFETCH.
Q_DECLARE_METATYPE(OptionsRefusal)
Q_DECLARE_METATYPE(CompareMode)

// tessary's command line read in-process: what each refusal says, in which
// order they come when two faults meet, and what an accepted command line
// asks for. The program itself is run only for what only it shows
// (tst_cli.cpp and tst_outputs.cpp: the help, the usage with the help after
// it, the exit code and standard error of a refusal, nothing made on disk
// and no ffmpeg started).
class TestOptions : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void refusals_data();
    void refusals();
    void acceptedCommandLines_data();
    void acceptedCommandLines();

private:
    // Owned per row: created in init and deleted in cleanup. The current folder points into it
    // while a row runs.
    QTemporaryDir *m_temp = nullptr;
    // The folder that was current before init, which cleanup puts back.
    QString m_previousFolder;
};

namespace {

// A complete minimal command line, so each value row gets past the usage check and reaches the one
// value it breaks.
const QStringList talk{u"--input"_s, u"talk.mp4"_s, u"--out"_s, u"out"_s};

// The parser as the program sets it up.
bool parse(const QStringList &arguments, QCommandLineParser *parser, const OptionList &options)
{
    parser->addHelpOption();
    parser->addVersionOption();
    addOptions(parser, options);
    // QCommandLineParser::parse takes the first element as the program name, so one is prepended.
    // A false return means the parser itself refused, and the callers treat that as a failure:
    // every refusal tested here must come from readOptions.
    return parser->parse(QStringList{u"tessary"_s} + arguments);
}

// The refusal rows of one value: each row's arguments follow the talk.
void addValueRows(const QString &message, const QList<std::pair<const char *, QStringList>> &rows)
{
    // One message serves all rows of a call. That is why the area and language rows below make one
    // call per row, so that each message can end with its own text.
    for (const auto &[name, arguments] : rows)
        QTest::newRow(name) << talk + arguments << OptionsRefusal::InvalidValue << message;
}

} // namespace

void TestOptions::init()
{
    // Every row runs in an empty folder, to show that reading the options
    // creates nothing.
    m_temp = new QTemporaryDir;
    // An invalid folder fails the row here, before the current folder is changed.
    QVERIFY(m_temp->isValid());
    m_previousFolder = QDir::currentPath();
    // Relative names such as out or missing/deck.pdf now resolve inside the empty folder.
    QVERIFY(QDir::setCurrent(m_temp->path()));
}

void TestOptions::cleanup()
{
    // The old folder is restored before the temporary one is deleted, so the process is never left
    // in a removed folder.
    QDir::setCurrent(m_previousFolder);
    delete m_temp;
    m_temp = nullptr;
}

void TestOptions::refusals_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<OptionsRefusal>("refusal");
    QTest::addColumn<QString>("message");

    // Every usage refusal carries this same text, whatever was missing or extra.
    const QString usage = u"Usage: tessary --input file [--out DIR] [--fps N]"_s;
    const OptionsRefusal usageRefusal = OptionsRefusal::Usage;
    QTest::newRow("no options at all") << QStringList() << usageRefusal << usage;
    QTest::newRow("other options but no input")
        << QStringList{u"--out"_s, u"out"_s, u"--fps"_s, u"2"_s} << usageRefusal << usage;
    // An empty input counts as no input rather than as a bad value.
    QTest::newRow("an empty input") << QStringList{u"--input"_s, u""_s, u"--out"_s, u"out"_s} << usageRefusal << usage;
    // Without the talk arguments, the missing input is reported, even though fps 0 would be
    // refused on its own.
    QTest::newRow("no input wins over bad values") << QStringList{u"--fps"_s, u"0"_s} << usageRefusal << usage;
    // QCommandLineParser accepts positional arguments, so this refusal comes from readOptions,
    // which treats any argument outside an option as a usage fault.
    QTest::newRow("an argument that belongs to no option")
        << QStringList{u"--input"_s, u"talk.mp4"_s, u"other.mp4"_s} << usageRefusal << usage;
    QTest::newRow("the input given without its option") << QStringList{u"talk.mp4"_s} << usageRefusal << usage;
    QTest::newRow("an argument of no option wins over an empty pdf name")
        << QStringList{u"--input"_s, u"talk.mp4"_s, u"--pdf"_s, u""_s, u"other.mp4"_s} << usageRefusal << usage;

    // Rows with two faults put the expected loser first on the command line, so the order they
    // show is the order of checking, not of the arguments. The chain they prove runs fps,
    // threshold, video-changes, video-window, compare, ignore, pdf, contact-sheet, ocr,
    // transcript, chapters.
    addValueRows(u"Invalid fps value"_s,
                 {{"fps 2.5 is not an integer", {u"--fps"_s, u"2.5"_s}},
                  {"fps 0", {u"--fps"_s, u"0"_s}},
                  {"fps -3", {u"--fps"_s, u"-3"_s}},
                  {"fps x", {u"--fps"_s, u"x"_s}},
                  {"fps empty", {u"--fps"_s, u""_s}},
                  {"fps too large for 32 bits", {u"--fps"_s, u"4294967297"_s}},
                  {"a bad fps is reported before a bad threshold", {u"--threshold"_s, u"abc"_s, u"--fps"_s, u"0"_s}},
                  {"the last fps given is the one checked", {u"--fps"_s, u"2"_s, u"--fps"_s, u"0"_s}}});
    // A comma decimal such as 1,5 is refused like any other non-number, and it still wins over the
    // bad video values.
    const QString threshold = u"Invalid threshold value"_s;
    addValueRows(threshold, {{"threshold abc", {u"--threshold"_s, u"abc"_s}},
                             {"threshold empty", {u"--threshold"_s, u""_s}},
                             {"a bad threshold is reported before bad video values",
                              {u"--video-window"_s, u"0"_s, u"--video-changes"_s, u"-1"_s, u"--threshold"_s, u"1,5"_s}},
                             {"a bad ignore area with robust mode and a bad threshold reports the threshold",
                              {u"--ignore"_s, u"1"_s, u"--compare"_s, u"robust"_s, u"--threshold"_s, u"t"_s}}});
    addValueRows(u"Invalid video-changes value"_s, {{"video-changes -1", {u"--video-changes"_s, u"-1"_s}},
                                                    {"video-changes 1.5", {u"--video-changes"_s, u"1.5"_s}},
                                                    {"video-changes many", {u"--video-changes"_s, u"many"_s}},
                                                    {"bad video-changes is reported before a bad window",
                                                     {u"--video-window"_s, u"x"_s, u"--video-changes"_s, u"x"_s}}});
    addValueRows(u"Invalid video-window value"_s, {{"video-window 0", {u"--video-window"_s, u"0"_s}},
                                                   {"video-window -15", {u"--video-window"_s, u"-15"_s}},
                                                   {"video-window 1e3", {u"--video-window"_s, u"1e3"_s}},
                                                   {"a bad video-window is reported before a bad compare mode",
                                                    {u"--compare"_s, u"median"_s, u"--video-window"_s, u"0"_s}}});
    addValueRows(u"Invalid compare value"_s, {{"compare median is no mode", {u"--compare"_s, u"median"_s}},
                                              {"compare empty", {u"--compare"_s, u""_s}},
                                              {"compare Robust in capitals", {u"--compare"_s, u"Robust"_s}},
                                              {"compare AUTO in capitals", {u"--compare"_s, u"AUTO"_s}},
                                              {"a bad compare mode is reported before a bad ignore area",
                                               {u"--ignore"_s, u"x"_s, u"--compare"_s, u"fast"_s}}});

    // Each area is refused on its own, and the message quotes it as given. Together with the
    // accepted rows, these show that an area needs exactly four comma-separated values. Pixels
    // must be integers. A percentage may carry a minus sign and a fraction, but no plus sign,
    // exponent, leading percent sign or space before the %. Width and height must be above zero.
    const QList<std::pair<const char *, QString>> areas = {
        {"ignore with three numbers", u"1,2,3"_s},
        {"ignore with five numbers", u"1,2,3,4,5"_s},
        {"ignore with words", u"a,b,c,d"_s},
        {"ignore with a fraction", u"1.5,2,3,4"_s},
        {"ignore with x separators", u"10x20x30x40"_s},
        {"ignore empty", u""_s},
        {"ignore with a width of 0", u"0,0,0,5"_s},
        {"ignore with a negative height", u"0,0,5,-5"_s},
        {"ignore with a percentage width of 0", u"0,0,0%,5"_s},
        {"ignore with a negative percentage height", u"0,0,5,-1%"_s},
        {"ignore with a bare percent sign", u"%,0,5,5"_s},
        {"ignore with nan percent", u"nan%,0,5,5"_s},
        {"ignore with an exponent in a percentage", u"0,0,1e400%,5"_s},
        {"ignore with a percent sign in front", u"0,0,%5,5"_s},
        {"ignore with a space before the percent sign", u"0,0,5 %,5"_s},
        {"ignore with a plus sign on a percentage", u"+5%,0,5,5"_s},
    };
    // One call per area, because each message ends with that area's text.
    for (const auto &[name, area] : areas)
        addValueRows(u"Invalid ignore value: "_s + area, {{name, {u"--ignore"_s, area}}});
    // Areas are checked in the order given, and the first bad one, 9,9,9, is reported; the later y
    // is never reached.
    addValueRows(u"Invalid ignore value: 9,9,9"_s,
                 {{"the first bad of several ignore areas is reported",
                   {u"--ignore"_s, u"0,0,10,10"_s, u"--ignore"_s, u"9,9,9"_s, u"--ignore"_s, u"y"_s}}});
    addValueRows(u"Invalid ignore value: 1,2"_s, {{"a bad ignore area is reported before an empty pdf name",
                                                   {u"--pdf"_s, QString(), u"--ignore"_s, u"1,2"_s}}});

    // --pdf= yields an empty value, and as the last --pdf it is the one checked, even after the
    // valid deck.pdf.
    addValueRows(u"Invalid pdf value"_s,
                 {{"an empty pdf name", {u"--pdf"_s, QString()}},
                  {"an empty pdf name is reported before an empty contact sheet name",
                   {u"--contact-sheet"_s, QString(), u"--pdf"_s, QString()}},
                  {"an empty pdf name after a good one", {u"--pdf"_s, u"deck.pdf"_s, u"--pdf="_s}}});
    // No write check on missing/deck.pdf comes ahead of the empty contact sheet name.
    addValueRows(u"Invalid contact-sheet value"_s,
                 {{"an empty contact sheet name", {u"--contact-sheet"_s, QString()}},
                  {"an empty contact sheet name is reported before a pdf that cannot be written",
                   {u"--contact-sheet"_s, QString(), u"--pdf"_s, u"missing/deck.pdf"_s}},
                  {"an empty contact sheet name is reported before a bad ocr language",
                   {u"--ocr"_s, u"e n g"_s, u"--contact-sheet"_s, QString()}}});
    // A language list is a set of plain words joined by single plus signs. Spaces, commas, empty
    // parts and paths are refused. A language that is merely not installed is still accepted, as
    // acceptedCommandLines shows.
    const QList<std::pair<const char *, QString>> languages = {
        {"ocr with no language", u""_s},
        {"ocr with a space in a language", u"e ng"_s},
        {"ocr with an empty language after the plus", u"eng+"_s},
        {"ocr with two plus signs", u"eng++deu"_s},
        {"ocr with a path for a language", u"../eng"_s},
        {"ocr with languages joined by a comma", u"eng,deu"_s},
    };
    for (const auto &[name, language] : languages)
        addValueRows(u"Invalid ocr value: "_s + language, {{name, {u"--ocr"_s, language}}});
    addValueRows(u"Invalid ocr value: x y"_s, {{"a bad ocr language is reported before an empty transcript name",
                                                {u"--transcript"_s, QString(), u"--ocr"_s, u"x y"_s}}});
    // In the last row, the empty name is given twice, and the refusal comes before any transcript
    // file could be read.
    addValueRows(u"Invalid transcript value"_s,
                 {{"an empty transcript name", {u"--transcript"_s, QString()}},
                  {"an empty transcript name is reported before an empty chapters name",
                   {u"--chapters"_s, QString(), u"--transcript"_s, QString()}},
                  {"an empty transcript name is reported before a missing transcript is read",
                   {u"--transcript"_s, QString(), u"--transcript"_s, QString()}}});
    addValueRows(u"Invalid chapters value"_s,
                 {{"an empty chapters name", {u"--chapters"_s, QString()}},
                  {"an empty chapters name with good text options",
                   {u"--ocr"_s, u"eng"_s, u"--transcript"_s, u"talk.vtt"_s, u"--chapters"_s, QString()}}});
}

void TestOptions::refusals()
{
    QFETCH(QStringList, arguments);
    QFETCH(OptionsRefusal, refusal);
    QFETCH(QString, message);

    // The same option objects go to the parser and to readOptions, which reads values through
    // them.
    const OptionList options = declareOptions();
    QCommandLineParser parser;
    // --json is appended to every row, so the check that values.json stays false shows that a
    // refusal fills in nothing, not even a valid flag.
    QVERIFY2(parse(arguments + QStringList{u"--json"_s}, &parser, options), qPrintable(parser.errorText()));

    TessaryOptions values;
    // A value no reading would produce, to show that a refusal leaves the input field as it was.
    values.inputPath = u"untouched"_s;
    QString errorText;
    QCOMPARE(readOptions(parser, options, &values, &errorText), refusal);
    QCOMPARE(errorText, message);
    QCOMPARE(values.inputPath, u"untouched"_s);
    QVERIFY(!values.json);
    // Nothing may appear in the temporary folder, whether the options are accepted or refused.
    QCOMPARE(QDir(m_temp->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void TestOptions::acceptedCommandLines_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("fps");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<CompareMode>("mode");
    QTest::addColumn<bool>("thresholdGiven");
    // The number of entries in scaledAreas, one per accepted --ignore.
    QTest::addColumn<int>("areas");
    // Whether a stretch of moving picture ends where the moving picture ends;
    // the mean comparison asked for by name keeps its stretches as they were.
    QTest::addColumn<bool>("stretchEndsWithMotion");
    QTest::addColumn<QStringList>("textOptions"); // --ocr, --transcript and --chapters as read

    // Null strings stand for unset --ocr, --transcript and --chapters; QString compares null and
    // empty as equal.
    const QStringList none{QString(), QString(), QString()};
    // The defaults: fps 1, threshold 0.99, automatic comparison, no areas, and stretches that end
    // with the motion.
    QTest::newRow("the defaults: the comparison is chosen by itself")
        << QStringList() << 1 << 0.99 << CompareMode::Auto << false << 0 << true << none;
    QTest::newRow("the comparison chosen by itself keeps a threshold given")
        << QStringList{u"--compare"_s, u"auto"_s, u"--threshold"_s, u"0.99"_s} << 1 << 0.99 << CompareMode::Auto << true
        << 0 << true << none;
    // Only mean mode named on the command line turns stretchEndsWithMotion off; auto and robust
    // leave it on.
    QTest::newRow("the mean comparison at its threshold")
        << QStringList{u"--compare"_s, u"mean"_s} << 1 << 0.99 << CompareMode::Mean << false << 0 << false << none;
    // Without --threshold, robust mode takes robustDefaultThreshold in place of 0.99, and
    // thresholdGiven stays false.
    QTest::newRow("robust mode brings its own threshold")
        << QStringList{u"--compare"_s, u"robust"_s} << 1 << robustDefaultThreshold << CompareMode::Robust << false << 0
        << true << none;
    // A given threshold wins over robust mode's own one, whichever option comes first.
    QTest::newRow("a threshold given stays in robust mode, given before or after it")
        << QStringList{u"--threshold"_s, u"0.99"_s, u"--compare"_s, u"robust"_s} << 1 << 0.99 << CompareMode::Robust
        << true << 0 << true << none;
    // The threshold is not range-checked, so -1 is taken as it is; fps accepts values up to the
    // largest int.
    QTest::newRow("a threshold of any number, and the largest rate")
        << QStringList{u"--threshold"_s, u"-1"_s, u"--fps"_s, u"2147483647"_s} << 2147483647 << -1.0
        << CompareMode::Auto << true << 0 << true << none;
    // Three --ignore options give three areas. Negative starts, percentages above 100 and a
    // percentage too large for any frame are all accepted.
    QTest::newRow("areas in pixels and percent, one partly outside the frame")
        << QStringList{u"--ignore"_s,      u"0,83%,100%,17%"_s, u"--ignore"_s,
                       u"-5,-5,100,100"_s, u"--ignore"_s,       u"-12.5%,-3,200.25%,99999999999999999999%"_s}
        << 1 << 0.99 << CompareMode::Auto << false << 3 << true << none;
    QTest::newRow("pixel counts may carry a plus sign as well as a minus sign")
        << QStringList{u"--ignore"_s, u"+5,-5,+10,10"_s} << 1 << 0.99 << CompareMode::Auto << false << 1 << true
        << none;
    // The paths are stored exactly as given; neither the missing files nor the missing folder are
    // checked at this stage.
    QTest::newRow("one language, a transcript and chapters; the files are not looked at yet")
        << QStringList{u"--ocr"_s, u"eng"_s, u"--transcript"_s, u"missing.vtt"_s, u"--chapters"_s, u"missing/ch.vtt"_s}
        << 1 << 0.99 << CompareMode::Auto << false << 0 << true
        << QStringList{u"eng"_s, u"missing.vtt"_s, u"missing/ch.vtt"_s};
    QTest::newRow("several languages, and a language whose data is not installed")
        << QStringList{u"--ocr"_s, u"eng+chi_sim+xx9"_s} << 1 << 0.99 << CompareMode::Auto << false << 0 << true
        << QStringList{u"eng+chi_sim+xx9"_s, QString(), QString()};
    // Coordinates at the largest int, whose position plus size passes it, are still accepted,
    // giving two areas.
    QTest::newRow("areas reaching past the largest coordinate")
        << QStringList{u"--ignore"_s, u"2147483647,0,1,1"_s, u"--ignore"_s, u"50,50,2147483647,2147483647"_s} << 1
        << 0.99 << CompareMode::Auto << false << 2 << true << none;
}

void TestOptions::acceptedCommandLines()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, fps);
    QFETCH(double, threshold);
    QFETCH(CompareMode, mode);
    QFETCH(bool, thresholdGiven);
    QFETCH(int, areas);
    QFETCH(bool, stretchEndsWithMotion);
    QFETCH(QStringList, textOptions);

    const OptionList options = declareOptions();
    QCommandLineParser parser;
    QVERIFY2(parse(talk + arguments, &parser, options), qPrintable(parser.errorText()));

    TessaryOptions values;
    // Preset so that an acceptance can be seen to leave the error text alone.
    QString errorText = u"untouched"_s;
    QCOMPARE(readOptions(parser, options, &values, &errorText), OptionsRefusal::None);
    QCOMPARE(errorText, u"untouched"_s);
    QCOMPARE(values.inputPath, u"talk.mp4"_s);
    QCOMPARE(values.outputDir, u"out"_s);
    QCOMPARE(values.segmentation.fps, fps);
    QCOMPARE(values.segmentation.comparison.threshold, threshold);
    QCOMPARE(values.segmentation.comparison.mode, mode);
    QCOMPARE(values.segmentation.thresholdGiven, thresholdGiven);
    QCOMPARE(values.segmentation.comparison.scaledAreas.size(), areas);
    QCOMPARE(values.segmentation.stretchEndsWithMotion, stretchEndsWithMotion);
    // The area texts are kept as the parser returns them, in order, next to the parsed areas.
    QCOMPARE(values.ignoreTexts, parser.values(options.ignore));
    // No row sets these, so every accepted line must carry their defaults of 5 and 15.
    QCOMPARE(values.segmentation.videoChanges, 5);
    QCOMPARE(values.segmentation.videoWindow, 15);
    QVERIFY(values.pdfPath.isEmpty());
    QVERIFY(values.contactSheetPath.isEmpty());
    QVERIFY(!values.json);
    // The three text options are compared as one list against the textOptions column, so an unset
    // option must read back empty.
    QCOMPARE(QStringList({values.ocrLanguages, values.transcriptPath, values.chaptersPath}), textOptions);
    // Even with missing transcript and chapter paths, an accepted line leaves the temporary folder
    // empty.
    QCOMPARE(QDir(m_temp->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

QTEST_GUILESS_MAIN(TestOptions)
#include "tst_options.moc"

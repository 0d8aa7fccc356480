/*
 * Checks the bash completion files of tessary, quorrin and lindrow by running each in real bash
 * with bash-completion loaded. complete hands a typed line to a small bash harness, which runs in
 * a temporary folder that initTestCase fills with empty files and two folders. It returns the
 * sorted answers. One test compares them with a table; the other checks that every long option a
 * program's --help lists is offered after "--".
 */
#include "support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The harness sources this script before the completion file; initTestCase fails when it is
// missing.
const char bashCompletionScript[] = "/usr/share/bash-completion/bash_completion";

// Loads bash-completion and one of our completion files, splits the typed line
// into words the way bash does for these lines (an "=" is a word of its own),
// asks the function registered for the command, and prints its answer sorted.
const char harness[] = R"(
source "$1" || exit 3
source "$2" || exit 4
line=$3
spaced=${line//=/ = }
read -r -a COMP_WORDS <<< "$spaced"
[[ $line == *' ' || $line == *= ]] && COMP_WORDS+=('')
COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))
COMP_LINE=$line
COMP_POINT=${#line}
registered=$(complete -p "${COMP_WORDS[0]}") || exit 5
fn=$(sed -n 's/.*-F \([^ ]*\) .*/\1/p' <<< "$registered")
[[ -n $fn ]] || exit 6
COMPREPLY=()
"$fn" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
(( ${#COMPREPLY[@]} )) && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
exit 0
)";

} // namespace

class TestCompletion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void offersWhatFitsTheWordBeingTyped_data();
    void offersWhatFitsTheWordBeingTyped();
    void offersEveryLongOptionTheProgramAccepts_data();
    void offersEveryLongOptionTheProgramAccepts();

private:
    QStringList complete(const QString &line);

    QTemporaryDir m_folder;
};

void TestCompletion::initTestCase()
{
    QVERIFY2(QFileInfo::exists(QString::fromLatin1(bashCompletionScript)),
             "bash-completion is not installed; scripts/setup.sh installs it");
    QVERIFY(m_folder.isValid());
    QDir folder(m_folder.path());
    // The names mix letter cases and extensions so filters by extension and by case can be told
    // apart; the files are created empty.
    for (const char *name :
         {"talk.wav", "LOUD.WAV", "Mixed.Mp3", "song.mp3", "notes.txt", "talk.vtt", "deck.pdf", "sheet.png"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(folder.mkdir(u"slides"_s));
    QVERIFY(folder.mkdir(u"sub"_s));
}

void TestCompletion::offersWhatFitsTheWordBeingTyped_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("expected");

    // Expected lists are in the byte order of the LC_ALL=C sort the harness uses: upper-case names
    // such as LOUD.WAV come before lower-case ones.
    const QStringList everything{u"LOUD.WAV"_s, u"Mixed.Mp3"_s, u"deck.pdf"_s, u"notes.txt"_s, u"sheet.png"_s,
                                 u"slides"_s,   u"song.mp3"_s,  u"sub"_s,      u"talk.vtt"_s,  u"talk.wav"_s};
    const QStringList folders{u"slides"_s, u"sub"_s};

    QTest::newRow("tessary after a dash offers all its options")
        << u"tessary --"_s
        << QStringList{u"--chapters"_s,    u"--compare"_s,    u"--contact-sheet"_s, u"--fps"_s,
                       u"--help"_s,        u"--help-all"_s,   u"--ignore"_s,        u"--input"_s,
                       u"--json"_s,        u"--ocr"_s,        u"--out"_s,           u"--pdf"_s,
                       u"--threshold"_s,   u"--transcript"_s, u"--version"_s,       u"--video-changes"_s,
                       u"--video-window"_s};
    QTest::newRow("tessary completes a started option name")
        << u"tessary --video-w"_s << QStringList{u"--video-window"_s};
    // --input accepts any file here, so every entry of the folder is expected, folders included.
    QTest::newRow("tessary --input offers every file and folder") << u"tessary --input "_s << everything;
    QTest::newRow("tessary --out offers folders only") << u"tessary --out "_s << folders;
    QTest::newRow("tessary --compare offers the three modes")
        << u"tessary --compare "_s << QStringList{u"auto"_s, u"mean"_s, u"robust"_s};
    QTest::newRow("tessary --compare= completes the mode after the equals sign")
        << u"tessary --compare=r"_s << QStringList{u"robust"_s};
    QTest::newRow("tessary --fps offers the usual rates") << u"tessary --fps "_s << QStringList{u"1"_s, u"2"_s};
    QTest::newRow("tessary --threshold offers nothing to a number") << u"tessary --threshold "_s << QStringList();
    QTest::newRow("tessary --pdf offers PDF files and folders")
        << u"tessary --pdf "_s << QStringList{u"deck.pdf"_s, u"slides"_s, u"sub"_s};
    QTest::newRow("tessary --contact-sheet offers PNG files and folders")
        << u"tessary --contact-sheet "_s << QStringList{u"sheet.png"_s, u"slides"_s, u"sub"_s};
    QTest::newRow("tessary --transcript offers WebVTT files and folders")
        << u"tessary --transcript "_s << QStringList{u"slides"_s, u"sub"_s, u"talk.vtt"_s};
    QTest::newRow("tessary --chapters offers WebVTT files and folders")
        << u"tessary --chapters "_s << QStringList{u"slides"_s, u"sub"_s, u"talk.vtt"_s};
    // This row expects eng to be the only installed language data whose name starts with "en".
    QTest::newRow("tessary --ocr offers the languages whose data is installed")
        << u"tessary --ocr en"_s << QStringList{u"eng"_s};
    // If --json took a value, "--j" would be completed as one; being offered --json shows options
    // are completed again after it.
    QTest::newRow("tessary --json takes no value, so options follow it")
        << u"tessary --json --j"_s << QStringList{u"--json"_s};

    QTest::newRow("quorrin after a dash offers all its options")
        << u"quorrin --"_s
        << QStringList{u"--bitrate"_s,     u"--format"_s,    u"--help"_s,     u"--help-all"_s,  u"--input"_s,
                       u"--json"_s,        u"--max"_s,       u"--max-size"_s, u"--min-pause"_s, u"--out"_s,
                       u"--quiet-level"_s, u"--tolerance"_s, u"--version"_s};
    QTest::newRow("quorrin --input offers WAV and MP3 files in any letter case, and folders")
        << u"quorrin --input "_s
        << QStringList{u"LOUD.WAV"_s, u"Mixed.Mp3"_s, u"slides"_s, u"song.mp3"_s, u"sub"_s, u"talk.wav"_s};
    QTest::newRow("quorrin --input= completes a started name") << u"quorrin --input=t"_s << QStringList{u"talk.wav"_s};
    QTest::newRow("quorrin --out offers folders only") << u"quorrin --out "_s << folders;
    QTest::newRow("quorrin --quiet-level offers auto") << u"quorrin --quiet-level "_s << QStringList{u"auto"_s};
    QTest::newRow("quorrin --max offers nothing to a duration") << u"quorrin --max "_s << QStringList();
    QTest::newRow("quorrin --format offers the four formats")
        << u"quorrin --format "_s << QStringList{u"flac"_s, u"mp3"_s, u"opus"_s, u"wav"_s};
    QTest::newRow("quorrin --format= completes a started format") << u"quorrin --format=o"_s << QStringList{u"opus"_s};
    QTest::newRow("quorrin --max-size offers nothing to a size") << u"quorrin --max-size "_s << QStringList();

    QTest::newRow("lindrow after a dash offers all its options")
        << u"lindrow --"_s
        << QStringList{u"--fps"_s, u"--help"_s, u"--help-all"_s, u"--input"_s, u"--output"_s, u"--version"_s};
    QTest::newRow("lindrow --input offers every file and folder") << u"lindrow --input "_s << everything;
    QTest::newRow("lindrow --output offers WebVTT files and folders")
        << u"lindrow --output "_s << QStringList{u"slides"_s, u"sub"_s, u"talk.vtt"_s};
    // A lone "-" is offered as itself, for standard input or output.
    QTest::newRow("lindrow --input - offers standard input") << u"lindrow --input -"_s << QStringList{u"-"_s};
    QTest::newRow("lindrow --output=- offers standard output") << u"lindrow --output=-"_s << QStringList{u"-"_s};
    QTest::newRow("lindrow --fps offers every rate")
        << u"lindrow --fps "_s
        << QStringList{u"23.976"_s, u"24"_s, u"25"_s, u"29.97"_s, u"30"_s, u"48"_s, u"50"_s, u"59.94"_s, u"60"_s};
    QTest::newRow("lindrow --fps completes a started rate") << u"lindrow --fps 5"_s << QStringList{u"50"_s, u"59.94"_s};
}

QStringList TestCompletion::complete(const QString &line)
{
    // The first word names the program, and its completion file has the same name under the source
    // folder's completions directory.
    const QString program = line.section(u' ', 0, 0);
    const QString completion = QString::fromUtf8(SOURCE_DIR "/completions/") + program;
    // With bash -c, the word after the script becomes $0 and the rest $1 to $3: the
    // bash-completion script, the completion file and the typed line. The harness adds an empty
    // current word when the line ends in a space or "=". It exits 3 to 6 when a script fails to
    // load or no function is registered for the command.
    const ProgramResult result = runProgram(
        u"bash"_s,
        {u"-c"_s, QString::fromLatin1(harness), u"bash"_s, QString::fromLatin1(bashCompletionScript), completion, line},
        packagingSetup(m_folder.path()));
    if (result.exitStatus != QProcess::NormalExit || result.exitCode != 0) {
        // QFAIL cannot be used here because it returns nothing from a function that must return a
        // list; qFail records the failure and a marker list is returned so any comparison fails
        // too.
        QTest::qFail(qPrintable(u"completion of \"%1\" failed (exit %2): %3"_s.arg(line)
                                    .arg(result.exitCode)
                                    .arg(QString::fromUtf8(result.err))),
                     __FILE__, __LINE__);
        return {u"<failed>"_s};
    }
    // A harness that printed nothing gives an empty list, which is what rows expecting no
    // completions compare with.
    return QString::fromUtf8(result.out).split(u'\n', Qt::SkipEmptyParts);
}

void TestCompletion::offersWhatFitsTheWordBeingTyped()
{
    QFETCH(QString, line);
    QFETCH(QStringList, expected);
    QCOMPARE(complete(line), expected);
}

void TestCompletion::offersEveryLongOptionTheProgramAccepts_data()
{
    QTest::addColumn<QString>("program");
    // addRow formats the program name into each row's name.
    for (const char *name : {"tessary", "quorrin", "lindrow"})
        QTest::addRow("%s completion offers every long option of its help", name) << QString::fromLatin1(name);
}

// readHelpOptions keeps the first word of each comma-separated name on each option line after
// "Options:", so "  -i, --input FILE   text" yields -i and --input.
void TestCompletion::offersEveryLongOptionTheProgramAccepts()
{
    QFETCH(QString, program);
    QStringList accepted;
    QString why;
    QVERIFY2(readHelpOptions(program, &accepted, &why), qPrintable(why));
    // Requiring --input guards against a help text the parser could not read, which would
    // otherwise leave nothing to check.
    QVERIFY2(accepted.contains(u"--input"_s), qPrintable(why));

    const QStringList offered = complete(program + u" --"_s);
    QStringList missing;
    for (const QString &name : accepted) {
        // Short options are skipped, since completion is only asked for after "--".
        if (name.startsWith(u"--"_s) && !offered.contains(name))
            missing.append(name);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(u"not offered: "_s + missing.join(u' ')));
}

QTEST_GUILESS_MAIN(TestCompletion)
#include "tst_completion.moc"

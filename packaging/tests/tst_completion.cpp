#include "support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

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
    for (const char *name : {"talk.wav", "LOUD.WAV", "Mixed.Mp3", "song.mp3", "notes.txt", "talk.vtt", "deck.pdf",
                             "sheet.png"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(folder.mkdir(QStringLiteral("slides")));
    QVERIFY(folder.mkdir(QStringLiteral("sub")));
}

void TestCompletion::offersWhatFitsTheWordBeingTyped_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QStringList>("expected");

    const QStringList everything{QStringLiteral("LOUD.WAV"), QStringLiteral("Mixed.Mp3"), QStringLiteral("deck.pdf"),
                                 QStringLiteral("notes.txt"), QStringLiteral("sheet.png"),
                                 QStringLiteral("slides"), QStringLiteral("song.mp3"), QStringLiteral("sub"),
                                 QStringLiteral("talk.vtt"), QStringLiteral("talk.wav")};
    const QStringList folders{QStringLiteral("slides"), QStringLiteral("sub")};

    QTest::newRow("tessary after a dash offers all its options")
        << QStringLiteral("tessary --")
        << QStringList{QStringLiteral("--compare"), QStringLiteral("--contact-sheet"), QStringLiteral("--fps"),
                       QStringLiteral("--help"), QStringLiteral("--help-all"), QStringLiteral("--ignore"),
                       QStringLiteral("--input"), QStringLiteral("--json"), QStringLiteral("--out"),
                       QStringLiteral("--pdf"), QStringLiteral("--threshold"), QStringLiteral("--version"),
                       QStringLiteral("--video-changes"), QStringLiteral("--video-window")};
    QTest::newRow("tessary completes a started option name")
        << QStringLiteral("tessary --video-w") << QStringList{QStringLiteral("--video-window")};
    QTest::newRow("tessary --input offers every file and folder") << QStringLiteral("tessary --input ") << everything;
    QTest::newRow("tessary --out offers folders only") << QStringLiteral("tessary --out ") << folders;
    QTest::newRow("tessary --compare offers both modes")
        << QStringLiteral("tessary --compare ") << QStringList{QStringLiteral("mean"), QStringLiteral("robust")};
    QTest::newRow("tessary --compare= completes the mode after the equals sign")
        << QStringLiteral("tessary --compare=r") << QStringList{QStringLiteral("robust")};
    QTest::newRow("tessary --fps offers nothing to a number") << QStringLiteral("tessary --fps ") << QStringList();
    QTest::newRow("tessary --pdf offers PDF files and folders")
        << QStringLiteral("tessary --pdf ")
        << QStringList{QStringLiteral("deck.pdf"), QStringLiteral("slides"), QStringLiteral("sub")};
    QTest::newRow("tessary --contact-sheet offers PNG files and folders")
        << QStringLiteral("tessary --contact-sheet ")
        << QStringList{QStringLiteral("sheet.png"), QStringLiteral("slides"), QStringLiteral("sub")};
    QTest::newRow("tessary --json takes no value, so options follow it")
        << QStringLiteral("tessary --json --j") << QStringList{QStringLiteral("--json")};

    QTest::newRow("quorrin after a dash offers all its options")
        << QStringLiteral("quorrin --")
        << QStringList{QStringLiteral("--bitrate"), QStringLiteral("--format"), QStringLiteral("--help"),
                       QStringLiteral("--help-all"), QStringLiteral("--input"), QStringLiteral("--json"),
                       QStringLiteral("--max"), QStringLiteral("--max-size"), QStringLiteral("--min-pause"),
                       QStringLiteral("--out"),
                       QStringLiteral("--quiet-level"), QStringLiteral("--tolerance"), QStringLiteral("--version")};
    QTest::newRow("quorrin --input offers WAV and MP3 files in any letter case, and folders")
        << QStringLiteral("quorrin --input ")
        << QStringList{QStringLiteral("LOUD.WAV"), QStringLiteral("Mixed.Mp3"), QStringLiteral("slides"),
                       QStringLiteral("song.mp3"), QStringLiteral("sub"), QStringLiteral("talk.wav")};
    QTest::newRow("quorrin --input= completes a started name")
        << QStringLiteral("quorrin --input=t") << QStringList{QStringLiteral("talk.wav")};
    QTest::newRow("quorrin --out offers folders only") << QStringLiteral("quorrin --out ") << folders;
    QTest::newRow("quorrin --quiet-level offers auto")
        << QStringLiteral("quorrin --quiet-level ") << QStringList{QStringLiteral("auto")};
    QTest::newRow("quorrin --max offers nothing to a duration") << QStringLiteral("quorrin --max ") << QStringList();
    QTest::newRow("quorrin --format offers the four formats")
        << QStringLiteral("quorrin --format ")
        << QStringList{QStringLiteral("flac"), QStringLiteral("mp3"), QStringLiteral("opus"), QStringLiteral("wav")};
    QTest::newRow("quorrin --format= completes a started format")
        << QStringLiteral("quorrin --format=o") << QStringList{QStringLiteral("opus")};
    QTest::newRow("quorrin --max-size offers nothing to a size") << QStringLiteral("quorrin --max-size ") << QStringList();

    QTest::newRow("lindrow after a dash offers all its options")
        << QStringLiteral("lindrow --")
        << QStringList{QStringLiteral("--fps"), QStringLiteral("--help"), QStringLiteral("--help-all"),
                       QStringLiteral("--input"), QStringLiteral("--output"), QStringLiteral("--version")};
    QTest::newRow("lindrow --input offers every file and folder") << QStringLiteral("lindrow --input ") << everything;
    QTest::newRow("lindrow --output offers WebVTT files and folders")
        << QStringLiteral("lindrow --output ")
        << QStringList{QStringLiteral("slides"), QStringLiteral("sub"), QStringLiteral("talk.vtt")};
    QTest::newRow("lindrow --input - offers standard input")
        << QStringLiteral("lindrow --input -") << QStringList{QStringLiteral("-")};
    QTest::newRow("lindrow --output=- offers standard output")
        << QStringLiteral("lindrow --output=-") << QStringList{QStringLiteral("-")};
    QTest::newRow("lindrow --fps offers every rate")
        << QStringLiteral("lindrow --fps ")
        << QStringList{QStringLiteral("23.976"), QStringLiteral("24"), QStringLiteral("25"), QStringLiteral("29.97"),
                       QStringLiteral("30"), QStringLiteral("48"), QStringLiteral("50"), QStringLiteral("59.94"),
                       QStringLiteral("60")};
    QTest::newRow("lindrow --fps completes a started rate")
        << QStringLiteral("lindrow --fps 5") << QStringList{QStringLiteral("50"), QStringLiteral("59.94")};
}

QStringList TestCompletion::complete(const QString &line)
{
    const QString program = line.section(QLatin1Char(' '), 0, 0);
    const QString completion = QStringLiteral(SOURCE_DIR "/completions/") + program;
    const ProgramResult result =
        runProgram(QStringLiteral("bash"),
                   {QStringLiteral("-c"), QString::fromLatin1(harness), QStringLiteral("bash"),
                    QString::fromLatin1(bashCompletionScript), completion, line},
                   packagingSetup(m_folder.path()));
    if (!ranToEnd(result) || result.exitCode != 0) {
        QTest::qFail(qPrintable(QStringLiteral("completion of \"%1\" failed (exit %2): %3")
                                    .arg(line)
                                    .arg(result.exitCode)
                                    .arg(QString::fromUtf8(result.err))),
                     __FILE__, __LINE__);
        return {QStringLiteral("<failed>")};
    }
    return QString::fromUtf8(result.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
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
    for (const char *name : {"tessary", "quorrin", "lindrow"})
        QTest::addRow("%s completion offers every long option of its help", name) << QString::fromLatin1(name);
}

void TestCompletion::offersEveryLongOptionTheProgramAccepts()
{
    QFETCH(QString, program);
    const ProgramResult help = runProgram(programPath(program), {QStringLiteral("--help")}, packagingSetup());
    QVERIFY(ranToEnd(help));
    QCOMPARE(help.exitCode, 0);
    const QStringList accepted = acceptedOptions(help.out);
    QVERIFY2(accepted.contains(QStringLiteral("--input")), help.out.constData());

    const QStringList offered = complete(program + QStringLiteral(" --"));
    QStringList missing;
    for (const QString &name : accepted) {
        if (name.startsWith(QLatin1String("--")) && !offered.contains(name))
            missing.append(name);
    }
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not offered: ") + missing.join(QLatin1Char(' '))));
}

QTEST_GUILESS_MAIN(TestCompletion)
#include "tst_completion.moc"

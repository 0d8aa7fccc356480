#include "support.h"

#include "jsonvalidation.h"
#include "programrun.h"
#include "standin.h"
#include "timestamp.h"

#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// tessary's results beyond the timeline (--json, --pdf, --contact-sheet),
// run as users run it with the stand-in ffmpeg first on its search path: the
// stand-in writes the frames a test prepared into the pipe.
class TestOutputs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void aResultFileThatCannotBeOpenedStopsBeforeFfmpeg_data();
    void aResultFileThatCannotBeOpenedStopsBeforeFfmpeg();
    void jsonMatchesTheTextTimelineEntryForEntry_data();
    void jsonMatchesTheTextTimelineEntryForEntry();
    void aDeckAndASheetComeWithTheSameTimeline();
    void aFailedRunLeavesOlderResultsAsTheyWere_data();
    void aFailedRunLeavesOlderResultsAsTheyWere();
    void aPipeReceivesTheDeckAndStaysAPipe();
    void aFullDiskIsReported();
    void aFileSizeLimitLeavesTheOldFileWhole_data();
    void aFileSizeLimitLeavesTheOldFileWhole();
    void anOutputThatIsTheInputIsRefused_data();
    void anOutputThatIsTheInputIsRefused();
    void aLongContactSheetNeedsNoMoreMemoryThanAShortOne();

private:
    ProgramResult run(const QStringList &arguments);
    void addFrames(const QList<QColor> &colours, int each);
    // Runs pdfinfo in the work folder, so paths are given relative to it.
    QString pdfInfo(const QString &path) const;

    // Owned here: made anew in init before every test function and data row, and deleted in
    // cleanup, which removes everything the runs wrote into it.
    QTemporaryDir *m_temp = nullptr;
    StandinFolder m_run;
};

void TestOutputs::init()
{
    m_temp = new QTemporaryDir;
    QVERIFY(m_temp->isValid());
    QVERIFY(makeStandinFolder(m_temp->path(), &m_run));
}

void TestOutputs::cleanup()
{
    delete m_temp;
    m_temp = nullptr;
}

ProgramResult TestOutputs::run(const QStringList &arguments)
{
    if (!placeInputFile(m_run.work, arguments))
        QTest::qFail("the stand-in video could not be made", __FILE__, __LINE__);
    return runTessary(m_run.work, arguments, m_run.environment);
}

// Each colour as `each` frames of 8 x 6 pixels.
void TestOutputs::addFrames(const QList<QColor> &colours, int each)
{
    QList<QImage> frames;
    for (const QColor &colour : colours)
        for (int i = 0; i < each; ++i)
            frames.append(solidImage(colour));
    // Appends to what the stream already holds, so two calls in one test give one stream with the
    // frames of both, in call order.
    QVERIFY(writeFile(m_run.stream, readFile(m_run.stream) + pamStream(frames)));
}

QString TestOutputs::pdfInfo(const QString &path) const
{
    ProgramSetup setup;
    setup.workingDirectory = m_run.work;
    const ProgramResult result = runProgram(u"pdfinfo"_s, {path}, setup);
    // Gives back a readable note instead of failing, so the regular expressions checked against
    // the result fail and print this note as their reason.
    if (!result.started)
        return u"<pdfinfo could not be started; scripts/setup.sh installs poppler-utils>"_s;
    // Both streams are joined because callers only search the text for lines such as Pages:.
    return QString::fromUtf8(result.out + result.err);
}

void TestOutputs::aResultFileThatCannotBeOpenedStopsBeforeFfmpeg_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");

    QTest::newRow("a pdf in a folder that does not exist") << u"--pdf"_s << u"missing/deck.pdf"_s << u"PDF"_s;
    // The test itself makes folder as a directory, so opening that path as a file fails.
    QTest::newRow("a pdf named by a folder") << u"--pdf"_s << u"folder"_s << u"PDF"_s;
    QTest::newRow("a contact sheet in a folder that does not exist")
        << u"--contact-sheet"_s << u"missing/sheet.png"_s << u"contact sheet"_s;
    // file is made as a regular file, so nothing can be created below it.
    QTest::newRow("a contact sheet under a file") << u"--contact-sheet"_s << u"file/sheet.png"_s << u"contact sheet"_s;
}

void TestOutputs::aResultFileThatCannotBeOpenedStopsBeforeFfmpeg()
{
    QFETCH(QString, option);
    QFETCH(QString, path);
    QFETCH(QString, kind);

    // Builds the obstacles the rows name: a directory called folder with one child, and a regular
    // file called file.
    QVERIFY(QDir(m_run.work).mkpath(u"folder/inside"_s));
    QVERIFY(writeFile(QDir(m_run.work).filePath(u"file"_s), "a file"));
    // The expected reason comes from the helper for the same path, taken before the run, so system
    // error texts are not spelled out here.
    const QString reason = saveFileError(QDir(m_run.work).filePath(path));
    addFrames({Qt::red}, 1);
    const ProgramResult result = run({u"--input"_s, u"talk.mp4"_s, u"--out"_s, u"out"_s, option, path});

    QCOMPARE(QString::fromUtf8(result.err), u"failed to write %1 %2: %3\n"_s.arg(kind, path, reason));
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    // The run leaves no out directory and nothing else new.
    QCOMPARE(directoryNames(m_run.work), QStringList({u"file"_s, u"folder"_s, u"talk.mp4"_s}));
    QCOMPARE(directoryNames(QDir(m_run.work).filePath(u"folder"_s)), QStringList({u"inside"_s}));
    QVERIFY(!QFileInfo::exists(m_run.argsFile));
}

void TestOutputs::jsonMatchesTheTextTimelineEntryForEntry_data()
{
    QTest::addColumn<QList<QColor>>("colours");
    QTest::addColumn<int>("each");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QJsonObject>("expectedSettings");
    QTest::addColumn<int>("expectedEntries");
    QTest::addColumn<int>("expectedEmptyEntries");

    // compare is "used/asked" when the comparison was chosen, the one mode otherwise.
    const auto settings = [](const QString &out, int fps, const QJsonValue &threshold, int changes, int window,
                             const QString &compare, const QStringList &ignore) {
        // For mean/auto this gives compare mean and compareAsked auto; a string without a slash,
        // such as robust, fills both fields from its one part.
        const QStringList usedAndAsked = compare.split(QLatin1Char('/'));
        return QJsonObject{{u"out"_s, out},
                           {u"fps"_s, fps},
                           {u"threshold"_s, threshold},
                           {u"videoChanges"_s, changes},
                           {u"videoWindow"_s, window},
                           {u"compare"_s, usedAndAsked.first()},
                           {u"compareAsked"_s, usedAndAsked.last()},
                           {u"ignore"_s, QJsonArray::fromStringList(ignore)},
                           {u"pdf"_s, QJsonValue()},
                           {u"contactSheet"_s, QJsonValue()}};
    };
    const QList<QColor> slides = {Qt::blue, Qt::red, Qt::green};
    QList<QColor> flashing;
    // Ten frames alternating black and white, starting with black, to make a stretch of moving
    // picture.
    for (int i = 0; i < 10; ++i)
        flashing.append(i % 2 ? Qt::white : Qt::black);

    // Four frames of each of three colours at one frame per second: three sections, frames 0-3,
    // 4-7 and 8-11.
    QTest::newRow("three slides at the defaults")
        << slides << 4 << QStringList() << settings(u"out"_s, 1, 0.99, 5, 15, u"mean/auto"_s, {}) << 3 << 0;
    QTest::newRow("slides around moving picture, with every setting given")
        << QList<QColor>({Qt::blue}) + flashing + QList<QColor>({Qt::red, Qt::red, Qt::red}) << 1
        << QStringList({u"--fps"_s, u"4"_s, u"--video-changes"_s, u"3"_s, u"--video-window"_s, u"2"_s, u"--threshold"_s,
                        u"0.5"_s})
        << settings(u"out"_s, 4, 0.5, 3, 2, u"robust/auto"_s, {}) << 3 << 0; // moving picture: robust chosen
    // Seven frames with a single change allowed for moving picture; of the four expected sections,
    // one has its last frame before its first.
    QTest::newRow("a slide that ends as it begins, with one change for moving picture")
        << QList<QColor>({Qt::blue, Qt::blue, Qt::red, Qt::green, Qt::green, Qt::green, Qt::green}) << 1
        << QStringList({u"--video-changes"_s, u"1"_s, u"--video-window"_s, u"3"_s})
        << settings(u"out"_s, 1, 0.99, 1, 3, u"mean/auto"_s, {}) << 4 << 1;
    QTest::newRow("robust comparison shows its own threshold and the areas as given")
        << slides << 2
        << QStringList({u"--compare"_s, u"robust"_s, u"--ignore"_s, u"0,0,2,2"_s, u"--ignore"_s, u"-1,+3,4,4"_s})
        << settings(u"out"_s, 1, 0.998, 5, 15, u"robust"_s, {u"0,0,2,2"_s, u"-1,+3,4,4"_s}) << 3
        << 0; // a change of the whole picture to another colour is a change in this mode too
    QTest::newRow("a threshold that is no number is null")
        << slides << 2 << QStringList({u"--threshold"_s, u"nan"_s})
        << settings(u"out"_s, 1, QJsonValue(), 5, 15, u"mean/auto"_s, {}) << 6
        << 0; // no score reaches nan, so every frame is a change
}

void TestOutputs::jsonMatchesTheTextTimelineEntryForEntry()
{
    QFETCH(QList<QColor>, colours);
    QFETCH(int, each);
    QFETCH(QStringList, options);
    QFETCH(QJsonObject, expectedSettings);
    QFETCH(int, expectedEntries);
    QFETCH(int, expectedEmptyEntries);

    addFrames(colours, each);
    const QStringList common = QStringList({u"--input"_s, u"talk.mp4"_s, u"--out"_s, u"out"_s}) + options;
    // The same arguments are run twice, once for the text timeline and once with --json, so the
    // two outputs can be matched line by line.
    const ProgramResult text = run(common);
    QCOMPARE(text.exitCode, 0);
    const ProgramResult json = run(common + QStringList({u"--json"_s}));
    QCOMPARE(json.err, QByteArray());
    QCOMPARE(json.exitCode, 0);

    QString fault;
    // The report must first pass the schema built into the tests; fault carries the validator's
    // reason into the failure message.
    QVERIFY2(validateJson(QString::fromUtf8(TESSARY_SCHEMA), json.out, &fault), qPrintable(fault));
    const QJsonObject document = QJsonDocument::fromJson(json.out).object();
    QCOMPARE(document.value(u"input"_s).toString(), u"talk.mp4"_s);
    QCOMPARE(document.value(u"settings"_s).toObject(), expectedSettings);

    const int fps = expectedSettings.value(u"fps"_s).toInt();
    const QJsonArray sections = document.value(u"sections"_s).toArray();
    const QStringList lines = QString::fromUtf8(text.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One JSON section per non-empty text line, in the same order.
    QCOMPARE(sections.size(), lines.size());
    QCOMPARE(lines.size(), expectedEntries);
    int emptyEntries = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QJsonObject section = sections.at(i).toObject();
        const int first = section.value(u"firstFrame"_s).toInt();
        const int last = section.value(u"lastFrame"_s).toInt();
        const double start = section.value(u"start"_s).toDouble();
        const double end = section.value(u"end"_s).toDouble();
        const bool video = section.value(u"kind"_s).toString() == QLatin1String("video");
        const QString named = section.value(video ? u"name"_s : u"path"_s).toString();
        // Each text line is rebuilt from the JSON fields: both frame numbers formatted at the
        // run's fps, a tab, then the name for video sections or the path for slides.
        const QString rebuilt =
            formatTimestamp(first, fps) + u" - "_s + formatTimestamp(last, fps) + QLatin1Char('\t') + named;
        QCOMPARE(rebuilt, lines.at(i));
        // A section is video exactly when its name begins with video.
        QCOMPARE(video, named.startsWith(QLatin1String("video")));
        // Times follow from frame numbers: at fps 1, frames 4 to 7 give start 4.0 and end (7 + 1)
        // / 1 = 8.0, the end of the last frame.
        QCOMPARE(start, double(first) / fps);
        QCOMPARE(end, std::max(start, double(last + 1) / fps));
        QVERIFY(end >= start);
        // An empty section has last below first, and its end is clamped to its start: first 3,
        // last 2 at fps 1 gives start 3.0 and end max(3.0, 3.0).
        if (last < first) {
            QCOMPARE(end, start);
            ++emptyEntries;
        }
    }
    QCOMPARE(emptyEntries, expectedEmptyEntries);
}

void TestOutputs::aDeckAndASheetComeWithTheSameTimeline()
{
    addFrames({Qt::blue, Qt::red, Qt::green}, 4);
    // A plain run first gives the timeline to compare with; the listing below shows that the
    // second run's input was placed in a videos folder beside the first run's talk.mp4.
    const ProgramResult plain = run({u"--input"_s, u"talk.mp4"_s, u"--out"_s, u"out"_s});
    QCOMPARE(plain.exitCode, 0);
    const ProgramResult result = run({u"--input"_s, u"videos/my talk.mp4"_s, u"--out"_s, u"out"_s, u"--pdf"_s,
                                      u"deck.pdf"_s, u"--contact-sheet"_s, u"sheet.png"_s});

    QCOMPARE(result.err, QByteArray());
    // Writing the deck and the sheet does not change the timeline on standard output.
    QCOMPARE(result.out, plain.out);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(directoryNames(m_run.work),
             QStringList({u"deck.pdf"_s, u"out"_s, u"sheet.png"_s, u"talk.mp4"_s, u"videos"_s}));
    const QString info = pdfInfo(u"deck.pdf"_s);
    QVERIFY2(info.contains(QRegularExpression(u"^Pages: +3$"_s, QRegularExpression::MultilineOption)),
             qPrintable(info));
    // The deck's title is the input's file name without its folder.
    QVERIFY2(info.contains(QRegularExpression(u"^Title: +my talk.mp4$"_s, QRegularExpression::MultilineOption)),
             qPrintable(info));
    // Each page has the frame's size, 8 x 6, in points.
    QVERIFY2(info.contains(QRegularExpression(u"^Page size: +8 x 6 pts$"_s, QRegularExpression::MultilineOption)),
             qPrintable(info));
    // Three tiles of 320 x 240 (the slides' 4:3) in one row, with labels.
    const QImage sheet(QDir(m_run.work).filePath(u"sheet.png"_s));
    // The expected size reads as an 8-pixel margin, then three tiles of 328 across (320 plus an
    // 8-pixel gap), and 240 + 24 + 8 down: 992 x 280 in all.
    QCOMPARE(sheet.size(), QSize(8 + 3 * 328, 8 + 240 + 24 + 8));
    // The centre of tile k lies at 8 + k * 328 + 160 across and 8 + 120 down, and each centre must
    // have its slide's colour.
    QCOMPARE(sheet.pixel(8 + 160, 8 + 120), QColor(Qt::blue).rgb());
    QCOMPARE(sheet.pixel(8 + 328 + 160, 8 + 120), QColor(Qt::red).rgb());
    QCOMPARE(sheet.pixel(8 + 2 * 328 + 160, 8 + 120), QColor(Qt::green).rgb());
}

void TestOutputs::aFailedRunLeavesOlderResultsAsTheyWere_data()
{
    QTest::addColumn<QString>("exitCode");
    QTest::addColumn<bool>("blockSlide");
    QTest::addColumn<QByteArray>("expectedError");

    QTest::newRow("ffmpeg fails after the frames")
        << u"1"_s << false << QByteArray("ffmpeg failed: ffmpeg exited with code 1\n");
    // Here ffmpeg succeeds but the second slide cannot be written; that message ends in a system
    // error text, so only its start is checked.
    QTest::newRow("a slide cannot be written") << u"0"_s << true << QByteArray();
}

void TestOutputs::aFailedRunLeavesOlderResultsAsTheyWere()
{
    QFETCH(QString, exitCode);
    QFETCH(bool, blockSlide);
    QFETCH(QByteArray, expectedError);

    m_run.environment.insert(u"STANDIN_EXIT"_s, exitCode);
    QVERIFY(writeFile(QDir(m_run.work).filePath(u"deck.pdf"_s), "an older deck"));
    QVERIFY(writeFile(QDir(m_run.work).filePath(u"sheet.png"_s), "an older sheet"));
    // A directory with content sits where slide_0002.png belongs, so writing that slide fails.
    if (blockSlide)
        QVERIFY(QDir(m_run.work).mkpath(u"out/slide_0002.png/taken"_s));
    addFrames({Qt::blue, Qt::red, Qt::green}, 4);
    const ProgramResult result = run({u"--input"_s, u"talk.mp4"_s, u"--out"_s, u"out"_s, u"--pdf"_s, u"deck.pdf"_s,
                                      u"--contact-sheet"_s, u"sheet.png"_s, u"--json"_s});

    if (!expectedError.isEmpty())
        QCOMPARE(result.err, expectedError);
    else
        QVERIFY2(result.err.startsWith("failed to write out/slide_0002.png: "), result.err.constData());
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    // The older deck and sheet keep their bytes, and the listing shows no files left over from the
    // failed run.
    QCOMPARE(readFile(QDir(m_run.work).filePath(u"deck.pdf"_s)), QByteArray("an older deck"));
    QCOMPARE(readFile(QDir(m_run.work).filePath(u"sheet.png"_s)), QByteArray("an older sheet"));
    QCOMPARE(directoryNames(m_run.work), QStringList({u"deck.pdf"_s, u"out"_s, u"sheet.png"_s, u"talk.mp4"_s}));
}

void TestOutputs::aPipeReceivesTheDeckAndStaysAPipe()
{
    const QString pipe = QDir(m_run.work).filePath(u"pipe"_s);
    // A named pipe takes the place of the deck's path.
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    ProgramSetup readerSetup;
    readerSetup.standardOutputFile = QDir(m_run.work).filePath(u"received.pdf"_s);
    QProcess reader;
    // cat opens the pipe for reading first, because opening a FIFO for writing blocks until a
    // reader exists; cat copies what arrives into received.pdf.
    QVERIFY(startProgram(&reader, u"cat"_s, {pipe}, readerSetup));
    addFrames({Qt::blue, Qt::red}, 4);
    const ProgramResult result = run({u"--input"_s, u"talk.mp4"_s, u"--out"_s, u"out"_s, u"--pdf"_s, u"pipe"_s});
    // cat ends once the program closes the pipe; the wait is at most ten seconds.
    QVERIFY(reader.waitForFinished(10000));

    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.exitCode, 0);
    struct stat status;
    QVERIFY(::stat(QFile::encodeName(pipe).constData(), &status) == 0);
    // After the run the path must still be a FIFO, not a regular file put in its place.
    QVERIFY2(S_ISFIFO(status.st_mode), "the pipe was replaced by a file");
    const QString info = pdfInfo(u"received.pdf"_s);
    QVERIFY2(info.contains(QRegularExpression(u"^Pages: +2$"_s, QRegularExpression::MultilineOption)),
             qPrintable(info));
}

void TestOutputs::aFullDiskIsReported()
{
    // Every write to /dev/full fails with ENOSPC, as on a full disk; systems without it skip the
    // test.
    if (!QFileInfo(u"/dev/full"_s).exists())
        QSKIP("no /dev/full");
    addFrames({Qt::blue, Qt::red}, 4);
    // The same stream serves both runs, and each option is tried on its own.
    for (const QString &option : {u"--pdf"_s, u"--contact-sheet"_s}) {
        const ProgramResult result = run({u"--input"_s, u"talk.mp4"_s, u"--out"_s, u"out"_s, option, u"/dev/full"_s});
        const QString kind = option == QLatin1String("--pdf") ? u"PDF"_s : u"contact sheet"_s;
        QCOMPARE(QString::fromUtf8(result.err), u"failed to write %1 /dev/full: No space left on device\n"_s.arg(kind));
        QCOMPARE(result.out, QByteArray());
        QCOMPARE(result.exitCode, 1);
    }
    // The device must not have been replaced by a regular file.
    QVERIFY(!QFileInfo(u"/dev/full"_s).isFile());
}

void TestOutputs::aFileSizeLimitLeavesTheOldFileWhole_data()
{
    QTest::addColumn<QString>("option"); // --pdf or --contact-sheet; empty: the limit meets a slide
    QTest::addColumn<QString>("name"); // the file that meets the limit, in the run's folder
    QTest::addColumn<QString>("kind"); // how the message names it
    QTest::addColumn<int>("keptPercent"); // the limit, in percent of the whole file (100: one byte less)

    // The slides are pictures of one colour, small beside the deck and the
    // sheet, which are then the only files that meet the limit; a slide of
    // noise meets it on its own.
    QTest::newRow("a deck whose last write is cut short") << u"--pdf"_s << u"deck.pdf"_s << u"PDF "_s << 100;
    QTest::newRow("a deck cut off half way") << u"--pdf"_s << u"deck.pdf"_s << u"PDF "_s << 50;
    QTest::newRow("a contact sheet whose last write is cut short")
        << u"--contact-sheet"_s << u"sheet.png"_s << u"contact sheet "_s << 100;
    QTest::newRow("a contact sheet cut off half way")
        << u"--contact-sheet"_s << u"sheet.png"_s << u"contact sheet "_s << 50;
    // With an empty option and kind, no deck or sheet is asked for, and the message names the
    // slide directly.
    QTest::newRow("a slide whose last write is cut short") << QString() << u"out/slide_0001.png"_s << QString() << 100;
    QTest::newRow("a slide cut off half way") << QString() << u"out/slide_0001.png"_s << QString() << 50;
}

// As on a disk that fills up while the file is written: every write past the
// limit fails (SIGXFSZ ignored, as under `trap '' XFSZ; ulimit -f`). The run
// fails with one line and the file written before keeps its content.
void TestOutputs::aFileSizeLimitLeavesTheOldFileWhole()
{
    QFETCH(QString, option);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(int, keptPercent);

    // Plain blue at 64 x 48 for deck and sheet rows; for slide rows the loop below fills it with
    // noise, so the slide itself is big enough to meet the limit.
    QImage picture(64, 48, QImage::Format_RGB888);
    picture.fill(Qt::blue);
    // A fixed seed gives the same noise, and so the same file sizes, on every run.
    QRandomGenerator noise(17);
    // The option.isEmpty() condition skips the whole loop when a deck or sheet is asked for.
    for (int y = 0; option.isEmpty() && y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, noise.generate() | 0xff000000u);
    QVERIFY(writeFile(m_run.stream, pamStream({picture, picture})));
    const QDir work(m_run.work);
    QStringList arguments{u"--input"_s, u"talk.mp4"_s, u"--out"_s, u"out"_s};
    if (!option.isEmpty())
        arguments << option << name;

    // The size of the whole file, from a run without a limit.
    const ProgramResult whole = run(arguments);
    QCOMPARE(whole.exitCode, 0);
    const qint64 wholeSize = QFileInfo(work.filePath(name)).size();
    const qint64 slideSize = QFileInfo(work.filePath(u"out/slide_0001.png"_s)).size();
    // Guards the rows' premise: a noisy slide is over 4000 bytes, or the deck or sheet is more
    // than four times a slide, so even the 50 percent limit stays above every slide.
    QVERIFY(option.isEmpty() ? slideSize > 4000 : wholeSize > 4 * slideSize);
    // The whole file is then replaced by short older content that the limited run must leave
    // intact.
    QVERIFY(writeFile(work.filePath(name), "the file of an earlier run"));
    const QStringList namesBefore = directoryNames(m_run.work);
    const QStringList slidesBefore = directoryNames(work.filePath(u"out"_s));

    ProgramSetup setup;
    setup.workingDirectory = m_run.work;
    setup.environment = m_run.environment;
    // For a whole file of 10000 bytes, the limit is 9999 for 100 and 5000 for 50.
    setup.fileSizeLimit = keptPercent == 100 ? wholeSize - 1 : wholeSize * keptPercent / 100;
    // With SIGXFSZ ignored, a write past the limit returns EFBIG instead of ending the process.
    setup.ignoredSignals = {SIGXFSZ};
    // runProgram is called directly because run accepts no setup that carries a limit.
    const ProgramResult result = runProgram(QString::fromUtf8(TESSARY_BIN), arguments, setup);

    // A normal exit shows that the program was not ended by the signal.
    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    // kind carries its own trailing space, so for slide rows the empty kind gives failed to write
    // out/slide_0001.png: and the reason.
    QCOMPARE(QString::fromUtf8(result.err),
             u"failed to write %1%2: %3\n"_s.arg(kind, name, QString::fromLocal8Bit(std::strerror(EFBIG))));
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(readFile(work.filePath(name)), QByteArray("the file of an earlier run"));
    // Both listings equal those taken before the limited run, so no partial or extra files are
    // left.
    QCOMPARE(directoryNames(m_run.work), namesBefore);
    QCOMPARE(directoryNames(work.filePath(u"out"_s)), slidesBefore);
}

void TestOutputs::anOutputThatIsTheInputIsRefused_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("link"); // made before the run: "symbolic NAME" or "hard NAME", to the input
    QTest::addColumn<QString>("expectedError");

    // %1 is the output path exactly as given on the command line, not the resolved one.
    const QString isInput = u"%1: it is the input file\n"_s;
    QTest::newRow("a deck named as the input") << u"talk.mp4"_s << QStringList{u"--pdf"_s, u"talk.mp4"_s} << QString()
                                               << u"failed to write PDF "_s + isInput.arg(u"talk.mp4"_s);
    // out/../talk.mp4 reaches the input by another path, so outputs are compared by the file they
    // reach, not by their spelling.
    QTest::newRow("a contact sheet named as the input by another path")
        << u"talk.mp4"_s << QStringList{u"--contact-sheet"_s, u"out/../talk.mp4"_s} << QString()
        << u"failed to write contact sheet "_s + isInput.arg(u"out/../talk.mp4"_s);
    QTest::newRow("a deck that is a symbolic link to the input")
        << u"talk.mp4"_s << QStringList{u"--pdf"_s, u"deck.pdf"_s} << u"symbolic deck.pdf"_s
        << u"failed to write PDF "_s + isInput.arg(u"deck.pdf"_s);
    QTest::newRow("a contact sheet that is a hard link of the input")
        << u"talk.mp4"_s << QStringList{u"--contact-sheet"_s, u"sheet.png"_s} << u"hard sheet.png"_s
        << u"failed to write contact sheet "_s + isInput.arg(u"sheet.png"_s);
    // Slide clashes carry advice about the output directory instead of naming an option.
    const QString slideIsInput = u"failed to write %1: it is the input file; choose another output directory\n"_s;
    QTest::newRow("the input stored under a slide's name")
        << u"out/slide_0002.png"_s << QStringList() << QString() << slideIsInput.arg(u"out/slide_0002.png"_s);
    // Only four frames are sampled, far fewer than 10000, yet this name inside out is refused too.
    QTest::newRow("the input linked under a slide's name")
        << u"talk.mp4"_s << QStringList() << u"hard out/slide_10000.png"_s
        << slideIsInput.arg(u"out/slide_10000.png"_s);
    // In these rows the error names the second of the two options and cites the first.
    QTest::newRow("a deck and a contact sheet of one name")
        << u"talk.mp4"_s << QStringList{u"--pdf"_s, u"results"_s, u"--contact-sheet"_s, u"results"_s} << QString()
        << u"failed to write contact sheet results: --pdf names the same file\n"_s;
    QTest::newRow("a deck and a contact sheet of one file by two names")
        << u"talk.mp4"_s << QStringList{u"--pdf"_s, u"out/../results"_s, u"--contact-sheet"_s, u"./results"_s}
        << QString() << u"failed to write contact sheet ./results: --pdf names the same file\n"_s;
    QTest::newRow("chapters named as the input")
        << u"talk.mp4"_s << QStringList{u"--chapters"_s, u"./talk.mp4"_s} << QString()
        << u"failed to write chapters "_s + isInput.arg(u"./talk.mp4"_s);
    QTest::newRow("chapters written over the transcript they are made with")
        << u"talk.mp4"_s << QStringList{u"--transcript"_s, u"said.vtt"_s, u"--chapters"_s, u"said.vtt"_s} << QString()
        << u"failed to write chapters said.vtt: it is the transcript\n"_s;
    QTest::newRow("a deck written over the transcript by another path")
        << u"talk.mp4"_s << QStringList{u"--transcript"_s, u"said.vtt"_s, u"--pdf"_s, u"out/../said.vtt"_s} << QString()
        << u"failed to write PDF out/../said.vtt: it is the transcript\n"_s;
    QTest::newRow("chapters and a contact sheet of one name")
        << u"talk.mp4"_s << QStringList{u"--contact-sheet"_s, u"results"_s, u"--chapters"_s, u"results"_s} << QString()
        << u"failed to write chapters results: --contact-sheet names the same file\n"_s;
}

// Checked before anything is written or ffmpeg starts, whatever the name
// the file goes by.
void TestOutputs::anOutputThatIsTheInputIsRefused()
{
    QFETCH(QString, input);
    QFETCH(QStringList, options);
    QFETCH(QString, link);
    QFETCH(QString, expectedError);

    const QDir work(m_run.work);
    QVERIFY(work.mkpath(u"out"_s));
    QVERIFY(writeFile(work.filePath(input), "the talk"));
    // A transcript is always present so the transcript rows have a real file to protect; its bytes
    // are checked afterwards.
    QVERIFY(writeFile(work.filePath(u"said.vtt"_s), "WEBVTT\n\n00:00.000 --> 00:01.000\nHello\n"));
    if (!link.isEmpty()) {
        // link is split at its first space: the word before it picks a hard or a symbolic link,
        // and the rest is the link's path in the work folder.
        const QString kindOfLink = link.section(QLatin1Char(' '), 0, 0);
        const QByteArray target = QFile::encodeName(work.filePath(input));
        const QByteArray linkPath = QFile::encodeName(work.filePath(link.section(QLatin1Char(' '), 1)));
        // The link targets the input's absolute path, so a symbolic link resolves from wherever it
        // is read.
        QCOMPARE(kindOfLink == u"hard"_s ? ::link(target.constData(), linkPath.constData())
                                         : ::symlink(target.constData(), linkPath.constData()),
                 0);
    }
    addFrames({Qt::blue, Qt::red}, 2);
    // Listings are taken after the setup and before the run, so any entry the run adds shows as a
    // difference.
    const QStringList namesBefore = directoryNames(m_run.work);
    const QStringList slidesBefore = directoryNames(work.filePath(u"out"_s));
    const ProgramResult result = run(QStringList{u"--input"_s, input, u"--out"_s, u"out"_s} + options);

    QCOMPARE(QString::fromUtf8(result.err), expectedError);
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(readFile(work.filePath(input)), QByteArray("the talk"));
    QCOMPARE(readFile(work.filePath(u"said.vtt"_s)), QByteArray("WEBVTT\n\n00:00.000 --> 00:01.000\nHello\n"));
    QCOMPARE(directoryNames(m_run.work), namesBefore);
    QCOMPARE(directoryNames(work.filePath(u"out"_s)), slidesBefore);
    // No argument log: the refusal came before ffmpeg started.
    QVERIFY(!QFileInfo::exists(m_run.argsFile));
}

// A timeline of 1,000 lines makes a sheet of 1320 x 48008 pixels, 242 MiB
// as one picture in memory, more than the whole program may take here;
// drawn a row of tiles at a time it is made all the same.
void TestOutputs::aLongContactSheetNeedsNoMoreMemoryThanAShortOne()
{
    QList<QImage> frames;
    for (int i = 0; i < 1000; ++i)
        frames.append(solidImage(QColor::fromRgb(QRgb(0xff000000u | quint32(i * 2654435761u))), 16, 8));
    QVERIFY(writeFile(m_run.stream, pamStream(frames)));
    // run is bypassed, so the input file is placed here by hand.
    QVERIFY(placeInputFile(m_run.work, {u"--input"_s, u"talk.mp4"_s}));
    ProgramSetup setup;
    setup.workingDirectory = m_run.work;
    setup.environment = m_run.environment;
    // 200 MiB of address space, below the 242 MiB that the whole sheet as one picture would need.
    setup.addressSpaceLimit = qint64(200) << 20;
    // Two minutes for a thousand frames.
    setup.timeout = 120000;
    const ProgramResult result =
        runProgram(QString::fromUtf8(TESSARY_BIN),
                   {u"--input"_s, u"talk.mp4"_s, u"--out"_s, u"out"_s, u"--threshold"_s, u"1.5"_s, u"--video-changes"_s,
                    u"1000000"_s, u"--contact-sheet"_s, u"sheet.png"_s},
                   setup);

    QCOMPARE(result.exitStatus, QProcess::NormalExit);
    QCOMPARE(result.err, QByteArray());
    // One timeline line per frame: 1000 lines for 1000 frames.
    QCOMPARE(result.out.count('\n'), 1000);
    QCOMPARE(result.exitCode, 0);
    // QImageReader reads only the size from the file's header, so the check does not load the
    // large picture. 8 + 4 * 328 = 1320 means four tiles per row, so 1000 tiles make 250 rows of
    // 160 + 24 + 8, with 320 x 160 tiles for the 2:1 frames.
    QCOMPARE(QImageReader(QDir(m_run.work).filePath(u"sheet.png"_s)).size(), QSize(1320, 8 + 250 * (160 + 24 + 8)));
}

QTEST_GUILESS_MAIN(TestOutputs)
#include "tst_outputs.moc"

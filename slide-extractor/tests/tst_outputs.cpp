#include "support.h"

#include "jsonvalidation.h"
#include "programrun.h"
#include "standin.h"
#include "timestamp.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <sys/types.h>

// tessary's results beyond the timeline (--json, --pdf, --contact-sheet),
// run as users run it with the stand-in ffmpeg first on its search path: the
// stand-in writes the frames a test prepared into the pipe.
class TestOutputs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void invalidValuesStopBeforeAnything_data();
    void invalidValuesStopBeforeAnything();
    void aResultFileThatCannotBeOpenedStopsBeforeFfmpeg_data();
    void aResultFileThatCannotBeOpenedStopsBeforeFfmpeg();
    void jsonMatchesTheTextTimelineEntryForEntry_data();
    void jsonMatchesTheTextTimelineEntryForEntry();
    void aDeckAndASheetComeWithTheSameTimeline();
    void aFailedRunLeavesOlderResultsAsTheyWere_data();
    void aFailedRunLeavesOlderResultsAsTheyWere();
    void aPipeReceivesTheDeckAndStaysAPipe();
    void aFullDiskIsReported();

private:
    ProgramResult run(const QStringList &arguments);
    void addFrames(const QList<QColor> &colours, int each);
    QString pdfInfo(const QString &path) const;

    QTemporaryDir *m_temp = nullptr;
    QString m_work;
    QString m_stream;
    QString m_argsFile;
    QProcessEnvironment m_environment;
};

void TestOutputs::init()
{
    m_temp = new QTemporaryDir;
    QVERIFY(m_temp->isValid());
    QDir root(m_temp->path());
    QVERIFY(root.mkdir(QStringLiteral("work")));
    m_work = root.filePath(QStringLiteral("work"));
    m_stream = root.filePath(QStringLiteral("stream.pam"));
    QVERIFY(writeBytes(m_stream, QByteArray()));
    m_argsFile = root.filePath(QStringLiteral("arguments"));
    m_environment = standinEnvironment({{QStringLiteral("LOG"), m_argsFile}, {QStringLiteral("PIPE_FILE"), m_stream}});
}

void TestOutputs::cleanup()
{
    delete m_temp;
    m_temp = nullptr;
}

ProgramResult TestOutputs::run(const QStringList &arguments)
{
    ProgramSetup setup;
    setup.workingDirectory = m_work;
    setup.environment = m_environment;
    return runProgram(QStringLiteral(TESSARY_BIN), arguments, setup);
}

// Each colour as `each` frames of 8 x 6 pixels.
void TestOutputs::addFrames(const QList<QColor> &colours, int each)
{
    QList<QImage> frames;
    for (const QColor &colour : colours)
        for (int i = 0; i < each; ++i)
            frames.append(solidImage(colour));
    QVERIFY(writeBytes(m_stream, readBytes(m_stream) + pamStream(frames)));
}

QString TestOutputs::pdfInfo(const QString &path) const
{
    ProgramSetup setup;
    setup.workingDirectory = m_work;
    const ProgramResult result = runProgram(QStringLiteral("pdfinfo"), {path}, setup);
    if (!result.started)
        return QStringLiteral("<pdfinfo could not be started; scripts/setup.sh installs poppler-utils>");
    return QString::fromUtf8(result.out + result.err);
}

void TestOutputs::invalidValuesStopBeforeAnything_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("expectedError");

    QTest::newRow("an empty pdf name") << QStringList({QStringLiteral("--pdf"), QString()})
                                       << QByteArray("Invalid pdf value\n");
    QTest::newRow("an empty contact sheet name")
        << QStringList({QStringLiteral("--contact-sheet"), QString()}) << QByteArray("Invalid contact-sheet value\n");
    QTest::newRow("a bad ignore area is reported before an empty pdf name")
        << QStringList({QStringLiteral("--pdf"), QString(), QStringLiteral("--ignore"), QStringLiteral("1,2")})
        << QByteArray("Invalid ignore value: 1,2\n");
    QTest::newRow("an empty pdf name is reported before an empty contact sheet name")
        << QStringList({QStringLiteral("--contact-sheet"), QString(), QStringLiteral("--pdf"), QString()})
        << QByteArray("Invalid pdf value\n");
    QTest::newRow("an empty contact sheet name is reported before a pdf that cannot be written")
        << QStringList({QStringLiteral("--contact-sheet"), QString(), QStringLiteral("--pdf"),
                        QStringLiteral("missing/deck.pdf")})
        << QByteArray("Invalid contact-sheet value\n");
}

void TestOutputs::invalidValuesStopBeforeAnything()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, expectedError);

    addFrames({Qt::red}, 1);
    const ProgramResult result =
        run(QStringList({QStringLiteral("--input"), QStringLiteral("talk.mp4"), QStringLiteral("--out"),
                         QStringLiteral("out"), QStringLiteral("--json")})
            + options);

    QCOMPARE(result.err, expectedError);
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(directoryNames(m_work), QStringList());
    QVERIFY(!QFileInfo::exists(m_argsFile));
}

void TestOutputs::aResultFileThatCannotBeOpenedStopsBeforeFfmpeg_data()
{
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");

    QTest::newRow("a pdf in a folder that does not exist")
        << QStringLiteral("--pdf") << QStringLiteral("missing/deck.pdf") << QStringLiteral("PDF");
    QTest::newRow("a pdf named by a folder")
        << QStringLiteral("--pdf") << QStringLiteral("folder") << QStringLiteral("PDF");
    QTest::newRow("a contact sheet in a folder that does not exist")
        << QStringLiteral("--contact-sheet") << QStringLiteral("missing/sheet.png") << QStringLiteral("contact sheet");
    QTest::newRow("a contact sheet under a file")
        << QStringLiteral("--contact-sheet") << QStringLiteral("file/sheet.png") << QStringLiteral("contact sheet");
}

void TestOutputs::aResultFileThatCannotBeOpenedStopsBeforeFfmpeg()
{
    QFETCH(QString, option);
    QFETCH(QString, path);
    QFETCH(QString, kind);

    QVERIFY(QDir(m_work).mkpath(QStringLiteral("folder/inside")));
    QVERIFY(writeBytes(QDir(m_work).filePath(QStringLiteral("file")), "a file"));
    const QString reason = saveFileError(QDir(m_work).filePath(path));
    addFrames({Qt::red}, 1);
    const ProgramResult result = run({QStringLiteral("--input"), QStringLiteral("talk.mp4"), QStringLiteral("--out"),
                                      QStringLiteral("out"), option, path});

    QCOMPARE(QString::fromUtf8(result.err), QStringLiteral("failed to write %1 %2: %3\n").arg(kind, path, reason));
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(directoryNames(m_work), QStringList({QStringLiteral("file"), QStringLiteral("folder")}));
    QCOMPARE(directoryNames(QDir(m_work).filePath(QStringLiteral("folder"))), QStringList({QStringLiteral("inside")}));
    QVERIFY(!QFileInfo::exists(m_argsFile));
}

void TestOutputs::jsonMatchesTheTextTimelineEntryForEntry_data()
{
    QTest::addColumn<QList<QColor>>("colours");
    QTest::addColumn<int>("each");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QJsonObject>("expectedSettings");
    QTest::addColumn<int>("expectedEntries");
    QTest::addColumn<int>("expectedEmptyEntries");

    const auto settings = [](const QString &out, int fps, const QJsonValue &threshold, int changes, int window,
                             const QString &compare, const QStringList &ignore) {
        return QJsonObject{{QStringLiteral("out"), out},
                           {QStringLiteral("fps"), fps},
                           {QStringLiteral("threshold"), threshold},
                           {QStringLiteral("videoChanges"), changes},
                           {QStringLiteral("videoWindow"), window},
                           {QStringLiteral("compare"), compare},
                           {QStringLiteral("ignore"), QJsonArray::fromStringList(ignore)},
                           {QStringLiteral("pdf"), QJsonValue()},
                           {QStringLiteral("contactSheet"), QJsonValue()}};
    };
    const QList<QColor> slides = {Qt::blue, Qt::red, Qt::green};
    QList<QColor> flashing;
    for (int i = 0; i < 10; ++i)
        flashing.append(i % 2 ? Qt::white : Qt::black);

    QTest::newRow("three slides at the defaults")
        << slides << 4 << QStringList() << settings(QStringLiteral("out"), 1, 0.99, 5, 15, QStringLiteral("mean"), {})
        << 3 << 0;
    QTest::newRow("slides around moving picture, with every setting given")
        << QList<QColor>({Qt::blue}) + flashing + QList<QColor>({Qt::red, Qt::red, Qt::red}) << 1
        << QStringList({QStringLiteral("--fps"), QStringLiteral("4"), QStringLiteral("--video-changes"),
                        QStringLiteral("3"), QStringLiteral("--video-window"), QStringLiteral("2"),
                        QStringLiteral("--threshold"), QStringLiteral("0.5")})
        << settings(QStringLiteral("out"), 4, 0.5, 3, 2, QStringLiteral("mean"), {}) << 3 << 0;
    QTest::newRow("a slide that ends as it begins, with one change for moving picture")
        << QList<QColor>({Qt::blue, Qt::blue, Qt::red, Qt::green, Qt::green, Qt::green, Qt::green}) << 1
        << QStringList({QStringLiteral("--video-changes"), QStringLiteral("1"), QStringLiteral("--video-window"),
                        QStringLiteral("3")})
        << settings(QStringLiteral("out"), 1, 0.99, 1, 3, QStringLiteral("mean"), {}) << 4 << 1;
    QTest::newRow("robust comparison shows its own threshold and the areas as given")
        << slides << 2
        << QStringList({QStringLiteral("--compare"), QStringLiteral("robust"), QStringLiteral("--ignore"),
                        QStringLiteral("0,0,2,2"), QStringLiteral("--ignore"), QStringLiteral("-1,+3,4,4")})
        << settings(QStringLiteral("out"), 1, 0.998, 5, 15, QStringLiteral("robust"),
                    {QStringLiteral("0,0,2,2"), QStringLiteral("-1,+3,4,4")})
        << 3 << 0; // a change of the whole picture to another colour is a change in this mode too
    QTest::newRow("a threshold that is no number is null")
        << slides << 2 << QStringList({QStringLiteral("--threshold"), QStringLiteral("nan")})
        << settings(QStringLiteral("out"), 1, QJsonValue(), 5, 15, QStringLiteral("mean"), {}) << 6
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
    const QStringList common = QStringList({QStringLiteral("--input"), QStringLiteral("talk.mp4"),
                                            QStringLiteral("--out"), QStringLiteral("out")})
                               + options;
    const ProgramResult text = run(common);
    QCOMPARE(text.exitCode, 0);
    const ProgramResult json = run(common + QStringList({QStringLiteral("--json")}));
    QCOMPARE(json.err, QByteArray());
    QCOMPARE(json.exitCode, 0);

    QString fault;
    QVERIFY2(validateJson(QStringLiteral(TESSARY_SCHEMA), json.out, &fault), qPrintable(fault));
    const QJsonObject document = QJsonDocument::fromJson(json.out).object();
    QCOMPARE(document.value(QStringLiteral("input")).toString(), QStringLiteral("talk.mp4"));
    QCOMPARE(document.value(QStringLiteral("settings")).toObject(), expectedSettings);

    const int fps = expectedSettings.value(QStringLiteral("fps")).toInt();
    const QJsonArray sections = document.value(QStringLiteral("sections")).toArray();
    const QStringList lines = QString::fromUtf8(text.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(sections.size(), lines.size());
    QCOMPARE(lines.size(), expectedEntries);
    int emptyEntries = 0;
    for (int i = 0; i < lines.size(); ++i) {
        const QJsonObject section = sections.at(i).toObject();
        const int first = section.value(QStringLiteral("firstFrame")).toInt();
        const int last = section.value(QStringLiteral("lastFrame")).toInt();
        const double start = section.value(QStringLiteral("start")).toDouble();
        const double end = section.value(QStringLiteral("end")).toDouble();
        const bool video = section.value(QStringLiteral("kind")).toString() == QLatin1String("video");
        const QString named = section.value(video ? QStringLiteral("name") : QStringLiteral("path")).toString();
        const QString rebuilt = formatTimestamp(first, fps) + QStringLiteral(" - ") + formatTimestamp(last, fps)
                                + QLatin1Char('\t') + named;
        QCOMPARE(rebuilt, lines.at(i));
        QCOMPARE(video, named.startsWith(QLatin1String("video")));
        QCOMPARE(start, double(first) / fps);
        QCOMPARE(end, std::max(start, double(last + 1) / fps));
        QVERIFY(end >= start);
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
    const ProgramResult plain =
        run({QStringLiteral("--input"), QStringLiteral("talk.mp4"), QStringLiteral("--out"), QStringLiteral("out")});
    QCOMPARE(plain.exitCode, 0);
    const ProgramResult result =
        run({QStringLiteral("--input"), QStringLiteral("videos/my talk.mp4"), QStringLiteral("--out"),
             QStringLiteral("out"), QStringLiteral("--pdf"), QStringLiteral("deck.pdf"),
             QStringLiteral("--contact-sheet"), QStringLiteral("sheet.png")});

    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.out, plain.out);
    QCOMPARE(result.exitCode, 0);
    QCOMPARE(directoryNames(m_work),
             QStringList({QStringLiteral("deck.pdf"), QStringLiteral("out"), QStringLiteral("sheet.png")}));
    const QString info = pdfInfo(QStringLiteral("deck.pdf"));
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("^Pages: +3$"), QRegularExpression::MultilineOption)),
             qPrintable(info));
    QVERIFY2(
        info.contains(QRegularExpression(QStringLiteral("^Title: +my talk.mp4$"), QRegularExpression::MultilineOption)),
        qPrintable(info));
    QVERIFY2(info.contains(
                 QRegularExpression(QStringLiteral("^Page size: +8 x 6 pts$"), QRegularExpression::MultilineOption)),
             qPrintable(info));
    // Three tiles of 320 x 240 (the slides' 4:3) in one row, with labels.
    const QImage sheet(QDir(m_work).filePath(QStringLiteral("sheet.png")));
    QCOMPARE(sheet.size(), QSize(8 + 3 * 328, 8 + 240 + 24 + 8));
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
        << QStringLiteral("1") << false << QByteArray("ffmpeg failed: ffmpeg exited with code 1\n");
    QTest::newRow("a slide cannot be written") << QStringLiteral("0") << true << QByteArray();
}

void TestOutputs::aFailedRunLeavesOlderResultsAsTheyWere()
{
    QFETCH(QString, exitCode);
    QFETCH(bool, blockSlide);
    QFETCH(QByteArray, expectedError);

    m_environment.insert(QStringLiteral("STANDIN_EXIT"), exitCode);
    QVERIFY(writeBytes(QDir(m_work).filePath(QStringLiteral("deck.pdf")), "an older deck"));
    QVERIFY(writeBytes(QDir(m_work).filePath(QStringLiteral("sheet.png")), "an older sheet"));
    if (blockSlide)
        QVERIFY(QDir(m_work).mkpath(QStringLiteral("out/slide_0002.png/taken")));
    addFrames({Qt::blue, Qt::red, Qt::green}, 4);
    const ProgramResult result =
        run({QStringLiteral("--input"), QStringLiteral("talk.mp4"), QStringLiteral("--out"), QStringLiteral("out"),
             QStringLiteral("--pdf"), QStringLiteral("deck.pdf"), QStringLiteral("--contact-sheet"),
             QStringLiteral("sheet.png"), QStringLiteral("--json")});

    if (!expectedError.isEmpty())
        QCOMPARE(result.err, expectedError);
    else
        QVERIFY2(result.err.startsWith("failed to write out/slide_0002.png: "), result.err.constData());
    QCOMPARE(result.out, QByteArray());
    QCOMPARE(result.exitCode, 1);
    QCOMPARE(readBytes(QDir(m_work).filePath(QStringLiteral("deck.pdf"))), QByteArray("an older deck"));
    QCOMPARE(readBytes(QDir(m_work).filePath(QStringLiteral("sheet.png"))), QByteArray("an older sheet"));
    QCOMPARE(directoryNames(m_work),
             QStringList({QStringLiteral("deck.pdf"), QStringLiteral("out"), QStringLiteral("sheet.png")}));
}

void TestOutputs::aPipeReceivesTheDeckAndStaysAPipe()
{
    const QString pipe = QDir(m_work).filePath(QStringLiteral("pipe"));
    QVERIFY(::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0);
    QProcess reader;
    reader.setStandardOutputFile(QDir(m_work).filePath(QStringLiteral("received.pdf")));
    reader.start(QStringLiteral("cat"), {pipe});
    QVERIFY(reader.waitForStarted());
    addFrames({Qt::blue, Qt::red}, 4);
    const ProgramResult result = run({QStringLiteral("--input"), QStringLiteral("talk.mp4"), QStringLiteral("--out"),
                                      QStringLiteral("out"), QStringLiteral("--pdf"), QStringLiteral("pipe")});
    QVERIFY(reader.waitForFinished(10000));

    QCOMPARE(result.err, QByteArray());
    QCOMPARE(result.exitCode, 0);
    struct stat status;
    QVERIFY(::stat(QFile::encodeName(pipe).constData(), &status) == 0);
    QVERIFY2(S_ISFIFO(status.st_mode), "the pipe was replaced by a file");
    const QString info = pdfInfo(QStringLiteral("received.pdf"));
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("^Pages: +2$"), QRegularExpression::MultilineOption)),
             qPrintable(info));
}

void TestOutputs::aFullDiskIsReported()
{
    if (!QFileInfo(QStringLiteral("/dev/full")).exists())
        QSKIP("no /dev/full");
    addFrames({Qt::blue, Qt::red}, 4);
    for (const QString &option : {QStringLiteral("--pdf"), QStringLiteral("--contact-sheet")}) {
        const ProgramResult result =
            run({QStringLiteral("--input"), QStringLiteral("talk.mp4"), QStringLiteral("--out"), QStringLiteral("out"),
                 option, QStringLiteral("/dev/full")});
        const QString kind = option == QLatin1String("--pdf") ? QStringLiteral("PDF") : QStringLiteral("contact sheet");
        QCOMPARE(QString::fromUtf8(result.err),
                 QStringLiteral("failed to write %1 /dev/full: No space left on device\n").arg(kind));
        QCOMPARE(result.out, QByteArray());
        QCOMPARE(result.exitCode, 1);
    }
    QVERIFY(!QFileInfo(QStringLiteral("/dev/full")).isFile());
}

QTEST_GUILESS_MAIN(TestOutputs)
#include "tst_outputs.moc"

#include "mediatool.h"
#include "toolpath.h"

#include "media.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

class TestRealTools : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void awkwardNamesStayFiles_data();
    void awkwardNamesStayFiles();
    void streamsADecodedTone_data();
    void streamsADecodedTone();

private:
    QTemporaryDir m_folder;
    QString m_previous;
};

void TestRealTools::initTestCase()
{
    SKIP_WITHOUT_MEDIA_TOOLS();
    QVERIFY(m_folder.isValid());
    // Relative names are resolved against the current folder, as a user's
    // would be.
    m_previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_folder.path()));
    QString log;
    QVERIFY2(makeTone(m_folder.filePath(QStringLiteral("tone.wav")), 0.5, 8000, 1, &log), qPrintable(log));
}

void TestRealTools::cleanupTestCase()
{
    if (!m_previous.isEmpty())
        QDir::setCurrent(m_previous);
}

void TestRealTools::awkwardNamesStayFiles_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("a name like the pipe protocol") << QStringLiteral("pipe:x");
    QTest::newRow("a name like the file protocol") << QStringLiteral("file:y");
    QTest::newRow("a name like a network protocol") << QStringLiteral("http:w");
    QTest::newRow("a name with a colon") << QStringLiteral("a:b");
    QTest::newRow("a name that is a time") << QStringLiteral("10:30");
    QTest::newRow("a name with a leading dash") << QStringLiteral("-x");
    QTest::newRow("a name with a percent sign") << QStringLiteral("%d");
}

void TestRealTools::awkwardNamesStayFiles()
{
    QFETCH(QString, name);

    const QString input = name + QStringLiteral(".wav");
    const QString output = QStringLiteral("out-") + name + QStringLiteral(".wav");
    QVERIFY(QFile::copy(m_folder.filePath(QStringLiteral("tone.wav")), m_folder.filePath(input)));

    ToolRun probe;
    probe.program = QStringLiteral("ffprobe");
    probe.arguments = {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                       QStringLiteral("stream=sample_rate,channels"), QStringLiteral("-of"),
                       QStringLiteral("csv=p=0"), toolPathArgument(input)};
    probe.startTimeout = 30000;
    const ToolResult probed = runTool(probe);
    QVERIFY2(toolSucceeded(probed), qPrintable(toolErrorText(probed)));
    QCOMPARE(probed.standardOutput.trimmed(), QByteArray("8000,1"));

    ToolRun write;
    write.program = QStringLiteral("ffmpeg");
    write.arguments = {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                       QStringLiteral("-y"), QStringLiteral("-i"), toolPathArgument(input),
                       QStringLiteral("-acodec"), QStringLiteral("pcm_s16le"), toolPathArgument(output)};
    const ToolResult written = runTool(write);
    QVERIFY2(toolSucceeded(written), qPrintable(toolErrorText(written)));
    // The part went into the named file, none of it to standard output.
    QVERIFY(written.standardOutput.isEmpty());
    const QFileInfo file(m_folder.filePath(output));
    QVERIFY(file.isFile());
    QVERIFY(file.size() > 8000);
}

void TestRealTools::streamsADecodedTone_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<qsizetype>("pipeSize");

    QTest::newRow("mono through the default pipe") << 1 << qsizetype(0);
    QTest::newRow("stereo through an enlarged pipe") << 2 << qsizetype(1 << 20);
}

void TestRealTools::streamsADecodedTone()
{
    QFETCH(int, channels);
    QFETCH(qsizetype, pipeSize);

    const QString input = QStringLiteral("tone-%1.wav").arg(channels);
    QString log;
    QVERIFY2(makeTone(m_folder.filePath(input), 2.0, 16000, channels, &log), qPrintable(log));

    ToolRun decode;
    decode.program = QStringLiteral("ffmpeg");
    decode.arguments = {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                        QStringLiteral("-i"), toolPathArgument(input), QStringLiteral("-f"),
                        QStringLiteral("f32le"), QStringLiteral("-ac"), QString::number(channels),
                        QStringLiteral("-ar"), QStringLiteral("16000"), QStringLiteral("-")};
    decode.startTimeout = 30000;
    ToolStream stream;
    stream.pipeSize = pipeSize;
    const qsizetype frameBytes = 4 * channels;
    qint64 frames = 0;
    float loudest = 0.0f;
    const ToolResult result = runToolStreaming(decode, stream, [&](const char *data, qsizetype size) {
        const qsizetype whole = size / frameBytes;
        for (qsizetype i = 0; i < whole * channels; ++i) {
            float sample;
            std::memcpy(&sample, data + 4 * i, 4);
            loudest = qMax(loudest, qAbs(sample));
        }
        frames += whole;
        return whole * frameBytes;
    });
    QVERIFY2(toolSucceeded(result), qPrintable(toolErrorText(result)));
    QCOMPARE(frames, qint64(32000));
    QCOMPARE(result.bytesLeftOver, qsizetype(0));
    QVERIFY(loudest > 0.05f);
}

QTEST_GUILESS_MAIN(TestRealTools)
#include "tst_realtools.moc"

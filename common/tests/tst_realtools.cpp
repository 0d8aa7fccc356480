/*
 * Runs the real ffprobe and ffmpeg through runTool and runToolStreaming on tones that makeTone
 * writes into a temporary folder. That folder is made the current folder for the whole test case,
 * so relative names reach the tools as a user's would. One test checks that names resembling
 * protocols, options or patterns are still read and written as files once passed through
 * toolPathArgument. The other decodes a tone to 32-bit floats and counts the frames streamed back.
 */
#include "mediatool.h"
#include "toolpath.h"

#include "media.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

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
    QVERIFY2(makeTone(m_folder.filePath(u"tone.wav"_s), 0.5, 8000, 1, &log), qPrintable(log));
}

void TestRealTools::cleanupTestCase()
{
    // initTestCase may end early, before the old folder was saved, so an empty text means there is
    // nothing to restore.
    if (!m_previous.isEmpty())
        QDir::setCurrent(m_previous);
}

void TestRealTools::awkwardNamesStayFiles_data()
{
    QTest::addColumn<QString>("name");

    QTest::newRow("a name like the pipe protocol") << u"pipe:x"_s;
    QTest::newRow("a name like the file protocol") << u"file:y"_s;
    QTest::newRow("a name like a network protocol") << u"http:w"_s;
    QTest::newRow("a name with a colon") << u"a:b"_s;
    QTest::newRow("a name that is a time") << u"10:30"_s;
    QTest::newRow("a name with a leading dash") << u"-x"_s;
    QTest::newRow("a name with a percent sign") << u"%d"_s;
}

void TestRealTools::awkwardNamesStayFiles()
{
    QFETCH(QString, name);

    const QString input = name + u".wav"_s;
    const QString output = u"out-"_s + name + u".wav"_s;
    QVERIFY(QFile::copy(m_folder.filePath(u"tone.wav"_s), m_folder.filePath(input)));

    ToolRun probe;
    probe.program = u"ffprobe"_s;
    probe.arguments = {u"-v"_s,  u"error"_s,   u"-show_entries"_s,     u"stream=sample_rate,channels"_s,
                       u"-of"_s, u"csv=p=0"_s, toolPathArgument(input)};
    probe.startTimeout = 30000;
    const ToolResult probed = runTool(probe);
    QVERIFY2(toolSucceeded(probed), qPrintable(toolErrorText(probed)));
    // csv=p=0 prints only the values, so the 8000 Hz mono tone reads back as "8000,1".
    QCOMPARE(probed.standardOutput.trimmed(), QByteArray("8000,1"));

    ToolRun write;
    write.program = u"ffmpeg"_s;
    write.arguments = {u"-hide_banner"_s, u"-loglevel"_s, u"error"_s,
                       u"-y"_s,           u"-i"_s,        toolPathArgument(input),
                       u"-acodec"_s,      u"pcm_s16le"_s, toolPathArgument(output)};
    const ToolResult written = runTool(write);
    QVERIFY2(toolSucceeded(written), qPrintable(toolErrorText(written)));
    // The part went into the named file, none of it to standard output.
    QVERIFY(written.standardOutput.isEmpty());
    const QFileInfo file(m_folder.filePath(output));
    QVERIFY(file.isFile());
    // Half a second at 8000 Hz mono in 16-bit PCM is 0.5 × 8000 × 2 = 8000 bytes of samples, so
    // with a header the file must be larger.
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

    const QString input = u"tone-%1.wav"_s.arg(channels);
    QString log;
    QVERIFY2(makeTone(m_folder.filePath(input), 2.0, 16000, channels, &log), qPrintable(log));

    ToolRun decode;
    decode.program = u"ffmpeg"_s;
    decode.arguments = {u"-hide_banner"_s,         u"-loglevel"_s, u"error"_s, u"-i"_s,
                        toolPathArgument(input),   u"-f"_s,        u"f32le"_s, u"-ac"_s,
                        QString::number(channels), u"-ar"_s,       u"16000"_s, u"-"_s};
    decode.startTimeout = 30000;
    ToolStream stream;
    stream.pipeSize = pipeSize;
    // Each f32le frame holds four bytes per channel: 4 for mono, 8 for stereo.
    const qsizetype frameBytes = 4 * channels;
    qint64 frames = 0;
    float loudest = 0.0f;
    const ToolResult result = runToolStreaming(decode, stream, [&](const char *data, qsizetype size) {
        // Only whole frames are read and their byte count returned; with stereo and a 4100-byte
        // chunk, 512 frames (4096 bytes) are taken and 4 bytes are not.
        const qsizetype whole = size / frameBytes;
        for (qsizetype i = 0; i < whole * channels; ++i) {
            float sample;
            // memcpy reads each float without assuming the chunk is aligned for float.
            std::memcpy(&sample, data + 4 * i, 4);
            loudest = qMax(loudest, qAbs(sample));
        }
        frames += whole;
        return whole * frameBytes;
    });
    QVERIFY2(toolSucceeded(result), qPrintable(toolErrorText(result)));
    // Two seconds at 16000 frames a second is 32000, and no partial frame may be left at the end.
    QCOMPARE(frames, qint64(32000));
    QCOMPARE(result.bytesLeftOver, qsizetype(0));
    QVERIFY(loudest > 0.05f);
}

QTEST_GUILESS_MAIN(TestRealTools)
#include "tst_realtools.moc"

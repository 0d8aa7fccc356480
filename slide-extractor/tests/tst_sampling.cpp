#include "sampling.h"

#include "support.h"

#include <QTemporaryDir>
#include <QTest>

// sampleFrames in this process, with the stand-in ffmpeg first on the search
// path; the stand-in records its arguments in the file the test names.
class SamplingTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void framePattern_data();
    void framePattern();
    void aRateBelowOneTouchesNothing_data();
    void aRateBelowOneTouchesNothing();
    void missingDirectoriesAreCreatedAtEveryLevel();
    void aFileInTheWayOfTheDirectoryIsReported();
    void ffmpegFailuresAreReported_data();
    void ffmpegFailuresAreReported();

private:
    QTemporaryDir m_temp;
    QString m_argsFile;
};

void SamplingTest::initTestCase()
{
    QVERIFY(m_temp.isValid());
    qputenv("PATH", QByteArray(STANDIN_DIR) + ':' + qgetenv("PATH"));
    m_argsFile = m_temp.filePath("arguments");
    qputenv("STANDIN_ARGS_FILE", QFile::encodeName(m_argsFile));
}

void SamplingTest::init()
{
    QFile::remove(m_argsFile);
    qunsetenv("STANDIN_EXIT_CODE");
    qunsetenv("STANDIN_SIGNAL");
}

void SamplingTest::framePattern_data()
{
    QTest::addColumn<QString>("outputDir");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a plain relative directory") << "out" << "out/frame_%06d.png";
    QTest::newRow("an absolute directory") << "/data/talk" << "/data/talk/frame_%06d.png";
    QTest::newRow("a directory with spaces") << "my slides" << "my slides/frame_%06d.png";
    QTest::newRow("the working directory") << "." << "./frame_%06d.png";
    QTest::newRow("a percent sign is doubled") << "50%off" << "50%%off/frame_%06d.png";
    QTest::newRow("a percent sequence stays literal") << "/tmp/%d%s" << "/tmp/%%d%%s/frame_%06d.png";
    QTest::newRow("a leading dash gets ./ in front") << "-slides" << "./-slides/frame_%06d.png";
    QTest::newRow("a leading dash and a percent sign") << "-5%" << "./-5%%/frame_%06d.png";
    QTest::newRow("a dash inside the path changes nothing") << "a/-b" << "a/-b/frame_%06d.png";
}

void SamplingTest::framePattern()
{
    QFETCH(QString, outputDir);
    QFETCH(QString, expected);

    QCOMPARE(ffmpegFramePattern(outputDir), expected);
}

void SamplingTest::aRateBelowOneTouchesNothing_data()
{
    QTest::addColumn<int>("fps");

    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -4;
}

void SamplingTest::aRateBelowOneTouchesNothing()
{
    QFETCH(int, fps);

    const QString outputDir = m_temp.filePath("never");
    QString errorText;
    QVERIFY(!sampleFrames("talk.mp4", outputDir, fps, &errorText));
    QCOMPARE(errorText, QStringLiteral("Frames per second must be positive"));
    QVERIFY(!QFileInfo::exists(outputDir));
    QVERIFY(!QFileInfo::exists(m_argsFile));
    QVERIFY(!sampleFrames("talk.mp4", outputDir, fps, nullptr));
}

void SamplingTest::missingDirectoriesAreCreatedAtEveryLevel()
{
    const QString outputDir = m_temp.filePath("one/two/three");
    QString errorText = QStringLiteral("untouched");
    QVERIFY(sampleFrames("in put.mkv", outputDir, 3, &errorText));
    QCOMPARE(errorText, QStringLiteral("untouched"));
    QVERIFY(QFileInfo(outputDir).isDir());
    QCOMPARE(readBytes(m_argsFile),
             "-i\nin put.mkv\n-vf\nfps=3\n" + QFile::encodeName(outputDir) + "/frame_%06d.png\n");

    // An existing directory is used as it is.
    QVERIFY(writeBytes(outputDir + "/keep.txt", "kept"));
    QVERIFY(sampleFrames("in put.mkv", outputDir, 1, nullptr));
    QCOMPARE(readBytes(outputDir + "/keep.txt"), QByteArray("kept"));
}

void SamplingTest::aFileInTheWayOfTheDirectoryIsReported()
{
    const QString file = m_temp.filePath("plain-file");
    QVERIFY(writeBytes(file, "x"));
    QString errorText;
    QVERIFY(!sampleFrames("talk.mp4", file, 1, &errorText));
    QCOMPARE(errorText, QStringLiteral("Failed to create output directory: %1").arg(file));
    QVERIFY(!sampleFrames("talk.mp4", file + "/below", 1, &errorText));
    QCOMPARE(errorText, QStringLiteral("Failed to create output directory: %1/below").arg(file));
    QVERIFY(!QFileInfo::exists(m_argsFile));
}

void SamplingTest::ffmpegFailuresAreReported_data()
{
    QTest::addColumn<QByteArray>("exitCode");
    QTest::addColumn<QByteArray>("signal");
    QTest::addColumn<QString>("expected");

    QTest::newRow("exit code 1") << QByteArray("1") << QByteArray() << "ffmpeg exited with code 1";
    QTest::newRow("exit code 254") << QByteArray("254") << QByteArray() << "ffmpeg exited with code 254";
    QTest::newRow("killed by a signal") << QByteArray() << QByteArray("TERM")
                                        << "ffmpeg exited with code 15";
}

void SamplingTest::ffmpegFailuresAreReported()
{
    QFETCH(QByteArray, exitCode);
    QFETCH(QByteArray, signal);
    QFETCH(QString, expected);

    if (!exitCode.isEmpty())
        qputenv("STANDIN_EXIT_CODE", exitCode);
    if (!signal.isEmpty())
        qputenv("STANDIN_SIGNAL", signal);
    QString errorText;
    QVERIFY(!sampleFrames("talk.mp4", m_temp.filePath("failing"), 1, &errorText));
    QCOMPARE(errorText, expected);
    QVERIFY(QFileInfo::exists(m_argsFile));
    QVERIFY(!sampleFrames("talk.mp4", m_temp.filePath("failing"), 1, nullptr));
}

QTEST_GUILESS_MAIN(SamplingTest)
#include "tst_sampling.moc"

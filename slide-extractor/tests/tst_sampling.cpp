#include "sampling.h"

#include "support.h"

#include "standin.h"

#include <QTemporaryDir>
#include <QTest>

// sampleFrames in this process, with the stand-in ffmpeg first on the search
// path for the span of each call; the stand-in records its arguments in a
// log the test reads.
class TestSampling : public QObject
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
    // The stand-in's environment: its log, and the settings of the test.
    QProcessEnvironment standin(const QMap<QString, QString> &settings = {}) const;

    QTemporaryDir m_temp;
    QString m_argsFile;
};

QProcessEnvironment TestSampling::standin(const QMap<QString, QString> &settings) const
{
    QMap<QString, QString> all = settings;
    all.insert(QStringLiteral("LOG"), m_argsFile);
    return standinEnvironment(all);
}

void TestSampling::initTestCase()
{
    QVERIFY(m_temp.isValid());
    m_argsFile = m_temp.filePath(QStringLiteral("arguments"));
}

void TestSampling::init()
{
    QFile::remove(m_argsFile);
}

void TestSampling::framePattern_data()
{
    QTest::addColumn<QString>("outputDir");
    QTest::addColumn<QString>("expected");

    QTest::newRow("a plain relative directory gets ./ in front") << "out" << "./out/frame_%06d.png";
    QTest::newRow("an absolute directory") << "/data/talk" << "/data/talk/frame_%06d.png";
    QTest::newRow("a directory with spaces") << "my slides" << "./my slides/frame_%06d.png";
    QTest::newRow("the working directory") << "." << "././frame_%06d.png";
    QTest::newRow("a percent sign is doubled") << "50%off" << "./50%%off/frame_%06d.png";
    QTest::newRow("a percent sequence stays literal") << "/tmp/%d%s" << "/tmp/%%d%%s/frame_%06d.png";
    QTest::newRow("a leading dash gets ./ in front") << "-slides" << "./-slides/frame_%06d.png";
    QTest::newRow("a leading dash and a percent sign") << "-5%" << "./-5%%/frame_%06d.png";
    QTest::newRow("a dash inside the path changes nothing else") << "a/-b" << "./a/-b/frame_%06d.png";
    QTest::newRow("a protocol prefix becomes a plain name") << "pipe:z" << "./pipe:z/frame_%06d.png";
    QTest::newRow("a time with a colon becomes a plain name") << "10:30" << "./10:30/frame_%06d.png";
    QTest::newRow("a folder above stays as it is, behind ./")
        << "../up" << "./../up/frame_%06d.png";
}

void TestSampling::framePattern()
{
    QFETCH(QString, outputDir);
    QFETCH(QString, expected);

    QCOMPARE(ffmpegFramePattern(outputDir), expected);
}

void TestSampling::aRateBelowOneTouchesNothing_data()
{
    QTest::addColumn<int>("fps");

    QTest::newRow("zero") << 0;
    QTest::newRow("negative") << -4;
}

void TestSampling::aRateBelowOneTouchesNothing()
{
    QFETCH(int, fps);

    const QString outputDir = m_temp.filePath(QStringLiteral("never"));
    const ScopedEnvironment environment(standin());
    QString errorText;
    QVERIFY(!sampleFrames(QStringLiteral("talk.mp4"), outputDir, fps, &errorText));
    QCOMPARE(errorText, QStringLiteral("Frames per second must be positive"));
    QVERIFY(!QFileInfo::exists(outputDir));
    QVERIFY(!QFileInfo::exists(m_argsFile));
    QVERIFY(!sampleFrames(QStringLiteral("talk.mp4"), outputDir, fps, nullptr));
}

void TestSampling::missingDirectoriesAreCreatedAtEveryLevel()
{
    const QString outputDir = m_temp.filePath(QStringLiteral("one/two/three"));
    const ScopedEnvironment environment(standin());
    QString errorText = QStringLiteral("untouched");
    QVERIFY(sampleFrames(QStringLiteral("in put.mkv"), outputDir, 3, &errorText));
    QCOMPARE(errorText, QStringLiteral("untouched"));
    QVERIFY(QFileInfo(outputDir).isDir());
    // A relative input is guarded; an absolute folder is left as it is.
    QCOMPARE(recordedCalls(m_argsFile),
             QList<QStringList>({{QStringLiteral("-i"), QStringLiteral("./in put.mkv"), QStringLiteral("-vf"),
                                  QStringLiteral("fps=3"), outputDir + QStringLiteral("/frame_%06d.png")}}));

    // An existing directory is used as it is.
    QVERIFY(writeBytes(outputDir + QStringLiteral("/keep.txt"), QByteArray("kept")));
    QVERIFY(sampleFrames(QStringLiteral("in put.mkv"), outputDir, 1, nullptr));
    QCOMPARE(readBytes(outputDir + QStringLiteral("/keep.txt")), QByteArray("kept"));
}

void TestSampling::aFileInTheWayOfTheDirectoryIsReported()
{
    const QString file = m_temp.filePath(QStringLiteral("plain-file"));
    QVERIFY(writeBytes(file, QByteArray("x")));
    const ScopedEnvironment environment(standin());
    QString errorText;
    QVERIFY(!sampleFrames(QStringLiteral("talk.mp4"), file, 1, &errorText));
    QCOMPARE(errorText, QStringLiteral("Failed to create output directory: %1").arg(file));
    QVERIFY(!sampleFrames(QStringLiteral("talk.mp4"), file + QStringLiteral("/below"), 1, &errorText));
    QCOMPARE(errorText, QStringLiteral("Failed to create output directory: %1/below").arg(file));
    QVERIFY(!QFileInfo::exists(m_argsFile));
}

void TestSampling::ffmpegFailuresAreReported_data()
{
    QTest::addColumn<QString>("exitCode");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QString>("expected");

    QTest::newRow("exit code 1") << "1" << QString() << "ffmpeg exited with code 1";
    QTest::newRow("exit code 254") << "254" << QString() << "ffmpeg exited with code 254";
    QTest::newRow("killed by a signal") << QString() << "TERM" << "ffmpeg exited with code 15";
}

void TestSampling::ffmpegFailuresAreReported()
{
    QFETCH(QString, exitCode);
    QFETCH(QString, signal);
    QFETCH(QString, expected);

    QMap<QString, QString> settings;
    if (!exitCode.isEmpty())
        settings.insert(QStringLiteral("EXIT"), exitCode);
    if (!signal.isEmpty())
        settings.insert(QStringLiteral("SIGNAL"), signal);
    const ScopedEnvironment environment(standin(settings));
    QString errorText;
    QVERIFY(
        !sampleFrames(QStringLiteral("talk.mp4"), m_temp.filePath(QStringLiteral("failing")), 1, &errorText));
    QCOMPARE(errorText, expected);
    QVERIFY(QFileInfo::exists(m_argsFile));
    QVERIFY(
        !sampleFrames(QStringLiteral("talk.mp4"), m_temp.filePath(QStringLiteral("failing")), 1, nullptr));
}

QTEST_GUILESS_MAIN(TestSampling)
#include "tst_sampling.moc"

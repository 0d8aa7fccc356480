#include "standinenv.h"
#include "writer.h"

#include <QTemporaryDir>
#include <QtTest>

class TestWriter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanupTestCase();
    void namesParts_data();
    void namesParts();
    void passesTheExactArguments_data();
    void passesTheExactArguments();
    void replacesAnExistingPart();
    void startsNoProcessForAnEmptyPart_data();
    void startsNoProcessForAnEmptyPart();
    void reportsANonZeroExitWithItsErrorOutput();
    void reportsACrash();
    void reportsAMissingProgram();

private:
    QTemporaryDir temp;
    QString logPath() const { return temp.filePath(QStringLiteral("ffmpeg.log")); }
};

void TestWriter::init()
{
    QVERIFY(temp.isValid());
    QFile::remove(logPath());
    useStandins();
    qputenv("FFMPEG_LOG", QFile::encodeName(logPath()));
}

void TestWriter::cleanupTestCase()
{
    useRealTools();
}

void TestWriter::namesParts_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("name");

    QTest::newRow("the first part") << 0 << "part_001.wav";
    QTest::newRow("the tenth part") << 9 << "part_010.wav";
    QTest::newRow("the last three-digit part") << 998 << "part_999.wav";
    QTest::newRow("numbers from 1000 on are written in full") << 999 << "part_1000.wav";
    QTest::newRow("and further") << 12344 << "part_12345.wav";
}

void TestWriter::namesParts()
{
    QFETCH(int, index);
    QFETCH(QString, name);
    QCOMPARE(partFileName(index), name);

    const QString outputDir = temp.filePath(QStringLiteral("parts"));
    Segment written;
    QVERIFY(writeSegment(QStringLiteral("talk.wav"), outputDir, index, 0, 10, 8000, 1, &written));
    QCOMPARE(written.path, outputDir + QLatin1Char('/') + name);
    QCOMPARE(recordedCalls(logPath()).first().last(), written.path);
}

void TestWriter::passesTheExactArguments_data()
{
    QTest::addColumn<QString>("inputPath");
    QTest::addColumn<QString>("outputDir");
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<qint64>("sampleRate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<QString>("seek");
    QTest::addColumn<QString>("length");
    QTest::addColumn<QString>("channelArgument");
    QTest::addColumn<QString>("outputArgument");

    QTest::newRow("the first part at 48000 per second")
        << "talks/lecture.mp3" << "talks/lecture_parts" << qint64(0) << qint64(14112000) << qint64(48000) << 1
        << "0.000000" << "294.000000" << "1" << "talks/lecture_parts/part_001.wav";
    QTest::newRow("a later part at 44100 per second, two channels")
        << "talk.wav" << "out" << qint64(13230000) << qint64(26460000) << qint64(44100) << 2
        << "300.000000" << "300.000000" << "2" << "out/part_001.wav";
    QTest::newRow("a seek of one frame is rounded to six decimals")
        << "talk.wav" << "out" << qint64(1) << qint64(44101) << qint64(44100) << 2
        << "0.000023" << "1.000000" << "2" << "out/part_001.wav";
    QTest::newRow("a channel count below one is passed as one")
        << "talk.wav" << "out" << qint64(8000) << qint64(12000) << qint64(8000) << 0
        << "1.000000" << "0.500000" << "1" << "out/part_001.wav";
    QTest::newRow("an output path starting with a dash is made relative")
        << "-talk.wav" << "-talk_parts" << qint64(0) << qint64(4000) << qint64(8000) << 1
        << "0.000000" << "0.500000" << "1" << "./-talk_parts/part_001.wav";
}

void TestWriter::passesTheExactArguments()
{
    QFETCH(QString, inputPath);
    QFETCH(QString, outputDir);
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(qint64, sampleRate);
    QFETCH(int, channels);
    QFETCH(QString, seek);
    QFETCH(QString, length);
    QFETCH(QString, channelArgument);
    QFETCH(QString, outputArgument);

    Segment written;
    QString error = QStringLiteral("untouched");
    QVERIFY(writeSegment(inputPath, outputDir, 0, start, end, sampleRate, channels, &written, &error));
    QCOMPARE(error, QStringLiteral("untouched"));
    const QList<QStringList> calls = recordedCalls(logPath());
    QCOMPARE(calls.size(), 1);
    const QStringList expected{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                               QStringLiteral("-y"), QStringLiteral("-i"), inputPath,
                               QStringLiteral("-ss"), seek, QStringLiteral("-t"), length,
                               QStringLiteral("-acodec"), QStringLiteral("pcm_s16le"),
                               QStringLiteral("-ac"), channelArgument,
                               QStringLiteral("-ar"), QString::number(sampleRate), outputArgument};
    QCOMPARE(calls.first(), expected);
    QCOMPARE(written.start, start);
    QCOMPARE(written.end, end);
    QCOMPARE(written.path, QDir(outputDir).filePath(QStringLiteral("part_001.wav")));
}

void TestWriter::replacesAnExistingPart()
{
    // The real ffmpeg is asked to overwrite: "-y" stands in the arguments,
    // and a run over an existing part succeeds.
    useRealTools();
    const QString outputDir = temp.filePath(QStringLiteral("again"));
    QVERIFY(QDir().mkpath(outputDir));
    const QString input = temp.filePath(QStringLiteral("tone.wav"));
    QProcess make;
    make.start(QStringLiteral("ffmpeg"), {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
                                          QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                          QStringLiteral("sine=frequency=440:sample_rate=8000:duration=1"), input});
    QVERIFY(make.waitForFinished(-1));
    QCOMPARE(make.exitCode(), 0);
    QFile old(QDir(outputDir).filePath(QStringLiteral("part_001.wav")));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("not a recording");
    old.close();

    Segment written;
    QString error;
    QVERIFY2(writeSegment(input, outputDir, 0, 0, 4000, 8000, 1, &written, &error), qPrintable(error));
    QFileInfo info(written.path);
    QVERIFY(info.size() >= 8000 + 44);
}

void TestWriter::startsNoProcessForAnEmptyPart_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("end");
    QTest::addColumn<bool>("withTarget");

    QTest::newRow("end equal to start") << qint64(100) << qint64(100) << true;
    QTest::newRow("end before start") << qint64(100) << qint64(50) << true;
    QTest::newRow("no segment to fill") << qint64(0) << qint64(100) << false;
}

void TestWriter::startsNoProcessForAnEmptyPart()
{
    QFETCH(qint64, start);
    QFETCH(qint64, end);
    QFETCH(bool, withTarget);

    Segment written;
    QString error = QStringLiteral("untouched");
    QVERIFY(!writeSegment(QStringLiteral("talk.wav"), temp.path(), 0, start, end, 8000, 1,
                          withTarget ? &written : nullptr, &error));
    QCOMPARE(error, QStringLiteral("untouched"));
    QVERIFY(!QFile::exists(logPath()));
    QVERIFY(written.path.isEmpty());
}

void TestWriter::reportsANonZeroExitWithItsErrorOutput()
{
    qputenv("FFMPEG_STDERR", "\n talk.wav: Invalid data found when processing input\n");
    qputenv("FFMPEG_EXIT", "1");
    Segment written;
    QString error;
    QVERIFY(!writeSegment(QStringLiteral("talk.wav"), temp.path(), 0, 0, 10, 8000, 1, &written, &error));
    QCOMPARE(error, QStringLiteral("ffmpeg exited with code 1: talk.wav: Invalid data found when processing input"));
    QVERIFY(written.path.isEmpty());
}

void TestWriter::reportsACrash()
{
    qputenv("FFMPEG_SIGNAL", "KILL");
    Segment written;
    QString error;
    QVERIFY(!writeSegment(QStringLiteral("talk.wav"), temp.path(), 0, 0, 10, 8000, 1, &written, &error));
    QVERIFY2(error.startsWith(QStringLiteral("ffmpeg exited with code ")), qPrintable(error));
}

void TestWriter::reportsAMissingProgram()
{
    QTemporaryDir empty;
    useNoTools(empty.path());
    Segment written;
    QString error;
    QVERIFY(!writeSegment(QStringLiteral("talk.wav"), temp.path(), 0, 0, 10, 8000, 1, &written, &error));
    QProcess reference;
    reference.start(QStringLiteral("ffmpeg"), {});
    reference.waitForFinished(-1);
    QCOMPARE(error, QStringLiteral("Failed to run ffmpeg: %1").arg(reference.errorString()));
    QVERIFY(written.path.isEmpty());
}

QTEST_GUILESS_MAIN(TestWriter)
#include "tst_writer.moc"
